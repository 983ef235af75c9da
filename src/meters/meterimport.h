#pragma once
// The meter import's rows: the eight-column template, what each grid row writes (a meter, its
// opening reading and its opening prepayment) and the check text it gets, and the save of a
// whole grid in one transaction that tries every row and keeps nothing when any row failed.
// UI-free: QtCore and QtSql only; the grid's texts come in as plain strings.
#include <QDate>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "connection/transactionrunner.h"

namespace MeterImport {

// The template's columns, read by position.
enum Column { ColCode = 0, ColMeter, ColPosition, ColGroup, ColReading, ColPrepay, ColSortCode, ColCheck,
              ColumnCount };
QStringList templateTitles();
// The header tool tip of 安装位置*.
QString positionToolTip();
// The hint under the grid.
QString helpText();

// Why a grid of `columnCount` columns cannot be saved (empty when it can).
QString columnsProblem(int columnCount);

// The texts of one grid row, by template position.
struct Row
{
    QString code, meter, position, group, reading, prepay, sortCode;
};
// A row from the cell texts of one grid row (missing cells are empty).
Row rowFromTexts(const QStringList &cells);

// Opening readings and prepayments are dated one calendar month before the working date (the
// last day of the shorter month when that day does not exist).
QDate openingDate(const QDate &workDate);

// What one row writes.
struct RowPlan
{
    bool skip = false;           // an empty code: not imported, not an error
    QString check;               // a fault found before anything is written (the row is refused)
    SqlStatement meter;
    bool hasReading = false;
    SqlStatement reading;
    bool hasPrepay = false;
    SqlStatement prepay;
};
// meterFeeMap: meter name -> fee name of the enabled meter-charged fee types.
RowPlan planRow(const Row &row, const QMap<QString, QString> &meterFeeMap, const QDate &opening);

// The check texts.
QString skippedText();
QString duplicateMeterText();
QString missingKeyText();
QString duplicatePrepayText();

struct Result
{
    bool ok = false;        // committed
    bool rowErrors = false; // at least one row has a check text that refused the import
    QStringList checks;     // one text per row ("" for a good row)
    TxResult tx;            // the run (its message for a failure that is no row's own)
};
// Saves all rows in one transaction, up to a thousand rows at a time as multi-row inserts:
// every row is tried; a failing statement's row gets its check text (told apart by the
// server's error number); when anything failed, nothing stays. An opening prepayment for a fee
// of which the property already holds a prepayment row (any date, opening or taken at the desk;
// read with a locking read) gets duplicatePrepayText().
// The guard rows of the properties come first (realtyguard.h), the locking reads take the rows
// they find and nothing beside them (READ COMMITTED), and a deadlock or a cluster conflict runs
// the whole import again.
// The log row names `user` and `module`.
Result save(const QSqlDatabase &db, const QList<Row> &rows, const QMap<QString, QString> &meterFeeMap,
            const QDate &workDate, const QString &user, const QString &module);

} // namespace MeterImport
