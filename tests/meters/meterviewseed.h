#pragma once
// The meter seed (meterseed.h) extended for the views and the import:
//   电表 readings 1-1-0101 2026-01-01 1100 (用量 100, 6000 cents), 2026-01-31 1150 (用量 50,
//   3000 cents, surcharge 500), A-01 (商铺) 2026-01-31 180 (用量 100, 10000 cents), P001
//   2026-02-05 70 (after January);
//   the parking place P00 with 水表 at positions "1" (readings 2026-03-10 and 2026-05-10 only,
//   collected on 2026-05-20 serial 7 for May), "2" (2026-03-05 collected 2026-03-06 serial 7,
//   then 2026-03-25 uncollected), "3" (only a '更换' on 2026-01-05) and "9" (disabled, with a
//   reading); P001's 水表 read 2026-04-01, collected 2026-04-02 serial 12;
//   1-7-0701's 水表 replaced on 2026-02-10 (3) and again on 2026-03-01 (1);
//   the fee type 热水费 charged by the meter kind "热水(高)" (顺序 5): meters of 1-1-0101 and
//   1-6-0601 in the group "东(1)", of 1-7-0701 without a group; 1-7-0701 read 2026-02-01 at 42.
#include "meterseed.h"

namespace ViewSeed {

inline const QString hotMeter = QStringLiteral("热水(高)");
inline const QString hotGroup = QStringLiteral("东(1)");

inline bool extend(SeededSite &site)
{
    const auto s = [](const char *t) { return QString::fromUtf8(t); };
    bool ok = MeterSeed::extend(site);
    using MeterSeed::reading;
    const QString here = QStringLiteral("");
    ok = ok && reading(site, s("1-1-0101"), s("电表"), here, s("2026-01-01"), 1100, 100, s("抄表"), QVariant(),
                       QVariant(), 6000);
    ok = ok && reading(site, s("1-1-0101"), s("电表"), here, s("2026-01-31"), 1150, 50, s("抄表"), QVariant(),
                       QVariant(), 3000);
    ok = ok && site.exec(s("UPDATE `meterbalance` SET `附加金额` = 500 WHERE `房产编号` = '1-1-0101'"
                           " AND `仪表名称` = '电表' AND `抄表日期` = '2026-01-31'"));
    ok = ok && reading(site, s("A-01"), s("电表"), here, s("2026-01-31"), 180, 100, s("抄表"), QVariant(),
                       QVariant(), 10000);
    ok = ok && reading(site, s("P001"), s("电表"), here, s("2026-02-05"), 70, 20, s("抄表"));

    ok = ok && site.insert(s("realty"), {{s("房产编号"), s("P00")}, {s("房产类型"), s("车位")}, {s("楼层"), 1},
                                         {s("计费面积"), s("12.00")}, {s("银行代收"), s("关")}});
    ok = ok && site.insert(s("customer"), {{s("房产编号"), s("P00")}, {s("客户姓名"), s("孙库")}});
    for (const char *position : {"1", "2", "3", "9"})
        ok = ok && site.insert(s("meter"), {{s("房产编号"), s("P00")}, {s("仪表名称"), s("水表")},
                                            {s("安装位置"), s(position)},
                                            {s("启用"), QString::fromUtf8(position) == s("9") ? here : s("Y")}});
    ok = ok && reading(site, s("P00"), s("水表"), s("1"), s("2026-03-10"), 10, 10, s("抄表"));
    ok = ok && reading(site, s("P00"), s("水表"), s("1"), s("2026-05-10"), 30, 20, s("抄表"), s("2026-05-20"), 7);
    ok = ok && reading(site, s("P00"), s("水表"), s("2"), s("2026-03-05"), 5, 5, s("抄表"), s("2026-03-06"), 7);
    ok = ok && reading(site, s("P00"), s("水表"), s("2"), s("2026-03-25"), 8, 3, s("抄表"));
    ok = ok && reading(site, s("P00"), s("水表"), s("3"), s("2026-01-05"), 2, 0, s("更换"));
    ok = ok && reading(site, s("P00"), s("水表"), s("9"), s("2026-01-05"), 77, 0, s("抄表"));
    ok = ok && reading(site, s("P001"), s("水表"), here, s("2026-04-01"), 130, 30, s("抄表"), s("2026-04-02"), 12);
    ok = ok && reading(site, s("1-7-0701"), s("水表"), here, s("2026-02-10"), 3, 2, s("更换"));
    ok = ok && reading(site, s("1-7-0701"), s("水表"), here, s("2026-03-01"), 1, 4, s("更换"));

    ok = ok && site.insert(s("feetype"), {{s("费用名称"), s("热水费")}, {s("计费方式"), s("仪表")},
                                          {s("仪表名称"), hotMeter}, {s("收取方式"), s("柜台收费")},
                                          {s("启用"), s("Y")}, {s("顺序"), 5}, {s("费用性质"), s("常规")},
                                          {s("保留小数"), 2}, {s("计量单位"), s("吨")}});
    ok = ok && site.insert(s("meter"), {{s("房产编号"), s("1-1-0101")}, {s("仪表名称"), hotMeter},
                                        {s("安装位置"), here}, {s("抄表分组"), hotGroup}});
    ok = ok && site.insert(s("meter"), {{s("房产编号"), s("1-6-0601")}, {s("仪表名称"), hotMeter},
                                        {s("安装位置"), here}, {s("抄表分组"), hotGroup}});
    ok = ok && site.insert(s("meter"), {{s("房产编号"), s("1-7-0701")}, {s("仪表名称"), hotMeter},
                                        {s("安装位置"), here}});
    ok = ok && reading(site, s("1-7-0701"), hotMeter, here, s("2026-02-01"), 42, 0, s("登记"));
    return ok;
}

} // namespace ViewSeed
