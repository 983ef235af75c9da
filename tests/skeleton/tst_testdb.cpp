// The test support itself: the throw-away server answers, the script splitter keeps quoted
// texts whole, and the message-box responder records and answers.
#include "testdb.h"
#include "testenv.h"

#include <QSqlQuery>

class TestTestDb : public QObject
{
    Q_OBJECT
private slots:
    void serverAnswers()
    {
        QString error;
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT VERSION(), @@character_set_client, @@sql_mode")));
        QVERIFY(q.next());
        QVERIFY2(q.value(0).toString().contains(QLatin1String("MariaDB")), qPrintable(q.value(0).toString()));
        QCOMPARE(q.value(1).toString(), QStringLiteral("utf8mb4"));
        QVERIFY(q.value(2).toString().contains(QLatin1String("STRICT_TRANS_TABLES")));
    }

    void splitScript_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("plain") << "SELECT 1; SELECT 2;" << QStringList{"SELECT 1", "SELECT 2"};
        QTest::newRow("semicolon in text") << "INSERT INTO t VALUES ('a;b');"
                                           << QStringList{"INSERT INTO t VALUES ('a;b')"};
        QTest::newRow("escaped quote") << "SELECT 'it\\'s;'; SELECT ''';'"
                                       << QStringList{"SELECT 'it\\'s;'", "SELECT ''';'"};
        QTest::newRow("comments") << "-- head; x\n/* a; b */SELECT 1 # c;\n;"
                                  << QStringList{"SELECT 1"};
        QTest::newRow("backquoted name") << "USE `a;b`;" << QStringList{"USE `a;b`"};
        QTest::newRow("comment text in string") << "SELECT '-- x', '/* y */'"
                                                << QStringList{"SELECT '-- x', '/* y */'"};
    }
    void splitScript()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QStringList got = TestDb::splitSqlScript(script);
        for (QString &s : got) s = s.simplified();
        QCOMPARE(got, statements);
    }

    void recorderAnswers()
    {
        MsgBoxRecorder rec;
        QCOMPARE(MsgBox::question(nullptr, QStringLiteral("对话"), QStringLiteral("继续？"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
                 QMessageBox::No);
        rec.answer(QMessageBox::Yes);
        QCOMPARE(MsgBox::question(nullptr, QStringLiteral("对话"), QStringLiteral("再来？")),
                 QMessageBox::Yes);
        QCOMPARE(MsgBox::ask(nullptr, QMessageBox::Question, QStringLiteral("对话"), QStringLiteral("选"),
                             {QStringLiteral("甲"), QStringLiteral("乙")}, 1), 1);
        QCOMPARE(rec.count(), 3);
        QCOMPARE(rec.boxes().at(0).title, QStringLiteral("对话"));
        QCOMPARE(rec.texts().at(1), QStringLiteral("再来？"));
    }
};

VARNEK_TEST_MAIN(TestTestDb)
#include "tst_testdb.moc"
