/*
 * Supplies MyDateEdit editors for a date delegate: setEditorData() loads the cell's date and
 * records it in an editor property. setModelData() writes the editor's date only when it differs
 * from that record, and a null date stands for NULL.
 */
#include "foundation/myitemdelegatedate.h"

#include "foundation/mydateedit.h"

MyItemDelegateDate::MyItemDelegateDate(QObject *parent, bool nullable)
    : QItemDelegate(parent), nullable(nullable)
{
}

QWidget *MyItemDelegateDate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &) const
{
    auto *edit = new MyDateEdit(parent);
    edit->setObjectName(QStringLiteral("myDateEditForIndex"));
    // The editor follows the delegate's nullable switch, so only nullable columns can be emptied.
    edit->setNullable(nullable);
    if (nullable)
        edit->setToolTip(QStringLiteral("可以用退格键←清空日期"));
    return edit;
}

void MyItemDelegateDate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<MyDateEdit *>(editor);
    if (!edit) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    // A NULL (or unreadable) value empties a nullable editor; a non-nullable one keeps its
    // date, and closing it unchanged writes nothing.
    edit->setDate(index.data(Qt::EditRole).toDate());
    edit->setProperty(loadedProperty, edit->date());
}

void MyItemDelegateDate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                      const QModelIndex &index) const
{
    auto *edit = qobject_cast<MyDateEdit *>(editor);
    if (!edit) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Text still being typed is turned into the date before the compare. An empty editor skips
    // this step and commits its null date, but only if it was loaded with a real date.
    if (!edit->isEmpty())
        edit->interpretText();
    const QDate date = edit->date();
    const QVariant loaded = edit->property(loadedProperty);
    if (loaded.isValid() && loaded.toDate() == date)
        return;
    model->setData(index, QVariant(date), Qt::EditRole);
}
