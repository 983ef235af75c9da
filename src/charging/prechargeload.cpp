/*
 * Builds the parameterised statements used to load the prepayment table and to rebuild a saved
 * prepayment. Each function only returns SQL text with its bound values; nothing runs here.
 * fillWorkTableStatement creates a temporary table that meterGroupsStatement later groups, so both
 * must be given the same work table identifier, and the fill must run first.
 */
#include "charging/prechargeload.h"

#include <QVariant>

#include "connection/sqlnames.h"

namespace PreChargeLoad {

SqlStatement surchargeNamesStatement()
{
    // The IFNULL comparison leaves out both NULL and empty surcharge names.
    return SqlStatement(QStringLiteral("SELECT `仪表名称`, `附加费名` FROM `feetype` WHERE `计费方式` = '仪表' "
                                       "AND IFNULL(`附加费名`, '') <> '' ORDER BY `顺序`"));
}

SqlStatement baseUsageStatement()
{
    return SqlStatement(QStringLiteral("SELECT `变量值` FROM `variable` WHERE `变量名` = '是否入驻的基础用电量'"));
}

// Leading and trailing spaces are trimmed before parsing. For example, " 30 " gives 30, while
// "30.5" fails toInt and gives 0.
int baseUsageFromSetting(const QVariant &value)
{
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Subquery v finds, for each fee and rate date, the highest 要求楼层 at or below the floor, and the
// join keeps only that tier's row. For example, tiers 0, 6 and 12 with floor 8 select tier 6.
// realtyType is bound twice because both the subquery and the outer WHERE test it.
SqlStatement tiedFeeRowsStatement(const QString &realtyType, int floor)
{
    return SqlStatement(QStringLiteral(
        "SELECT t.`费用名称`, CAST(t.`缺省数量` AS CHAR), r.`费率`, t.`计量单位`, t.`计费方式`, t.`保留小数`, r.`日期` "
        "FROM `feerate` r "
        "JOIN (SELECT `费用名称`, `日期`, MAX(`要求楼层`) AS `楼层档` FROM `feerate` "
        "WHERE `房产类型` = ? AND `要求楼层` <= ? GROUP BY `费用名称`, `日期`) v "
        "ON v.`费用名称` = r.`费用名称` AND v.`日期` = r.`日期` AND v.`楼层档` = r.`要求楼层` "
        "JOIN `feetype` t ON t.`费用名称` = r.`费用名称` "
        "WHERE r.`房产类型` = ? AND t.`启用` = 'Y' AND t.`计费方式` <> '仪表' AND t.`收取方式` LIKE '预存%' "
        "ORDER BY t.`顺序`, t.`费用名称`, r.`日期`"),
        {realtyType, floor, realtyType});
}

SqlStatement prepaidMeterFeesStatement(const QString &realtyType)
{
    return SqlStatement(QStringLiteral(
        "SELECT t.`费用名称` FROM `feetype` t WHERE t.`启用` = 'Y' AND t.`收取方式` LIKE '预存%' "
        "AND t.`计费方式` = '仪表' AND EXISTS (SELECT 1 FROM `feerate` r WHERE r.`费用名称` = t.`费用名称` "
        "AND r.`房产类型` = ?) ORDER BY t.`顺序`, t.`费用名称`"),
        {realtyType});
}

SqlStatement fillWorkTableStatement(const QString &workTableIdent, const QString &meterColumn,
                                    const QString &realtyCode, const QDate &date, int serial)
{
    // The two-argument arg() fills %1 and %2 and leaves %3 for the WHERE condition chosen below.
    const QString sql = QStringLiteral(
        "CREATE TEMPORARY TABLE %1 AS SELECT b.*, IFNULL(m.%2, '') AS `分组`, "
        "b.`费用金额` + IFNULL(b.`附加金额`, 0) AS `费用小计` FROM `meterbalance` b "
        "LEFT JOIN `meter` m ON (b.`房产编号` = m.`房产编号` AND b.`仪表名称` = m.`仪表名称` "
        "AND b.`安装位置` = m.`安装位置`) WHERE %3 ORDER BY b.`安装位置`, b.`抄表日期` DESC")
        .arg(workTableIdent, sqlIdent(meterColumn));
    // With an invalid date, the open readings of realtyCode are selected. With a valid date, the
    // date and serial alone select the paid readings, and realtyCode is not bound.
    if (!date.isValid())
        return SqlStatement(sql.arg(QStringLiteral("b.`房产编号` = ? AND b.`收取日期` IS NULL")), {realtyCode});
    return SqlStatement(sql.arg(QStringLiteral("b.`收取日期` = ? AND b.`流水号` = ?")),
                        {date.toString(QStringLiteral("yyyy-MM-dd")), serial});
}

SqlStatement meterGroupsStatement(const QString &workTableIdent, const QString &meterName)
{
    // The LIKE pattern has no digit after its percent signs, so arg() replaces only %1.
    return SqlStatement(QStringLiteral(
        "SELECT `分组`, MAX(`抄表方式` LIKE '%更换%'), SUM(`用量`), `费率`, SUM(`费用金额`), MAX(`附加费率`), "
        "SUM(IFNULL(`附加金额`, 0)), SUM(`费用小计`), MAX(`抄表日期`), MIN(`抄表日期`) FROM %1 "
        "WHERE `仪表名称` = ? GROUP BY `费率`, `分组` ORDER BY `分组`, `费率`").arg(workTableIdent),
        {meterName});
}

SqlStatement latestBalanceStatement(const QString &realtyCode, const QString &feeName)
{
    // When the account has no row, the result has no rows.
    return SqlStatement(QStringLiteral("SELECT `余额` FROM `precharge` WHERE `房产编号` = ? AND `费用名称` = ? "
                                       "ORDER BY `收取日期` DESC, `流水号` DESC LIMIT 1"),
                        {realtyCode, feeName});
}

SqlStatement businessBalanceStatement(const QString &dateText, int serial, const QString &feeName)
{
    // The first column is the balance before the business. For example, 余额 300, 收取 500 and 扣费 200
    // give 300 − 500 + 200 = 0.
    return SqlStatement(QStringLiteral("SELECT `余额` - `收取金额` + `扣费金额`, `收取金额`, `余额` FROM `precharge` "
                                       "WHERE `收取日期` = ? AND `流水号` = ? AND `费用名称` = ?"),
                        {dateText, serial, feeName});
}

SqlStatement pressureDepositStatement(const QString &realtyCode)
{
    // The oldest deposit still held is chosen, ordered by 收取日期 and then 流水号收.
    return SqlStatement(QStringLiteral("SELECT `押金金额` FROM `deposit` WHERE `房产编号` = ? AND `项目名称` = '二次加压' "
                                       "AND `退还日期` IS NULL ORDER BY `收取日期`, `流水号收` LIMIT 1"),
                        {realtyCode});
}

SqlStatement businessHeadStatement(const QString &dateText, int serial)
{
    return SqlStatement(QStringLiteral("SELECT `房产编号`, `业务类型`, `收取人`, `金额` FROM `money` "
                                       "WHERE `收取日期` = ? AND `流水号` = ?"),
                        {dateText, serial});
}

SqlStatement topUpRowsStatement(const QString &dateText, int serial)
{
    // Rows with 扣费金额 = 0 are only the top-ups.
    return SqlStatement(QStringLiteral("SELECT `费用名称`, `余额` - `收取金额`, `收取金额`, `余额` FROM `precharge` "
                                       "WHERE `收取日期` = ? AND `流水号` = ? AND `扣费金额` = 0 ORDER BY `费用名称`"),
                        {dateText, serial});
}

SqlStatement businessFeesStatement(const QString &dateText, int serial)
{
    return SqlStatement(QStringLiteral(
        "SELECT l.`费用名称`, l.`计费日期`, l.`数量`, l.`费用金额`, l.`优惠金额`, t.`计量单位` FROM `feelist` l "
        "LEFT JOIN `feetype` t ON t.`费用名称` = l.`费用名称` WHERE l.`收取日期` = ? AND l.`流水号` = ? "
        "ORDER BY t.`顺序`, l.`费用名称`"),
        {dateText, serial});
}

} // namespace PreChargeLoad
