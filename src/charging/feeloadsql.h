#pragma once
// The statements that fill the fee item table of one property (the fee rates in force, the
// latest paid period of every fee, the uncharged meter amounts) and rebuild a saved business
// for a reprint. Every value is bound; the meter grouping column, which comes from the site
// settings, enters SQL only after it was found among the real columns of `meter`.
#include <QDate>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

#include "foundation/transactionrunner.h"   // SqlStatement

namespace FeeLoad {

// The fee rows of a property type and floor: one row per fee and rate version in the 21
// columns of the item table. Only the highest floor tier (要求楼层) at or below the floor counts
// for each version. Under "代收" the agent fees, otherwise the others; never meter fees.
// Ordered by 顺序, 费用性质, 计费方式, 费用名称, 费率生效日.
SqlStatement feeRowsStatement(const QString &modeName, const QString &realtyType, int floor);

// 费用名称 and 计费日期 of the latest `feelist` row of each fee of a property (by 收取日期, then
// 流水号; rows before 2000-01-01 are no history): one statement for all fees.
SqlStatement lastChargeStatement(const QString &realtyCode);
// The same, run: fee name -> next unpaid period's first day. *error set on failure.
QMap<QString, QDate> lastChargeDates(const QString &realtyCode, QSqlError *error = nullptr,
                                     const QSqlDatabase &db = QSqlDatabase::database());

// The property's 起费日期 (invalid when NULL or not found).
SqlStatement realtyStartStatement(const QString &realtyCode);

// The site setting 收据止日自动减一 of a site database.
SqlStatement endDayMinusOneStatement(const QString &siteDb);

// Whether the meter grouping column names a real column of `meter` on this connection (a
// session lost since the last action is replaced first). Never inside a transaction.
bool isMeterColumn(const QString &column, const QSqlDatabase &db = QSqlDatabase::database());
// The message shown when it does not.
QString meterColumnMessage(const QString &column);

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

// The end reading of a meter group at its latest reading date: the sum over the enabled meters
// of that name and group of each meter's reading on or before the date.
SqlStatement endReadingStatement(const QString &realtyCode, const QString &meterName,
                                 const QString &group, const QDate &latest, const QString &meterColumn);

} // namespace FeeLoad
