#include "bestsql.h"

namespace BestSql {

namespace {

// Ordering text of a row: 收取日期, then 流水号 as a number (20 characters).
const char *const order = "CONCAT(`收取日期`,LPAD(`流水号`+2147483648,10,'0'))";

QString latestOf(const QString &value)
{
    return QStringLiteral("SUBSTRING(MAX(CONCAT(%1,%2)),21)").arg(QString::fromUtf8(order), value);
}

} // namespace

SqlStatement attention(const QDate &end)
{
    const QString fee = QStringLiteral(
        "CAST(SUBSTRING(MAX(IF(`费用名称`='%1',CONCAT(%2,`计费日期`),NULL)),21) AS DATE)");
    const QString cell = QStringLiteral(
        "CASE WHEN f.%1 IS NULL THEN IF(%2.`房产类型` IS NULL,'--','无记录') "
        "WHEN f.%1<? THEN DATE_FORMAT(f.%1,'%Y-%m-%d') ELSE '' END");
    const QString sql = QStringLiteral(
        "SELECT r.`房产编号`,c.`客户姓名`,c.`电话号码`,c.`备用电话`,%1 AS `物业费`,%2 AS `卫生费`,"
        "IFNULL(b.`bal`,0)-IFNULL(u.`amt`,0) AS `预存水费` "
        "FROM `realty` r LEFT JOIN `customer` c ON c.`房产编号`=r.`房产编号` "
        "LEFT JOIN (SELECT `房产编号`,%3 AS `p0`,%4 AS `p1` FROM `feelist` "
        "WHERE `费用名称` IN ('物业费','卫生费') GROUP BY `房产编号`) f ON f.`房产编号`=r.`房产编号` "
        "LEFT JOIN (SELECT DISTINCT `房产类型` FROM `feerate` WHERE `费用名称`='物业费') t0 ON t0.`房产类型`=r.`房产类型` "
        "LEFT JOIN (SELECT DISTINCT `房产类型` FROM `feerate` WHERE `费用名称`='卫生费') t1 ON t1.`房产类型`=r.`房产类型` "
        "LEFT JOIN (SELECT `房产编号`,SUM(IFNULL(`费用金额`,0)+IFNULL(`附加金额`,0)) AS `amt` FROM `meterbalance` "
        "WHERE `仪表名称`='水表' AND `收取日期` IS NULL AND `抄表日期`<=? GROUP BY `房产编号`) u ON u.`房产编号`=r.`房产编号` "
        "LEFT JOIN (SELECT `房产编号`,CAST(%5 AS SIGNED) AS `bal` FROM `precharge` WHERE `费用名称`='水费' "
        "GROUP BY `房产编号`) b ON b.`房产编号`=r.`房产编号` "
        "WHERE (f.`p0` IS NULL AND t0.`房产类型` IS NOT NULL) OR f.`p0`<? OR (f.`p1` IS NULL AND t1.`房产类型` IS NOT NULL) "
        "OR f.`p1`<? OR IFNULL(b.`bal`,0)-IFNULL(u.`amt`,0)<0 ORDER BY r.`房产编号`")
                            .arg(cell.arg(QStringLiteral("`p0`"), QStringLiteral("t0")),
                                 cell.arg(QStringLiteral("`p1`"), QStringLiteral("t1")),
                                 fee.arg(QStringLiteral("物业费"), QString::fromUtf8(order)),
                                 fee.arg(QStringLiteral("卫生费"), QString::fromUtf8(order)),
                                 latestOf(QStringLiteral("`余额`")));
    return SqlStatement(sql, {end, end, end, end, end});
}

SqlStatement grid(const QString &fee, int year)
{
    const QString start = QStringLiteral("DATE_SUB(`计费日期`,INTERVAL ROUND(IFNULL(`数量`,0)) MONTH)");
    const QString sql = QStringLiteral(
        "SELECT f.`房产编号`,c.`客户姓名`,c.`电话号码`,c.`备用电话`,f.`firDay`,f.`endDay`,f.`info` FROM ("
        "SELECT `房产编号`,SUBSTRING(MIN(CONCAT(`计费日期`,%2,DATE_FORMAT(%1,'%Y%m'))),31) AS `firDay`,"
        "DATE_FORMAT(CAST(%3 AS DATE)-INTERVAL 1 DAY,'%Y%m') AS `endDay`,"
        "GROUP_CONCAT(IF(YEAR(%1)=?,CONCAT_WS('_',MONTH(%1),`收取日期`,`流水号`),NULL) "
        "ORDER BY `收取日期`,`流水号`) AS `info` FROM `feelist` WHERE `费用名称`=? GROUP BY `房产编号`) f "
        "LEFT JOIN `customer` c ON c.`房产编号`=f.`房产编号` ORDER BY f.`房产编号`")
                            .arg(start, QString::fromUtf8(order), latestOf(QStringLiteral("`计费日期`")));
    return SqlStatement(sql, {year, fee});
}

SqlStatement meterProgress(const QDate &date)
{
    const QDate first(date.year(), date.month(), 1);
    return SqlStatement(QStringLiteral(
        "SELECT `仪表名称`,COUNT(DISTINCT `房产编号`),COUNT(DISTINCT IF(`收取日期` IS NULL,NULL,`房产编号`)),"
        "SUM(IFNULL(`费用金额`,0)),SUM(IF(`收取日期` IS NULL,0,IFNULL(`费用金额`,0))) FROM `meterbalance` "
        "WHERE `仪表名称` IN ('水表','电表') AND `抄表日期`>=? AND `抄表日期`<? GROUP BY `仪表名称`"),
                        {first, first.addMonths(1)});
}

SqlStatement feeProgress(const QDate &date)
{
    return SqlStatement(QStringLiteral(
        "SELECT t.`费用名称`,COUNT(*),SUM(IFNULL(l.`d`>=?,0)) FROM `realty` r "
        "JOIN (SELECT DISTINCT `房产类型`,`费用名称` FROM `feerate` WHERE `费用名称` IN ('物业费','卫生费')) t "
        "ON t.`房产类型`=r.`房产类型` "
        "LEFT JOIN (SELECT `房产编号`,`费用名称`,CAST(%1 AS DATE) AS `d` FROM `feelist` "
        "WHERE `费用名称` IN ('物业费','卫生费') GROUP BY `费用名称`,`房产编号`) l "
        "ON l.`房产编号`=r.`房产编号` AND l.`费用名称`=t.`费用名称` "
        "WHERE r.`起费日期`<=? GROUP BY t.`费用名称`").arg(latestOf(QStringLiteral("`计费日期`"))),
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
    // Every source in one statement; a source's business is its money row (valid, in range).
    const QString money = QStringLiteral(
        "JOIN `money` m ON m.`收取日期`=s.`收取日期` AND m.`流水号`=s.`流水号` AND m.`房产编号`=s.`房产编号` "
        "AND m.`删除时间` IS NULL WHERE s.`收取日期` BETWEEN ? AND ?");
    const QString n = QStringLiteral("(IFNULL(s.`费用金额`,0)+IFNULL(s.`优惠金额`,0))");
    const QString x = QStringLiteral("IFNULL(s.`附加金额`,0)");
    const QString sql = QStringLiteral(
        "INSERT INTO %1 (`发生日期`,`流水号`,`房产编号`,`费用名称`,`项目金额`,`内部扣划`,`优惠金额`,"
        "`收款额`,`退款额`,`经办人`,`业务类型`,`计费日期`,`数量`,`客户姓名`) "
        "SELECT u.*,c.`客户姓名` FROM ("
        // fee lines
        "SELECT s.`收取日期`,s.`流水号`,s.`房产编号`,TRIM(BOTH '[调整]' FROM s.`费用名称`) AS `item`,"
        "IF(m.`业务类型`='预存',s.`费用金额`+IFNULL(s.`优惠金额`,0),s.`费用金额`) AS `a`,0 AS `b`,"
        "IF(m.`业务类型`='预存',IFNULL(s.`优惠金额`,0),-IFNULL(s.`优惠金额`,0)) AS `c`,"
        "IF(m.`业务类型`='预存',GREATEST(s.`费用金额`,0),GREATEST(s.`费用金额`+IFNULL(s.`优惠金额`,0),0)) AS `d`,"
        "IF(m.`业务类型`='预存',GREATEST(-s.`费用金额`,0),GREATEST(-(s.`费用金额`+IFNULL(s.`优惠金额`,0)),0)) AS `e`,"
        "m.`收取人`,IF(m.`业务类型`='代收','代收','收费') AS `kind`,"
        "IF(s.`计费日期`>'1900-01-01',s.`计费日期`,NULL) AS `day`,s.`数量` AS `q` FROM `feelist` s %2 "
        // meter amounts and surcharges, per business and meter
        "UNION ALL SELECT g.`d`,g.`n`,g.`code`,IF(k.`k`=1,IFNULL(ft.`费用名称`,g.`meter`),IFNULL(ft.`附加费名`,'')),"
        "IF(k.`k`=1,g.`fee`,g.`x`),IF(k.`k`=1,g.`fm`,g.`xm`),IF(k.`k`=1,g.`disc`,0),IF(k.`k`=1,g.`fi`,g.`xi`),"
        "IF(k.`k`=1,g.`fo`,g.`xo`),g.`who`,'收费',IF(k.`k`=1,g.`last`,g.`xlast`),IF(k.`k`=1,g.`used`,g.`xused`) FROM ("
        "SELECT s.`收取日期` AS `d`,s.`流水号` AS `n`,s.`仪表名称` AS `meter`,MIN(s.`房产编号`) AS `code`,"
        "MIN(m.`收取人`) AS `who`,SUM(IFNULL(s.`费用金额`,0)) AS `fee`,"
        "SUM(IF(m.`业务类型`='预存',-IFNULL(s.`费用金额`,0),0)) AS `fm`,SUM(-IFNULL(s.`优惠金额`,0)) AS `disc`,"
        "SUM(IF(m.`业务类型`='收费',GREATEST(%3,0),0)) AS `fi`,SUM(IF(m.`业务类型`='收费',GREATEST(-%3,0),0)) AS `fo`,"
        "MAX(s.`抄表日期`) AS `last`,SUM(s.`用量`) AS `used`,SUM(%4) AS `x`,SUM(IF(m.`业务类型`='预存',-%4,0)) AS `xm`,"
        "SUM(IF(m.`业务类型`='收费',GREATEST(%4,0),0)) AS `xi`,SUM(IF(m.`业务类型`='收费',GREATEST(-%4,0),0)) AS `xo`,"
        "MAX(IF(%4<>0,s.`抄表日期`,NULL)) AS `xlast`,SUM(IF(%4<>0,s.`用量`,NULL)) AS `xused`,SUM(%4<>0) AS `xs` "
        "FROM `meterbalance` s %2 GROUP BY s.`收取日期`,s.`流水号`,s.`仪表名称`) g "
        "JOIN (SELECT 1 AS `k` UNION ALL SELECT 2) k ON k.`k`=1 OR g.`xs`>0 "
        "LEFT JOIN `feetype` ft ON ft.`仪表名称`=g.`meter` "
        // prepayments
        "UNION ALL SELECT s.`收取日期`,s.`流水号`,s.`房产编号`,CONCAT('预存',s.`费用名称`),"
        "s.`收取金额`-IFNULL(s.`扣费金额`,0),IFNULL(s.`扣费金额`,0),0,GREATEST(s.`收取金额`,0),GREATEST(-s.`收取金额`,0),"
        "m.`收取人`,'预存',NULL,NULL FROM `precharge` s %2) u "
        "LEFT JOIN `customer` c ON c.`房产编号`=u.`房产编号`")
                            .arg(t, money, n, x);
    // The deposits carry their own customer.
    const QString deposits = QStringLiteral(
        "INSERT INTO %1 (`发生日期`,`流水号`,`房产编号`,`客户姓名`,`费用名称`,`项目金额`,`内部扣划`,`优惠金额`,"
        "`收款额`,`退款额`,`经办人`,`业务类型`,`计费日期`,`数量`) "
        "SELECT s.`收取日期`,s.`流水号收`,s.`房产编号`,s.`客户姓名`,s.`项目名称`,s.`押金金额`,0,0,s.`押金金额`,0,"
        "m.`收取人`,'押金',NULL,NULL FROM `deposit` s JOIN `money` m ON m.`收取日期`=s.`收取日期` "
        "AND m.`流水号`=s.`流水号收` AND m.`删除时间` IS NULL WHERE s.`收取日期` BETWEEN ? AND ? "
        "UNION ALL SELECT s.`退还日期`,s.`流水号退`,s.`房产编号`,s.`客户姓名`,s.`项目名称`,0,0,0,0,s.`押金金额`,"
        "m.`收取人`,'押金',NULL,NULL FROM `deposit` s JOIN `money` m ON m.`收取日期`=s.`退还日期` "
        "AND m.`流水号`=s.`流水号退` AND m.`删除时间` IS NULL WHERE s.`退还日期` BETWEEN ? AND ?").arg(t);
    return {SqlStatement(QStringLiteral(
                "CREATE TEMPORARY TABLE %1 (`发生日期` DATE NOT NULL,`流水号` INT NOT NULL,`房产编号` VARCHAR(20),"
                "`客户姓名` VARCHAR(20),`费用名称` VARCHAR(40) NOT NULL,`项目金额` BIGINT NOT NULL,`内部扣划` BIGINT NOT NULL,"
                "`优惠金额` BIGINT NOT NULL,`收款额` BIGINT NOT NULL,`退款额` BIGINT NOT NULL,`经办人` VARCHAR(10),"
                "`业务类型` VARCHAR(10) NOT NULL,`计费日期` DATE,`数量` DECIMAL(14,2),"
                "KEY (`发生日期`,`流水号`,`费用名称`))").arg(t)),
            SqlStatement(sql, {from, to, from, to, from, to}), SqlStatement(deposits, {from, to, from, to})};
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
    return SqlStatement(QStringLiteral(
        "SELECT IFNULL(`t`,'总计'),IF(`i` IS NULL,IF(`t` IS NULL,'','小计'),`i`),`a`,`b`,`c`,`d`,`e`,`d`-`e`,"
        "IF(`i` IS NULL,NULL,`h`) FROM (SELECT `业务类型` AS `t`,`费用名称` AS `i`,SUM(`项目金额`) AS `a`,"
        "SUM(`内部扣划`) AS `b`,SUM(`优惠金额`) AS `c`,SUM(`收款额`) AS `d`,SUM(`退款额`) AS `e`,"
        "COUNT(DISTINCT `房产编号`) AS `h`,COUNT(DISTINCT `费用名称`) AS `n`,"
        "COUNT(DISTINCT `业务类型`,`费用名称`) AS `np` FROM %1 GROUP BY `业务类型`,`费用名称` WITH ROLLUP) r "
        "WHERE `i` IS NOT NULL OR (`t` IS NOT NULL AND `n`>1) OR (`t` IS NULL AND `np`>1) "
        "ORDER BY `t` IS NULL,`t`,`i` IS NULL,`i`").arg(t));
}

} // namespace BestSql
