#pragma once
// The charging tests' site: the seeded test site (seededsite.h: property types, fee types with
// 水表 -> 水费, rates, four properties, two money rows) extended with what the centre and the
// businesses here need: the properties A-1-101, A-1-102 and A-2-201 with customers (户101 …),
// a 水表 on A-1-101 and an agent fee 有线电视 (费用性质 代收). Businesses of each type are saved by
// the tests themselves through the business writer.
#include "seededsite.h"

inline bool seedChargingSite(SiteFixture &site)
{
    // The numbers and deletions here are counted from an empty cash journal.
    bool ok = site.exec(QStringLiteral("DELETE FROM money"))
              && site.insert("feetype", {{"费用名称", "有线电视"}, {"计费方式", "按户"}, {"启用", "Y"},
                                      {"顺序", 9}, {"费用性质", "代收"}, {"保留小数", 2}});
    for (const char *code : {"A-1-101", "A-1-102", "A-2-201"}) {
        ok = ok && site.insert("realty", {{"房产编号", code}, {"房产类型", "住宅"}, {"楼层", 1}, {"计费面积", "88.50"}})
             && site.insert("customer", {{"房产编号", code}, {"客户姓名", QStringLiteral("户") + QString::fromUtf8(code).right(3)},
                                         {"电话号码", "13800000000"}});
    }
    return ok && site.insert("meter", {{"房产编号", "A-1-101"}, {"仪表名称", "水表"}});
}
