#include "reports/progressquery.h"

#include "connection/sqlnames.h"
#include "reports/accountviewsql.h"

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
    const QString feerate = sqlIdent(siteDb, QStringLiteral("feerate"));
    const QString realty = sqlIdent(siteDb, QStringLiteral("realty"));
    const QString feelist = sqlIdent(siteDb, QStringLiteral("feelist"));
    QVariantList values;
    const auto addFees = [&] {
        for (const QString &f : fees)
            values << f;
    };
    const auto addTypes = [&] {
        for (const QString &t : types)
            values << t;
    };
    const QString typeIn = allTypes ? QString() : AccountViewSql::placeholders(types.size());
    // The fees' target types: the checked types with a rate of the fee.
    const auto targetTypes = [&] {
        addFees();
        if (!allTypes)
            addTypes();
        return QStringLiteral("SELECT DISTINCT `房产类型`,`费用名称` FROM %1 WHERE `费用名称` IN (%2)%3")
            .arg(feerate, in, allTypes ? QString() : QStringLiteral(" AND `房产类型` IN (%1)").arg(typeIn));
    };
    // Target: per target type its properties less those not started by the date (start date
    // later or none), each counted from the index by type or by start date.
    const QString targetTypesOfTarget = targetTypes();
    values << date;
    const QString target = QStringLiteral(
        "SELECT g.`费用名称`,SUM(a.`n`-IFNULL(b.`n`,0)) AS `n` FROM (%1) g "
        "JOIN (SELECT `房产类型`,COUNT(*) AS `n` FROM %2 GROUP BY `房产类型`) a ON a.`房产类型`=g.`房产类型` "
        "LEFT JOIN (SELECT `房产类型`,COUNT(*) AS `n` FROM %2 WHERE `起费日期` IS NULL OR `起费日期`>? "
        "GROUP BY `房产类型`) b ON b.`房产类型`=g.`房产类型` GROUP BY g.`费用名称`")
                               .arg(targetTypesOfTarget, realty);
    // Done: the properties with a charge of the fee whose period reaches the date (its 计费日期,
    // the first day after the period, on or after it), read by the fee's period marks from the
    // date on; less those of them outside the target (not started by the date, or of a type
    // without a rate or not checked), which are few and each asked for such a charge by a probe
    // of its own (in the select list: as a semi-join the server may read every charge of every
    // fee to match them). Every charged property is a row of realty (the foreign key).
    addFees();
    values << date;
    const QString charged = QStringLiteral(
        "SELECT `费用名称`,COUNT(DISTINCT `房产编号`) AS `n` FROM %1 WHERE `费用名称` IN (%2) AND `计费日期`>=? "
        "GROUP BY `费用名称`").arg(feelist, in);
    values << date;   // the charge asked for (in the select list, before the rows it is asked for)
    const QString targetTypesOfOutside = targetTypes();
    values << date;
    addFees();
    if (!allTypes)
        addTypes();
    const QString outside = QStringLiteral(
        "SELECT x.`费用名称`,SUM(EXISTS (SELECT 1 FROM %8 f WHERE f.`费用名称`=x.`费用名称` AND f.`房产编号`=x.`房产编号` "
        "AND f.`计费日期`>=?)) AS `n` FROM ("
        "SELECT g.`费用名称`,r.`房产编号` FROM %1 r JOIN (%2) g ON g.`房产类型`=r.`房产类型` "
        "WHERE r.`起费日期` IS NULL OR r.`起费日期`>? "
        "UNION ALL SELECT p.`费用名称`,r.`房产编号` FROM ("
        "SELECT e.`费用名称`,y.`房产类型` FROM %3 e JOIN %4 y WHERE e.`费用名称` IN (%5) AND NOT (EXISTS ("
        "SELECT 1 FROM %6 k WHERE k.`费用名称`=e.`费用名称` AND k.`房产类型`=y.`房产类型`)%7)) p "
        "JOIN %1 r ON r.`房产类型`=p.`房产类型`) x GROUP BY x.`费用名称`")
                                .arg(realty, targetTypesOfOutside, sqlIdent(siteDb, QStringLiteral("feetype")),
                                     sqlIdent(siteDb, QStringLiteral("realtype")), in, feerate,
                                     allTypes ? QString() : QStringLiteral(" AND y.`房产类型` IN (%1)").arg(typeIn), feelist);
    // The three counts side by side as rows of their own, each planned on its own (joined as
    // derived tables the server planned them worse), then one row per fee with a target.
    return SqlStatement(QStringLiteral("SELECT u.`费用名称`,SUM(IF(u.`k`=0,u.`n`,0)),SUM(IF(u.`k`=1,u.`n`,0))-SUM(IF(u.`k`=2,u.`n`,0)) "
                                       "FROM (SELECT `费用名称`,0 AS `k`,`n` FROM (%1) t UNION ALL "
                                       "SELECT `费用名称`,1,`n` FROM (%2) d UNION ALL SELECT `费用名称`,2,`n` FROM (%3) o) u "
                                       "GROUP BY u.`费用名称` HAVING MAX(u.`k`=0)")
                            .arg(target, charged, outside),
                        values);
}

SqlStatement counts(const QString &siteDb, const QStringList &meters, const QStringList &fees, const QDate &date,
                    bool allTypes, const QStringList &types)
{
    QStringList parts;
    QVariantList values;
    if (!meters.isEmpty()) {
        const SqlStatement m = meterProgress(siteDb, meters, date);
        parts << QStringLiteral("SELECT 0,m.* FROM (%1) m").arg(m.sql);
        values << m.values;
    }
    if (!fees.isEmpty() && (allTypes || !types.isEmpty())) {
        const SqlStatement f = feeProgress(siteDb, fees, date, allTypes, types);
        parts << QStringLiteral("SELECT 1,f.*,NULL,NULL FROM (%1) f").arg(f.sql);
        values << f.values;
    }
    if (parts.isEmpty())
        return SqlStatement();
    return SqlStatement(parts.join(QStringLiteral(" UNION ALL ")), values);
}

bool percentage(const Counts &c, double *percent)
{
    if (!c.hasTarget || c.target == 0)
        return false;
    *percent = double(c.done) * 100.0 / double(c.target);
    return true;
}

} // namespace ProgressQuery
