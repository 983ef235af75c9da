// Log rows: the table keeps its key (日期, 描述), so a plain second insert of the same text in
// the same second is refused; the program's log writer keeps both rows instead, also inside a
// business save, and still reports every other failure.
#include "fixtures.h"
#include "testdb.h"
#include "testenv.h"

#include "foundation/logrow.h"
#include "connection/sqlnames.h"

#include <QSqlError>
#include <QSqlQuery>

// Each test runs against one company database and one site database created once for the whole
// case, and every test starts from empty log tables of both with the clock frozen, so rows written
// in one test always share one second.
class TestLogRow : public QObject
{
    Q_OBJECT

    QString m_company;
    QString m_site;

    // Freezes NOW() of the default connection so that rows fall into one second.
    static bool freezeClock() { return TestDb::exec(QStringLiteral("SET timestamp = 1718000000")); }

    // Reads back every log text of the given database sorted by text, so comparisons do not depend
    // on insertion order or on the time column.
    QStringList texts(const QString &db)
    {
        QStringList out;
        QSqlQuery q;
        q.exec(QStringLiteral("SELECT `描述` FROM %1 ORDER BY `描述`").arg(sqlIdent(db, QStringLiteral("log"))));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        QString err;
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        m_company = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("lg")), QStringLiteral("日志测试"), &err);
        QVERIFY2(!m_company.isEmpty(), qPrintable(err));
        m_site = TestDb::createSite(m_company, QStringLiteral("s1"), &err);
        QVERIFY2(!m_site.isEmpty(), qPrintable(err));
    }

    void init()
    {
        // Both logs are cleared before each test so that texts left by an earlier test cannot
        // collide with, or add suffixes to, the rows of this one.
        QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM %1").arg(sqlIdent(m_company, QStringLiteral("log")))));
        QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM %1").arg(sqlIdent(m_site, QStringLiteral("log")))));
        // The frozen timestamp is a session setting of the default connection, so it is set again
        // for every test and affects only NOW() on that connection.
        QVERIFY(freezeClock());
    }

    void cleanupTestCase()
    {
        // Restores the real clock on the shared connection before the company is dropped.
        TestDb::exec(QStringLiteral("SET timestamp = DEFAULT"));
        TestDb::dropCompany(m_company);
    }

    void plainRepeatIsRefused_data()
    {
        QTest::addColumn<bool>("company");
        QTest::newRow("company log") << true;
        QTest::newRow("site log") << false;
    }
    // Runs once for the company log and once for the site log: the same plain insert twice in the
    // frozen second must fail, and the native code compared is the one the test expects for the
    // refused duplicate key.
    void plainRepeatIsRefused()
    {
        QFETCH(bool, company);
        const QString insert = QStringLiteral("INSERT INTO %1 (`日期`,`用户`,`描述`) VALUES (NOW(),'张三','登录')")
                                   .arg(sqlIdent(company ? m_company : m_site, QStringLiteral("log")));
        QSqlQuery q;
        QVERIFY(q.exec(insert));
        QVERIFY(!q.exec(insert));
        QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("1062"));
    }

    void writerKeepsRepeats_data()
    {
        QTest::addColumn<bool>("company");
        QTest::newRow("company log") << true;
        QTest::newRow("site log") << false;
    }
    // Three writes of one text in one second give the plain text, then the text with （2）, then
    // with （3）; sorting by text puts them in that order.
    void writerKeepsRepeats()
    {
        QFETCH(bool, company);
        const QString db = company ? m_company : m_site;
        for (int i = 0; i < 3; ++i) {
            QSqlError e;
            QVERIFY2(LogRow::write(db, QStringLiteral("张三"), QString(), QStringLiteral("登录系统"), &e),
                     qPrintable(e.text()));
        }
        QCOMPARE(texts(db), (QStringList{QStringLiteral("登录系统"), QStringLiteral("登录系统（2）"),
                                         QStringLiteral("登录系统（3）")}));
        QSqlQuery q;
        // COUNT(DISTINCT) of 1 shows all three rows kept the same second rather than moving the
        // time, and COUNT of the module column counts only non-NULL values, so 0 means an empty
        // module was stored as NULL.
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(DISTINCT `日期`), MIN(`用户`), COUNT(`模块`) FROM %1")
                           .arg(sqlIdent(db, QStringLiteral("log")))));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), QStringLiteral("张三"));
        QCOMPARE(q.value(2).toInt(), 0);   // no module: NULL, not ''
    }

    // A business save with its log row in one transaction commits although the same text
    // stands in the log for this second already.
    void businessSaveWithRepeatedText()
    {
        const QString text = QStringLiteral("收取1-101,№2406100001,物业费,计96.6");
        // Written outside any transaction, this first row puts the text into the site log for the
        // frozen second before the business save begins.
        QVERIFY(LogRow::write(m_site, QStringLiteral("赵六"), QStringLiteral("收费中心"), text));

        QSqlDatabase db = QSqlDatabase::database();
        QVERIFY(db.transaction());
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("INSERT INTO %1 (`收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人`) "
                                      "VALUES ('2024-06-10',1,9660,'收费','1-101','赵六')")
                           .arg(sqlIdent(m_site, QStringLiteral("money")))));
        QSqlError e;
        // The repeated text inside the open transaction must be written with a suffix without
        // aborting the transaction, or the money row would not commit and the count below would be
        // 0.
        QVERIFY2(LogRow::write(m_site, QStringLiteral("赵六"), QStringLiteral("收费中心"), text, &e), qPrintable(e.text()));
        QVERIFY(db.commit());

        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdent(m_site, QStringLiteral("money")))));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(texts(m_site), (QStringList{text, text + QStringLiteral("（2）")}));
    }

    // Other failures are not hidden.
    void otherFailuresReported()
    {
        QSqlError e;
        // Appending an invalid suffix to the company name names a database whose log table does
        // not exist, so the write must return false and fill the error instead of treating it like
        // a repeat.
        QVERIFY(!LogRow::write(m_company + QStringLiteral("!nosuchsite"), QStringLiteral("张三"), QString(),
                               QStringLiteral("x"), &e));
        QVERIFY(e.isValid());
        QCOMPARE(e.nativeErrorCode(), QStringLiteral("1146"));   // table does not exist
    }

    // Texts longer than the columns are cut to fit instead of failing the save under strict mode.
    void longValuesFit()
    {
        // 199 single units plus a two-unit surrogate pair plus one unit give 202 units; cutting at
        // 200 would fall between the two halves of the pair, so the stored text is the first 199
        // units.
        const QString longText = QString(199, QChar(0x6587)) + QStringLiteral("𠮷尾");   // 202 units
        QSqlError e;
        // The user is cut from six characters to five and the module from twelve to ten, as the
        // comparisons below check.
        QVERIFY2(LogRow::write(m_site, QStringLiteral("一二三四五六"), QStringLiteral("一二三四五六七八九十十一"),
                               longText, &e), qPrintable(e.text()));
        QVERIFY2(LogRow::write(m_site, QStringLiteral("一二三四五六"), QString(), longText, &e), qPrintable(e.text()));
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT `用户`, `模块`, `描述` FROM %1 ORDER BY CHAR_LENGTH(`描述`)")
                           .arg(sqlIdent(m_site, QStringLiteral("log")))));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("一二三四五"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("一二三四五六七八九十"));
        QCOMPARE(q.value(2).toString(), longText.left(199));   // the surrogate pair is not split
        QVERIFY(q.next());
        // The second row of the same text in this second still gets its suffix, and the suffixed
        // text is cut so the whole still fits the text width.
        QVERIFY(q.value(2).toString().endsWith(QStringLiteral("（2）")));
        QVERIFY(q.value(2).toString().size() <= LogRow::textWidth);
    }

    void cutValues_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("moduleValue");
        QTest::addColumn<QString>("textValue");
        const QString t200 = QString(200, QLatin1Char('a'));
        QTest::newRow("short") << QStringLiteral("抄表计费") << QStringLiteral("录入2024-05-06数据")
                               << QVariant(QStringLiteral("抄表计费")) << QStringLiteral("录入2024-05-06数据");
        QTest::newRow("no module") << QString() << QStringLiteral("退出系统") << QVariant() << QStringLiteral("退出系统");
        QTest::newRow("exactly full") << QString(10, QLatin1Char('m')) << t200
                                      << QVariant(QString(10, QLatin1Char('m'))) << t200;
        // One unit over on both: the eleven-unit module drops to ten and the 201-unit text drops
        // to 200.
        QTest::newRow("one over") << QString(11, QLatin1Char('m')) << t200 + QLatin1Char('b')
                                  << QVariant(QString(10, QLatin1Char('m'))) << t200;
        // 199 units plus a pair make 201 units; the cut at 200 would split the pair, so both
        // halves go and 199 units remain.
        QTest::newRow("pair at the edge") << QString() << QString(199, QLatin1Char('a')) + QStringLiteral("𠮷")
                                          << QVariant() << QString(199, QLatin1Char('a'));
    }
    void cutValues()
    {
        QFETCH(QString, module);
        QFETCH(QString, text);
        QFETCH(QVariant, moduleValue);
        QFETCH(QString, textValue);
        // The writer's values are user, module and text in that order; an empty module must come
        // back as a null value, not an empty string.
        const QVariantList v = LogRow::values(QStringLiteral("张三"), module, text);
        QCOMPARE(v.size(), 3);
        QCOMPARE(v.at(1).isNull(), moduleValue.isNull());
        if (!moduleValue.isNull())
            QCOMPARE(v.at(1).toString(), moduleValue.toString());
        QCOMPARE(v.at(2).toString(), textValue);
    }
};

VARNEK_TEST_MAIN(TestLogRow)
#include "tst_logrow.moc"
