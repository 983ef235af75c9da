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
    QVariantList values;   // in the order of their marks in the text
    const auto addFees = [&] {
        for (const QString &f : fees)
            values << f;
    };
    const QString typeIn = allTypes ? QString() : AccountViewSql::placeholders(types.size());
    // The condition "of a checked type" on the column after the word, none when every type is
    // checked.
    const auto checked = [&](const QString &column, const QString &word = QStringLiteral("AND")) {
        if (allTypes)
            return QString();
        for (const QString &t : types)
            values << t;
        return QStringLiteral(" %1 %2 IN (%3)").arg(word, column, typeIn);
    };
    // The fee t's target types: the checked types with a rate of it.
    const auto targetTypes = [&] {
        return QStringLiteral("SELECT k.`房产类型` FROM %1 k WHERE k.`费用名称`=t.`费用名称`%2")
            .arg(feerate, checked(QStringLiteral("k.`房产类型`")));
    };
    // Every fee's target types, each pair once (as a table of its own, so that each type's
    // properties are read once).
    const auto targetPairs = [&] {
        addFees();
        return QStringLiteral("SELECT DISTINCT `费用名称`,`房产类型` FROM %1 WHERE `费用名称` IN (%2)%3")
            .arg(feerate, in, checked(QStringLiteral("`房产类型`")));
    };
    // Whether the property r has a charge of the fee t whose period reaches the date (its 计费日期,
    // the first day after the period, on or after it): a probe of the fee's charges by property.
    const auto reached = [&] {
        values << date;
        return QStringLiteral("EXISTS (SELECT 1 FROM %1 f WHERE f.`费用名称`=t.`费用名称` AND f.`房产编号`=r.`房产编号` "
                              "AND f.`计费日期`>=?)").arg(feelist);
    };

    // Done, per fee, by whichever side of the site is smaller (only that side is read: IF
    // evaluates the branch it takes). A target no larger than the rest: each of its properties
    // probed. Else every property with such a charge, read by the fee's period marks from the
    // date on, less those of them outside the target (not started by the date, or of a type
    // without a rate or not checked), each probed. The probes are in select lists: as a
    // semi-join the server may read every charge of every fee to match them. Every charged
    // property is a row of realty (the foreign key).
    const QString ofTarget = reached();
    const QString pairsOfDone = targetPairs();
    values << date;
    const QString targetDone = QStringLiteral(
        "IFNULL((SELECT SUM(%1) FROM (%2) g JOIN %3 r ON r.`房产类型`=g.`房产类型` "
        "WHERE g.`费用名称`=t.`费用名称` AND r.`起费日期`<=?),0)").arg(ofTarget, pairsOfDone, realty);
    // The properties with such a charge, of every fee at once: one range of the fees' period
    // marks from the date on, counted once however many fees ask (by the fee t's own name the
    // range could not be bounded by the date), the fee's count picked by IF (picked by a
    // condition, the server would index the counts and sort the charges for that).
    addFees();
    values << date;
    const QString charged = QStringLiteral(
        "IFNULL((SELECT SUM(IF(c.`费用名称`=t.`费用名称`,c.`n`,0)) FROM (SELECT `费用名称`,COUNT(DISTINCT `房产编号`) AS `n` "
        "FROM %1 WHERE `费用名称` IN (%2) AND `计费日期`>=? GROUP BY `费用名称`) c),0)").arg(feelist, in);
    const QString ofNotStarted = reached();
    const QString pairsOfNotStarted = targetPairs();
    values << date;
    const QString notStarted = QStringLiteral(
        "IFNULL((SELECT SUM(%1) FROM (%2) g JOIN %3 r ON r.`房产类型`=g.`房产类型` "
        "WHERE g.`费用名称`=t.`费用名称` AND (r.`起费日期` IS NULL OR r.`起费日期`>?)),0)")
                                   .arg(ofNotStarted, pairsOfNotStarted, realty);
    const QString ofOtherTypes = reached();
    const QString otherTypes = QStringLiteral(
        "IFNULL((SELECT SUM(%1) FROM %2 y JOIN %3 r ON r.`房产类型`=y.`房产类型` WHERE y.`房产类型` NOT IN (%4)),0)")
                                   .arg(ofOtherTypes, sqlIdent(siteDb, QStringLiteral("realtype")), realty, targetTypes());

    // Per fee with a target type, the target: per target type its properties less those not
    // started by the date (start date later or none), each counted from the index by type (of
    // the checked types only) or by start date; and the site's size as the server estimates it
    // (its table statistics, kept as rows change), which only chooses the side to read.
    values << siteDb;
    const QString pairsOfTarget = targetPairs();
    const QString onlyChecked = checked(QStringLiteral("`房产类型`"), QStringLiteral("WHERE"));
    values << date;
    const QString target = QStringLiteral(
        "SELECT g.`费用名称`,SUM(a.`n`-IFNULL(b.`n`,0)) AS `n`,(SELECT `TABLE_ROWS` FROM information_schema.`TABLES` "
        "WHERE `TABLE_SCHEMA`=? AND `TABLE_NAME`='realty') AS `size` FROM (%1) g "
        "JOIN (SELECT `房产类型`,COUNT(*) AS `n` FROM %2%3 GROUP BY `房产类型`) a ON a.`房产类型`=g.`房产类型` "
        "LEFT JOIN (SELECT `房产类型`,COUNT(*) AS `n` FROM %2 WHERE `起费日期` IS NULL OR `起费日期`>? "
        "GROUP BY `房产类型`) b ON b.`房产类型`=g.`房产类型` GROUP BY g.`费用名称`")
                               .arg(pairsOfTarget, realty, onlyChecked);
    return SqlStatement(QStringLiteral("SELECT t.`费用名称`,t.`n`,IF(t.`n`*2<=t.`size`,%1,%2-%3-%4) FROM (%5) t")
                            .arg(targetDone, charged, notStarted, otherTypes, target),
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
