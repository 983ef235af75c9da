#pragma once
// The second reference of the report benchmarks: for each report, the fastest set-based SQL
// written by hand for the same figures, independent of the report's own query builders. The
// benchmark checks every cell of the report's result against what these statements give, so a
// reference that got faster by computing something else would fail the run.
//
// Each reference is written for the benchmark's request (its fees, dates and year) on a
// generated site, without a pattern; its techniques: the latest row of a key from MAX() over
// ordering text (收取日期, then 流水号 as a number) followed by the value, in one pass grouped
// by the key; each table read once per figure through the template's indexes.
#include "foundation/transactionrunner.h"

#include <QDate>
#include <QString>

namespace BestSql {

// Arrears reminders of 物业费 and 卫生费 (by their latest charge) and 水费 (by 水表 readings
// not charged up to the end date against the 水费 balance) up to `end`, compared with 0:
// 房产编号, 客户姓名, 电话号码, 备用电话, 物业费, 卫生费, 预存水费, ordered by property.
SqlStatement attention(const QDate &end);

// The yearly grid of one fee: 房产编号, 客户姓名, 电话号码, 备用电话, firDay, endDay, 缴费信息.
SqlStatement grid(const QString &fee, int year);

// Collection progress on `date`, every property type: per meter 仪表名称, households read in
// the month, households charged, billed cents, charged cents; per non-meter regular fee
// 费用名称, target households, households paid on or beyond the date.
SqlStatement meterProgress(const QDate &date);
SqlStatement feeProgress(const QDate &date);

// The cash journal of a range, both channels, normal mode (the journal's ten columns).
SqlStatement cashJournal(const QDate &from, const QDate &to);

// The business ledger of a range with every cashier and item: the work table `t` filled in one
// statement, then its list (business numbers by day) and its summary.
SqlStatementList ledgerFill(const QString &t, const QDate &from, const QDate &to);
SqlStatement ledgerList(const QString &t);
SqlStatement ledgerSummary(const QString &t);

} // namespace BestSql
