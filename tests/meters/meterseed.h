#pragma once
// The seeded site (seededsite.h) extended for the meter tests:
//   水费 gets the surcharge 二次加压; its rates for 住宅: 3.000 (2025-01-01), the seeded 3.500
//   (2026-01-01, surcharge 0.500), 4.000 from floor 7 (2026-01-01, surcharge 0.600) and 9.900
//   from 2027-01-01, not yet in force; for 车位 5.000 from floor 1, its only tier;
//   properties 1-1-0101 (floor 1), 1-6-0601 (floor 6), 1-7-0701, 1-7-0702 (floor 7) and the
//   parking place P001 (floor 1), each with a customer and a water meter opened on 2025-12-20
//   at 100; regular readings on 2026-01-31 and 2026-02-28, those of 1-6-0601 charged; a '更换'
//   row of 1-7-0702 on 2026-02-28, uncharged; sort codes 10 (1-1-0101), 9 (1-6-0601), none
//   else; electricity meters of 1-1-0101 (no group) and P001 (group 车库).
// The seeded 1-1-0301 and 1-1-1201 (water and electricity, opening readings on 2025-12-31,
// 1-1-1201 read on 2026-02-28 at 530, uncharged) and A-01 (electricity) stay as they are.
#include "seededsite.h"

#include "meters/meterrules.h"

#include <QStringList>
#include <QVariant>

namespace MeterSeed {

inline bool reading(SiteFixture &site, const QString &code, const QString &meter, const QString &position,
                    const QString &date, int value, const QVariant &usage, const QString &kind,
                    const QVariant &chargeDate = QVariant(), const QVariant &serial = QVariant(),
                    const QVariant &amountCents = QVariant())
{
    return site.insert(QStringLiteral("meterbalance"),
                       {{QStringLiteral("房产编号"), code}, {QStringLiteral("仪表名称"), meter},
                        {QStringLiteral("安装位置"), MeterRules::notNull(position)}, {QStringLiteral("抄表日期"), date},
                        {QStringLiteral("表显数字"), value}, {QStringLiteral("用量"), usage},
                        {QStringLiteral("费用金额"), amountCents}, {QStringLiteral("抄表方式"), kind},
                        {QStringLiteral("收取日期"), chargeDate}, {QStringLiteral("流水号"), serial}});
}

inline bool extend(SeededSite &site)
{
    const auto s = [](const char *t) { return QString::fromUtf8(t); };
    bool ok = site.ok();
    // 水费 carries the pressurisation surcharge; its flat rate gets a surcharge rate, an older
    // version, a tier from floor 7 and a version that is not in force yet.
    ok = ok && site.exec(s("UPDATE `feetype` SET `附加费名` = '二次加压' WHERE `费用名称` = '水费'"));
    ok = ok && site.exec(s("UPDATE `feerate` SET `附加费率` = '0.500' WHERE `房产类型` = '住宅' AND `费用名称` = '水费'"));
    struct Rate { const char *type; int floor; const char *date; const char *rate; const char *sur; };
    const Rate rates[] = {
        {"住宅", 0, "2025-01-01", "3.000", "0.500"},
        {"住宅", 7, "2026-01-01", "4.000", "0.600"},
        {"住宅", 0, "2027-01-01", "9.900", "0.900"},
        {"车位", 1, "2025-01-01", "5.000", "0.000"},
    };
    for (const Rate &r : rates)
        ok = ok && site.insert(s("feerate"), {{s("房产类型"), s(r.type)}, {s("费用名称"), s("水费")},
                                              {s("要求楼层"), r.floor}, {s("日期"), s(r.date)},
                                              {s("费率"), s(r.rate)}, {s("附加费率"), s(r.sur)}});
    struct Property { const char *code; const char *type; int floor; const char *customer; };
    const Property properties[] = {
        {"1-1-0101", "住宅", 1, "张一"}, {"1-6-0601", "住宅", 6, "王六"}, {"1-7-0701", "住宅", 7, "李七"},
        {"1-7-0702", "住宅", 7, "赵二"}, {"P001", "车位", 1, "钱库"},
    };
    for (const Property &p : properties) {
        ok = ok && site.insert(s("realty"), {{s("房产编号"), s(p.code)}, {s("房产类型"), s(p.type)},
                                             {s("楼层"), p.floor}, {s("计费面积"), s("88.00")},
                                             {s("银行代收"), s("关")}});
        ok = ok && site.insert(s("customer"), {{s("房产编号"), s(p.code)}, {s("客户姓名"), s(p.customer)}});
    }
    struct Meter { const char *code; const char *name; QVariant group; QVariant sort; };
    const Meter meters[] = {
        {"1-1-0101", "水表", QVariant(), s("10")},
        {"1-6-0601", "水表", QVariant(), s("9")},
        {"1-7-0701", "水表", QVariant(), QVariant()},
        {"1-7-0702", "水表", QVariant(), QVariant()},
        {"P001", "水表", QVariant(), QVariant()},
        {"1-1-0101", "电表", QVariant(), QVariant()},
        {"P001", "电表", s("车库"), QVariant()},
    };
    for (const Meter &m : meters)
        ok = ok && site.insert(s("meter"), {{s("房产编号"), s(m.code)}, {s("仪表名称"), s(m.name)},
                                            {s("安装位置"), QStringLiteral("")}, {s("抄表分组"), m.group},
                                            {s("排序编号"), m.sort}});
    const QString here = QStringLiteral("");
    // Opening readings, then two months of regular readings.
    for (const Property &p : properties)
        ok = ok && reading(site, s(p.code), s("水表"), here, s("2025-12-20"), 100, QVariant(), s("登记"),
                           s("2025-12-20"), 0);
    ok = ok && reading(site, s("1-1-0101"), s("水表"), here, s("2026-01-31"), 120, 20, s("抄表"));
    ok = ok && reading(site, s("1-1-0101"), s("水表"), here, s("2026-02-28"), 160, 40, s("抄表"));
    ok = ok && reading(site, s("1-6-0601"), s("水表"), here, s("2026-01-31"), 130, 30, s("抄表"),
                       s("2026-02-10"), 3, 10500);
    ok = ok && reading(site, s("1-6-0601"), s("水表"), here, s("2026-02-28"), 150, 20, s("抄表"),
                       s("2026-03-05"), 7, 7000);
    ok = ok && reading(site, s("1-7-0701"), s("水表"), here, s("2026-01-31"), 110, 10, s("抄表"));
    // 1-7-0702 had its meter replaced on the last reading day: the old meter's rest is uncharged.
    ok = ok && reading(site, s("1-7-0702"), s("水表"), here, s("2026-02-28"), 5, 12, s("更换"));
    ok = ok && reading(site, s("1-1-0101"), s("电表"), here, s("2025-12-20"), 1000, QVariant(), s("登记"),
                       s("2025-12-20"), 0);
    ok = ok && reading(site, s("P001"), s("电表"), here, s("2025-12-20"), 50, QVariant(), s("登记"),
                       s("2025-12-20"), 0);
    return ok;
}

} // namespace MeterSeed
