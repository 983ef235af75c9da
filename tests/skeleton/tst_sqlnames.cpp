// Quoting of identifiers, LIKE patterns and literals, checked by the server itself: a name or
// text full of special characters must come back unchanged, and an escaped pattern must match
// only itself.
#include "testdb.h"
#include "testenv.h"
#include "foundation/sqlnames.h"

#include <QSqlQuery>
#include <QSqlRecord>

class TestSqlNames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "abc";
        QTest::newRow("backquote") << "a`b``c";
        QTest::newRow("quotes and backslash") << "it's \\\"x\"\\";
        QTest::newRow("chinese and bang") << "varnek!物业_%";
        QTest::newRow("line end") << "a\nb\r\n";
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT %1 AS %2").arg(sqlLiteral(text), sqlIdent(text))));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), text);
        QCOMPARE(q.record().fieldName(0), text);
    }

    // Table names come plain or qualified, sometimes already backquoted; quoted once either way.
    void tableIdentifier_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "feelist" << "`feelist`";
        QTest::newRow("qualified") << "varnek!a!s1.feelist" << "`varnek!a!s1`.`feelist`";
        QTest::newRow("already quoted") << "`varnek!a!s1`.`feelist`" << "`varnek!a!s1`.`feelist`";
        QTest::newRow("quoted plain") << "`收费项目`" << "`收费项目`";
    }
    void tableIdentifier()
    {
        QFETCH(QString, table);
        QFETCH(QString, expected);
        QCOMPARE(::tableIdentifier(table), expected);
    }

    void likePattern_data()
    {
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("matches");
        QTest::newRow("underscore literal") << "varnek!a_b" << "varnek!axb!s1" << false;
        QTest::newRow("underscore itself") << "varnek!a_b" << "varnek!a_b!s1" << true;
        QTest::newRow("percent literal") << "a%" << "abc!x" << false;
        QTest::newRow("backslash") << "a\\b" << "a\\b!x" << true;
    }
    void likePattern()
    {
        QFETCH(QString, fixed);
        QFETCH(QString, candidate);
        QFETCH(bool, matches);
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT ? LIKE ?"));
        q.addBindValue(candidate);
        q.addBindValue(likeEscape(fixed) + QStringLiteral("!%"));
        QVERIFY(q.exec());
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt() == 1, matches);
    }
};

VARNEK_TEST_MAIN(TestSqlNames)
#include "tst_sqlnames.moc"
