#pragma once
// Edits a cell with a choice list: a plain combo box of `items`, or with `checkList` an
// XComboBox whose checked items are stored joined by "," in list order. Opening and closing
// the editor without a change writes nothing, so a value that is not in the list is kept.
#include <QItemDelegate>
#include <QStringList>

class MyItemDelegateComboBox : public QItemDelegate
{
    Q_OBJECT
public:
    MyItemDelegateComboBox(QObject *parent, bool checkList);

    QStringList items;      // the choice list; the owner may rebuild it at any time
    bool checkList;
    // The column may hold NULL: an empty choice is stored as NULL, not as an empty text.
    bool nullable = false;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;

signals:
    // The plain editor's choice changed (not sent while the cell's value is loaded).
    void mySignalCbxChanged(const QString &text);
private:
    // The editor property that keeps the value the cell loaded into it: a commit of the same
    // value leaves the cell as it is.
    static constexpr char loadedProperty[] = "varnekLoadedValue";
};
