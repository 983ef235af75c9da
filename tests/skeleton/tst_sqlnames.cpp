// Quoting of identifiers, LIKE patterns and literals, checked by the server itself: a name or
// text full of special characters must come back unchanged, and an escaped pattern must match
// only itself.
#include "testdb.h"
#include "testenv.h"
#include "connection/sqlnames.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <limits>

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

    // Values of every kind a form or a model hands over come back as the server reads their
    // literal, compared as text of the server's own forms (bytes as hexadecimal digits).
    void valueLiteral_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("read");
        QTest::newRow("null") << QVariant() << "<null>";
        QTest::newRow("null text") << QVariant(QVariant::String) << "<null>";
        QTest::newRow("whole number") << QVariant(qint64(-9007199254740993)) << "-9007199254740993";
        QTest::newRow("fraction") << QVariant(0.1) << "0.1";
        QTest::newRow("truth") << QVariant(true) << "1";
        QTest::newRow("date") << QVariant(QDate(2026, 3, 5)) << "2026-03-05";
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9, 120)))
                                      << "2026-03-05 07:08:09.120";
        QTest::newRow("bytes") << QVariant(QByteArray("a'\\\0\xff", 5)) << "hex 61275C00FF";
        QTest::newRow("text with a quote after a backslash") << QVariant(QStringLiteral("\\') OR 1=1 #")) << "\\') OR 1=1 #";
        QTest::newRow("text ending in a backslash") << QVariant(QStringLiteral("a\\")) << "a\\";
    }
    void valueLiteral()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, read);
        QSqlQuery q;
        const QString literal = sqlValueLiteral(value);
        const bool hex = read.startsWith(QLatin1String("hex "));
        QVERIFY2(q.exec(QString::fromLatin1(hex ? "SELECT CONCAT('hex ', HEX(%1))" : "SELECT %1").arg(literal)) && q.next(),
                 qPrintable(literal));
        QCOMPARE(q.isNull(0) ? QStringLiteral("<null>") : QString::fromUtf8(q.value(0).toByteArray()), read);
    }

    // A number that is no number has no literal: written as its text ("nan", "inf") the server
    // read a column of that name. The statement made with it does not run, whatever columns it
    // reads from (here columns named so, which the server would otherwise have read).
    void noLiteralForWhatIsNoNumber_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("NaN") << QVariant(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
        QTest::newRow("minus infinity") << QVariant(-std::numeric_limits<double>::infinity());
        QTest::newRow("float NaN") << QVariant(std::numeric_limits<float>::quiet_NaN());
    }
    void noLiteralForWhatIsNoNumber()
    {
        QFETCH(QVariant, value);
        QSqlQuery q;
        const QString literal = sqlValueLiteral(value);
        QVERIFY2(!q.exec(QStringLiteral("SELECT %1 FROM (SELECT 7 AS `nan`, 8 AS `inf`) AS `t`").arg(literal)),
                 qPrintable(literal));
        QVERIFY2(literal.isEmpty(), qPrintable(literal));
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
