/*
 * Runs pairs of the program's saves against each other on a seeded MySQL site to see how one
 * save's open transaction affects another. Site seeds the fee types and rates once, and reset
 * clears every table a save writes and reseeds three properties. kinds describes each save as a
 * Kind: an optional prepare step on the fixture, a save run on a given connection with side 0 for
 * A and 1 for B, and an effect query whose rows show what the save left behind. runApart holds A
 * at its commit through TransactionRunner's commit hook and runs B on the neighbouring properties,
 * while runTogether uses HeldSave to run B on the held property itself. Both runs time B, flag
 * lock-wait time-outs, and report whether A's effect read afterwards differs from what A's own
 * connection saw at the hold.
 */
#include "savepairs.h"

#include "heldsave.h"
#include "testdb.h"

#include "connection/sqlerrortext.h"

#include "charging/businessdeletion.h"
#include "charging/businesswriter.h"
#include "charging/depositbusiness.h"
#include "charging/feeloadsql.h"
#include "charging/feesaveplan.h"
#include "charging/prechargerules.h"
#include "meters/meterimport.h"
#include "meters/metermanage.h"
#include "meters/meterrules.h"
#include "meters/readingbook.h"
#include "property/customerchange.h"
#include "property/feetyperules.h"
#include "property/pauserules.h"
#include "property/realtyimportrules.h"
#include "property/realtyregistsave.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>

namespace SavePairs {

// The three seeded property codes: A always works on held, and in runApart a B that is not
// site-wide works on the codes sorting just before and just after it.
const QString before = QStringLiteral("5-1-0101");
const QString held = QStringLiteral("5-1-0102");
const QString after = QStringLiteral("5-1-0103");

namespace {

// Every literal in this file holds Chinese column and value names, so it goes through UTF-8 here.
QString s(const char *text) { return QString::fromUtf8(text); }

// The working date handed to every business and import; reset dates its seed rows 2025-12-31 and
// the prepared rows 2026-03-14, both before it.
const QDate workDate(2026, 3, 15);
const QString numberFormat = QStringLiteral("yyMMdd");
// Lock wait in seconds for B's desk connection and for the business writers. timed also compares
// against it. It starts at 1, and setLockWaitSeconds never lets it drop below 1.
std::atomic<int> lockWait{1};

// Meter-to-fee map given to the meter import and the registration edit: 水表 charges 水费 and 电表
// charges 电费, matching the fee types the Site constructor inserts.
const QMap<QString, QString> meterFees{{QStringLiteral("水表"), QStringLiteral("水费")},
                                       {QStringLiteral("电表"), QStringLiteral("电费")}};

// Maps a transaction result to an Outcome. Native error 1205 is MySQL's lock-wait-timeout code, so
// waited is set only when the transaction failed on that code.
Outcome outcomeOf(const TxResult &r)
{
    Outcome o;
    o.ok = r.ok;
    o.waited = !r.ok && r.error.nativeErrorCode() == QLatin1String("1205");
    o.message = r.message;
    return o;
}

// Starts from the transaction's outcome but takes ok from the business result. A refused business
// gets its own message and also counts as waited when that message carries the wait time-out
// words, because a business can fail that way without an error code.
Outcome outcomeOf(const BusinessResult &r)
{
    Outcome o = outcomeOf(r.tx);
    o.ok = r.ok;
    if (!r.ok) {
        o.message = r.message;
        if (r.message.contains(QStringLiteral("等待超时")))
            o.waited = true;
    }
    return o;
}

// Every business save goes through a writer made here, so each one picks up the lock wait that is
// current at the moment the save is built.
BusinessWriter writerOn(const QSqlDatabase &db)
{
    BusinessWriter writer(db);
    writer.lockWaitSeconds = lockWait;
    return writer;
}

// Rows of a query on db as "a|b|c", NULL as <null>; "<error …>" when it fails.
QStringList rowsOf(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        return {QStringLiteral("<error %1>").arg(q.lastError().text())};
    return TestDb::rowsOf(q);
}

// Returns the first column of the first row. An invalid QVariant comes back when the query fails
// or finds no row, and prepayment then reads that as a balance of 0.
QVariant valueOf(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

// ---- readings ----

// The 录入 of one meter on 2026-03-05 as the grid loads it: its previous reading, and 30 more.
Outcome readingEntry(const QSqlDatabase &db, const QString &code, const QString &meter, const QString &position)
{
    using namespace ReadingBook;
    // The request mirrors what the reading grid would submit for a single row on 2026-03-05.
    SaveRequest r;
    r.mode = SaveMode::Entry;
    r.meterName = meter;
    r.date = QDate(2026, 3, 5);
    r.user = s("抄表员");
    r.module = s("抄表计费");
    EditedRow row;
    row.realtyCode = code;
    row.position = position;
    QSqlQuery q(db);
    // Looks up the latest reading strictly before the entry date, so the row continues the meter's
    // history. For the 一组 water meter the only earlier row is reset's 2025-12-31 reading of 100.
    q.prepare(s("SELECT `抄表日期`, `表显数字` FROM `meterbalance` WHERE `房产编号` = ? AND `仪表名称` = ? AND `安装位置` = ? "
                "AND `抄表日期` < ? ORDER BY `抄表日期` DESC LIMIT 1"));
    for (const QVariant &v : QVariantList{code, meter, position, r.date})
        q.addBindValue(v);
    if (q.exec() && q.next()) {
        row.previousDate = q.value(0).toDate();
        row.previousReading = q.value(1).toLongLong();
    }
    // Always 30 units on top of the previous reading, for example 100 becomes 130. At a rate of
    // 3.5 that gives 30 × 3.5 = 105.00, which is the 10500 cents below.
    row.reading = row.previousReading + 30;
    row.usage = 30;
    row.rate = s("3.5");
    row.surRate = s("0");
    row.amountCents = 10500;
    r.rows << row;
    return outcomeOf(save(db, r));
}

// The entry's row on 2026-03-05: reading, usage, amount, and whether it has been charged.
QStringList readingEffect(const QSqlDatabase &db, const QString &code, const QString &meter, const QString &position)
{
    return rowsOf(db, s("SELECT `表显数字`, `用量`, `费用金额`, `收取日期` FROM `meterbalance` WHERE `房产编号` = ? "
                        "AND `仪表名称` = ? AND `安装位置` = ? AND `抄表日期` = '2026-03-05'"),
                  {code, meter, position});
}

// An open reading of a meter on 2026-02-05, for a business to charge (once, when both saves of
// a pair want it).
bool openReading(SiteFixture &site, const QString &code, const QString &meter, int reading, const char *rate, int cents)
{
    // INSERT IGNORE means that when both A and B prepare the same code, as runTogether does, the
    // second insert is skipped instead of failing. The 20 units and the rate are chosen to match
    // what feeSave and prepayment charge against.
    return site.exec(s("INSERT IGNORE INTO `meterbalance` (`房产编号`, `仪表名称`, `安装位置`, `抄表日期`, `表显数字`, `用量`, "
                       "`费率`, `费用金额`, `附加金额`, `抄表方式`) VALUES (?, ?, '', '2026-02-05', ?, 20, ?, ?, 0, '抄表')"),
                     {code, meter, reading, s(rate), cents});
}

// ---- meters ----

Outcome meterChange(const QSqlDatabase &db, const QString &code)
{
    using namespace MeterManage;
    // A change of the 车库 water meter on 2026-03-10, built from the latest reading the screen would
    // show and from the current rates for 水费.
    Request r;
    r.op = Op::Change;
    r.key = {code, s("水表"), s("车库")};
    r.user = s("管理员");
    r.module = s("仪表管理");
    QList<MeterRules::RateRow> rates;
    MeterRules::loadRates(db, s("水费"), true, &rates);
    Latest shown;
    latestReading(db, r.key, &shown);
    r.shownLatest = shown;
    // The old meter's final reading is 50 past the shown one. With reset's seed of 200 that is
    // 250.
    r.oldFinal = shown.reading + 50;
    r.change = changeRow(r.key, QDate(2026, 3, 10), r.oldFinal, shown.reading, 0, rates, s("住宅"), 1, 2);
    return outcomeOf(save(db, r).tx);
}

// Adds an 电表 at 阳台 with an opening reading of 5 on 2026-02-15. meterEffect then reads back both
// the meter row and its readings.
Outcome meterAdd(const QSqlDatabase &db, const QString &code)
{
    using namespace MeterManage;
    Request r;
    r.op = Op::Add;
    r.key = {code, s("电表"), s("阳台")};
    r.newName = s("电表");
    r.newPosition = s("阳台");
    r.openingReading = 5;
    r.openingDate = QDate(2026, 2, 15);
    r.user = s("管理员");
    r.module = s("仪表管理");
    return outcomeOf(save(db, r).tx);
}

Outcome meterEdit(const QSqlDatabase &db, const QString &code)
{
    using namespace MeterManage;
    Request r;
    r.op = Op::Edit;
    r.key = {code, s("水表"), s("车库")};
    r.newName = s("水表");
    r.newPosition = s("车库");
    r.newGroup = s("三组");
    // The group read now is passed as the group the screen showed, so the save can compare it with
    // the database. Reset seeds 二组 here, and the edit sets 三组.
    r.shownGroup = valueOf(db, s("SELECT `抄表分组` FROM `meter` WHERE `房产编号` = ? AND `仪表名称` = '水表' AND `安装位置` = '车库'"),
                           {code})
                       .toString();
    r.user = s("管理员");
    r.module = s("仪表管理");
    return outcomeOf(save(db, r).tx);
}

Outcome meterImport(const QSqlDatabase &db, const QString &code)
{
    // One import row puts an 电表 at 车库 with a reading of 10, using the shared meter-fee map and the
    // working date.
    const MeterImport::Row row{code, s("电表"), s("车库"), QString(), s("10"), QString(), QString()};
    return outcomeOf(MeterImport::save(db, {row}, meterFees, workDate, s("管理员"), s("仪表导入")).tx);
}

// The meter's row (its group), and with its readings: a new meter; without, an edited one.
QStringList meterEffect(const QSqlDatabase &db, const QString &code, const QString &meter, const QString &position,
                        bool withReadings)
{
    // The meter row alone shows an edit, which changes only its group. With its readings ordered
    // by date it shows a new meter and its opening reading.
    QStringList rows = rowsOf(db, s("SELECT `抄表分组`, `启用` FROM `meter` WHERE `房产编号` = ? AND `仪表名称` = ? AND `安装位置` = ?"),
                              {code, meter, position});
    if (withReadings)
        rows += rowsOf(db, s("SELECT `抄表日期`, `表显数字`, `抄表方式` FROM `meterbalance` WHERE `房产编号` = ? AND `仪表名称` = ? "
                             "AND `安装位置` = ? ORDER BY `抄表日期`"),
                       {code, meter, position});
    return rows;
}

// ---- properties ----

Outcome propertyImport(const QSqlDatabase &db, int side)
{
    using namespace RealtyImport;
    // A one-row property import. Side 0 imports 6-1-0101 and side 1 imports 6-1-0102, so the two
    // saves of a pair create different properties and the kind runs site-wide.
    const QStringList titles{s("房产编号"), s("房产类型"), s("楼层"), s("计费面积"), s("客户姓名")};
    const QStringList cells{side == 0 ? s("6-1-0101") : s("6-1-0102"), s("住宅"), s("1"), s("60"), s("新客")};
    // The row is checked the way the import screen checks it: against the columns found in the
    // titles, against the type rules read from db, and with "-" as the separator.
    const RowCheck check = checkRow(cells, Columns::find(titles), readTypeRules(db), s("-"));
    return outcomeOf(RealtyImport::save(titles, {cells}, {check}, s("管理员"), s("房产导入"), workDate, db).tx);
}

Outcome registrationEdit(const QSqlDatabase &db, const QString &code)
{
    using namespace RealtyRegist;
    // A registration edit that changes the billing area to 81.00 and the customer's name, while
    // the property keeps its type and numbering rule.
    SaveInput in;
    in.mode = Edit;
    in.code = code;
    in.type = s("住宅");
    in.rule = s("栋-单元-室");
    in.separator = s("-");
    in.exists = true;
    in.realtyFields = {{s("楼层"), 1}, {s("计费面积"), s("81.00")}, {s("银行代收"), s("关")}};
    in.customerFields = {{s("客户姓名"), s("登记改")}};
    QList<MeterRow> rows;
    QSqlError error;
    loadMeters(code, meterFees, &rows, &error, db);
    // The meters loaded from db are passed as both the edited list and the loaded list, so none of
    // them differs from what was loaded.
    in.meters = rows;
    in.loadedMeters = rows;
    in.loadedCustomer = CustomerChange::customerState(code, db, &in.customerLoaded);
    in.user = s("管理员");
    in.workDate = workDate;
    in.meterFeeMap = meterFees;
    in.module = s("房产登记");
    return outcomeOf(save(in, db));
}

Outcome customerChange(const QSqlDatabase &db, const QString &code)
{
    // The state loaded now is passed as what the screen loaded, and only the customer's name is
    // changed.
    const QStringList loaded = CustomerChange::customerState(code, db);
    return outcomeOf(CustomerChange::save(code, {{s("客户姓名"), s("变更")}}, loaded, s("管理员"), s("客户信息变更"), db));
}

// 暂停 or 恢复, as the suspension screen saves its 增加 for the property's state.
Outcome pauseSave(const QSqlDatabase &db, const QString &code, const QDate &date)
{
    // The same add-mode save serves both 暂停 and 恢复. Which one happens depends on the state the
    // look-up finds: 恢复's prepare inserts an open pause dated 2026-03-01 first.
    Pause::Request r;
    r.mode = Pause::ModeAdd;
    r.current = Pause::lookup(code, db);
    if (r.current.queryFailed)   // the screen's look-up tells its error
        return Outcome{false, false, r.current.error, 0};
    // The state at the start is taken from the same look-up, so the save sees no change made since
    // the screen opened.
    r.stateAtStart = r.current.state;
    r.date = date;
    r.user = s("管理员");
    r.module = s("暂停与恢复");
    return outcomeOf(Pause::save(r, db));
}

// ---- businesses ----

Outcome feeSave(const QSqlDatabase &db, const QString &code, const QString &fee, bool withMeter)
{
    // Loaded as the frame loads the property: a read that fails is told, as the frame tells it.
    FeeSave::Loaded loaded;
    QSqlError loadError;
    // The property's last charges are read before the plan is made, the way the frame reads them
    // when it opens the property.
    loaded.charges = FeeLoad::lastCharges(code, &loadError, db);
    if (loadError.isValid())
        return Outcome{false, false, sqlErrorText(loadError), 0};
    QList<FeeSave::ItemRow> items;
    FeeSave::ItemRow row;
    row.name = fee;
    row.selected = row.checked = true;
    row.method = s("按户");
    row.nature = s("常规");
    // 垃圾费 for January 2026, per household, at 10.00. The next period starts on 2026-02-01.
    row.start = QDate(2026, 1, 1);
    row.startText = s("2026-01-01");
    row.nextStart = QDate(2026, 2, 1);
    row.quantity = s("1");
    row.amount = s("10.00");
    items << row;
    if (withMeter) {
        // The electricity meter's open readings up to 2026-02-05, as the frame shows them.
        const SqlStatement readings = FeeLoad::groupReadingsStatement(code, s("电表"), QString(), QDate(2026, 2, 5),
                                                                      s("抄表分组"), false);
        QSqlQuery q(db);
        q.prepare(readings.sql);
        for (const QVariant &v : readings.values)
            q.addBindValue(v);
        if (!q.exec())
            return Outcome{false, false, sqlErrorText(q.lastError()), 0};
        // The readings are filed under the 电表 key with no position. This matches the meterName and
        // empty position of the 电费 item below.
        loaded.readings.insert(FeeSave::Loaded::meterKey(s("电表"), QString()), FeeLoad::groupReadingsFromQuery(q));
        FeeSave::ItemRow meter;
        meter.name = s("电费");
        meter.selected = meter.checked = true;
        meter.method = s("仪表");
        meter.nature = s("常规");
        // 20 units at the 电费 rate of 0.600 gives 12.00, the same figures as the reading 收费
        // prepares: usage 20 and 1200 cents.
        meter.quantity = s("20");
        meter.amount = s("12.00");
        meter.meterName = s("电表");
        meter.latestReading = QDate(2026, 2, 5);
        items << meter;
    }
    const FeeSave::Business bus{code, s("收费"), s("收费员"), s("收费中心"), workDate, s("抄表分组")};
    // The plan is made from the loaded state before any transaction starts. A refused plan is
    // returned as a failure without touching the database.
    const FeeSave::Plan plan = FeeSave::plan(items, bus, loaded);
    if (!plan.ok)
        return Outcome{false, false, plan.message, 0};
    // The writer gets two callbacks, one running FeeSave::recheck and one running FeeSave::write.
    // Each is given the writer's transaction and the number it drew for the business.
    BusinessWriter writer = writerOn(db);
    return outcomeOf(writer.save(
        workDate, numberFormat, [&](TxContext &tx, const DrawnNumber &n) { return FeeSave::recheck(tx, plan, bus, n); },
        [&](TxContext &tx, const DrawnNumber &n) { return FeeSave::write(tx, n, plan, bus); }));
}

// A prepayment of 100.00 into 水费, deducting the water meter's open reading of 2026-02-05.
Outcome prepayment(const QSqlDatabase &db, const QString &code)
{
    PreChargeSave::Business bus;
    bus.realtyCode = code;
    bus.user = s("收费员");
    bus.module = s("收费中心");
    bus.workDate = workDate;
    bus.meterColumn = s("抄表分组");
    bus.receivedCents = 10000;
    PreChargeSave::Plan plan;
    plan.ok = true;
    // The opening balance is the newest 水费 prepayment row, ordered by date and then serial. After
    // reset that is the seed row of 5000, and with no row at all it is 0.
    const qint64 opening = valueOf(db, s("SELECT `余额` FROM `precharge` WHERE `房产编号` = ? AND `费用名称` = '水费' "
                                          "ORDER BY `收取日期` DESC, `流水号` DESC LIMIT 1"),
                                   {code})
                               .toLongLong();
    // The account receives 10000 and has 3500 deducted. The 3500 is the amount of the open water
    // reading that 预存's prepare inserts.
    plan.accounts << PreChargeSave::Account{s("水费"), opening, 10000, 3500};
    plan.marks << PreChargeSave::MeterMark{s("水表"), s("一组"), s("3.5"), QDate(2026, 2, 5), QDate(2026, 2, 5), 3500};
    plan.deductedCents = 3500;
    // recheck fills checked, and write then reads it. Both callbacks capture it by reference, so
    // they share it within one save.
    PreChargeSave::Checked checked;
    BusinessWriter writer = writerOn(db);
    return outcomeOf(writer.save(
        workDate, numberFormat,
        [&](TxContext &tx, const DrawnNumber &n) { return PreChargeSave::recheck(tx, plan, bus, n, &checked); },
        [&](TxContext &tx, const DrawnNumber &n) { return PreChargeSave::write(tx, n, plan, bus, checked); }));
}

// Takes a 500.00 deposit, which is 50000 cents in the amount and "500" as text, with the property
// code as the reference. The BusinessResult is returned so that kinds can turn it into an Outcome.
BusinessResult depositTaking(const QSqlDatabase &db, const QString &code, const QString &item)
{
    Deposit::Taking t;
    t.itemName = item;
    t.amountCents = 50000;
    t.amountText = s("500");
    t.reference = code;
    t.customer = s("业主");
    t.cashier = s("收费员");
    t.module = s("收费中心");
    BusinessWriter writer = writerOn(db);
    return Deposit::saveTaking(writer, workDate, numberFormat, t);
}

// A deposit of 门卡押金 taken the day before, for a refund (once, when both saves of a pair want it).
bool cardDeposit(SiteFixture &site, const QString &code)
{
    // The serial is 10 plus the code's last digit, so 5-1-0102 uses 12. It stays clear of
    // cleaningBusiness's serials, which are the last digit alone.
    const int serial = 10 + code.right(1).toInt();
    // The money row and the deposit row share their date and serial. depositRefund reads them back
    // from the deposit table to build the taking number.
    return site.exec(s("INSERT IGNORE INTO `money` (`收取日期`, `流水号`, `金额`, `业务类型`, `房产编号`, `收取人`) "
                       "VALUES ('2026-03-14', ?, 50000, '押收', ?, '收费员')"),
                     {serial, code})
           && site.exec(s("INSERT IGNORE INTO `deposit` (`收取日期`, `流水号收`, `项目名称`, `押金金额`, `房产编号`, `客户姓名`) "
                          "VALUES ('2026-03-14', ?, '门卡押金', 50000, ?, '业主')"),
                        {serial, code});
}

Outcome depositRefund(const QSqlDatabase &db, const QString &code)
{
    // Only one 门卡押金 row is read, and having none is reported as a failure instead of a refund.
    QSqlQuery q(db);
    q.prepare(s("SELECT `收取日期`, `流水号收` FROM `deposit` WHERE `房产编号` = ? AND `项目名称` = '门卡押金'"));
    q.addBindValue(code);
    if (!q.exec())
        return Outcome{false, false, sqlErrorText(q.lastError()), 0};
    if (!q.next())
        return Outcome{false, false, s("没有可退的押金"), 0};
    Deposit::Refund r;
    r.takingNumber = Deposit::takingNumber(q.value(0).toDate(), q.value(1).toInt());
    r.cashier = s("收费员");
    r.module = s("收费中心");
    r.reference = code;
    BusinessWriter writer = writerOn(db);
    return outcomeOf(Deposit::saveRefund(writer, workDate, numberFormat, r));
}

// The deletion of the property's business of 保洁费 (prepared), as the cash journal deletes it.
Outcome businessDeletion(const QSqlDatabase &db, const QString &code)
{
    QSqlQuery q(db);
    q.prepare(s("SELECT m.`收取日期`, m.`流水号` FROM `money` m JOIN `feelist` f ON f.`收取日期` = m.`收取日期` "
                "AND f.`流水号` = m.`流水号` WHERE m.`房产编号` = ? AND f.`费用名称` = '保洁费'"));
    q.addBindValue(code);
    if (!q.exec())
        return Outcome{false, false, sqlErrorText(q.lastError()), 0};
    if (!q.next())
        return Outcome{false, false, s("没有可删的业务"), 0};
    // The business number is rebuilt from its date in yyMMdd form and a 4-digit serial. For the
    // prepared row of 2026-03-14 with serial 2 that is "260314" and "0002".
    const QString datePart = q.value(0).toDate().toString(numberFormat);
    const QString serial = QStringLiteral("%1").arg(q.value(1).toInt(), 4, 10, QLatin1Char('0'));
    const BusinessDeletion deletion(db, numberFormat);
    const BusinessDeletion::Outcome out = deletion.remove(datePart, serial, s("收错了"), s("收费员"));
    // The transaction's outcome supplies the lock-wait flag, while ok and the refusal message come
    // from the deletion itself.
    Outcome o = outcomeOf(out.tx);
    o.ok = out.ok;
    if (!out.ok)
        o.message = out.message;
    return o;
}

// The property's businesses of the working date of a type (the one prepared for a deletion is
// dated the day before): amount, whether deleted, and their fee rows.
QStringList businessEffect(const QSqlDatabase &db, const QString &code, const QString &type)
{
    // IS NULL on 删除时间 gives 1 for a business that still stands. The LEFT JOIN keeps a business
    // even when it has no fee rows.
    return rowsOf(db, s("SELECT m.`金额`, m.`删除时间` IS NULL, f.`费用名称`, f.`费用金额` FROM `money` m LEFT JOIN `feelist` f "
                        "ON f.`收取日期` = m.`收取日期` AND f.`流水号` = m.`流水号` WHERE m.`房产编号` = ? AND m.`业务类型` = ? "
                        "AND m.`收取日期` = '2026-03-15' ORDER BY m.`流水号`, f.`费用名称`"),
                  {code, type});
}

// A fee business of 保洁费 for January, as the fee frame saved it the day before, for a deletion
// to delete (once, when both saves of a pair want it).
bool cleaningBusiness(SiteFixture &site, const QString &code)
{
    // The serial is the code's last digit, for example 2 for 5-1-0102. The business is 10.00 of
    // 保洁费 charged for 2026-02-01, dated the day before the working date.
    const int serial = code.right(1).toInt();
    return site.exec(s("INSERT IGNORE INTO `money` (`收取日期`, `流水号`, `金额`, `业务类型`, `房产编号`, `收取人`) "
                       "VALUES ('2026-03-14', ?, 1000, '收费', ?, '收费员')"),
                     {serial, code})
           && site.exec(s("INSERT IGNORE INTO `feelist` (`房产编号`, `费用名称`, `费用金额`, `收取日期`, `流水号`, `计费日期`, `数量`) "
                          "VALUES (?, '保洁费', 1000, '2026-03-14', ?, '2026-02-01', 1)"),
                        {code, serial});
}

// ---- fee types ----

// The fee-type editor's deletion: its guard, then the row's DELETE, as its table model submits
// them (at READ COMMITTED, run again after a lost conflict).
Outcome feeTypeDeletion(const QSqlDatabase &db, int side)
{
    // Side 0 deletes 甲费 and side 1 deletes 乙费. The two saves never remove the same row, but both
    // run the same guard.
    const QString fee = side == 0 ? s("甲费") : s("乙费");
    TransactionRunner runner(db);
    runner.setReadCommitted(true);
    // runAgainOnConflict repeats the whole lambda, guard included, after a lost conflict, so a
    // retry checks again against the rows committed by then.
    return outcomeOf(runner.runAgainOnConflict([&](TxContext &tx) {
        const QString refusal = FeeTypeRules::checkDeleteInTransaction(tx, {FeeTypeRules::FeeNames{fee, fee, QString(), QString()}});
        // A failure inside the guard's own query ends the attempt before its refusal text is
        // looked at.
        if (tx.failed())
            return false;
        if (!refusal.isEmpty()) {
            tx.fail(refusal);
            return false;
        }
        // The DELETE runs only when the guard returns no refusal text.
        return tx.exec(QStringLiteral("DELETE FROM `feetype` WHERE `费用名称` = ?"), {fee});
    }));
}

} // namespace

void setLockWaitSeconds(int seconds)
{
    // Values below 1 become 1, so 0 or -5 both give a one-second wait.
    lockWait = qMax(1, seconds);
}

// Each Kind is built as {name, a flag set for the kinds whose saves go through BusinessWriter,
// site-wide, prepare, save, effect}. Site-wide kinds ignore the code and pick their row by side.
QList<Kind> kinds()
{
    using Db = const QSqlDatabase &;
    using C = const QString &;
    QList<Kind> list;
    // An empty position is the seeded water meter of group 一组, and 车库 is the one of group 二组.
    for (const auto &m : {qMakePair(s("录入 水表一组"), QString(QLatin1String(""))), qMakePair(s("录入 水表二组"), s("车库"))}) {
        const QString position = m.second;
        list << Kind{m.first, false, false, nullptr,
                     [position](Db db, C code, int) { return readingEntry(db, code, s("水表"), position); },
                     [position](Db db, C code, int) { return readingEffect(db, code, s("水表"), position); }};
    }
    list << Kind{s("录入 电表"), false, false, nullptr,
                 [](Db db, C code, int) { return readingEntry(db, code, s("电表"), QString(QLatin1String(""))); },
                 [](Db db, C code, int) { return readingEffect(db, code, s("电表"), QString(QLatin1String(""))); }};
    list << Kind{s("仪表更换"), false, false, nullptr, [](Db db, C code, int) { return meterChange(db, code); },
                 [](Db db, C code, int) {
                     return rowsOf(db, s("SELECT `抄表日期`, `表显数字`, `用量`, `费用金额` FROM `meterbalance` WHERE `房产编号` = ? "
                                         "AND `仪表名称` = '水表' AND `安装位置` = '车库' AND `抄表方式` = '更换'"),
                                   {code});
                 }};
    list << Kind{s("增加仪表"), false, false, nullptr, [](Db db, C code, int) { return meterAdd(db, code); },
                 [](Db db, C code, int) { return meterEffect(db, code, s("电表"), s("阳台"), true); }};
    list << Kind{s("修改仪表"), false, false, nullptr, [](Db db, C code, int) { return meterEdit(db, code); },
                 [](Db db, C code, int) { return meterEffect(db, code, s("水表"), s("车库"), false); }};
    list << Kind{s("仪表导入"), false, false, nullptr, [](Db db, C code, int) { return meterImport(db, code); },
                 [](Db db, C code, int) { return meterEffect(db, code, s("电表"), s("车库"), true); }};
    // Marked site-wide, so runApart runs B only once; both its save and its effect choose the
    // property by side.
    list << Kind{s("房产导入"), false, true, nullptr, [](Db db, C, int side) { return propertyImport(db, side); },
                 [](Db db, C, int side) {
                     return rowsOf(db, s("SELECT r.`计费面积`, c.`客户姓名` FROM `realty` r LEFT JOIN `customer` c "
                                         "ON c.`房产编号` = r.`房产编号` WHERE r.`房产编号` = ?"),
                                   {side == 0 ? s("6-1-0101") : s("6-1-0102")});
                 }};
    list << Kind{s("登记修改"), false, false, nullptr, [](Db db, C code, int) { return registrationEdit(db, code); },
                 [](Db db, C code, int) {
                     return rowsOf(db, s("SELECT r.`计费面积`, c.`客户姓名` FROM `realty` r LEFT JOIN `customer` c "
                                         "ON c.`房产编号` = r.`房产编号` WHERE r.`房产编号` = ?"),
                                   {code});
                 }};
    list << Kind{s("客户变更"), false, false, nullptr, [](Db db, C code, int) { return customerChange(db, code); },
                 [](Db db, C code, int) { return rowsOf(db, s("SELECT * FROM `customer` WHERE `房产编号` = ?"), {code}); }};
    // 暂停 and 恢复 share this effect. Their saves are identical and differ only in 恢复's prepared open
    // pause.
    const auto pauseRows = [](Db db, C code, int) {
        return rowsOf(db, s("SELECT `暂停日期`, `恢复日期` FROM `pauselist` WHERE `房产编号` = ? ORDER BY `暂停日期`"), {code});
    };
    list << Kind{s("暂停"), false, false, nullptr,
                 [](Db db, C code, int) { return pauseSave(db, code, QDate(2026, 3, 10)); }, pauseRows};
    list << Kind{s("恢复"), false, false,
                 [](SiteFixture &site, C code) {
                     return site.exec(s("INSERT IGNORE INTO `pauselist` (`房产编号`, `暂停日期`, `暂停经办`) VALUES (?, '2026-03-01', '管理员')"),
                                      {code});
                 },
                 [](Db db, C code, int) { return pauseSave(db, code, QDate(2026, 3, 10)); }, pauseRows};
    // The prepare inserts an open 电表 reading that the save charges. The effect adds whether that
    // reading now has a 收取日期.
    list << Kind{s("收费"), true, false,
                 [](SiteFixture &site, C code) { return openReading(site, code, s("电表"), 1020, "0.600", 1200); },
                 [](Db db, C code, int) { return feeSave(db, code, s("垃圾费"), true); },
                 [](Db db, C code, int) {
                     return businessEffect(db, code, s("收费"))
                            + rowsOf(db, s("SELECT `收取日期` IS NOT NULL FROM `meterbalance` WHERE `房产编号` = ? "
                                           "AND `仪表名称` = '电表' AND `抄表日期` = '2026-02-05'"),
                                     {code});
                 }};
    // The prepayment effect leaves out reset's seed row, which has serial 0, by reading only
    // serials above 0.
    list << Kind{s("预存"), true, false,
                 [](SiteFixture &site, C code) { return openReading(site, code, s("水表"), 120, "3.500", 3500); },
                 [](Db db, C code, int) { return prepayment(db, code); },
                 [](Db db, C code, int) {
                     return businessEffect(db, code, s("预存"))
                            + rowsOf(db, s("SELECT `收取金额`, `扣费金额`, `余额` FROM `precharge` WHERE `房产编号` = ? "
                                           "AND `流水号` > 0 ORDER BY `收取日期`, `流水号`"),
                                     {code})
                            + rowsOf(db, s("SELECT `收取日期` IS NOT NULL FROM `meterbalance` WHERE `房产编号` = ? "
                                           "AND `仪表名称` = '水表' AND `抄表日期` = '2026-02-05'"),
                                     {code});
                 }};
    // A takes a deposit of 装修押金, B one of 车位押金.
    list << Kind{s("押收"), true, false, nullptr,
                 [](Db db, C code, int side) { return outcomeOf(depositTaking(db, code, side == 0 ? s("装修押金") : s("车位押金"))); },
                 [](Db db, C code, int side) {
                     return rowsOf(db, s("SELECT `押金金额`, `退还日期` FROM `deposit` WHERE `房产编号` = ? AND `项目名称` = ?"),
                                   {code, side == 0 ? s("装修押金") : s("车位押金")});
                 }};
    // The deposit it refunds is taken on 2026-03-14 by the prepare, and the effect shows 1 once a
    // refund date is set.
    list << Kind{s("押退"), true, false, [](SiteFixture &site, C code) { return cardDeposit(site, code); },
                 [](Db db, C code, int) { return depositRefund(db, code); },
                 [](Db db, C code, int) {
                     return rowsOf(db, s("SELECT `退还日期` IS NOT NULL FROM `deposit` WHERE `房产编号` = ? AND `项目名称` = '门卡押金'"),
                                   {code});
                 }};
    // The prepare inserts the 保洁费 business that the save deletes. The effect shows whether that
    // business is marked deleted and how many fee rows remain under it.
    list << Kind{s("删除业务"), false, false, [](SiteFixture &site, C code) { return cleaningBusiness(site, code); },
                 [](Db db, C code, int) { return businessDeletion(db, code); },
                 [](Db db, C code, int) {
                     return rowsOf(db, s("SELECT m.`删除时间` IS NOT NULL, (SELECT COUNT(*) FROM `feelist` f WHERE f.`收取日期` = m.`收取日期` "
                                         "AND f.`流水号` = m.`流水号`) FROM `money` m WHERE m.`房产编号` = ? AND m.`收取日期` = '2026-03-14' "
                                         "AND m.`业务类型` = '收费'"),
                                   {code});
                 }};
    // Site-wide: each side deletes its own fee type, and the effect counts that fee type's rows.
    list << Kind{s("删除费用类型"), false, true, nullptr, [](Db db, C, int side) { return feeTypeDeletion(db, side); },
                 [](Db db, C, int side) {
                     return rowsOf(db, s("SELECT COUNT(*) FROM `feetype` WHERE `费用名称` = ?"), {side == 0 ? s("甲费") : s("乙费")});
                 }};
    return list;
}

// The site lives in a fixture that is built first; when the fixture itself failed, nothing is
// seeded.
Site::Site() : m_site(QStringLiteral("lm"))
{
    if (!m_site.ok())
        return;
    if (!m_site.addPauseList()) {
        m_error = m_site.error();
        return;
    }
    // What no save changes: the property type, the fee types (甲费 and 乙费, metered kinds no meter
    // has, are the ones deleted) and the rates.
    bool ok = m_site.insert(s("realtype"), {{s("房产类型"), s("住宅")}, {s("编码规则"), s("栋-单元-室")}, {s("楼层节位"), 3},
                                            {s("楼层位数"), 2}, {s("序号"), 1}});
    // Four fee types without a meter have no meter name and no collection method, so both go in as
    // NULL.
    struct Fee { const char *name; const char *method; const char *meter; const char *collection; };
    const Fee fees[] = {{"水费", "仪表", "水表", "预存扣费"}, {"电费", "仪表", "电表", "柜台收费"}, {"垃圾费", "按户", nullptr, nullptr},
                        {"保洁费", "按户", nullptr, nullptr}, {"甲费", "仪表", "甲表", "柜台收费"}, {"乙费", "仪表", "乙表", "柜台收费"}};
    // The order runs 1 to 6 in the order of the array.
    int order = 0;
    for (const Fee &f : fees)
        ok = ok && m_site.insert(s("feetype"), {{s("费用名称"), s(f.name)}, {s("计费方式"), s(f.method)},
                                                {s("仪表名称"), f.meter ? QVariant(s(f.meter)) : QVariant()},
                                                {s("收取方式"), f.collection ? QVariant(s(f.collection)) : QVariant()},
                                                {s("启用"), s("Y")}, {s("顺序"), ++order}, {s("费用性质"), s("常规")},
                                                {s("保留小数"), 2}, {s("计量单位"), s("月")}});
    // Rates are only for 住宅 from 2026-01-01, which covers the working date; 甲费 and 乙费 get no rate.
    for (const auto &r : {qMakePair(s("水费"), s("3.500")), qMakePair(s("电费"), s("0.600")), qMakePair(s("垃圾费"), s("10.000")),
                          qMakePair(s("保洁费"), s("10.000"))})
        ok = ok && m_site.insert(s("feerate"), {{s("房产类型"), s("住宅")}, {s("费用名称"), r.first}, {s("要求楼层"), 0},
                                                {s("日期"), s("2026-01-01")}, {s("费率"), r.second}});
    // ok is chained through every insert, so the first failure stops the rest and its error is
    // kept.
    if (!ok)
        m_error = m_site.error();
}

// Returns false at the first statement that fails, leaving the site partly cleared.
bool Site::reset()
{
    // Every row a save writes, children first; then the seed of the three properties.
    const char *tables[] = {"log", "businesstoken", "numbering", "realtyguard", "feeguard", "money", "deposit", "feelist",
                            "precharge", "meterbalance", "meter", "pauselist", "customer", "realty"};
    // Children are deleted before their parents, with realty last.
    for (const char *table : tables)
        if (!m_site.exec(QStringLiteral("DELETE FROM `%1`").arg(s(table))))
            return false;
    // 甲费 and 乙费 are put back because 删除费用类型 deletes them. Their meter name is the fee's first
    // character plus 表, which gives the same 甲表 and 乙表 as the constructor. INSERT IGNORE keeps
    // them when they were not deleted.
    for (const char *fee : {"甲费", "乙费"})
        if (!m_site.exec(s("INSERT IGNORE INTO `feetype` (`费用名称`, `计费方式`, `仪表名称`, `收取方式`, `启用`, `费用性质`, `保留小数`) "
                           "VALUES (?, '仪表', ?, '柜台收费', 'Y', '常规', 2)"),
                         {s(fee), s(fee).left(1) + s("表")}))
            return false;
    for (const QString &code : {before, held, after}) {
        // The last digit names each property's customer, so 5-1-0101 gets 客户1.
        const int k = code.right(1).toInt();
        bool ok = m_site.insert(s("realty"), {{s("房产编号"), code}, {s("房产类型"), s("住宅")}, {s("楼层"), 1},
                                              {s("计费面积"), s("80.00")}, {s("起费日期"), s("2026-01-01")}, {s("银行代收"), s("关")}});
        ok = ok && m_site.insert(s("customer"), {{s("房产编号"), code}, {s("客户姓名"), s("客户") + QString::number(k)}});
        struct Meter { const char *name; const char *position; const char *group; int reading; };
        // Every property gets two water meters and one electricity meter. Only the water meters
        // are in a group.
        const Meter meters[] = {{"水表", "", "一组", 100}, {"水表", "车库", "二组", 200}, {"电表", "", nullptr, 1000}};
        for (const Meter &m : meters) {
            ok = ok && m_site.insert(s("meter"), {{s("房产编号"), code}, {s("仪表名称"), s(m.name)}, {s("安装位置"), s(m.position)},
                                                  {s("抄表分组"), m.group ? QVariant(s(m.group)) : QVariant()}});
            // Each meter's first reading is dated 2025-12-31 and already marked charged with
            // serial 0, so only readings added later are open.
            ok = ok && m_site.insert(s("meterbalance"), {{s("房产编号"), code}, {s("仪表名称"), s(m.name)}, {s("安装位置"), s(m.position)},
                                                         {s("抄表日期"), s("2025-12-31")}, {s("表显数字"), m.reading},
                                                         {s("抄表方式"), s("登记")}, {s("收取日期"), s("2025-12-31")},
                                                         {s("流水号"), 0}});
        }
        // A 水费 prepayment balance of 5000 with serial 0. prepayment starts from it, and the 预存
        // effect leaves it out.
        ok = ok && m_site.insert(s("precharge"), {{s("房产编号"), code}, {s("费用名称"), s("水费")}, {s("收取日期"), s("2025-12-31")},
                                                  {s("流水号"), 0}, {s("收取金额"), 5000}, {s("扣费金额"), 0}, {s("余额"), 5000}});
        if (!ok)
            return false;
    }
    return true;
}

namespace {

// A desk's connection on the site, with the lock wait set.
QSqlDatabase desk(const QString &name, const QString &siteDb, int lockWaitSeconds)
{
    QSqlDatabase db = TestDb::openNamed(name, siteDb);
    // The wait is set per session, so each desk can wait a different length of time on row locks.
    QSqlQuery(db).exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(lockWaitSeconds));
    return db;
}

void closeDesk(const QString &name)
{
    {
        // The handle is kept in its own block so it is destroyed before removeDatabase. Qt warns
        // when a connection is removed while a handle to it is still alive.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The elapsed milliseconds are stored in ms on the returned Outcome.
Outcome timed(const std::function<Outcome()> &save)
{
    QElapsedTimer t;
    t.start();
    Outcome o = save();
    o.ms = t.elapsed();
    // A save that tells the time-out in words of its own (its log row, say) waited as well when
    // it failed only after the whole wait.
    if (!o.ok && o.ms >= qint64(lockWait) * 1000)
        o.waited = true;
    return o;
}

// A kind with no prepare always succeeds. A failed prepare writes a note naming the kind, the code
// and the fixture's error.
bool prepare(Site &site, const Kind &kind, const QString &code, QString *note)
{
    if (!kind.prepare || kind.prepare(site.fixture(), code))
        return true;
    *note = QStringLiteral("%1: preparing %2 failed: %3").arg(kind.name, code, site.fixture().error());
    return false;
}

} // namespace

Apart runApart(Site &site, const Kind &a, const Kind &b)
{
    Apart out;
    if (!site.reset()) {
        out.note = QStringLiteral("reset failed: ") + site.error();
        return out;
    }
    // A is prepared on held. A B that is not site-wide is prepared on both neighbouring codes it
    // will save.
    if (!prepare(site, a, held, &out.note) || (!b.siteWide && (!prepare(site, b, before, &out.note) || !prepare(site, b, after, &out.note))))
        return out;
    // A's desk waits 50 seconds, so while B runs A's transaction is not the one that times out.
    // B's desk waits only lockWait.
    QSqlDatabase deskA = desk(QStringLiteral("pair-a"), site.siteDb(), 50);
    QSqlDatabase deskB = desk(QStringLiteral("pair-b"), site.siteDb(), lockWait);
    QStringList atHold;
    // The hook is global and fires on each commit. It is cleared right after A's save so later
    // runs do not trigger it.
    TransactionRunner::commitHook() = [&](const QSqlDatabase &db) {
        // The hook acts only on A's connection and only once. Commits that B makes on deskB while
        // A is held therefore do not start B again.
        if (out.ran || db.connectionName() != deskA.connectionName())
            return;
        out.ran = true;
        // This is read on A's own connection inside its open transaction, so it shows what A wrote
        // before committing.
        atHold = a.effect(db, held, 0);
        out.onBefore = timed([&] { return b.save(deskB, before, 1); });
        if (!b.siteWide)
            out.onAfter = timed([&] { return b.save(deskB, after, 1); });
    };
    out.a = a.save(deskA, held, 0);
    TransactionRunner::commitHook() = nullptr;
    // After the run, A's effect is read again on the fixture's connection. A difference from the
    // hold shows that what A had written did not remain.
    if (out.ran && out.a.ok)
        out.aUndone = a.effect(site.fixture().db(), held, 0) != atHold;
    // Both handles are released before closeDesk removes the connections.
    deskA = QSqlDatabase();
    deskB = QSqlDatabase();
    closeDesk(QStringLiteral("pair-a"));
    closeDesk(QStringLiteral("pair-b"));
    return out;
}

Together runTogether(Site &site, const Kind &a, const Kind &b)
{
    Together out;
    if (!site.reset()) {
        out.note = QStringLiteral("reset failed: ") + site.error();
        return out;
    }
    // Both kinds are prepared on held, because B saves the same property while A is held.
    if (!prepare(site, a, held, &out.note) || !prepare(site, b, held, &out.note))
        return out;
    QSqlDatabase deskA = desk(QStringLiteral("pair-a"), site.siteDb(), 50);
    QStringList atHold;
    {
        // HeldSave is given A's connection name and the site. Its callback runs B on held with
        // side 1, timed, on the connection HeldSave passes in.
        HeldSave meet(deskA.connectionName(), site.siteDb(), [&](const QSqlDatabase &db) {
            out.b = timed([&] { return b.save(db, held, 1); });
        }, 3000);
        meet.otherLockWaitSeconds = lockWait;
        // A's effect is captured on A's connection at the moment HeldSave holds it.
        meet.atHold = [&](const QSqlDatabase &db) { atHold = a.effect(db, held, 0); };
        out.a = a.save(deskA, held, 0);
        // held and otherWaited are read only after finish.
        meet.finish();
        out.ran = meet.held();
        out.bWaited = meet.otherWaited();
    }
    // Compared in the same way as in runApart: the committed state against what A saw at the hold.
    if (out.ran && out.a.ok)
        out.aUndone = a.effect(site.fixture().db(), held, 0) != atHold;
    deskA = QSqlDatabase();
    closeDesk(QStringLiteral("pair-a"));
    return out;
}

} // namespace SavePairs
