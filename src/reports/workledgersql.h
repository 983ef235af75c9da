#pragma once
// Statements of the business ledger: every line of every valid business of a date range, from
// six sources (fee lines, meter amounts, meter surcharges, deposits taken, deposits refunded,
// prepayments), gathered into a work table of the window, then listed per business and item and
// summed per business type and item. Amounts are whole cents.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace WorkLedgerSql {

struct Filter
{
    QDate from;
    QDate to;
    QString pattern;            // property-code pattern, matched from the start
    bool byCashier = false;     // false: every cashier
    QStringList cashiers;       // `money`.`收取人` values when byCashier
};

// The work table, with explicit column types: 发生日期, 流水号, 房产编号, 客户姓名, 费用名称,
// 项目金额, 内部扣划, 优惠金额, 收款额, 退款额 (cents), 经办人, 业务类型, 计费日期, 数量.
SqlStatement createTable(const QString &tableIdent);

// The six INSERT … SELECT statements that fill the table, in the order A fee lines, B meter
// amounts, C meter surcharges, D deposits taken, E deposits refunded, F prepayments.
SqlStatementList sources(const QString &tableIdent, const Filter &filter);

// The cashiers who took businesses in the range (deleted ones included), narrowed by channel.
SqlStatement cashiers(const QDate &from, const QDate &to, bool online, bool desk);
// The same as SQL text for a list that takes only text: the dates, which come from date boxes
// and never from typed text, are written in as 'yyyy-MM-dd'.
QString cashiersSql(const QDate &from, const QDate &to, bool online, bool desk);

// The items of the check tree: 费用名称, 附加费名, 费用性质 of the enabled fees (常规, 临时, 代收)
// in their order; the distinct deposit items; the distinct prepaid fees.
SqlStatement feeItems();
SqlStatement depositItems();
SqlStatement prechargeItems();

// The ledger: one row per (发生日期, 流水号, 费用名称) of the table. Columns: 流水号 (the business
// number in the site's format), 房产编号, 客户姓名, 费用名称, 项目金额, 内部扣划, 优惠金额, 收款额,
// 退款额 (cents), 备注, 经办人, 发生日期, 类型. With allItems false only the rows whose
// "业务类型-费用名称" is among itemPairs.
SqlStatement ledger(const QString &tableIdent, const QString &numberFormat, bool allItems,
                    const QStringList &itemPairs);

// The ledger's rows numbered 1, 2, 3 … in its order, whatever the server's auto-increment
// settings: the temporary table rowsIdent made of the rows of ledger() with their number `行`
// first. The window reads it a page at a time.
SqlStatement numberRows(const QString &rowsIdent, const QString &tableIdent, const QString &numberFormat,
                        bool allItems, const QStringList &itemPairs);
// The number of rows in it.
SqlStatement rowCount(const QString &rowsIdent);
// `count` rows of it from row `first` (0-based), with the columns of ledger().
SqlStatement page(const QString &rowsIdent, int first, int count);

// The summary: per 类型 and 费用名称 the sums of 项目金额, 内部扣划, 优惠金额, 收款额, 退款额,
// 实际收款 (cents) and 户数; a 小计 row after the items of a type with more than one item, and
// last a 总计 row (empty 费用名称) when there is more than one item row. 户数 is NULL on both.
SqlStatement summary(const QString &tableIdent, bool allItems, const QStringList &itemPairs);

} // namespace WorkLedgerSql
