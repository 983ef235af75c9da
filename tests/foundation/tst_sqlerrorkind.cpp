// The kind of a database error comes from the server's native error number: each row makes the
// real server refuse a statement and checks the kind the program sees.
#include "killpoint.h"
#include "sitefixture.h"
#include "sqlerrorkindtype.h"
#include "testenv.h"

#include "connection/sqlerrorkind.h"
#include "connection/sqlerrortext.h"

#include <QSqlError>
#include <QSqlQuery>

class TestSqlErrorKind : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.ok(), qPrintable(m_site.error()));
        QVERIFY(m_site.exec(QStringLiteral("CREATE TABLE kparent (id INT PRIMARY KEY, name VARCHAR(3) NOT NULL) ENGINE=InnoDB")));
        QVERIFY(m_site.exec(QStringLiteral("CREATE TABLE kchild (id INT PRIMARY KEY, pid INT NOT NULL, "
                                           "FOREIGN KEY (pid) REFERENCES kparent (id)) ENGINE=InnoDB")));
        QVERIFY(m_site.exec(QStringLiteral("INSERT INTO kparent VALUES (1, 'a')")));
        QVERIFY(m_site.exec(QStringLiteral("INSERT INTO kchild VALUES (1, 1)")));
    }

    void kindOfServerError_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<SqlErrorKind>("kind");
        QTest::newRow("duplicate key") << "INSERT INTO kparent VALUES (1, 'b')" << SqlErrorKind::Duplicate;
        QTest::newRow("missing parent") << "INSERT INTO kchild VALUES (2, 9)" << SqlErrorKind::ForeignKey;
        QTest::newRow("parent in use") << "DELETE FROM kparent WHERE id = 1" << SqlErrorKind::ForeignKey;
        QTest::newRow("null into not null") << "INSERT INTO kparent VALUES (2, NULL)" << SqlErrorKind::NotNull;
        QTest::newRow("too long") << "INSERT INTO kparent VALUES (3, 'abcd')" << SqlErrorKind::Truncation;
        QTest::newRow("no such table") << "SELECT * FROM knothere" << SqlErrorKind::NoSuchTable;
        QTest::newRow("unknown database") << "USE `varnek!nosuchcompany`" << SqlErrorKind::UnknownDatabase;
        QTest::newRow("bad pattern") << "SELECT 'a' REGEXP '('" << SqlErrorKind::BadPattern;
        // What a node of a cluster that lost the others (or is still joining) answers; the
        // server is made to answer so.
        QTest::newRow("cluster node not serving")
            << "SIGNAL SQLSTATE '08S01' SET MYSQL_ERRNO = 1047, MESSAGE_TEXT = 'WSREP has not yet prepared node for application use'"
            << SqlErrorKind::NodeUnavailable;
        // What a node answers COMMIT with when it loses the others while it replicates.
        QTest::newRow("cluster node failed its commit")
            << "SIGNAL SQLSTATE 'HY000' SET MYSQL_ERRNO = 1180, MESSAGE_TEXT = " + nodeLostAtCommit()
            << SqlErrorKind::NodeUnavailable;
        QTest::newRow("syntax") << "SELEC 1" << SqlErrorKind::Other;
        QTest::newRow("fine") << "SELECT 1" << SqlErrorKind::None;
    }
    void kindOfServerError()
    {
        QFETCH(QString, sql);
        QFETCH(SqlErrorKind, kind);
        QSqlQuery q; // the default connection, on the site
        q.exec(sql);
        QCOMPARE(sqlErrorKindName(sqlErrorKind(q.lastError())), sqlErrorKindName(kind));
    }

    // Whether a COMMIT that failed so may still have been committed: a lost answer, or a node
    // that lost its cluster while it replicated (the others may have committed); not a COMMIT
    // the server refused (a node that never sent it on, a deadlock). Its message says that the
    // outcome is not known, in Chinese, and never that nothing changed.
    void commitOutcome_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("unknown");
        QTest::newRow("1180 node lost the cluster")
            << "SIGNAL SQLSTATE 'HY000' SET MYSQL_ERRNO = 1180, MESSAGE_TEXT = " + nodeLostAtCommit() << true;
        QTest::newRow("1047 node not serving")
            << "SIGNAL SQLSTATE '08S01' SET MYSQL_ERRNO = 1047, MESSAGE_TEXT = 'WSREP has not yet prepared node for application use'"
            << false;
        QTest::newRow("1213 deadlock")
            << "SIGNAL SQLSTATE '40001' SET MYSQL_ERRNO = 1213, MESSAGE_TEXT = 'Deadlock found when trying to get lock; try restarting transaction'"
            << false;
        QTest::newRow("session gone") << "KILL" << true;
    }
    void commitOutcome()
    {
        QFETCH(QString, sql);
        QFETCH(bool, unknown);
        QSqlQuery q;
        if (sql == QLatin1String("KILL")) {
            QString error;
            QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
            q.exec(QStringLiteral("COMMIT"));
        } else {
            q.exec(sql);
        }
        const QSqlError e = q.lastError();
        QVERIFY(e.isValid());
        QCOMPARE(sqlErrorLeavesCommitUnknown(e), unknown);
        if (e.nativeErrorCode() == QLatin1String("1180")) {
            const QString text = sqlErrorText(e);
            QVERIFY2(text.contains(QStringLiteral("无法确定本次操作是否已经保存")) && text.contains(QStringLiteral("集群")),
                     qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("没有改变")) && !text.contains(QStringLiteral("Primary")), qPrintable(text));
        }
        QVERIFY(m_site.reopenDefault());
    }

private:
    // The server's own text for it (it names streaming replication even for a plain commit).
    static QString nodeLostAtCommit()
    {
        return QStringLiteral("'Error while appending streaming replication fragment(provider status: Not connected to Primary Component)'");
    }

    SiteFixture m_site{QStringLiteral("ek")};
};

VARNEK_TEST_MAIN(TestSqlErrorKind)
#include "tst_sqlerrorkind.moc"
