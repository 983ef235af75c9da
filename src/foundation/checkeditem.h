#pragma once
// A grid cell that a check marks: its background and, for a cell at fault, the reason as its
// tool tip, kept beside the item's data. A check of a large sheet marks every cell it looks at;
// through setData() each mark is a change told to the grid (an allocation and a signal), which
// costs more than the check itself. setMark() tells nobody: whoever marks tells the grid once,
// for all the cells marked (dataChanged over their range).
#include <QTableWidgetItem>

class CheckedItem : public QTableWidgetItem
{
public:
    static constexpr int Type = QTableWidgetItem::UserType + 1;

    explicit CheckedItem(const QString &text = QString()) : QTableWidgetItem(text, Type) {}
    QTableWidgetItem *clone() const override { return new CheckedItem(*this); }

    // The mark: `background` as the background, `reason` as the tool tip (none when empty). The
    // item's own background or tool tip, set later, goes before it.
    void setMark(const QVariant &background, const QString &reason);

    QVariant data(int role) const override;
    void setData(int role, const QVariant &value) override;

private:
    QVariant m_background;
    QString m_reason;
    bool m_markedBackground = false;
    bool m_markedToolTip = false;
};
