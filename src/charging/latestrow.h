#pragma once
// "The latest row per key" in one SQL form, for every view and frame that needs the current row
// of an account (the prepayment balance is the `precharge` row of a property and fee with the
// greatest 收取日期, then the greatest 流水号, both compared as numbers, never as text).
//
//     SELECT p.`房产编号`, p.`费用名称`, p.`余额` FROM `precharge` p
//     WHERE <latestRowCondition("p", "precharge", {"房产编号", "费用名称"})>
//
// gives one row per property and fee. With asOf the rows after that date are left out on both
// sides, so the condition gives the latest row on or before the date; its placeholders come
// first in the text, so bind asOf (twice, as latestRowValues() lists them) before any value of
// the rest of the statement that follows the condition.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantList>

struct LatestRowForm
{
    QString alias;                                  // the outer query's alias of the table
    QString table;                                  // the table (quoted here)
    QStringList keyColumns;                         // the columns that make one key
    QString dateColumn = QStringLiteral("收取日期");
    QString serialColumn = QStringLiteral("流水号");
    bool asOf = false;                              // limit both sides to dates <= ?
};

// The condition (without WHERE) that keeps exactly the latest row of each key.
QString latestRowCondition(const LatestRowForm &form);
// The values the condition binds, in order: asOf twice when the form has asOf, else none.
QVariantList latestRowValues(const LatestRowForm &form, const QDate &asOf = QDate());
