// What settles a business of the desk whose outcome stayed unknown, and what does not:
//  - a hand choice in the window of the desk's unsettled businesses is the last resort: the
//    window looks the business up again first, and an answer found stands (nothing is asked,
//    nothing logged), also for a cashier of the current month;
//  - while the business's own session may still commit it (its COMMIT held on its way to the
//    server, its rows locked), the window ends that session on its server, sees it gone and
//    then finds the answer, instead of taking a choice the server may still overturn;
//  - a choice is logged once, by a mark only it wrote, also when its log row failed or the answer
//    to its COMMIT was lost;
//  - a money row of the business's number that a desk of the same login saved under the number
//    the rollback freed is shown as what was found, not taken as the answer;
//  - a copy of the site on another server (a backup restored there under the same name) answers
//    nothing: the business stays kept, and the site's own server settles it.
#include "chargingseed.h"
#include "killpoint.h"
#include "linkproxy.h"
#include "privateserver.h"
#include "testdb.h"
#include "testenv.h"
#include "waitwatch.h"

#include "charging/frmdepositcharge.h"
#include "charging/unsettledbusinesses.h"
#include "charging/wgtunsettledbusinesses.h"
#include "connection/dbsession.h"
#include "connection/serveridentity.h"
#include "connection/sqlnames.h"
#include "foundation/appstate.h"
#include "foundation/waitwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTemporaryDir>

#include <QThread>

#include <memory>
#include <thread>

namespace tst_handchoice {

// The deposit of 500.00 for a property, as a cashier enters it in its frame.
FrmDepositCharge *enterDeposit(QWidget *host, const QString &code = QStringLiteral("A-1-101"))
{
    auto *f = new FrmDepositCharge(QStringLiteral("押收"), nullptr, host);
    f->load(code, QString());
    f->chkBox->setChecked(true);
    f->cbxItemName->setCurrentText(QStringLiteral("装修押金"));
    f->sbxMoney->setValue(500);
    return f;
}

QString deskSite()
{
    return UnsettledBusinesses::siteOf(QSqlDatabase::database());
}

// The server's date.
QDate serverToday()
{
    QSqlQuery q;
    return q.exec(QStringLiteral("SELECT CURDATE()")) && q.next() ? q.value(0).toDate() : QDate();
}

// A deposit of 500.00 for A-1-101 the desk kept, saved on the server the default connection
// reaches, by a session that has ended.
BusinessResult keptDeposit(const QString &token, const QDate &date, int serial, const QDateTime &savedAt)
{
    BusinessResult r;
    r.token = token;
    r.number = DrawnNumber{date, serial, QStringLiteral("yyMMdd")};
    r.written = MoneyRow{date, serial, 50000, QStringLiteral("押收"), QStringLiteral("A-1-101"),
                         BusinessWriter::personName(curUser)};
    r.savedAt = savedAt;
    r.tokenKept = !token.isEmpty();   // kept by this version: the site keeps its token
    r.outcomeUnknown = r.tx.outcomeUnknown = true;
    r.server = ServerIdentity::read(QSqlDatabase::database());
    r.server.session = 999999999;
    return r;
}

// Copies a site database, every table with its rows, to another server under the same name (a
// backup of the site restored there).
bool copySite(const QString &siteDb, const TestDb::Facts &to, QString *error)
{
    bool ok = true;
    {
        QSqlDatabase from = TestDb::openNamed(QStringLiteral("copy-from"), siteDb);
        QSqlDatabase dest = TestDb::openNamedOn(to, QStringLiteral("copy-to"));
        QSqlQuery d(dest);
        QSqlQuery tables(from);
        ok = d.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(sqlIdent(siteDb)))
             && d.exec(QStringLiteral("USE %1").arg(sqlIdent(siteDb))) && d.exec(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0"))
             && tables.exec(QStringLiteral("SHOW FULL TABLES WHERE Table_type = 'BASE TABLE'"));
        while (ok && tables.next()) {
            const QString table = tables.value(0).toString();
            QSqlQuery create(from);
            QSqlQuery rows(from);
            ok = create.exec(QStringLiteral("SHOW CREATE TABLE %1").arg(sqlIdent(table))) && create.next()
                 && d.exec(create.value(1).toString()) && rows.exec(QStringLiteral("SELECT * FROM %1").arg(sqlIdent(table)));
            while (ok && rows.next()) {
                const int n = rows.record().count();
                QSqlQuery insert(dest);
                insert.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(sqlIdent(table), QString(n, QLatin1Char('?')).split(QString(), Qt::SkipEmptyParts).join(',')));
                for (int i = 0; i < n; ++i)
                    insert.addBindValue(rows.value(i));
                ok = insert.exec();
                if (!ok)
                    *error = table + QStringLiteral(": ") + insert.lastError().text();
            }
            if (!ok && error->isEmpty())
                *error = table + QStringLiteral(": ") + d.lastError().text() + create.lastError().text() + rows.lastError().text();
        }
        if (!ok && error->isEmpty())
            *error = d.lastError().text() + tables.lastError().text();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy-from"));
    QSqlDatabase::removeDatabase(QStringLiteral("copy-to"));
    return ok;
}

} // namespace tst_handchoice

class TestHandChoice : public QObject
{
    Q_OBJECT

    std::unique_ptr<SeededSite> m_site;

    int storedDeposits(const QString &code = QStringLiteral("A-1-101"))
    {
        return m_site->value(QStringLiteral("SELECT COUNT(*) FROM money WHERE 业务类型 = '押收' AND 房产编号 = ? "
                                            "AND 删除时间 IS NULL"),
                             {code})
            .toInt();
    }
    QStringList handLogRows()
    {
        return m_site->rows(QStringLiteral("SELECT 描述 FROM log WHERE 描述 LIKE '核对未查明业务%'"));
    }
    // The desk's connection opened again on a port of the same host, or on another server.
    bool reopenOn(const QString &host, int port, const QString &user, const QString &password)
    {
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        db.close();
        db.setHostName(host);
        db.setPort(port);
        db.setUserName(user);
        db.setPassword(password);
        db.setDatabaseName(m_site->siteDb());
        return DbSession::open(db);
    }
    // Whether a box asked the user to settle a business by hand.
    static bool asked(const MsgBoxRecorder &boxes)
    {
        for (const QString &text : boxes.texts())
            if (text.contains(QStringLiteral("确认这笔业务")))
                return true;
        return false;
    }

private slots:
    void init()
    {
        ClsMoneyFrm::liveWait() = nullptr;
        m_site.reset(new SeededSite(QStringLiteral("hc")));
        QVERIFY2(m_site->ok(), qPrintable(m_site->error()));
        QVERIFY2(seedChargingSite(*m_site), qPrintable(m_site->error()));
        lshDateFormat = QStringLiteral("yyMMdd");
        receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
    }
    void cleanup()
    {
        WgtUnsettledBusinesses::shown() = nullptr;
        if (WgtUnsettledBusinesses *w = WgtUnsettledBusinesses::current())
            delete w;
        WaitWindow::uninstall();
        TransactionRunner::commitHook() = nullptr;
        userRank = 4;
        m_site.reset();
    }

    // The cashier stopped waiting for a COMMIT that the server never got (held on its way): the
    // old session still holds the deposit's rows, the look-up could not tell, and the deposit is
    // kept. A site manager chooses 没有保存 in the window: before anything is asked, the window
    // ends the old session on its server (the same server, checked first), sees it gone and looks
    // again, and tells what it found. The held COMMIT then reaches a session that is gone: nothing
    // is stored, and the deposit saved again is stored once.
    void choiceWhileItsCommitIsHeld()
    {
        using namespace tst_handchoice;
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const TestDb::Facts &f = TestDb::facts();
        LinkProxy link(f.host, f.port);
        QVERIFY(link.start());
        QVERIFY(reopenOn(f.host, link.port(), f.user, f.password));
        WaitWindow::install();
        QWidget host;
        FrmDepositCharge *deposit = enterDeposit(&host);
        link.holdNextCommit();
        {
            WaitWindowWatch window(1500);
            QVERIFY(!deposit->save());
            QVERIFY(window.stops >= 1);
        }
        QVERIFY(link.holdingCommit());
        const UnsettledBusinesses desk;
        const QList<UnsettledBusinesses::Kept> kept = desk.of(deskSite());
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept.first().business.server.isValid());

        userRank = 102;
        boxes.clear();
        boxes.answer(QMessageBox::Yes);
        WgtUnsettledBusinesses *window = WgtUnsettledBusinesses::openKept();
        QVERIFY(window);
        QCOMPARE(window->entries().size(), 1);
        window->pbNotStored->click();
        QVERIFY2(!asked(boxes), qPrintable(boxes.texts().join('\n')));
        QVERIFY2(boxes.count() >= 1 && boxes.last().text.contains(QStringLiteral("查明没有保存")),
                 qPrintable(boxes.texts().join('\n')));
        QVERIFY(desk.of(deskSite()).isEmpty());

        link.releaseHeld();
        QTest::qWait(1000);
        QCOMPARE(storedDeposits(), 0);
        QVERIFY(handLogRows().isEmpty());
        boxes.clear();
        QVERIFY2(deposit->save(), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(storedDeposits(), 1);
    }

    // The cashier stopped waiting for a COMMIT held on its way to the server, and the entry the
    // desk keeps cannot give its token (missing from the entry) or was saved by a desk clock two
    // days fast, corrected since. While that COMMIT can still land, nothing says "not stored":
    // the look-up (a press of 保存 in a frame opened anew, 重新查找 in the window, the site's
    // selection at login) waits for the old transaction instead of reading past it. The COMMIT
    // then lands, and the deposit is stored once: found stored by its token, or, without one,
    // still kept for a person to decide (the money row of its number could be another
    // business's).
    void heldCommitNeverTakenAsNotStored_data()
    {
        QTest::addColumn<bool>("tokenMissing");
        QTest::addColumn<QString>("by");
        for (bool missing : {true, false})
            for (const char *by : {"press", "window", "login"})
                QTest::newRow(qPrintable(QStringLiteral("%1, looked up by the %2")
                                             .arg(missing ? QStringLiteral("token missing from the entry")
                                                          : QStringLiteral("desk clock corrected since the save"),
                                                  QLatin1String(by))))
                    << missing << QString::fromLatin1(by);
    }
    void heldCommitNeverTakenAsNotStored()
    {
        QFETCH(bool, tokenMissing);
        QFETCH(QString, by);
        using namespace tst_handchoice;
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const TestDb::Facts &f = TestDb::facts();
        LinkProxy link(f.host, f.port);
        QVERIFY(link.start());
        QVERIFY(reopenOn(f.host, link.port(), f.user, f.password));
        WaitWindow::install();
        QWidget host;
        // An earlier deposit of the day (another property): the site holds that day's businesses.
        QVERIFY(enterDeposit(&host, QStringLiteral("A-1-102"))->save());
        FrmDepositCharge *deposit = enterDeposit(&host);
        link.holdNextCommit();
        {
            WaitWindowWatch window(1500);
            QVERIFY(!deposit->save());
            QVERIFY(window.stops >= 1);
        }
        QVERIFY(link.holdingCommit());
        QCOMPARE(UnsettledBusinesses().of(deskSite()).size(), 1);
        {
            QSqlDatabase store = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("spoilt"));
            store.setDatabaseName(UnsettledBusinesses::defaultPath());
            QVERIFY(store.open());
            QSqlQuery q(store);
            QVERIFY2(tokenMissing ? q.exec(QStringLiteral("UPDATE business SET token = NULL"))
                                  : q.exec(QStringLiteral("UPDATE business SET savedAt = '%1'")
                                               .arg(QDateTime::currentDateTime().addDays(2).toString(Qt::ISODate))),
                     qPrintable(q.lastError().text()));
            store.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("spoilt"));

        // The COMMIT reaches the server while the look-up is under way.
        std::thread landing([&link]() {
            QThread::msleep(2500);
            link.releaseHeld();
        });
        struct Joined {
            std::thread &t;
            ~Joined()
            {
                if (t.joinable())
                    t.join();
            }
        } joined{landing};
        boxes.clear();
        boxes.answer(QMessageBox::Ok);
        QStringList shownReasons;
        WgtUnsettledBusinesses::shown() = [&](WgtUnsettledBusinesses *w) {
            for (int r = 0; r < w->twBusinesses->rowCount(); ++r)
                shownReasons << w->twBusinesses->item(r, 5)->text();
        };
        UnsettledBusinesses::Settled settled;
        if (by == QLatin1String("press")) {
            // Found stored, the new frame shows the stored deposit (true); otherwise nothing is saved.
            QWidget again;
            FrmDepositCharge *reentered = enterDeposit(&again);
            QCOMPARE(reentered->save(), !tokenMissing);
            QCOMPARE(reentered->shownNumber(), tokenMissing ? QString() : QStringLiteral("2603150002"));
        } else if (by == QLatin1String("window")) {
            WgtUnsettledBusinesses *window = WgtUnsettledBusinesses::openKept();
            QVERIFY(window);
            QCOMPARE(window->entries().size(), 1);
            window->pbLookUp->click();
        } else {
            BusinessWriter writer(QSqlDatabase::database());
            settled = UnsettledBusinesses().settleAll(writer, deskSite());
        }
        landing.join();
        QTest::qWait(500);
        for (const QString &text : boxes.texts() + shownReasons + QStringList{settled.text()})
            QVERIFY2(!text.contains(QStringLiteral("查明没有保存")) && !text.contains(QStringLiteral("所以它没有保存")),
                     qPrintable(text));
        QCOMPARE(storedDeposits(), 1);
        const QList<UnsettledBusinesses::Kept> kept = UnsettledBusinesses().of(deskSite());
        if (tokenMissing) {
            // What the money row shows cannot change any more, but it is no proof: kept.
            QCOMPARE(kept.size(), 1);
        } else {
            QVERIFY(kept.isEmpty());
            const QString told = boxes.texts().join('\n') + settled.text();
            QVERIFY2(told.contains(QStringLiteral("查明已经保存")) && told.contains(QStringLiteral("2603150002")),
                     qPrintable(told));
        }
    }

    // A business the window shows whose token tells by now: stored, or not stored (no row of its
    // number). Whatever a site manager or a cashier of the current month chooses, the answer found
    // stands: nothing is asked, nothing logged, and the business is no longer kept.
    void answerFoundStands_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("rank");
        for (bool stored : {true, false})
            for (int rank : {102, 103})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 chooses %3")
                                             .arg(stored ? QStringLiteral("stored") : QStringLiteral("no row of its number"),
                                                  rank == 102 ? QStringLiteral("a site manager")
                                                              : QStringLiteral("a cashier of this month"),
                                                  stored ? QStringLiteral("没有保存") : QStringLiteral("已经保存"))))
                    << stored << rank;
    }
    void answerFoundStands()
    {
        QFETCH(bool, stored);
        QFETCH(int, rank);
        using namespace tst_handchoice;
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const QDate today = serverToday();
        const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
        if (stored) {
            QVERIFY(m_site->exec(QStringLiteral("INSERT INTO money (收取日期,流水号,金额,业务类型,房产编号,收取人) "
                                                "VALUES (?,1,50000,'押收','A-1-101',?)"),
                                 {today, BusinessWriter::personName(curUser)}));
            QVERIFY(m_site->exec(QStringLiteral("INSERT INTO businesstoken (标记,收取日期,流水号) VALUES (?,?,1)"), {token, today}));
        }
        const UnsettledBusinesses desk;
        QVERIFY(desk.add(deskSite(), keptDeposit(token, today, 1, QDateTime::currentDateTime())));
        userRank = rank;
        WgtUnsettledBusinesses *window =
            WgtUnsettledBusinesses::open(deskSite(), UnsettledBusinesses::stillUnknownText(), desk.of(deskSite()));
        QVERIFY(window->pbStored->isEnabled() && window->pbNotStored->isEnabled());
        boxes.answer(QMessageBox::Yes);
        (stored ? window->pbNotStored : window->pbStored)->click();
        QVERIFY2(!asked(boxes), qPrintable(boxes.texts().join('\n')));
        QVERIFY2(boxes.count() == 1
                     && boxes.last().text.contains(stored ? QStringLiteral("查明已经保存") : QStringLiteral("查明没有保存")),
                 qPrintable(boxes.texts().join('\n')));
        QVERIFY(handLogRows().isEmpty());
        QVERIFY(desk.of(deskSite()).isEmpty());
    }

    // A choice whose log row could not be written, or whose COMMIT answer was lost (the server
    // there to look, or not): the business stays kept until the choice is known logged, and the
    // next try writes no second row; nothing says that another program took the business.
    void choiceLoggedOnce_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("its log row failed") << "log row failed";
        QTest::newRow("its COMMIT answer lost") << "answer lost";
        QTest::newRow("its COMMIT answer lost, no server to look") << "answer lost, no server";
    }
    void choiceLoggedOnce()
    {
        QFETCH(QString, failure);
        using namespace tst_handchoice;
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        // Neither its token (none kept) nor its money row (its day no longer held) can tell; its
        // numbering row written first, nothing on the server can change that any more.
        const QDate day = serverToday().addMonths(-1);
        const UnsettledBusinesses desk;
        QVERIFY(desk.add(deskSite(), keptDeposit(QString(), day, 3, QDateTime(day, QTime(9, 30)))));
        const UnsettledBusinesses::Kept entry = desk.of(deskSite()).first();
        BusinessWriter writer(QSqlDatabase::database());
        writer.lookupSeconds = 5;
        const UnsettledBusinesses::HandCheck check = desk.checkBeforeHand(writer, entry);
        QCOMPARE(int(check.what), int(UnsettledBusinesses::HandCheck::MayChoose));
        QVERIFY2(check.why.contains(QStringLiteral("没有什么能改变它的结果")), qPrintable(check.why));

        QString error;
        bool first = false;
        if (failure == QLatin1String("log row failed")) {
            // A column the log row does not fill: the server refuses the row.
            QVERIFY(m_site->exec(QStringLiteral("ALTER TABLE log ADD COLUMN `必填` INT NOT NULL")));
            first = desk.settleByHand(writer, entry, false, curUser, QStringLiteral("未查明的业务"), &error);
            QVERIFY(m_site->exec(QStringLiteral("ALTER TABLE log DROP COLUMN `必填`")));
            QVERIFY(!first);
            QVERIFY2(error.contains(QStringLiteral("没能记入小区日志")), qPrintable(error));
        } else {
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            if (failure == QLatin1String("answer lost, no server"))
                lose.noServerAfterwards();
            first = desk.settleByHand(writer, entry, false, curUser, QStringLiteral("未查明的业务"), &error);
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY(m_site->reopenDefault());
        QVERIFY2(!error.contains(QStringLiteral("另一个程序")), qPrintable(error));
        if (!first) {
            // Kept, with the mark of its choice, and tried again.
            const QList<UnsettledBusinesses::Kept> kept = desk.of(deskSite());
            QCOMPARE(kept.size(), 1);
            QVERIFY(!kept.first().handMark.isEmpty());
            QVERIFY2(desk.settleByHand(writer, entry, false, curUser, QStringLiteral("未查明的业务"), &error), qPrintable(error));
        }
        QVERIFY(desk.of(deskSite()).isEmpty());
        const QStringList logged = handLogRows();
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().contains(QStringLiteral("确认没有保存（标记")), qPrintable(logged.first()));
    }

    // A desk's deposit was rolled back with its COMMIT answer lost, and could not be looked up;
    // then a desk of the same login saved an equal deposit (same property, amount and cashier)
    // under the number the rollback freed. The entry was kept by an earlier version, whose token
    // may have been removed since, so the token's absence proves nothing: the money row of that
    // number matches, but it is another business's. The desk says what it found, in the window,
    // and keeps the business; it does not say that it was stored.
    void sameLoginDeskTakesTheFreedNumber()
    {
        using namespace tst_handchoice;
        TempWorkDir dir;
        QTemporaryDir otherDesk;
        MsgBoxRecorder boxes;
        QWidget host;
        FrmDepositCharge *deposit = enterDeposit(&host);
        {
            LostCommitAnswer lose(LostCommitAnswer::Server::RolledBack);
            lose.noServerAfterwards();
            QVERIFY(!deposit->save());
            QVERIFY(lose.fired());
        }
        QVERIFY(m_site->reopenDefault());
        // The other desk, with a working folder (and store) of its own.
        QVERIFY(QDir::setCurrent(otherDesk.path()));
        {
            QWidget otherHost;
            FrmDepositCharge *equal = enterDeposit(&otherHost);
            QVERIFY2(equal->save(), qPrintable(boxes.texts().join('\n')));
            QCOMPARE(equal->shownNumber(), QStringLiteral("2603150001"));
        }
        QVERIFY(QDir::setCurrent(dir.path()));
        QCOMPARE(storedDeposits(), 1);
        // Kept 60 days ago by an earlier version (which removed tokens after 40 days).
        {
            QSqlDatabase store = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("aged"));
            store.setDatabaseName(UnsettledBusinesses::defaultPath());
            QVERIFY(store.open());
            QSqlQuery q(store);
            QVERIFY2(q.exec(QStringLiteral("UPDATE business SET savedAt = '%1', tokenKept = NULL")
                               .arg(QDateTime::currentDateTime().addDays(-60).toString(Qt::ISODate))),
                     qPrintable(q.lastError().text()));
            store.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("aged"));

        QStringList reason;
        WgtUnsettledBusinesses::shown() = [&](WgtUnsettledBusinesses *w) {
            reason << w->twBusinesses->item(0, 5)->text();
        };
        boxes.clear();
        QVERIFY(!deposit->save());
        QCOMPARE(reason.size(), 1);
        QVERIFY2(reason.first().contains(QStringLiteral("2603150001")) && reason.first().contains(QStringLiteral("不能据此断定")),
                 qPrintable(reason.first()));
        for (const QString &text : boxes.texts())
            QVERIFY2(!text.contains(QStringLiteral("查明已经保存")), qPrintable(text));
        QCOMPARE(UnsettledBusinesses().of(deskSite()).size(), 1);
        QCOMPARE(storedDeposits(), 1);
    }

    // A backup of the site restored on a second server under the same name carries the site's
    // identity, but not the deposit whose COMMIT answer was lost since. The desk logged in there
    // keeps the deposit (it is not found "not stored" there) and saves nothing; back on the site's
    // own server it is found stored.
    void copyOfTheSiteOnAnotherServer()
    {
        using namespace tst_handchoice;
        PrivateServer second;
        QVERIFY2(second.start(), qPrintable(second.message()));
        QString error;
        QVERIFY2(copySite(m_site->siteDb(), second.facts(), &error), qPrintable(error));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QWidget host;
        FrmDepositCharge *deposit = enterDeposit(&host);
        {
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            lose.noServerAfterwards();
            QVERIFY(!deposit->save());
            QVERIFY(lose.fired());
        }
        QCOMPARE(UnsettledBusinesses().of(deskSite()).size(), 1);

        const TestDb::Facts &copy = second.facts();
        QVERIFY(reopenOn(copy.host, copy.port, copy.user, copy.password));
        QStringList reason;
        WgtUnsettledBusinesses::shown() = [&](WgtUnsettledBusinesses *w) {
            reason << w->twBusinesses->item(0, 5)->text();
        };
        boxes.clear();
        QVERIFY(!deposit->save());
        QCOMPARE(reason.size(), 1);
        QVERIFY2(reason.first().contains(QStringLiteral("不是它保存时的那一份")), qPrintable(reason.first()));
        QCOMPARE(UnsettledBusinesses().of(deskSite()).size(), 1);
        {
            QSqlDatabase there = TestDb::openNamedOn(copy, QStringLiteral("copy-check"), m_site->siteDb());
            QSqlQuery q(there);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM money")) && q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy-check"));

        QVERIFY(m_site->reopenDefault());
        boxes.clear();
        QVERIFY2(deposit->save(), qPrintable(boxes.texts().join('\n')));
        QVERIFY2(boxes.last().text.contains(QStringLiteral("查明已经保存")), qPrintable(boxes.last().text));
        QCOMPARE(deposit->shownNumber(), QStringLiteral("2603150001"));
        QCOMPARE(storedDeposits(), 1);
        QVERIFY(UnsettledBusinesses().of(deskSite()).isEmpty());
    }

    // The site's data moved to a server on another port (here a copy made after the deposit was
    // saved, or before, standing for data restored elsewhere) and the old server is gone. Every
    // save of the desk is refused while the deposit is kept, and its hand choice too; a site
    // manager releases it in the window after a box that names both servers: its token written
    // as abandoned on the server at hand (found there: stored), the release logged there, and
    // the desk saves again.
    void releaseAfterTheServerMoved_data()
    {
        QTest::addColumn<bool>("storedBeforeTheMove");
        QTest::newRow("stored before the move") << true;
        QTest::newRow("not stored") << false;
    }
    void releaseAfterTheServerMoved()
    {
        QFETCH(bool, storedBeforeTheMove);
        using namespace tst_handchoice;
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QWidget host;
        FrmDepositCharge *deposit = enterDeposit(&host);
        {
            LostCommitAnswer lose(storedBeforeTheMove ? LostCommitAnswer::Server::Committed : LostCommitAnswer::Server::RolledBack);
            lose.noServerAfterwards();
            QVERIFY(!deposit->save());
            QVERIFY(lose.fired());
        }
        QCOMPARE(UnsettledBusinesses().of(deskSite()).size(), 1);
        const QString savedOn = UnsettledBusinesses().of(deskSite()).first().business.server.describe();
        PrivateServer moved;
        QVERIFY2(moved.start(), qPrintable(moved.message()));
        QString error;
        QVERIFY(m_site->reopenDefault());
        QVERIFY2(copySite(m_site->siteDb(), moved.facts(), &error), qPrintable(error));
        const TestDb::Facts &to = moved.facts();
        QVERIFY(reopenOn(to.host, to.port, to.user, to.password));
        const QString here = ServerIdentity::read(QSqlDatabase::database()).describe();
        QVERIFY(here != savedOn);

        // Refused, and so is a hand choice.
        userRank = 102;
        boxes.clear();
        QWidget other;
        QVERIFY(!enterDeposit(&other, QStringLiteral("A-1-102"))->save());
        WgtUnsettledBusinesses *window = WgtUnsettledBusinesses::current();
        QVERIFY(window);
        QCOMPARE(window->entries().size(), 1);
        boxes.clear();
        boxes.answer(QMessageBox::Yes);
        window->pbNotStored->click();
        QVERIFY2(!asked(boxes) && boxes.texts().join('\n').contains(QStringLiteral("释放")), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(UnsettledBusinesses().of(deskSite()).size(), 1);

        // Released.
        boxes.clear();
        boxes.answer(QMessageBox::Yes);
        window = WgtUnsettledBusinesses::current();
        QVERIFY(window);
        window->twBusinesses->selectRow(0);
        window->pbRelease->click();
        const QStringList texts = boxes.texts();
        QVERIFY2(texts.size() >= 2, qPrintable(texts.join('\n')));
        QVERIFY2(texts.first().contains(savedOn) && texts.first().contains(here) && texts.first().contains(QStringLiteral("释放它")),
                 qPrintable(texts.first()));
        QVERIFY2(storedBeforeTheMove ? texts.at(1).contains(QStringLiteral("查明已经保存"))
                                     : texts.at(1).contains(QStringLiteral("已经释放")),
                 qPrintable(texts.at(1)));
        QVERIFY(UnsettledBusinesses().of(deskSite()).isEmpty());
        QStringList logged;
        {
            QSqlDatabase there = TestDb::openNamedOn(to, QStringLiteral("moved-check"), m_site->siteDb());
            QSqlQuery q(there);
            QVERIFY(q.exec(QStringLiteral("SELECT 描述 FROM log WHERE 描述 LIKE '释放未查明业务%'")));
            while (q.next())
                logged << q.value(0).toString();
            QVERIFY(q.exec(QStringLiteral("SELECT 流水号 FROM businesstoken WHERE 流水号 = 0")));
            QCOMPARE(q.next(), !storedBeforeTheMove);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("moved-check"));
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged.first().contains(here.mid(here.indexOf(QLatin1String("127.0.0.1")))), qPrintable(logged.first()));

        // The desk goes on.
        boxes.clear();
        QWidget third;
        QVERIFY2(enterDeposit(&third, QStringLiteral("A-1-102"))->save(), qPrintable(boxes.texts().join('\n')));
        QVERIFY(m_site->reopenDefault());
    }
};

VARNEK_TEST_MAIN(TestHandChoice)
#include "tst_handchoice.moc"
