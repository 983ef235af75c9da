#pragma once
// A small site with meters for the meter tests, on a SiteFixture:
//   types 住宅 (rates of 水费 at floor tiers 0 and 7, one of them superseded, one in the future)
//   and 车库 (one tier equal to its only floor);
//   fees 水费 (水表, surcharge 二次加压, 2 decimals) and 电费 (电表, read in two groups);
//   properties 1-1-101 (floor 1), 1-6-601 (floor 6), 1-7-701 (floor 7), 1-7-702 (floor 7),
//   C-1-001 (车库, floor 1), each with a customer;
//   water meters with opening readings in 2025-12 and regular readings on 2026-01-31 and
//   2026-02-28, one of them charged; a '更换' row; electricity meters in groups '' and '车库';
//   sort codes 10, 9 and none on the water meters.
#include "sitefixture.h"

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

inline bool seed(SiteFixture &site)
{
    const auto s = [](const char *t) { return QString::fromUtf8(t); };
    bool ok = true;
    ok = ok && site.insert(s("realtype"), {{s("房产类型"), s("住宅")}, {s("编码规则"), s("楼号-单元-房号")},
                                           {s("楼层节位"), 3}, {s("楼层位数"), 1}, {s("序号"), 1}});
    ok = ok && site.insert(s("realtype"), {{s("房产类型"), s("车库")}, {s("编码规则"), s("区-排-号")},
                                           {s("楼层节位"), 0}, {s("楼层位数"), 0}, {s("序号"), 2}});
    ok = ok && site.insert(s("feetype"), {{s("费用名称"), s("水费")}, {s("计费方式"), s("仪表")},
                                          {s("仪表名称"), s("水表")}, {s("附加费名"), s("二次加压")},
                                          {s("收取方式"), s("柜台收费")}, {s("启用"), s("Y")}, {s("顺序"), 1},
                                          {s("费用性质"), s("常规")}, {s("保留小数"), 2}});
    ok = ok && site.insert(s("feetype"), {{s("费用名称"), s("电费")}, {s("计费方式"), s("仪表")},
                                          {s("仪表名称"), s("电表")}, {s("启用"), s("Y")}, {s("顺序"), 2},
                                          {s("费用性质"), s("常规")}, {s("保留小数"), 2}});
    struct Rate { const char *type; int floor; const char *date; const char *rate; const char *sur; };
    const Rate rates[] = {
        {"住宅", 0, "2025-01-01", "3.000", "0.500"}, // superseded by the next
        {"住宅", 0, "2025-07-01", "3.500", "0.500"},
        {"住宅", 7, "2025-07-01", "4.000", "0.600"},
        {"住宅", 0, "2027-01-01", "9.900", "0.900"}, // not in force yet
        {"车库", 1, "2025-01-01", "5.000", "0.000"},
    };
    for (const Rate &r : rates)
        ok = ok && site.insert(s("feerate"), {{s("房产类型"), s(r.type)}, {s("费用名称"), s("水费")},
                                              {s("要求楼层"), r.floor}, {s("日期"), s(r.date)},
                                              {s("费率"), s(r.rate)}, {s("附加费率"), s(r.sur)}});
    ok = ok && site.insert(s("feerate"), {{s("房产类型"), s("住宅")}, {s("费用名称"), s("电费")}, {s("要求楼层"), 0},
                                          {s("日期"), s("2025-01-01")}, {s("费率"), s("0.600")}});
    struct Property { const char *code; const char *type; int floor; const char *customer; };
    const Property properties[] = {
        {"1-1-101", "住宅", 1, "张一"}, {"1-6-601", "住宅", 6, "王六"}, {"1-7-701", "住宅", 7, "李七"},
        {"1-7-702", "住宅", 7, "赵二"}, {"C-1-001", "车库", 1, "钱库"},
    };
    for (const Property &p : properties) {
        ok = ok && site.insert(s("realty"), {{s("房产编号"), s(p.code)}, {s("房产类型"), s(p.type)},
                                             {s("楼层"), p.floor}, {s("计费面积"), s("88.00")},
                                             {s("银行代收"), s("关")}});
        ok = ok && site.insert(s("customer"), {{s("房产编号"), s(p.code)}, {s("客户姓名"), s(p.customer)}});
    }
    struct Meter { const char *code; const char *name; const char *position; QVariant group; QVariant sort; };
    const Meter meters[] = {
        {"1-1-101", "水表", "", QVariant(), s("10")},
        {"1-6-601", "水表", "", QVariant(), s("9")},
        {"1-7-701", "水表", "", QVariant(), QVariant()},
        {"1-7-702", "水表", "", QVariant(), QVariant()},
        {"C-1-001", "水表", "", QVariant(), QVariant()},
        {"1-1-101", "电表", "", QVariant(), QVariant()},
        {"C-1-001", "电表", "", s("车库"), QVariant()},
    };
    for (const Meter &m : meters)
        ok = ok && site.insert(s("meter"), {{s("房产编号"), s(m.code)}, {s("仪表名称"), s(m.name)},
                                            {s("安装位置"), s(m.position)}, {s("抄表分组"), m.group},
                                            {s("排序编号"), m.sort}});
    // Opening readings, then two months of regular readings.
    for (const Property &p : properties)
        ok = ok && reading(site, s(p.code), s("水表"), QStringLiteral(""), s("2025-12-20"), 100, QVariant(), s("登记"),
                           s("2025-12-20"), 0);
    ok = ok && reading(site, s("1-1-101"), s("水表"), QStringLiteral(""), s("2026-01-31"), 120, 20, s("抄表"));
    ok = ok && reading(site, s("1-1-101"), s("水表"), QStringLiteral(""), s("2026-02-28"), 160, 40, s("抄表"));
    ok = ok && reading(site, s("1-6-601"), s("水表"), QStringLiteral(""), s("2026-01-31"), 130, 30, s("抄表"),
                       s("2026-02-10"), 3, 10500);
    ok = ok && reading(site, s("1-6-601"), s("水表"), QStringLiteral(""), s("2026-02-28"), 150, 20, s("抄表"),
                       s("2026-03-05"), 7, 7000);
    ok = ok && reading(site, s("1-7-701"), s("水表"), QStringLiteral(""), s("2026-01-31"), 110, 10, s("抄表"));
    // 1-7-702 had its meter replaced on the last reading day: the old meter's rest is uncharged.
    ok = ok && reading(site, s("1-7-702"), s("水表"), QStringLiteral(""), s("2026-02-28"), 5, 12, s("更换"));
    ok = ok && reading(site, s("1-1-101"), s("电表"), QStringLiteral(""), s("2025-12-20"), 1000, QVariant(), s("登记"),
                       s("2025-12-20"), 0);
    ok = ok && reading(site, s("C-1-001"), s("电表"), QStringLiteral(""), s("2025-12-20"), 50, QVariant(), s("登记"),
                       s("2025-12-20"), 0);
    return ok;
}

} // namespace MeterSeed
