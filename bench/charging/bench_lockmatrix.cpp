// Which saves wait for which: one save (A) of one property is held open right before its COMMIT
// while another save (B) runs on a second connection, with a lock wait of one second, on
// another property (or, with --same, on the same one). Every pair gets a fresh site. Prints a
// Markdown table: a row per A, a column per B, "wait" when B waited for A (and gave up after
// the second), "·" when it went through, "refused" when its own check refused it.
//
//   bench_charging_lockmatrix [--same] [--only A] [--verbose]
//
// The two properties are neighbours in every table's key order (5-1-0101 and 5-1-0102), each
// with a customer, a water meter (in the reading groups 一组 and 二组: a 录入 of 水表 on the other
// property is one of another group) and an electricity meter, both
// opened on 2025-12-31 with an opening prepayment of 水费, and no business yet.
#include "seededsite.h"
#include "testdb.h"
#include "testenv.h"

#include "charging/businesswriter.h"
#include "charging/depositbusiness.h"
#include "charging/feeloadsql.h"
#include "charging/feesaveplan.h"
#include "charging/prechargerules.h"
#include "foundation/appstate.h"
#include "foundation/transactionrunner.h"
#include "meters/meterimport.h"
#include "meters/metermanage.h"
#include "meters/meterrules.h"
#include "meters/readingbook.h"
#include "property/customerchange.h"
#include "property/feetyperules.h"
#include "property/pauserules.h"
#include "property/realtyimportrules.h"
#include "property/realtyregistsave.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <functional>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

const QString propertyA = QStringLiteral("5-1-0101");
const QString propertyB = QStringLiteral("5-1-0102");
const QDate day(2026, 3, 15);

// What a save came to.
struct Outcome
{
    bool ok = false;
    bool waited = false;   // gave up waiting for a lock (1205)
    QString message;
};

Outcome outcomeOf(const TxResult &r)
{
    Outcome o;
    o.ok = r.ok;
    o.waited = !r.ok && r.error.nativeErrorCode() == QLatin1String("1205");
    o.message = r.message;
    return o;
}

Outcome outcomeOf(const BusinessResult &r)
{
    Outcome o = outcomeOf(r.tx);
    o.ok = r.ok;
    if (!r.ok && r.message.contains(QStringLiteral("等待超时")))
        o.waited = true;
    if (!r.ok)
        o.message = r.message;
    return o;
}

// The seeded site with the two neighbours and two fee types nothing uses.
bool seed(SeededSite &site)
{
    const auto s = [](const char *t) { return QString::fromUtf8(t); };
    bool ok = site.ok() && site.addPauseList();
    int k = 0;
    for (const QString &code : {propertyA, propertyB}) {
        const QString group = k++ == 0 ? s("一组") : s("二组");
        ok = ok && site.insert(s("realty"), {{s("房产编号"), code}, {s("房产类型"), s("住宅")}, {s("楼层"), 1},
                                             {s("计费面积"), s("80.00")}, {s("起费日期"), s("2026-01-01")},
                                             {s("银行代收"), s("关")}});
        ok = ok && site.insert(s("customer"), {{s("房产编号"), code}, {s("客户姓名"), s("客户") + QString::number(k)}});
        ok = ok && site.insert(s("meter"), {{s("房产编号"), code}, {s("仪表名称"), s("水表")}, {s("安装位置"), s("")},
                                            {s("抄表分组"), group}});
        ok = ok && site.insert(s("meter"), {{s("房产编号"), code}, {s("仪表名称"), s("电表")}, {s("安装位置"), s("")}});
        for (const auto &m : {qMakePair(s("水表"), 100), qMakePair(s("电表"), 1000)})
            ok = ok && site.insert(s("meterbalance"), {{s("房产编号"), code}, {s("仪表名称"), m.first}, {s("安装位置"), s("")},
                                                       {s("抄表日期"), s("2025-12-31")}, {s("表显数字"), m.second},
                                                       {s("抄表方式"), s("登记")}, {s("收取日期"), s("2025-12-31")},
                                                       {s("流水号"), 0}});
        ok = ok && site.insert(s("precharge"), {{s("房产编号"), code}, {s("费用名称"), s("水费")}, {s("收取日期"), s("2025-12-31")},
                                                {s("流水号"), 0}, {s("收取金额"), 5000}, {s("扣费金额"), 0}, {s("余额"), 5000}});
    }
    for (const char *fee : {"甲费", "乙费"})
        ok = ok && site.insert(s("feetype"), {{s("费用名称"), s(fee)}, {s("计费方式"), s("按户")}, {s("启用"), s("Y")},
                                              {s("费用性质"), s("临时")}, {s("保留小数"), 2}});
    return ok;
}

// ---- the saves, each on a connection and a property ----

using Save = std::function<Outcome(const QSqlDatabase &db, const QString &code, int side)>;

Outcome readingEntry(const QSqlDatabase &db, const QString &code, const QString &meter, qint64 previous)
{
    using namespace ReadingBook;
    SaveRequest r;
    r.mode = SaveMode::Entry;
    r.meterName = meter;
    r.date = QDate(2026, 3, 5);
    r.user = QStringLiteral("抄表员");
    r.module = QStringLiteral("抄表计费");
    EditedRow row;
    row.realtyCode = code;
    row.reading = previous + 30;
    row.usage = 30;
    row.rate = QStringLiteral("3.5");
    row.surRate = QStringLiteral("0");
    row.amountCents = 10500;
    row.previousDate = QDate(2025, 12, 31);
    row.previousReading = previous;
    r.rows << row;
    return outcomeOf(ReadingBook::save(db, r));
}

Outcome meterChange(const QSqlDatabase &db, const QString &code)
{
    using namespace MeterManage;
    Request r;
    r.op = Op::Change;
    r.key = {code, QStringLiteral("水表"), QString()};
    r.user = QStringLiteral("管理员");
    r.module = QStringLiteral("仪表管理");
    QList<MeterRules::RateRow> rates;
    MeterRules::loadRates(db, QStringLiteral("水费"), true, &rates);
    Latest shown;
    latestReading(db, r.key, &shown);
    r.shownLatest = shown;
    r.oldFinal = 150;
    r.change = changeRow(r.key, QDate(2026, 3, 10), 150, shown.reading, 0, rates, QStringLiteral("住宅"), 1, 2);
    return outcomeOf(save(db, r).tx);
}

Outcome meterAdd(const QSqlDatabase &db, const QString &code)
{
    using namespace MeterManage;
    Request r;
    r.op = Op::Add;
    r.key = {code, QStringLiteral("电表"), QStringLiteral("阳台")};
    r.newName = QStringLiteral("电表");
    r.newPosition = QStringLiteral("阳台");
    r.openingDate = QDate(2026, 2, 15);
    r.user = QStringLiteral("管理员");
    r.module = QStringLiteral("仪表管理");
    return outcomeOf(save(db, r).tx);
}

Outcome meterImport(const QSqlDatabase &db, const QString &code)
{
    const QMap<QString, QString> fees{{QStringLiteral("水表"), QStringLiteral("水费")},
                                      {QStringLiteral("电表"), QStringLiteral("电费")}};
    const MeterImport::Row row{code, QStringLiteral("电表"), QStringLiteral("车库"), QString(), QStringLiteral("10"),
                               QString(), QString()};
    return outcomeOf(MeterImport::save(db, {row}, fees, day, QStringLiteral("管理员"), QStringLiteral("仪表导入")).tx);
}

Outcome propertyImport(const QSqlDatabase &db, int side)
{
    using namespace RealtyImport;
    const QStringList titles{QStringLiteral("房产编号"), QStringLiteral("房产类型"), QStringLiteral("楼层"),
                             QStringLiteral("计费面积"), QStringLiteral("客户姓名")};
    const QStringList cells{side == 0 ? QStringLiteral("6-1-0101") : QStringLiteral("6-1-0102"), QStringLiteral("住宅"),
                            QStringLiteral("1"), QStringLiteral("60"), QStringLiteral("新客")};
    const RowCheck check = checkRow(cells, Columns::find(titles), readTypeRules(db), QStringLiteral("-"));
    return outcomeOf(save(titles, {cells}, {check}, QStringLiteral("管理员"), QStringLiteral("房产导入"), day, db).tx);
}

Outcome registrationEdit(const QSqlDatabase &db, const QString &code)
{
    using namespace RealtyRegist;
    const QMap<QString, QString> fees{{QStringLiteral("水表"), QStringLiteral("水费")},
                                      {QStringLiteral("电表"), QStringLiteral("电费")}};
    SaveInput in;
    in.mode = Edit;
    in.code = code;
    in.type = QStringLiteral("住宅");
    in.rule = QStringLiteral("栋-单元-室");
    in.separator = QStringLiteral("-");
    in.exists = true;
    in.realtyFields = {{QStringLiteral("楼层"), 1}, {QStringLiteral("计费面积"), QStringLiteral("81.00")},
                       {QStringLiteral("银行代收"), QStringLiteral("关")}};
    in.customerFields = {{QStringLiteral("客户姓名"), QStringLiteral("登记改")}};
    QList<MeterRow> rows;
    QSqlError error;
    loadMeters(code, fees, &rows, &error, db);
    in.meters = rows;
    in.loadedMeters = rows;
    in.loadedCustomer = CustomerChange::customerState(code, db, &in.customerLoaded);
    in.user = QStringLiteral("管理员");
    in.workDate = day;
    in.meterFeeMap = fees;
    in.module = QStringLiteral("房产登记");
    return outcomeOf(save(in, db));
}

Outcome customerChange(const QSqlDatabase &db, const QString &code)
{
    const QStringList loaded = CustomerChange::customerState(code, db);
    return outcomeOf(CustomerChange::save(code, {{QStringLiteral("客户姓名"), QStringLiteral("变更")}}, loaded,
                                          QStringLiteral("管理员"), QStringLiteral("客户信息变更"), db));
}

Outcome suspension(const QSqlDatabase &db, const QString &code)
{
    Pause::Request r;
    r.mode = Pause::ModeAdd;
    r.current = Pause::lookup(code, db);
    r.stateAtStart = r.current.state;
    r.date = QDate(2026, 3, 10);
    r.user = QStringLiteral("管理员");
    r.module = QStringLiteral("暂停与恢复");
    return outcomeOf(Pause::save(r, db));
}

BusinessResult business(const QSqlDatabase &db, const BusinessWriter::Body &guard, const BusinessWriter::Body &body)
{
    BusinessWriter writer(db);
    writer.lockWaitSeconds = 1;
    return writer.save(day, QStringLiteral("yyMMdd"), guard, body);
}

Outcome feeSave(const QSqlDatabase &db, const QString &code)
{
    FeeSave::Loaded loaded;
    loaded.charges = FeeLoad::lastCharges(code, nullptr, db);
    FeeSave::ItemRow row;
    row.name = QStringLiteral("垃圾费");
    row.selected = row.checked = true;
    row.method = QStringLiteral("按户");
    row.nature = QStringLiteral("常规");
    row.start = QDate(2026, 1, 1);
    row.startText = QStringLiteral("2026-01-01");
    row.nextStart = QDate(2026, 2, 1);
    row.quantity = QStringLiteral("1");
    row.amount = QStringLiteral("10.00");
    const FeeSave::Business bus{code, QStringLiteral("收费"), QStringLiteral("收费员"), QStringLiteral("收费中心"), day,
                                QString()};
    const FeeSave::Plan plan = FeeSave::plan({row}, bus, loaded);
    if (!plan.ok)
        return Outcome{false, false, plan.message};
    return outcomeOf(business(
        db, [&](TxContext &tx, const DrawnNumber &n) { return FeeSave::recheck(tx, plan, bus, n); },
        [&](TxContext &tx, const DrawnNumber &n) { return FeeSave::write(tx, n, plan, bus); }));
}

Outcome prepayment(const QSqlDatabase &db, const QString &code)
{
    PreChargeSave::Business bus;
    bus.realtyCode = code;
    bus.user = QStringLiteral("收费员");
    bus.module = QStringLiteral("收费中心");
    bus.workDate = day;
    bus.receivedCents = 10000;
    PreChargeSave::Plan plan;
    plan.ok = true;
    plan.accounts << PreChargeSave::Account{QStringLiteral("水费"), 5000, 10000, 0};
    PreChargeSave::Checked checked;
    return outcomeOf(business(
        db, [&](TxContext &tx, const DrawnNumber &n) { return PreChargeSave::recheck(tx, plan, bus, n, &checked); },
        [&](TxContext &tx, const DrawnNumber &n) { return PreChargeSave::write(tx, n, plan, bus, checked); }));
}

Outcome deposit(const QSqlDatabase &db, const QString &code)
{
    Deposit::Taking t;
    t.itemName = QStringLiteral("装修押金");
    t.amountCents = 50000;
    t.amountText = QStringLiteral("500");
    t.reference = code;
    t.customer = QStringLiteral("业主");
    t.cashier = QStringLiteral("收费员");
    t.module = QStringLiteral("收费中心");
    BusinessWriter writer(db);
    writer.lockWaitSeconds = 1;
    return outcomeOf(Deposit::saveTaking(writer, day, QStringLiteral("yyMMdd"), t));
}

// The fee-type editor's deletion: its guard, then the row's DELETE, as its table model submits
// them (at READ COMMITTED, run again after a lost conflict).
Outcome feeTypeDeletion(const QSqlDatabase &db, int side)
{
    const QString fee = side == 0 ? QStringLiteral("甲费") : QStringLiteral("乙费");
    TransactionRunner runner(db);
    runner.setReadCommitted(true);
    return outcomeOf(runner.runAgainOnConflict([&](TxContext &tx) {
        const QString refusal = FeeTypeRules::checkDeleteInTransaction(tx, {FeeTypeRules::FeeNames{fee, fee, QString(), QString()}});
        if (tx.failed())
            return false;
        if (!refusal.isEmpty()) {
            tx.fail(refusal);
            return false;
        }
        return tx.exec(QStringLiteral("DELETE FROM `feetype` WHERE `费用名称` = ?"), {fee});
    }));
}

struct Kind
{
    QString name;
    Save save;
};

QList<Kind> kinds()
{
    return {
        {QStringLiteral("录入 水表"), [](const QSqlDatabase &db, const QString &code, int) {
             return readingEntry(db, code, QStringLiteral("水表"), 100);
         }},
        {QStringLiteral("录入 电表"), [](const QSqlDatabase &db, const QString &code, int) {
             return readingEntry(db, code, QStringLiteral("电表"), 1000);
         }},
        {QStringLiteral("仪表更换"), [](const QSqlDatabase &db, const QString &code, int) { return meterChange(db, code); }},
        {QStringLiteral("增加仪表"), [](const QSqlDatabase &db, const QString &code, int) { return meterAdd(db, code); }},
        {QStringLiteral("仪表导入"), [](const QSqlDatabase &db, const QString &code, int) { return meterImport(db, code); }},
        {QStringLiteral("房产导入"), [](const QSqlDatabase &db, const QString &, int side) { return propertyImport(db, side); }},
        {QStringLiteral("登记修改"), [](const QSqlDatabase &db, const QString &code, int) { return registrationEdit(db, code); }},
        {QStringLiteral("客户变更"), [](const QSqlDatabase &db, const QString &code, int) { return customerChange(db, code); }},
        {QStringLiteral("暂停"), [](const QSqlDatabase &db, const QString &code, int) { return suspension(db, code); }},
        {QStringLiteral("收费"), [](const QSqlDatabase &db, const QString &code, int) { return feeSave(db, code); }},
        {QStringLiteral("预存"), [](const QSqlDatabase &db, const QString &code, int) { return prepayment(db, code); }},
        {QStringLiteral("押收"), [](const QSqlDatabase &db, const QString &code, int) { return deposit(db, code); }},
        {QStringLiteral("删除费用类型"), [](const QSqlDatabase &db, const QString &, int side) {
             return feeTypeDeletion(db, side);
         }},
    };
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    initTestEnvironment();
    const QStringList args = app.arguments();
    const bool same = args.contains(QStringLiteral("--same"));
    const bool verbose = args.contains(QStringLiteral("--verbose"));
    const int only = args.indexOf(QStringLiteral("--only"));
    const QString onlyKind = only > 0 && only + 1 < args.size() ? args.at(only + 1) : QString();
    const QList<Kind> list = kinds();

    out() << "| A held before COMMIT \\ B on " << (same ? "the same property" : "another property") << " |";
    for (const Kind &b : list)
        out() << " " << b.name << " |";
    out() << "\n|---|";
    for (int i = 0; i < list.size(); ++i)
        out() << "---|";
    out() << "\n";
    out().flush();

    int waits = 0;
    for (const Kind &a : list) {
        if (!onlyKind.isEmpty() && a.name != onlyKind)
            continue;
        out() << "| " << a.name << " |";
        for (const Kind &b : list) {
            SeededSite site(QStringLiteral("lm"));
            if (!seed(site)) {
                out() << " seed failed: " << site.error() << " |";
                continue;
            }
            QSqlDatabase deskA = TestDb::openNamed(QStringLiteral("desk0"), site.siteDb());
            QSqlDatabase deskB = TestDb::openNamed(QStringLiteral("desk1"), site.siteDb());
            QSqlQuery(deskB).exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
            const QString codeB = same ? propertyA : propertyB;
            Outcome held, other;
            bool ran = false;
            qint64 waitedMs = 0;
            TransactionRunner::commitHook() = [&](const QSqlDatabase &db) {
                if (ran || db.connectionName() != deskA.connectionName())
                    return;
                ran = true;
                QElapsedTimer t;
                t.start();
                other = b.save(deskB, codeB, 1);
                waitedMs = t.elapsed();
                // A save that reports the time-out in words of its own (its log row, say) waited
                // as well when it failed only after the second.
                if (!other.ok && waitedMs >= 1000)
                    other.waited = true;
            };
            held = a.save(deskA, propertyA, 0);
            TransactionRunner::commitHook() = nullptr;
            QString cell;
            if (!ran)
                cell = QStringLiteral("A failed");
            else if (other.waited)
                cell = QStringLiteral("wait");
            else if (other.ok)
                cell = QStringLiteral("·");
            else
                cell = QStringLiteral("refused");
            if (other.waited)
                ++waits;
            out() << " " << cell << " |";
            if (verbose || cell == QStringLiteral("A failed") || cell == QStringLiteral("refused"))
                qWarning("%s / %s: A %s (%s); B %s in %lld ms (%s)", qPrintable(a.name), qPrintable(b.name),
                         held.ok ? "ok" : "failed", qPrintable(held.message), other.ok ? "ok" : "failed",
                         waitedMs, qPrintable(other.message));
            out().flush();
            deskA = QSqlDatabase();
            deskB = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("desk0"));
            QSqlDatabase::removeDatabase(QStringLiteral("desk1"));
        }
        out() << "\n";
        out().flush();
    }
    out() << "\n" << waits << " waits\n";
    return 0;
}
