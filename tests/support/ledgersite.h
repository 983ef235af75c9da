#pragma once
// A site of many simple businesses for the business ledger's paging: `businesses` 收费
// businesses, 50 a day from 2026-01-01, property P0001 … with customer 客户1 …, each with 物业费
// (its number × 1 yuan, to 2027-01-01 for 12 months) and 卫生费 (10 yuan); every seventh with
// 装修管理费 (5 yuan) as well. The ledger of January has 2 × businesses + businesses / 7 rows.
// The statements fill a site made from the template, on any server (the Sequence engine's
// seq_1_to_N tables give the numbers).
#include <QString>
#include <QStringList>

namespace LedgerSite {

inline QStringList statements(int businesses)
{
    const QString seq = QStringLiteral("`seq_1_to_%1`").arg(businesses);
    const QString code = QStringLiteral("CONCAT('P',LPAD(`seq`,4,'0'))");
    const QString day = QStringLiteral("'2026-01-01'+INTERVAL (`seq`-1) DIV 50 DAY");
    const QString serial = QStringLiteral("(`seq`-1)%50+1");
    return {
        QStringLiteral("INSERT INTO `realtype` (`房产类型`,`编码规则`,`序号`) VALUES ('住宅','楼号-单元-房号',1)"),
        QStringLiteral("INSERT INTO `realty` (`房产编号`,`房产类型`,`楼层`,`计费面积`,`起费日期`) "
                       "SELECT %1,'住宅',1,100,'2025-01-01' FROM %2").arg(code, seq),
        QStringLiteral("INSERT INTO `customer` (`房产编号`,`客户姓名`) SELECT %1,CONCAT('客户',`seq`) FROM %2").arg(code, seq),
        QStringLiteral("INSERT INTO `money` (`收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人`) "
                       "SELECT %2,%3,`seq`*100+1000+IF(`seq`%7=0,500,0),'收费',%1,'测试员' FROM %4")
            .arg(code, day, serial, seq),
        QStringLiteral("INSERT INTO `feelist` (`房产编号`,`费用名称`,`费用金额`,`收取日期`,`流水号`,`计费日期`,`数量`) "
                       "SELECT %1,'物业费',`seq`*100,%2,%3,'2027-01-01',12 FROM %4").arg(code, day, serial, seq),
        QStringLiteral("INSERT INTO `feelist` (`房产编号`,`费用名称`,`费用金额`,`收取日期`,`流水号`,`计费日期`,`数量`) "
                       "SELECT %1,'卫生费',1000,%2,%3,'2027-01-01',12 FROM %4").arg(code, day, serial, seq),
        QStringLiteral("INSERT INTO `feelist` (`房产编号`,`费用名称`,`费用金额`,`收取日期`,`流水号`) "
                       "SELECT %1,'装修管理费',500,%2,%3 FROM %4 WHERE `seq`%7=0").arg(code, day, serial, seq)};
}

inline int ledgerRows(int businesses)
{
    return 2 * businesses + businesses / 7;
}

} // namespace LedgerSite
