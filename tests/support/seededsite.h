#pragma once
// A site with a small, fixed set of data on top of SiteFixture, for tests of the property,
// meter, fee and charging code. Everything below is inserted by the constructor (check ok());
// the application state is set as site selection would: codeSeparator "-", meterFeeMap
// 水表 -> 水费 and 电表 -> 电费 (read from the fee types), workDate 2026-03-15, curUser 测试员.
//
//     SeededSite site;
//     QVERIFY2(site.ok(), qPrintable(site.error()));
//     RealtyLookup r(nullptr, Seed::flatWithMeters);
//
// Property types (realtype, 房产类型 | 编码规则 | 楼层节位 | 楼层位数 | 序号):
//   住宅 | 栋-单元-室 | 3 | 2 | 1     floor = first two digits of the room
//   商铺 | 区-号      | 0 | 0 | 2     no floor in the code
//   车位 | (empty)    | 0 | 0 | 3     one section
// Fee types (feetype, all 启用 Y, 常规):
//   物业费  面积, 计量单位 月, 保留小数 2, 顺序 1
//   水费    仪表 水表, 收取方式 预存扣费, 计量单位 吨, 保留小数 2, 顺序 2
//   电费    仪表 电表, 收取方式 柜台收费, 计量单位 度, 保留小数 2, 顺序 3
//   垃圾费  按户, 缺省数量 1, 计量单位 月, 保留小数 2, 顺序 4
// Rates (feerate, 日期 2026-01-01):
//   住宅 物业费 1.200 from floor 0 and 1.500 from floor 7 (two tiers); 住宅 水费 3.500;
//   住宅 电费 0.600; 住宅 垃圾费 10.000; 商铺 物业费 3.000; 商铺 电费 1.000.
// Properties (realty; 起费日期 2026-01-01, 登记日期 2025-12-20):
//   1-1-0301 住宅 floor 3, 89.50 m²; customer 张三; meters 水表 and 电表 (location empty) with
//            opening readings ('登记', 2025-12-31) 100 and 2000; opening prepayment of 水费
//            5000 cents (流水号 0); only a soft-deleted money row: no business.
//   1-1-1201 住宅 floor 12, 120.00 m²; customer 李四; meter 水表 with opening reading 500 and a
//            regular reading ('抄表', 2026-02-28) 530, 用量 30, 费用金额 10500, not collected;
//            a valid money row: has business.
//   2-1-0502 住宅 floor 5, 75.00 m²; no customer, no meters.
//   A-01     商铺 floor 1, 40.00 m²; customer 王五; meter 电表 with opening reading 80.
// Money (money): 2026-03-01 流水号 1, 12000 cents, 收费, 1-1-1201 (valid);
//                2026-03-02 流水号 1, 3000 cents, 收费, 1-1-0301, deleted 2026-03-02 10:00.
#include "sitefixture.h"

#include <QString>

namespace Seed {
inline const QString flatType = QStringLiteral("住宅");
inline const QString shopType = QStringLiteral("商铺");
inline const QString parkingType = QStringLiteral("车位");
inline const QString flatRule = QStringLiteral("栋-单元-室");

inline const QString areaFee = QStringLiteral("物业费");
inline const QString waterFee = QStringLiteral("水费");
inline const QString powerFee = QStringLiteral("电费");
inline const QString householdFee = QStringLiteral("垃圾费");
inline const QString waterMeter = QStringLiteral("水表");
inline const QString powerMeter = QStringLiteral("电表");

inline const QString flatWithMeters = QStringLiteral("1-1-0301");   // no business
inline const QString flatWithBusiness = QStringLiteral("1-1-1201"); // valid money row, regular reading
inline const QString flatNoCustomer = QStringLiteral("2-1-0502");
inline const QString shop = QStringLiteral("A-01");
} // namespace Seed

class SeededSite : public SiteFixture
{
public:
    explicit SeededSite(const QString &prefix = QStringLiteral("ss"));

private:
    bool seed();
};
