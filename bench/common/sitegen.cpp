/*
 * Builds a complete test site database from options: it creates the company and site databases
 * through TestDb, opens a named connection, and writes reference tables, then properties with
 * customers and meters, then years of per-property business history. Every row passes through
 * BulkInsert, which batches rows into multi-row prepared INSERTs and adds each sent row to
 * result.rows. Random values come from one QRandomGenerator seeded with o.seed, so equal options
 * give equal data as long as the order of draws stays the same. Numbers hands out per-day serials
 * shared by all properties. useSite instead points the process-wide globals at an existing site
 * database.
 */
#include "sitegen.h"

#include "fixtures.h"
#include "testdb.h"

#include "foundation/appstate.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <memory>

namespace SiteGen {

namespace {

// These exact strings are written as 房产类型 values and are also compared by typeOf, propertyCode,
// rateAt and the loops below, so changing one changes both the data and the branching.
const QString kHome = QStringLiteral("住宅");
const QString kShop = QStringLiteral("商铺");
const QString kPark = QStringLiteral("车位");

// Rows of one table, sent as prepared multi-row inserts of up to `chunk` rows.
class BulkInsert
{
public:
    // Column names are backquoted for the head. m_tuple holds one placeholder per column; three
    // columns give "(?,?,?)".
    BulkInsert(const QSqlDatabase &db, const QString &table, const QStringList &columns, qint64 *count)
        : m_db(db), m_columns(columns.size()), m_count(count)
    {
        QStringList quoted;
        for (const QString &c : columns)
            quoted << QLatin1Char('`') + c + QLatin1Char('`');
        m_head = QStringLiteral("INSERT INTO `%1` (%2) VALUES ").arg(table, quoted.join(QLatin1Char(',')));
        m_tuple = QLatin1Char('(') + QStringList(QVector<QString>(m_columns, QStringLiteral("?")).toList()).join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // Queues the row and flushes only once chunk rows are waiting, so false means that flush
    // failed. Values are bound by position, so each row needs one value per column, in column
    // order.
    bool add(const QVariantList &row)
    {
        m_rows << row;
        return m_rows.size() < chunk || flush();
    }
    // A full batch of chunk rows reuses the cached 1000-tuple statement. A shorter remainder gets
    // a statement prepared for its own size on every call. For example, 2,350 rows added and then
    // flushed run two full statements from add and one 350-tuple statement here.
    bool flush()
    {
        if (m_rows.isEmpty())
            return true;
        QSqlQuery *q = m_rows.size() == chunk ? &fullQuery() : nullptr;
        QSqlQuery partial(m_db);
        if (!q) {
            QStringList tuples;
            for (int i = 0; i < m_rows.size(); ++i)
                tuples << m_tuple;
            if (!partial.prepare(m_head + tuples.join(QLatin1Char(',')))) {
                error = partial.lastError().text();
                return false;
            }
            q = &partial;
        } else if (!error.isEmpty()) {
            // fullQuery leaves its prepare error here; returning stops exec on an unprepared
            // statement. Once error is set by any failure, every later full batch also returns
            // false at this point.
            return false;
        }
        // Values are bound row by row and then column by column, which matches the tuple order of
        // the prepared text.
        for (const QVariantList &row : qAsConst(m_rows))
            for (const QVariant &v : row)
                q->addBindValue(v);
        if (!q->exec()) {
            error = q->lastError().text();
            return false;
        }
        *m_count += m_rows.size();
        m_rows.clear();
        return true;
    }
    QString error;
    // Rows per full statement. Up to chunk - 1 rows can sit unsent until flush is called.
    static constexpr int chunk = 1000;

private:
    // Prepares the chunk-tuple statement on first use and keeps it in m_full for later batches. A
    // prepare failure is recorded in error, and the unprepared query is still returned.
    QSqlQuery &fullQuery()
    {
        if (!m_full) {
            m_full.reset(new QSqlQuery(m_db));
            QStringList tuples;
            for (int i = 0; i < chunk; ++i)
                tuples << m_tuple;
            if (!m_full->prepare(m_head + tuples.join(QLatin1Char(','))))
                error = m_full->lastError().text();
        }
        return *m_full;
    }
    QSqlDatabase m_db;
    int m_columns;
    qint64 *m_count;
    QString m_head;
    QString m_tuple;
    QList<QVariantList> m_rows;
    std::unique_ptr<QSqlQuery> m_full;
};

// Per-property values kept from the first pass so the history pass bills the same type, floor,
// area and meters that were written to realty and meter.
struct Property
{
    QString code;
    QString type;
    int floor = 1;
    qint64 areaCentiM2 = 0;     // billed area in hundredths of a square metre
    bool water = false;
    bool electric = false;
};

// Gives the type by index modulo 20: 17 homes, 2 shops and 1 parking space in each 20. For
// example, index 37 gives remainder 17 (shop) and index 19 gives 19 (parking).
QString typeOf(int index)
{
    const int r = index % 20;
    return r < 17 ? kHome : r < 19 ? kShop : kPark;
}

// Serials per business day.
class Numbers
{
public:
    // The first call for a day yields 1, because a missing hash entry starts at 0. Serials on one
    // day then count every business drawn for that day across all properties.
    int next(const QDate &day) { return ++m_serial[day]; }
private:
    QHash<QDate, int> m_serial;
};

// Formats a value in hundredths with two decimals, for example 12345 as "123.45" and -200000 as
// "-2000.00". It is also used for areas in hundredths of a square metre.
QString yuan(qint64 cents)
{
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

// Uses 600 indices per building. A home is building-unit-floor-room, with unit k/100+1, floor
// (k%100)/4+1 and room k%4+1, both two digits. Index 605 gives building 2 and k 5, which is a
// home: "2-1-0202". Shops and parking use k padded to three digits, for example index 17 gives
// "S1-017" and index 19 gives "P1-019".
QString propertyCode(int index)
{
    const int building = index / 600 + 1;
    const int k = index % 600;
    const QString type = typeOf(index);
    if (type == kHome)
        return QStringLiteral("%1-%2-%3%4").arg(building).arg(k / 100 + 1).arg((k % 100) / 4 + 1, 2, 10, QLatin1Char('0')).arg(k % 4 + 1, 2, 10, QLatin1Char('0'));
    if (type == kShop)
        return QStringLiteral("S%1-%2").arg(building).arg(k, 3, 10, QLatin1Char('0'));
    return QStringLiteral("P%1-%2").arg(building).arg(k, 3, 10, QLatin1Char('0'));
}

// Each early return carries only error; ok and milliseconds are set only after every insert has
// flushed.
Result generate(const Options &o)
{
    Result result;
    QElapsedTimer timer;
    timer.start();
    // Without a company code, one is made from the property count; 5000 properties give
    // "bench5000".
    const QString companyCode = o.company.isEmpty() ? QStringLiteral("bench%1").arg(o.properties) : o.company;
    QString err;
    const QString companyDb = TestDb::createCompany(companyCode, QStringLiteral("基准测试"), &err);
    if (companyDb.isEmpty()) {
        result.error = QStringLiteral("company: ") + err;
        return result;
    }
    const QString siteDb = TestDb::createSite(companyDb, o.site, &err);
    if (siteDb.isEmpty()) {
        result.error = QStringLiteral("site: ") + err;
        return result;
    }
    // Set before any rows are written, so a failed result still names the database it partly
    // filled.
    result.siteDb = siteDb;
    const QString connection = QStringLiteral("sitegen");
    {
        // The block closes before removeDatabase, so this QSqlDatabase and every query on it are
        // destroyed first, as Qt requires for removing a connection.
        QSqlDatabase db = TestDb::openNamed(connection, siteDb);
        if (!db.isOpen()) {
            result.error = QStringLiteral("connection: ") + db.lastError().text();
            return result;
        }
        QSqlQuery setup(db);
        // A fresh database filled parents first: the foreign key checks add nothing but time.
        setup.exec(QStringLiteral("SET foreign_key_checks = 0"));
        // Every draw below comes from this generator in a fixed order. An added or removed draw
        // shifts all values that follow it.
        QRandomGenerator rng(o.seed);
        qint64 &rows = result.rows;
        // Copies the failing insert's error into result and returns it, for use as return fail(x).
        auto fail = [&](const BulkInsert &b) {
            result.error = b.error;
            return result;
        };
        // years counts back from lastYear including lastYear; years 3 starts two years before
        // lastYear. Data starts on 1 January of that year.
        const int firstYear = o.lastYear - o.years + 1;
        const QDate start(firstYear, 1, 1);

        // ---- types, fees, rates ----
        BulkInsert realtype(db, QStringLiteral("realtype"), {QStringLiteral("房产类型"), QStringLiteral("编码规则"), QStringLiteral("楼层节位"), QStringLiteral("楼层位数"), QStringLiteral("序号")}, &rows);
        realtype.add({kHome, QStringLiteral("栋-单元-室"), 3, 2, 1});
        realtype.add({kShop, QStringLiteral("栋-号"), 0, 0, 2});
        realtype.add({kPark, QStringLiteral("区-号"), 0, 0, 3});
        if (!realtype.flush())
            return fail(realtype);

        BulkInsert feetype(db, QStringLiteral("feetype"),
                           {QStringLiteral("费用名称"), QStringLiteral("计费方式"), QStringLiteral("缺省数量"), QStringLiteral("仪表名称"),
                            QStringLiteral("附加费名"), QStringLiteral("收取方式"), QStringLiteral("启用"), QStringLiteral("顺序"),
                            QStringLiteral("欠费提醒"), QStringLiteral("费用性质"), QStringLiteral("保留小数"), QStringLiteral("计量单位"),
                            QStringLiteral("手工优惠")}, &rows);
        // A default QVariant binds as SQL NULL in the columns that take no value.
        const QVariant null;
        feetype.add({QStringLiteral("物业费"), QStringLiteral("面积"), 12, null, null, null, QStringLiteral("Y"), 1, QStringLiteral("Y"), QStringLiteral("常规"), 2, QStringLiteral("月"), QStringLiteral("Y")});
        feetype.add({QStringLiteral("卫生费"), QStringLiteral("按户"), 12, null, null, null, QStringLiteral("Y"), 2, QStringLiteral("Y"), QStringLiteral("常规"), 2, QStringLiteral("月"), QStringLiteral("")});
        feetype.add({QStringLiteral("水费"), QStringLiteral("仪表"), null, QStringLiteral("水表"), QStringLiteral("污水处理费"), QStringLiteral("收费"), QStringLiteral("Y"), 3, QStringLiteral("Y"), QStringLiteral("常规"), 2, QStringLiteral("吨"), QStringLiteral("")});
        feetype.add({QStringLiteral("电费"), QStringLiteral("仪表"), null, QStringLiteral("电表"), null, QStringLiteral("预存扣费"), QStringLiteral("Y"), 4, QStringLiteral("Y"), QStringLiteral("常规"), 2, QStringLiteral("度"), QStringLiteral("")});
        feetype.add({QStringLiteral("有线电视"), QStringLiteral("按户"), 1, null, null, null, QStringLiteral("Y"), 5, QStringLiteral(""), QStringLiteral("代收"), 2, QStringLiteral("年"), QStringLiteral("")});
        feetype.add({QStringLiteral("装修管理费"), QStringLiteral("按户"), 3, null, null, null, QStringLiteral("Y"), 6, QStringLiteral(""), QStringLiteral("临时"), 2, QStringLiteral("月"), QStringLiteral("")});
        if (!feetype.flush())
            return fail(feetype);

        // Rates in thousandths of a yuan: [type][fee] at the three version dates, tier 12+ adds 20 %.
        QList<QDate> versions = {start, QDate(firstYear + o.years / 2, 7, 1), QDate(o.lastYear, 7, 1)};
        if (o.years < 2)
            versions = {start, QDate(o.lastYear, 4, 1), QDate(o.lastYear, 10, 1)};
        // Each type's list holds one rate per version, in the same order as versions. surcharge is
        // in thousandths, with 0 meaning none.
        struct FeeRate { QString fee; QList<int> home, shop, park; bool tiered; int surcharge; };
        const QList<FeeRate> rates = {
            {QStringLiteral("物业费"), {1200, 1500, 1800}, {2500, 2800, 3200}, {500, 600, 600}, true, 0},
            {QStringLiteral("卫生费"), {10000, 12000, 15000}, {30000, 30000, 35000}, {0, 0, 0}, false, 0},
            {QStringLiteral("水费"), {3500, 3800, 4100}, {5200, 5200, 5600}, {3500, 3500, 3500}, false, 800},
            {QStringLiteral("电费"), {520, 560, 600}, {850, 880, 900}, {520, 520, 520}, false, 0},
            {QStringLiteral("有线电视"), {300000, 300000, 360000}, {300000, 300000, 360000}, {0, 0, 0}, false, 0},
            {QStringLiteral("装修管理费"), {100000, 100000, 120000}, {200000, 200000, 200000}, {0, 0, 0}, false, 0},
        };
        BulkInsert feerate(db, QStringLiteral("feerate"), {QStringLiteral("房产类型"), QStringLiteral("费用名称"), QStringLiteral("要求楼层"), QStringLiteral("日期"), QStringLiteral("费率"), QStringLiteral("附加费率")}, &rows);
        // Formats thousandths with three decimals, for example 1200 as "1.200" and 360000 as
        // "360.000".
        auto rateText = [](int milli) { return QStringLiteral("%1.%2").arg(milli / 1000).arg(milli % 1000, 3, 10, QLatin1Char('0')); };
        for (const FeeRate &r : rates) {
            const QList<QPair<QString, QList<int>>> byType = {{kHome, r.home}, {kShop, r.shop}, {kPark, r.park}};
            for (const auto &t : byType) {
                for (int v = 0; v < versions.size(); ++v) {
                    // The surcharge goes on every row of the fee, whatever the type. A zero
                    // surcharge is written as NULL.
                    const QVariant surcharge = r.surcharge ? QVariant(rateText(r.surcharge)) : QVariant();
                    feerate.add({t.first, r.fee, 0, versions.at(v), rateText(t.second.at(v)), surcharge});
                    // A tiered fee on homes gets an extra row for floor 12 at six fifths of the
                    // rate, for example 1500 as "1.800". rateAt applies the same factor.
                    if (r.tiered && t.first == kHome)
                        feerate.add({t.first, r.fee, 12, versions.at(v), rateText(t.second.at(v) * 6 / 5), surcharge});
                }
            }
        }
        if (!feerate.flush())
            return fail(feerate);
        // Repeats the feerate rows in code. It takes the last version dated on or before day
        // (index 0 for earlier days), applies the floor-12 tier, and returns thousandths of a
        // yuan, or 0 for an unknown fee.
        auto rateAt = [&](const QString &fee, const QString &type, int floor, const QDate &day) -> qint64 {
            for (const FeeRate &r : rates) {
                if (r.fee != fee)
                    continue;
                const QList<int> &list = type == kHome ? r.home : type == kShop ? r.shop : r.park;
                int v = 0;
                for (int i = 0; i < versions.size(); ++i)
                    if (versions.at(i) <= day)
                        v = i;
                qint64 milli = list.at(v);
                if (r.tiered && type == kHome && floor >= 12)
                    milli = milli * 6 / 5;
                return milli;
            }
            return 0;
        };

        // ---- properties, customers, meters ----
        static const QStringList surnames = {QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘"), QStringLiteral("陈"), QStringLiteral("杨"), QStringLiteral("赵"), QStringLiteral("黄"), QStringLiteral("周"), QStringLiteral("吴"), QStringLiteral("欧阳")};
        static const QStringList given = {QStringLiteral("伟"), QStringLiteral("芳"), QStringLiteral("娜"), QStringLiteral("敏"), QStringLiteral("静"), QStringLiteral("丽"), QStringLiteral("强"), QStringLiteral("磊"), QStringLiteral("军"), QStringLiteral("洋"), QStringLiteral("艳"), QStringLiteral("勇"), QStringLiteral("杰"), QStringLiteral("娟"), QStringLiteral("涛"), QStringLiteral("明")};
        // Holds only the charged properties; idle ones are never stored here, so the history loop
        // skips them.
        QVector<Property> props(o.properties);
        BulkInsert realty(db, QStringLiteral("realty"), {QStringLiteral("房产编号"), QStringLiteral("房产类型"), QStringLiteral("楼层"), QStringLiteral("计费面积"), QStringLiteral("起费日期"), QStringLiteral("登记日期"), QStringLiteral("登记员工"), QStringLiteral("打印分页")}, &rows);
        BulkInsert customer(db, QStringLiteral("customer"), {QStringLiteral("房产编号"), QStringLiteral("客户姓名"), QStringLiteral("证件类型"), QStringLiteral("证件号码"), QStringLiteral("电话号码")}, &rows);
        BulkInsert meter(db, QStringLiteral("meter"), {QStringLiteral("房产编号"), QStringLiteral("仪表名称"), QStringLiteral("安装位置"), QStringLiteral("抄表分组"), QStringLiteral("启用"), QStringLiteral("排序编号")}, &rows);
        for (int i = 0; i < o.properties; ++i) {
            Property &p = props[i];
            p.code = propertyCode(i);
            p.type = typeOf(i);
            // Uses the same floor that propertyCode puts in the home code. Non-homes are on floor
            // 1.
            p.floor = p.type == kHome ? ((i % 600) % 100) / 4 + 1 : 1;
            // bounded(n) draws 0 to n-1, so homes get 60.00 to 149.99 m², shops 30.00 to 229.99,
            // and parking a fixed 12.50.
            p.areaCentiM2 = p.type == kHome ? 6000 + rng.bounded(9000) : p.type == kShop ? 3000 + rng.bounded(20000) : 1250;
            // About nine in ten homes and shops have a water meter; about eight in ten homes have
            // an electric meter.
            p.water = p.type != kPark && rng.bounded(10) != 0;
            p.electric = p.type == kHome && rng.bounded(10) < 8;
            // The first dash-separated part, for example "2" from "2-1-0202" and "S1" from
            // "S1-017". It is used as the print page and as the start of the meter group.
            const QString building = p.code.section(QLatin1Char('-'), 0, 0);
            if (!realty.add({p.code, p.type, p.floor, yuan(p.areaCentiM2), start, start, QStringLiteral("管理员"), building}))
                return fail(realty);
            // A surname followed by one or two given characters; a coin draw decides whether there
            // is a second one.
            const QString name = surnames.at(rng.bounded(surnames.size())) + given.at(rng.bounded(given.size())) + (rng.bounded(2) ? given.at(rng.bounded(given.size())) : QStringLiteral(""));
            if (!customer.add({p.code, name, QStringLiteral("身份证"), QStringLiteral("1101011980%1").arg(i, 8, 10, QLatin1Char('0')),
                               QStringLiteral("139%1").arg(rng.bounded(100000000), 8, 10, QLatin1Char('0'))}))
                return fail(customer);
            // Building plus unit, for example index 605 gives "2-1". Shops and parking get units
            // too.
            const QString group = QStringLiteral("%1-%2").arg(building).arg(i % 600 / 100 + 1);
            // The sort number is the index padded to six digits, so a property's water and
            // electric meters share it.
            if (p.water && !meter.add({p.code, QStringLiteral("水表"), QStringLiteral(""), group, QStringLiteral("Y"), QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))}))
                return fail(meter);
            if (p.electric && !meter.add({p.code, QStringLiteral("电表"), QStringLiteral(""), group, QStringLiteral("Y"), QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))}))
                return fail(meter);
        }
        // Idle properties: homes registered at the start, without meters, never charged (drawn
        // apart, so that the other rows are those of a site without them).
        QRandomGenerator idleRng(o.seed + 1);
        // Indices continue after o.properties, so idle codes never repeat a charged property's
        // code. The area draw uses the home range for every type.
        for (int i = o.properties; i < o.properties + o.idle; ++i) {
            const QString code = propertyCode(i);
            if (!realty.add({code, typeOf(i), typeOf(i) == kHome ? ((i % 600) % 100) / 4 + 1 : 1,
                             yuan(6000 + idleRng.bounded(9000)), start, start, QStringLiteral("管理员"),
                             code.section(QLatin1Char('-'), 0, 0)}))
                return fail(realty);
            if (!customer.add({code, surnames.at(idleRng.bounded(surnames.size())) + given.at(idleRng.bounded(given.size())),
                               QStringLiteral("身份证"), QStringLiteral("1101011990%1").arg(i, 8, 10, QLatin1Char('0')),
                               QStringLiteral("138%1").arg(idleRng.bounded(100000000), 8, 10, QLatin1Char('0'))}))
                return fail(customer);
        }
        // Realty, customer and meter are flushed before any business rows, so all parent rows are
        // in place first.
        if (!realty.flush())
            return fail(realty);
        if (!customer.flush())
            return fail(customer);
        if (!meter.flush())
            return fail(meter);

        // ---- businesses, readings, prepayments, deposits, log ----
        BulkInsert money(db, QStringLiteral("money"), {QStringLiteral("收取日期"), QStringLiteral("流水号"), QStringLiteral("金额"), QStringLiteral("业务类型"), QStringLiteral("房产编号"), QStringLiteral("收取人"), QStringLiteral("删除时间"), QStringLiteral("删除人"), QStringLiteral("删除原因")}, &rows);
        BulkInsert feelist(db, QStringLiteral("feelist"), {QStringLiteral("房产编号"), QStringLiteral("费用名称"), QStringLiteral("费用金额"), QStringLiteral("优惠金额"), QStringLiteral("收取日期"), QStringLiteral("流水号"), QStringLiteral("计费日期"), QStringLiteral("数量")}, &rows);
        BulkInsert readings(db, QStringLiteral("meterbalance"), {QStringLiteral("房产编号"), QStringLiteral("仪表名称"), QStringLiteral("安装位置"), QStringLiteral("抄表日期"), QStringLiteral("表显数字"), QStringLiteral("用量"), QStringLiteral("费率"), QStringLiteral("附加费率"), QStringLiteral("费用金额"), QStringLiteral("附加金额"), QStringLiteral("抄表员工"), QStringLiteral("抄表方式"), QStringLiteral("收取日期"), QStringLiteral("流水号")}, &rows);
        BulkInsert precharge(db, QStringLiteral("precharge"), {QStringLiteral("房产编号"), QStringLiteral("费用名称"), QStringLiteral("收取日期"), QStringLiteral("流水号"), QStringLiteral("收取金额"), QStringLiteral("扣费金额"), QStringLiteral("余额")}, &rows);
        BulkInsert deposit(db, QStringLiteral("deposit"), {QStringLiteral("收取日期"), QStringLiteral("流水号收"), QStringLiteral("项目名称"), QStringLiteral("押金金额"), QStringLiteral("房产编号"), QStringLiteral("客户姓名"), QStringLiteral("客户电话"), QStringLiteral("备注"), QStringLiteral("退还日期"), QStringLiteral("流水号退")}, &rows);
        BulkInsert log(db, QStringLiteral("log"), {QStringLiteral("日期"), QStringLiteral("用户"), QStringLiteral("模块"), QStringLiteral("描述")}, &rows);
        static const QStringList cashiers = {QStringLiteral("收费员甲"), QStringLiteral("收费员乙"), QStringLiteral("收费员丙")};
        static const QStringList reasons = {QStringLiteral("错误收取"), QStringLiteral("客户撤销"), QStringLiteral("业务测试")};
        // One counter for the whole site: serials on a shared day keep rising across properties,
        // in the order properties are generated.
        Numbers numbers;
        // The day as yyMMdd followed by the serial padded to four digits, so serial 12 ends in
        // "0012".
        auto numberText = [](const QDate &d, int serial) { return d.toString(QStringLiteral("yyMMdd")) + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0')); };
        // Writes one money row and one log row. The time is 8:00 plus serial × 7 seconds modulo
        // ten hours, so serial 3 gives 08:00:21. The cashier and the deletion reason rotate with
        // the serial. A deleted business also gets its deletion time, user and reason 600 s later,
        // plus a second log row naming the number. Returns false at the first failing add.
        auto addBusiness = [&](const QDate &day, int serial, qint64 cents, const QString &type, const QString &code, bool deleted, const QString &text) {
            const QString cashier = cashiers.at(serial % cashiers.size());
            const QDateTime at(day, QTime(8, 0).addSecs(serial * 7 % 36000));
            return money.add({day, serial, cents, type, code, cashier,
                              deleted ? QVariant(at.addSecs(600)) : QVariant(), deleted ? QVariant(cashier) : QVariant(),
                              deleted ? QVariant(reasons.at(serial % reasons.size())) : QVariant()})
                   && log.add({at, cashier, type, text})
                   && (!deleted || log.add({at.addSecs(600), cashier, type, QStringLiteral("删除№%1号业务").arg(numberText(day, serial))}));
        };

        for (int i = 0; i < o.properties; ++i) {
            const Property &p = props.at(i);
            // Monthly readings on the 20th: water and electricity.
            struct Reading { QDate day; int value; int usage; qint64 cents; qint64 surcharge; };
            QList<Reading> water, electric;
            int wv = rng.bounded(500), ev = rng.bounded(3000);
            for (int m = 0; m < o.years * 12; ++m) {
                // start plus m months plus 19 days, which is the 20th of each month.
                const QDate day = start.addMonths(m).addDays(19);
                if (p.water) {
                    const int u = 5 + rng.bounded(20);
                    wv += u;
                    water << Reading{day, wv, u, (u * rateAt(QStringLiteral("水费"), p.type, p.floor, day) + 5) / 10, (u * 800 + 5) / 10};
                }
                if (p.electric) {
                    const int u = 80 + rng.bounded(300);
                    ev += u;
                    electric << Reading{day, ev, u, (u * rateAt(QStringLiteral("电费"), p.type, p.floor, day) + 5) / 10, 0};
                }
            }
            // Yearly fee business in January: the year's 物业费 and 卫生费, last year's water.
            QHash<int, QPair<QDate, int>> yearBusiness;
            qint64 balance = 0;
            QDate lastPrepay;
            int lastPrepaySerial = 0;
            for (int y = 0; y < o.years; ++y) {
                const int year = firstYear + y;
                // A January day from the 2nd to the 28th, which varies with the property and the
                // year.
                const QDate day(year, 1, 2 + (i * 7 + y) % 27);
                const int serial = numbers.next(day);
                // About one yearly business in a hundred is deleted. Its serial is still used, but
                // it gets no feelist rows and no yearBusiness entry, so the water readings it
                // would have charged stay uncharged.
                const bool deleted = rng.bounded(100) == 0;
                const QDate from(year, 1, 1);
                qint64 total = 0;
                QList<QVariantList> items;
                // Area in hundredths of m² × rate in thousandths × 12 months gives
                // hundred-thousandths of a yuan; dividing by 1000 with +500 rounds to cents. For
                // example, 8000 × 1200 × 12 = 115,200,000, which gives 115200 cents (1152.00
                // yuan).
                const qint64 area = (p.areaCentiM2 * rateAt(QStringLiteral("物业费"), p.type, p.floor, from) * 12 + 500) / 1000;
                items << QVariantList{p.code, QStringLiteral("物业费"), area, QVariant(), day, serial, from.addYears(1), QStringLiteral("12.00")};
                total += area;
                // The monthly rate in thousandths × 12 / 10 gives cents; 10000 gives 12000.
                // Parking rates are 0, so parking gets no 卫生费 item.
                const qint64 hygiene = rateAt(QStringLiteral("卫生费"), p.type, p.floor, from) * 12 / 10;
                if (hygiene > 0) {
                    items << QVariantList{p.code, QStringLiteral("卫生费"), hygiene, QVariant(), day, serial, from.addYears(1), QStringLiteral("12.00")};
                    total += hygiene;
                }
                // Only the previous year's readings are billed. In the first year there are none,
                // so the first yearly business has no water item.
                qint64 waterCents = 0;
                int waterUsage = 0;
                for (const Reading &r : qAsConst(water))
                    if (r.day.year() == year - 1) {
                        waterCents += r.cents + r.surcharge;
                        waterUsage += r.usage;
                    }
                if (waterUsage > 0) {
                    items << QVariantList{p.code, QStringLiteral("水费"), waterCents, QVariant(), day, serial, QDate(1000, 1, 1), waterUsage};
                    total += waterCents;
                }
                // The money row is written even for a deleted business; only its items and its
                // place in yearBusiness are left out.
                if (!deleted) {
                    for (const QVariantList &item : qAsConst(items))
                        if (!feelist.add(item))
                            return fail(feelist);
                    yearBusiness.insert(year, {day, serial});
                }
                if (!addBusiness(day, serial, total, QStringLiteral("收费"), p.code, deleted,
                                 QStringLiteral("收取%1,№%2,物业费,卫生费,计%3").arg(p.code, numberText(day, serial), yuan(total))))
                    return fail(money);
                // The agent fee on three homes in ten.
                if (p.type == kHome && i % 10 < 3) {
                    // The day after the yearly business. Its serial is drawn from that day's
                    // counter, which other properties' businesses also use.
                    const QDate agentDay = day.addDays(1);
                    const int s = numbers.next(agentDay);
                    // The yearly rate in thousandths / 10 gives cents; 300000 gives 30000 cents
                    // (300.00 yuan).
                    const qint64 cents = rateAt(QStringLiteral("有线电视"), p.type, p.floor, from) / 10;
                    if (!feelist.add({p.code, QStringLiteral("有线电视"), cents, QVariant(), agentDay, s, from.addYears(1), QStringLiteral("1.00")}))
                        return fail(feelist);
                    if (!addBusiness(agentDay, s, cents, QStringLiteral("代收"), p.code, false,
                                     QStringLiteral("收取%1,№%2,有线电视,计%3").arg(p.code, numberText(agentDay, s), yuan(cents))))
                        return fail(money);
                }
                // Electricity prepaid twice a year; each prepayment deducts the half year's readings.
                if (p.electric) {
                    for (int half = 0; half < 2; ++half) {
                        // January and July, on day 5 to 24 depending on the index.
                        const QDate pday(year, 1 + half * 6, 5 + i % 20);
                        const int s = numbers.next(pday);
                        // The first half of the first year opens the balance with 100.00 to 500.00
                        // yuan, dated start with serial 0, before the first prepayment is added.
                        if (y == 0 && half == 0) {
                            balance = 10000 * (1 + rng.bounded(5));
                            if (!precharge.add({p.code, QStringLiteral("电费"), start, 0, balance, 0, balance}))
                                return fail(precharge);
                        }
                        qint64 deducted = 0;
                        // Takes readings before this prepayment and on or after the previous one.
                        // lastPrepay carries over from year to year, so every reading is deducted
                        // at most once.
                        for (const Reading &r : qAsConst(electric))
                            if (r.day < pday && (!lastPrepay.isValid() || r.day >= lastPrepay))
                                deducted += r.cents;
                        // Rounds the deduction up to whole hundreds of yuan and adds one more
                        // hundred, so the balance always grows. For example, 23456 cents gives
                        // 40000, and 0 gives 10000.
                        const qint64 paid = ((deducted + 9999) / 10000 + 1) * 10000;
                        balance += paid - deducted;
                        if (!precharge.add({p.code, QStringLiteral("电费"), pday, s, paid, deducted, balance}))
                            return fail(precharge);
                        // The same readings as in the deduction are written as charged by this
                        // prepayment's date and serial.
                        for (const Reading &r : qAsConst(electric))
                            if (r.day < pday && (!lastPrepay.isValid() || r.day >= lastPrepay))
                                if (!readings.add({p.code, QStringLiteral("电表"), QStringLiteral(""), r.day, r.value, r.usage, rateText(rateAt(QStringLiteral("电费"), p.type, p.floor, r.day)), QVariant(), r.cents, QVariant(), QStringLiteral("抄表员"), QStringLiteral("抄表"), pday, s}))
                                    return fail(readings);
                        if (!addBusiness(pday, s, paid, QStringLiteral("预存"), p.code, false,
                                         QStringLiteral("预存%1,№%2,收取%3元,扣费%4元").arg(p.code, numberText(pday, s), yuan(paid), yuan(deducted))))
                            return fail(money);
                        // Updated only after its readings are written; the next prepayment's
                        // window starts here.
                        lastPrepay = pday;
                        lastPrepaySerial = s;
                    }
                }
            }
            Q_UNUSED(lastPrepaySerial);
            // Electricity readings after the last prepayment stay uncharged, with the rate and
            // amount the reading desk computed (a prepayment deducts them).
            for (const Reading &r : qAsConst(electric))
                if (lastPrepay.isValid() && r.day >= lastPrepay)
                    if (!readings.add({p.code, QStringLiteral("电表"), QStringLiteral(""), r.day, r.value, r.usage,
                                       rateText(rateAt(QStringLiteral("电费"), p.type, p.floor, r.day)), QVariant(), r.cents,
                                       QVariant(), QStringLiteral("抄表员"), QStringLiteral("抄表"), QVariant(), QVariant()}))
                        return fail(readings);
            // Water readings, with their amounts and surcharges as read: charged by the next
            // January's business when it stands.
            for (const Reading &r : qAsConst(water)) {
                // Looks up the next January's business. A missing one (last year or deleted) gives
                // a default pair with an invalid date, and the reading is written uncharged.
                const auto charged = yearBusiness.value(r.day.year() + 1);
                const bool isCharged = charged.first.isValid();
                if (!readings.add({p.code, QStringLiteral("水表"), QStringLiteral(""), r.day, r.value, r.usage,
                                   rateText(rateAt(QStringLiteral("水费"), p.type, p.floor, r.day)), QStringLiteral("0.800"),
                                   r.cents, r.surcharge, QStringLiteral("抄表员"), QStringLiteral("抄表"),
                                   isCharged ? QVariant(charged.first) : QVariant(), isCharged ? QVariant(charged.second) : QVariant()}))
                    return fail(readings);
            }
            // A renovation deposit on one property in twenty, most of them refunded later.
            if (i % 20 == 7) {
                const QDate day = start.addDays(i % (o.years * 300));
                const int s = numbers.next(day);
                const qint64 cents = 200000;
                // Only index 7 modulo 60 keeps its deposit, so two of every three deposits are
                // refunded, 60 days later, as a negative business.
                const bool refunded = i % 60 != 7;
                QVariant refundDay, refundSerial;
                const QString name = QStringLiteral("装修押金");
                if (!addBusiness(day, s, cents, QStringLiteral("押收"), p.code, false,
                                 QStringLiteral("收取№%1，%2%3%4元").arg(numberText(day, s), p.code, name, yuan(cents))))
                    return fail(money);
                if (refunded) {
                    const QDate rday = day.addDays(60);
                    const int rs = numbers.next(rday);
                    refundDay = rday;
                    refundSerial = rs;
                    if (!addBusiness(rday, rs, -cents, QStringLiteral("押退"), p.code, false,
                                     QStringLiteral("№%1，退还№%2-%3-%4元").arg(numberText(rday, rs), numberText(day, s), p.code, yuan(cents))))
                        return fail(money);
                }
                // The deposit row goes in after its business rows and carries the refund's day and
                // serial only when a refund was made.
                if (!deposit.add({day, s, name, cents, p.code, QStringLiteral("业主"), QStringLiteral("13900000000"), QVariant(), refundDay, refundSerial}))
                    return fail(deposit);
            }
        }
        // Sends whatever each business insert still holds below a full chunk.
        for (BulkInsert *b : {&money, &feelist, &readings, &precharge, &deposit, &log})
            if (!b->flush())
                return fail(*b);
    }
    // Runs after the block above has destroyed the connection's objects.
    QSqlDatabase::removeDatabase(connection);
    result.ok = true;
    result.milliseconds = timer.elapsed();
    return result;
}

// Opens an existing site database as the default connection instead of generating one.
bool useSite(const QString &siteDb, QString *error)
{
    if (siteDb.isEmpty()) {
        *error = QStringLiteral("no site database named (--site)");
        return false;
    }
    if (!TestDb::openDefault(siteDb, error))
        return false;
    ::siteDb = siteDb;
    ::companyDb = siteDb.section(QLatin1Char('!'), 0, 1);
    // The user, rank and working date are fixed values, the same on every call.
    curUser = QStringLiteral("管理员");
    userRank = 102;
    workDate = QDate(2026, 3, 15);
    return true;
}

} // namespace SiteGen
