#pragma once
// The second reference of the report benchmarks: for each report, set-based SQL written by hand
// for the same figures, independent of the report's own query builders: other joins, another
// grouping, another way to find a key's latest row, and for the yearly grid the month marks
// computed in SQL rather than by the grid's own marking function. The benchmark checks every
// cell of the report's window against what these statements give, so a reference that got
// faster by computing something else fails the run, and a report statement slower than another
// way to the same figures shows in the ratio.
//
// Each reference is written for the benchmark's request (its fees, dates and year) on a
// generated site, without a pattern, and reads through the template's indexes.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QString>

namespace BestSql {

// Arrears reminders of 物业费 and 卫生费 (by their latest charge) and of 水费 and 电费 (their
// readings not charged up to `end` against their balances), compared with 0: 房产编号, 客户姓名,
// 电话号码, 备用电话, 物业费, 卫生费, 预存水费, 预存电费, ordered by property. Each property's
// latest charges and balances by a probe of an index each, in a table of their own kept apart
// by its LIMIT; both meters' uncharged amounts side by side from one pass; a type's rate by
// EXISTS.
SqlStatement attention(const QDate &end);

// The yearly grid of one fee as the window shows it, one row per property with a charge of the
// fee: 房产编号, 客户姓名, 电话号码, 备用电话, "1" when it owes in the year (else "0"), then per
// month its text (■ where a period starts, else －, o, X or empty) and its tool tip. The first
// and the latest period by window functions over the fee's rows, the marks by CASE.
SqlStatement grid(const QString &fee, int year, const QDate &workDate);

// Collection progress on `date`, each part in two forms (the faster of each is the floor). Per
// meter 仪表名称, households read in the month, households charged, billed cents, charged cents
// (an amount without readings NULL): grouped by meter and property first, or counted in one
// pass per meter; the property types play no part.
SqlStatement meterProgress(const QDate &date);
SqlStatement meterProgressOnePass(const QDate &date);
// Per fee of `fees` (the regular fees without a meter): 费用名称, target households (the
// properties of `types`, or of every type when it is empty, whose type has a rate of the fee,
// started on or before the date, each type counted once), households done: the properties with
// any charge of the fee whose period reaches the date (its 计费日期, the first day after the
// period, on or after it). By a range of the fee's charges by period mark, from the date on; or
// by a probe of each property's charges of the fee. With every type, every charged property of
// the generated sites is in the target and the done households are counted over every property;
// with some types, over the target's properties only (the range's charges joined to their
// property, the probes asked of the target's properties).
SqlStatement feeProgress(const QDate &date, const QStringList &fees, const QStringList &types = {});
SqlStatement feeProgressByProperty(const QDate &date, const QStringList &fees, const QStringList &types = {});

// The cash journal of a range, both channels, normal mode (the journal's ten columns).
SqlStatement cashJournal(const QDate &from, const QDate &to);

// The business ledger of a range with every cashier and item: the work table `t` filled with
// the period's lines (the meter readings grouped by business alone, each meter kind's sums side
// by side, then one line per kind and amount or surcharge), then its list (business numbers by
// day) and its summary, whose subtotals and total are grouped on their own instead of by
// ROLLUP.
SqlStatementList ledgerFill(const QString &t, const QDate &from, const QDate &to);
SqlStatement ledgerList(const QString &t);
SqlStatement ledgerSummary(const QString &t);

} // namespace BestSql
