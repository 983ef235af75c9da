#pragma once
// Edits numbers with a QDoubleSpinBox. The owner sets the switches before the first edit.
// Opening and closing the editor without a change writes nothing, so a value outside the
// editor's range, or a NULL, stays as it is.
#include <QItemDelegate>

class MyItemDelegateDoubleSpinBox : public QItemDelegate
{
public:
    explicit MyItemDelegateDoubleSpinBox(QObject *parent = nullptr);

    bool allowZero = false;     // false: a committed 0 is stored as NULL
    bool storeAsText = false;   // true: stored as text with `decimals` digits, else as a number
    int decimals = 2;
    double maximum = 99.99;
    double minimum = 0;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

private:
    // The editor property that keeps the value the cell loaded into it: a commit of the same
    // value leaves the cell as it is.
    static constexpr char loadedProperty[] = "varnekLoadedValue";
};
