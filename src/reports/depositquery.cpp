#include "reports/depositquery.h"

#include "reports/accountviewsql.h"

namespace DepositQuery {

SqlStatement itemNames()
{
    return SqlStatement(QStringLiteral(
        "SELECT `项目名称` FROM `deposit` GROUP BY `项目名称` ORDER BY MAX(`流水号收`) DESC"));
}

SqlStatement list(const Filter &f)
{
    QVariantList values{f.from, f.to};
    QStringList where{QStringLiteral("`收取日期` BETWEEN ? AND ?")};
    if (!f.allItems) {
        if (f.items.isEmpty()) {
            where << QStringLiteral("0=1");
        } else {
            where << QStringLiteral("`项目名称` IN (%1)").arg(AccountViewSql::placeholders(f.items.size()));
            for (const QString &item : f.items)
                values << item;
        }
    }
    if (f.held && !f.refunded)
        where << QStringLiteral("`退还日期` IS NULL");
    else if (!f.held && f.refunded)
        where << QStringLiteral("`退还日期` IS NOT NULL");
    else if (!f.held && !f.refunded)
        where << QStringLiteral("0=1");
    const QString cond = AccountViewSql::patternCondition(QStringLiteral("`房产编号`"), f.pattern, values);
    if (!cond.isEmpty())
        where << cond;
    return SqlStatement(QStringLiteral(
        "SELECT `收取日期`,`流水号收`,`项目名称`,`房产编号`,`押金金额` AS `金额`,`客户姓名`,"
        "`客户电话`,`退还日期`,`流水号退`,`备注` FROM `deposit` WHERE %1 "
        "ORDER BY `收取日期`,`流水号收`").arg(where.join(QStringLiteral(" AND "))), values);
}

} // namespace DepositQuery
