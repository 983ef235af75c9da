#pragma once
// The statements that fill the fee item table of one property (the fee rates in force, the
// latest paid period of every fee, the uncharged meter amounts) and rebuild a saved business
// for a reprint. Every value is bound; the meter grouping column, which comes from the site
// settings, enters SQL only after it was found among the real columns of `meter`.
#include <QDate>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include "connection/lockedread.h"
#include "connection/transactionrunner.h"   // SqlStatement

namespace FeeLoad {

// The fee rows of a property type and floor: one row per fee and rate version in the 21
// columns of the item table. Only the highest floor tier (要求楼层) at or below the floor counts
// for each version. Under "代收" the agent fees, otherwise the others; never meter fees.
// Ordered by 顺序, 费用性质, 计费方式, 费用名称, 费率生效日.
SqlStatement feeRowsStatement(const QString &modeName, const QString &realtyType, int floor);

// 费用名称, 计费日期, 收取日期 and 流水号 of the latest `feelist` row of each fee of a property (by
// 收取日期, then 流水号; rows before 2000-01-01 are no history): one statement for all fees.
SqlStatement lastChargeStatement(const QString &realtyCode);

// The latest `feelist` row of a fee of a property: the business that charged it last and the
// first day after what it charged. A fee without one has an invalid date.
struct LastCharge
{
    QDate date;        // 收取日期 of that business; invalid: the fee was never charged
    int serial = 0;    // 流水号
    QDate next;        // 计费日期

    bool found() const { return date.isValid(); }
    bool operator==(const LastCharge &o) const
    {
        return date == o.date && serial == o.serial && next == o.next;
    }
    bool operator!=(const LastCharge &o) const { return !(*this == o); }
};
// The same statement, run: fee name -> its latest row. *error set on failure.
QMap<QString, LastCharge> lastCharges(const QString &realtyCode, QSqlError *error = nullptr,
                                      const QSqlDatabase &db = QSqlDatabase::database());
// The latest row of one fee, for a save that re-reads it: with forUpdate a locking read, so
// that inside the save's transaction it stays what was read until the end.
SqlStatement feeLastChargeStatement(const QString &realtyCode, const QString &feeName, bool forUpdate);
// The same row inside a save's transaction, locked by key (lockedread.h): a property that has
// no charge of the fee locks nothing of another property's.
LockedRead feeLastChargeRead(const QString &realtyCode, const QString &feeName);

// The property's 起费日期 (invalid when NULL or not found).
SqlStatement realtyStartStatement(const QString &realtyCode);

// The site setting 收据止日自动减一 of a site database.
SqlStatement endDayMinusOneStatement(const QString &siteDb);

// Whether the meter grouping column names a real column of `meter` on this connection (a
// session lost since the last action is replaced first). Never inside a transaction. False
// with *error set when the columns could not be read (the session could not be replaced): the
// setting is then not known to be wrong.
bool isMeterColumn(const QString &column, const QSqlDatabase &db = QSqlDatabase::database(),
                   QSqlError *error = nullptr);
// The message shown when it does not.
QString meterColumnMessage(const QString &column);
// What a screen shows when isMeterColumn() was false: the failed read's message when there was
// one, else meterColumnMessage().
QString meterColumnProblem(const QString &column, const QSqlError &error);

// The uncharged meter amounts of a property, one row per meter name and group, in the 21
// columns of the item table (a group of a meter named "水表" with group "A" is "水费#A").
// meterColumn must have passed isMeterColumn.
SqlStatement meterRowsStatement(const QString &realtyCode, const QString &meterColumn);
// The meter amounts charged by one business (19 columns; the discount read back).
SqlStatement businessMeterRowsStatement(const QString &dateText, int serial, const QString &meterColumn);
// The fee rows of one business (19 columns); periods and prices are finished in code.
SqlStatement businessFeeRowsStatement(const QString &dateText, int serial);
// 房产编号 and 收取人 of a business.
SqlStatement businessHeadStatement(const QString &dateText, int serial);

// A meter's reading group as every statement here binds it: a meter without a group (NULL in
// `meter`, or '') has the group '' -- never a null text, which would be bound as NULL and
// match no meter.
QString groupValue(const QString &group);

// The end reading of a meter group at its latest reading date: the sum over the enabled meters
// of that name and group of each meter's reading on or before the date.
SqlStatement endReadingStatement(const QString &realtyCode, const QString &meterName,
                                 const QString &group, const QDate &latest, const QString &meterColumn);

// One uncharged reading of a meter group, as the fee frame showed it and as the save marks it.
struct GroupReading
{
    QString place;             // 安装位置
    QDate date;                // 抄表日期
    qint64 shown = 0;          // 表显数字
    qint64 usage = 0;          // 用量 (NULL as 0)
    qint64 cents = 0;          // 费用金额 (NULL as 0)
    qint64 surchargeCents = 0; // 附加金额 (NULL as 0)

    bool operator==(const GroupReading &o) const
    {
        return place == o.place && date == o.date && shown == o.shown && usage == o.usage && cents == o.cents
               && surchargeCents == o.surchargeCents;
    }
    bool operator!=(const GroupReading &o) const { return !(*this == o); }
};
// The readings that charging a meter group marks: every uncharged reading of the property's
// meters of that name and group dated on or before the group's latest reading date (readings
// of usage 0 included), ordered by 安装位置 and 抄表日期, in the six columns of GroupReading.
// With forUpdate a locking read of those rows.
SqlStatement groupReadingsStatement(const QString &realtyCode, const QString &meterName, const QString &group,
                                    const QDate &latest, const QString &meterColumn, bool forUpdate);
// The rows of an executed groupReadingsStatement.
QList<GroupReading> groupReadingsFromQuery(QSqlQuery &query);
// The same rows inside a save's transaction, locked by key (lockedread.h), and what they read.
LockedRead groupReadingsRead(const QString &realtyCode, const QString &meterName, const QString &group,
                             const QDate &latest, const QString &meterColumn);
QList<GroupReading> groupReadingsFromRows(const QList<QVariantList> &rows);

} // namespace FeeLoad
