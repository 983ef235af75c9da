// A server that neither answers nor closes the connection (its process stopped) holds a statement
// of the default connection no longer than the watch's bound: the statement fails as a lost
// connection, a COMMIT as one whose answer was lost (an unknown outcome), and a reconnect to the
// stopped server gives up within the connect time-out. A long statement of a server that answers
// runs to its end. The server is one of this test's own: it is stopped (SIGSTOP) and let go on
// (SIGCONT), which the shared test server of the other tests must never be.
#include "privateserver.h"
#include "testenv.h"

#include "foundation/dbsession.h"
#include "foundation/serverwatch.h"
#include "foundation/sqlerrorkind.h"
#include "foundation/transactionrunner.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Lets a stopped server go on after a while whatever the test does meanwhile (a statement that
// is never cut would otherwise wait for ever).
class ThawLater
{
public:
    ThawLater(PrivateServer &server, int seconds)
        : m_thread([this, &server, seconds]() {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this]() { return m_cancelled; }))
                  server.thaw();
          })
    {
    }
    ~ThawLater()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cancelled = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_cancelled = false;
    std::thread m_thread;
};

const int busyMs = 1000;
const int probeSeconds = 1;
// The longest a statement may wait for a stopped server: the watch's bound and some slack.
const int boundMs = busyMs + 2 * probeSeconds * 1000 + 3000;

} // namespace

class TestServerStall : public QObject
{
    Q_OBJECT

    PrivateServer m_server;

    bool openDefault(QString *error)
    {
        QSqlDatabase db = QSqlDatabase::contains(QSqlDatabase::defaultConnection)
                              ? QSqlDatabase::database(QSqlDatabase::defaultConnection, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
        db.close();
        db.setHostName(m_server.facts().host);
        db.setPort(m_server.facts().port);
        db.setUserName(m_server.facts().user);
        db.setPassword(m_server.facts().password);
        db.setDatabaseName(QStringLiteral("stall"));
        QSqlError e;
        if (!DbSession::open(db, &e)) {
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
        setup.close();
    }
    void init()
    {
        QString error;
        QVERIFY2(openDefault(&error), qPrintable(error));
        ServerWatch::start({busyMs, probeSeconds});
    }
    void cleanup()
    {
        ServerWatch::stop();
        m_server.thaw();
    }
    void cleanupTestCase()
    {
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        QVERIFY2(m_server.stop(), qPrintable(m_server.message()));
    }

    // A statement sent to the stopped server ends within the bound as a lost connection; the
    // reconnect gives up within the connect time-out while the server stays stopped, and
    // succeeds once it goes on.
    void statementOfAStoppedServer()
    {
        QSignalSpy cut(ServerWatch::instance(), &ServerWatch::cut);
        QVERIFY(m_server.freeze());
        ThawLater safety(m_server, 40);
        QElapsedTimer t;
        t.start();
        QSqlQuery q;
        QVERIFY(!q.exec(QStringLiteral("SELECT COUNT(*) FROM t")));
        QVERIFY2(t.elapsed() < boundMs, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(sqlErrorKindName(sqlErrorKind(q.lastError())), sqlErrorKindName(SqlErrorKind::ConnectionLost));
        QVERIFY(ServerWatch::takeCut());
        QVERIFY(!ServerWatch::takeCut());
        QTRY_COMPARE(cut.count(), 1);

        t.restart();
        QCOMPARE(DbSession::ensure(QSqlDatabase::database(QSqlDatabase::defaultConnection, false)), DbSession::Check::Lost);
        QVERIFY2(t.elapsed() < DbSession::connectTimeoutSeconds * 1000 + 5000, qPrintable(QString::number(t.elapsed())));

        QVERIFY(m_server.thaw());
        QCOMPARE(DbSession::ensure(QSqlDatabase::database(QSqlDatabase::defaultConnection, false)), DbSession::Check::Reconnected);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM t")));
    }

    // COMMIT sent to the stopped server: its answer cannot come, and the run says that the
    // outcome is not known (never that nothing changed).
    void commitToAStoppedServer()
    {
        TransactionRunner::commitHook() = [this](const QSqlDatabase &) { QVERIFY(m_server.freeze()); };
        ThawLater safety(m_server, 40);
        QElapsedTimer t;
        t.start();
        const TxResult r = TransactionRunner().run(SqlStatementList{SqlStatement(QStringLiteral("INSERT INTO t VALUES (1)"))});
        TransactionRunner::commitHook() = nullptr;
        QVERIFY2(t.elapsed() < boundMs, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!r.ok);
        QVERIFY(r.outcomeUnknown);
        QVERIFY(r.connectionLost());
        QVERIFY2(!r.message.contains(QStringLiteral("没有改变")), qPrintable(r.message));
    }

    // A long statement of a server that answers is not cut short, however long the watched
    // thread waits for it.
    void longStatementOfAWorkingServer()
    {
        QSignalSpy cut(ServerWatch::instance(), &ServerWatch::cut);
        QSqlQuery q;
        QVERIFY2(q.exec(QStringLiteral("SELECT SLEEP(%1)").arg(3 * busyMs / 1000 + 1)), qPrintable(q.lastError().text()));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);   // slept to its end, not interrupted
        QVERIFY(!ServerWatch::takeCut());
        QCOMPARE(cut.count(), 0);
    }
};

VARNEK_TEST_MAIN(TestServerStall)
#include "tst_serverstall.moc"
