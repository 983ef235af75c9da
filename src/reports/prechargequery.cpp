#include "reports/prechargequery.h"

#include "reports/accountviewsql.h"
#include "reports/latestrow.h"

namespace PrechargeQuery {

SqlStatement feeNames()
{
    return SqlStatement(QStringLiteral(
        "SELECT p.`费用名称`,MIN(f.`顺序`) AS `o` FROM `precharge` p LEFT JOIN `feetype` f "
        "ON f.`费用名称`=p.`费用名称` GROUP BY p.`费用名称` ORDER BY `o`,p.`费用名称`"));
}

SqlStatement balances(const QString &fee, const QDate &to, const QString &pattern)
{
    QVariantList values{fee};
    QString where = QStringLiteral("`费用名称`=?");
    const QString cond = AccountViewSql::patternCondition(QStringLiteral("`房产编号`"), pattern, values);
    if (!cond.isEmpty())
        where += QStringLiteral(" AND ") + cond;
    values << to << to;
    const QString latest = latestRowsSql(QStringLiteral("precharge"),
                                         {QStringLiteral("房产编号"), QStringLiteral("费用名称")},
                                         {QStringLiteral("房产编号"), QStringLiteral("收取日期"),
                                          QStringLiteral("流水号"), QStringLiteral("余额")},
                                         where, QString(), true);
    return SqlStatement(QStringLiteral(
        "SELECT p.`房产编号`,c.`客户姓名`,p.`收取日期` AS `最后日期`,p.`余额` "
        "FROM (%1) AS p LEFT JOIN `customer` c ON c.`房产编号`=p.`房产编号` "
        "ORDER BY p.`房产编号`").arg(latest), values);
}

SqlStatement records(const QString &fee, const QDate &from, const QDate &to, const QString &pattern)
{
    QVariantList values{fee, from, to};
    QString sql = QStringLiteral(
        "SELECT p.`房产编号`,c.`客户姓名`,"
        "IF(p.`收取金额`>0,p.`收取金额`,0) AS `收取额`,"
        "IF(p.`收取金额`<0,-p.`收取金额`,0) AS `退还额`,"
        "p.`扣费金额` AS `扣费额`,p.`余额`,p.`收取日期`,p.`流水号` "
        "FROM `precharge` p LEFT JOIN `customer` c ON c.`房产编号`=p.`房产编号` "
        "WHERE p.`费用名称`=? AND p.`收取日期` BETWEEN ? AND ?");
    const QString cond = AccountViewSql::patternCondition(QStringLiteral("p.`房产编号`"), pattern, values);
    if (!cond.isEmpty())
        sql += QStringLiteral(" AND ") + cond;
    sql += QStringLiteral(" ORDER BY p.`收取日期`,p.`流水号`,p.`房产编号`");
    return SqlStatement(sql, values);
}

} // namespace PrechargeQuery
