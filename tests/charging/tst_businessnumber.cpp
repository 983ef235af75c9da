// Business numbers: their forms, the next serial of a period as the writer draws it inside the
// saving transaction, eight desks saving at once, a connection lost in the middle of a save, and a
// save whose COMMIT answer is lost (looked up afterwards, and never saved twice).
#include "chargingseed.h"
#include "killpoint.h"
#include "sitefixture.h"
#include "testdb.h"
#include "testenv.h"

#include "charging/businessnumber.h"
#include "charging/businesswriter.h"
#include "foundation/appstate.h"
#include "foundation/dbsession.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QMutex>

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
        // 3 money row, 4 feelist row.
        TransactionRunner::statementHook() = [&site, id](int k, const QSqlDatabase &) {
            if (k == 4)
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
            // numbering row, largest serial, the period's row created, money row (and log row)
            QCOMPARE(r.tx.statementsRun, mode == TxMode::RunOn ? 5 : 4);
            QCOMPARE(site.value("SELECT COUNT(*) FROM money").toInt(), 0);
            QCOMPARE(site.value("SELECT COUNT(*) FROM log").toInt(), 0);
        }
    }

    // COMMIT's answer is lost: the writer reconnects, looks the business up by its money row and
    // says what it found. A number freed by the rollback and taken by another desk's business
    // (another property) is not taken for ours.
    void lostCommitAnswer_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<bool>("numberRetaken");
        QTest::newRow("daily, committed") << "yyMMdd" << true << false;
        QTest::newRow("monthly, committed") << "yyyyMM" << true << false;
        QTest::newRow("daily, rolled back") << "yyMMdd" << false << false;
        QTest::newRow("monthly, rolled back, number taken by another desk") << "yyyyMM" << false << true;
    }
    void lostCommitAnswer()
    {
        QFETCH(QString, format);
        QFETCH(bool, committed);
        QFETCH(bool, numberRetaken);
        SeededSite site(QStringLiteral("bc"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        QSqlDatabase work = TestDb::openNamed(QStringLiteral("work"), site.siteDb());
        QVERIFY(work.isOpen());
        int reconnects = 0;
        DbSession::notifier() = [&reconnects](DbSession::Check) { ++reconnects; };
        bool retaken = false;
        BusinessResult r;
        {
            LostCommitAnswer lose(committed);
            const TransactionRunner::CommitHook killing = TransactionRunner::commitHook();
            TransactionRunner::commitHook() = [&](const QSqlDatabase &db) {
                killing(db);
                if (numberRetaken)   // waits for the killed session's rollback, then takes serial 1
                    retaken = site.exec(QStringLiteral("INSERT INTO money (收取日期, 流水号, 金额, 业务类型, 房产编号, 收取人) "
                                             "VALUES ('2026-03-15', 1, 1250, '收费', 'A-1-102', '测试员')"));
            };
            r = BusinessWriter(work).save(QDate(2026, 3, 15), format, smallBusiness());
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        DbSession::notifier() = nullptr;
        QCOMPARE(retaken, numberRetaken);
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
            QVERIFY(!r.ok);
            QVERIFY2(r.message.contains(QStringLiteral("没有保存")), qPrintable(r.message));
            QCOMPARE(site.value(mine).toInt(), 0);
            QCOMPARE(site.value("SELECT COUNT(*) FROM feelist").toInt(), 0);
        }
        QVERIFY(!(r.message + r.notice).contains(QStringLiteral("请重新操作")));
        // The connection works again.
        const BusinessResult next = BusinessWriter(work).save(QDate(2026, 3, 15), format, smallBusiness());
        QVERIFY2(next.ok && next.notice.isEmpty(), qPrintable(next.message));
        QCOMPARE(next.number.serial, committed || numberRetaken ? 2 : 1);
    }

    // COMMIT's answer is lost and the server cannot be reached to look: the outcome stays unknown
    // and the message names the business. The next save of the desk looks it up first: still no
    // server, nothing is sent; stored and the same business again, it is not saved twice; another
    // business is saved and the stored one named; not stored, the business is saved as usual.
    void unknownOutcomeIsSettledBeforeTheNextSave_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::addColumn<QString>("nextCode");
        QTest::addColumn<int>("moneyRows");
        QTest::addColumn<int>("shownSerial");
        QTest::newRow("stored, the same business again") << true << "A-1-101" << 1 << 1;
        QTest::newRow("stored, another business") << true << "A-1-102" << 2 << 2;
        QTest::newRow("not stored, the same business again") << false << "A-1-101" << 1 << 1;
    }
    void unknownOutcomeIsSettledBeforeTheNextSave()
    {
        QFETCH(bool, committed);
        QFETCH(QString, nextCode);
        QFETCH(int, moneyRows);
        QFETCH(int, shownSerial);
        SeededSite site(QStringLiteral("bu"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        QSqlDatabase work = TestDb::openNamed(QStringLiteral("work"), site.siteDb());
        QVERIFY(work.isOpen());
        const int port = work.port();
        BusinessResult first;
        {
            LostCommitAnswer lose(committed);
            const TransactionRunner::CommitHook killing = TransactionRunner::commitHook();
            TransactionRunner::commitHook() = [&](const QSqlDatabase &db) {
                killing(db);
                QSqlDatabase(db).setPort(1);   // the reconnect finds no server
            };
            first = BusinessWriter(work).save(QDate(2026, 3, 15), "yyMMdd", smallBusiness());
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY(!first.ok);
        QVERIFY(first.outcomeUnknown);
        QVERIFY2(first.message.contains(QStringLiteral("无法确定")) && first.message.contains(QStringLiteral("2603150001"))
                     && first.message.contains(QStringLiteral("A-1-101")) && first.message.contains(QStringLiteral("12.50")),
                 qPrintable(first.message));
        QVERIFY(!first.message.contains(QStringLiteral("没有改变")));

        const QString all = QStringLiteral("SELECT COUNT(*) FROM money");
        const int stored = site.value(all).toInt();
        QCOMPARE(stored, committed ? 1 : 0);
        // Still no server: refused, still unknown.
        const BusinessResult refused = BusinessWriter(work).saveAfter(first, QDate(2026, 3, 15), "yyMMdd", smallBusiness(nextCode));
        QVERIFY(!refused.ok && refused.outcomeUnknown);
        QCOMPARE(site.value(all).toInt(), stored);

        work.setPort(port);
        const BusinessResult r = BusinessWriter(work).saveAfter(refused, QDate(2026, 3, 15), "yyMMdd", smallBusiness(nextCode));
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(!r.outcomeUnknown);
        QCOMPARE(r.number.serial, shownSerial);
        QCOMPARE(site.value(all).toInt(), moneyRows);
        QCOMPARE(site.value("SELECT COUNT(*) FROM feelist").toInt(), moneyRows);
        if (committed)
            QVERIFY2(r.notice.contains(QStringLiteral("2603150001")), qPrintable(r.notice));
        else
            QVERIFY2(r.notice.isEmpty(), qPrintable(r.notice));
    }

    void personNamesFitTheirColumns()
    {
        QCOMPARE(BusinessWriter::personName(QStringLiteral("VKADMINISTRATOR")), QStringLiteral("VKADM"));
        QCOMPARE(BusinessWriter::personName(QStringLiteral("张三")), QStringLiteral("张三"));
    }
};

VARNEK_TEST_MAIN(TestBusinessNumber)
#include "tst_businessnumber.moc"
