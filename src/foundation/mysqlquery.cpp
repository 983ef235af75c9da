/*
 * Runs the statement held in sql with boundValues on the default connection and copies each result
 * row into a QTableWidget as formatted items. The column settings (alignment, decimals, money,
 * read-only names) are keyed by result column name and have to be set before fillTableWidget().
 * The fill records the labels and field types of the last result in columnLabels and columnTypes.
 * Sorting on the table is switched off while rows go in and restored on both exits. A failure is
 * shown in a message box and adds no rows.
 */
#include "foundation/mysqlquery.h"

#include "connection/dbsession.h"
#include "foundation/displayformat.h"
#include "foundation/money.h"
#include "foundation/msgbox.h"
#include "foundation/mytools.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"

#include <QHeaderView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QTableWidget>

// Bound to the default connection as it is when the object is made; fillTableWidget() binds again
// to the current default before each run.
MySqlQuery::MySqlQuery()
    : QSqlQuery(QSqlDatabase::database())
{
}

MySqlQuery::~MySqlQuery() = default;

// Keyed by result column name; a second call for the same name replaces the earlier value, and a
// money column ignores it.
void MySqlQuery::setColumnAlignment(const QString &columnName, int alignment)
{
    columnAlignment.insert(columnName, alignment);
}

void MySqlQuery::setColumnDecimals(const QString &columnName, int decimals)
{
    columnDecimals.insert(columnName, decimals);
}

void MySqlQuery::addColumnOnce(const QString &name)
{
    if (!readOnlyColumns.contains(name))
        readOnlyColumns << name;
}

namespace {
// Alignment for a column with no entry in columnAlignment: numeric types right, date, date-time
// and time centred both ways, anything else left, always vertically centred.
int defaultAlignment(QVariant::Type type)
{
    if (DisplayFormat::isNumericType(int(type)))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (type == QVariant::Date || type == QVariant::DateTime || type == QVariant::Time)
        return int(Qt::AlignCenter);
    return int(Qt::AlignLeft | Qt::AlignVCenter);
}
} // namespace

bool MySqlQuery::fillTableWidget(QTableWidget *table)
{
    // With sorting on, each item set could move rows while the loop is still filling them, so
    // sorting is off until the fill ends and then goes back to the caller's setting.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);

    // A fresh result on the current default connection: the connection may have been
    // reopened on another site (or after a lost session) since this object was made.
    DbSession::ensureDefault();
    // Assigning a fresh QSqlQuery drops any previous result and binds this object to whatever
    // connection DbSession::ensureDefault() left as the default.
    QSqlQuery::operator=(QSqlQuery(QSqlDatabase::database()));
    // When ok is false the record is empty, so no columns are counted, columnLabels stays empty
    // and the fill stops at the error box below.
    const bool ok = execBound(*this, sql, boundValues);
    const QSqlRecord rec = ok ? record() : QSqlRecord();
    const int resultColumns = rec.count();
    // With firstColumnAsRowHeader, result column 0 fills the vertical header and result column c
    // lands in table column c - 1; a 4-column result gives 3 table columns.
    const int firstShown = firstColumnAsRowHeader && resultColumns > 0 ? 1 : 0;

    columnLabels.clear();
    columnTypes.clear();
    QList<int> precisions;
    for (int c = 0; c < resultColumns; ++c) {
        // columnTypes keeps a null QVariant of each field's type, keyed by result index, including
        // a column used as row header.
        columnTypes.insert(c, QVariant(rec.field(c).type()));
        precisions << rec.field(c).precision();
        if (c >= firstShown)
            columnLabels << rec.fieldName(c);
    }

    // Runs before the error check, so on a failed statement the column count is set to 0 and the
    // table has no columns.
    if (setHeaders) {
        table->setColumnCount(columnLabels.size());
        table->setHorizontalHeaderLabels(columnLabels);
        if (shadeReadOnly) {
            for (int c = 0; c < columnLabels.size(); ++c) {
                // Shading is matched by name, so a read-only entry must equal the result's column
                // name exactly, case included.
                if (readOnlyColumns.contains(columnLabels.at(c)))
                    if (QTableWidgetItem *h = table->horizontalHeaderItem(c))
                        h->setBackground(background);
            }
        }
    }

    if (!ok) {
        table->setSortingEnabled(sorting);
        // Qt runs nothing on a connection that is not open (a session lost and not opened
        // again) and records no error for it.
        const QSqlError error = lastError().type() != QSqlError::NoError
            ? lastError() : QSqlError(QString(), QStringLiteral("database not open"), QSqlError::ConnectionError);
        MsgBox::critical(nullptr, QStringLiteral("错误"), sqlErrorText(error),
                         QMessageBox::Ok);
        return false;
    }

    // Rows are added to those already in the table, which is never cleared here; with insertAtTop
    // each row goes to row 0, so the last result row ends up first.
    while (next()) {
        const int row = insertAtTop ? 0 : table->rowCount();
        table->insertRow(row);
        if (firstShown)
            table->setVerticalHeaderItem(row, new QTableWidgetItem(value(0).toString()));
        for (int c = firstShown; c < resultColumns; ++c) {
            const QString label = rec.fieldName(c);
            const QVariant::Type type = rec.field(c).type();
            const QVariant v = value(c);
            auto *item = new QTableWidgetItem;

            // An explicit alignment beats the type default, but a money column is right-aligned
            // below in any case.
            int alignment = columnAlignment.contains(label) ? columnAlignment.value(label)
                                                            : defaultAlignment(type);
            if (readOnlyColumns.contains(label)) {
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                if (shadeReadOnly)
                    item->setBackground(background);
            }

            // The tests run in order: NULL, then any value whose text is exactly "0", then money,
            // fixed decimals and double. A double 0.0 has the text "0", so it is blanked by the
            // second test before the money branch sees it.
            const QString text = v.toString();
            if (v.isNull()) {
                // NULL stays an empty cell.
            } else if (text == QLatin1String("0") && !showZero) {
                item->setData(Qt::DisplayRole, QString());
            } else if (moneyColumns.contains(label)) {
                alignment = int(Qt::AlignRight | Qt::AlignVCenter);
                // The exact text "-0-" is kept as it is. Any other money value goes through cents
                // and back to yuan text, or is blanked when it equals zero and showZero is false.
                if (text == QLatin1String("-0-"))
                    item->setData(Qt::DisplayRole, text);
                else if (v.toDouble() == 0 && !showZero)
                    item->setData(Qt::DisplayRole, QString());
                else
                    item->setData(Qt::DisplayRole, centsToYuanText(yuanToCents(v.toDouble()), true));
            } else if (columnDecimals.contains(label)) {
                item->setData(Qt::DisplayRole, QString::number(v.toDouble(), 'f', columnDecimals.value(label)));
            } else if (v.type() == QVariant::Double) {
                // A double in a column without settings is written with the precision the driver
                // reports for its field.
                item->setData(Qt::DisplayRole, DisplayFormat::fixedText(v.toDouble(), precisions.at(c)));
            } else {
                item->setData(Qt::DisplayRole, v);
            }
            item->setTextAlignment(alignment);
            // Items set after insertRow() at position row, so with insertAtTop the new row is
            // always row 0 whatever the table held.
            table->setItem(row, c - firstShown, item);
        }
    }
    // Re-enabling sorting sorts once by the current sort column, which is why it is done after all
    // rows are in.
    table->viewport()->update();
    table->setSortingEnabled(sorting);
    return true;
}
