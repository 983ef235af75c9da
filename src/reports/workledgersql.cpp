#include "reports/workledgersql.h"

#include "charging/businessnumber.h"
#include "reports/accountviewsql.h"

namespace WorkLedgerSql {

namespace {

const char *const insertColumns =
    "INSERT INTO %1 (`发生日期`,`流水号`,`房产编号`,`客户姓名`,`费用名称`,`项目金额`,`内部扣划`,"
    "`优惠金额`,`收款额`,`退款额`,`经办人`,`业务类型`,`计费日期`,`数量`) ";

// The conditions every source shares: a valid business, the date in range, the cashier and
// the pattern. dateColumn and codeColumn are qualified.
QString conditions(const QString &dateColumn, const QString &codeColumn, const Filter &filter,
                   QVariantList &values)
{
    QString sql = QStringLiteral(" WHERE %1 AND %2 BETWEEN ? AND ?")
                      .arg(AccountViewSql::standingBusiness(QStringLiteral("m")), dateColumn);
    values << filter.from << filter.to;
    if (filter.byCashier) {
        sql += QStringLiteral(" AND m.`收取人` IN (%1)").arg(AccountViewSql::placeholders(qMax(1, filter.cashiers.size())));
        if (filter.cashiers.isEmpty())
            values << QString();
        for (const QString &c : filter.cashiers)
            values << c;
    }
    const QString cond = AccountViewSql::patternCondition(codeColumn, filter.pattern, values);
    if (!cond.isEmpty())
        sql += QStringLiteral(" AND ") + cond;
    return sql;
}

SqlStatement source(const QString &t, const QString &select, const QString &dateColumn,
                    const QString &codeColumn, const Filter &filter)
{
    QVariantList values;
    const QString where = conditions(dateColumn, codeColumn, filter, values);
    return SqlStatement(QString::fromUtf8(insertColumns).arg(t) + select + where, values);
}

QString itemCondition(bool allItems, const QStringList &pairs, QVariantList &values)
{
    if (allItems)
        return QString();
    if (pairs.isEmpty())
        return QStringLiteral(" WHERE 1=0");
    values.reserve(pairs.size());
    for (const QString &p : pairs)
        values << p;
    return QStringLiteral(" WHERE CONCAT(`业务类型`,'-',`费用名称`) IN (%1)")
        .arg(AccountViewSql::placeholders(pairs.size()));
}

// The ledger's statement; with `numbered` its rows numbered 1, 2, 3 … in its order, in a first
// column `行`, by the server's window function over the groups (no ORDER BY: the numbers give
// the order).
SqlStatement ledgerSelect(const QString &t, const QString &numberFormat, bool allItems, const QStringList &itemPairs,
                          bool numbered)
{
    QVariantList values{BusinessNumber::sqlDatePattern(numberFormat)};
    const QString where = itemCondition(allItems, itemPairs, values);
    QString sql = QStringLiteral(
        "SELECT %3CONCAT(DATE_FORMAT(`发生日期`,?),LPAD(`流水号`,4,'0')) AS `流水号`,"
        "MIN(`房产编号`) AS `房产编号`,MIN(`客户姓名`) AS `客户姓名`,`费用名称`,"
        "SUM(`项目金额`) AS `项目金额`,SUM(`内部扣划`) AS `内部扣划`,SUM(`优惠金额`) AS `优惠金额`,"
        "SUM(`收款额`) AS `收款额`,SUM(`退款额`) AS `退款额`,"
        "TRIM(BOTH '.0' FROM TRIM(BOTH '.00' FROM CONCAT_WS(',',MAX(`计费日期`),SUM(`数量`)))) AS `备注`,"
        "MIN(`经办人`) AS `经办人`,`发生日期`,MIN(`业务类型`) AS `类型` FROM %1%2 "
        "GROUP BY `发生日期`,`流水号`,`费用名称`")
                      .arg(t, where,
                           numbered ? QStringLiteral("ROW_NUMBER() OVER (ORDER BY `发生日期`,MIN(`流水号`),`费用名称`) AS `行`,")
                                    : QString());
    if (!numbered)
        sql += QStringLiteral(" ORDER BY `发生日期`,`流水号`,`费用名称`");
    return SqlStatement(sql, values);
}

} // namespace

SqlStatement createTable(const QString &t)
{
    return SqlStatement(QStringLiteral(
        "CREATE TEMPORARY TABLE %1 (`发生日期` DATE NOT NULL,`流水号` INT NOT NULL,"
        "`房产编号` VARCHAR(20) NULL,`客户姓名` VARCHAR(20) NULL,`费用名称` VARCHAR(40) NOT NULL,"
        "`项目金额` BIGINT NOT NULL DEFAULT 0,`内部扣划` BIGINT NOT NULL DEFAULT 0,"
        "`优惠金额` BIGINT NOT NULL DEFAULT 0,`收款额` BIGINT NOT NULL DEFAULT 0,"
        "`退款额` BIGINT NOT NULL DEFAULT 0,`经办人` VARCHAR(10) NULL,`业务类型` VARCHAR(10) NOT NULL,"
        "`计费日期` DATE NULL,`数量` DECIMAL(14,2) NULL,"
        // The ledger groups in this order and reads it from the key; grouping without it needs
        // an internal temporary table, which on a large site outgrows the server's in-memory
        // limit and is grouped on disk.
        "KEY `业务` (`发生日期`,`流水号`,`费用名称`))").arg(t));
}

SqlStatementList sources(const QString &t, const Filter &filter)
{
    SqlStatementList list;
    const QString moneyOn = QStringLiteral(
        " JOIN `money` m ON m.`房产编号`=s.`房产编号` AND m.`收取日期`=s.`收取日期` AND m.`流水号`=s.`流水号`");
    // A: fee lines. An adjustment line joins its base fee. A prepayment keeps the paid amount in
    // 费用金额 and computed minus paid in 优惠金额; its line is received as paid.
    list << source(t, QStringLiteral(
        "SELECT s.`收取日期`,s.`流水号`,s.`房产编号`,c.`客户姓名`,TRIM(BOTH '[调整]' FROM s.`费用名称`),"
        "IF(m.`业务类型`='预存',s.`费用金额`+IFNULL(s.`优惠金额`,0),s.`费用金额`),0,"
        "IF(m.`业务类型`='预存',IFNULL(s.`优惠金额`,0),-IFNULL(s.`优惠金额`,0)),"
        "IF(m.`业务类型`='预存',IF(s.`费用金额`>0,s.`费用金额`,0),"
        "IF(s.`费用金额`+IFNULL(s.`优惠金额`,0)>0,s.`费用金额`+IFNULL(s.`优惠金额`,0),0)),"
        "IF(m.`业务类型`='预存',IF(s.`费用金额`<0,-s.`费用金额`,0),"
        "IF(s.`费用金额`+IFNULL(s.`优惠金额`,0)<0,-(s.`费用金额`+IFNULL(s.`优惠金额`,0)),0)),"
        "m.`收取人`,IF(m.`业务类型`='代收','代收','收费'),"
        "IF(s.`计费日期`>'1900-01-01',s.`计费日期`,NULL),s.`数量` "
        "FROM `feelist` s LEFT JOIN `customer` c ON c.`房产编号`=s.`房产编号`") + moneyOn,
                   QStringLiteral("s.`收取日期`"), QStringLiteral("s.`房产编号`"), filter);
    // B: meter amounts and C: meter surcharges, in one pass over the period's readings (reached
    // through their business's (收取日期, 流水号) index), one row per business and meter for
    // each: the readings are summed, which the ledger does anyway for a business's rows of one
    // item (their latest date and summed usage in 备注, and their properties counted in the
    // summary), so the figures are those of a row per reading. A reading's received or
    // refunded part is taken per reading before the sum; a surcharge row covers only the
    // readings with a surcharge and exists only when there is one.
    const QString n = QStringLiteral("(IFNULL(s.`费用金额`,0)+IFNULL(s.`优惠金额`,0))");   // discount stored negative
    const QString x = QStringLiteral("IFNULL(s.`附加金额`,0)");
    QVariantList meterValues;
    const QString meterWhere = conditions(QStringLiteral("s.`收取日期`"), QStringLiteral("s.`房产编号`"), filter, meterValues);
    list << SqlStatement(QString::fromUtf8(insertColumns).arg(t) + QStringLiteral(
        "SELECT g.`d`,g.`n`,g.`code`,c.`客户姓名`,IF(k.`k`=1,IFNULL(ft.`费用名称`,g.`meter`),IFNULL(ft.`附加费名`,'')),"
        "IF(k.`k`=1,g.`fee`,g.`extra`),IF(k.`k`=1,g.`feeMove`,g.`extraMove`),IF(k.`k`=1,g.`disc`,0),"
        "IF(k.`k`=1,g.`feeIn`,g.`extraIn`),IF(k.`k`=1,g.`feeOut`,g.`extraOut`),g.`cashier`,'收费',"
        "IF(k.`k`=1,g.`lastDay`,g.`extraDay`),IF(k.`k`=1,g.`used`,g.`extraUsed`) FROM ("
        "SELECT s.`收取日期` AS `d`,s.`流水号` AS `n`,s.`仪表名称` AS `meter`,MIN(s.`房产编号`) AS `code`,"
        "MIN(m.`收取人`) AS `cashier`,SUM(IFNULL(s.`费用金额`,0)) AS `fee`,"
        "SUM(IF(m.`业务类型`='预存',-IFNULL(s.`费用金额`,0),0)) AS `feeMove`,SUM(-IFNULL(s.`优惠金额`,0)) AS `disc`,"
        "SUM(IF(m.`业务类型`='收费' AND %1>0,%1,0)) AS `feeIn`,SUM(IF(m.`业务类型`='收费' AND %1<0,-%1,0)) AS `feeOut`,"
        "MAX(s.`抄表日期`) AS `lastDay`,SUM(s.`用量`) AS `used`,SUM(%2) AS `extra`,"
        "SUM(IF(m.`业务类型`='预存',-%2,0)) AS `extraMove`,"
        "SUM(IF(m.`业务类型`='收费' AND %2>0,%2,0)) AS `extraIn`,SUM(IF(m.`业务类型`='收费' AND %2<0,-%2,0)) AS `extraOut`,"
        "MAX(IF(%2<>0,s.`抄表日期`,NULL)) AS `extraDay`,SUM(IF(%2<>0,s.`用量`,NULL)) AS `extraUsed`,"
        "COUNT(IF(%2<>0,1,NULL)) AS `extras` FROM `meterbalance` s%3%4 "
        // A business belongs to one property (its money row's), so its readings of one meter
        // are grouped by business and meter alone.
        "GROUP BY s.`收取日期`,s.`流水号`,s.`仪表名称`) AS g "
        "JOIN (SELECT 1 AS `k` UNION ALL SELECT 2) AS k ON k.`k`=1 OR g.`extras`>0 "
        "LEFT JOIN `customer` c ON c.`房产编号`=g.`code` LEFT JOIN `feetype` ft ON ft.`仪表名称`=g.`meter`")
                             .arg(n, x, moneyOn, meterWhere),
                         meterValues);
    // D and E: deposits taken and refunded, each with the business that took or paid it.
    list << source(t, QStringLiteral(
        "SELECT s.`收取日期`,s.`流水号收`,s.`房产编号`,s.`客户姓名`,s.`项目名称`,s.`押金金额`,0,0,"
        "s.`押金金额`,0,m.`收取人`,'押金',NULL,NULL FROM `deposit` s "
        "JOIN `money` m ON m.`收取日期`=s.`收取日期` AND m.`流水号`=s.`流水号收`"),
                   QStringLiteral("s.`收取日期`"), QStringLiteral("s.`房产编号`"), filter);
    list << source(t, QStringLiteral(
        "SELECT s.`退还日期`,s.`流水号退`,s.`房产编号`,s.`客户姓名`,s.`项目名称`,0,0,0,0,"
        "s.`押金金额`,m.`收取人`,'押金',NULL,NULL FROM `deposit` s "
        "JOIN `money` m ON m.`收取日期`=s.`退还日期` AND m.`流水号`=s.`流水号退`"),
                   QStringLiteral("s.`退还日期`"), QStringLiteral("s.`房产编号`"), filter);
    // F: prepayments.
    list << source(t, QStringLiteral(
        "SELECT s.`收取日期`,s.`流水号`,s.`房产编号`,c.`客户姓名`,CONCAT('预存',s.`费用名称`),"
        "s.`收取金额`-IFNULL(s.`扣费金额`,0),IFNULL(s.`扣费金额`,0),0,"
        "IF(s.`收取金额`>0,s.`收取金额`,0),IF(s.`收取金额`<0,-s.`收取金额`,0),"
        "m.`收取人`,'预存',NULL,NULL "
        "FROM `precharge` s LEFT JOIN `customer` c ON c.`房产编号`=s.`房产编号`") + moneyOn,
                   QStringLiteral("s.`收取日期`"), QStringLiteral("s.`房产编号`"), filter);
    return list;
}

SqlStatement cashiers(const QDate &from, const QDate &to, bool online, bool desk)
{
    QString sql = QStringLiteral("SELECT DISTINCT `收取人` FROM `money` WHERE `收取日期` BETWEEN ? AND ?");
    if (online && !desk)
        sql += QStringLiteral(" AND IFNULL(`代收银行`,'')<>''");
    else if (!online && desk)
        sql += QStringLiteral(" AND IFNULL(`代收银行`,'')=''");
    else if (!online && !desk)
        sql += QStringLiteral(" AND 1=0");
    return SqlStatement(sql + QStringLiteral(" ORDER BY `收取人`"), {from, to});
}

QString cashiersSql(const QDate &from, const QDate &to, bool online, bool desk)
{
    SqlStatement s = cashiers(from, to, online, desk);
    auto quoted = [](const QDate &d) {
        return QLatin1Char('\'') + d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    };
    const QDate f = from.isValid() ? from : QDate(1000, 1, 1);
    const QDate t = to.isValid() ? to : QDate(1000, 1, 1);
    s.sql.replace(s.sql.indexOf(QLatin1Char('?')), 1, quoted(f));
    s.sql.replace(s.sql.indexOf(QLatin1Char('?')), 1, quoted(t));
    return s.sql;
}

SqlStatement feeItems()
{
    return SqlStatement(QStringLiteral(
        "SELECT `费用名称`,IFNULL(`附加费名`,''),`费用性质` FROM `feetype` "
        "WHERE `启用`='Y' AND `费用性质` IN ('常规','临时','代收') ORDER BY `顺序`,`费用名称`"));
}

SqlStatement depositItems()
{
    return SqlStatement(QStringLiteral("SELECT DISTINCT `项目名称` FROM `deposit` ORDER BY `项目名称`"));
}

SqlStatement prechargeItems()
{
    return SqlStatement(QStringLiteral("SELECT DISTINCT `费用名称` FROM `precharge` ORDER BY `费用名称`"));
}

SqlStatement ledger(const QString &t, const QString &numberFormat, bool allItems,
                    const QStringList &itemPairs)
{
    return ledgerSelect(t, numberFormat, allItems, itemPairs, false);
}

SqlStatement numberRows(const QString &rows, const QString &t, const QString &numberFormat, bool allItems,
                        const QStringList &itemPairs)
{
    // Numbered by the server in the ledger's order, not by an AUTO_INCREMENT column, which steps
    // by the session's auto_increment_increment: by the cluster's size on a node of a Galera
    // cluster, leaving gaps that read as blank rows.
    const SqlStatement list = ledgerSelect(t, numberFormat, allItems, itemPairs, true);
    return SqlStatement(QStringLiteral("CREATE TEMPORARY TABLE %1 (`行` INT NOT NULL,PRIMARY KEY (`行`)) ").arg(rows)
                            + list.sql,
                        list.values);
}

SqlStatement rowCount(const QString &rows)
{
    return SqlStatement(QStringLiteral("SELECT COUNT(*) FROM %1").arg(rows));
}

SqlStatement page(const QString &rows, int first, int count)
{
    return SqlStatement(QStringLiteral(
        "SELECT `流水号`,`房产编号`,`客户姓名`,`费用名称`,`项目金额`,`内部扣划`,`优惠金额`,`收款额`,`退款额`,"
        "`备注`,`经办人`,`发生日期`,`类型` FROM %1 WHERE `行` BETWEEN ? AND ? ORDER BY `行`").arg(rows),
                        {first + 1, first + count});
}

SqlStatement summary(const QString &t, bool allItems, const QStringList &itemPairs)
{
    // The items are summed first (the households of each counted there), and the subtotals and
    // the total are rolled up from the items: rolling up the lines themselves counted distinct
    // properties, items and pairs over every line again at each level, at twice the time.
    QVariantList values;
    const QString where = itemCondition(allItems, itemPairs, values);
    return SqlStatement(QStringLiteral(
        "SELECT IF(r.`t` IS NULL,'总计',r.`t`) AS `类型`,"
        "IF(r.`i` IS NULL,IF(r.`t` IS NULL,'','小计'),r.`i`) AS `费用名称`,"
        "r.`项目金额`,r.`内部扣划`,r.`优惠金额`,r.`收款额`,r.`退款额`,r.`实际收款`,"
        "IF(r.`i` IS NULL,NULL,r.`户数`) AS `户数` FROM ("
        "SELECT g.`t`,g.`i`,SUM(g.`a`) AS `项目金额`,SUM(g.`b`) AS `内部扣划`,SUM(g.`c`) AS `优惠金额`,"
        "SUM(g.`d`) AS `收款额`,SUM(g.`e`) AS `退款额`,SUM(g.`d`)-SUM(g.`e`) AS `实际收款`,SUM(g.`h`) AS `户数`,"
        "COUNT(*) AS `n` FROM ("
        "SELECT `业务类型` AS `t`,`费用名称` AS `i`,SUM(`项目金额`) AS `a`,SUM(`内部扣划`) AS `b`,"
        "SUM(`优惠金额`) AS `c`,SUM(`收款额`) AS `d`,SUM(`退款额`) AS `e`,COUNT(DISTINCT `房产编号`) AS `h` "
        "FROM %1%2 GROUP BY `业务类型`,`费用名称`) g GROUP BY g.`t`,g.`i` WITH ROLLUP) r "
        // An item, a type's subtotal over more than one item, the total over more than one.
        "WHERE r.`i` IS NOT NULL OR r.`n`>1 "
        "ORDER BY r.`t` IS NULL,r.`t`,r.`i` IS NULL,r.`i`").arg(t, where),
                        values);
}

} // namespace WorkLedgerSql
