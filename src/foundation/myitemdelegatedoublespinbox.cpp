/*
 * Supplies QDoubleSpinBox editors for a numeric delegate that is set up through its public
 * switches. setEditorData() loads the cell and records the loaded value, and setModelData() writes
 * only a changed value, as NULL, as text or as a number.
 */
#include "foundation/myitemdelegatedoublespinbox.h"

#include <QDoubleSpinBox>

MyItemDelegateDoubleSpinBox::MyItemDelegateDoubleSpinBox(QObject *parent) : QItemDelegate(parent) {}

QWidget *MyItemDelegateDoubleSpinBox::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                   const QModelIndex &) const
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setDecimals(decimals);
    // A bound is set only when it differs from the spin box's own default range of 0 to 99.99. The
    // decimals are set first, because the spin box rounds its bounds to its decimals.
    if (maximum != 99.99)
        spin->setMaximum(maximum);
    if (minimum != 0)
        spin->setMinimum(minimum);
    return spin;
}

void MyItemDelegateDoubleSpinBox::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *spin = qobject_cast<QDoubleSpinBox *>(editor);
    if (!spin) {
        QItemDelegate::setEditorData(editor, index);
        return;
    }
    // NULL and non-numeric texts read as 0; the spin box rounds and clamps.
    spin->setValue(index.data(Qt::EditRole).toString().toDouble());
    spin->setProperty(loadedProperty, spin->value());
}

void MyItemDelegateDoubleSpinBox::setModelData(QWidget *editor, QAbstractItemModel *model,
                                               const QModelIndex &index) const
{
    auto *spin = qobject_cast<QDoubleSpinBox *>(editor);
    if (!spin) {
        QItemDelegate::setModelData(editor, model, index);
        return;
    }
    // interpretText() takes in a value that is still being typed, so the compare below sees it.
    spin->interpretText();
    const double value = spin->value();
    const QVariant loaded = spin->property(loadedProperty);
    if (loaded.isValid() && loaded.toDouble() == value)
        return;   // unchanged: the cell keeps its own value
    // Example: with allowZero false, a cell changed from 5 to 0 is stored as NULL; with
    // storeAsText and 2 decimals, 3.5 is stored as "3.50".
    if (!allowZero && value == 0) {
        model->setData(index, QVariant(QVariant::Int), Qt::EditRole);
        return;
    }
    if (storeAsText)
        model->setData(index, QString::number(value, 'f', decimals), Qt::EditRole);
    else
        model->setData(index, value, Qt::EditRole);
}
