// The program's session on the real server: no automatic reconnect, the session sql_mode, and
// the explicit reconnect with the same login outside any transaction.
#include "testdb.h"
#include "testenv.h"

#include "connection/dbsession.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

class TestDbSession : public QObject
{
    Q_OBJECT

    QString m_db;

    QSqlDatabase work() { return QSqlDatabase::database(QStringLiteral("work"), false); }

    qlonglong sessionId(QSqlDatabase db)
    {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("SELECT CONNECTION_ID()")) && q.next() ? q.value(0).toLongLong() : -1;
    }
    void kill(qlonglong id)
    {
        QSqlQuery q(QSqlDatabase::database());
        QVERIFY2(q.exec(QStringLiteral("KILL CONNECTION %1").arg(id)), qPrintable(q.lastError().text()));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
        m_db = QStringLiteral("ds") + TestDb::uniqueCode(QStringLiteral("s"), 10);
        QVERIFY(TestDb::exec(QStringLiteral("CREATE DATABASE %1").arg(sqlIdent(m_db)), &error));
        QVERIFY(TestDb::exec(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, v VARCHAR(20) NOT NULL) ENGINE=InnoDB")
                                 .arg(sqlIdent(m_db, QStringLiteral("t"))), &error));
    }
    void cleanupTestCase()
    {
        DbSession::notifier() = nullptr;
        TestDb::dropDatabase(m_db);
    }
    void init()
    {
        QVERIFY(TestDb::openNamed(QStringLiteral("work"), m_db).isOpen());
        QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM %1").arg(sqlIdent(m_db, QStringLiteral("t")))));
    }

    // Strict, and a backslash in a literal is an escape whatever the server's default.
    void sessionMode()
    {
        QSqlQuery q(work());
        QVERIFY(q.exec(QStringLiteral("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'")));
        QSqlDatabase db = work();
        QVERIFY(DbSession::prepare(db));
        QVERIFY(q.exec(QStringLiteral("SELECT @@SESSION.sql_mode")) && q.next());
        const QString mode = q.value(0).toString();
        QVERIFY2(mode.contains(QLatin1String("STRICT_TRANS_TABLES")), qPrintable(mode));
        QVERIFY2(!mode.contains(QLatin1String("NO_BACKSLASH_ESCAPES")), qPrintable(mode));
        const QString text = QStringLiteral("a\\b'c");
        QVERIFY(q.exec(QStringLiteral("SELECT ") + sqlLiteral(text)) && q.next());
        QCOMPARE(q.value(0).toString(), text);
        // Strict: a value too long for its column is refused, not cut.
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO t VALUES (1, REPEAT('x', 21))")));
    }

    // A killed session stays gone: the next statement fails and nothing runs on a new session
    // behind the program's back. The explicit check then reconnects with the same login and
    // database and says so.
    void noAutomaticReconnect()
    {
        const qlonglong first = sessionId(work());
        QVERIFY(first > 0);
        kill(first);
        QSqlQuery q(work());
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO t VALUES (1, 'a')")));
        QCOMPARE(sqlErrorKind(q.lastError()), SqlErrorKind::ConnectionLost);
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO t VALUES (2, 'b')")));
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT id FROM %1").arg(sqlIdent(m_db, QStringLiteral("t")))), QStringList());

        QList<DbSession::Check> told;
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        QCOMPARE(DbSession::ensure(work()), DbSession::Check::Reconnected);
        QCOMPARE(told, QList<DbSession::Check>{DbSession::Check::Reconnected});
        QVERIFY(sessionId(work()) != first);
        QVERIFY(q.exec(QStringLiteral("SELECT DATABASE()")) && q.next());
        QCOMPARE(q.value(0).toString(), m_db);
        QVERIFY(q.exec(QStringLiteral("SELECT @@SESSION.sql_mode")) && q.next());
        QCOMPARE(q.value(0).toString(), DbSession::sqlMode());
        // A live session is left alone, and nobody is told.
        QCOMPARE(DbSession::ensure(work()), DbSession::Check::Alive);
        QCOMPARE(told.size(), 1);
        DbSession::notifier() = nullptr;
    }

    // A save that starts on a session lost since the last action reconnects first, outside any
    // transaction, and then runs whole.
    void runnerReconnectsBeforeItsTransaction()
    {
        kill(sessionId(work()));
        int told = 0;
        DbSession::notifier() = [&told](DbSession::Check) { ++told; };
        SqlStatementList list;
        list << SqlStatement(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, QStringLiteral("a")})
             << SqlStatement(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {2, QStringLiteral("b")});
        const TxResult r = TransactionRunner(work()).run(list);
        DbSession::notifier() = nullptr;
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(told, 1);
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(sqlIdent(m_db, QStringLiteral("t")))),
                 QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    }

    // A reconnect that fails (wrong password now, as when the server is away) leaves the
    // connection closed; the next check tries again and succeeds once the login works.
    void failedReconnectIsTriedAgain()
    {
        QSqlDatabase db = work();
        const QString password = db.password();
        kill(sessionId(db));
        db.setPassword(QStringLiteral("wrong"));
        QCOMPARE(DbSession::ensure(db), DbSession::Check::Lost);
        QVERIFY(!db.isOpen());
        db.setPassword(password);
        QCOMPARE(DbSession::ensure(db), DbSession::Check::Reconnected);
        QVERIFY(db.isOpen());
    }

    // A connection the program closed (no login) is never opened by the check.
    void closedConnectionStaysClosed()
    {
        QSqlDatabase db = work();
        db.close();
        QCOMPARE(DbSession::ensure(db), DbSession::Check::Lost);
        QVERIFY(!db.isOpen());
    }

    // Removing the program's connection while it is open (a logout, a new login) ends its
    // session before removeDatabase() returns, and returns: Qt closes the removed connection
    // while it holds its registry of connections, which the connection's own thread needs too.
    void removingAnOpenConnectionEndsItsSession()
    {
        QString error;
        QVERIFY2(TestDb::openDefault(m_db, &error), qPrintable(error));
        const qlonglong id = sessionId(QSqlDatabase::database());
        QVERIFY(id > 0);
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        QVERIFY(!QSqlDatabase::contains(QSqlDatabase::defaultConnection));
        QSqlQuery q(work());
        QVERIFY(q.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ?")));
        q.addBindValue(id);
        QTRY_VERIFY_WITH_TIMEOUT(q.exec() && q.next() && q.value(0).toInt() == 0, 5000);
        QVERIFY2(TestDb::openDefault(m_db, &error), qPrintable(error));
    }
};

VARNEK_TEST_MAIN(TestDbSession)
#include "tst_dbsession.moc"
