// The kind of a database error comes from the server's native error number: each row makes the
// real server refuse a statement and checks the kind the program sees.
#include "sitefixture.h"
#include "testenv.h"

#include "foundation/sqlerrorkind.h"

#include <QSqlError>
#include <QSqlQuery>

Q_DECLARE_METATYPE(SqlErrorKind)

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

private:
    SiteFixture m_site{QStringLiteral("ek")};
};

VARNEK_TEST_MAIN(TestSqlErrorKind)
#include "tst_sqlerrorkind.moc"
