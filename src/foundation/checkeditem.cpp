/*
 * Keeps the mark as a layer over the item's own roles. data() answers background and tool tip from
 * the mark while its flag is up, and setData() for either role lowers that flag before storing, so
 * a later own value wins.
 */
#include "foundation/checkeditem.h"

void CheckedItem::setMark(const QVariant &background, const QString &reason)
{
    m_background = background;
    m_reason = reason;
    m_markedBackground = m_markedToolTip = true;
}

QVariant CheckedItem::data(int role) const
{
    if (role == Qt::BackgroundRole && m_markedBackground)
        return m_background;
    if (role == Qt::ToolTipRole && m_markedToolTip)
        return m_reason.isEmpty() ? QVariant() : QVariant(m_reason);
    return QTableWidgetItem::data(role);
}

void CheckedItem::setData(int role, const QVariant &value)
{
    if (role == Qt::BackgroundRole)
        m_markedBackground = false;
    else if (role == Qt::ToolTipRole)
        m_markedToolTip = false;
    QTableWidgetItem::setData(role, value);
}
