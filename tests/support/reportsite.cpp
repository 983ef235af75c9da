/*
 * Builds a report fixture on SiteFixture with prefix "rp": realty types, fee types and rates, five
 * realties with their customers, charges, meter readings, prepayments, deposits and log rows, all
 * inserted by the constructor. The first failing insert is kept in m_buildError and makes every
 * later insert skip, so one cause is reported. run() executes a statement through
 * AccountViewSql::exec on the default connection and flattens each row to a line of text for
 * comparing.
 */
#include "reportsite.h"

#include "foundation/appstate.h"
#include "connection/sqlnames.h"
#include "reports/accountviewsql.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {
// Column name used by most rows below, kept once so its spelling is the same everywhere.
const QString N = QStringLiteral("房产编号");
}

bool ReportSite::add(const QString &table, const Row &row)
{
    // Once an insert has failed, every later add() is skipped and returns false, so m_buildError
    // keeps the first failure.
    if (!m_buildError.isEmpty())
        return false;
    if (!insert(table, row)) {
        // The message names the table first, as "feelist: " followed by the insert's error.
        m_buildError = table + QStringLiteral(": ") + error();
        return false;
    }
    return true;
}

bool ReportSite::charge(const QString &code, const QString &fee, const QDate &taken, int serial,
                        const QDate &nextUnpaid, double months, int cents)
{
    // Several fee lines may share one payment: money gets a row only for a (收取日期, 流水号) pair not
    // yet there, holding the amount of the first charge. So 1-1-101's 物业费 and 卫生费 on 2026-01-10
    // with serial 9 make one money row and two feelist rows.
    if (!value(QStringLiteral("SELECT 1 FROM `money` WHERE `收取日期`=? AND `流水号`=?"), {taken, serial}).isValid())
        add(QStringLiteral("money"), {{QStringLiteral("收取日期"), taken}, {QStringLiteral("流水号"), serial},
                                      {QStringLiteral("金额"), cents}, {QStringLiteral("业务类型"), QStringLiteral("收费")},
                                      {N, code}, {QStringLiteral("收取人"), curUser}});
    // The result is the feelist insert's only; a failed money insert shows in m_buildError and
    // makes this add() skip too.
    return add(QStringLiteral("feelist"), {{N, code}, {QStringLiteral("费用名称"), fee},
                                           {QStringLiteral("费用金额"), cents},
                                           {QStringLiteral("收取日期"), taken}, {QStringLiteral("流水号"), serial},
                                           {QStringLiteral("计费日期"), nextUnpaid},
                                           {QStringLiteral("数量"), months}});
}

ReportSite::ReportSite() : SiteFixture(QStringLiteral("rp"))
{
    // Nothing is inserted when the base fixture is not usable.
    if (!ok())
        return;
    // Cleared and refilled so each meter name maps to the fee type that names that meter in the
    // fee types below.
    meterFeeMap.clear();
    meterFeeMap.insert(QStringLiteral("水表"), QStringLiteral("水费"));
    meterFeeMap.insert(QStringLiteral("电表"), QStringLiteral("电费"));

    // Both realty types share one coding rule; every realty code below has its three
    // dash-separated parts.
    const QString rule = QStringLiteral("楼号-单元-房号");
    add(QStringLiteral("realtype"), {{QStringLiteral("房产类型"), QStringLiteral("住宅")},
                                     {QStringLiteral("编码规则"), rule}, {QStringLiteral("序号"), 1}});
    add(QStringLiteral("realtype"), {{QStringLiteral("房产类型"), QStringLiteral("商铺")},
                                     {QStringLiteral("编码规则"), rule}, {QStringLiteral("序号"), 2}});

    // A null meter marks a fee not read from a meter: for those both 仪表名称 and 收取方式 are stored as
    // NULL, while metered fees get 预存扣费.
    struct Fee { const char *name, *method, *meter; int order; };
    const Fee fees[] = {{"物业费", "面积", nullptr, 1}, {"卫生费", "按户", nullptr, 2},
                        {"商铺卫生费", "按户", nullptr, 3}, {"水费", "仪表", "水表", 4},
                        {"电费", "仪表", "电表", 5}};
    for (const Fee &f : fees) {
        add(QStringLiteral("feetype"), {{QStringLiteral("费用名称"), QString::fromUtf8(f.name)},
                                        {QStringLiteral("计费方式"), QString::fromUtf8(f.method)},
                                        {QStringLiteral("仪表名称"), f.meter ? QVariant(QString::fromUtf8(f.meter)) : QVariant()},
                                        {QStringLiteral("收取方式"), f.meter ? QVariant(QStringLiteral("预存扣费")) : QVariant()},
                                        {QStringLiteral("启用"), QStringLiteral("Y")},
                                        {QStringLiteral("顺序"), f.order},
                                        {QStringLiteral("欠费提醒"), QStringLiteral("Y")},
                                        {QStringLiteral("费用性质"), QStringLiteral("常规")},
                                        {QStringLiteral("保留小数"), 2},
                                        {QStringLiteral("计量单位"), QStringLiteral("月")}});
    }
    struct Rate { const char *type, *fee; };
    // 商铺 carries 商铺卫生费 in place of 卫生费 and has no 电费 rate.
    const Rate rates[] = {{"住宅", "物业费"}, {"商铺", "物业费"}, {"住宅", "卫生费"}, {"商铺", "商铺卫生费"},
                          {"住宅", "水费"}, {"商铺", "水费"}, {"住宅", "电费"}};
    for (const Rate &r : rates)
        add(QStringLiteral("feerate"), {{QStringLiteral("房产类型"), QString::fromUtf8(r.type)},
                                        {QStringLiteral("费用名称"), QString::fromUtf8(r.fee)},
                                        {QStringLiteral("要求楼层"), 0}, {QStringLiteral("日期"), QDate(2024, 1, 1)},
                                        {QStringLiteral("费率"), 1.5}});
    // A second rate version of one fee: a type carries a fee once, whatever its versions.
    add(QStringLiteral("feerate"), {{QStringLiteral("房产类型"), QStringLiteral("住宅")},
                                    {QStringLiteral("费用名称"), QStringLiteral("物业费")},
                                    {QStringLiteral("要求楼层"), 0}, {QStringLiteral("日期"), QDate(2025, 7, 1)},
                                    {QStringLiteral("费率"), 1.8}});

    // A null start date is stored as NULL and a null name adds no customer, so 1-1-103 has
    // neither; 2-1-102 starts in April 2026.
    struct Realty { const char *code, *type; QDate start; const char *name; };
    const Realty realties[] = {{"1-1-101", "住宅", QDate(2025, 1, 1), "张三"},
                               {"1-1-102", "住宅", QDate(2025, 1, 1), "李四"},
                               {"1-1-103", "住宅", QDate(), nullptr},
                               {"2-1-101", "商铺", QDate(2025, 6, 1), "王五"},
                               {"2-1-102", "商铺", QDate(2026, 4, 1), "赵六"}};
    for (const Realty &r : realties) {
        add(QStringLiteral("realty"), {{N, QString::fromUtf8(r.code)}, {QStringLiteral("房产类型"), QString::fromUtf8(r.type)},
                                       {QStringLiteral("楼层"), 1}, {QStringLiteral("计费面积"), 100},
                                       {QStringLiteral("起费日期"), r.start.isValid() ? QVariant(r.start) : QVariant()}});
        // A customer's phone is 138000 followed by the code without dashes, so 1-1-101 gets
        // 13800011101.
        if (r.name)
            add(QStringLiteral("customer"), {{N, QString::fromUtf8(r.code)}, {QStringLiteral("客户姓名"), QString::fromUtf8(r.name)},
                                             {QStringLiteral("电话号码"), QStringLiteral("138000") + QString::fromUtf8(r.code).remove('-')}});
    }

    // 物业费: 1-1-101 twice on one day (serial 9 for the second half of 2025, serial 10 for the
    // first half of 2026); 1-1-102 from March to May 2026; 2-1-101 a year from December 2025
    // and then December 2026.
    charge(QStringLiteral("1-1-101"), QStringLiteral("物业费"), QDate(2026, 1, 10), 9, QDate(2026, 1, 1), 6);
    charge(QStringLiteral("1-1-101"), QStringLiteral("物业费"), QDate(2026, 1, 10), 10, QDate(2026, 7, 1), 6);
    charge(QStringLiteral("1-1-102"), QStringLiteral("物业费"), QDate(2026, 3, 5), 1, QDate(2026, 6, 1), 3);
    charge(QStringLiteral("2-1-101"), QStringLiteral("物业费"), QDate(2025, 12, 5), 3, QDate(2026, 12, 1), 12);
    charge(QStringLiteral("2-1-101"), QStringLiteral("物业费"), QDate(2026, 3, 6), 2, QDate(2027, 1, 1), 1);
    // 卫生费: 1-1-101 paid for January 2026 only.
    charge(QStringLiteral("1-1-101"), QStringLiteral("卫生费"), QDate(2026, 1, 10), 9, QDate(2026, 2, 1), 1, 1000);

    // Meters and readings (cents): 水费 in February and March, 电费 in March.
    auto meter = [&](const char *code, const char *name) {
        // 2-1-102 gets no meter although it has 水费 prepayments below.
        add(QStringLiteral("meter"), {{N, QString::fromUtf8(code)}, {QStringLiteral("仪表名称"), QString::fromUtf8(name)}});
    };
    meter("1-1-101", "水表");
    meter("1-1-102", "水表");
    meter("2-1-101", "水表");
    meter("1-1-101", "电表");
    auto reading = [&](const char *code, const char *name, const QDate &date, int cents, QVariant extra,
                       QVariant taken, QVariant serial) {
        // 表显数字 and 用量 are the same in every reading; only the amount, the extra amount and the
        // payment (date and serial, NULL while unpaid) vary.
        add(QStringLiteral("meterbalance"), {{N, QString::fromUtf8(code)}, {QStringLiteral("仪表名称"), QString::fromUtf8(name)},
                                             {QStringLiteral("抄表日期"), date}, {QStringLiteral("表显数字"), 100},
                                             {QStringLiteral("用量"), 10}, {QStringLiteral("费用金额"), cents},
                                             {QStringLiteral("附加金额"), extra},
                                             {QStringLiteral("收取日期"), taken}, {QStringLiteral("流水号"), serial}});
    };
    reading("1-1-101", "水表", QDate(2026, 2, 20), 3000, QVariant(), QVariant(), QVariant());
    reading("1-1-101", "水表", QDate(2026, 3, 20), 2000, 500, QVariant(), QVariant());
    // This paid reading has the same date and serial as 1-1-102's 物业费 charge of 2026-03-05.
    reading("1-1-102", "水表", QDate(2026, 2, 20), 1800, QVariant(), QDate(2026, 3, 5), 1);
    reading("1-1-102", "水表", QDate(2026, 3, 20), 1500, QVariant(), QVariant(), QVariant());
    reading("2-1-101", "水表", QDate(2026, 3, 20), 120000, QVariant(), QDate(2026, 3, 25), 5);
    reading("1-1-101", "电表", QDate(2026, 3, 20), 1000, QVariant(), QVariant(), QVariant());

    // Prepayments (cents).
    auto pre = [&](const char *code, const char *fee, const QDate &date, int serial, int paid, int deducted, int balance) {
        add(QStringLiteral("precharge"), {{N, QString::fromUtf8(code)}, {QStringLiteral("费用名称"), QString::fromUtf8(fee)},
                                          {QStringLiteral("收取日期"), date}, {QStringLiteral("流水号"), serial},
                                          {QStringLiteral("收取金额"), paid}, {QStringLiteral("扣费金额"), deducted},
                                          {QStringLiteral("余额"), balance}});
    };
    // The balance runs on per realty and fee: 1-1-101's 水费 is 8000, then 8000 + 2000 = 10000, then
    // 10000 − 4000 deducted = 6000.
    pre("1-1-101", "水费", QDate(2026, 1, 5), 2, 8000, 0, 8000);
    pre("1-1-101", "水费", QDate(2026, 3, 1), 3, 2000, 0, 10000);
    pre("1-1-101", "水费", QDate(2026, 3, 1), 4, 0, 4000, 6000);
    pre("2-1-101", "水费", QDate(2026, 2, 1), 1, 5000, 0, 5000);
    pre("2-1-102", "水费", QDate(2026, 2, 10), 1, 3000, 0, 3000);
    // A negative payment lowers the balance: 3000 − 1000 = 2000.
    pre("2-1-102", "水费", QDate(2026, 3, 10), 2, -1000, 0, 2000);
    pre("1-1-101", "电费", QDate(2026, 4, 1), 1, 123456, 0, 123456);

    // Deposits (cents): one held, one refunded in March, one taken in February and refunded in
    // March.
    auto deposit = [&](const QDate &taken, int serial, const char *item, int cents, const char *code,
                       QVariant back, QVariant backSerial) {
        add(QStringLiteral("deposit"), {{QStringLiteral("收取日期"), taken}, {QStringLiteral("流水号收"), serial},
                                        {QStringLiteral("项目名称"), QString::fromUtf8(item)},
                                        {QStringLiteral("押金金额"), cents}, {N, QString::fromUtf8(code)},
                                        {QStringLiteral("客户姓名"), QStringLiteral("张三")},
                                        {QStringLiteral("退还日期"), back}, {QStringLiteral("流水号退"), backSerial}});
    };
    // Serial 1 appears twice, on different days; a refunded deposit carries its refund date and
    // serial, the held one NULL for both.
    deposit(QDate(2026, 3, 1), 1, "装修押金", 123450, "1-1-101", QVariant(), QVariant());
    deposit(QDate(2026, 3, 2), 2, "钥匙押金", 10000, "1-1-102", QDate(2026, 3, 10), 3);
    deposit(QDate(2026, 2, 1), 1, "装修押金", 50000, "2-1-101", QDate(2026, 3, 5), 2);

    // Logs: the site's and the company's.
    auto log = [&](const QString &db, const QDateTime &at, const QString &text) {
        // Logs go through exec() into the log table of the given database rather than through
        // add(), so the guard against an earlier failure is repeated here.
        if (!m_buildError.isEmpty())
            return;
        if (!exec(QStringLiteral("INSERT INTO %1 (`日期`,`用户`,`模块`,`描述`) VALUES (?,?,?,?)")
                      .arg(sqlIdent(db, QStringLiteral("log"))),
                  {at, QStringLiteral("测试员"), QStringLiteral("收费"), text}))
            m_buildError = QStringLiteral("log: ") + error();
    };
    // The times test day edges, 23:59:59 on the 15th and midnight on the 16th; then a text with a
    // percent sign and a row a year earlier; the last row goes to the company database.
    log(siteDb(), QDateTime(QDate(2026, 3, 15), QTime(23, 59, 59)), QStringLiteral("收费 1-1-101 流水号10"));
    log(siteDb(), QDateTime(QDate(2026, 3, 16), QTime(0, 0, 0)), QStringLiteral("收费 1-1-102 次日"));
    log(siteDb(), QDateTime(QDate(2026, 3, 10), QTime(8, 0, 0)), QStringLiteral("预存 2-1-102 退款 50%"));
    log(siteDb(), QDateTime(QDate(2025, 3, 14), QTime(12, 0, 0)), QStringLiteral("一年前的一天"));
    log(companyDb(), QDateTime(QDate(2026, 3, 12), QTime(9, 0, 0)), QStringLiteral("登录 公司"));
}

QStringList ReportSite::run(const SqlStatement &statement)
{
    // Runs on the default connection; a failing exec yields a single line, "ERROR: " and the
    // message, in place of rows.
    QSqlQuery q(QSqlDatabase::database());
    QString error;
    if (!AccountViewSql::exec(q, statement, &error))
        return {QStringLiteral("ERROR: ") + error};
    QStringList out;
    while (q.next()) {
        QStringList cells;
        for (int c = 0; c < q.record().count(); ++c) {
            const QVariant v = q.value(c);
            // NULL becomes "<null>", dates are written yyyy-MM-dd and other values use toString();
            // a row's cells are joined with '|'.
            if (v.isNull())
                cells << QStringLiteral("<null>");
            else if (v.type() == QVariant::Date)
                cells << v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            else
                cells << v.toString();
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}
