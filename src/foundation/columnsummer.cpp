/*
 * Adds up one column, taking each cell's text from the table widget when one is set and otherwise
 * from the model's display role. sum() parses that text as a double after removing grouping, and
 * sumCents() hands each text to yuanTextToCents().
 */
#include "foundation/columnsummer.h"

#include "foundation/money.h"

#include <QAbstractItemModel>
#include <QLocale>
#include <QTableWidget>

namespace {
template <typename Add>
void forEachText(QTableWidget *table, QAbstractItemModel *model, int column, Add add)
{
    // A missing table item reads as empty text, which fails to parse and adds nothing.
    if (table) {
        for (int r = 0; r < table->rowCount(); ++r) {
            const QTableWidgetItem *item = table->item(r, column);
            add(item ? item->text() : QString());
        }
    } else if (model) {
        for (int r = 0; r < model->rowCount(); ++r)
            add(model->index(r, column).data(Qt::DisplayRole).toString());
    }
}
} // namespace

double ColumnSummer::sum(int column) const
{
    double total = 0;
    const QString group = QLocale().groupSeparator();
    forEachText(table, model, column, [&](QString text) {
        // Both ',' and the locale's own group separator are removed, so "1,234.50" adds 1234.5.
        text.remove(QLatin1Char(','));
        text.remove(group);
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (ok)
            total += v;
    });
    return total;
}

qint64 ColumnSummer::sumCents(int column) const
{
    qint64 total = 0;
    forEachText(table, model, column, [&](const QString &text) {
        bool ok = false;
        const qint64 v = yuanTextToCents(text, &ok);
        if (ok)
            total += v;
    });
    return total;
}
