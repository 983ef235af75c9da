#include "bestsql.h"

#include <QStringList>

namespace BestSql {

namespace {

// Each property's latest charge of one fee, one probe of the fee index.
QString latestCharge(const QString &fee, const QString &code)
{
    return QStringLiteral("(SELECT a.`计费日期` FROM `feelist` a WHERE a.`费用名称`='%1' AND a.`房产编号`=%2 "
                          "ORDER BY a.`收取日期` DESC,a.`流水号` DESC LIMIT 1)").arg(fee, code);
}

} // namespace

SqlStatement attention(const QDate &end)
{
    // p: one row per property with its latest charge of 物业费 and 卫生费 and its latest balance
    // of 水费 and 电费, each one probe of an index that starts with the fee's key (feelist by fee
    // and property, precharge by property and fee); kept apart as a table of its own by its
    // LIMIT, so that each probe runs once. The cell of a fee charged by period: its latest
    // charge against the end date, and whether the property's type has a rate for it.
    const QString cell = QStringLiteral(
        "CASE WHEN p.%1 IS NULL THEN IF(EXISTS(SELECT 1 FROM `feerate` g WHERE g.`房产类型`=p.`房产类型` "
        "AND g.`费用名称`='%2'),'无记录','--') WHEN p.%1<? THEN DATE_FORMAT(p.%1,'%Y-%m-%d') ELSE '' END");
    const QString owed = QStringLiteral(
        "(p.%1 IS NULL AND EXISTS(SELECT 1 FROM `feerate` g WHERE g.`房产类型`=p.`房产类型` AND g.`费用名称`='%2')) "
        "OR p.%1<?");
    const QString balance = QStringLiteral(
        "(SELECT b.`余额` FROM `precharge` b WHERE b.`房产编号`=r.`房产编号` AND b.`费用名称`='%1' "
        "ORDER BY b.`收取日期` DESC,b.`流水号` DESC LIMIT 1)");
    const QString sql = QStringLiteral(
        "SELECT p.`房产编号`,c.`客户姓名`,c.`电话号码`,c.`备用电话`,%1 AS `物业费`,%2 AS `卫生费`,"
        "IFNULL(p.`w`,0)-IFNULL(u.`w`,0) AS `预存水费`,IFNULL(p.`e`,0)-IFNULL(u.`e`,0) AS `预存电费` "
        "FROM (SELECT r.`房产编号`,r.`房产类型`,%3 AS `p0`,%4 AS `p1`,%5 AS `w`,%6 AS `e` FROM `realty` r "
        "LIMIT 4294967295) AS p "
        "LEFT JOIN `customer` c ON c.`房产编号`=p.`房产编号` "
        "LEFT JOIN (SELECT `房产编号`,SUM(IF(`仪表名称`='水表',IFNULL(`费用金额`,0)+IFNULL(`附加金额`,0),0)) AS `w`,"
        "SUM(IF(`仪表名称`='电表',IFNULL(`费用金额`,0)+IFNULL(`附加金额`,0),0)) AS `e` FROM `meterbalance` "
        "WHERE `仪表名称` IN ('水表','电表') AND `收取日期` IS NULL AND `抄表日期`<=? GROUP BY `房产编号`) u "
        "ON u.`房产编号`=p.`房产编号` "
        "WHERE (%7) OR (%8) OR IFNULL(p.`w`,0)-IFNULL(u.`w`,0)<0 OR IFNULL(p.`e`,0)-IFNULL(u.`e`,0)<0 "
        "ORDER BY p.`房产编号`")
                            .arg(cell.arg(QStringLiteral("`p0`"), QStringLiteral("物业费")),
                                 cell.arg(QStringLiteral("`p1`"), QStringLiteral("卫生费")),
                                 latestCharge(QStringLiteral("物业费"), QStringLiteral("r.`房产编号`")),
                                 latestCharge(QStringLiteral("卫生费"), QStringLiteral("r.`房产编号`")),
                                 balance.arg(QStringLiteral("水费")), balance.arg(QStringLiteral("电费")),
                                 owed.arg(QStringLiteral("`p0`"), QStringLiteral("物业费")),
                                 owed.arg(QStringLiteral("`p1`"), QStringLiteral("卫生费")));
    return SqlStatement(sql, {end, end, end, end, end});
}

SqlStatement grid(const QString &fee, int year, const QDate &workDate)
{
    // w: the fee's rows with the start of their period, the first period's month (the row of
    // the earliest 计费日期, then 收取日期 and 流水号) and the month before the latest charge's
    // 计费日期; g: one row per property with the months' tool tips; then the marks.
    const int now = workDate.year() * 100 + workDate.month();
    QStringList tips, cells, owes;
    for (int m = 1; m <= 12; ++m) {
        const int ym = year * 100 + m;
        tips << QStringLiteral("CONCAT('流水号:',GROUP_CONCAT(IF(w.`y`=%1 AND w.`m`=%2,CONCAT(w.`收取日期`,'_',w.`流水号`),NULL) "
                               "ORDER BY w.`收取日期`,w.`流水号` SEPARATOR '\\n流水号:')) AS `t%2`").arg(year).arg(m);
        cells << QStringLiteral("IF(g.`t%1` IS NULL,CASE WHEN %2<g.`fir` THEN '－' WHEN %2<=g.`last` THEN 'o' "
                                "WHEN %2<=%3 THEN 'X' ELSE '' END,'■'),IFNULL(g.`t%1`,'')").arg(m).arg(ym).arg(now);
        owes << QStringLiteral("(%1>=g.`fir` AND %1>g.`last` AND %1<=%2)").arg(ym).arg(now);
    }
    const QString sql = QStringLiteral(
        "SELECT g.`房产编号`,c.`客户姓名`,c.`电话号码`,c.`备用电话`,IF(%1,'1','0'),%2 FROM ("
        "SELECT w.`房产编号`,MIN(w.`fir`) AS `fir`,MIN(w.`last`) AS `last`,%3 FROM ("
        "SELECT `房产编号`,`收取日期`,`流水号`,YEAR(`s`) AS `y`,MONTH(`s`) AS `m`,"
        "FIRST_VALUE(CAST(DATE_FORMAT(`s`,'%Y%m') AS UNSIGNED)) OVER "
        "(PARTITION BY `房产编号` ORDER BY `计费日期`,`收取日期`,`流水号`) AS `fir`,"
        "FIRST_VALUE(CAST(DATE_FORMAT(`计费日期`-INTERVAL 1 DAY,'%Y%m') AS UNSIGNED)) OVER "
        "(PARTITION BY `房产编号` ORDER BY `收取日期` DESC,`流水号` DESC) AS `last` FROM ("
        "SELECT `房产编号`,`收取日期`,`流水号`,`计费日期`,`计费日期`-INTERVAL ROUND(IFNULL(`数量`,0)) MONTH AS `s` "
        "FROM `feelist` WHERE `费用名称`=?) AS x) AS w GROUP BY w.`房产编号`) AS g "
        "LEFT JOIN `customer` c ON c.`房产编号`=g.`房产编号` ORDER BY g.`房产编号`")
                            .arg(owes.join(QStringLiteral(" OR ")), cells.join(QLatin1Char(',')), tips.join(QLatin1Char(',')));
    return SqlStatement(sql, {fee});
}

SqlStatement meterProgress(const QDate &date)
{
    // An amount no reading has (charged: no reading of the month charged) stays NULL.
    const QDate first(date.year(), date.month(), 1);
    return SqlStatement(QStringLiteral(
        "SELECT g.`m`,COUNT(*),SUM(g.`charged`),SUM(g.`billed`),SUM(g.`paid`) FROM ("
        "SELECT `仪表名称` AS `m`,`房产编号`,MAX(`收取日期` IS NOT NULL) AS `charged`,SUM(`费用金额`) AS `billed`,"
        "SUM(CASE WHEN `收取日期` IS NOT NULL THEN `费用金额` END) AS `paid` FROM `meterbalance` "
        "WHERE `仪表名称` IN ('水表','电表') AND `抄表日期` BETWEEN ? AND ? GROUP BY `仪表名称`,`房产编号`) AS g "
        "GROUP BY g.`m`"),
                        {first, first.addMonths(1).addDays(-1)});
}

SqlStatement meterProgressOnePass(const QDate &date)
{
    // Each meter's readings of the month counted in one pass: distinct properties, distinct
    // charged properties, the sums.
    const QDate first(date.year(), date.month(), 1);
    QStringList parts;
    QVariantList values;
    for (const QString &meter : {QStringLiteral("水表"), QStringLiteral("电表")}) {
        parts << QStringLiteral(
            "SELECT `仪表名称`,COUNT(DISTINCT `房产编号`),COUNT(DISTINCT CASE WHEN `收取日期` IS NOT NULL THEN `房产编号` END),"
            "SUM(`费用金额`),SUM(CASE WHEN `收取日期` IS NOT NULL THEN `费用金额` END) FROM `meterbalance` "
            "WHERE `仪表名称`=? AND `抄表日期` BETWEEN ? AND ? GROUP BY `仪表名称`");
        values << meter << first << first.addMonths(1).addDays(-1);
    }
    return SqlStatement(parts.join(QStringLiteral(" UNION ALL ")), values);
}

namespace {

// "?,?,…" for the types, each bound.
QString typeMarks(const QStringList &types, QVariantList *values)
{
    QStringList marks;
    for (const QString &t : types) {
        marks << QStringLiteral("?");
        *values << t;
    }
    return marks.join(QLatin1Char(','));
}

// The properties that the fee's rates reach on `date` (start date on or before it), per fee,
// of `types` (empty: every type): each type's properties counted once, then summed over the
// fee's types.
QString feeTargets(const QDate &date, const QStringList &types, QVariantList *values)
{
    *values << date;
    const QString only = types.isEmpty() ? QString()
                                         : QStringLiteral(" AND `房产类型` IN (%1)").arg(typeMarks(types, values));
    return QStringLiteral(
        "SELECT g.`费用名称`,SUM(c.`n`) AS `n` FROM (SELECT DISTINCT `房产类型`,`费用名称` FROM `feerate`) g "
        "JOIN (SELECT `房产类型`,COUNT(*) AS `n` FROM `realty` WHERE `起费日期`<=?%1 GROUP BY `房产类型`) c "
        "ON c.`房产类型`=g.`房产类型` GROUP BY g.`费用名称`").arg(only);
}

// Per fee `d`.`fee` and its households done `d`.`n`, parts joined by UNION ALL, then the target.
SqlStatement progressOf(const QStringList &parts, QVariantList values, const QDate &date, const QStringList &types)
{
    const QString targets = feeTargets(date, types, &values);
    return SqlStatement(QStringLiteral("SELECT d.`fee`,IFNULL(t.`n`,0),d.`n` FROM (%1) d "
                                       "LEFT JOIN (%2) t ON t.`费用名称`=d.`fee` ORDER BY d.`fee`")
                            .arg(parts.join(QStringLiteral(" UNION ALL ")), targets),
                        values);
}

// The types of `types` with a rate of the fee, each once (the fee and the types bound).
QString ratedTypes(const QString &fee, const QStringList &types, QVariantList *values)
{
    *values << fee;
    return QStringLiteral("SELECT DISTINCT `房产类型` FROM `feerate` WHERE `费用名称`=? AND `房产类型` IN (%1)")
        .arg(typeMarks(types, values));
}

} // namespace

SqlStatement feeProgress(const QDate &date, const QStringList &fees, const QStringList &types)
{
    // A charge's 计费日期 is the first day after the period it paid: the period reaches the date
    // when that day is on or after it. Each fee's charges are read from that mark on only, the
    // fee taken as one row of its table (so that its name comes back even without a charge).
    // With some types, each such charge's property is looked up (in that order, charges first)
    // and kept when it is of a rated type of those and started by the date.
    QStringList parts;
    QVariantList values;
    for (const QString &fee : fees) {
        if (types.isEmpty()) {
            parts << QStringLiteral(
                "SELECT e.`费用名称` AS `fee`,COUNT(DISTINCT f.`房产编号`) AS `n` FROM `feetype` e "
                "LEFT JOIN `feelist` f ON f.`费用名称`=? AND f.`计费日期`>=? WHERE e.`费用名称`=?");
            values << fee << date << fee;
            continue;
        }
        const QString rated = ratedTypes(fee, types, &values);
        values << date << date << fee;
        parts << QStringLiteral(
            "SELECT e.`费用名称` AS `fee`,(SELECT STRAIGHT_JOIN COUNT(DISTINCT f.`房产编号`) FROM `feelist` f "
            "JOIN `realty` r ON r.`房产编号`=f.`房产编号` JOIN (%1) k ON k.`房产类型`=r.`房产类型` "
            "WHERE f.`费用名称`=e.`费用名称` AND f.`计费日期`>=? AND r.`起费日期`<=?) AS `n` "
            "FROM `feetype` e WHERE e.`费用名称`=?").arg(rated);
    }
    return progressOf(parts, values, date, types);
}

SqlStatement feeProgressByProperty(const QDate &date, const QStringList &fees, const QStringList &types)
{
    // Each property asked whether any charge of the fee reaches the date, through the index of
    // the fee's charges by property; the first one found answers. With some types, only the
    // properties of a rated type of those, started by the date, are asked.
    QStringList parts;
    QVariantList values;
    for (const QString &fee : fees) {
        if (types.isEmpty()) {
            parts << QStringLiteral(
                "SELECT e.`费用名称` AS `fee`,IFNULL(SUM(EXISTS(SELECT 1 FROM `feelist` f WHERE f.`费用名称`=e.`费用名称` "
                "AND f.`房产编号`=r.`房产编号` AND f.`计费日期`>=?)),0) AS `n` "
                "FROM `feetype` e LEFT JOIN `realty` r ON 1=1 WHERE e.`费用名称`=?");
            values << date << fee;
            continue;
        }
        values << date;
        const QString rated = ratedTypes(fee, types, &values);
        values << date << fee;
        parts << QStringLiteral(
            "SELECT e.`费用名称` AS `fee`,IFNULL((SELECT SUM(EXISTS(SELECT 1 FROM `feelist` f WHERE f.`费用名称`=e.`费用名称` "
            "AND f.`房产编号`=r.`房产编号` AND f.`计费日期`>=?)) FROM `realty` r JOIN (%1) k ON k.`房产类型`=r.`房产类型` "
            "WHERE r.`起费日期`<=?),0) AS `n` FROM `feetype` e WHERE e.`费用名称`=?").arg(rated);
    }
    return progressOf(parts, values, date, types);
}

SqlStatement cashJournal(const QDate &from, const QDate &to)
{
    return SqlStatement(QStringLiteral(
        "SELECT m.`收取日期` AS `日期`,m.`流水号`,m.`房产编号`,c.`客户姓名`,"
        "IF(m.`业务类型` LIKE '押_','押金',m.`业务类型`) AS `类型`,IF(m.`金额`>=0,m.`金额`,0) AS `收取金额`,"
        "IF(m.`金额`<0,-m.`金额`,0) AS `退付金额`,p.`k` AS `其中扣划`,m.`收取人` AS `经办人`,m.`代收流水` "
        "FROM `money` m LEFT JOIN `customer` c ON c.`房产编号`=m.`房产编号` "
        "LEFT JOIN (SELECT `收取日期`,`流水号`,`房产编号`,SUM(`扣费金额`) AS `k` FROM `precharge` "
        "WHERE `收取日期` BETWEEN ? AND ? GROUP BY `收取日期`,`流水号`,`房产编号`) p "
        "ON p.`收取日期`=m.`收取日期` AND p.`流水号`=m.`流水号` AND p.`房产编号`=m.`房产编号` "
        "WHERE m.`收取日期` BETWEEN ? AND ? AND m.`删除时间` IS NULL ORDER BY m.`收取日期`,m.`流水号`"),
                        {from, to, from, to});
}

SqlStatementList ledgerFill(const QString &t, const QDate &from, const QDate &to)
{
    // Every line of the period, each business counting when its money row stands (valid, in
    // range). The meter readings are grouped by business alone, in the order of their business
    // index, with each meter kind's sums side by side (the generated sites read 水表 and 电表),
    // and then turned into one line per kind and amount or surcharge that has readings.
    const QString money = QStringLiteral(
        "JOIN `money` m ON m.`收取日期`=s.`收取日期` AND m.`流水号`=s.`流水号` AND m.`房产编号`=s.`房产编号` "
        "AND m.`删除时间` IS NULL WHERE s.`收取日期` BETWEEN ? AND ?");
    const QString pre = QStringLiteral("m.`业务类型`='预存'");
    const QString desk = QStringLiteral("m.`业务类型`='收费'");
    const QString net = QStringLiteral("(IFNULL(s.`费用金额`,0)+IFNULL(s.`优惠金额`,0))");
    const QString x = QStringLiteral("IFNULL(s.`附加金额`,0)");
    const QString columns = QStringLiteral(
        "INSERT INTO %1 (`发生日期`,`流水号`,`房产编号`,`客户姓名`,`费用名称`,`项目金额`,`内部扣划`,`优惠金额`,"
        "`收款额`,`退款额`,`经办人`,`业务类型`,`计费日期`,`数量`) ").arg(t);
    QStringList sums;
    const QStringList kinds{QStringLiteral("水表"), QStringLiteral("电表")};
    for (int k = 0; k < kinds.size(); ++k) {
        const QString is = QStringLiteral("s.`仪表名称`='%1'").arg(kinds.at(k));
        const QString hasX = QStringLiteral("%1 AND %2<>0").arg(is, x);
        sums << QStringLiteral(
                    "SUM(IF(%1,IFNULL(s.`费用金额`,0),0)) AS `a%2`,SUM(IF(%1 AND %3,-IFNULL(s.`费用金额`,0),0)) AS `b%2`,"
                    "SUM(IF(%1,-IFNULL(s.`优惠金额`,0),0)) AS `c%2`,SUM(IF(%1 AND %4,GREATEST(%5,0),0)) AS `i%2`,"
                    "SUM(IF(%1 AND %4,GREATEST(-%5,0),0)) AS `o%2`,MAX(IF(%1,s.`抄表日期`,NULL)) AS `day%2`,"
                    "SUM(IF(%1,s.`用量`,NULL)) AS `q%2`,SUM(%1) AS `n%2`,"
                    "SUM(IF(%1,%6,0)) AS `xa%2`,SUM(IF(%1 AND %3,-%6,0)) AS `xb%2`,SUM(IF(%1 AND %4,GREATEST(%6,0),0)) AS `xi%2`,"
                    "SUM(IF(%1 AND %4,GREATEST(-%6,0),0)) AS `xo%2`,MAX(IF(%7,s.`抄表日期`,NULL)) AS `xday%2`,"
                    "SUM(IF(%7,s.`用量`,NULL)) AS `xq%2`,SUM(%7) AS `xn%2`")
                    .arg(is).arg(k).arg(pre, desk, net, x, hasX);
    }
    // One line per kind (u.k) and amount or surcharge (u.x) that has readings: the kind's sums
    // picked from the business's row.
    auto pick = [](const QString &amount, const QString &surcharge) {
        return QStringLiteral("CASE u.`k`*2+u.`x` WHEN 0 THEN g.`%1` WHEN 1 THEN g.`%2` WHEN 2 THEN g.`%3` ELSE g.`%4` END")
            .arg(amount + QLatin1Char('0'), surcharge + QLatin1Char('0'), amount + QLatin1Char('1'), surcharge + QLatin1Char('1'));
    };
    const QString meters = columns + QStringLiteral(
        "SELECT g.`d`,g.`n`,g.`code`,c.`客户姓名`,IF(u.`x`=0,IFNULL(ft.`费用名称`,u.`meter`),IFNULL(ft.`附加费名`,'')),"
        "%1,%2,IF(u.`x`=0,%3,0),%4,%5,g.`who`,'收费',%6,%7 FROM ("
        "SELECT s.`收取日期` AS `d`,s.`流水号` AS `n`,MIN(s.`房产编号`) AS `code`,MIN(m.`收取人`) AS `who`,%8 "
        "FROM `meterbalance` s %9 GROUP BY s.`收取日期`,s.`流水号`) AS g "
        "JOIN (SELECT 0 AS `k`,0 AS `x`,'水表' AS `meter` UNION ALL SELECT 0,1,'水表' UNION ALL SELECT 1,0,'电表' "
        "UNION ALL SELECT 1,1,'电表') AS u ON %10>0 "
        "LEFT JOIN `feetype` ft ON ft.`仪表名称`=u.`meter` LEFT JOIN `customer` c ON c.`房产编号`=g.`code`")
                               .arg(pick(QStringLiteral("a"), QStringLiteral("xa")), pick(QStringLiteral("b"), QStringLiteral("xb")),
                                    pick(QStringLiteral("c"), QStringLiteral("c")), pick(QStringLiteral("i"), QStringLiteral("xi")),
                                    pick(QStringLiteral("o"), QStringLiteral("xo")), pick(QStringLiteral("day"), QStringLiteral("xday")),
                                    pick(QStringLiteral("q"), QStringLiteral("xq")))
                               .arg(sums.join(QLatin1Char(',')), money, pick(QStringLiteral("n"), QStringLiteral("xn")));
    const QString others = columns + QStringLiteral(
        // fee lines, an adjustment under its base fee
        "SELECT s.`收取日期`,s.`流水号`,s.`房产编号`,c.`客户姓名`,TRIM(BOTH '[调整]' FROM s.`费用名称`),"
        "IF(%2,s.`费用金额`+IFNULL(s.`优惠金额`,0),s.`费用金额`),0,IF(%2,IFNULL(s.`优惠金额`,0),-IFNULL(s.`优惠金额`,0)),"
        "IF(%2,GREATEST(s.`费用金额`,0),GREATEST(s.`费用金额`+IFNULL(s.`优惠金额`,0),0)),"
        "IF(%2,GREATEST(-s.`费用金额`,0),GREATEST(-(s.`费用金额`+IFNULL(s.`优惠金额`,0)),0)),m.`收取人`,"
        "IF(m.`业务类型`='代收','代收','收费'),IF(s.`计费日期`>'1900-01-01',s.`计费日期`,NULL),s.`数量` "
        "FROM `feelist` s LEFT JOIN `customer` c ON c.`房产编号`=s.`房产编号` %1 "
        // prepayments
        "UNION ALL SELECT s.`收取日期`,s.`流水号`,s.`房产编号`,c.`客户姓名`,CONCAT('预存',s.`费用名称`),"
        "s.`收取金额`-IFNULL(s.`扣费金额`,0),IFNULL(s.`扣费金额`,0),0,GREATEST(s.`收取金额`,0),GREATEST(-s.`收取金额`,0),"
        "m.`收取人`,'预存',NULL,NULL FROM `precharge` s LEFT JOIN `customer` c ON c.`房产编号`=s.`房产编号` %1 "
        // deposits taken and refunded, with their own customer
        "UNION ALL SELECT s.`收取日期`,s.`流水号收`,s.`房产编号`,s.`客户姓名`,s.`项目名称`,s.`押金金额`,0,0,s.`押金金额`,0,"
        "m.`收取人`,'押金',NULL,NULL FROM `deposit` s JOIN `money` m ON m.`收取日期`=s.`收取日期` "
        "AND m.`流水号`=s.`流水号收` AND m.`删除时间` IS NULL WHERE s.`收取日期` BETWEEN ? AND ? "
        "UNION ALL SELECT s.`退还日期`,s.`流水号退`,s.`房产编号`,s.`客户姓名`,s.`项目名称`,0,0,0,0,s.`押金金额`,"
        "m.`收取人`,'押金',NULL,NULL FROM `deposit` s JOIN `money` m ON m.`收取日期`=s.`退还日期` "
        "AND m.`流水号`=s.`流水号退` AND m.`删除时间` IS NULL WHERE s.`退还日期` BETWEEN ? AND ?").arg(money, pre);
    return {SqlStatement(QStringLiteral(
                "CREATE TEMPORARY TABLE %1 (`发生日期` DATE NOT NULL,`流水号` INT NOT NULL,`房产编号` VARCHAR(20),"
                "`客户姓名` VARCHAR(20),`费用名称` VARCHAR(40) NOT NULL,`项目金额` BIGINT NOT NULL,`内部扣划` BIGINT NOT NULL,"
                "`优惠金额` BIGINT NOT NULL,`收款额` BIGINT NOT NULL,`退款额` BIGINT NOT NULL,`经办人` VARCHAR(10),"
                "`业务类型` VARCHAR(10) NOT NULL,`计费日期` DATE,`数量` DECIMAL(14,2),"
                "KEY (`发生日期`,`流水号`,`费用名称`))").arg(t)),
            SqlStatement(meters, {from, to}), SqlStatement(others, {from, to, from, to, from, to, from, to})};
}

SqlStatement ledgerList(const QString &t)
{
    return SqlStatement(QStringLiteral(
        "SELECT CONCAT(DATE_FORMAT(`发生日期`,'%y%m%d'),LPAD(`流水号`,4,'0')),MIN(`房产编号`),MIN(`客户姓名`),`费用名称`,"
        "SUM(`项目金额`),SUM(`内部扣划`),SUM(`优惠金额`),SUM(`收款额`),SUM(`退款额`),"
        "TRIM(BOTH '.0' FROM TRIM(BOTH '.00' FROM CONCAT_WS(',',MAX(`计费日期`),SUM(`数量`)))),"
        "MIN(`经办人`),`发生日期`,MIN(`业务类型`) FROM %1 GROUP BY `发生日期`,`流水号`,`费用名称` "
        "ORDER BY `发生日期`,`流水号`,`费用名称`").arg(t));
}

SqlStatement ledgerSummary(const QString &t)
{
    // The items of each type, a type's subtotal when it has more than one item, the total when
    // there is more than one pair of type and item: each level grouped on its own.
    const QString sums = QStringLiteral("SUM(`项目金额`)%1,SUM(`内部扣划`)%2,SUM(`优惠金额`)%3,SUM(`收款额`)%4,"
                                        "SUM(`退款额`)%5,SUM(`收款额`)-SUM(`退款额`)%6");
    const QString named = sums.arg(QStringLiteral(" AS `a`"), QStringLiteral(" AS `b`"), QStringLiteral(" AS `c`"),
                                   QStringLiteral(" AS `d`"), QStringLiteral(" AS `e`"), QStringLiteral(" AS `f`"));
    const QString plain = sums.arg(QString(), QString(), QString(), QString(), QString(), QString());
    return SqlStatement(QStringLiteral(
        "SELECT `t`,`i`,`a`,`b`,`c`,`d`,`e`,`f`,`h` FROM ("
        "SELECT `业务类型` AS `t`,`费用名称` AS `i`,%2,COUNT(DISTINCT `房产编号`) AS `h`,0 AS `level` FROM %1 "
        "GROUP BY `业务类型`,`费用名称` "
        "UNION ALL SELECT `业务类型`,'小计',%3,NULL,1 FROM %1 GROUP BY `业务类型` HAVING COUNT(DISTINCT `费用名称`)>1 "
        "UNION ALL SELECT '总计','',%3,NULL,2 FROM %1 HAVING COUNT(DISTINCT `业务类型`,`费用名称`)>1"
        ") AS s ORDER BY `level`=2,`t`,`level`,`i`").arg(t, named, plain));
}

} // namespace BestSql
