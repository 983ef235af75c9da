// Saving a prepayment on the real server: the money row, the tied fee periods, the readings of
// the ticked rows only, the account rows chained on the latest balance read inside the
// transaction, the log text; refusals that leave nothing; a killed connection that leaves
// nothing; two desks saving to one account at once; a tied fee and a fee business of the same
// months, in either order and at once.
#include "testenv.h"
#include "seededsite.h"
#include "testdb.h"

#include <QMutex>
#include <QThread>
#include <functional>

#include "charging/feeloadsql.h"
#include "charging/feesaveplan.h"
#include "charging/prechargerules.h"
#include "connection/transactionrunner.h"

namespace tst_prechargesave {
using namespace PreCharge;
using namespace PreChargeSave;

namespace {


const QString code = Seed::flatWithMeters;

// Water readings of 1-1-0301: rate 3.5 on 01-31 and 02-28 (8030 cents with surcharges), and a
// reading at rate 4.0 on 02-15 that lies inside their dates.
bool seedReadings(SeededSite &site)
{
    auto reading = [&](const char *date, int shown, int usage, const char *rate, int cents, int extra) {
        return site.insert("meterbalance", {{"房产编号", code}, {"仪表名称", Seed::waterMeter}, {"安装位置", ""},
                                            {"抄表日期", date}, {"表显数字", shown}, {"用量", usage},
                                            {"费率", rate}, {"附加费率", "0.5"}, {"费用金额", cents},
                                            {"附加金额", extra}, {"抄表方式", "抄表"}});
    };
    return reading("2026-01-31", 110, 10, "3.500", 3500, 500) && reading("2026-02-28", 120, 10, "3.500", 3500, 530)
           && reading("2026-02-15", 115, 5, "4.000", 2000, 250)
           // a balance of 12.50 on the account before this business
           && site.insert("precharge", {{"房产编号", code}, {"费用名称", Seed::waterFee}, {"收取日期", "2026-03-01"},
                                        {"流水号", 1}, {"收取金额", 0}, {"扣费金额", 3750}, {"余额", 1250}});
}

Row waterRow(const char *name, const char *rate, qint64 subtotal, const char *from, const char *to)
{
    Row r;
    r.name = QString::fromUtf8(name);
    r.meterName = Seed::waterMeter;
    r.price = QString::fromLatin1(rate);
    r.subtotalCents = subtotal;
    r.earliest = isoDate(from);
    r.latest = isoDate(to);
    return r;
}

Row tiedRow(qint64 fee, qint64 paid, const QString &quantity)
{
    Row r;
    r.name = Seed::householdFee;
    r.method = QStringLiteral("按户");
    r.unit = QStringLiteral("月");
    r.quantity = quantity;
    r.start = isoDate("2024-01-31");
    r.feeCents = r.subtotalCents = fee;
    r.paidCents = paid;
    r.checked = true;
    return r;
}

// The tied fee (120 computed, 100 paid), the water group of two rows (the second, at rate 4.0,
// unticked), 300 paid into water with 原存 12.50.
QList<Row> business300()
{
    QList<Row> rows;
    rows << tiedRow(12000, 10000, QStringLiteral("3"));
    rows << waterRow("水费", "3.500", 8030, "2026-01-31", "2026-02-28");
    rows << waterRow("水费", "4.000", 2250, "2026-02-15", "2026-02-15");
    rows[1].checked = true;
    rows[1].openingCents = 1250;
    rows[1].paidCents = 30000;
    rows[2].spanned = true;
    groupBalance(rows, 1);
    return rows;
}

Business businessOf(qint64 received)
{
    Business b;
    b.realtyCode = code;
    b.user = QStringLiteral("测试员");
    b.module = QStringLiteral("收费中心");
    b.workDate = isoDate("2026-03-15");
    b.meterColumn = QStringLiteral("抄表分组");
    b.receivedCents = received;
    return b;
}

// The fee frame's row of the tied fee for the same three months as tiedRow().
FeeSave::ItemRow feeDeskRow()
{
    FeeSave::ItemRow r;
    r.name = Seed::householdFee;
    r.selected = r.checked = true;
    r.method = QStringLiteral("按户");
    r.nature = QStringLiteral("常规");
    r.start = isoDate("2024-01-31");
    r.startText = QStringLiteral("2024-01-31");
    r.nextStart = isoDate("2024-04-30");
    r.quantity = QStringLiteral("3");
    r.amount = QStringLiteral("30.00");
    return r;
}

FeeSave::Business feeDesk()
{
    FeeSave::Business b;
    b.realtyCode = code;
    b.businessType = QStringLiteral("收费");
    b.user = QStringLiteral("乙");
    b.module = QStringLiteral("收费中心");
    b.workDate = isoDate("2026-03-15");
    b.meterColumn = QStringLiteral("抄表分组");
    return b;
}

// What a desk loads for the property: the latest business of every fee.
FeeSave::Loaded loadedOn(const QSqlDatabase &db)
{
    FeeSave::Loaded l;
    l.charges = FeeLoad::lastCharges(code, nullptr, db);
    return l;
}

// What desks saving at once came to: the businesses stored, the refusals expected, anything else.
struct Outcomes
{
    int saved = 0;
    QStringList refusals;
    QStringList failures;
};
using Report = std::function<void(const BusinessResult &)>;

// Runs work on `desks` threads at once, each with a connection of its own to the site; every
// result a desk reports counts as saved, as a refusal (its message contains `refusal`) or as a
// failure.
Outcomes atOnce(int desks, const QString &dbName, const QString &refusal,
                const std::function<void(int desk, const QSqlDatabase &db, const Report &report)> &work)
{
    Outcomes out;
    QMutex mutex;
    const Report report = [&](const BusinessResult &r) {
        QMutexLocker lock(&mutex);
        if (r.ok)
            ++out.saved;
        else if (r.message.contains(refusal))
            out.refusals << r.message;
        else
            out.failures << r.message + r.tx.error.text();
    };
    QList<QThread *> threads;
    for (int desk = 0; desk < desks; ++desk) {
        threads << QThread::create([&, desk] {
            const QString name = QStringLiteral("desk%1").arg(desk);
            {
                QSqlDatabase db = TestDb::openNamed(name, dbName);
                work(desk, db, report);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
    }
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        if (!t->wait(120000))
            out.failures << QStringLiteral("a desk did not finish");
        delete t;
    }
    return out;
}

QStringList written(SeededSite &site)
{
    return site.snapshot("money") + site.snapshot("feelist") + site.snapshot("meterbalance")
           + site.snapshot("precharge") + site.snapshot("log");
}

} // namespace

class TestPreChargeSave : public QObject
{
    Q_OBJECT
private slots:
    void savesTheBusiness()
    {
        SeededSite site(QStringLiteral("pcs"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedReadings(site), qPrintable(site.error()));
        const QList<Row> rows = business300();
        QCOMPARE(rows[1].balanceCents, qint64(23220));
        const Plan p = plan(rows, businessOf(40000));
        QVERIFY2(p.ok, qPrintable(p.message));
        const BusinessResult r = save(p, businessOf(40000), QStringLiteral("yyMMdd"));
        QVERIFY2(r.ok, qPrintable(r.message));
        const int serial = r.number.serial;
        QCOMPARE(site.rows("SELECT 金额, 业务类型, 房产编号 FROM money WHERE 收取日期 = '2026-03-15' AND 流水号 = ?", {serial}),
                 QStringList{QStringLiteral("40000|预存|1-1-0301")});
        QCOMPARE(site.rows("SELECT 费用名称, 费用金额, 优惠金额, 计费日期, 数量 FROM feelist WHERE 流水号 = ?", {serial}),
                 QStringList{QStringLiteral("垃圾费|10000|2000|2024-04-30|3")});
        QCOMPARE(site.rows("SELECT 收取金额, 余额, 扣费金额 FROM precharge WHERE 收取日期 = '2026-03-15' AND 流水号 = ?", {serial}),
                 QStringList{QStringLiteral("30000|23220|8030")});
        // the ticked rate's two readings are paid; the unticked rate's reading inside their dates is not
        QCOMPARE(site.rows("SELECT 抄表日期, IFNULL(流水号, 'open') FROM meterbalance WHERE 房产编号 = ? AND 抄表方式 = '抄表' "
                           "ORDER BY 抄表日期", {code}),
                 (QStringList{QStringLiteral("2026-01-31|%1").arg(serial), QStringLiteral("2026-02-15|open"),
                              QStringLiteral("2026-02-28|%1").arg(serial)}));
        QCOMPARE(site.value("SELECT 描述 FROM log WHERE 描述 LIKE '预存%'").toString(),
                 QStringLiteral("预存1-1-0301,№260315%1,收取400.00元,扣费80.30元").arg(serial, 4, 10, QLatin1Char('0')));
    }

    // A placeholder account topped up, a refund out of an account, a tied fee of quantity 0
    // and a fee paid in full.
    void accountsWithoutReadings()
    {
        SeededSite site(QStringLiteral("pca"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        Row power;
        power.name = Seed::powerFee;
        power.meterName = Seed::powerMeter;
        power.checked = true;
        power.paidCents = 5000;
        Row water;
        water.name = Seed::waterFee;
        water.meterName = Seed::waterMeter;
        water.checked = true;
        water.openingCents = 5000;          // the opening balance of the seeded site
        water.paidCents = -1000;
        const QList<Row> rows{tiedRow(0, 0, QStringLiteral("0")), tiedRow(1500, 1500, QStringLiteral("1")),
                              power, water};
        const Plan p = plan(rows, businessOf(5500));
        QVERIFY2(p.ok, qPrintable(p.message));
        const BusinessResult r = save(p, businessOf(5500), QStringLiteral("yyMMdd"));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(site.rows("SELECT 费用名称, 收取金额, 扣费金额, 余额 FROM precharge WHERE 收取日期 = '2026-03-15' ORDER BY 费用名称"),
                 (QStringList{QStringLiteral("水费|-1000|0|4000"), QStringLiteral("电费|5000|0|5000")}));
        QCOMPARE(site.rows("SELECT 费用金额, IFNULL(优惠金额, 'null'), 计费日期 FROM feelist"),
                 QStringList{QStringLiteral("1500|null|2024-02-29")});
        QCOMPARE(site.value("SELECT COUNT(*) FROM meterbalance WHERE 收取日期 = '2026-03-15'").toInt(), 0);
    }

    // Refusals inside the transaction leave nothing.
    void refusedInsideTheTransaction_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("balance changed since loading") << 0 << "预存余额已变为20.00元（读取时为12.50元）";
        QTest::newRow("a later movement") << 1 << "已有业务，不能在更早的日期";
        QTest::newRow("readings paid meanwhile") << 2 << "已被其他业务收取";
        // One of the two readings charged by a fee business since: deducting both would charge
        // it twice.
        QTest::newRow("one reading paid meanwhile") << 3 << "未收的抄表读数在读取之后有变化（读取时80.30元，现在40.30元）";
        // A reading of the rate uncharged again (its business deleted) inside the dates: marking
        // it without deducting it would lose it.
        QTest::newRow("a reading open again") << 4 << "未收的抄表读数在读取之后有变化（读取时80.30元，现在120.30元）";
    }
    void refusedInsideTheTransaction()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        SeededSite site(QStringLiteral("pcr"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedReadings(site), qPrintable(site.error()));
        if (kind == 0)
            QVERIFY(site.exec("UPDATE precharge SET 余额 = 2000 WHERE 收取日期 = '2026-03-01'"));
        if (kind == 1)
            QVERIFY(site.exec("UPDATE precharge SET 收取日期 = '2026-03-20' WHERE 收取日期 = '2026-03-01'"));
        if (kind == 2)
            QVERIFY(site.exec("UPDATE meterbalance SET 收取日期 = '2026-03-14', 流水号 = 1 WHERE 费率 = 3.5"));
        if (kind == 3)
            QVERIFY(site.exec("UPDATE meterbalance SET 收取日期 = '2026-03-14', 流水号 = 1 WHERE 抄表日期 = '2026-01-31'"));
        if (kind == 4)
            QVERIFY(site.insert("meterbalance", {{"房产编号", code}, {"仪表名称", Seed::waterMeter}, {"安装位置", ""},
                                                 {"抄表日期", "2026-02-10"}, {"表显数字", 112}, {"用量", 2},
                                                 {"费率", "3.500"}, {"附加费率", "0.5"}, {"费用金额", 3500},
                                                 {"附加金额", 500}, {"抄表方式", "抄表"}}));
        const QStringList before = written(site);
        const Plan p = plan(business300(), businessOf(40000));
        QVERIFY(p.ok);
        const BusinessResult r = save(p, businessOf(40000), QStringLiteral("yyMMdd"));
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(message), qPrintable(r.message));
        QCOMPARE(written(site), before);
    }

    // The session is killed before each statement of the business in turn: nothing stays.
    void killedConnectionWritesNothing_data()
    {
        QTest::addColumn<int>("at");
        // 0 numbering row, 1 serial, 2 the period's numbering row created, 3 the property's guard
        // row, 4 the property, 5 the tied fee's latest business, 6 money, 7 feelist, 8 readings,
        // 9 balance read, 10 precharge, 11 log, 12 commit
        for (int k : {2, 3, 4, 5, 7, 8, 9, 10, 11, 12})
            QTest::newRow(qPrintable(QStringLiteral("before %1").arg(k))) << k;
    }
    void killedConnectionWritesNothing()
    {
        QFETCH(int, at);
        SeededSite site(QStringLiteral("pck"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedReadings(site), qPrintable(site.error()));
        const QStringList before = written(site);
        QSqlQuery idq;
        QVERIFY(idq.exec(QStringLiteral("SELECT CONNECTION_ID()")) && idq.next());
        const qlonglong id = idq.value(0).toLongLong();
        TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &) {
            if (k == at)
                site.exec(QStringLiteral("KILL CONNECTION %1").arg(id));
        };
        const Plan p = plan(business300(), businessOf(40000));
        const BusinessResult r = save(p, businessOf(40000), QStringLiteral("yyMMdd"));
        TransactionRunner::statementHook() = nullptr;
        QVERIFY(!r.ok);
        QVERIFY(r.connectionLost());
        QCOMPARE(written(site), before);
        QVERIFY(site.reopenDefault());
    }

    // A prepayment desk and a fee desk load the property, then both charge the tied fee for
    // the same months, one after the other on connections of their own: whichever saves second
    // is refused, naming the fee and the business that charged it, and writes nothing.
    void tiedFeeAndFeeBusinessOneAfterTheOther_data()
    {
        QTest::addColumn<bool>("feeFirst");
        QTest::addColumn<bool>("history");   // the fee was charged before both loaded
        QTest::newRow("fee business first") << true << false;
        QTest::newRow("fee business first, after an earlier charge") << true << true;
        QTest::newRow("prepayment first") << false << false;
    }
    void tiedFeeAndFeeBusinessOneAfterTheOther()
    {
        QFETCH(bool, feeFirst);
        QFETCH(bool, history);
        SeededSite site(QStringLiteral("pct"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        if (history)
            QVERIFY(site.insert("feelist", {{"房产编号", code}, {"费用名称", Seed::householdFee}, {"费用金额", 1000},
                                            {"收取日期", "2024-01-20"}, {"流水号", 4}, {"计费日期", "2024-01-31"},
                                            {"数量", "1.00"}}));
        QSqlDatabase other = site.db();
        const FeeSave::Loaded atPrepayment = loadedOn(QSqlDatabase::database());
        const FeeSave::Loaded atFeeDesk = loadedOn(other);
        QCOMPARE(atPrepayment.charges.contains(Seed::householdFee), history);
        const Plan prepayment = plan({tiedRow(3000, 3000, QStringLiteral("3"))}, businessOf(3000), atPrepayment);
        QVERIFY2(prepayment.ok, qPrintable(prepayment.message));
        QCOMPARE(prepayment.fees.size(), 1);
        const FeeSave::Plan fee = FeeSave::plan({feeDeskRow()}, feeDesk(), atFeeDesk);
        QVERIFY2(fee.ok, qPrintable(fee.message));

        BusinessResult first = feeFirst ? FeeSave::save(fee, feeDesk(), QStringLiteral("yyMMdd"), other)
                                        : save(prepayment, businessOf(3000), QStringLiteral("yyMMdd"));
        QVERIFY2(first.ok, qPrintable(first.message));
        const QStringList before = written(site);
        const BusinessResult second = feeFirst ? save(prepayment, businessOf(3000), QStringLiteral("yyMMdd"))
                                               : FeeSave::save(fee, feeDesk(), QStringLiteral("yyMMdd"), other);
        QVERIFY(!second.ok);
        QCOMPARE(second.message, QStringLiteral("“垃圾费”在读取之后已由№260315%1号业务收取。本次业务没有保存，请重新读取该房产后再办理。")
                                     .arg(first.number.serial, 4, 10, QLatin1Char('0')));
        QCOMPARE(written(site), before);
        QCOMPARE(site.value("SELECT COUNT(*) FROM feelist WHERE 收取日期 = '2026-03-15'").toInt(), 1);
    }

    // Four prepayment desks and four fee desks load the property and charge the tied fee's same
    // months at once: exactly one business is stored, every other desk is refused naming the fee.
    void tiedFeeAndFeeBusinessAtOnce()
    {
        SeededSite site(QStringLiteral("pcx"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const FeeSave::Loaded loaded = loadedOn(QSqlDatabase::database());
        const Plan prepayment = plan({tiedRow(3000, 3000, QStringLiteral("3"))}, businessOf(3000), loaded);
        const FeeSave::Plan fee = FeeSave::plan({feeDeskRow()}, feeDesk(), loaded);
        QVERIFY(prepayment.ok && fee.ok);
        const Outcomes out = atOnce(8, site.siteDb(), QStringLiteral("“垃圾费”在读取之后已由№"),
                                    [&](int desk, const QSqlDatabase &db, const Report &report) {
                                        report(desk % 2 ? FeeSave::save(fee, feeDesk(), QStringLiteral("yyMMdd"), db)
                                                        : save(prepayment, businessOf(3000), QStringLiteral("yyMMdd"), db));
                                    });
        QVERIFY2(out.failures.isEmpty(), qPrintable(out.failures.join('\n')));
        QCOMPARE(out.saved, 1);
        QCOMPARE(out.refusals.size(), 7);
        QCOMPARE(site.rows("SELECT 费用名称, 计费日期 FROM feelist"), QStringList{QStringLiteral("垃圾费|2024-04-30")});
        QCOMPARE(site.value("SELECT COUNT(*) FROM money WHERE 收取日期 = '2026-03-15'").toInt(), 1);
    }

    // Two desks load the account at the same balance and save at once: the second one finds
    // the balance changed and is refused, or (having loaded after the first) chains on it;
    // every row keeps 余额 = previous + 收取 − 扣费.
    void twoDesksOnOneAccount()
    {
        SeededSite site(QStringLiteral("pcc"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const int rounds = 5;
        const Outcomes out = atOnce(2, site.siteDb(), QStringLiteral("预存余额已变为"),
                                    [&](int desk, const QSqlDatabase &db, const Report &report) {
            for (int k = 0; k < rounds; ++k) {
                // load: the balance as shown
                QSqlQuery q(db);
                q.exec(QStringLiteral("SELECT 余额 FROM precharge WHERE 房产编号 = '1-1-0301' AND 费用名称 = '水费' "
                                      "ORDER BY 收取日期 DESC, 流水号 DESC LIMIT 1"));
                const qint64 shown = q.next() ? q.value(0).toLongLong() : 0;
                Row water;
                water.name = Seed::waterFee;
                water.meterName = Seed::waterMeter;
                water.checked = true;
                water.openingCents = shown;
                water.paidCents = 1000 + desk;
                const Plan p = plan({water}, businessOf(water.paidCents));
                report(save(p, businessOf(water.paidCents), QStringLiteral("yyMMdd"), db));
            }
        });
        const int saved = out.saved;
        QVERIFY2(out.failures.isEmpty(), qPrintable(out.failures.join('\n')));
        QCOMPARE(saved + out.refusals.size(), 2 * rounds);
        QVERIFY(saved >= rounds);
        // the account chains: each row's balance = the previous balance + paid − deducted
        const QStringList chain = site.rows("SELECT 收取金额, 扣费金额, 余额 FROM precharge WHERE 房产编号 = '1-1-0301' "
                                            "AND 费用名称 = '水费' ORDER BY 收取日期, 流水号");
        QCOMPARE(chain.size(), saved + 1);
        qint64 balance = 0;
        for (const QString &row : chain) {
            const QStringList v = row.split('|');
            balance += v.at(0).toLongLong() - v.at(1).toLongLong();
            QCOMPARE(v.at(2).toLongLong(), balance);
        }
        QCOMPARE(site.value("SELECT COUNT(*) FROM money WHERE 业务类型 = '预存'").toInt(), saved);
    }
};

} // namespace tst_prechargesave

VARNEK_TEST_MAIN(tst_prechargesave::TestPreChargeSave)
#include "tst_prechargesave.moc"
