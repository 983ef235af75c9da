#pragma once
// Edits dates with a MyDateEdit. With `nullable` the editor may be empty: a NULL cell opens
// empty and an emptied editor stores a null date (NULL). Opening and closing the editor
// without a change writes nothing.
#include <QItemDelegate>

class MyItemDelegateDate : public QItemDelegate
{
    Q_OBJECT
public:
    MyItemDelegateDate(QObject *parent, bool nullable);

    bool nullable;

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
