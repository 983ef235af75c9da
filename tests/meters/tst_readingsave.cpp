// The reading grid's statement and the saves of readings and of meter management on the real
// server: what is listed, what is written, and that charged readings, meter changes and rows
// the grid never showed survive every path, also against a second connection.
#include "killpoint.h"
#include "meterseed.h"
#include "testdb.h"
#include "testenv.h"
#include "shopedit.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "meters/meterimport.h"
#include "meters/metermanage.h"
#include "meters/readingbook.h"
#include "property/customerchange.h"
#include "property/realtyregistsave.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace tst_readingsave {
using namespace ReadingBook;

class TestReadingSave : public QObject
{
    Q_OBJECT

    SeededSite *site = nullptr;

    // The grid's rows as "code|previous|current|previous usage|kind|charged".
    QStringList grid(const QString &meter, const QString &group, const QDate &date, bool all,
                     const QString &pattern = QString(), QString *error = nullptr)
    {
        const Statement s = gridStatement(meter, group, date, pattern, all);
        QSqlQuery q;
        q.prepare(s.sql);
        for (const QVariant &v : s.values)
            q.addBindValue(v);
        if (!q.exec()) {
            if (error)
                *error = q.lastError().text();
            return {QStringLiteral("<failed>")};
        }
        QStringList rows;
        while (q.next())
            rows << QStringList({q.value(ReadingBook::ColCode).toString(), q.value(ReadingBook::ColPrevious).toString(),
                                 q.value(ReadingBook::ColCurrent).toString(), q.value(ReadingBook::ColPreviousUsage).toString(),
                                 q.value(ReadingBook::ColKind).toString(), q.value(ReadingBook::ColChargeDate).toString()})
                        .join(QLatin1Char('|'));
        return rows;
    }
    QStringList readings(const QString &date)
    {
        return site->rows(QStringLiteral("SELECT `房产编号`, `表显数字`, `用量`, `费用金额`, `抄表方式`, `收取日期`"
                                         " FROM `meterbalance` WHERE `仪表名称` = '水表' AND `抄表日期` = ?"
                                         " ORDER BY `房产编号`"),
                          {date});
    }
    static EditedRow row(const char *code, qint64 reading, qint64 usage, qint64 cents = 0)
    {
        EditedRow r;
        r.realtyCode = QString::fromUtf8(code);
        r.reading = reading;
        r.usage = usage;
        r.rate = QStringLiteral("3.5");
        r.surRate = QStringLiteral("0.5");
        r.amountCents = cents;
        return r;
    }
    // What the screen hands over: every row carries the previous reading as the grid showed it
    // (the entry view of the request's date, loaded now), and is marked stored when the grid
    // shows a reading of the date for its meter.
    static SaveRequest asLoaded(SaveRequest r)
    {
        const Statement s = gridStatement(r.meterName, QString(), r.date, QString(), true);
        QSqlQuery q;
        q.prepare(s.sql);
        for (const QVariant &v : s.values)
            q.addBindValue(v);
        if (!q.exec())
            qWarning("grid: %s", qPrintable(q.lastError().text()));
        QHash<QString, QPair<QDate, qint64>> previous;
        QSet<QString> read;   // the meters the grid shows a reading of the date for
        while (q.next()) {
            const QString key = q.value(ReadingBook::ColCode).toString() + QLatin1Char('|') + q.value(ReadingBook::ColPosition).toString();
            previous.insert(key, qMakePair(q.value(ReadingBook::ColPreviousDate).toDate(), q.value(ReadingBook::ColPrevious).toLongLong()));
            if (!q.value(ReadingBook::ColKind).toString().isEmpty())
                read.insert(key);
        }
        for (EditedRow &e : r.rows) {
            const QString key = e.realtyCode + QLatin1Char('|') + e.position;
            const auto p = previous.value(key);
            e.previousDate = p.first;
            e.previousReading = p.second;
            e.stored = e.stored || read.contains(key);
        }
        return r;
    }
    static SaveRequest request(SaveMode mode, const QDate &date)
    {
        SaveRequest r;
        r.mode = mode;
        r.meterName = QStringLiteral("水表");
        r.date = date;
        r.user = QStringLiteral("测试员");
        r.module = QStringLiteral("抄表计费");
        return r;
    }

private slots:
    void init()
    {
        site = new SeededSite(QStringLiteral("rs"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        QVERIFY2(MeterSeed::extend(*site), qPrintable(site->error()));
    }
    void cleanup()
    {
        TransactionRunner::statementHook() = nullptr;
        delete site;
        site = nullptr;
    }

    void gridListsByGroupSortCodeAndPreviousReading()
    {
        // Stored view of the last reading day: sort codes none, 9, 10; the charged and the change
        // rows are listed with their kind and charge date.
        QCOMPARE(grid(QStringLiteral("水表"), QString(), QDate(2026, 2, 28), false),
                 QStringList({QStringLiteral("1-1-1201|500|530|0|抄表|"), QStringLiteral("1-7-0702|100|5|0|更换|"),
                              QStringLiteral("1-6-0601|130|150|30|抄表|2026-03-05"),
                              QStringLiteral("1-1-0101|120|160|20|抄表|")}));
        // Entry view: every enabled meter, previous = the latest reading strictly before the date.
        QCOMPARE(grid(QStringLiteral("水表"), QString(), QDate(2026, 3, 31), true),
                 QStringList({QStringLiteral("1-1-0301|100||0||"), QStringLiteral("1-1-1201|530||30||"),
                              QStringLiteral("1-7-0701|110||10||"), QStringLiteral("1-7-0702|5||12||"),
                              QStringLiteral("P001|100||0||"), QStringLiteral("1-6-0601|150||20||"),
                              QStringLiteral("1-1-0101|160||40||")}));
        // Two groups of one meter kind list their own meters.
        QCOMPARE(grid(QStringLiteral("电表"), QString(), QDate(2026, 3, 31), true),
                 QStringList({QStringLiteral("1-1-0101|1000||0||"), QStringLiteral("1-1-0301|2000||0||"),
                              QStringLiteral("A-01|80||0||")}));
        QCOMPARE(grid(QStringLiteral("电表"), QStringLiteral("车库"), QDate(2026, 3, 31), true),
                 QStringList({QStringLiteral("P001|50||0||")}));
        // The pattern limits the list; a bad pattern is the server's error, not an empty grid.
        QCOMPARE(grid(QStringLiteral("水表"), QString(), QDate(2026, 3, 31), true, QStringLiteral("1-7")).size(), 2);
        QString error;
        QCOMPARE(grid(QStringLiteral("水表"), QString(), QDate(2026, 3, 31), true, QStringLiteral("1-(7"), &error),
                 QStringList({QStringLiteral("<failed>")}));
        QVERIFY(!error.isEmpty());
        // A switched-off meter is not listed.
        QVERIFY(site->exec(QStringLiteral("UPDATE `meter` SET `启用` = '' WHERE `房产编号` = 'P001'")));
        QCOMPARE(grid(QStringLiteral("水表"), QString(), QDate(2026, 3, 31), true).size(), 6);
    }

    void entryStoresValueRowsOnly()
    {
        SaveRequest r = request(SaveMode::Entry, QDate(2026, 3, 31));
        r.rows << row("1-1-0101", 177, 17, 5950) << row("1-7-0701", 0, 0) << row("P001", 100, 0);
        const TxResult result = save(QSqlDatabase::database(), asLoaded(r));
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(readings(QStringLiteral("2026-03-31")), QStringList({QStringLiteral("1-1-0101|177|17|5950|抄表|<null>")}));
        QCOMPARE(site->value(QStringLiteral("SELECT `描述` FROM `log` WHERE `用户` = '测试员'")).toString(),
                 QStringLiteral("录入2026-03-31数据"));
        // Typing the reading again over the one the grid now shows replaces it (one row per meter
        // and date).
        r.rows = {row("1-1-0101", 180, 20, 7000)};
        r.rows.first().stored = true;
        QVERIFY(save(QSqlDatabase::database(), asLoaded(r)).ok);
        QCOMPARE(readings(QStringLiteral("2026-03-31")), QStringList({QStringLiteral("1-1-0101|180|20|7000|抄表|<null>")}));
    }

    // Two reading desks load the same day, neither grid shows a reading of 1-1-0101's water
    // meter. The other desk saves one; this desk's 录入 of the same meter and date is refused,
    // naming the meter and the reading now stored, and nothing of it is saved (it used to
    // replace the other desk's reading unseen). A row the grid showed is replaced as before.
    void secondEntryOfTheSameMeterAndDate()
    {
        SaveRequest mine = request(SaveMode::Entry, QDate(2026, 3, 31));
        mine.rows << row("1-1-0101", 180, 20, 7000) << row("1-7-0701", 125, 15, 5250);
        mine = asLoaded(mine);
        SaveRequest theirs = request(SaveMode::Entry, QDate(2026, 3, 31));
        theirs.rows << row("1-1-0101", 177, 17, 5950);
        QSqlDatabase other = TestDb::openNamed(QStringLiteral("otherdesk"), site->siteDb());
        const TxResult first = save(other, asLoaded(theirs));
        QVERIFY2(first.ok, qPrintable(first.message));
        const QStringList stored = site->snapshot(QStringLiteral("meterbalance"));
        const QStringList log = site->snapshot(QStringLiteral("log"));

        const TxResult second = save(QSqlDatabase::database(), mine);
        QVERIFY2(!second.ok, "a second 录入 of the same meter and date replaced the first one unseen");
        QVERIFY2(second.message.contains(QStringLiteral("1-1-0101")) && second.message.contains(QStringLiteral("水表"))
                     && second.message.contains(QStringLiteral("177")),
                 qPrintable(second.message));
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), stored);
        QCOMPARE(site->snapshot(QStringLiteral("log")), log);
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("otherdesk"));
    }

    // The reading save with its session killed before each statement in turn and before COMMIT:
    // nothing of it stays and the result says the connection was lost; run whole, it is all
    // there. The next save reconnects outside any transaction.
    void readingSaveAtEveryKillPoint()
    {
        SaveRequest r = request(SaveMode::Entry, QDate(2026, 3, 31));
        r.rows << row("1-1-0101", 177, 17, 5950) << row("1-1-1201", 540, 10, 3500);
        r = asLoaded(r);
        auto state = [this] {
            return readings(QStringLiteral("2026-03-31")) + site->rows(QStringLiteral("SELECT `描述` FROM `log` WHERE `用户` = '测试员'"));
        };
        const QStringList before = state();
        int points = 0;
        QStringList whole;
        {
            KillPoint none(-1);
            const TxResult t = save(QSqlDatabase::database(), r);
            QVERIFY2(t.ok, qPrintable(t.message));
            points = none.pointsSeen();
            whole = state();
            QVERIFY(whole != before);
            QVERIFY(site->exec(QStringLiteral("DELETE FROM `meterbalance` WHERE `抄表日期` = '2026-03-31'"))
                    && site->exec(QStringLiteral("DELETE FROM `log` WHERE `用户` = '测试员'")));
            QCOMPARE(state(), before);
        }
        QVERIFY(points >= 2);
        for (int k = 0; k < points; ++k) {
            KillPoint kill(k);
            const TxResult t = save(QSqlDatabase::database(), r);
            QVERIFY2(kill.fired() && kill.error().isEmpty(), qPrintable(kill.error()));
            const QString where = QStringLiteral("killed before point %1: %2").arg(k).arg(t.message);
            QVERIFY2(!t.ok && t.connectionLost(), qPrintable(where));
            QVERIFY2(t.message.contains(QStringLiteral("与服务器的连接已断开")), qPrintable(where));
            QVERIFY2(state() == before, qPrintable(where));
        }
        const TxResult again = save(QSqlDatabase::database(), r);
        QVERIFY2(again.ok, qPrintable(again.message));
        QCOMPARE(state(), whole);
    }

    // The reading save and a meter's addition with the answer to their COMMIT lost: the result
    // says that the outcome is not known; the server holds all of the save or nothing of it.
    void lostCommitAnswer_data()
    {
        QTest::addColumn<bool>("meter");
        QTest::addColumn<bool>("committed");
        for (bool meter : {false, true})
            for (bool committed : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(meter ? "meter added" : "readings",
                                                                      committed ? "committed" : "rolled back")))
                    << meter << committed;
    }
    void lostCommitAnswer()
    {
        QFETCH(bool, meter);
        QFETCH(bool, committed);
        auto state = [this] {
            return readings(QStringLiteral("2026-03-31")) + site->snapshot(QStringLiteral("meter"))
                   + site->rows(QStringLiteral("SELECT `描述` FROM `log` WHERE `用户` = '测试员'"));
        };
        const QStringList before = state();
        TxResult t;
        {
            LostCommitAnswer lose(committed);
            if (meter) {
                MeterManage::Request r;
                r.op = MeterManage::Op::Add;
                r.user = QStringLiteral("测试员");
                r.module = QStringLiteral("仪表管理");
                r.key = {QStringLiteral("1-7-0701"), QStringLiteral("电表"), QString()};
                r.newName = QStringLiteral("电表");
                r.openingReading = 0;
                r.openingDate = MeterManage::openingReadingDate(QDate(2026, 3, 31));
                t = MeterManage::save(QSqlDatabase::database(), r).tx;
            } else {
                SaveRequest r = request(SaveMode::Entry, QDate(2026, 3, 31));
                r.rows << row("1-1-0101", 177, 17, 5950);
                t = save(QSqlDatabase::database(), asLoaded(r));
            }
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY(!t.ok && t.outcomeUnknown);
        QCOMPARE(t.message, txUnknownOutcomeMessage());
        DbSession::ensure(QSqlDatabase::database());
        QCOMPARE(state() != before, committed);
    }

    void correctionDeletesClearedUnchargedReading()
    {
        SaveRequest r = request(SaveMode::Correction, QDate(2026, 2, 28));
        r.rows << row("1-1-0101", 0, 0);
        const TxResult result = save(QSqlDatabase::database(), asLoaded(r));
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(readings(QStringLiteral("2026-02-28")),
                 QStringList({QStringLiteral("1-1-1201|530|30|10500|抄表|<null>"),
                              QStringLiteral("1-6-0601|150|20|7000|抄表|2026-03-05"),
                              QStringLiteral("1-7-0702|5|12|<null>|更换|<null>")}));
    }

    void chargedAndChangeRowsAreNeverOverwritten_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("usage");
        QTest::newRow("charged, entry") << int(SaveMode::Entry) << "1-6-0601" << qint64(25);
        QTest::newRow("charged, correction") << int(SaveMode::Correction) << "1-6-0601" << qint64(25);
        QTest::newRow("charged, cleared in correction") << int(SaveMode::Correction) << "1-6-0601" << qint64(0);
        QTest::newRow("change row, entry") << int(SaveMode::Entry) << "1-7-0702" << qint64(3);
        QTest::newRow("change row, correction") << int(SaveMode::Correction) << "1-7-0702" << qint64(3);
        QTest::newRow("change row, cleared in correction") << int(SaveMode::Correction) << "1-7-0702" << qint64(0);
    }
    void chargedAndChangeRowsAreNeverOverwritten()
    {
        QFETCH(int, mode);
        QFETCH(QString, code);
        QFETCH(qint64, usage);
        const QStringList before = site->snapshot(QStringLiteral("meterbalance"));
        const QStringList logBefore = site->snapshot(QStringLiteral("log"));
        SaveRequest r = request(SaveMode(mode), QDate(2026, 2, 28));
        r.rows << row("1-1-0101", 170, 50) << row(code.toUtf8().constData(), 200, usage);
        const TxResult result = save(QSqlDatabase::database(), asLoaded(r));
        QVERIFY(!result.ok);
        QVERIFY2(result.message.contains(code), qPrintable(result.message));
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), before);
        QCOMPARE(site->snapshot(QStringLiteral("log")), logBefore);
    }

    void deleteRemovesExactlyTheLoadedUnchargedRows()
    {
        QVERIFY(MeterSeed::reading(*site, QStringLiteral("1-7-0701"), QStringLiteral("水表"), QString(),
                                   QStringLiteral("2026-02-28"), 118, 8, QStringLiteral("抄表")));
        // The grid showed 1-1-0101, the charged 1-6-0601 and the change of 1-7-0702, not 1-7-0701
        // nor 1-1-1201.
        SaveRequest r = request(SaveMode::Delete, QDate(2026, 2, 28));
        r.loadedRows << qMakePair(QStringLiteral("1-1-0101"), QString()) << qMakePair(QStringLiteral("1-6-0601"), QString())
                     << qMakePair(QStringLiteral("1-7-0702"), QString());
        const TxResult result = save(QSqlDatabase::database(), asLoaded(r));
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(readings(QStringLiteral("2026-02-28")),
                 QStringList({QStringLiteral("1-1-1201|530|30|10500|抄表|<null>"),
                              QStringLiteral("1-6-0601|150|20|7000|抄表|2026-03-05"),
                              QStringLiteral("1-7-0701|118|8|<null>|抄表|<null>"),
                              QStringLiteral("1-7-0702|5|12|<null>|更换|<null>")}));
        QVERIFY(site->rows(QStringLiteral("SELECT `描述` FROM `log`")).contains(QStringLiteral("删除2026-02-28数据")));
    }

    void readingChargedOnAnotherConnectionIsNotOverwritten()
    {
        // The grid was loaded with 1-1-0101 uncharged; then the desk charges it and commits.
        QVERIFY(site->exec(QStringLiteral("UPDATE `meterbalance` SET `收取日期` = '2026-03-15', `流水号` = 12"
                                          " WHERE `房产编号` = '1-1-0101' AND `抄表日期` = '2026-02-28'")));
        const QStringList before = site->snapshot(QStringLiteral("meterbalance"));
        SaveRequest r = request(SaveMode::Correction, QDate(2026, 2, 28));
        r.rows << row("1-1-0101", 170, 50);
        const TxResult result = save(QSqlDatabase::database(), asLoaded(r));
        QVERIFY(!result.ok);
        QVERIFY(result.message.contains(QStringLiteral("1-1-0101")));
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), before);
    }

    void saveWaitsForTheDeskAndThenRefuses()
    {
        // The desk's transaction holds the reading while the save runs: the save cannot take
        // the lock, fails as a whole, and after the desk commits the charge stands.
        QSqlDatabase desk = site->db();
        QVERIFY(QSqlQuery(desk).exec(QStringLiteral("START TRANSACTION")));
        QVERIFY(QSqlQuery(desk).exec(QStringLiteral("UPDATE `meterbalance` SET `收取日期` = '2026-03-15', `流水号` = 12"
                                                   " WHERE `房产编号` = '1-1-0101' AND `抄表日期` = '2026-02-28'")));
        QVERIFY(QSqlQuery().exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        SaveRequest r = request(SaveMode::Correction, QDate(2026, 2, 28));
        r.rows << row("1-1-0101", 170, 50);
        const TxResult waiting = save(QSqlDatabase::database(), asLoaded(r));
        QVERIFY(!waiting.ok);
        QCOMPARE(waiting.kind, SqlErrorKind::Deadlock);
        QVERIFY(QSqlQuery(desk).exec(QStringLiteral("COMMIT")));
        const TxResult after = save(QSqlDatabase::database(), asLoaded(r));
        QVERIFY(!after.ok);
        QCOMPARE(readings(QStringLiteral("2026-02-28")).first(), QStringLiteral("1-1-0101|160|40|<null>|抄表|2026-03-15"));
    }

    // A reading of a date before a later reading, meter change or opening reading of the same
    // meter would break the chain the usages are counted along: saving, correcting, clearing or
    // deleting it is refused, naming the property and the later row; nothing is written.
    void laterRowRefusesTheSave_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("reading");
        QTest::addColumn<qint64>("usage");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("named");   // what the message must name
        QTest::newRow("entry before a meter change")
            << int(SaveMode::Entry) << QDate(2026, 2, 10) << "1-7-0702" << qint64(108) << qint64(8) << false
            << QStringList({"1-7-0702", "2026-02-28", "更换"});
        QTest::newRow("entry before the opening reading")
            << int(SaveMode::Entry) << QDate(2025, 12, 10) << "P001" << qint64(90) << qint64(90) << false
            << QStringList({"P001", "2025-12-20", "登记"});
        QTest::newRow("entry clearing a shown reading with a later one")
            << int(SaveMode::Entry) << QDate(2026, 1, 31) << "1-1-0101" << qint64(100) << qint64(0) << true
            << QStringList({"1-1-0101", "2026-02-28", "抄表"});
        QTest::newRow("correction of an earlier reading")
            << int(SaveMode::Correction) << QDate(2026, 1, 31) << "1-1-0101" << qint64(125) << qint64(25) << true
            << QStringList({"1-1-0101", "2026-02-28", "抄表"});
        QTest::newRow("correction clearing an earlier reading")
            << int(SaveMode::Correction) << QDate(2026, 1, 31) << "1-1-0101" << qint64(0) << qint64(0) << true
            << QStringList({"1-1-0101", "2026-02-28"});
        QTest::newRow("delete of an earlier reading")
            << int(SaveMode::Delete) << QDate(2026, 1, 31) << "1-1-0101" << qint64(0) << qint64(0) << true
            << QStringList({"1-1-0101", "2026-02-28"});
    }
    void laterRowRefusesTheSave()
    {
        QFETCH(int, mode);
        QFETCH(QDate, date);
        QFETCH(QString, code);
        QFETCH(qint64, reading);
        QFETCH(qint64, usage);
        QFETCH(bool, stored);
        QFETCH(QStringList, named);
        const QStringList before = site->snapshot(QStringLiteral("meterbalance"));
        const QStringList logBefore = site->snapshot(QStringLiteral("log"));
        // 1-7-0701 has nothing after the date (but its opening reading of 2025-12-20): alone it
        // is saved.
        SaveRequest r = request(SaveMode(mode), date);
        EditedRow bad = row(code.toUtf8().constData(), reading, usage);
        bad.stored = stored;
        const bool withGood = date > QDate(2025, 12, 20) && SaveMode(mode) != SaveMode::Delete;
        EditedRow good = row("1-7-0701", 200, 90);
        if (withGood)
            r.rows << good;
        r.rows << bad;
        r.loadedRows << qMakePair(code, QString());
        const TxResult result = save(QSqlDatabase::database(), asLoaded(r));
        QVERIFY(!result.ok);
        for (const QString &n : named)
            QVERIFY2(result.message.contains(n), qPrintable(result.message));
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), before);
        QCOMPARE(site->snapshot(QStringLiteral("log")), logBefore);
        if (withGood) {
            r.rows = {good};
            const TxResult alone = save(QSqlDatabase::database(), asLoaded(r));
            QVERIFY2(alone.ok, qPrintable(alone.message));
        }
    }

    // Another desk records a meter change dated after the reading once the save has begun: the
    // check inside the transaction sees it and refuses. Once the save runs, the meter management's
    // change, which changes the property's guard row first, waits for it (here: gives up after a
    // second) and the reading is stored.
    void laterRowFromAnotherDesk()
    {
        QVERIFY(site->exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        SaveRequest r = request(SaveMode::Entry, QDate(2026, 3, 5));
        r.rows << row("1-1-0101", 170, 10, 3500);
        auto change = [this](const QString &date) {
            return MeterSeed::reading(*site, QStringLiteral("1-1-0101"), QStringLiteral("水表"), QString(), date, 3, 15,
                                      QStringLiteral("更换"));
        };
        bool inserted = false;
        TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &) {
            if (k == 0)
                inserted = change(QStringLiteral("2026-03-10"));
        };
        const TxResult refused = save(QSqlDatabase::database(), asLoaded(r));
        TransactionRunner::statementHook() = nullptr;
        QVERIFY(inserted);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.message.contains(QStringLiteral("2026-03-10")), qPrintable(refused.message));
        QCOMPARE(readings(QStringLiteral("2026-03-05")), QStringList());

        QVERIFY(site->exec(QStringLiteral("DELETE FROM `meterbalance` WHERE `抄表日期` = '2026-03-10'")));
        const QSqlDatabase desk = site->db();
        MeterManage::Request later;
        later.op = MeterManage::Op::Change;
        later.key = {QStringLiteral("1-1-0101"), QStringLiteral("水表"), QString()};
        later.user = QStringLiteral("乙");
        QVERIFY(MeterManage::latestReading(desk, later.key, &later.shownLatest));
        later.oldFinal = 170;
        later.change = MeterManage::changeRow(later.key, QDate(2026, 3, 20), 170, later.shownLatest.reading, 3, {},
                                              QStringLiteral("住宅"), 1, 2);
        TxResult deskResult;
        bool tried = false;
        TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &db) {
            // 0 the properties' guard rows, 1 the readings on and after the date
            if (k == 2 && !tried && db.connectionName() != desk.connectionName()) {
                tried = true;
                deskResult = MeterManage::save(desk, later).tx;
            }
        };
        const TxResult saved = save(QSqlDatabase::database(), asLoaded(r));
        TransactionRunner::statementHook() = nullptr;
        QVERIFY2(saved.ok, qPrintable(saved.message));
        QVERIFY(tried);
        QVERIFY2(!deskResult.ok && deskResult.error.nativeErrorCode() == QLatin1String("1205"),
                 "the desk's later change must wait for the reading save");
        QCOMPARE(readings(QStringLiteral("2026-03-05")), QStringList({QStringLiteral("1-1-0101|170|10|3500|抄表|<null>")}));
    }

    // 录入 over a stored uncharged reading: typing the previous reading again or clearing the
    // cell deletes the stored reading, as 修改 does; a charged one is refused, never kept with
    // a success.
    void entryWithoutUsageOverAStoredReading_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("reading");
        QTest::addColumn<bool>("ok");
        QTest::newRow("previous reading again") << "1-1-0101" << qint64(120) << true;
        QTest::newRow("cleared") << "1-1-0101" << qint64(0) << true;
        QTest::newRow("charged meanwhile") << "1-6-0601" << qint64(130) << false;
        QTest::newRow("a meter change of the date") << "1-7-0702" << qint64(100) << false;
    }
    void entryWithoutUsageOverAStoredReading()
    {
        QFETCH(QString, code);
        QFETCH(qint64, reading);
        QFETCH(bool, ok);
        const QStringList before = readings(QStringLiteral("2026-02-28"));
        SaveRequest r = request(SaveMode::Entry, QDate(2026, 2, 28));
        EditedRow e = row(code.toUtf8().constData(), reading, 0);
        e.stored = true;
        // A meter the grid showed without a reading stays without one.
        EditedRow empty = row("1-7-0701", 110, 0);
        r.rows << e << empty;
        const TxResult result = save(QSqlDatabase::database(), asLoaded(r));
        QCOMPARE(result.ok, ok);
        if (!ok)
            QVERIFY2(result.message.contains(code), qPrintable(result.message));
        QStringList expected;
        for (const QString &stored : before)
            if (!ok || !stored.startsWith(code + QLatin1Char('|')))
                expected << stored;
        QCOMPARE(expected.size(), ok ? before.size() - 1 : before.size());
        QCOMPARE(readings(QStringLiteral("2026-02-28")), expected);
    }

    // The grid was loaded; then another desk changes the previous reading a typed row's usage
    // was computed from (corrects or deletes it, or puts a reading in between) and commits. The
    // save refuses, naming the property, the meter and what changed, and writes nothing. A
    // change to an older reading, or to a meter whose row was cleared, does not matter.
    void previousReadingChangedMeanwhile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("position");
        QTest::addColumn<qint64>("reading");
        QTest::addColumn<qint64>("usage");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("change");      // what the other desk commits
        QTest::addColumn<QStringList>("named");   // empty: the save goes through
        const QString correct = QStringLiteral("UPDATE `meterbalance` SET `表显数字` = %1 WHERE `房产编号` = '1-1-0101'"
                                               " AND `仪表名称` = '水表' AND `抄表日期` = '%2'");
        QTest::newRow("previous reading corrected")
            << int(SaveMode::Entry) << QDate(2026, 3, 31) << "" << qint64(177) << qint64(17) << false
            << correct.arg(165).arg("2026-02-28")
            << QStringList({"1-1-0101", "水表", "2026-02-28的读数160", "2026-02-28的读数165", "重新读取"});
        QTest::newRow("previous reading deleted")
            << int(SaveMode::Entry) << QDate(2026, 3, 31) << "" << qint64(177) << qint64(17) << false
            << "DELETE FROM `meterbalance` WHERE `房产编号` = '1-1-0101' AND `仪表名称` = '水表' AND `抄表日期` = '2026-02-28'"
            << QStringList({"1-1-0101", "2026-02-28的读数160", "2026-01-31的读数120"});
        QTest::newRow("a reading put in between")
            << int(SaveMode::Entry) << QDate(2026, 3, 31) << "" << qint64(177) << qint64(17) << false
            << "INSERT INTO `meterbalance` (`房产编号`, `仪表名称`, `安装位置`, `抄表日期`, `表显数字`, `用量`)"
               " VALUES ('1-1-0101', '水表', '', '2026-03-15', 170, 10)"
            << QStringList({"1-1-0101", "2026-02-28的读数160", "2026-03-15的读数170"});
        QTest::newRow("an opening reading where the grid showed none")
            << int(SaveMode::Entry) << QDate(2026, 3, 31) << "阳台" << qint64(50) << qint64(50) << false
            << "INSERT INTO `meterbalance` (`房产编号`, `仪表名称`, `安装位置`, `抄表日期`, `表显数字`, `抄表方式`, `收取日期`)"
               " VALUES ('1-1-0101', '水表', '阳台', '2026-03-01', 30, '登记', '2026-03-01')"
            << QStringList({"1-1-0101", "阳台", "读取时没有上期读数", "2026-03-01的读数30"});
        QTest::newRow("correction over a corrected previous reading")
            << int(SaveMode::Correction) << QDate(2026, 2, 28) << "" << qint64(170) << qint64(50) << true
            << correct.arg(125).arg("2026-01-31") << QStringList({"1-1-0101", "2026-01-31的读数125"});
        QTest::newRow("typed back to a previous reading corrected meanwhile")
            << int(SaveMode::Entry) << QDate(2026, 2, 28) << "" << qint64(120) << qint64(0) << true
            << correct.arg(125).arg("2026-01-31") << QStringList({"1-1-0101", "2026-01-31的读数125"});
        QTest::newRow("an older reading corrected")
            << int(SaveMode::Entry) << QDate(2026, 3, 31) << "" << qint64(177) << qint64(17) << false
            << correct.arg(125).arg("2026-01-31") << QStringList();
        QTest::newRow("cleared in correction")
            << int(SaveMode::Correction) << QDate(2026, 2, 28) << "" << qint64(0) << qint64(0) << true
            << correct.arg(125).arg("2026-01-31") << QStringList();
    }
    void previousReadingChangedMeanwhile()
    {
        QFETCH(int, mode);
        QFETCH(QDate, date);
        QFETCH(QString, position);
        QFETCH(qint64, reading);
        QFETCH(qint64, usage);
        QFETCH(bool, stored);
        QFETCH(QString, change);
        QFETCH(QStringList, named);
        // a second water meter of 1-1-0101 without any reading yet
        QVERIFY(site->insert(QStringLiteral("meter"), {{QStringLiteral("房产编号"), QStringLiteral("1-1-0101")},
                                                       {QStringLiteral("仪表名称"), QStringLiteral("水表")},
                                                       {QStringLiteral("安装位置"), QStringLiteral("阳台")}}));
        SaveRequest r = request(SaveMode(mode), date);
        EditedRow e = row("1-1-0101", reading, usage);
        e.position = position;
        e.stored = stored;
        r.rows << e;
        r = asLoaded(r);
        QVERIFY2(site->exec(change), qPrintable(site->error()));
        const QStringList before = site->snapshot(QStringLiteral("meterbalance"));
        const QStringList logBefore = site->snapshot(QStringLiteral("log"));
        const TxResult result = save(QSqlDatabase::database(), r);
        if (named.isEmpty()) {
            QVERIFY2(result.ok, qPrintable(result.message));
            const QString day = date.toString(Qt::ISODate);
            QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `meterbalance` WHERE `房产编号` = '1-1-0101'"
                                                " AND `仪表名称` = '水表' AND `安装位置` = '' AND `抄表日期` = ?"),
                                 {day}).toInt(),
                     reading == 0 ? 0 : 1);
            return;
        }
        QVERIFY(!result.ok);
        for (const QString &n : named)
            QVERIFY2(result.message.contains(n), qPrintable(result.message));
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), before);
        QCOMPARE(site->snapshot(QStringLiteral("log")), logBefore);
    }

    // Once the save has read the previous readings again, another desk can neither correct nor
    // delete them (their rows are locked) nor put a reading before the date (a save that writes a
    // reading of the property changes its guard row first, and waits there) until the save ends
    // (here it gives up after a second); the save stores the usages it computed.
    void previousReadingHeldUntilTheSaveEnds()
    {
        QVERIFY(site->insert(QStringLiteral("meter"), {{QStringLiteral("房产编号"), QStringLiteral("1-1-0101")},
                                                       {QStringLiteral("仪表名称"), QStringLiteral("水表")},
                                                       {QStringLiteral("安装位置"), QStringLiteral("阳台")}}));
        QVERIFY(site->exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        SaveRequest r = request(SaveMode::Entry, QDate(2026, 3, 31));
        EditedRow second = row("1-1-0101", 50, 50);
        second.position = QStringLiteral("阳台");
        r.rows << row("1-1-0101", 177, 17, 5950) << second;
        r = asLoaded(r);
        const QString insert = QStringLiteral("INSERT INTO `meterbalance` (`房产编号`, `仪表名称`, `安装位置`, `抄表日期`,"
                                              " `表显数字`) VALUES ('1-1-0101', '水表', ?, ?, 165)");
        QStringList passed;
        int attempts = 0;
        TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &) {
            // 0 the properties' guard rows, 1 the keys of the readings on and after the date (none
            // here, so nothing to lock), 2 the keys of the previous readings, 3 the previous
            // readings locked by key, 4 the values
            if (k != 4)
                return;
            const QList<QPair<QString, QVariantList>> desk{
                {QStringLiteral("UPDATE `meterbalance` SET `表显数字` = 165 WHERE `房产编号` = '1-1-0101'"
                                " AND `安装位置` = '' AND `抄表日期` = '2026-02-28'"), {}},
                {QStringLiteral("DELETE FROM `meterbalance` WHERE `房产编号` = '1-1-0101' AND `安装位置` = ''"
                                " AND `抄表日期` = '2026-02-28'"), {}},
                {insert, {QString(QLatin1String("")), QStringLiteral("2026-03-15")}},
                {insert, {QStringLiteral("阳台"), QStringLiteral("2026-03-01")}},
            };
            for (const auto &step : desk) {
                ++attempts;
                const bool inserts = step.first == insert;
                if (inserts && !site->exec(QStringLiteral("INSERT INTO `realtyguard` (`房产编号`, `版本`) VALUES ('1-1-0101', 1)"
                                                          " ON DUPLICATE KEY UPDATE `版本` = `版本` + 1"))
                    && site->error().contains(QStringLiteral("Lock wait timeout")))
                    continue;
                if (site->exec(step.first, step.second) || !site->error().contains(QStringLiteral("Lock wait timeout")))
                    passed << step.first + QStringLiteral(" ") + site->error();
            }
        };
        const TxResult saved = save(QSqlDatabase::database(), r);
        TransactionRunner::statementHook() = nullptr;
        QVERIFY2(saved.ok, qPrintable(saved.message));
        QCOMPARE(attempts, 4);
        QVERIFY2(passed.isEmpty(), qPrintable(passed.join(QLatin1Char('\n'))));
        QCOMPARE(site->rows(QStringLiteral("SELECT `安装位置`, `抄表日期`, `表显数字`, `用量` FROM `meterbalance`"
                                           " WHERE `房产编号` = '1-1-0101' AND `仪表名称` = '水表' AND `抄表日期` > '2026-02-01'"
                                           " ORDER BY `安装位置`, `抄表日期`")),
                 QStringList({QStringLiteral("|2026-02-28|160|40"), QStringLiteral("|2026-03-31|177|17"),
                              QStringLiteral("阳台|2026-03-31|50|50")}));
    }

    // ---- meter management ----

    // The registration's edit of A-01 deletes the property's meters and readings and writes the
    // form's ones, after checking that the stored meters are still those it showed. Another desk
    // adds a water meter to A-01 at every point of the edit's transaction (its lock wait 0: a
    // wait gives up at once). Whatever the point, a meter the other desk was told is added is
    // stored when both are done, and an edit that saved left exactly its own meters: the add
    // waits for the edit (the property's guard row, and the property's row that the meter's
    // foreign key refers to), or came first and the edit refuses.
    void meterAddedWhileTheRegistrationIsEdited()
    {
        using namespace RealtyRegist;
        const QString code = Seed::shop;
        SaveInput in;
        QVERIFY(shopEditInput(code, &in));
        QVERIFY(!in.meters.isEmpty());

        MeterManage::Request add;
        add.op = MeterManage::Op::Add;
        add.user = QStringLiteral("乙");
        add.module = QStringLiteral("仪表管理");
        add.key = {code, QStringLiteral("水表"), QString()};
        add.newName = QStringLiteral("水表");
        add.openingReading = 0;
        add.openingDate = MeterManage::openingReadingDate(QDate(2026, 3, 31));
        const QSqlDatabase desk = site->db();
        QSqlQuery noWait(desk);
        QVERIFY2(noWait.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 0")), qPrintable(noWait.lastError().text()));
        const QString addedMeter = QStringLiteral("SELECT COUNT(*) FROM `meter` WHERE `房产编号` = '%1' AND `仪表名称` = '水表'").arg(code);

        int k = 0;
        for (;; ++k) {
            // What the screen shows, looked up again (an edit that saved rewrote the customer).
            in.loadedCustomer = CustomerChange::customerState(code, QSqlDatabase::database(), &in.customerLoaded);
            QVERIFY(in.customerLoaded);
            bool tried = false;
            MeterManage::Result added;
            TransactionRunner::statementHook() = [&](int at, const QSqlDatabase &db) {
                if (at == k && !tried && db.connectionName() != desk.connectionName()) {
                    tried = true;
                    added = MeterManage::save(desk, add);
                }
            };
            const TxResult edit = save(in);
            TransactionRunner::statementHook() = nullptr;
            if (!tried) {
                QVERIFY2(edit.ok, qPrintable(edit.message));
                break;
            }
            const QString where = QStringLiteral("added before statement %1: add %2, edit %3")
                                      .arg(k)
                                      .arg(added.tx.ok ? QStringLiteral("saved") : added.tx.message,
                                           edit.ok ? QStringLiteral("saved") : edit.message);
            const bool stored = site->rows(addedMeter) == QStringList{QStringLiteral("1")};
            QVERIFY2(!added.tx.ok || stored, qPrintable(QStringLiteral("the added meter is gone; ") + where));
            QVERIFY2(!edit.ok || !stored, qPrintable(QStringLiteral("the edit saved beside a meter it never showed; ") + where));
            if (stored)
                QVERIFY(site->exec(QStringLiteral("DELETE FROM `meterbalance` WHERE `房产编号` = '%1' AND `仪表名称` = '水表'").arg(code))
                        && site->exec(QStringLiteral("DELETE FROM `meter` WHERE `房产编号` = '%1' AND `仪表名称` = '水表'").arg(code)));
        }
        QVERIFY(k >= 3);
    }

    // Adding a meter (its row, its opening reading and the log row) over every kill point.
    void meterAddAtEveryKillPoint()
    {
        using namespace MeterManage;
        Request r;
        r.op = Op::Add;
        r.user = QStringLiteral("测试员");
        r.module = QStringLiteral("仪表管理");
        r.key = {QStringLiteral("1-7-0701"), QStringLiteral("电表"), QString()};
        r.newName = QStringLiteral("电表");
        r.openingReading = 0;
        r.openingDate = openingReadingDate(QDate(2026, 3, 31));
        auto state = [this] {
            return site->snapshot(QStringLiteral("meter")) + site->snapshot(QStringLiteral("meterbalance"))
                   + site->rows(QStringLiteral("SELECT `描述` FROM `log` WHERE `用户` = '测试员'"));
        };
        const QStringList before = state();
        int points = 0;
        QStringList whole;
        {
            KillPoint none(-1);
            const MeterManage::Result added = save(QSqlDatabase::database(), r);
            QVERIFY2(added.tx.ok, qPrintable(added.tx.message));
            points = none.pointsSeen();
            whole = state();
            QVERIFY(site->exec(QStringLiteral("DELETE FROM `meterbalance` WHERE `房产编号` = '1-7-0701' AND `仪表名称` = '电表'"))
                    && site->exec(QStringLiteral("DELETE FROM `meter` WHERE `房产编号` = '1-7-0701' AND `仪表名称` = '电表'"))
                    && site->exec(QStringLiteral("DELETE FROM `log` WHERE `用户` = '测试员'")));
            QCOMPARE(state(), before);
        }
        QVERIFY(points >= 2);
        for (int k = 0; k < points; ++k) {
            KillPoint kill(k);
            const MeterManage::Result t = save(QSqlDatabase::database(), r);
            QVERIFY2(kill.fired() && kill.error().isEmpty(), qPrintable(kill.error()));
            const QString where = QStringLiteral("killed before point %1: %2").arg(k).arg(t.tx.message);
            QVERIFY2(!t.tx.ok && t.tx.connectionLost(), qPrintable(where));
            QVERIFY2(state() == before, qPrintable(where));
        }
        const MeterManage::Result again = save(QSqlDatabase::database(), r);
        QVERIFY2(again.tx.ok, qPrintable(again.tx.message));
        QCOMPARE(state(), whole);
    }

    void addWritesMeterAndOpeningReading()
    {
        using namespace MeterManage;
        Request r;
        r.op = Op::Add;
        r.user = QStringLiteral("测试员");
        r.module = QStringLiteral("仪表管理");
        r.key = {QStringLiteral("1-7-0701"), QStringLiteral("电表"), QString()};
        r.newName = QStringLiteral("电表");
        r.openingReading = 0;
        r.openingDate = openingReadingDate(QDate(2026, 3, 31));
        const MeterManage::Result added = save(QSqlDatabase::database(), r);
        QVERIFY2(added.tx.ok, qPrintable(added.tx.message));
        QCOMPARE(site->rows(QStringLiteral("SELECT `启用`, `抄表分组` FROM `meter` WHERE `房产编号` = '1-7-0701'"
                                           " AND `仪表名称` = '电表'")),
                 QStringList({QStringLiteral("Y|<null>")}));
        QCOMPARE(site->rows(QStringLiteral("SELECT `抄表日期`, `表显数字`, `抄表方式`, `收取日期` FROM `meterbalance`"
                                           " WHERE `房产编号` = '1-7-0701' AND `仪表名称` = '电表'")),
                 QStringList({QStringLiteral("2026-02-28|0|登记|2026-02-28")}));
        // The same name with the empty position again is a duplicate: nothing more is written.
        const QStringList meters = site->snapshot(QStringLiteral("meter"));
        const QStringList balance = site->snapshot(QStringLiteral("meterbalance"));
        const QStringList log = site->snapshot(QStringLiteral("log"));
        r.openingDate = QDate(2026, 3, 1);
        const MeterManage::Result twice = save(QSqlDatabase::database(), r);
        QVERIFY(!twice.tx.ok);
        QVERIFY(twice.duplicate);
        QCOMPARE(site->snapshot(QStringLiteral("meter")), meters);
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), balance);
        QCOMPARE(site->snapshot(QStringLiteral("log")), log);
    }

    void deleteAndSwitchRules()
    {
        using namespace MeterManage;
        const QSqlDatabase db = QSqlDatabase::database();
        bool has = true;
        QVERIFY(hasBusinessReadings(db, {QStringLiteral("P001"), QStringLiteral("水表"), QString()}, &has));
        QVERIFY(!has);   // only its opening reading
        QVERIFY(hasBusinessReadings(db, {QStringLiteral("1-7-0701"), QStringLiteral("水表"), QString()}, &has));
        QVERIFY(has);    // a regular reading
        QVERIFY(hasBusinessReadings(db, {QStringLiteral("1-7-0702"), QStringLiteral("水表"), QString()}, &has));
        QVERIFY(has);    // a meter change
        Latest latest;
        QVERIFY(latestReading(db, {QStringLiteral("1-7-0701"), QStringLiteral("水表"), QString()}, &latest));
        QVERIFY(!maySwitchOff(latest));
        QVERIFY(latestReading(db, {QStringLiteral("1-6-0601"), QStringLiteral("水表"), QString()}, &latest));
        QVERIFY(maySwitchOff(latest));
        QVERIFY(!maySwitchOff(Latest()));
    }

    // 删除仪表 checks the meter's readings when the button is pressed; a reading another desk
    // writes before 保存 (even a charged one) would go with the meter through the cascade. The
    // save checks again under lock and refuses, naming what appeared.
    void meterDeleteRefusedWhenAReadingAppeared_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("charged");
        QTest::newRow("regular reading") << "抄表" << QVariant();
        QTest::newRow("charged reading") << "抄表" << QVariant(QStringLiteral("2026-03-20"));
        QTest::newRow("meter change") << "更换" << QVariant();
    }
    void meterDeleteRefusedWhenAReadingAppeared()
    {
        using namespace MeterManage;
        QFETCH(QString, kind);
        QFETCH(QVariant, charged);
        const MeterKey key{QStringLiteral("P001"), QStringLiteral("水表"), QString()};
        bool has = true;
        QVERIFY(hasBusinessReadings(QSqlDatabase::database(), key, &has));
        QVERIFY(!has);   // what the screen saw at 删除
        QVERIFY(MeterSeed::reading(*site, key.realtyCode, key.meterName, key.position, QStringLiteral("2026-03-15"), 130,
                                   30, kind, charged, charged.isValid() ? QVariant(4) : QVariant()));
        const QStringList meters = site->snapshot(QStringLiteral("meter"));
        const QStringList balance = site->snapshot(QStringLiteral("meterbalance"));
        const QStringList log = site->snapshot(QStringLiteral("log"));
        Request r;
        r.op = Op::Delete;
        r.key = key;
        r.user = QStringLiteral("测试员");
        r.module = QStringLiteral("仪表管理");
        const MeterManage::Result result = save(QSqlDatabase::database(), r);
        QVERIFY(!result.tx.ok);
        QVERIFY(result.refused);
        for (const QString &n : {QStringLiteral("P001"), QStringLiteral("2026-03-15"), kind})
            QVERIFY2(result.tx.message.contains(n), qPrintable(result.tx.message));
        QCOMPARE(site->snapshot(QStringLiteral("meter")), meters);
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), balance);
        QCOMPARE(site->snapshot(QStringLiteral("log")), log);
    }

    // A meter that has only its opening reading is deleted with it; one that another desk
    // deleted meanwhile is reported, not counted as deleted.
    void meterDeleteOfAnOpenedMeter()
    {
        using namespace MeterManage;
        Request r;
        r.op = Op::Delete;
        r.key = {QStringLiteral("P001"), QStringLiteral("水表"), QString()};
        r.user = QStringLiteral("测试员");
        r.module = QStringLiteral("仪表管理");
        const MeterManage::Result deleted = save(QSqlDatabase::database(), r);
        QVERIFY2(deleted.tx.ok, qPrintable(deleted.tx.message));
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `meterbalance` WHERE `房产编号` = 'P001' AND `仪表名称` = '水表'"))
                     .toInt(),
                 0);
        const QStringList log = site->snapshot(QStringLiteral("log"));
        const MeterManage::Result again = save(QSqlDatabase::database(), r);
        QVERIFY(!again.tx.ok);
        QVERIFY(again.refused);
        QCOMPARE(site->snapshot(QStringLiteral("log")), log);
    }

    // Undoing a meter change that a later reading already counts from would lose the old
    // meter's rest: refused, naming the later reading.
    void undoRefusedWhenAReadingFollowsTheChange()
    {
        using namespace MeterManage;
        const MeterKey key{QStringLiteral("1-7-0702"), QStringLiteral("水表"), QString()};
        UndoInfo info;
        QVERIFY(undoInfo(QSqlDatabase::database(), key, &info));
        QVERIFY(info.isChange && !info.collected);
        QVERIFY(MeterSeed::reading(*site, key.realtyCode, key.meterName, key.position, QStringLiteral("2026-03-31"), 20,
                                   15, QStringLiteral("抄表")));
        const QStringList before = site->snapshot(QStringLiteral("meterbalance"));
        Request u;
        u.op = Op::Undo;
        u.key = key;
        u.user = QStringLiteral("测试员");
        u.undoDate = info.date;
        u.oldFinal = info.oldFinal;
        u.change.newStart = info.newStart;
        const MeterManage::Result result = save(QSqlDatabase::database(), u);
        QVERIFY(!result.tx.ok);
        QVERIFY2(result.tx.message.contains(QStringLiteral("2026-03-31")), qPrintable(result.tx.message));
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), before);
    }

    void changeThenUndo()
    {
        using namespace MeterManage;
        const QSqlDatabase db = QSqlDatabase::database();
        const MeterKey key{QStringLiteral("1-7-0701"), QStringLiteral("水表"), QString()};
        QList<MeterRules::RateRow> rates;
        QVERIFY(MeterRules::loadRates(db, QStringLiteral("水费"), true, &rates));
        Request r;
        r.op = Op::Change;
        r.key = key;
        r.user = QStringLiteral("测试员");
        r.module = QStringLiteral("仪表管理");
        r.oldFinal = 130;
        QVERIFY(latestReading(db, key, &r.shownLatest));
        // Floor 7 on 2026-03-15: tier 7, 4.000 per unit, surcharge 0.600.
        r.change = changeRow(key, QDate(2026, 3, 15), 130, 110, 3, rates, QStringLiteral("住宅"), 7, 2);
        const MeterManage::Result changed = save(db, r);
        QVERIFY2(changed.tx.ok, qPrintable(changed.tx.message));
        QCOMPARE(site->rows(QStringLiteral("SELECT `表显数字`, `用量`, `费率`, `费用金额`, `附加金额`, `收取日期`"
                                           " FROM `meterbalance` WHERE `房产编号` = '1-7-0701' AND `抄表方式` = '更换'")),
                 QStringList({QStringLiteral("3|20|4|8000|1200|<null>")}));
        UndoInfo info;
        QVERIFY(undoInfo(db, key, &info));
        QVERIFY(info.isChange);
        QCOMPARE(info.oldFinal, qint64(130));
        QCOMPARE(info.newStart, qint64(3));
        QVERIFY(!info.collected);

        Request u;
        u.op = Op::Undo;
        u.key = key;
        u.user = QStringLiteral("测试员");
        u.undoDate = info.date;
        u.oldFinal = info.oldFinal;
        u.change.newStart = info.newStart;
        const MeterManage::Result undone = save(db, u);
        QVERIFY2(undone.tx.ok, qPrintable(undone.tx.message));
        QCOMPARE(site->rows(QStringLiteral("SELECT `抄表日期` FROM `meterbalance` WHERE `房产编号` = '1-7-0701'"
                                           " ORDER BY `抄表日期`")),
                 QStringList({QStringLiteral("2025-12-20"), QStringLiteral("2026-01-31")}));
        const QStringList log = site->rows(QStringLiteral("SELECT `描述` FROM `log` ORDER BY `描述`"));
        QVERIFY(log.contains(QStringLiteral("更换1-7-0701编号,位于的水表，旧表数130，新表数3")));
        QVERIFY(log.contains(QStringLiteral("删除更换1-7-0701,位于的水表，旧表数130，新表数3")));
    }

    void undoRefusedOnceTheChangeIsCollected()
    {
        using namespace MeterManage;
        const QSqlDatabase db = QSqlDatabase::database();
        const MeterKey key{QStringLiteral("1-7-0702"), QStringLiteral("水表"), QString()};
        QVERIFY(site->exec(QStringLiteral("UPDATE `meterbalance` SET `收取日期` = '2026-03-05', `流水号` = 7"
                                          " WHERE `房产编号` = '1-7-0702' AND `抄表方式` = '更换'")));
        UndoInfo info;
        QVERIFY(undoInfo(db, key, &info));
        QVERIFY(info.collected);
        QCOMPARE(info.refusal, QStringLiteral("此仪表更换产生费用已经收取，流水号:2603050007，不能删除！"));
        QCOMPARE(info.oldFinal, qint64(112));   // 12 used since the opening reading of 100
        // Even when asked, the save deletes no collected change.
        const QStringList before = site->snapshot(QStringLiteral("meterbalance"));
        Request u;
        u.op = Op::Undo;
        u.key = key;
        u.user = QStringLiteral("测试员");
        u.undoDate = info.date;
        QVERIFY(!save(db, u).tx.ok);
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), before);
    }

    void changeDateMustFollowTheLatestReading()
    {
        using namespace MeterManage;
        const MeterKey key{QStringLiteral("1-1-0101"), QStringLiteral("水表"), QString()};
        Request r;
        r.op = Op::Change;
        r.key = key;
        r.user = QStringLiteral("测试员");
        QVERIFY(latestReading(QSqlDatabase::database(), key, &r.shownLatest));
        r.change = changeRow(key, QDate(2026, 2, 28), 170, 160, 0, {}, QStringLiteral("住宅"), 1, 2);
        const QStringList before = site->snapshot(QStringLiteral("meterbalance"));
        const MeterManage::Result result = save(QSqlDatabase::database(), r);
        QVERIFY(!result.tx.ok);
        QVERIFY(result.tx.message.contains(QStringLiteral("2026-02-28")));
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), before);
    }

    // The change computes the old meter's usage from the latest reading the screen showed. When
    // another desk corrects or deletes that reading, or enters a later one, before the change is
    // saved, the change is refused (naming the meter and asking to read it again) and nothing of
    // it is stored: the old meter's rest would be billed from a reading that is no longer there.
    void meterChangeRefusedWhenItsReadingChanged_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("the reading corrected") << "corrected";
        QTest::newRow("the reading deleted") << "deleted";
        QTest::newRow("a later reading entered") << "later";
    }
    void meterChangeRefusedWhenItsReadingChanged()
    {
        using namespace MeterManage;
        QFETCH(QString, what);
        const QSqlDatabase db = QSqlDatabase::database();
        const MeterKey key{QStringLiteral("1-7-0701"), QStringLiteral("水表"), QString()};
        // 100 (opening) -> 110 -> 130, uncharged.
        QVERIFY(MeterSeed::reading(*site, key.realtyCode, key.meterName, key.position, QStringLiteral("2026-02-28"), 130,
                                   20, QStringLiteral("抄表")));
        // The change screen shows the meter: its latest reading 130 of 2026-02-28.
        Request r;
        r.op = Op::Change;
        r.key = key;
        r.user = QStringLiteral("测试员");
        r.module = QStringLiteral("仪表管理");
        QVERIFY(latestReading(db, key, &r.shownLatest));
        QCOMPARE(r.shownLatest.reading, qint64(130));
        QList<MeterRules::RateRow> rates;
        QVERIFY(MeterRules::loadRates(db, QStringLiteral("水费"), true, &rates));
        r.oldFinal = 150;
        r.change = changeRow(key, QDate(2026, 3, 10), 150, r.shownLatest.reading, 0, rates, QStringLiteral("住宅"), 7, 2);
        QCOMPARE(r.change.usage, qint64(20));

        // Meanwhile the reading desk, on a connection of its own, changes the meter's readings.
        const QSqlDatabase readingDesk = site->db();
        SaveRequest reading = request(SaveMode::Correction, QDate(2026, 2, 28));
        EditedRow corrected = row("1-7-0701", 135, 25);
        corrected.stored = true;
        corrected.previousDate = QDate(2026, 1, 31);
        corrected.previousReading = 110;
        if (what == QLatin1String("corrected")) {
            reading.rows << corrected;
        } else if (what == QLatin1String("deleted")) {
            reading.mode = SaveMode::Delete;
            reading.loadedRows << qMakePair(key.realtyCode, QString());
        } else {
            reading = request(SaveMode::Entry, QDate(2026, 3, 5));
            EditedRow later = row("1-7-0701", 140, 10);
            later.previousDate = QDate(2026, 2, 28);
            later.previousReading = 130;
            reading.rows << later;
        }
        const TxResult readingSaved = ReadingBook::save(readingDesk, reading);
        QVERIFY2(readingSaved.ok, qPrintable(readingSaved.message));

        const QStringList balance = site->snapshot(QStringLiteral("meterbalance"));
        const QStringList log = site->snapshot(QStringLiteral("log"));
        const MeterManage::Result changed = save(db, r);
        QVERIFY2(!changed.tx.ok, "the change was saved from a reading that another desk changed");
        QVERIFY(changed.refused);
        for (const QString &n : {QStringLiteral("1-7-0701"), QStringLiteral("水表"), QStringLiteral("重新输入房产编号")})
            QVERIFY2(changed.tx.message.contains(n), qPrintable(changed.tx.message));
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), balance);
        QCOMPARE(site->snapshot(QStringLiteral("log")), log);

        // Read again, the change counts from what is stored now.
        QVERIFY(latestReading(db, key, &r.shownLatest));
        r.change = changeRow(key, QDate(2026, 3, 10), 150, r.shownLatest.reading, 0, rates, QStringLiteral("住宅"), 7, 2);
        const MeterManage::Result again = save(db, r);
        QVERIFY2(again.tx.ok, qPrintable(again.tx.message));
        QCOMPARE(site->value(QStringLiteral("SELECT `用量` FROM `meterbalance` WHERE `房产编号` = '1-7-0701'"
                                            " AND `抄表方式` = '更换'")).toLongLong(),
                 150 - r.shownLatest.reading);
    }

    // An undo removes the change the screen showed. When another desk has undone it and recorded
    // another change on the same day meanwhile, the undo is refused and that change stays.
    void undoRefusedWhenTheChangeWasReplaced()
    {
        using namespace MeterManage;
        const QSqlDatabase db = QSqlDatabase::database();
        const MeterKey key{QStringLiteral("1-7-0702"), QStringLiteral("水表"), QString()};
        UndoInfo shown;
        QVERIFY(undoInfo(db, key, &shown));
        QVERIFY(shown.isChange);
        QCOMPARE(shown.oldFinal, qint64(112));
        // The other desk, on its own connection: undo, then a change of the same day with other
        // readings.
        const QSqlDatabase otherDesk = site->db();
        Request undo;
        undo.op = Op::Undo;
        undo.key = key;
        undo.user = QStringLiteral("乙");
        undo.undoDate = shown.date;
        undo.oldFinal = shown.oldFinal;
        undo.change.newStart = shown.newStart;
        const MeterManage::Result undone = save(otherDesk, undo);
        QVERIFY2(undone.tx.ok, qPrintable(undone.tx.message));
        Request change;
        change.op = Op::Change;
        change.key = key;
        change.user = QStringLiteral("乙");
        QVERIFY(latestReading(otherDesk, key, &change.shownLatest));
        change.oldFinal = 118;
        change.change = changeRow(key, shown.date, 118, change.shownLatest.reading, 8, {}, QStringLiteral("住宅"), 7, 2);
        const MeterManage::Result changed = save(otherDesk, change);
        QVERIFY2(changed.tx.ok, qPrintable(changed.tx.message));

        const QStringList balance = site->snapshot(QStringLiteral("meterbalance"));
        undo.user = QStringLiteral("甲");
        const MeterManage::Result mine = save(db, undo);
        QVERIFY2(!mine.tx.ok, "the undo removed a change it did not show");
        QVERIFY(mine.refused);
        QVERIFY2(mine.tx.message.contains(QStringLiteral("1-7-0702")), qPrintable(mine.tx.message));
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), balance);
    }

    // ---- what a reading save holds ----

    // While a 录入 of the water meters of group "" is being saved (held just before its COMMIT),
    // the saves of other desks on other properties, groups and kinds go through at once, on a
    // connection of their own with a lock wait of one second; a save of the same property waits
    // for it (its guard row).
    void readingSaveHoldsOnlyItsOwnMeters_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("waits");
        QTest::newRow("录入 of another group's water meters") << "group" << false;
        QTest::newRow("录入 of another kind") << "kind" << false;
        QTest::newRow("meter change of another property") << "change" << false;
        QTest::newRow("meter added to another property") << "add" << false;
        QTest::newRow("meter import for another property") << "import" << false;
        QTest::newRow("录入 of the same property's electricity meter") << "same" << true;
    }
    void readingSaveHoldsOnlyItsOwnMeters()
    {
        QFETCH(QString, other);
        QFETCH(bool, waits);
        // 1-7-0701's water meter reads in group 二组.
        QVERIFY(site->exec(QStringLiteral("UPDATE `meter` SET `抄表分组` = '二组' WHERE `房产编号` = '1-7-0701'"
                                          " AND `仪表名称` = '水表'")));
        QSqlDatabase desk = site->db();
        QVERIFY(QSqlQuery(desk).exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        const auto otherSave = [&]() -> TxResult {
            using namespace MeterManage;
            if (other == QLatin1String("group") || other == QLatin1String("kind") || other == QLatin1String("same")) {
                SaveRequest r = request(SaveMode::Entry, QDate(2026, 3, 5));
                EditedRow e = row(other == QLatin1String("same") ? "1-1-0101" : other == QLatin1String("kind") ? "P001" : "1-7-0701",
                                  0, 15);
                if (other == QLatin1String("group")) {
                    e.reading = 125;
                    e.previousDate = QDate(2026, 1, 31);
                    e.previousReading = 110;
                } else {
                    r.meterName = QStringLiteral("电表");
                    e.reading = e.realtyCode == QLatin1String("P001") ? 65 : 1015;
                    e.previousDate = QDate(2025, 12, 20);
                    e.previousReading = e.reading - 15;
                }
                r.rows << e;
                return ReadingBook::save(desk, r);
            }
            if (other == QLatin1String("import")) {
                const MeterImport::Row row{QStringLiteral("1-7-0701"), QStringLiteral("电表"), QStringLiteral("车库"),
                                           QString(), QStringLiteral("10"), QString(), QString()};
                return MeterImport::save(desk, {row}, meterFeeMap, QDate(2026, 3, 15), QStringLiteral("乙"),
                                         QStringLiteral("仪表导入")).tx;
            }
            Request r;
            r.user = QStringLiteral("乙");
            r.module = QStringLiteral("仪表管理");
            if (other == QLatin1String("add")) {
                r.op = Op::Add;
                r.key = {QStringLiteral("1-6-0601"), QStringLiteral("电表"), QStringLiteral("阳台")};
                r.newName = QStringLiteral("电表");
                r.newPosition = QStringLiteral("阳台");
                r.openingDate = QDate(2026, 2, 15);
            } else {
                r.op = Op::Change;
                r.key = {QStringLiteral("1-7-0702"), QStringLiteral("水表"), QString()};
                latestReading(desk, r.key, &r.shownLatest);
                r.oldFinal = 10;
                r.change = changeRow(r.key, QDate(2026, 3, 10), 10, r.shownLatest.reading, 0, {}, QStringLiteral("住宅"), 7, 2);
            }
            return save(desk, r).tx;
        };
        TxResult others;
        bool ran = false;
        TransactionRunner::commitHook() = [&](const QSqlDatabase &db) {
            if (ran || db.connectionName() == desk.connectionName())
                return;
            ran = true;
            others = otherSave();
        };
        SaveRequest mine = request(SaveMode::Entry, QDate(2026, 3, 5));
        mine.rows << row("1-1-0101", 175, 15, 5250);
        const TxResult saved = save(QSqlDatabase::database(), asLoaded(mine));
        TransactionRunner::commitHook() = nullptr;
        QVERIFY2(saved.ok, qPrintable(saved.message));
        QVERIFY(ran);
        if (waits) {
            QVERIFY2(!others.ok && others.error.nativeErrorCode() == QLatin1String("1205"), qPrintable(others.message));
        } else {
            QVERIFY2(others.ok, qPrintable(others.message));
        }
    }
};

} // namespace tst_readingsave

VARNEK_TEST_MAIN(tst_readingsave::TestReadingSave)
#include "tst_readingsave.moc"
