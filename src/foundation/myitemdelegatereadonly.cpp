/*
 * Decides row by row whether a cell under this delegate may be edited; a null editor from
 * createEditor() keeps the cell read-only.
 */
#include "foundation/myitemdelegatereadonly.h"

MyItemDelegateReadonly::MyItemDelegateReadonly(QObject *parent) : QItemDelegate(parent) {}

QWidget *MyItemDelegateReadonly::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    if (lockValues.isEmpty())
        return nullptr;
    const QAbstractItemModel *model = index.model();
    // Example: lockValues {3: ["closed"]} blocks every cell of a row whose column 3 shows
    // "closed"; one match in any watched column is enough.
    for (auto i = lockValues.constBegin(); i != lockValues.constEnd(); ++i) {
        const QVariant shown = model->data(model->index(index.row(), i.key(), index.parent()),
                                           Qt::DisplayRole);
        for (const QVariant &locked : i.value()) {
            if (shown == locked)
                return nullptr;
        }
    }
    return QItemDelegate::createEditor(parent, option, index);
}
