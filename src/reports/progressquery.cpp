#include "reports/progressquery.h"

#include "connection/sqlnames.h"
#include "reports/accountviewsql.h"
#include "reports/latestrow.h"

namespace ProgressQuery {

SqlStatement feeNames(const QString &siteDb)
{
    return SqlStatement(QStringLiteral(
        "SELECT `费用名称`,IFNULL(`仪表名称`,'') FROM %1 WHERE `启用`='Y' AND `费用性质`='常规' "
        "ORDER BY `计费方式`,`顺序`").arg(sqlIdent(siteDb, QStringLiteral("feetype"))));
}

SqlStatement typeNames(const QString &siteDb)
{
    return SqlStatement(QStringLiteral("SELECT `房产类型` FROM %1 ORDER BY `序号`")
                            .arg(sqlIdent(siteDb, QStringLiteral("realtype"))));
}

SqlStatement meterProgress(const QString &siteDb, const QStringList &meters, const QDate &date)
{
    const QDate first(date.year(), date.month(), 1);
    QVariantList values{first, first.addMonths(1)};
    for (const QString &m : meters)
        values << m;
    return SqlStatement(QStringLiteral(
        "SELECT `仪表名称`,COUNT(DISTINCT `房产编号`),"
        "COUNT(DISTINCT IF(`收取日期` IS NULL,NULL,`房产编号`)),"
        "SUM(`费用金额`),SUM(IF(`收取日期` IS NULL,NULL,`费用金额`)) "
        "FROM %1 WHERE `抄表日期`>=? AND `抄表日期`<? AND `仪表名称` IN (%2) GROUP BY `仪表名称`")
                            .arg(sqlIdent(siteDb, QStringLiteral("meterbalance")),
                                 AccountViewSql::placeholders(meters.size())),
                        values);
}

SqlStatement feeProgress(const QString &siteDb, const QStringList &fees, const QDate &date,
                         bool allTypes, const QStringList &types)
{
    const QString in = AccountViewSql::placeholders(fees.size());
    // The latest charge of each property and fee: one pass over the chosen fees' rows in the
    // fee index (fee, property, then date and serial), grouped by fee and property as the index
    // holds them. A property never charged has no row and is not probed for one.
    const QString latest = latestValueSql(QStringLiteral("feelist"), {QStringLiteral("费用名称"), QStringLiteral("房产编号")},
                                          QStringLiteral("计费日期"), QStringLiteral("计费日期"), QStringLiteral("DATE"),
                                          QStringLiteral("`费用名称` IN (%1)").arg(in), siteDb);
    // The server would otherwise run the grouped pass as a lateral derived table, once per target
    // property (MariaDB's split materialization), which reads each property's rows of the fee
    // again by an index probe: slower than the one pass over the fee's range.
    QString sql = QStringLiteral(
        "SET STATEMENT optimizer_switch='split_materialized=off' FOR "
        "SELECT t.`费用名称`,COUNT(*),COUNT(IF(l.`计费日期`>=?,1,NULL)) "
        "FROM %1 r JOIN (SELECT DISTINCT `房产类型`,`费用名称` FROM %2 WHERE `费用名称` IN (%3)) AS t "
        "ON t.`房产类型`=r.`房产类型` "
        "LEFT JOIN (%4) AS l ON l.`费用名称`=t.`费用名称` AND l.`房产编号`=r.`房产编号` "
        "WHERE r.`起费日期`<=?")
                      .arg(sqlIdent(siteDb, QStringLiteral("realty")),
                           sqlIdent(siteDb, QStringLiteral("feerate")), in, latest);
    QVariantList values{date};
    for (const QString &f : fees)
        values << f;   // the rates
    for (const QString &f : fees)
        values << f;   // the charges
    values << date;    // 起费日期
    if (!allTypes) {
        sql += QStringLiteral(" AND r.`房产类型` IN (%1)").arg(AccountViewSql::placeholders(types.size()));
        for (const QString &t : types)
            values << t;
    }
    sql += QStringLiteral(" GROUP BY t.`费用名称`");
    return SqlStatement(sql, values);
}

bool percentage(const Counts &c, double *percent)
{
    if (!c.hasTarget || c.target == 0)
        return false;
    *percent = double(c.done) * 100.0 / double(c.target);
    return true;
}

} // namespace ProgressQuery
