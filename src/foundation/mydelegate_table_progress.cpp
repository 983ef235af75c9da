/*
 * Paints one chosen column as a style-drawn progress bar built by barOption, and leaves every
 * other column to the standard delegate.
 */
#include "foundation/mydelegate_table_progress.h"

#include <QApplication>
#include <QStyle>
#include <QtMath>

MyDelegate_Table_Progress::MyDelegate_Table_Progress(QObject *parent, int progressColumn)
    : QStyledItemDelegate(parent), progressColumn(progressColumn)
{
}

QStyleOptionProgressBar MyDelegate_Table_Progress::barOption(const QRect &rect, const QVariant &value)
{
    bool ok = false;
    // The value is read through its text, so numeric strings count too. Example: 42.6 rounds to 43
    // and shows "43%".
    const double number = value.toString().toDouble(&ok);
    const int v = ok ? qRound(number) : 0;
    QStyleOptionProgressBar bar;
    bar.rect = rect;
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = v;
    bar.text = QString::number(v) + QLatin1Char('%');
    bar.textVisible = true;
    return bar;
}

void MyDelegate_Table_Progress::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    if (index.column() != progressColumn) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QStyleOptionProgressBar bar = barOption(option.rect, index.data(Qt::DisplayRole));
    // The application-wide style draws the bar, with no widget given.
    QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter, nullptr);
}
