// Every session of the program's connection is set up alike, whoever opens it: the login, a
// renewal after a lost session, and Qt itself when something asks QSqlDatabase::database() for
// a closed connection. On a server whose default is not the program's (not strict, or with
// NO_BACKSLASH_ESCAPES) a session opened without the set-up would cut a text too long for its
// column and store it as "saved", wait 50 s for a lock, and read a backslash in a literal as a
// plain character. A renewal that fails leaves no closed connection for Qt to open by itself:
// the next check opens it, sets it up and tells the windows. The server is one of this test's
// own, since its default sql_mode is changed.
#include "privateserver.h"
#include "testenv.h"

#include "connection/dbsession.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlnames.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>

class TestSessionSetup : public QObject
{
    Q_OBJECT

    PrivateServer m_server;

    QSqlDatabase db() const { return QSqlDatabase::database(QSqlDatabase::defaultConnection, false); }
    QSqlDatabase admin() const { return QSqlDatabase::database(QStringLiteral("setup-admin"), false); }

    QString adminValue(const QString &sql)
    {
        QSqlQuery q(admin());
        return q.exec(sql) && q.next() ? q.value(0).toString() : q.lastError().text();
    }

    void killProgramSession()
    {
        QSqlQuery id(db());
        QVERIFY(id.exec(QStringLiteral("SELECT CONNECTION_ID()")) && id.next());
        QSqlQuery k(admin());
        QVERIFY2(k.exec(QStringLiteral("KILL CONNECTION %1").arg(id.value(0).toLongLong())), qPrintable(k.lastError().text()));
    }

    // What the program's session is set up with, and what its statements do: a text too long
    // for its column refused (never cut and stored), a backslash in a literal an escape.
    void checkSetUp(const char *path)
    {
        QSqlQuery q(db());
        QVERIFY2(q.exec(QStringLiteral("SELECT @@SESSION.sql_mode, @@SESSION.innodb_lock_wait_timeout, "
                                       "@@SESSION.character_set_client"))
                     && q.next(),
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(path), q.lastError().text())));
        QCOMPARE(q.value(0).toString(), DbSession::sqlMode());
        QCOMPARE(q.value(1).toInt(), DbSession::lockWaitSeconds);
        QCOMPARE(q.value(2).toString(), QStringLiteral("utf8mb4"));
        const QString text = QStringLiteral("a\\'b\\");
        QVERIFY(q.exec(QStringLiteral("SELECT ") + sqlLiteral(text)) && q.next());
        QCOMPARE(q.value(0).toString(), text);
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO t (v) VALUES ('0123456789')")));
        QCOMPARE(sqlErrorKindName(sqlErrorKind(q.lastError())), sqlErrorKindName(SqlErrorKind::Truncation));
        QCOMPARE(adminValue(QStringLiteral("SELECT COUNT(*) FROM setup.t")), QStringLiteral("0"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.message()));
        QSqlDatabase a = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("setup-admin"));
        a.setHostName(m_server.facts().host);
        a.setPort(m_server.facts().port);
        a.setUserName(m_server.facts().user);
        a.setPassword(m_server.facts().password);
        QVERIFY2(a.open(), qPrintable(a.lastError().text()));
        QSqlQuery q(a);
        QVERIFY(q.exec(QStringLiteral("CREATE DATABASE setup")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE setup.t (id INT AUTO_INCREMENT PRIMARY KEY, v VARCHAR(5)) ENGINE=InnoDB")));
        DbSession::addConnection();
    }
    void cleanup()
    {
        DbSession::notifier() = nullptr;
        QSqlQuery q(admin());
        q.exec(QStringLiteral("DELETE FROM setup.t"));
    }
    void cleanupTestCase()
    {
        db().close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        admin().close();
        QSqlDatabase::removeDatabase(QStringLiteral("setup-admin"));
        QVERIFY2(m_server.stop(), qPrintable(m_server.message()));
    }

    void everyOpenIsSetUpAlike_data()
    {
        QTest::addColumn<QString>("serverMode");
        QTest::newRow("server not strict") << QString();
        QTest::newRow("server with NO_BACKSLASH_ESCAPES") << QStringLiteral("NO_BACKSLASH_ESCAPES");
    }
    void everyOpenIsSetUpAlike()
    {
        QFETCH(QString, serverMode);
        QSqlQuery g(admin());
        QVERIFY(g.exec(QStringLiteral("SET GLOBAL sql_mode = ") + sqlLiteral(serverMode)));
        QCOMPARE(adminValue(QStringLiteral("SELECT @@GLOBAL.innodb_lock_wait_timeout")), QStringLiteral("50"));

        // The login.
        QSqlDatabase d = db();
        d.close();
        d.setHostName(m_server.facts().host);
        d.setPort(m_server.facts().port);
        d.setUserName(m_server.facts().user);
        d.setPassword(m_server.facts().password);
        d.setDatabaseName(QStringLiteral("setup"));
        QSqlError error;
        QVERIFY2(DbSession::open(d, &error), qPrintable(error.text()));
        checkSetUp("login");

        // A renewal of a lost session.
        killProgramSession();
        QCOMPARE(DbSession::ensureQuietly(db()), DbSession::Check::Reconnected);
        checkSetUp("renewal");

        // Qt's own open of a closed connection.
        db().close();
        QVERIFY(QSqlDatabase::database().isOpen());
        checkSetUp("Qt's reopen");

        // A renewal that fails (the server refuses the login for now) leaves nothing that Qt
        // opens on its own: a save meanwhile fails as on a lost connection, and the next check
        // opens the session, sets it up and tells the windows and the user.
        QList<DbSession::Check> told;
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        QSignalSpy renewed(DbSessionEvents::instance(), &DbSessionEvents::renewed);
        killProgramSession();
        const QString password = d.password();
        d.setPassword(QStringLiteral("wrong"));
        QCOMPARE(DbSession::ensureDefault(), DbSession::Check::Lost);
        d.setPassword(password);
        QSqlQuery save(QSqlDatabase::database());
        QVERIFY(!save.exec(QStringLiteral("INSERT INTO t (v) VALUES ('0123456789')")));
        QCOMPARE(sqlErrorKindName(sqlErrorKind(save.lastError())), sqlErrorKindName(SqlErrorKind::ConnectionLost));
        QCOMPARE(adminValue(QStringLiteral("SELECT COUNT(*) FROM setup.t")), QStringLiteral("0"));
        QCOMPARE(DbSession::ensureDefault(), DbSession::Check::Reconnected);
        QCOMPARE(told, (QList<DbSession::Check>{DbSession::Check::Lost, DbSession::Check::Reconnected}));
        QCOMPARE(renewed.size(), 2);
        QCOMPARE(renewed.at(1).at(1).toBool(), true);
        checkSetUp("after a failed renewal");
    }
};

VARNEK_TEST_MAIN(TestSessionSetup)
#include "tst_sessionsetup.moc"
