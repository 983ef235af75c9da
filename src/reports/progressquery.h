#pragma once
// Collection progress on a date, for all chosen fees at once (grouped statements, never one
// statement per fee):
// - a meter fee: the properties with a reading of its meter in the date's month (target) and
//   those whose reading of that month is charged (done), with the amounts billed and charged;
// - any other regular fee: the properties of the checked types whose 起费日期 is on or before
//   the date and whose type has a rate for the fee (target), and among them those with a
//   charge of the fee whose period reaches the date (计费日期, the first day after the period
//   it paid, on or after the date).
#include "connection/transactionrunner.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

namespace ProgressQuery {

// Enabled regular fees: 费用名称, 仪表名称, by charging method, then order.
SqlStatement feeNames(const QString &siteDb);
// Property types in their order.
SqlStatement typeNames(const QString &siteDb);

// Columns: 仪表名称, target households, done households, billed cents, charged cents; an
// amount is NULL where no reading has one (charged: where no reading of the month is charged),
// and its cell stays empty.
SqlStatement meterProgress(const QString &siteDb, const QStringList &meters, const QDate &date);

// Columns: 费用名称, target households, done households. allTypes: no type condition.
// types must not be empty when allTypes is false.
SqlStatement feeProgress(const QString &siteDb, const QStringList &fees, const QDate &date,
                         bool allTypes, const QStringList &types);

// Both at once, in one statement: 0 and the columns of meterProgress per meter, then 1, the
// columns of feeProgress and two NULLs per fee. A part without meters, without fees, or (for
// the fees) without a type when not every type counts is left out; nothing left gives an empty
// statement (no SQL).
SqlStatement counts(const QString &siteDb, const QStringList &meters, const QStringList &fees, const QDate &date,
                    bool allTypes, const QStringList &types);

struct Counts {
    bool hasTarget = false;     // false: the target cell stays empty
    qint64 target = 0, done = 0;
};

// The share done in percent; false when the target is missing or 0.
bool percentage(const Counts &counts, double *percent);

} // namespace ProgressQuery
