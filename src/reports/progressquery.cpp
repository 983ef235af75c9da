#include "reports/progressquery.h"

#include "foundation/sqlnames.h"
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
        "SUM(IFNULL(`费用金额`,0)),SUM(IF(`收取日期` IS NULL,0,IFNULL(`费用金额`,0))) "
        "FROM %1 WHERE `抄表日期`>=? AND `抄表日期`<? AND `仪表名称` IN (%2) GROUP BY `仪表名称`")
                            .arg(sqlIdent(siteDb, QStringLiteral("meterbalance")),
                                 AccountViewSql::placeholders(meters.size())),
                        values);
}

SqlStatement feeProgress(const QString &siteDb, const QStringList &fees, const QDate &date,
                         bool allTypes, const QStringList &types)
{
    const QString in = AccountViewSql::placeholders(fees.size());
    // Each target property's latest charge of the fee, one probe of the fee index (fee,
    // property, then date and serial) per property and fee: the fee's other rows are not read.
    const QString latest = latestValueProbe(QStringLiteral("feelist"), QStringLiteral("计费日期"),
                                            {{QStringLiteral("费用名称"), QStringLiteral("t.`费用名称`")},
                                             {QStringLiteral("房产编号"), QStringLiteral("r.`房产编号`")}},
                                            siteDb);
    QString sql = QStringLiteral(
        "SELECT t.`费用名称`,COUNT(*),SUM(IFNULL(%4>=?,0)) "
        "FROM %1 r JOIN (SELECT DISTINCT `房产类型`,`费用名称` FROM %2 WHERE `费用名称` IN (%3)) AS t "
        "ON t.`房产类型`=r.`房产类型` "
        "WHERE r.`起费日期`<=?")
                      .arg(sqlIdent(siteDb, QStringLiteral("realty")),
                           sqlIdent(siteDb, QStringLiteral("feerate")), in, latest);
    QVariantList values{date};
    for (const QString &f : fees)
        values << f;   // the rates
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
