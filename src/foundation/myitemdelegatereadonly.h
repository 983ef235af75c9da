#pragma once
// Refuses editing in rows whose value in a watched column is one of the listed values; with no
// watched column every cell under the delegate is read-only.
#include <QItemDelegate>
#include <QList>
#include <QMap>
#include <QVariant>

class MyItemDelegateReadonly : public QItemDelegate
{
public:
    explicit MyItemDelegateReadonly(QObject *parent = nullptr);

    // column number -> values (compared with the display value of that column in the row)
    QMap<int, QList<QVariant>> lockValues;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};
