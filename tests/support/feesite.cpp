#include "feesite.h"

FeeSite::FeeSite(const QString &prefix) : SeededSite(prefix)
{
    // A failing insert or update sets error(), so ok() turns false.
    if (ok())
        seedFees();
}

bool FeeSite::seedFees()
{
    using Row = SiteFixture::Row;
    auto fee = [&](const char *name, const char *method, const char *quantity, int order, const char *nature,
                   const char *unit, const char *manual) {
        return insert(QStringLiteral("feetype"),
                      Row{{"费用名称", name}, {"计费方式", method}, {"缺省数量", quantity}, {"启用", "Y"}, {"顺序", order},
                          {"费用性质", nature}, {"保留小数", 2}, {"计量单位", unit}, {"手工优惠", manual}});
    };
    auto rate = [&](const char *name, int floor, const char *date, const char *value) {
        return insert(QStringLiteral("feerate"),
                      Row{{"房产类型", "住宅"}, {"费用名称", name}, {"要求楼层", floor}, {"日期", date}, {"费率", value}});
    };
    auto reading = [&](const char *place, const char *date, int shown, int used, int cents, int extra) {
        return insert(QStringLiteral("meterbalance"),
                      Row{{"房产编号", "1-1-0301"}, {"仪表名称", "电表"}, {"安装位置", place}, {"抄表日期", date},
                          {"表显数字", shown}, {"用量", used}, {"费率", "3.500"}, {"附加费率", "0.800"},
                          {"费用金额", cents}, {"附加金额", extra}, {"抄表方式", "抄表"}});
    };
    return fee("管理费", "面积", "12.00", 1, "常规", "月", "Y") && fee("管理费[调整]", "面积", "12.00", 1, "常规", "月", "")
        && fee("电梯费", "按户", "1.00", 5, "常规", "月", "") && fee("装修管理费", "按户", "3.00", 6, "临时", "月", "")
        && fee("有线电视", "按户", "1.00", 7, "代收", "年", "")
        && rate("管理费", 0, "2020-01-01", "1.200") && rate("管理费", 0, "2024-07-01", "1.500")
        && rate("管理费[调整]", 0, "2020-01-01", "0.300")
        && rate("电梯费", 0, "2020-01-01", "10.000") && rate("电梯费", 5, "2020-01-01", "20.000")
        && rate("电梯费", 10, "2020-01-01", "30.000") && rate("装修管理费", 0, "2020-01-01", "100.000")
        && rate("有线电视", 0, "2020-01-01", "300.000")
        && insert(QStringLiteral("inexpensive"), Row{{"费用名称", "管理费"}, {"优惠活动", "1/12"}, {"显示方式", "半显"},
                                                     {"启用", "Y"}, {"适用房型", "住宅,商铺"}})
        && exec(QStringLiteral("UPDATE `feetype` SET `附加费名` = '公摊费' WHERE `费用名称` = '电费'"))
        && exec(QStringLiteral("UPDATE `meter` SET `抄表分组` = 'A' WHERE `房产编号` = '1-1-0301' AND `仪表名称` = '电表'"))
        && insert(QStringLiteral("meter"), Row{{"房产编号", "1-1-0301"}, {"仪表名称", "电表"}, {"安装位置", "二楼"},
                                               {"抄表分组", "A"}, {"启用", "Y"}})
        && insert(QStringLiteral("meterbalance"),
                  Row{{"房产编号", "1-1-0301"}, {"仪表名称", "电表"}, {"安装位置", "二楼"}, {"抄表日期", "2025-12-31"},
                      {"表显数字", 200}, {"抄表方式", "登记"}, {"收取日期", "2025-12-31"}, {"流水号", 0}})
        && reading("", "2026-02-20", 2030, 30, 10500, 2400) && reading("二楼", "2026-02-20", 220, 20, 7000, 1600);
}
