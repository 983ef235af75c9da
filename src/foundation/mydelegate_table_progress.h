#pragma once
// Draws one column as a progress bar from 0 to 100 with the value and "%" as its text; the
// other columns are drawn as usual.
#include <QStyledItemDelegate>

class MyDelegate_Table_Progress : public QStyledItemDelegate
{
    Q_OBJECT
public:
    MyDelegate_Table_Progress(QObject *parent, int progressColumn);

    int progressColumn;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // The bar's option for a cell value (a double is rounded, a non-number gives 0).
    static QStyleOptionProgressBar barOption(const QRect &rect, const QVariant &value);
};
