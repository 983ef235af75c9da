#pragma once
// The monthly readings of one meter kind and reading group: the default reading date, the one
// statement that loads the grid, and the statements of a save. UI-free: QtCore and QtSql only.
#include <QDate>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "connection/transactionrunner.h"

namespace ReadingBook {

// ---- the reading date ----

struct DateProposal
{
    QDate minimum;    // the earliest date the reader may choose
    QDate date;       // the date proposed
    QString toolTip;  // what the date field tells about it
};
// lastRegular: the latest regular reading (抄表方式 '抄表') of the kind and group, invalid when
// none; shown: the date the field holds now. With a last reading the minimum is that date and
// the proposal the same day in workDate's month (the shown date when that day does not exist
// there), raised to the minimum; without one the minimum is ten years back and the proposal the
// 6th of workDate's month.
DateProposal proposeDate(const QDate &lastRegular, const QDate &workDate, const QDate &shown);

// The latest regular reading date of a meter kind within a reading group (invalid when none).
QDate lastRegularReading(const QSqlDatabase &db, const QString &meterName, const QString &group,
                         bool *ok = nullptr);

// ---- the grid ----

// Columns of the grid, in the order the load statement gives them.
enum Column {
    ColCode = 0, ColCustomer, ColType, ColFloor, ColPosition, ColPrevious, ColCurrent, ColUsage,
    ColRate, ColAmount, ColSurRate, ColSurcharge, ColSortCode, ColChargeDate, ColSerial,
    ColPreviousUsage, ColKind, ColPreviousDate, ColumnCount
};
// The labels shown before the first load.
QStringList columnLabels();

struct Statement
{
    QString sql;
    QVariantList values;
};
// One statement for the whole grid: every enabled meter of the kind whose group (NULL counting
// as empty) is `group`, limited to codes matching "^" + pattern when a pattern is given, with
// the previous reading (the latest strictly before the date, with its date) and the reading of
// the date. With allMeters every such meter is listed, else only those read on the date.
// Ordered by sort code (by length, then text; no code first), then code and position.
Statement gridStatement(const QString &meterName, const QString &group, const QDate &date,
                        const QString &pattern, bool allMeters);

// Sort codes compare by length, then text: "9" before "10", "" first.
bool sortCodeLess(const QString &a, const QString &b);

// ---- the save ----

// A row the reader changed.
struct EditedRow
{
    QString realtyCode;
    QString position;
    qint64 reading = 0;       // 本期数
    qint64 usage = 0;         // 用量; 0: no reading: the shown reading of the date is deleted
                              // (correction, or entry over a stored reading), else nothing
    QString rate;             // 费率 as decimal text
    QString surRate;          // 附加费率 as decimal text
    qint64 amountCents = 0;
    qint64 surchargeCents = 0;
    bool stored = false;      // the grid showed a reading of the date for this meter
    // The previous reading the grid computed the usage from: the meter's latest row before the
    // date as loaded (invalid date: the grid showed none) and its reading (上期数).
    QDate previousDate;
    qint64 previousReading = 0;
};

enum class SaveMode { Entry = 1, Correction = 2, Delete = 3 };

struct SaveRequest
{
    SaveMode mode = SaveMode::Entry;
    QString meterName;
    QDate date;
    QString user;
    QString module;                              // the screen's title, for the log
    QList<EditedRow> rows;                       // entry and correction
    QList<QPair<QString, QString>> loadedRows;   // delete: (房产编号, 安装位置) the grid showed
};

// The operation word of a mode ("录入", "修改", "删除") and the log text ("录入2024-05-06数据").
QString operationWord(SaveMode mode);
QString logText(SaveMode mode, const QDate &date);

// The changing statements of a save, in order: deletions (rows with usage 0 in correction, or
// in entry over a reading the grid showed; the loaded rows in delete mode; each only while
// uncharged and a regular reading), then one REPLACE of all value rows (chunked for very large
// grids). The log row is not among them.
SqlStatementList saveStatements(const SaveRequest &request);

// Runs a save in one transaction on db: first the guard rows of the properties it writes or
// deletes readings of are changed (realtyguard.h), then the readings of its own meters dated on
// or after the date are locked by key (SELECT … FOR UPDATE at READ COMMITTED: no other meter's,
// group's, kind's or property's reading is locked, nor a gap beside them; the guard rows keep
// the property's other saves out). A row to be written or deleted whose stored reading is
// charged or is not a regular reading ends the save, naming the property; so does any meter the
// save would write or delete a reading of that has a reading, meter change or opening reading
// dated after the date, and any such row of 录入 or 修改 whose usage came from a previous reading
// (a reading typed, not cleared) when that previous reading is no longer the meter's latest row
// before the date with the reading the grid showed (read again with a locking read). Nothing is
// written then. Otherwise the statements of saveStatements() and the log row. A deadlock or a
// cluster conflict runs the whole save again (TransactionRunner::runAgainOnConflict()).
TxResult save(const QSqlDatabase &db, const SaveRequest &request);

} // namespace ReadingBook
