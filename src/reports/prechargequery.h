#pragma once
// Statements of the prepayment view: every property's balance of one fee as of a date, and the
// prepayment records of a date range. Amounts come back in cents.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QString>

namespace PrechargeQuery {

// The fees that have prepayment rows, in the fee types' order (a fee without a fee type first).
SqlStatement feeNames();

// Columns: 房产编号, 客户姓名, 最后日期, 余额 (cents). One row per property that has a row of
// the fee on or before `to`: its latest such row. Ordered by property code.
SqlStatement balances(const QString &fee, const QDate &to, const QString &pattern);

// Columns: 房产编号, 客户姓名, 收取额, 退还额, 扣费额, 余额 (cents), 收取日期, 流水号. The rows of
// the fee taken from `from` to `to`, both inclusive, in the order they were taken.
SqlStatement records(const QString &fee, const QDate &from, const QDate &to, const QString &pattern);

} // namespace PrechargeQuery
