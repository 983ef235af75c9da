/*
 * Supplies the editors of a choice-list delegate. createEditor() builds a plain or a check-list
 * combo box filled from items. setEditorData() selects the cell's value and records it in an
 * editor property, and setModelData() compares the editor's state with that record, so a commit
 * with no change writes nothing. Plain editors also forward the user's choices as
 * mySignalCbxChanged.
 */
#include "foundation/myitemdelegatecombobox.h"

#include "foundation/xcombobox.h"

#include <QComboBox>

namespace {
// Marks a plain editor whose change signal is already connected, so repeated loads into the same
// editor connect only once.
const char connectedProperty[] = "varnekForwarding";
}

MyItemDelegateComboBox::MyItemDelegateComboBox(QObject *parent, bool checkList)
    : QItemDelegate(parent), checkList(checkList)
{
}

QWidget *MyItemDelegateComboBox::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                              const QModelIndex &) const
{
    if (checkList) {
        auto *box = new XComboBox(parent);
        box->addItems(items);
        return box;
    }
    auto *box = new QComboBox(parent);
    box->setEditable(false);
    box->addItems(items);
    return box;
}

void MyItemDelegateComboBox::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString value = index.data(Qt::EditRole).toString();
    if (auto *xbox = qobject_cast<XComboBox *>(editor)) {
        xbox->setCheckedText(value);
        xbox->setProperty(loadedProperty, xbox->text());
        return;
    }
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    // A value that is not in the list gives row -1: the box shows no choice and -1 is recorded, so
    // a commit without a choice keeps the cell's value.
    const int row = box->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(row);
    box->setProperty(loadedProperty, row);
    // Connected after the selection, so loading a value sends nothing.
    if (!box->property(connectedProperty).toBool()) {
        box->setProperty(connectedProperty, true);
        // Emitting a signal needs a non-const pointer, while setEditorData() is const.
        auto *self = const_cast<MyItemDelegateComboBox *>(this);
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), self,
                [self, box](int i) { emit self->mySignalCbxChanged(box->itemText(i)); });
    }
}

void MyItemDelegateComboBox::setModelData(QWidget *editor, QAbstractItemModel *model,
                                          const QModelIndex &index) const
{
    QString text;
    if (auto *xbox = qobject_cast<XComboBox *>(editor)) {
        text = xbox->text();
        const QVariant loaded = xbox->property(loadedProperty);
        // For a check list the joined text is compared, so checking and unchecking back to the
        // loaded set writes nothing.
        if (loaded.isValid() && loaded.toString() == text)
            return;
    } else if (auto *box = qobject_cast<QComboBox *>(editor)) {
        const int row = box->currentIndex();
        const QVariant loaded = box->property(loadedProperty);
        if (row < 0 || (loaded.isValid() && loaded.toInt() == row))
            return;   // no choice made: the cell keeps its value
        text = box->currentText();
    } else {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    if (text.isEmpty()) {
        // An empty item may come as a null string: the stored value must not depend on that.
        model->setData(index, nullable ? QVariant(QVariant::String) : QVariant(QString(QLatin1String(""))),
                       Qt::EditRole);
    } else {
        model->setData(index, text, Qt::EditRole);
    }
}
