// Business numbers: their forms, the next serial of a period as the writer draws it inside the
// saving transaction, eight desks saving at once, a connection lost in the middle of a save, and a
// save whose COMMIT answer is lost (looked up afterwards, and never saved twice).
#include "chargingseed.h"
#include "deskbusinesses.h"
#include "killpoint.h"
#include "seededsite.h"
#include "sitefixture.h"
#include "testdb.h"
#include "testenv.h"

#include "charging/businessdeletion.h"
#include "charging/businessnumber.h"
#include "charging/businesswriter.h"
#include "charging/depositbusiness.h"
#include "charging/feeloadsql.h"
#include "charging/feesaveplan.h"
#include "charging/prechargerules.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QSemaphore>
#include <QMutex>

#include <atomic>
#include <memory>

namespace {

// The statements of a small business: the money row, one feelist row and the log row.
BusinessWriter::Body smallBusiness(const QString &code = QStringLiteral("A-1-101"))
{
    return [code](TxContext &tx, const DrawnNumber &n) {
        return tx.exec(BusinessWriter::moneyRow(n, 1250, QStringLiteral("收费"), code, QStringLiteral("测试员")))
               && tx.exec(QStringLiteral("INSERT INTO feelist (房产编号, 费用名称, 费用金额, 收取日期, 流水号) VALUES (?,?,?,?,?)"),
                          {code, QStringLiteral("水费"), 1250, n.date, n.serial})
               && tx.exec(BusinessWriter::logRow(QStringLiteral("测试员"), QStringLiteral("收费中心"),
                                                 QStringLiteral("收费№%1").arg(n.logText())));
    };
}

// A deposit of 500.00 taken for a property.
BusinessResult takeDeposit(const QSqlDatabase &db, const QDate &day, const QString &code)
{
    Deposit::Taking t;
    t.itemName = QStringLiteral("装修押金");
    t.amountCents = 50000;
    t.amountText = QStringLiteral("500");
    t.reference = code;
    t.customer = QStringLiteral("业主");
    t.cashier = QStringLiteral("收费员");
    t.module = QStringLiteral("押金收取");
    BusinessWriter writer(db);
    return Deposit::saveTaking(writer, day, BusinessNumber::dailyFormat(), t);
}

} // namespace

class TestBusinessNumber : public QObject
{
    Q_OBJECT

private slots:
    void forms_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("serial");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("log");
        QTest::newRow("daily") << "yyMMdd" << QDate(2026, 3, 15) << 7 << "2603150007" << "2603150007";
        QTest::newRow("monthly") << "yyyyMM" << QDate(2026, 3, 15) << 123 << "2026030123" << "2603150123";
        QTest::newRow("last serial") << "yyMMdd" << QDate(2026, 12, 31) << 9999 << "2612319999" << "2612319999";
    }
    void forms()
    {
        QFETCH(QString, format);
        QFETCH(QDate, date);
        QFETCH(int, serial);
        QFETCH(QString, site);
        QFETCH(QString, log);
        QCOMPARE(BusinessNumber::siteNumber(date, serial, format), site);
        QCOMPARE(BusinessNumber::logNumber(date, serial), log);
        QCOMPARE(BusinessNumber::reprintToSiteNumber(log, format), site);
        const BusinessNumber::Parts parts = BusinessNumber::split(site);
        QCOMPARE(parts.datePart + parts.serial, site);
        QVERIFY(parts.isWellFormed());
        const BusinessNumber::Period p = BusinessNumber::periodOfKey(parts.datePart, format);
        QVERIFY(p.first <= date && date <= p.last);
    }

    void illFormedNumbersFindNothing_data()
    {
        QTest::addColumn<QString>("number");
        QTest::newRow("empty") << "";
        QTest::newRow("only date") << "260315";
        QTest::newRow("letters") << "26031a0001";
        QTest::newRow("zero serial") << "2603150000";
        QTest::newRow("no such day") << "2602300001";
        QTest::newRow("injection") << "260315' OR 1=1 -- ";
    }
    void illFormedNumbersFindNothing()
    {
        QFETCH(QString, number);
        const BusinessNumber::Parts parts = BusinessNumber::split(number);
        const BusinessNumber::Condition c = BusinessNumber::businessCondition(parts.datePart, parts.serial, "yyMMdd");
        QVERIFY(!c.valid);
        QVERIFY(BusinessNumber::findStatement(parts.datePart, parts.serial, "yyMMdd").sql.contains("WHERE FALSE"));
    }

    // The next serial as a save draws it, after the rows already in `money`.
    void nextSerial_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("existing");   // "yyyy-MM-dd/serial[/deleted]"
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("expected");           // 0: refused
        QTest::addColumn<int>("counter");            // the period's numbering row before; -1: none
        QTest::newRow("first of a day") << "yyMMdd" << QStringList() << QDate(2026, 3, 15) << 1 << -1;
        QTest::newRow("0003 deleted still counts")
            << "yyMMdd"
            << QStringList{"2026-03-15/1", "2026-03-15/2", "2026-03-15/3/d", "2026-03-15/4", "2026-03-15/5", "2026-03-14/9"}
            << QDate(2026, 3, 15) << 6 << 5;
        QTest::newRow("daily ignores other days") << "yyMMdd" << QStringList{"2026-03-14/8", "2026-03-16/3"}
                                                  << QDate(2026, 3, 15) << 1 << -1;
        QTest::newRow("monthly runs across days") << "yyyyMM" << QStringList{"2026-03-02/1", "2026-03-10/2"}
                                                  << QDate(2026, 3, 15) << 3 << 2;
        QTest::newRow("monthly restarts next month") << "yyyyMM" << QStringList{"2026-03-02/1", "2026-03-31/40"}
                                                     << QDate(2026, 4, 1) << 1 << -1;
        QTest::newRow("daily to monthly mid-month")
            << "yyyyMM" << QStringList{"2026-03-01/1", "2026-03-01/2", "2026-03-10/5", "2026-03-12/3"}
            << QDate(2026, 3, 15) << 6 << -1;
        // The month's row was left at 4 when the site numbered by the day for a while.
        QTest::newRow("monthly row behind the month's businesses")
            << "yyyyMM" << QStringList{"2026-03-02/4", "2026-03-12/1", "2026-03-12/2", "2026-03-12/7"}
            << QDate(2026, 3, 15) << 8 << 4;
        // An older backup restored over the site: the row is ahead of the businesses.
        QTest::newRow("row ahead of the businesses") << "yyMMdd" << QStringList{"2026-03-15/1"}
                                                     << QDate(2026, 3, 15) << 2 << 30;
        QTest::newRow("9999 used: refused") << "yyMMdd" << QStringList{"2026-03-15/9999"} << QDate(2026, 3, 15) << 0 << 9999;
        QTest::newRow("monthly 9999 used: refused") << "yyyyMM" << QStringList{"2026-03-01/9999"} << QDate(2026, 3, 20) << 0 << -1;
    }
    void nextSerial()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, existing);
        QFETCH(QDate, date);
        QFETCH(int, expected);
        QFETCH(int, counter);
        SeededSite site(QStringLiteral("bn"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        for (const QString &e : existing) {
            const QStringList p = e.split('/');
            QVERIFY(site.insert("money", {{"收取日期", p.at(0)}, {"流水号", p.at(1).toInt()}, {"金额", 100},
                                          {"业务类型", "收费"}, {"房产编号", "A-1-101"}, {"收取人", "前任"},
                                          {"删除时间", p.size() > 2 ? QVariant("2026-03-15 10:00:00") : QVariant()}}));
        }
        const BusinessNumber::Period period = BusinessNumber::periodOf(date, format);
        const QVariantList key{period.first, BusinessNumber::isMonthly(format) ? 1 : 0};
        if (counter >= 0)
            QVERIFY(site.exec("INSERT INTO numbering VALUES (?, ?, ?)", key + QVariantList{counter}));
        const QString preview = BusinessNumber::nextSerialPreview(date, format);
        const QStringList before = site.snapshot("money") + site.snapshot("feelist") + site.snapshot("log")
                                   + site.snapshot("numbering");

        const BusinessResult r = BusinessWriter(QSqlDatabase::database()).save(date, format, smallBusiness());
        if (expected == 0) {
            QVERIFY(!r.ok);
            QVERIFY2(r.message.contains(QStringLiteral("9999")), qPrintable(r.message));
            QVERIFY(preview.isEmpty());
            QCOMPARE(site.snapshot("money") + site.snapshot("feelist") + site.snapshot("log") + site.snapshot("numbering"),
                     before);
            return;
        }
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(preview, BusinessNumber::serialText(expected));
        QCOMPARE(r.number.serial, expected);
        QCOMPARE(r.number.siteText(), BusinessNumber::periodKey(date, format) + BusinessNumber::serialText(expected));
        QCOMPARE(site.value("SELECT COUNT(*) FROM money WHERE 收取日期 = ? AND 流水号 = ? AND 收取人 = '测试员'",
                            {date, expected}).toInt(), 1);
        // The period's row keeps the last serial drawn.
        QCOMPARE(site.value("SELECT 流水号 FROM numbering WHERE 起始日期 = ? AND 按月 = ?", key).toInt(), expected);
    }

    // A business whose transaction lost a deadlock or a conflict with another node's (1213: here
    // the server is made to answer so, or the transaction is rolled back under a SELECT that then
    // succeeds, as a cluster does) is run again whole, a few times, and only the number of the
    // run that committed is reported. A lock wait time-out and the business's own refusal are
    // not run again; nothing of a failed run stays.
    void conflictsAreRunAgain_data()
    {
        QTest::addColumn<QString>("failure");   // what the body meets on its failing runs
        QTest::addColumn<int>("failingRuns");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<bool>("saved");
        QTest::newRow("a deadlock once") << "1213" << 1 << 2 << true;
        QTest::newRow("deadlocks three times") << "1213" << 3 << 4 << true;
        QTest::newRow("a rollback under a SELECT once") << "silent" << 1 << 2 << true;
        QTest::newRow("deadlocks every time") << "1213" << 100 << 8 << false;
        QTest::newRow("a lock wait time-out") << "1205" << 1 << 1 << false;
        QTest::newRow("the business refuses") << "refusal" << 1 << 1 << false;
    }
    void conflictsAreRunAgain()
    {
        QFETCH(QString, failure);
        QFETCH(int, failingRuns);
        QFETCH(int, attempts);
        QFETCH(bool, saved);
        SeededSite site(QStringLiteral("br"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        // Another business of the period, so that the failing runs also hold a number.
        QVERIFY(BusinessWriter().save(QDate(2026, 3, 15), "yyMMdd", smallBusiness(QStringLiteral("A-1-102"))).ok);
        const QStringList before = site.snapshot("money") + site.snapshot("feelist") + site.snapshot("log");
        int runs = 0;
        const BusinessWriter::Body business = smallBusiness();
        const BusinessResult r = BusinessWriter().save(QDate(2026, 3, 15), "yyMMdd",
            [&](TxContext &tx, const DrawnNumber &n) {
                ++runs;
                if (!business(tx, n))
                    return false;
                if (runs > failingRuns)
                    return true;
                if (failure == QLatin1String("refusal")) {
                    tx.fail(QStringLiteral("余额已变"));
                    return false;
                }
                if (failure == QLatin1String("silent")) {
                    QSqlQuery(tx.database()).exec(QStringLiteral("ROLLBACK"));
                    return tx.exec(QStringLiteral("SELECT COUNT(*) FROM feelist"));
                }
                return tx.exec(QStringLiteral("SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = %1, MESSAGE_TEXT = 'conflict'")
                                   .arg(failure));
            });
        QCOMPARE(runs, attempts);
        QCOMPARE(r.attempts, attempts);
        QCOMPARE(r.ok, saved);
        if (!saved) {
            QCOMPARE(site.snapshot("money") + site.snapshot("feelist") + site.snapshot("log"), before);
            if (failure == QLatin1String("1213"))
                QVERIFY2(r.message.contains(QStringLiteral("请重试")), qPrintable(r.message));
            return;
        }
        QCOMPARE(r.number.serial, 2);
        QCOMPARE(site.value("SELECT COUNT(*) FROM money WHERE 房产编号 = 'A-1-101'").toInt(), 1);
        QCOMPARE(site.value("SELECT 流水号 FROM money WHERE 房产编号 = 'A-1-101'").toInt(), r.number.serial);
        QCOMPARE(site.value("SELECT COUNT(*) FROM feelist").toInt(), 2);
        QCOMPARE(site.value("SELECT COUNT(*) FROM log WHERE 描述 LIKE '收费№%'").toInt(), 2);
    }

    // Eight desks with connections of their own save at the same moment, daily and monthly
    // (monthly on different working days of one month): every number distinct, every business
    // complete.
    void parallelDesks_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("daily") << "yyMMdd";
        QTest::newRow("monthly") << "yyyyMM";
    }
    void parallelDesks()
    {
        QFETCH(QString, format);
        SeededSite site(QStringLiteral("bp"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        const int desks = 8;
        const int perDesk = 6;
        QMutex mutex;
        QStringList failures;
        QList<QPair<QDate, int>> numbers;
        QList<QThread *> threads;
        for (int d = 0; d < desks; ++d) {
            const QDate date = format == QLatin1String("yyyyMM") ? QDate(2026, 3, 1 + d) : QDate(2026, 3, 15);
            const QString dbName = site.siteDb();
            threads << QThread::create([d, date, dbName, format, &mutex, &failures, &numbers] {
                const QString name = QStringLiteral("desk%1").arg(d);
                {
                    QSqlDatabase db = TestDb::openNamed(name, dbName);
                    for (int k = 0; k < perDesk; ++k) {
                        const BusinessResult r = BusinessWriter(db).save(date, format, smallBusiness());
                        QMutexLocker lock(&mutex);
                        if (r.ok)
                            numbers << qMakePair(date, r.number.serial);
                        else
                            failures << QStringLiteral("desk %1: %2 (%3)").arg(d).arg(r.message, r.tx.error.text());
                    }
                    db.close();
                }
                QSqlDatabase::removeDatabase(name);
            });
        }
        for (QThread *t : threads)
            t->start();
        for (QThread *t : threads) {
            QVERIFY(t->wait(120000));
            delete t;
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QCOMPARE(numbers.size(), desks * perDesk);
        QSet<int> serials;
        for (const auto &n : numbers)
            serials.insert(n.second);
        QCOMPARE(serials.size(), desks * perDesk);   // distinct within the period
        QCOMPARE(*std::max_element(serials.begin(), serials.end()), desks * perDesk);
        // Every business complete: its money row, feelist row and log row.
        QCOMPARE(site.value("SELECT COUNT(*) FROM money").toInt(), desks * perDesk);
        QCOMPARE(site.value("SELECT COUNT(*) FROM money m JOIN feelist f ON f.收取日期 = m.收取日期 AND f.流水号 = m.流水号").toInt(),
                 desks * perDesk);
        QCOMPARE(site.value("SELECT COUNT(*) FROM log WHERE 描述 LIKE '收费№%'").toInt(), desks * perDesk);
        QCOMPARE(site.value("SELECT COUNT(DISTINCT 流水号) FROM money").toInt(), desks * perDesk);
    }

    // A business save with its session killed before each of its statements in turn and before
    // COMMIT: nothing of the business stays and the result says the connection was lost; run
    // whole, it stays complete. The next save reconnects outside any transaction.
    void businessAtEveryKillPoint()
    {
        SeededSite site(QStringLiteral("bp"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        QSqlDatabase work = TestDb::openNamed(QStringLiteral("work"), site.siteDb());
        QVERIFY(work.isOpen());
        auto state = [&site] { return site.snapshot("money") + site.snapshot("feelist") + site.snapshot("log"); };
        const QStringList before = state();
        int points = 0;
        {
            // Run whole: the complete business, which is then removed again.
            KillPoint none(-1);
            const BusinessResult r = BusinessWriter(work).save(QDate(2026, 3, 15), "yyMMdd", smallBusiness());
            QVERIFY2(r.ok, qPrintable(r.message));
            QVERIFY(state() != before);
            points = none.pointsSeen();
            QVERIFY(points >= 3);
            QVERIFY(site.exec("DELETE FROM feelist") && site.exec("DELETE FROM money")
                    && site.exec("DELETE FROM log WHERE 描述 LIKE '收费№%'"));
            QCOMPARE(state(), before);
        }
        for (int k = 0; k < points; ++k) {
            KillPoint kill(k);
            const BusinessResult r = BusinessWriter(work).save(QDate(2026, 3, 15), "yyMMdd", smallBusiness());
            QVERIFY2(kill.error().isEmpty(), qPrintable(kill.error()));
            QVERIFY(kill.fired());
            const QString where = QStringLiteral("killed before point %1: %2").arg(k).arg(r.message);
            QVERIFY2(!r.ok && r.connectionLost(), qPrintable(where));
            QVERIFY2(r.message.contains(QStringLiteral("连接已断开")), qPrintable(where));
            QVERIFY2(state() == before, qPrintable(where));
        }
        const BusinessResult again = BusinessWriter(work).save(QDate(2026, 3, 15), "yyMMdd", smallBusiness());
        QVERIFY2(again.ok, qPrintable(again.message));
        QCOMPARE(again.number.serial, 1);
    }

    // The writer's session is killed from a second connection right after the money row: the
    // save fails as a lost connection, nothing of the business stays, and the next save works.
    void killedConnection()
    {
        SeededSite site(QStringLiteral("bk"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        QSqlDatabase work = TestDb::openNamed(QStringLiteral("work"), site.siteDb());
        QVERIFY(work.isOpen());
        QSqlQuery idq(work);
        QVERIFY(idq.exec("SELECT CONNECTION_ID()") && idq.next());
        const qlonglong id = idq.value(0).toLongLong();
        const QStringList before = site.snapshot("money") + site.snapshot("feelist") + site.snapshot("log");
        // Statements: 0 numbering row, 1 largest serial, 2 the period's numbering row created,
        // 3 token, 4 money row, 5 feelist row.
        TransactionRunner::statementHook() = [&site, id](int k, const QSqlDatabase &) {
            if (k == 5)
                site.exec(QStringLiteral("KILL CONNECTION %1").arg(id));
        };
        const BusinessResult r = BusinessWriter(work).save(QDate(2026, 3, 15), "yyMMdd", smallBusiness());
        TransactionRunner::statementHook() = nullptr;
        QVERIFY(!r.ok);
        QVERIFY(r.connectionLost());
        QCOMPARE(r.attempts, 1);   // a lost connection is never run again
        QVERIFY2(r.message.contains(QStringLiteral("连接已断开")), qPrintable(r.message));
        QCOMPARE(site.snapshot("money") + site.snapshot("feelist") + site.snapshot("log"), before);
        // The numbering row's lock died with the session: another desk saves at once.
        QSqlDatabase other = TestDb::openNamed(QStringLiteral("other"), site.siteDb());
        BusinessWriter otherWriter(other);
        otherWriter.lockWaitSeconds = 1;
        const BusinessResult next = otherWriter.save(QDate(2026, 3, 15), "yyMMdd", smallBusiness());
        QVERIFY2(next.ok, qPrintable(next.message));
        QCOMPARE(next.number.serial, 1);
        // And the killed desk's own connection (reconnecting, as the program's does) saves again.
        const BusinessResult again = BusinessWriter(work).save(QDate(2026, 3, 15), "yyMMdd", smallBusiness());
        QVERIFY2(again.ok, qPrintable(again.message));
        QCOMPARE(again.number.serial, 2);
    }

    // A desk that cannot get the period's numbering row in time (another desk's save holds it)
    // saves nothing and says so; once the other save has ended, it saves.
    void lockTimeOut_data()
    {
        QTest::addColumn<bool>("rowExists");
        QTest::newRow("the period's row being created by the other desk") << false;
        QTest::newRow("the period's row being changed by the other desk") << true;
    }
    void lockTimeOut()
    {
        QFETCH(bool, rowExists);
        SeededSite site(QStringLiteral("bl"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        BusinessWriter writer(QSqlDatabase::database());
        if (rowExists)
            QVERIFY(writer.save(QDate(2026, 3, 15), "yyMMdd", smallBusiness()).ok);
        const int stored = site.value("SELECT COUNT(*) FROM money").toInt();
        QSqlDatabase holder = TestDb::openNamed(QStringLiteral("holder"), site.siteDb());
        QSqlQuery h(holder);
        QVERIFY(h.exec(QStringLiteral("START TRANSACTION")));
        QVERIFY2(h.exec(rowExists ? QStringLiteral("UPDATE numbering SET 流水号 = 流水号 + 1 WHERE 起始日期 = '2026-03-15' AND 按月 = 0")
                                  : QStringLiteral("INSERT INTO numbering VALUES ('2026-03-15', 0, 1)")),
                 qPrintable(h.lastError().text()));
        writer.lockWaitSeconds = 1;
        const BusinessResult r = writer.save(QDate(2026, 3, 15), "yyMMdd", smallBusiness());
        QVERIFY(h.exec(QStringLiteral("ROLLBACK")));
        QVERIFY(!r.ok);
        QCOMPARE(r.attempts, 1);
        QVERIFY2(r.message.contains(QStringLiteral("其他收费台正在保存业务")) && r.message.contains(QStringLiteral("请重试")),
                 qPrintable(r.message));
        QCOMPARE(site.value("SELECT COUNT(*) FROM money").toInt(), stored);
        const BusinessResult next = writer.save(QDate(2026, 3, 15), "yyMMdd", smallBusiness());
        QVERIFY2(next.ok, qPrintable(next.message));
        QCOMPARE(next.number.serial, stored + 1);
    }

    // A failing statement rolls the whole business back; in run-on mode the later statements
    // are still tried and the last failure is reported.
    void failureRollsBack()
    {
        SeededSite site(QStringLiteral("bf"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        for (TxMode mode : {TxMode::StopAtFirst, TxMode::RunOn}) {
            int tried = 0;
            const BusinessResult r = BusinessWriter().save(QDate(2026, 3, 15), "yyMMdd",
                [&tried](TxContext &tx, const DrawnNumber &n) {
                    bool ok = tx.exec(BusinessWriter::moneyRow(n, 100, "收费", "A-1-101", "测试员"));
                    ok = tx.exec(QStringLiteral("INSERT INTO feelist (房产编号, 费用名称, 费用金额, 收取日期, 流水号) VALUES (?,?,?,?,?)"),
                                 {"NO-SUCH", "水费", 1, n.date, n.serial}) && ok;
                    ++tried;
                    ok = tx.exec(BusinessWriter::logRow("测试员", "收费中心", "x")) && ok;
                    return ok;
                }, mode);
            QVERIFY(!r.ok);
            QCOMPARE(r.tx.kind, SqlErrorKind::ForeignKey);
            // numbering row, largest serial, the period's row created, token, money row (and log row)
            QCOMPARE(r.tx.statementsRun, mode == TxMode::RunOn ? 6 : 5);
            QCOMPARE(site.value("SELECT COUNT(*) FROM money").toInt(), 0);
            QCOMPARE(site.value("SELECT COUNT(*) FROM log").toInt(), 0);
        }
    }

    // COMMIT's answer is lost: the writer reconnects, looks the business up by the token its
    // transaction wrote and says what it found. A number freed by the rollback and taken by
    // another desk's business is not taken for ours, also when that desk works under the same
    // login on the same property with the same amount.
    void lostCommitAnswer_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<QString>("retakenBy");   // the property of the business that takes the freed number
        QTest::newRow("daily, committed") << "yyMMdd" << true << QString();
        QTest::newRow("monthly, committed") << "yyyyMM" << true << QString();
        QTest::newRow("daily, rolled back") << "yyMMdd" << false << QString();
        QTest::newRow("monthly, rolled back, number taken by another desk") << "yyyyMM" << false << "A-1-102";
        QTest::newRow("rolled back, number taken by a desk of the same login with the same business")
            << "yyMMdd" << false << "A-1-101";
    }
    void lostCommitAnswer()
    {
        QFETCH(QString, format);
        QFETCH(bool, committed);
        QFETCH(QString, retakenBy);
        SeededSite site(QStringLiteral("bc"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        QSqlDatabase work = TestDb::openNamed(QStringLiteral("work"), site.siteDb());
        QSqlDatabase second = TestDb::openNamed(QStringLiteral("second"), site.siteDb());
        QVERIFY(work.isOpen() && second.isOpen());
        int reconnects = 0;
        DbSession::notifier() = [&reconnects](DbSession::Check) { ++reconnects; };
        BusinessResult retaken;
        BusinessResult r;
        {
            LostCommitAnswer lose(committed);
            const TransactionRunner::CommitHook killing = TransactionRunner::commitHook();
            bool secondDesk = false;
            TransactionRunner::commitHook() = [&](const QSqlDatabase &db) {
                if (secondDesk)   // the second desk's own COMMIT
                    return;
                killing(db);
                // The second desk saves at once: its draw waits for the killed session's
                // rollback at the numbering row, then takes serial 1.
                if (!retakenBy.isEmpty()) {
                    secondDesk = true;
                    retaken = BusinessWriter(second).save(QDate(2026, 3, 15), format, smallBusiness(retakenBy));
                }
            };
            r = BusinessWriter(work).save(QDate(2026, 3, 15), format, smallBusiness());
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        DbSession::notifier() = nullptr;
        if (!retakenBy.isEmpty()) {
            QVERIFY2(retaken.ok, qPrintable(retaken.message));
            QCOMPARE(retaken.number.serial, 1);
        }
        QVERIFY(r.tx.outcomeUnknown);
        QVERIFY(r.lookedUp);
        QVERIFY(!r.outcomeUnknown);
        QCOMPARE(r.number.serial, 1);
        QCOMPARE(reconnects, 0);   // the result tells the user; no second notice
        const QString number = BusinessNumber::siteNumber(QDate(2026, 3, 15), 1, format);
        const QString mine = QStringLiteral("SELECT COUNT(*) FROM money WHERE 房产编号 = 'A-1-101'");
        if (committed) {
            QVERIFY2(r.ok, qPrintable(r.message));
            QVERIFY2(r.notice.contains(QStringLiteral("已经保存")) && r.notice.contains(number), qPrintable(r.notice));
            QCOMPARE(site.value(mine).toInt(), 1);
            QCOMPARE(site.value("SELECT COUNT(*) FROM feelist").toInt(), 1);
        } else {
            QVERIFY2(!r.ok, qPrintable(r.notice));
            QVERIFY2(r.message.contains(QStringLiteral("没有保存")), qPrintable(r.message));
            QCOMPARE(site.value(mine).toInt(), retakenBy == QLatin1String("A-1-101") ? 1 : 0);
            QCOMPARE(site.value("SELECT COUNT(*) FROM feelist").toInt(), retakenBy.isEmpty() ? 0 : 1);
        }
        QVERIFY(!(r.message + r.notice).contains(QStringLiteral("请重新操作")));
        // The connection works again.
        const BusinessResult next = BusinessWriter(work).save(QDate(2026, 3, 15), format, smallBusiness());
        QVERIFY2(next.ok && next.notice.isEmpty(), qPrintable(next.message));
        QCOMPARE(next.number.serial, committed || !retakenBy.isEmpty() ? 2 : 1);
        second.close();
    }

    // The look-up after a lost COMMIT answer keeps trying within its time: its new session is
    // lost as well (twice), or the business's token row stays locked longer than one read
    // waits (as the old transaction does while a server, or a node of a cluster that has not yet
    // applied what came before, still holds it). Both ways the business is found stored. Held
    // past the look-up's own time, the outcome stays unknown, and the message says so without
    // the failed read's "nothing changed".
    void lookUpTriesAgain_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<int>("lookupSeconds");
        QTest::newRow("the new session is lost twice") << true << 90;
        QTest::newRow("the token row is held longer than one read waits") << false << 90;
        QTest::newRow("the token row is held past the look-up's time") << false << 2;
    }
    void lookUpTriesAgain()
    {
        QFETCH(bool, killed);
        QFETCH(int, lookupSeconds);
        SeededSite site(QStringLiteral("bt"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        QSqlDatabase work = TestDb::openNamed(QStringLiteral("work"), site.siteDb());
        QVERIFY(work.isOpen());
        const QString siteDb = site.siteDb();
        int rounds = 0;
        QString killError;
        QSemaphore locked;
        QString holdError;
        std::unique_ptr<QThread> holder;
        BusinessWriter::lookupHook() = [&](int round, const QSqlDatabase &db) {
            rounds = round;
            if (killed && round <= 2)
                KillPoint::killSession(db, &killError);
            if (!killed && round == 1) {
                // Another transaction locks the committed token row for 2.5 s.
                holder.reset(QThread::create([&locked, &holdError, siteDb] {
                    {
                        QSqlDatabase h = TestDb::openNamed(QStringLiteral("tokenholder"), siteDb);
                        QSqlQuery q(h);
                        if (!q.exec(QStringLiteral("START TRANSACTION"))
                            || !q.exec(QStringLiteral("SELECT * FROM businesstoken FOR UPDATE")) || !q.next())
                            holdError = q.lastError().text() + QStringLiteral(" (no token row?)");
                        locked.release();
                        QThread::msleep(2500);
                        q.exec(QStringLiteral("COMMIT"));
                        h.close();
                    }
                    QSqlDatabase::removeDatabase(QStringLiteral("tokenholder"));
                }));
                holder->start();
                locked.acquire();
            }
        };
        BusinessResult r;
        {
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            BusinessWriter writer(work);
            writer.lookupReadSeconds = 1;
            writer.lookupSeconds = lookupSeconds;
            r = writer.save(QDate(2026, 3, 15), "yyMMdd", smallBusiness());
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        BusinessWriter::lookupHook() = nullptr;
        if (holder)
            QVERIFY(holder->wait(10000));
        QVERIFY2(killError.isEmpty(), qPrintable(killError));
        QVERIFY2(holdError.isEmpty(), qPrintable(holdError));
        QCOMPARE(site.value("SELECT COUNT(*) FROM money").toInt(), 1);
        if (lookupSeconds < 3) {
            QVERIFY(!r.ok && r.outcomeUnknown);
            QVERIFY2(r.message.contains(QStringLiteral("无法确定")) && r.message.contains(QStringLiteral("等待"))
                         && !r.message.contains(QStringLiteral("没有改变")),
                     qPrintable(r.message));
            return;
        }
        QVERIFY2(r.ok && r.lookedUp, qPrintable(r.message));
        QVERIFY2(rounds >= (killed ? 3 : 2), qPrintable(QString::number(rounds)));
    }

    // The next save of a desk whose last business stayed unknown settles that business first,
    // whatever the business at hand is: still no server, nothing is sent; stored, the business
    // at hand is not saved in this press (never rolled back or taken for the stored one: the
    // desk shows the stored one, and the cashier saves deliberately afterwards); not stored,
    // the desk goes on to save the business at hand and names the earlier one as not saved, by
    // what it was and not by the number the business at hand then takes.
    void unknownOutcomeIsSettledBeforeTheNextSave_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::addColumn<QString>("nextCode");
        QTest::newRow("stored, the same business again") << true << "A-1-101";
        QTest::newRow("stored, another business") << true << "A-1-102";
        QTest::newRow("not stored, the same business again") << false << "A-1-101";
        QTest::newRow("not stored, another business") << false << "A-1-102";
    }
    void unknownOutcomeIsSettledBeforeTheNextSave()
    {
        QFETCH(bool, committed);
        QFETCH(QString, nextCode);
        SeededSite site(QStringLiteral("bu"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        QSqlDatabase work = TestDb::openNamed(QStringLiteral("work"), site.siteDb());
        QVERIFY(work.isOpen());
        const int port = work.port();
        BusinessResult first;
        {
            LostCommitAnswer lose(committed);
            lose.noServerAfterwards();
            first = BusinessWriter(work).save(QDate(2026, 3, 15), "yyMMdd", smallBusiness());
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        work.setPort(1);   // still no server after the hook has gone
        QVERIFY(!first.ok);
        QVERIFY(first.outcomeUnknown);
        QVERIFY2(first.message.contains(QStringLiteral("无法确定")) && first.message.contains(QStringLiteral("2603150001"))
                     && first.message.contains(QStringLiteral("A-1-101")) && first.message.contains(QStringLiteral("12.50")),
                 qPrintable(first.message));
        QVERIFY(!first.message.contains(QStringLiteral("没有改变")));

        const QString all = QStringLiteral("SELECT COUNT(*) FROM money");
        const int stored = site.value(all).toInt();
        QCOMPARE(stored, committed ? 1 : 0);
        // Still no server: still unknown, and the business at hand is not saved either.
        const BusinessResult refused = BusinessWriter(work).settleEarlier(first);
        QVERIFY2(!refused.ok && refused.outcomeUnknown && !refused.earlierStored, qPrintable(refused.message + refused.notice));
        QVERIFY2(refused.message.contains(QStringLiteral("仍然无法确定")) && refused.message.contains(QStringLiteral("2603150001"))
                     && !refused.message.contains(QStringLiteral("没有改变")),
                 qPrintable(refused.message));
        QCOMPARE(site.value(all).toInt(), stored);

        work.setPort(port);
        const BusinessResult earlier = BusinessWriter(work).settleEarlier(refused);
        QVERIFY(!earlier.outcomeUnknown && earlier.lookedUp);
        QCOMPARE(earlier.ok, committed);
        QCOMPARE(earlier.earlierStored, committed);
        if (committed) {
            // Named with its number: the desk shows it; nothing more is saved in this press.
            QCOMPARE(earlier.number.serial, 1);
            QVERIFY2(earlier.notice.contains(QStringLiteral("已经保存")) && earlier.notice.contains(QStringLiteral("2603150001")),
                     qPrintable(earlier.notice));
            QCOMPARE(site.value(all).toInt(), 1);
        } else {
            // Named by what it was, not by its number: the business at hand takes that number.
            QVERIFY2(earlier.notice.contains(QStringLiteral("没有保存")) && earlier.notice.contains(QStringLiteral("A-1-101"))
                         && !earlier.notice.contains(QStringLiteral("2603150001")),
                     qPrintable(earlier.notice));
        }
        // The next save stores the business at hand, whichever it is, under the next number.
        const BusinessResult r = BusinessWriter(work).save(QDate(2026, 3, 15), "yyMMdd", smallBusiness(nextCode));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.number.serial, committed ? 2 : 1);
        QCOMPARE(site.value(all).toInt(), committed ? 2 : 1);
        QCOMPARE(site.value("SELECT COUNT(*) FROM money WHERE 房产编号 = ?", {nextCode}).toInt(),
                 committed && nextCode == QLatin1String("A-1-101") ? 2 : 1);
    }

    // A business's guard runs before its number is drawn; a guard row changed after the draw is
    // refused and nothing of it stays (it would make desks of other properties wait for this
    // one's property). A plain read in the guard is refused only where the business runs at
    // REPEATABLE READ (a server that logs statements: its snapshot would be older than the
    // numbering row's wait); at READ COMMITTED, the test server's, every read sees what was
    // committed when it began, and the locking reads by key start with one.
    void guardComesBeforeTheNumber_data()
    {
        QTest::addColumn<QString>("mistake");
        QTest::newRow("as it should be") << QString();
        QTest::newRow("a guard row after the draw") << "late guard";
        QTest::newRow("a plain read in the guard at READ COMMITTED") << "plain read";
    }
    void guardComesBeforeTheNumber()
    {
        QFETCH(QString, mistake);
        SeededSite site(QStringLiteral("bg"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        QStringList order;
        TransactionRunner::statementHook() = nullptr;
        const BusinessWriter::Body business = smallBusiness();
        const BusinessResult r = BusinessWriter().save(
            QDate(2026, 3, 15), "yyMMdd",
            [&](TxContext &tx, const DrawnNumber &n) {
                order << (n.serial == 0 ? "guard" : "drawn too early");
                if (mistake == QLatin1String("plain read"))
                    return tx.exec(QStringLiteral("SELECT COUNT(*) FROM money WHERE 房产编号 = 'A-1-101'"));
                return tx.exec(QStringLiteral("INSERT INTO realtyguard (房产编号, 版本) VALUES ('A-1-101', 1) "
                                              "ON DUPLICATE KEY UPDATE 版本 = 版本 + 1"))
                       && tx.exec(QStringLiteral("SELECT COUNT(*) FROM money WHERE 房产编号 = 'A-1-101' LOCK IN SHARE MODE"));
            },
            [&](TxContext &tx, const DrawnNumber &n) {
                order << QStringLiteral("body %1").arg(n.serial);
                if (mistake == QLatin1String("late guard")
                    && !tx.exec(QStringLiteral("INSERT INTO realtyguard (房产编号, 版本) VALUES ('A-1-102', 1) "
                                               "ON DUPLICATE KEY UPDATE 版本 = 版本 + 1")))
                    return false;
                return business(tx, n);
            });
        if (mistake.isEmpty() || mistake == QLatin1String("plain read")) {
            QVERIFY2(r.ok, qPrintable(r.message));
            QCOMPARE(order, (QStringList{"guard", "body 1"}));
            QCOMPARE(site.value("SELECT COUNT(*) FROM money").toInt(), 1);
            QCOMPARE(site.value("SELECT COUNT(*) FROM businesstoken WHERE 标记 = ? AND 收取日期 = '2026-03-15' AND 流水号 = 1",
                                {r.token}).toInt(), 1);
            return;
        }
        QVERIFY(!r.ok);
        QCOMPARE(r.attempts, 1);
        QVERIFY2(r.message.contains(QStringLiteral("程序错误")), qPrintable(r.message));
        QCOMPARE(site.value("SELECT COUNT(*) FROM money").toInt(), 0);
        QCOMPARE(site.value("SELECT COUNT(*) FROM realtyguard").toInt(), 0);
        QCOMPARE(site.value("SELECT COUNT(*) FROM businesstoken").toInt(), 0);
    }

    // A desk that waits for its own property (another connection holds the property's guard row,
    // as a reading save, a registration edit, a meter change or an import of the property does
    // until its COMMIT) holds nothing that a business of another property needs: every kind of
    // business of the held property waits there, and meanwhile a fee and a deposit of another
    // property are saved; once the property is free, the waiting business is saved as well.
    void waitingForAPropertyHoldsNoOtherDesk_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"fee", "prepayment", "deposit taken", "deposit refund", "deletion"})
            QTest::newRow(kind) << QString::fromUtf8(kind);
    }
    void waitingForAPropertyHoldsNoOtherDesk()
    {
        QFETCH(QString, kind);
        SeededSite site(QStringLiteral("bw"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        const QString held = Seed::flatWithMeters;
        const QString other = QStringLiteral("A-1-102");
        const QDate day(2026, 3, 15);
        // What the waiting desk works on: a deposit of the held property to refund, or a
        // business of it to delete.
        BusinessResult earlier;
        if (kind == QLatin1String("deposit refund") || kind == QLatin1String("deletion")) {
            earlier = takeDeposit(QSqlDatabase::database(), day, held);
            QVERIFY2(earlier.ok, qPrintable(earlier.message));
        }
        const QString siteDb = site.siteDb();
        QSqlDatabase holder = TestDb::openNamed(QStringLiteral("holder"), siteDb);
        QSqlQuery h(holder);
        QVERIFY(h.exec(QStringLiteral("START TRANSACTION")));
        QVERIFY(h.exec(QStringLiteral("INSERT INTO realtyguard (房产编号, 版本) VALUES ('%1', 1) "
                                      "ON DUPLICATE KEY UPDATE 版本 = 版本 + 1").arg(held)));

        std::atomic<qint64> waitingId{0};
        std::atomic<bool> waitingDone{false};
        bool waitingOk = false;
        QString waitingMessage;
        std::unique_ptr<QThread> waiting(QThread::create([&] {
            {
                QSqlDatabase db = TestDb::openNamed(QStringLiteral("waiting"), siteDb);
                QSqlQuery id(db);
                if (id.exec(QStringLiteral("SELECT CONNECTION_ID()")) && id.next())
                    waitingId = id.value(0).toLongLong();
                if (kind == QLatin1String("deletion")) {
                    const BusinessDeletion::Outcome out = BusinessDeletion(db, BusinessNumber::dailyFormat())
                        .remove(BusinessNumber::periodKey(earlier.number.date, BusinessNumber::dailyFormat()),
                                BusinessNumber::serialText(earlier.number.serial), QStringLiteral("错误收取"),
                                QStringLiteral("收费员"));
                    waitingOk = out.ok;
                    waitingMessage = out.message;
                } else {
                    BusinessResult r;
                    if (kind == QLatin1String("fee")) {
                        r = saveFee(db, day, BusinessNumber::dailyFormat(), QStringLiteral("收费员"), held);
                    } else if (kind == QLatin1String("prepayment")) {
                        r = savePrepayment(db, day, BusinessNumber::dailyFormat(), 10000, false, held);
                    } else if (kind == QLatin1String("deposit taken")) {
                        r = takeDeposit(db, day, held);
                    } else {
                        BusinessWriter writer(db);
                        r = Deposit::saveRefund(writer, day, BusinessNumber::dailyFormat(),
                                                Deposit::Refund{Deposit::takingNumber(earlier.number.date, earlier.number.serial),
                                                                QStringLiteral("收费员"), QStringLiteral("押金退还")});
                    }
                    waitingOk = r.ok;
                    waitingMessage = r.message;
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("waiting"));
            waitingDone = true;
        }));
        waiting->start();
        // Until the waiting desk's statement waits for a lock (a loaded machine may take its time
        // to get the desk there).
        bool waits = false;
        QElapsedTimer polled;
        polled.start();
        while (polled.elapsed() < 90000 && !waits && !waitingDone) {
            QThread::msleep(25);
            waits = TestDb::waitsForRowLock(site.db(), waitingId);
        }
        const bool doneBeforeTheHolder = waitingDone;
        // Meanwhile desks of another property save.
        BusinessResult fee, deposit;
        if (waits) {
            fee = saveFee(QSqlDatabase::database(), day, BusinessNumber::dailyFormat(), QStringLiteral("收费员"), other);
            deposit = takeDeposit(QSqlDatabase::database(), day, other);
        }
        const bool stillWaiting = !waitingDone;
        QVERIFY(h.exec(QStringLiteral("COMMIT")));
        QVERIFY(waiting->wait(60000));
        holder.close();
        QVERIFY2(waits, qPrintable(QStringLiteral("desk %1 %2 %3 the held guard row was let go: %4")
                                       .arg(qint64(waitingId))
                                       .arg(waitingOk ? QStringLiteral("saved") : QStringLiteral("failed"),
                                            doneBeforeTheHolder ? QStringLiteral("before") : QStringLiteral("after"),
                                            waitingMessage)));
        QVERIFY2(fee.ok, qPrintable(fee.message));
        QVERIFY2(deposit.ok, qPrintable(deposit.message));
        QVERIFY(stillWaiting);
        QVERIFY2(waitingOk, qPrintable(waitingMessage));
        QCOMPARE(site.value("SELECT COUNT(*) FROM money WHERE 房产编号 = ? AND 删除时间 IS NULL", {other}).toInt(), 2);
    }

    void personNamesFitTheirColumns()
    {
        QCOMPARE(BusinessWriter::personName(QStringLiteral("VKADMINISTRATOR")), QStringLiteral("VKADM"));
        QCOMPARE(BusinessWriter::personName(QStringLiteral("张三")), QStringLiteral("张三"));
    }
};

VARNEK_TEST_MAIN(TestBusinessNumber)
#include "tst_businessnumber.moc"
