#pragma once
// The statements behind the meter views: the yearly reading book, the usage summary, the raw
// reading list, the year grid by month and the list of meter replacements. Each view is one
// set-based statement per button press; typed values are bound. UI-free: QtCore and QtSql only.
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "connection/transactionrunner.h"

namespace MeterViews {

// Prepares and runs a statement on q (forward-only is the caller's choice); false on failure,
// the error in q->lastError().
bool execStatement(QSqlQuery *q, const SqlStatement &statement);
// What a view tells the user when the server refuses its query: a bad pattern names the
// pattern field, anything else is the translated server error.
QString queryErrorText(const QSqlError &error, const QString &patternLabel = QStringLiteral("房号模板"));

// ---- the reading book ----

// One choice of the book: a meter kind with a reading group ("" for none).
struct BookChoice
{
    QString text;    // 仪表名称, or 仪表名称(抄表分组)
    QString meter;
    QString group;
};
// The (仪表名称, 抄表分组) pairs of the enabled meters of enabled meter-charged fee types,
// in the fee types' order. False with *error when the query fails.
bool bookChoices(const QSqlDatabase &db, QList<BookChoice> *choices, QSqlError *error = nullptr);
// The choice's item text.
QString bookChoiceText(const QString &meter, const QString &group);

// 房产编号, 客户姓名, 安装位置, 期初 and twelve empty month columns 1月 … 12月: the enabled
// meters of the kind and group, 期初 the latest reading of any kind on or before endDate
// (empty when none); ordered by sort code (none first; by length, then text), then code and
// position.
SqlStatement bookStatement(const QString &meter, const QString &group, const QDate &endDate);

// ---- the usage summary ----

struct SummaryRequest
{
    QString meter;
    QDate date1, date2;
    bool allTypes = true;    // no property-type condition
    QStringList types;       // the ticked types when not all are ticked (empty: nothing matches)
};
struct Summary
{
    qint64 opening = 0;         // sum of the latest readings on or before date1
    qint64 closing = 0;         // the same for date2
    qint64 usage = 0;           // sum of 用量 of the readings from date1 to date2
    qint64 amountCents = 0;     // sum of 费用金额
    qint64 surchargeCents = 0;  // sum of 附加金额
};
// The default range: the whole month before workDate's month.
QDate summaryDefaultStart(const QDate &workDate);
QDate summaryDefaultEnd(const QDate &workDate);
// One statement giving the five sums in one row (usage, amount, surcharge, opening, closing).
SqlStatement summaryStatement(const SummaryRequest &request);
// Runs it; false with *error when the server refuses it.
bool summarize(const QSqlDatabase &db, const SummaryRequest &request, Summary *summary, QSqlError *error);
// A figure as the summary shows it: two decimals with digit grouping ("1,234.00").
QString summaryNumber(qint64 value);

// ---- the reading list ----

struct DataRequest
{
    QString meter;
    QString pattern;         // a regular expression matched from the code's start; "" for all
    bool useDates = true;
    QDate date1, date2;      // both included
};
// All columns of meterbalance, ordered by code, position and reading date.
SqlStatement dataStatement(const DataRequest &request);

// ---- the year grid ----

// One month cell: the latest reading of a meter position in that month.
struct YearCell
{
    QString code, customer, position, group;
    int month = 0;
    QVariant reading;
    QDate chargeDate;        // invalid: not collected
    QVariant serial;
};
// The cells of the meter kind in the year for codes matching "^" + pattern (all when empty),
// ordered by code, position and month: one per (code, position, month).
SqlStatement yearStatement(const QString &meter, int year, const QString &pattern);
// yyMMdd of the collection date immediately followed by the serial without leading zeros.
QString collectionNumber(const QDate &chargeDate, const QVariant &serial);

struct YearRow
{
    QString code, customer, position, group;
    bool owing = false;                 // a month of the row is not collected
    QVariant readings[12];              // invalid: no reading that month
    bool collected[12] = {};
    QString toolTips[12];
};
// Rows in code and position order from cells in that order.
QList<YearRow> yearRows(const QList<YearCell> &cells);
// The spin box's year for a working date: its year kept within 2010 … 2050.
int yearFor(const QDate &workDate);
// The distinct reading groups of a meter kind (NULL counting as ""), ascending.
bool meterGroups(const QSqlDatabase &db, const QString &meter, QStringList *groups, QSqlError *error = nullptr);

// ---- the replacements ----

// Per (房产编号, 安装位置): the last replacement of the meter kind dated from date1 to date2
// (both included) with the reading just before it: 房产编号, 仪表名称, 安装位置, 抄表日期,
// 表显数字, 换表日期, 新表数字. A replacement without an earlier reading is not listed.
SqlStatement changeStatement(const QString &meter, const QDate &date1, const QDate &date2);
// The change list's default period: 1 January of the year before workDate's to workDate.
QDate changeDefaultStart(const QDate &workDate);

} // namespace MeterViews
