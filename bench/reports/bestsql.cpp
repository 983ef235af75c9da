#include "bestsql.h"

#include <QStringList>

namespace BestSql {

namespace {

// Ordering text of a row: 收取日期, then 流水号 as a number (20 characters).
const char *const order = "CONCAT(`收取日期`,LPAD(`流水号`+2147483648,10,'0'))";

// The value of the latest row among those a condition picks, in a pass grouped by property.
QString latestWhere(const QString &condition, const QString &value)
{
    return QStringLiteral("SUBSTRING(MAX(IF(%1,CONCAT(%2,%3),NULL)),21)").arg(condition, QString::fromUtf8(order), value);
}

// Each property's latest charge of one fee, one probe of the fee index.
QString latestCharge(const QString &fee, const QString &code)
{
    return QStringLiteral("(SELECT a.`计费日期` FROM `feelist` a WHERE a.`费用名称`='%1' AND a.`房产编号`=%2 "
                          "ORDER BY a.`收取日期` DESC,a.`流水号` DESC LIMIT 1)").arg(fee, code);
}

} // namespace

SqlStatement attention(const QDate &end)
{
    // The cell of a fee charged by period: its latest charge p against the end date, and
    // whether the property's type has a rate for it.
    const QString cell = QStringLiteral(
        "CASE WHEN f.%1 IS NULL THEN IF(EXISTS(SELECT 1 FROM `feerate` g WHERE g.`房产类型`=r.`房产类型` "
        "AND g.`费用名称`='%2'),'无记录','--') WHEN f.%1<? THEN DATE_FORMAT(f.%1,'%Y-%m-%d') ELSE '' END");
    const QString owed = QStringLiteral(
        "(f.%1 IS NULL AND EXISTS(SELECT 1 FROM `feerate` g WHERE g.`房产类型`=r.`房产类型` AND g.`费用名称`='%2')) "
        "OR f.%1<?");
    const QString sql = QStringLiteral(
        "SELECT r.`房产编号`,c.`客户姓名`,c.`电话号码`,c.`备用电话`,%1 AS `物业费`,%2 AS `卫生费`,"
        "IFNULL(b.`w`,0)-IFNULL(u.`w`,0) AS `预存水费`,IFNULL(b.`e`,0)-IFNULL(u.`e`,0) AS `预存电费` "
        "FROM `realty` r LEFT JOIN `customer` c ON c.`房产编号`=r.`房产编号` "
        "LEFT JOIN (SELECT `房产编号`,CAST(%3 AS DATE) AS `p0`,CAST(%4 AS DATE) AS `p1` FROM `feelist` "
        "WHERE `费用名称` IN ('物业费','卫生费') GROUP BY `房产编号`) f ON f.`房产编号`=r.`房产编号` "
        "LEFT JOIN (SELECT `房产编号`,SUM(IF(`仪表名称`='水表',IFNULL(`费用金额`,0)+IFNULL(`附加金额`,0),0)) AS `w`,"
        "SUM(IF(`仪表名称`='电表',IFNULL(`费用金额`,0)+IFNULL(`附加金额`,0),0)) AS `e` FROM `meterbalance` "
        "WHERE `仪表名称` IN ('水表','电表') AND `收取日期` IS NULL AND `抄表日期`<=? GROUP BY `房产编号`) u "
        "ON u.`房产编号`=r.`房产编号` "
        "LEFT JOIN (SELECT `房产编号`,CAST(%5 AS SIGNED) AS `w`,CAST(%6 AS SIGNED) AS `e` FROM `precharge` "
        "WHERE `费用名称` IN ('水费','电费') GROUP BY `房产编号`) b ON b.`房产编号`=r.`房产编号` "
        "WHERE (%7) OR (%8) OR IFNULL(b.`w`,0)-IFNULL(u.`w`,0)<0 OR IFNULL(b.`e`,0)-IFNULL(u.`e`,0)<0 "
        "ORDER BY r.`房产编号`")
                            .arg(cell.arg(QStringLiteral("`p0`"), QStringLiteral("物业费")),
                                 cell.arg(QStringLiteral("`p1`"), QStringLiteral("卫生费")),
                                 latestWhere(QStringLiteral("`费用名称`='物业费'"), QStringLiteral("`计费日期`")),
                                 latestWhere(QStringLiteral("`费用名称`='卫生费'"), QStringLiteral("`计费日期`")),
                                 latestWhere(QStringLiteral("`费用名称`='水费'"), QStringLiteral("`余额`")),
                                 latestWhere(QStringLiteral("`费用名称`='电费'"), QStringLiteral("`余额`")),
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
    const QDate first(date.year(), date.month(), 1);
    return SqlStatement(QStringLiteral(
        "SELECT g.`m`,COUNT(*),SUM(g.`charged`),SUM(g.`billed`),SUM(g.`paid`) FROM ("
        "SELECT `仪表名称` AS `m`,`房产编号`,MAX(`收取日期` IS NOT NULL) AS `charged`,SUM(IFNULL(`费用金额`,0)) AS `billed`,"
        "SUM(IF(`收取日期` IS NULL,0,IFNULL(`费用金额`,0))) AS `paid` FROM `meterbalance` "
        "WHERE `仪表名称` IN ('水表','电表') AND `抄表日期` BETWEEN ? AND ? GROUP BY `仪表名称`,`房产编号`) AS g "
        "GROUP BY g.`m`"),
                        {first, first.addMonths(1).addDays(-1)});
}

SqlStatement feeProgress(const QDate &date)
{
    // One row per property that has started, with its latest charge of each fee as a column;
    // each type's fees, and each property counted under the fees of its type.
    return SqlStatement(QStringLiteral(
        "SELECT t.`费用名称`,COUNT(*),COUNT(IF(t.`费用名称`='物业费',p.`a`,p.`b`)>=? OR NULL) FROM ("
        "SELECT r.`房产编号`,r.`房产类型`,%1 AS `a`,%2 AS `b` FROM `realty` r WHERE r.`起费日期`<=?) AS p "
        "JOIN (SELECT DISTINCT `房产类型`,`费用名称` FROM `feerate` WHERE `费用名称` IN ('物业费','卫生费')) AS t "
        "ON t.`房产类型`=p.`房产类型` GROUP BY t.`费用名称`")
                            .arg(latestCharge(QStringLiteral("物业费"), QStringLiteral("r.`房产编号`")),
                                 latestCharge(QStringLiteral("卫生费"), QStringLiteral("r.`房产编号`"))),
                        {date, date});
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
    // Every line of the period as (day, serial, property, customer of a deposit, item, type,
    // cashier, item amount, moved, discount, received, refunded, date, quantity); each business
    // counts when its money row stands (valid, in range). Grouped by business, item and type
    // before anything is written; the customer comes with the group.
    const QString money = QStringLiteral(
        "JOIN `money` m ON m.`收取日期`=s.`收取日期` AND m.`流水号`=s.`流水号` AND m.`房产编号`=s.`房产编号` "
        "AND m.`删除时间` IS NULL WHERE s.`收取日期` BETWEEN ? AND ?");
    const QString n = QStringLiteral("(IFNULL(s.`费用金额`,0)+IFNULL(s.`优惠金额`,0))");
    const QString x = QStringLiteral("IFNULL(s.`附加金额`,0)");
    const QString pre = QStringLiteral("m.`业务类型`='预存'");
    const QString desk = QStringLiteral("m.`业务类型`='收费'");
    const QString lines = QStringLiteral(
        // fee lines
        "SELECT s.`收取日期` AS `d`,s.`流水号` AS `n`,s.`房产编号` AS `code`,NULL AS `name`,"
        "TRIM(BOTH '[调整]' FROM s.`费用名称`) AS `item`,IF(m.`业务类型`='代收','代收','收费') AS `kind`,m.`收取人` AS `who`,"
        "IF(%3,s.`费用金额`+IFNULL(s.`优惠金额`,0),s.`费用金额`) AS `a`,0 AS `b`,"
        "IF(%3,IFNULL(s.`优惠金额`,0),-IFNULL(s.`优惠金额`,0)) AS `c`,"
        "IF(%3,GREATEST(s.`费用金额`,0),GREATEST(%5,0)) AS `i`,IF(%3,GREATEST(-s.`费用金额`,0),GREATEST(-%5,0)) AS `o`,"
        "IF(s.`计费日期`>'1900-01-01',s.`计费日期`,NULL) AS `day`,s.`数量` AS `q` FROM `feelist` s %1 "
        // meter amounts, reading by reading
        "UNION ALL SELECT s.`收取日期`,s.`流水号`,s.`房产编号`,NULL,IFNULL(ft.`费用名称`,s.`仪表名称`),'收费',m.`收取人`,"
        "IFNULL(s.`费用金额`,0),IF(%3,-IFNULL(s.`费用金额`,0),0),-IFNULL(s.`优惠金额`,0),IF(%4,GREATEST(%2,0),0),"
        "IF(%4,GREATEST(-%2,0),0),s.`抄表日期`,s.`用量` FROM `meterbalance` s "
        "LEFT JOIN `feetype` ft ON ft.`仪表名称`=s.`仪表名称` %1 "
        // their surcharges, where a reading has one
        "UNION ALL SELECT s.`收取日期`,s.`流水号`,s.`房产编号`,NULL,IFNULL(ft.`附加费名`,''),'收费',m.`收取人`,"
        "%6,IF(%3,-%6,0),0,IF(%4,GREATEST(%6,0),0),IF(%4,GREATEST(-%6,0),0),s.`抄表日期`,s.`用量` FROM `meterbalance` s "
        "LEFT JOIN `feetype` ft ON ft.`仪表名称`=s.`仪表名称` %1 AND %6<>0 "
        // prepayments
        "UNION ALL SELECT s.`收取日期`,s.`流水号`,s.`房产编号`,NULL,CONCAT('预存',s.`费用名称`),'预存',m.`收取人`,"
        "s.`收取金额`-IFNULL(s.`扣费金额`,0),IFNULL(s.`扣费金额`,0),0,GREATEST(s.`收取金额`,0),GREATEST(-s.`收取金额`,0),"
        "NULL,NULL FROM `precharge` s %1 "
        // deposits taken and refunded, with their own customer
        "UNION ALL SELECT s.`收取日期`,s.`流水号收`,s.`房产编号`,s.`客户姓名`,s.`项目名称`,'押金',m.`收取人`,"
        "s.`押金金额`,0,0,s.`押金金额`,0,NULL,NULL FROM `deposit` s JOIN `money` m ON m.`收取日期`=s.`收取日期` "
        "AND m.`流水号`=s.`流水号收` AND m.`删除时间` IS NULL WHERE s.`收取日期` BETWEEN ? AND ? "
        "UNION ALL SELECT s.`退还日期`,s.`流水号退`,s.`房产编号`,s.`客户姓名`,s.`项目名称`,'押金',m.`收取人`,"
        "0,0,0,0,s.`押金金额`,NULL,NULL FROM `deposit` s JOIN `money` m ON m.`收取日期`=s.`退还日期` "
        "AND m.`流水号`=s.`流水号退` AND m.`删除时间` IS NULL WHERE s.`退还日期` BETWEEN ? AND ?")
                              .arg(money, n, pre, desk, QStringLiteral("(s.`费用金额`+IFNULL(s.`优惠金额`,0))"), x);
    const QString fill = QStringLiteral(
        "INSERT INTO %1 (`发生日期`,`流水号`,`房产编号`,`客户姓名`,`费用名称`,`业务类型`,`经办人`,`项目金额`,`内部扣划`,"
        "`优惠金额`,`收款额`,`退款额`,`计费日期`,`数量`) "
        "SELECT g.`d`,g.`n`,g.`code`,IF(g.`kind`='押金',g.`name`,c.`客户姓名`),g.`item`,g.`kind`,g.`who`,g.`a`,g.`b`,"
        "g.`c`,g.`i`,g.`o`,g.`day`,g.`q` FROM (SELECT u.`d`,u.`n`,MIN(u.`code`) AS `code`,MIN(u.`name`) AS `name`,"
        "u.`item`,u.`kind`,MIN(u.`who`) AS `who`,SUM(u.`a`) AS `a`,SUM(u.`b`) AS `b`,SUM(u.`c`) AS `c`,SUM(u.`i`) AS `i`,"
        "SUM(u.`o`) AS `o`,MAX(u.`day`) AS `day`,SUM(u.`q`) AS `q` FROM (%2) AS u GROUP BY u.`d`,u.`n`,u.`item`,u.`kind`) AS g "
        "LEFT JOIN `customer` c ON c.`房产编号`=g.`code`").arg(t, lines);
    return {SqlStatement(QStringLiteral(
                "CREATE TEMPORARY TABLE %1 (`发生日期` DATE NOT NULL,`流水号` INT NOT NULL,`房产编号` VARCHAR(20),"
                "`客户姓名` VARCHAR(20),`费用名称` VARCHAR(40) NOT NULL,`项目金额` BIGINT NOT NULL,`内部扣划` BIGINT NOT NULL,"
                "`优惠金额` BIGINT NOT NULL,`收款额` BIGINT NOT NULL,`退款额` BIGINT NOT NULL,`经办人` VARCHAR(10),"
                "`业务类型` VARCHAR(10) NOT NULL,`计费日期` DATE,`数量` DECIMAL(14,2),"
                "KEY (`发生日期`,`流水号`,`费用名称`))").arg(t)),
            SqlStatement(fill, {from, to, from, to, from, to, from, to, from, to, from, to})};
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
