/*
 * Builds a SiteFixture and, only when it came up, inserts the fixed seed rows on the fixture's own
 * connection, then sets the meter settings the code under test reads. Every insert goes through
 * SiteFixture::insert(), so a failing row leaves its error and statement in error() and ok() turns
 * false. The data is a chain of inserts in which each runs only if all before it succeeded.
 */
#include "seededsite.h"

#include "foundation/appstate.h"

#include <QSqlQuery>

SeededSite::SeededSite(const QString &prefix) : SiteFixture(prefix)
{
    // When seeding fails, codeSeparator and meterFeeMap are left as they were; the failed insert
    // has already set error().
    if (ok() && seed()) {
        codeSeparator = QStringLiteral("-");
        // Cleared first so the map holds only this site's meter fee types.
        meterFeeMap.clear();
        QSqlQuery q(db());
        // With the seed this yields 水表 -> 水费 and 电表 -> 电费 in 顺序 order; 物业费 and 垃圾费 are left out
        // because their 计费方式 is not 仪表. A failed query leaves the map empty.
        if (q.exec(QStringLiteral("SELECT 仪表名称,费用名称 FROM feetype WHERE 启用='Y' AND 计费方式='仪表' ORDER BY 顺序"))) {
            while (q.next())
                meterFeeMap.insert(q.value(0).toString(), q.value(1).toString());
        }
    }
}

bool SeededSite::seed()
{
    using namespace Seed;
    // An invalid QVariant, which insert() binds as NULL, for fee type columns that do not apply.
    const QVariant none;
    const QString opening = QStringLiteral("2025-12-31");
    const QString user = QStringLiteral("测试员");
    auto realtype = [&](const QString &type, const QString &rule, int pos, int left, int order) {
        return insert("realtype", {{"房产类型", type}, {"编码规则", rule}, {"楼层节位", pos}, {"楼层位数", left}, {"序号", order}});
    };
    auto feetype = [&](const QString &fee, const QString &how, const QVariant &meter, const QVariant &collect,
                       const QVariant &quantity, const QString &unit, int order) {
        // Each fee type is enabled (启用 Y), so the constructor's query sees every 仪表 type.
        return insert("feetype", {{"费用名称", fee}, {"计费方式", how}, {"缺省数量", quantity}, {"仪表名称", meter},
                                  {"收取方式", collect}, {"启用", "Y"}, {"顺序", order}, {"欠费提醒", "Y"},
                                  {"费用性质", "常规"}, {"保留小数", 2}, {"计量单位", unit}});
    };
    auto rate = [&](const QString &type, const QString &fee, int floor, const QString &value) {
        // All rates share the date 2026-01-01; 住宅 物业费 is given twice, from floor 0 at 1.200 and
        // from floor 7 at 1.500.
        return insert("feerate", {{"房产类型", type}, {"费用名称", fee}, {"要求楼层", floor}, {"日期", "2026-01-01"}, {"费率", value}});
    };
    auto realty = [&](const QString &code, const QString &type, int floor, const QString &area) {
        return insert("realty", {{"房产编号", code}, {"房产类型", type}, {"楼层", floor}, {"计费面积", area},
                                 {"起费日期", "2026-01-01"}, {"登记日期", "2025-12-20"}, {"登记员工", user}});
    };
    auto customer = [&](const QString &code, const QString &name, const QString &phone) {
        return insert("customer", {{"房产编号", code}, {"客户姓名", name}, {"证件类型", "身份证"}, {"电话号码", phone}});
    };
    auto meter = [&](const QString &code, const QString &kind) {
        // The location is an empty string, not NULL, and openingReading uses the same "" so both
        // rows name the same meter.
        return insert("meter", {{"房产编号", code}, {"仪表名称", kind}, {"安装位置", ""}});
    };
    // The opening reading is stored as already collected (收取日期 set to the opening date, 流水号 0).
    auto openingReading = [&](const QString &code, const QString &kind, int reading) {
        return insert("meterbalance", {{"房产编号", code}, {"仪表名称", kind}, {"安装位置", ""}, {"抄表日期", opening},
                                       {"表显数字", reading}, {"抄表员工", user}, {"抄表方式", "登记"},
                                       {"收取日期", opening}, {"流水号", 0}});
    };
    // The && chain stops at the first failed insert and returns false, leaving the rows before it
    // in place. The regular reading of flatWithBusiness follows from its opening one: 530 - 500 =
    // 30 used, times 3.500 gives 105.00, stored as 10500 with no 收取日期.
    return realtype(flatType, flatRule, 3, 2, 1) && realtype(shopType, "区-号", 0, 0, 2) && realtype(parkingType, "", 0, 0, 3)
        && feetype(areaFee, "面积", none, none, none, "月", 1)
        && feetype(waterFee, "仪表", waterMeter, "预存扣费", none, "吨", 2)
        && feetype(powerFee, "仪表", powerMeter, "柜台收费", none, "度", 3)
        && feetype(householdFee, "按户", none, none, "1", "月", 4)
        && rate(flatType, areaFee, 0, "1.200") && rate(flatType, areaFee, 7, "1.500")
        && rate(flatType, waterFee, 0, "3.500") && rate(flatType, powerFee, 0, "0.600")
        && rate(flatType, householdFee, 0, "10.000")
        && rate(shopType, areaFee, 0, "3.000") && rate(shopType, powerFee, 0, "1.000")
        && realty(flatWithMeters, flatType, 3, "89.50") && customer(flatWithMeters, "张三", "13800000001")
        && meter(flatWithMeters, waterMeter) && meter(flatWithMeters, powerMeter)
        && openingReading(flatWithMeters, waterMeter, 100) && openingReading(flatWithMeters, powerMeter, 2000)
        && insert("precharge", {{"房产编号", flatWithMeters}, {"费用名称", waterFee}, {"收取日期", "2025-12-20"},
                                {"流水号", 0}, {"收取金额", 5000}, {"扣费金额", 0}, {"余额", 5000}})
        && realty(flatWithBusiness, flatType, 12, "120.00") && customer(flatWithBusiness, "李四", "13800000002")
        && meter(flatWithBusiness, waterMeter) && openingReading(flatWithBusiness, waterMeter, 500)
        && insert("meterbalance", {{"房产编号", flatWithBusiness}, {"仪表名称", waterMeter}, {"安装位置", ""},
                                   {"抄表日期", "2026-02-28"}, {"表显数字", 530}, {"用量", 30}, {"费率", "3.500"},
                                   {"费用金额", 10500}, {"抄表员工", user}, {"抄表方式", "抄表"}})
        && realty(flatNoCustomer, flatType, 5, "75.00")
        && realty(shop, shopType, 1, "40.00") && customer(shop, "王五", "13800000003")
        && meter(shop, powerMeter) && openingReading(shop, powerMeter, 80)
        && insert("money", {{"收取日期", "2026-03-01"}, {"流水号", 1}, {"金额", 12000}, {"业务类型", "收费"},
                            {"房产编号", flatWithBusiness}, {"收取人", user}})
        && insert("money", {{"收取日期", "2026-03-02"}, {"流水号", 1}, {"金额", 3000}, {"业务类型", "收费"},
                            {"房产编号", flatWithMeters}, {"收取人", user}, {"删除时间", "2026-03-02 10:00:00"},
                            {"删除人", user}, {"删除原因", "录错"}});
}
