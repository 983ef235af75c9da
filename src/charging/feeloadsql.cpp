/*
 * Builds the SQL that fills a property's fee item table and rebuilds a saved business for a
 * reprint. Most functions only return an SqlStatement (text plus positional values) or a
 * LockedRead for the caller to run; lastCharges and isMeterColumn run their own queries on the
 * connection they are given. The meter grouping column enters SQL text only through sqlIdent.
 * Several statements here are paired with a copy used inside a save: feeLastChargeStatement and
 * feeLastChargeRead, and groupReadingsStatement and groupReadingsRead. Each pair must keep the
 * same condition so that the save rechecks exactly the rows that were loaded.
 */
#include "charging/feeloadsql.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "charging/latestrow.h"
#include "connection/dbsession.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"

namespace FeeLoad {

SqlStatement feeRowsStatement(const QString &modeName, const QString &realtyType, int floor)
{
    // Only the exact text "代收" selects agent fees. Any other mode name, including an empty one,
    // turns the 费用性质 test into <> and lists the non-agent fees.
    const bool agent = modeName == QStringLiteral("代收");
    // Derived table v keeps, for each fee and rate date, the highest 要求楼层 not above the floor.
    // With tiers 0, 7 and 15 and floor 10, tier 7 is joined back to r. The LEFT JOIN keeps fees
    // that have no enabled activity; their 优惠活动 and 显示方式 come back NULL. LOCATE treats realtyType
    // as a substring of 适用房型.
    const QString sql = QStringLiteral(
        "SELECT t.`费用名称`, '' AS `起`, '' AS `止`, r.`费率` AS `单价`, CAST(t.`缺省数量` AS CHAR) AS `数量`, "
        "0 AS `费用额`, '' AS `备注`, 0 AS `附加单价`, 0 AS `附加额`, 0 AS `优惠额`, i.`优惠活动`, "
        "t.`计费方式`, t.`费用性质`, t.`保留小数`, r.`日期` AS `费率生效日`, t.`仪表名称`, t.`附加费名`, "
        "t.`顺序`, t.`手工优惠`, t.`计量单位`, i.`显示方式` "
        "FROM `feerate` r "
        "JOIN (SELECT `费用名称`, `日期`, MAX(`要求楼层`) AS `楼层档` FROM `feerate` "
        "WHERE `房产类型` = ? AND `要求楼层` <= ? GROUP BY `费用名称`, `日期`) v "
        "ON v.`费用名称` = r.`费用名称` AND v.`日期` = r.`日期` AND v.`楼层档` = r.`要求楼层` "
        "JOIN `feetype` t ON t.`费用名称` = r.`费用名称` "
        "LEFT JOIN (SELECT `费用名称`, `优惠活动`, `显示方式` FROM `inexpensive` "
        "WHERE `启用` = 'Y' AND LOCATE(?, `适用房型`) > 0) i ON i.`费用名称` = r.`费用名称` "
        "WHERE r.`房产类型` = ? AND t.`启用` = 'Y' AND t.`计费方式` <> '仪表' AND t.`费用性质` %1 '代收' "
        "ORDER BY t.`顺序`, t.`费用性质`, t.`计费方式`, t.`费用名称`, r.`日期`")
        .arg(agent ? QStringLiteral("=") : QStringLiteral("<>"));
    // The values follow the placeholders in text order: v's 房产类型, v's floor, the LOCATE needle in
    // i, and then the outer r.`房产类型`.
    return SqlStatement(sql, {realtyType, floor, realtyType, realtyType});
}

SqlStatement lastChargeStatement(const QString &realtyCode)
{
    // The latest row of each fee; when that one lies before 2000 no row of the fee counts.
    LatestRowForm form;
    // The alias and table tell latestRowCondition which rows its condition refers to. The key
    // columns group the rows whose latest one is kept.
    form.alias = QStringLiteral("f");
    form.table = QStringLiteral("feelist");
    form.keyColumns = QStringList{QStringLiteral("房产编号"), QStringLiteral("费用名称")};
    // The literal ends with "AND " so that the generated condition completes the WHERE clause.
    return SqlStatement(QStringLiteral("SELECT f.`费用名称`, f.`计费日期`, f.`收取日期`, f.`流水号` FROM `feelist` f "
                                       "WHERE f.`房产编号` = ? AND f.`收取日期` >= '2000-01-01' AND ")
                            + latestRowCondition(form),
                        {realtyCode});
}

QMap<QString, LastCharge> lastCharges(const QString &realtyCode, QSqlError *error, const QSqlDatabase &db)
{
    // On failure the map stays empty, so only *error tells a failed read apart from a property
    // that has no history.
    QMap<QString, LastCharge> charges;
    const SqlStatement s = lastChargeStatement(realtyCode);
    QSqlQuery q(db);
    q.prepare(s.sql);
    // Values are bound positionally, in the order in which the statement lists them.
    for (const QVariant &v : s.values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return charges;
    }
    // The select order is name, 计费日期, 收取日期, 流水号, while LastCharge holds {收取日期, 流水号, 计费日期}, hence
    // the indices 2, 3, 1. A second row with the same fee name would replace the first.
    while (q.next())
        charges.insert(q.value(0).toString(), LastCharge{q.value(2).toDate(), q.value(3).toInt(), q.value(1).toDate()});
    // A successful read resets *error, so a QSqlError the caller reuses carries no earlier
    // failure.
    if (error)
        *error = QSqlError();
    return charges;
}

SqlStatement feeLastChargeStatement(const QString &realtyCode, const QString &feeName, bool forUpdate)
{
    // The same row as lastChargeStatement gives for the fee: the latest of the rows from 2000 on.
    return SqlStatement(QStringLiteral("SELECT `收取日期`, `流水号`, `计费日期` FROM `feelist` WHERE `房产编号` = ? "
                                       "AND `费用名称` = ? AND `收取日期` >= '2000-01-01' "
                                       "ORDER BY `收取日期` DESC, `流水号` DESC LIMIT 1")
                            + (forUpdate ? QStringLiteral(" FOR UPDATE") : QString()),
                        {realtyCode, feeName});
}

LockedRead feeLastChargeRead(const QString &realtyCode, const QString &feeName)
{
    // This is the same selection as feeLastChargeStatement, split into parts for lockedRead: from
    // adds FORCE INDEX (PRIMARY) and plainFrom leaves it out.
    LockedRead read;
    read.plainFrom = QStringLiteral("`feelist`");
    read.from = QStringLiteral("`feelist` FORCE INDEX (PRIMARY)");
    read.key = QStringList{QStringLiteral("`房产编号`"), QStringLiteral("`收取日期`"), QStringLiteral("`流水号`"),
                           QStringLiteral("`费用名称`")};
    read.columns = QStringLiteral("`收取日期`, `流水号`, `计费日期`");
    // This condition must stay in step with feeLastChargeStatement. Otherwise recheckCharges would
    // compare a different row with the one the frame loaded.
    read.where = QStringLiteral("`房产编号` = ? AND `费用名称` = ? AND `收取日期` >= '2000-01-01'");
    read.values = {realtyCode, feeName};
    read.order = QStringLiteral("ORDER BY `收取日期` DESC, `流水号` DESC");
    read.limit = 1;
    return read;
}

SqlStatement realtyStartStatement(const QString &realtyCode)
{
    return SqlStatement(QStringLiteral("SELECT `起费日期` FROM `realty` WHERE `房产编号` = ?"), {realtyCode});
}

SqlStatement endDayMinusOneStatement(const QString &siteDb)
{
    // With no site database the unqualified `variable` of the connection's current database is
    // read; otherwise sqlIdent qualifies the table name. The statement binds no values.
    const QString table = siteDb.isEmpty() ? QStringLiteral("`variable`") : sqlIdent(siteDb, QStringLiteral("variable"));
    return SqlStatement(QStringLiteral("SELECT `变量值` FROM %1 WHERE `类别` = '物业' AND `变量名` = '收据止日自动减一'")
                            .arg(table));
}

bool isMeterColumn(const QString &column, const QSqlDatabase &db, QSqlError *error)
{
    // The error is cleared first, so a false result with NoError always means "not a column".
    if (error)
        *error = QSqlError();
    // A blank setting is answered without a query and with NoError, so the caller shows
    // meterColumnMessage.
    if (column.trimmed().isEmpty())
        return false;
    // A session lost since the last action would make every column look missing: it is
    // replaced first (and the user told so), so the answer is about the table. When it cannot
    // be, there is no answer: the reason is the failed reconnect (or a lost session).
    QSqlError lost;
    if (DbSession::ensure(db, &lost) == DbSession::Check::Lost) {
        if (error)
            *error = lost.type() != QSqlError::NoError
                         ? lost
                         : QSqlError(QString(), QStringLiteral("no session"), QSqlError::ConnectionError, QStringLiteral("2006"));
        return false;
    }
    QSqlQuery q(db);
    // SHOW COLUMNS gives the field name in column 0. The match below is an exact, case-sensitive
    // QString comparison.
    if (!q.exec(QStringLiteral("SHOW COLUMNS FROM `meter`"))) {
        if (error)
            *error = q.lastError();
        return false;
    }
    while (q.next())
        if (q.value(0).toString() == column)
            return true;
    return false;
}

QString meterColumnMessage(const QString &column)
{
    return QStringLiteral("小区设置“收据仪表汇总方式”的值“") + column
           + QStringLiteral("”不是仪表表格中的列，仪表费用无法列出，请在小区设置中改正。");
}

QString meterColumnProblem(const QString &column, const QSqlError &error)
{
    // A read failure takes precedence: its text is shown, and the wrong-setting message appears
    // only when the columns were actually read.
    return error.type() != QSqlError::NoError ? sqlErrorText(error) : meterColumnMessage(column);
}

namespace {

// The meter query over the readings that `where` selects; reprint: the business's own rows.
QString meterSql(const QString &meterColumn, const QString &where, bool reprint)
{
    // The quoted column goes into %4 as m.<column>; it is the grouping value per reading, with
    // NULL read as ''.
    const QString column = sqlIdent(meterColumn);
    // Rows are grouped by meter name and group. CONCAT appends "#group" only for a non-empty
    // group, which meterGroup splits off again when saving. 费率 and 附加费率 take the latest reading's
    // value through GROUP_CONCAT ordered by date descending: readings at 2.5 and then 2.8 give
    // "2.8". 起 reads 更换 when any reading's 抄表方式 contains 更换. Cent amounts are divided by 100.
    QString sql = QStringLiteral(
        "SELECT CONCAT(t.`费用名称`, IF(t.`分组` = '', '', CONCAT('#', t.`分组`))) AS `费用名称`, "
        "IF(SUM(t.`抄表方式` LIKE '%更换%') > 0, '更换', '') AS `起`, '' AS `止`, "
        "SUBSTRING_INDEX(GROUP_CONCAT(t.`费率` ORDER BY t.`抄表日期` DESC), ',', 1) AS `费率`, "
        "SUM(t.`用量`) AS `数量`, SUM(t.`费用金额`) / 100 AS `费用金额`, '' AS `备注`, "
        "SUBSTRING_INDEX(GROUP_CONCAT(IFNULL(t.`附加费率`, 0) ORDER BY t.`抄表日期` DESC), ',', 1) AS `附加费率`, "
        "SUM(IFNULL(t.`附加金额`, 0)) / 100.0 AS `附加额`, %1 AS `优惠金额`, "
        "MIN(t.`抄表日期`) AS `%2`, MAX(t.`计费方式`) AS `计费方式`, MAX(t.`费用性质`) AS `费用性质`, "
        "MAX(t.`保留小数`) AS `保留小数`, MAX(t.`抄表日期`) AS `最晚`, t.`仪表名称`, "
        "MAX(t.`附加费名`) AS `附加费名`, MAX(t.`顺序`) AS `顺序`, MAX(t.`手工优惠`) AS `手工优惠`%3 "
        "FROM (SELECT b.*, IFNULL(m.%4, '') AS `分组`, f.`费用名称`, f.`计费方式`, f.`费用性质`, "
        "f.`保留小数`, f.`附加费名`, f.`顺序`, f.`手工优惠` FROM `meterbalance` b "
        "LEFT JOIN `meter` m ON (b.`房产编号` = m.`房产编号` AND b.`仪表名称` = m.`仪表名称` "
        "AND b.`安装位置` = m.`安装位置`) LEFT JOIN `feetype` f ON f.`仪表名称` = b.`仪表名称` WHERE %5) t "
        "GROUP BY t.`仪表名称`, t.`分组` ORDER BY t.`仪表名称`, t.`分组`");
    // The five-argument arg() substitutes in one pass, so the % signs of LIKE patterns inside
    // `where` are not read as markers. For a reprint the stored negative discount is turned back
    // into yuan: -0.01 × -550 = 5.50. Otherwise the discount is 0 and two empty columns, 计量单位 and
    // 显示方式, are added.
    return sql.arg(reprint ? QStringLiteral("-0.01 * SUM(IFNULL(t.`优惠金额`, 0))") : QStringLiteral("0"),
                   reprint ? QStringLiteral("最早借优惠活动") : QStringLiteral("最早_暂借优惠活动"),
                   reprint ? QString() : QStringLiteral(", '' AS `计量单位`, '' AS `显示方式`"),
                   column, where);
}

} // namespace

SqlStatement meterRowsStatement(const QString &realtyCode, const QString &meterColumn)
{
    // Only uncharged readings with non-zero usage are listed. The fee type must be missing (its
    // 收取方式 then comes back NULL from the LEFT JOIN) or have a 收取方式 ending in 收费.
    return SqlStatement(meterSql(meterColumn,
                                 QStringLiteral("b.`房产编号` = ? AND b.`收取日期` IS NULL AND b.`用量` <> 0 "
                                                "AND (f.`收取方式` IS NULL OR f.`收取方式` LIKE '%收费')"),
                                 false),
                        {realtyCode});
}

SqlStatement businessMeterRowsStatement(const QString &dateText, int serial, const QString &meterColumn)
{
    // These are the readings marked with that business's date and serial, including readings of
    // usage 0.
    return SqlStatement(meterSql(meterColumn, QStringLiteral("b.`收取日期` = ? AND b.`流水号` = ?"), true),
                        {dateText, serial});
}

SqlStatement businessFeeRowsStatement(const QString &dateText, int serial)
{
    // 止 shows 计费日期 only for 常规 fees. Cents become yuan, and the stored negative discount is
    // negated back to a positive amount.
    return SqlStatement(QStringLiteral(
        "SELECT l.`费用名称`, '' AS `起`, IF(t.`费用性质` = '常规', l.`计费日期`, '') AS `止`, '' AS `单价`, "
        "l.`数量`, l.`费用金额` / 100.0 AS `费用额`, '' AS `备注`, 0 AS `附加单价`, 0 AS `附加额`, "
        "-0.01 * IFNULL(l.`优惠金额`, 0) AS `优惠额`, '' AS `优惠活动`, t.`计费方式`, t.`费用性质`, "
        "t.`保留小数`, '' AS `费率生效日`, '' AS `仪表名称`, '' AS `附加费名`, 0 AS `顺序`, t.`手工优惠` "
        "FROM `feelist` l LEFT JOIN `feetype` t ON t.`费用名称` = l.`费用名称` "
        "WHERE l.`收取日期` = ? AND l.`流水号` = ? ORDER BY t.`顺序`, l.`费用名称`"),
        {dateText, serial});
}

SqlStatement businessHeadStatement(const QString &dateText, int serial)
{
    return SqlStatement(QStringLiteral("SELECT `房产编号`, `收取人` FROM `money` WHERE `收取日期` = ? AND `流水号` = ?"),
                        {dateText, serial});
}

QString groupValue(const QString &group)
{
    // A null QString becomes a non-null empty string, so it binds as '' rather than NULL; an empty
    // but non-null group passes through unchanged.
    return group.isNull() ? QStringLiteral("") : group;
}

SqlStatement endReadingStatement(const QString &realtyCode, const QString &meterName,
                                 const QString &group, const QDate &latest, const QString &meterColumn)
{
    // The correlated subquery picks, for each meter (房产编号, 仪表名称, 安装位置), its last reading date on
    // or before latest. SUM adds those readings over the group's enabled meters, so two meters
    // showing 120 and 80 give 200. Without any matching meter the result is NULL.
    return SqlStatement(QStringLiteral(
        "SELECT SUM(b.`表显数字`) FROM `meterbalance` b JOIN `meter` m ON (b.`房产编号` = m.`房产编号` "
        "AND b.`仪表名称` = m.`仪表名称` AND b.`安装位置` = m.`安装位置`) "
        "WHERE m.`启用` = 'Y' AND m.`房产编号` = ? AND m.`仪表名称` = ? AND IFNULL(m.%1, '') = ? "
        "AND b.`抄表日期` = (SELECT MAX(c.`抄表日期`) FROM `meterbalance` c WHERE c.`房产编号` = b.`房产编号` "
        "AND c.`仪表名称` = b.`仪表名称` AND c.`安装位置` = b.`安装位置` AND c.`抄表日期` <= ?)")
                            .arg(sqlIdent(meterColumn)),
                        {realtyCode, meterName, groupValue(group), latest.toString(QStringLiteral("yyyy-MM-dd"))});
}

SqlStatement groupReadingsStatement(const QString &realtyCode, const QString &meterName, const QString &group,
                                    const QDate &latest, const QString &meterColumn, bool forUpdate)
{
    // The condition of the save's marking UPDATE (FeeSave), so that what is read here is
    // exactly what it marks.
    return SqlStatement(QStringLiteral(
        "SELECT b.`安装位置`, b.`抄表日期`, b.`表显数字`, IFNULL(b.`用量`, 0), IFNULL(b.`费用金额`, 0), "
        "IFNULL(b.`附加金额`, 0) FROM `meterbalance` b LEFT JOIN `meter` m ON (b.`房产编号` = m.`房产编号` "
        "AND b.`仪表名称` = m.`仪表名称` AND b.`安装位置` = m.`安装位置`) "
        "WHERE b.`收取日期` IS NULL AND b.`仪表名称` = ? AND b.`抄表日期` <= ? AND IFNULL(m.%1, '') = ? "
        "AND b.`房产编号` = ? ORDER BY b.`安装位置`, b.`抄表日期`%2")
                            .arg(sqlIdent(meterColumn), forUpdate ? QStringLiteral(" FOR UPDATE") : QString()),
                        {meterName, latest.toString(QStringLiteral("yyyy-MM-dd")), groupValue(group), realtyCode});
}

LockedRead groupReadingsRead(const QString &realtyCode, const QString &meterName, const QString &group,
                             const QDate &latest, const QString &meterColumn)
{
    // This statement is built only for its values, so the locked read binds exactly what the plain
    // read binds.
    const SqlStatement plain = groupReadingsStatement(realtyCode, meterName, group, latest, meterColumn, false);
    LockedRead read;
    read.from = QStringLiteral("`meterbalance` b FORCE INDEX (PRIMARY) LEFT JOIN `meter` m ON (b.`房产编号` = m.`房产编号` "
                               "AND b.`仪表名称` = m.`仪表名称` AND b.`安装位置` = m.`安装位置`)");
    read.key = QStringList{QStringLiteral("b.`房产编号`"), QStringLiteral("b.`仪表名称`"), QStringLiteral("b.`安装位置`"),
                           QStringLiteral("b.`抄表日期`")};
    read.columns = QStringLiteral("b.`安装位置`, b.`抄表日期`, b.`表显数字`, IFNULL(b.`用量`, 0), IFNULL(b.`费用金额`, 0), "
                                  "IFNULL(b.`附加金额`, 0)");
    // This condition must stay identical to the WHERE of groupReadingsStatement, because its
    // values are taken from that statement in that order.
    read.where = QStringLiteral("b.`收取日期` IS NULL AND b.`仪表名称` = ? AND b.`抄表日期` <= ? AND IFNULL(m.%1, '') = ? "
                                "AND b.`房产编号` = ?")
                     .arg(sqlIdent(meterColumn));
    read.values = plain.values;
    read.order = QStringLiteral("ORDER BY b.`安装位置`, b.`抄表日期`");
    return read;
}

QList<GroupReading> groupReadingsFromRows(const QList<QVariantList> &rows)
{
    QList<GroupReading> readings;
    // The column positions follow the select list of both reads. The SQL has already turned NULL
    // amounts into 0 with IFNULL.
    for (const QVariantList &r : rows)
        readings << GroupReading{r.at(0).toString(), r.at(1).toDate(), r.at(2).toLongLong(), r.at(3).toLongLong(),
                                 r.at(4).toLongLong(), r.at(5).toLongLong()};
    return readings;
}

QList<GroupReading> groupReadingsFromQuery(QSqlQuery &q)
{
    QList<GroupReading> readings;
    while (q.next())
        readings << GroupReading{q.value(0).toString(), q.value(1).toDate(), q.value(2).toLongLong(),
                                 q.value(3).toLongLong(), q.value(4).toLongLong(), q.value(5).toLongLong()};
    return readings;
}

} // namespace FeeLoad
