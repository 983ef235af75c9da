// A server that stops answering never freezes the desk: the program's connection runs its
// statements on a thread of its own, the GUI thread keeps handling events while it waits, and
// after a second a window says what is awaited and lets the user stop waiting. Stopped, the
// statement fails as on a lost connection (a COMMIT as one whose answer was lost), and no socket
// but the connection's own is ever touched. A long statement of a server that answers, or of a
// server that goes on after a while, runs to its end. Each case measures the longest time the
// GUI thread handled no event. The server is one of this test's own: it is stopped (SIGSTOP)
// and let go on (SIGCONT), which the shared test server of the other tests must never be.
#include "linkproxy.h"
#include "waitwatch.h"
#include "privateserver.h"
#include "testenv.h"

#include "connection/bulkinsert.h"
#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "connection/serveridentity.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"
#include "foundation/waitwindow.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The longest the GUI thread may go without an event while a statement waits (its own time, not
// its waits for a processor: waitwatch.h).
const int stallBoundMs = 1000;

} // namespace

class TestServerStall : public QObject
{
    Q_OBJECT

    PrivateServer m_server;

    QSqlDatabase db() const { return QSqlDatabase::database(QSqlDatabase::defaultConnection, false); }

    // A statement on a plain connection of the test's own to its server.
    QString adminValue(const QString &sql)
    {
        if (!QSqlDatabase::contains(QStringLiteral("stall-admin"))) {
            QSqlDatabase a = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("stall-admin"));
            a.setHostName(m_server.facts().host);
            a.setPort(m_server.facts().port);
            a.setUserName(m_server.facts().user);
            a.setPassword(m_server.facts().password);
        }
        QSqlDatabase a = QSqlDatabase::database(QStringLiteral("stall-admin"));
        QSqlQuery q(a);
        return q.exec(sql) && q.next() ? q.value(0).toString() : q.lastError().text();
    }
    // The KILL statements the server has run that name a session, from its general log (kept in
    // a table from the start of the test). Counted by session: the kill of a statement stopped in
    // an earlier test function comes when its thread reaches the server, which on a busy
    // machine may be later than the next function's start.
    int killsOf(qlonglong session)
    {
        return adminValue(QStringLiteral("SELECT COUNT(*) FROM mysql.general_log WHERE command_type = 'Query' "
                                         "AND CONVERT(argument USING utf8mb4) REGEXP '^KILL( QUERY| CONNECTION)? %1$'")
                              .arg(session))
            .toInt();
    }
    // Whether the session still runs on the server.
    bool running(qlonglong id)
    {
        return adminValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(id)).toInt() > 0;
    }

    bool openDefault(QString *error)
    {
        QSqlDatabase d = QSqlDatabase::contains(QSqlDatabase::defaultConnection) ? db() : DbSession::addConnection();
        d.close();
        d.setHostName(m_server.facts().host);
        d.setPort(m_server.facts().port);
        d.setUserName(m_server.facts().user);
        d.setPassword(m_server.facts().password);
        d.setDatabaseName(QStringLiteral("stall"));
        QSqlError e;
        if (!DbSession::open(d, &e)) {
            *error = e.text();
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.message()));
        QSqlDatabase setup = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("stall-setup"));
        setup.setHostName(m_server.facts().host);
        setup.setPort(m_server.facts().port);
        setup.setUserName(m_server.facts().user);
        setup.setPassword(m_server.facts().password);
        QVERIFY2(setup.open(), qPrintable(setup.lastError().text()));
        QSqlQuery q(setup);
        QVERIFY(q.exec(QStringLiteral("CREATE DATABASE stall")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE stall.t (id INT PRIMARY KEY) ENGINE=InnoDB")));
        QVERIFY(q.exec(QStringLiteral("SET GLOBAL log_output = 'TABLE'")));
        QVERIFY(q.exec(QStringLiteral("SET GLOBAL general_log = ON")));
        setup.close();
        WaitWindow::install();
    }
    void init()
    {
        QString error;
        QVERIFY2(openDefault(&error), qPrintable(error));
        DbWait::takeStopped();
    }
    void cleanup()
    {
        m_server.thaw();
        TransactionRunner::commitHook() = nullptr;
        TransactionRunner::statementHook() = nullptr;
    }
    void cleanupTestCase()
    {
        QSqlDatabase::database(QStringLiteral("stall-admin"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("stall-admin"));
        db().close();
        QVERIFY2(m_server.stop(), qPrintable(m_server.message()));
    }

    // A statement sent to the stopped server: after a second the window says what is awaited and
    // from which server; stopped, the statement fails at once as a lost connection. A renewal
    // while the server stays stopped waits in the window as well, until it is stopped too; once
    // the server goes on, the renewal works. The GUI thread never stalls.
    void statementOfAStoppedServer()
    {
        QVERIFY(m_server.freeze());
        GuiStallProbe stall;
        ThawLater safety(m_server, 40000);
        QElapsedTimer t;
        t.start();
        QSqlQuery q;
        {
            WaitWindowWatch window(2000);
            QVERIFY(!q.exec(QStringLiteral("SELECT COUNT(*) FROM t")));
            QVERIFY2(t.elapsed() < 6000, qPrintable(QString::number(t.elapsed())));
            QVERIFY(window.wasShown());
            QVERIFY2(window.firstShownMs >= 900 && window.firstShownOwnMs < 2000,
                     qPrintable(QStringLiteral("%1 (%2 of its own)").arg(window.firstShownMs).arg(window.firstShownOwnMs)));
            QVERIFY2(window.text.contains(QStringLiteral("正在等待数据库服务器")) && window.text.contains(m_server.facts().host),
                     qPrintable(window.text));
            QCOMPARE(window.time, QStringLiteral("已等待 2 秒。"));
        }
        QCOMPARE(sqlErrorKindName(sqlErrorKind(q.lastError())), sqlErrorKindName(SqlErrorKind::ConnectionLost));
        QVERIFY(DbWait::takeStopped());
        QVERIFY(!DbWait::takeStopped());
        // Given up: the next statement fails at once, without waiting.
        t.restart();
        QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
        QVERIFY2(t.elapsed() < 500, qPrintable(QString::number(t.elapsed())));

        {
            WaitWindowWatch window(1500);
            QCOMPARE(DbSession::ensureQuietly(db()), DbSession::Check::Lost);
            QVERIFY(window.wasShown());
        }
        QVERIFY(m_server.thaw());
        // The next action (the stopped renewal ended its own).
        QCoreApplication::processEvents();
        QCOMPARE(DbSession::ensureQuietly(db()), DbSession::Check::Reconnected);
        QVERIFY2(q.exec(QStringLiteral("SELECT COUNT(*) FROM t")), qPrintable(q.lastError().text()));
        const qint64 longest = stall.longestMs();
        qInfo("longest GUI stall: %lld ms", longest);
        QVERIFY2(longest < stallBoundMs, qPrintable(QString::number(longest)));
    }

    // COMMIT sent to the stopped server and the wait stopped: its answer cannot come, and the run
    // says that the outcome is not known (never that nothing changed).
    void commitToAStoppedServer()
    {
        QSqlQuery id;
        QVERIFY(id.exec(QStringLiteral("SELECT CONNECTION_ID()")) && id.next());
        const qlonglong session = id.value(0).toLongLong();
        GuiStallProbe stall;
        TransactionRunner::commitHook() = [this, &stall](const QSqlDatabase &) {
            QVERIFY(m_server.freeze());
            stall.restart();   // the test's own stopping of the server is no stall of the program
        };
        ThawLater safety(m_server, 40000);
        WaitWindowWatch window(1500);
        const TxResult r = TransactionRunner().run(SqlStatementList{SqlStatement(QStringLiteral("INSERT INTO t VALUES (1)"))});
        // (the desk's gaps: the test's own look at the server below blocks while it is busy)
        const qint64 longest = stall.longestMs();
        // A COMMIT given up is left to the server, never killed: the server goes on and commits.
        QVERIFY(m_server.thaw());
        QTRY_COMPARE_WITH_TIMEOUT(adminValue(QStringLiteral("SELECT COUNT(*) FROM stall.t WHERE id = 1")), QStringLiteral("1"), 5000);
        QTest::qWait(1000);
        QCOMPARE(killsOf(session), 0);
        QVERIFY(!r.ok);
        QVERIFY(r.outcomeUnknown);
        QVERIFY(r.connectionLost());
        QVERIFY2(!r.message.contains(QStringLiteral("没有改变")), qPrintable(r.message));
        QVERIFY(window.wasShown());
        qInfo("longest GUI stall: %lld ms", longest);
        QVERIFY2(longest < stallBoundMs, qPrintable(QString::number(longest)));
    }

    // Rows sent in bulk to the stopped server wait in the window as a statement does; stopped,
    // the run ends as on a lost connection before COMMIT (nothing changed), and nothing of it is
    // stored once the server goes on.
    void bulkRowsToAStoppedServer()
    {
        GuiStallProbe stall;
        TransactionRunner::statementHook() = [this, &stall](int k, const QSqlDatabase &) {
            if (k == 1) {   // before the rows in bulk
                QVERIFY(m_server.freeze());
                stall.restart();
            }
        };
        ThawLater safety(m_server, 40000);
        TxResult r;
        {
            WaitWindowWatch window(1500);
            r = TransactionRunner().run([](TxContext &tx) {
                BulkInsert::Rows rows(1);
                for (int id = 100; id < 1100; ++id)
                    rows.append({id});
                return tx.exec(QStringLiteral("INSERT INTO t VALUES (99)")) && tx.execBulk(QStringLiteral("INSERT INTO t VALUES (?)"), rows);
            });
            QVERIFY(window.wasShown());
        }
        TransactionRunner::statementHook() = nullptr;
        QVERIFY(!r.ok);
        QVERIFY(r.connectionLost());
        QVERIFY(!r.outcomeUnknown);
        QCOMPARE(r.failedIndex, 1);
        QVERIFY2(r.message.contains(QStringLiteral("数据没有改变")), qPrintable(r.message));
        QVERIFY(DbWait::takeStopped());
        const qint64 longest = stall.longestMs();
        qInfo("longest GUI stall: %lld ms", longest);
        QVERIFY2(longest < stallBoundMs, qPrintable(QString::number(longest)));
        QVERIFY(m_server.thaw());
        QCOMPARE(DbSession::ensureQuietly(db()), DbSession::Check::Reconnected);
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM t WHERE id >= 99")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // 停止等待 ends the abandoned statement on the server (KILL QUERY from a session of its own),
    // and the abandoned session then ends: stopped three times, each session killed once, no
    // session is left running.
    void stoppedStatementEndsOnTheServer()
    {
        for (int i = 0; i < 3; ++i) {
            QSqlQuery id;
            QVERIFY(id.exec(QStringLiteral("SELECT CONNECTION_ID()")) && id.next());
            const qlonglong session = id.value(0).toLongLong();
            {
                WaitWindowWatch window(1000);
                QSqlQuery q;
                QVERIFY(!q.exec(QStringLiteral("SELECT SLEEP(60)")));
                QCOMPARE(window.stops, 1);
            }
            QVERIFY(DbWait::takeStopped());
            QTRY_VERIFY_WITH_TIMEOUT(!running(session), 5000);
            QCOMPARE(killsOf(session), 1);
            QCOMPARE(DbSession::ensureQuietly(db()), DbSession::Check::Reconnected);
        }
        QCOMPARE(adminValue(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT SLEEP%'")),
                 QStringLiteral("0"));
    }

    // How identities tell servers apart: two machines installed alike (one host name, port and
    // data directory, started in the same second) differ by the server's unique id; an entry read
    // without that id cannot be told from either (kept, not settled); a wrapped uptime names the
    // same start as a plain one, proves no restart, and a later plain start does.
    void identitiesOfTwinsAndClocks()
    {
        const auto identity = [](const QString &uid, qint64 now, const QString &uptime) {
            return ServerIdentity::fromValues({7, QStringLiteral("twin"), 3306, QStringLiteral("/var/lib/mysql/"), now,
                                               QStringLiteral("UPTIME=%1").arg(uptime), uid.isEmpty() ? QVariant() : QVariant(uid)});
        };
        const ServerIdentity a = identity(QStringLiteral("AAAA"), 1000000, QStringLiteral("100"));
        const ServerIdentity b = identity(QStringLiteral("BBBB"), 1000000, QStringLiteral("100"));
        const ServerIdentity old = identity(QString(), 1000000, QStringLiteral("100"));
        QVERIFY(a.isValid() && b.isValid() && old.isValid());
        QCOMPARE(int(ServerIdentity::matchData(a.data, a.data)), int(ServerIdentity::DataMatch::Same));
        QCOMPARE(int(ServerIdentity::matchData(a.data, b.data)), int(ServerIdentity::DataMatch::Other));
        QCOMPARE(int(ServerIdentity::matchData(old.data, a.data)), int(ServerIdentity::DataMatch::Unsure));
        QCOMPARE(int(ServerIdentity::matchData(old.data, old.data)), int(ServerIdentity::DataMatch::Same));
        QVERIFY(!a.sameProcess(b));
        // The clock set back 500 s: the uptime wraps, the start stays.
        const ServerIdentity back = identity(QStringLiteral("AAAA"), 999400, QStringLiteral("18446744073709551116"));
        QVERIFY(back.isValid() && !back.startPlausible);
        QCOMPARE(back.startedSecs, a.startedSecs);
        QVERIFY(back.sameProcess(a));
        QVERIFY(!ServerIdentity::restartedSince(a, back));
        const ServerIdentity later = identity(QStringLiteral("AAAA"), 2000000, QStringLiteral("5"));
        QVERIFY(ServerIdentity::restartedSince(a, later));
        QVERIFY(!ServerIdentity::restartedSince(later, a));
        QVERIFY(!ServerIdentity::restartedSince(old, later));
    }

    // A server whose clock was set back after it started reports its uptime wrapped round (a
    // 64-bit count just short of 2^64). It is still the same process: 停止等待 ends the abandoned
    // statement there as anywhere, and a session of that process is ended by the check before a
    // hand choice, never taken as ended by a restart. A session of another account, which the
    // process list does not show to this login, is not taken as ended either. (The set-back clock
    // is each session's own, set by the server for every login of an ordinary account.)
    void clockSetBackAndAnotherAccountsSession()
    {
        adminValue(QStringLiteral("CREATE USER IF NOT EXISTS 'backclock'@'%' IDENTIFIED BY 'backclock1'"));
        adminValue(QStringLiteral("GRANT ALL ON stall.* TO 'backclock'@'%'"));
        adminValue(QStringLiteral("SET GLOBAL init_connect = 'SET timestamp = UNIX_TIMESTAMP() - 100000'"));
        struct Reset {
            TestServerStall *t;
            ~Reset() { t->adminValue(QStringLiteral("SET GLOBAL init_connect = ''")); }
        } reset{this};
        QSqlDatabase d = db();
        d.close();
        d.setUserName(QStringLiteral("backclock"));
        d.setPassword(QStringLiteral("backclock1"));
        QSqlError e;
        QVERIFY2(DbSession::open(d, &e), qPrintable(e.text()));
        QSqlQuery wrapped;
        QVERIFY(wrapped.exec(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'UPTIME'"))
                && wrapped.next());
        QVERIFY2(wrapped.value(0).toString().startsWith(QLatin1String("18446744")), qPrintable(wrapped.value(0).toString()));
        const ServerIdentity here = ServerIdentity::read(d);
        QVERIFY(here.isValid());
        QVERIFY(!here.startPlausible);

        // 停止等待: the statement is ended on the server.
        QSqlQuery id;
        QVERIFY(id.exec(QStringLiteral("SELECT CONNECTION_ID()")) && id.next());
        const qlonglong session = id.value(0).toLongLong();
        {
            WaitWindowWatch window(1000);
            QSqlQuery q;
            QVERIFY(!q.exec(QStringLiteral("SELECT SLEEP(60)")));
            QCOMPARE(window.stops, 1);
        }
        DbWait::takeStopped();
        QTRY_VERIFY_WITH_TIMEOUT(!running(session), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(killsOf(session), 1, 5000);
        QCOMPARE(DbSession::ensureQuietly(d), DbSession::Check::Reconnected);

        // A session of this account still in its transaction: the check ends it, and says so.
        const auto openOther = [this](const QString &name, const QString &user, const QString &password) {
            QSqlDatabase o = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            o.setHostName(m_server.facts().host);
            o.setPort(m_server.facts().port);
            o.setUserName(user);
            o.setPassword(password);
            o.setDatabaseName(QStringLiteral("stall"));
            return o.open() ? o : QSqlDatabase();
        };
        for (const bool sameAccount : {true, false}) {
            const QString name = sameAccount ? QStringLiteral("stall-own") : QStringLiteral("stall-root");
            {
                QSqlDatabase other = sameAccount ? openOther(name, QStringLiteral("backclock"), QStringLiteral("backclock1"))
                                                 : openOther(name, m_server.facts().user, m_server.facts().password);
                QVERIFY(other.isOpen());
                QSqlQuery t(other);
                QVERIFY(t.exec(QStringLiteral("BEGIN")) && t.exec(QStringLiteral("INSERT INTO t VALUES (%1)").arg(sameAccount ? 31 : 32)));
                const ServerIdentity target = ServerIdentity::read(other);
                QVERIFY(target.isValid());
                // Each login's clock is set back from the second it logged in: a second later.
                QThread::msleep(1100);
                QCOMPARE(DbSession::ensureQuietly(d), DbSession::Check::Alive);
                QString why;
                const ServerSessions::End end = ServerSessions::endSession(d, target, 10, &why);
                QVERIFY2(!why.contains(QStringLiteral("重新启动")), qPrintable(why));
                if (sameAccount) {
                    QCOMPARE(int(end), int(ServerSessions::End::Gone));
                    QVERIFY(!running(target.session));
                } else {
                    QCOMPARE(int(end), int(ServerSessions::End::Failed));
                    QVERIFY2(why.contains(QStringLiteral("另一个数据库账户")), qPrintable(why));
                    QVERIFY(running(target.session));
                }
                other.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        d.close();
        d.setUserName(m_server.facts().user);
        d.setPassword(m_server.facts().password);
    }

    // Behind a balancer that deals connections out in turn to two servers, a stopped statement's
    // session is on one of them, and the same session id is another desk's session on the
    // other. The kill is sent only on the server of the abandoned session: the other desk's
    // statement runs to its end, no KILL reaches its server, and the abandoned statement is
    // ended (the next connection the balancer deals out reaches its server). What tells the
    // servers apart is the same whenever a server is asked, and another once it starts again.
    void killOnlyOnTheAbandonedSessionsServer()
    {
        PrivateServer second;
        QVERIFY2(second.start(), qPrintable(second.message()));
        // The desks' account, the same on both servers (as a company's account is on every node
        // of its cluster): a session may end the statements of another session of its account.
        const QString deskUser = QStringLiteral("stalldesk");
        const QString deskPassword = QStringLiteral("desk-%1").arg(TestDb::uniqueCode());
        for (const TestDb::Facts &server : {m_server.facts(), second.facts()}) {
            QSqlDatabase c = TestDb::openNamedOn(server, QStringLiteral("stall-account"));
            QSqlQuery q(c);
            QVERIFY2(q.exec(QStringLiteral("CREATE OR REPLACE USER %1@'%' IDENTIFIED BY %2").arg(sqlLiteral(deskUser), sqlLiteral(deskPassword))),
                     qPrintable(q.lastError().text()));
            q = QSqlQuery();
            c = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("stall-account"));
        }
        const auto killsOn = [](const TestDb::Facts &server) {
            QSqlDatabase c = TestDb::openNamedOn(server, QStringLiteral("stall-count"));
            QSqlQuery q(c);
            const int n = q.exec(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                                "WHERE VARIABLE_NAME = 'COM_KILL'")) && q.next()
                              ? q.value(0).toInt()
                              : -1;
            q = QSqlQuery();
            c = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("stall-count"));
            return n;
        };
        // The id of a new session on the server (each new session takes the next one).
        const auto nextId = [](const TestDb::Facts &server) {
            QSqlDatabase c = TestDb::openNamedOn(server, QStringLiteral("stall-id"));
            QSqlQuery q(c);
            const qlonglong id = q.exec(QStringLiteral("SELECT CONNECTION_ID()")) && q.next() ? q.value(0).toLongLong() : -1;
            q = QSqlQuery();
            c = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("stall-id"));
            return id;
        };
        const int secondKillsBefore = killsOn(second.facts());
        QVERIFY(secondKillsBefore >= 0);
        // Both servers' next session ids brought level.
        qlonglong first = nextId(m_server.facts()), other = nextId(second.facts());
        while (first != other && first > 0 && other > 0) {
            if (first < other)
                first = nextId(m_server.facts());
            else
                other = nextId(second.facts());
        }
        QVERIFY(first > 0);

        // The other desk, on the second server, sleeps a while.
        std::atomic<qlonglong> otherSession{-1};
        std::atomic<bool> otherInterrupted{false};
        std::atomic<bool> otherDone{false};
        std::thread otherDesk([&]() {
            {
                QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("stall-otherdesk"));
                c.setHostName(second.facts().host);
                c.setPort(second.facts().port);
                c.setUserName(deskUser);
                c.setPassword(deskPassword);
                c.open();
                QSqlQuery q(c);
                if (q.exec(QStringLiteral("SELECT CONNECTION_ID()")) && q.next())
                    otherSession = q.value(0).toLongLong();
                const bool ran = q.exec(QStringLiteral("SELECT SLEEP(6)")) && q.next();
                otherInterrupted = !ran || q.value(0).toInt() != 0;
            }
            QSqlDatabase::removeDatabase(QStringLiteral("stall-otherdesk"));
            otherDone = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(otherSession >= 0, 5000);

        // The desk, through the balancer: its first connection reaches the first server.
        LinkProxy balancer(m_server.facts().host, m_server.facts().port);
        balancer.addServer(second.facts().host, second.facts().port);
        QVERIFY(balancer.start());
        QSqlDatabase d = db();
        d.close();
        d.setPort(balancer.port());
        d.setUserName(deskUser);
        d.setPassword(deskPassword);
        d.setDatabaseName(QString());
        QVERIFY2(DbSession::open(d), qPrintable(d.lastError().text()));
        QSqlQuery id;
        QVERIFY(id.exec(QStringLiteral("SELECT CONNECTION_ID()")) && id.next());
        const qlonglong session = id.value(0).toLongLong();
        QCOMPARE(session, qlonglong(otherSession));
        {
            WaitWindowWatch window(1000);
            QSqlQuery q;
            QVERIFY(!q.exec(QStringLiteral("SELECT SLEEP(30)")));
            QCOMPARE(window.stops, 1);
        }
        QVERIFY(DbWait::takeStopped());
        // The abandoned statement ends on its own server; the other desk sleeps on untouched.
        QTRY_VERIFY_WITH_TIMEOUT(!running(session), 5000);
        otherDesk.join();
        QVERIFY(otherDone);
        QVERIFY(!otherInterrupted);
        QCOMPARE(killsOn(second.facts()), secondKillsBefore);
        QCOMPARE(killsOf(session), 1);
        QVERIFY2(balancer.accepted() >= 3, qPrintable(QString::number(balancer.accepted())));

        // The identities: the same twice, apart for two servers, and another after a restart.
        QSqlDatabase onFirst = TestDb::openNamedOn(m_server.facts(), QStringLiteral("stall-who1"));
        QSqlDatabase onSecond = TestDb::openNamedOn(second.facts(), QStringLiteral("stall-who2"));
        const ServerIdentity firstIs = ServerIdentity::read(onFirst);
        const ServerIdentity secondIs = ServerIdentity::read(onSecond);
        QVERIFY(firstIs.isValid() && secondIs.isValid());
        QVERIFY(ServerIdentity::sessionIsOn(onFirst, firstIs));
        QVERIFY(!ServerIdentity::sessionIsOn(onFirst, secondIs));
        QVERIFY(!ServerIdentity::sessionIsOn(onSecond, firstIs));
        QVERIFY(!ServerIdentity::sessionIsOn(onSecond, ServerIdentity()));
        onSecond.close();
        QThread::msleep(1100);   // a restart within the same second would start at the same second
        QVERIFY2(second.restart(), qPrintable(second.message()));
        QVERIFY(onSecond.open());
        QVERIFY(!ServerIdentity::sessionIsOn(onSecond, secondIs));
        onFirst = QSqlDatabase();
        onSecond = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("stall-who1"));
        QSqlDatabase::removeDatabase(QStringLiteral("stall-who2"));
        d.close();
        d.setPort(m_server.facts().port);
        d.setUserName(m_server.facts().user);
        d.setPassword(m_server.facts().password);
    }

    // A server that is stopped for a while and then goes on: the statement waits in the window
    // and gets its answer (nothing is cut, no outcome left unknown).
    void serverThatGoesOnAgain()
    {
        GuiStallProbe stall;
        TransactionRunner::commitHook() = [this, &stall](const QSqlDatabase &) {
            QVERIFY(m_server.freeze());
            stall.restart();
        };
        ThawLater thaw(m_server, 2500);
        WaitWindowWatch window;
        const TxResult r = TransactionRunner().run(SqlStatementList{SqlStatement(QStringLiteral("INSERT INTO t VALUES (2)"))});
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(window.wasShown());
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM t WHERE id = 2")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        const qint64 longest = stall.longestMs();
        qInfo("longest GUI stall: %lld ms", longest);
        QVERIFY2(longest < stallBoundMs, qPrintable(QString::number(longest)));
    }

    // A long statement of a server that answers is not cut short, however long it takes; the
    // window shows it meanwhile.
    void longStatementOfAWorkingServer()
    {
        GuiStallProbe stall;
        WaitWindowWatch window;
        QSqlQuery q;
        QVERIFY2(q.exec(QStringLiteral("SELECT SLEEP(3)")), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);   // slept to its end, not interrupted
        QVERIFY(window.wasShown());
        QVERIFY2(window.time == QStringLiteral("已等待 2 秒。") || window.time == QStringLiteral("已等待 3 秒。"),
                 qPrintable(window.time));
        QVERIFY(!DbWait::takeStopped());
        const qint64 longest = stall.longestMs();
        qInfo("longest GUI stall: %lld ms", longest);
        QVERIFY2(longest < stallBoundMs, qPrintable(QString::number(longest)));
    }

    // A session that ended (killed) leaves its socket to the client library, which closes it; a
    // socket the process opens afterwards often gets the same number. Whatever the program does
    // while the server then stops answering, that socket is never touched.
    void anotherSocketIsNeverTouched()
    {
        QSqlQuery id;
        QVERIFY(id.exec(QStringLiteral("SELECT CONNECTION_ID()")) && id.next());
        {
            QSqlDatabase killer = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("stall-killer"));
            killer.setHostName(m_server.facts().host);
            killer.setPort(m_server.facts().port);
            killer.setUserName(m_server.facts().user);
            killer.setPassword(m_server.facts().password);
            QVERIFY2(killer.open(), qPrintable(killer.lastError().text()));
            QSqlQuery k(killer);
            QVERIFY(k.exec(QStringLiteral("KILL CONNECTION %1").arg(id.value(0).toLongLong())));
            killer.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("stall-killer"));
        QSqlQuery q;
        QVERIFY(!q.exec(QStringLiteral("SELECT 1")));
        QCOMPARE(sqlErrorKindName(sqlErrorKind(q.lastError())), sqlErrorKindName(SqlErrorKind::ConnectionLost));

        // Sockets of the process opened now: one of them may carry the old number.
        int pairs[8][2];
        for (auto &p : pairs)
            QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, p), 0);

        QVERIFY(m_server.freeze());
        ThawLater safety(m_server, 40000);
        // The GUI thread busy with something else for a while, then the renewal waits for the
        // stopped server until it is stopped.
        QThread::msleep(3000);
        {
            WaitWindowWatch window(1500);
            QCOMPARE(DbSession::ensureQuietly(db()), DbSession::Check::Lost);
        }
        QVERIFY(m_server.thaw());
        QCoreApplication::processEvents();   // the next action
        QCOMPARE(DbSession::ensureQuietly(db()), DbSession::Check::Reconnected);
        for (auto &p : pairs) {
            const char out = 'x';
            char in = 0;
            QCOMPARE(::send(p[0], &out, 1, MSG_NOSIGNAL), ssize_t(1));
            QCOMPARE(::recv(p[1], &in, 1, 0), ssize_t(1));
            QCOMPARE(in, out);
            ::close(p[0]);
            ::close(p[1]);
        }
    }
};

VARNEK_TEST_MAIN(TestServerStall)
#include "tst_serverstall.moc"
