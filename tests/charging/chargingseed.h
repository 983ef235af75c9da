#pragma once
// A small site for the charging tests: three properties with customers (A-1-101, A-1-102,
// A-2-201), a water meter fee with a meter on A-1-101 and an agent fee. Businesses are added
// by the tests themselves.
#include "sitefixture.h"

inline bool seedChargingSite(SiteFixture &site)
{
    bool ok = site.insert("realtype", {{"房产类型", "住宅"}, {"编码规则", "楼号-单元-房号"}, {"序号", 1}})
              && site.insert("feetype", {{"费用名称", "水费"}, {"计费方式", "仪表"}, {"仪表名称", "水表"},
                                         {"收取方式", "收费"}, {"启用", "Y"}, {"顺序", 1}, {"费用性质", "常规"},
                                         {"保留小数", 2}})
              && site.insert("feetype", {{"费用名称", "有线电视"}, {"计费方式", "按户"}, {"启用", "Y"},
                                         {"顺序", 2}, {"费用性质", "代收"}, {"保留小数", 2}});
    for (const char *code : {"A-1-101", "A-1-102", "A-2-201"}) {
        ok = ok && site.insert("realty", {{"房产编号", code}, {"房产类型", "住宅"}, {"楼层", 1}, {"计费面积", "88.50"}})
             && site.insert("customer", {{"房产编号", code}, {"客户姓名", QStringLiteral("户") + QString::fromUtf8(code).right(3)},
                                         {"电话号码", "13800000000"}});
    }
    return ok && site.insert("meter", {{"房产编号", "A-1-101"}, {"仪表名称", "水表"}});
}
