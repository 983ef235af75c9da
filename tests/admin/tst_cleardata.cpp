// Site data clean-up against the real server: what each kind removes on a small site, that every
// failure leaves all tables as they were, that the site is named explicitly, and the window's
// two-click arming.
#include <QtTest>

#include "admin/cleardataplan.h"
#include "admin/wgtcleardata.h"
#include "foundation/appstate.h"
#include "connection/sqlnames.h"
#include "fixtures.h"
#include "testdb.h"
#include "mainwindowtest.h"
#include "testenv.h"
#include "shell/mainwindow.h"

#include <QMdiSubWindow>

namespace {

// The tables the complete clean-up must leave empty (allCleanup checks each one). The part
// clean-up trims several of them by date, and snapshots include all of them.
const QStringList BusinessTables{QStringLiteral("deposit"), QStringLiteral("feelist"), QStringLiteral("money"),
                                 QStringLiteral("meterbalance"), QStringLiteral("meter"),
                                 QStringLiteral("precharge"), QStringLiteral("customer"), QStringLiteral("realty"),
                                 QStringLiteral("businesstoken")};
// The tables that no kind of clean-up may change. Each test that runs a clean-up compares them
// before and after.
const QStringList KeptTables{QStringLiteral("variable"), QStringLiteral("realtype"), QStringLiteral("feetype"),
                             QStringLiteral("feerate"), QStringLiteral("inexpensive")};

// Every row of a table, sorted, as text.
QStringList tableRows(const QString &db, const QString &table)
{
    // Sorting makes the comparison independent of the order the server returns rows in. Going by
    // the expected values in these tests, TestDb::rows joins the columns with '|' and shows NULL
    // as <null>.
    QStringList r = TestDb::rows(QStringLiteral("SELECT * FROM %1").arg(sqlIdent(db, table)));
    r.sort();
    return r;
}

// Maps each business, kept and log table of one database to its sorted rows. Comparing two
// snapshots then checks every table at once: the maps are equal only if each table's row list is
// equal.
QMap<QString, QStringList> tablesSnapshot(const QString &db)
{
    QMap<QString, QStringList> s;
    for (const QString &t : BusinessTables + KeptTables + QStringList{QStringLiteral("log")})
        s[t] = tableRows(db, t);
    return s;
}

// The fixture's site: fee A (物业费) charged for R1 on 2020-01-10, 2020-02-10 and 2022-03-10 and
// for R2 only on 2020-01-10; R1's water meter charged on 2020-05-01 and 2020-06-01 with an
// uncharged reading; prepayments of fee A last on 2019-03-01 (two rows that day) before a
// 2022 row, of fee B (水费) last on 2020-05-01 before a 2023 row; deposits unrefunded, refunded
// on 2021-12-31 and on 2022-01-01; money rows; log rows at the edges of 2021-12-31.
const char *const FixtureRows[] = {
    "INSERT INTO `realtype` (`房产类型`,`编码规则`) VALUES ('住宅','楼号-房号')",
    "INSERT INTO `feetype` (`费用名称`,`计费方式`) VALUES ('物业费','面积')",
    "INSERT INTO `feetype` (`费用名称`,`计费方式`,`仪表名称`) VALUES ('水费','仪表','水表')",
    "INSERT INTO `realty` (`房产编号`,`房产类型`,`楼层`,`计费面积`) VALUES ('1-101','住宅',1,80.5),('1-102','住宅',1,60)",
    "INSERT INTO `customer` (`房产编号`,`客户姓名`) VALUES ('1-101','张三'),('1-102','李四')",
    "INSERT INTO `feelist` (`房产编号`,`费用名称`,`费用金额`,`收取日期`,`流水号`) VALUES"
    " ('1-101','物业费',10000,'2020-01-10',1),('1-101','物业费',10000,'2020-02-10',2),"
    " ('1-101','物业费',10000,'2022-03-10',3),('1-102','物业费',8000,'2020-01-10',4)",
    "INSERT INTO `meter` (`房产编号`,`仪表名称`,`安装位置`) VALUES ('1-101','水表','')",
    "INSERT INTO `meterbalance` (`房产编号`,`仪表名称`,`安装位置`,`抄表日期`,`表显数字`,`收取日期`) VALUES"
    " ('1-101','水表','','2020-04-25',10,'2020-05-01'),('1-101','水表','','2020-05-25',20,'2020-06-01'),"
    " ('1-101','水表','','2020-06-25',30,NULL)",
    "INSERT INTO `precharge` (`房产编号`,`费用名称`,`收取日期`,`流水号`,`收取金额`,`余额`) VALUES"
    " ('1-101','物业费','2018-01-01',0,100,100),('1-101','物业费','2019-03-01',5,200,300),"
    " ('1-101','物业费','2019-03-01',6,-50,250),('1-101','物业费','2022-05-01',7,100,350),"
    " ('1-101','水费','2019-06-01',8,100,100),('1-101','水费','2020-05-01',9,100,200),"
    " ('1-101','水费','2023-01-01',10,100,300)",
    "INSERT INTO `deposit` (`收取日期`,`流水号收`,`项目名称`,`押金金额`,`退还日期`) VALUES"
    " ('2015-01-01',1,'装修押金',50000,NULL),('2016-01-01',2,'装修押金',50000,'2021-12-31'),"
    " ('2016-01-02',3,'装修押金',50000,'2022-01-01')",
    "INSERT INTO `money` (`收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人`,`删除时间`) VALUES"
    " ('2020-01-10',1,10000,'收费','1-101','王五',NULL),('2020-01-11',2,500,'收费','1-101','王五','2020-01-12 08:00:00'),"
    " ('2021-12-31',3,300,'预存','1-101','王五',NULL),('2022-01-01',4,300,'预存','1-101','王五',NULL),"
    " ('2023-01-05',5,300,'预存','1-101','王五',NULL)",
    "INSERT INTO `businesstoken` (`标记`,`收取日期`,`流水号`) VALUES ('t1','2020-01-10',1),('t2','2020-01-11',2),"
    " ('t3','2021-12-31',3),('t4','2022-01-01',4),('t5','2023-01-05',5)",
    "INSERT INTO `log` (`日期`,`用户`,`模块`,`描述`) VALUES ('2021-12-31 23:59:59','王五','抄表','最后一秒'),"
    " ('2022-01-01 00:00:00','王五','抄表','次日零点'),('2020-03-01 10:00:00','王五',NULL,'早先')",
};

// Drops each log row whose text ends with '|' followed by the clean-up's description. What remains
// should equal the log before the clean-up. An earlier row with the same ending would be dropped
// too, so the fixture's log descriptions differ from every clean-up text.
QStringList withoutNewLog(const QStringList &logRows, const QString &text)
{
    QStringList out;
    for (const QString &r : logRows)
        if (!r.endsWith(QLatin1Char('|') + text))
            out << r;
    return out;
}

} // namespace

using MainWindowTest::openFromMenu;

// Each test function, and each data row, starts from two fresh sites of one company, both loaded
// with the same fixture. m_site is the one cleaned; m_other is the bystander, and the default
// connection is pointed at it.
class TestClearData : public QObject
{
    Q_OBJECT

private:
    // Database name of the company returned by TestDb::createCompany; cleanupTestCase drops it.
    QString m_company;
    QString m_site;
    QString m_other;   // a second site that no clean-up of m_site may touch

    // The fixture statements name tables without a database, so a USE of the target comes before
    // each one. A failed QVERIFY2 here returns only from this helper, but the calling test is
    // still marked failed.
    void loadFixture(const QString &db)
    {
        for (const char *sql : FixtureRows) {
            QString err;
            QVERIFY2(TestDb::exec(QStringLiteral("USE %1").arg(sqlIdent(db)), &err), qPrintable(err));
            QVERIFY2(TestDb::exec(QString::fromUtf8(sql), &err), qPrintable(err));
        }
    }

    // Creates a BEFORE trigger named blk_<table> in m_site that raises SQLSTATE 45000 with the
    // given message. Every DELETE or INSERT on that table then fails with a known text.
    // failureRollsBack looks for that text in the error, and windowWiring later drops blk_realty
    // by this name.
    void block(const QString &table, const char *event, const QString &message)
    {
        QString err;
        const QString name = QStringLiteral("blk_") + table;
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW "
                                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='%4'")
                                  .arg(sqlIdent(m_site, name), QLatin1String(event), sqlIdent(m_site, table), message),
                              &err),
                 qPrintable(err));
    }

private slots:
    // The default connection opens with no database; the company code is unique and starts with
    // "cd". curUser is the user passed to ClearData::run, and the log row checked in partCleanup
    // must carry it.
    void initTestCase()
    {
        QString err;
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        m_company = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("cd"), 10), QStringLiteral("清理公司"), &err);
        QVERIFY2(!m_company.isEmpty(), qPrintable(err));
        curUser = QStringLiteral("管理员");
    }

    void init()
    {
        QString err;
        m_site = TestDb::createSite(m_company, QStringLiteral("s1"), &err);
        QVERIFY2(!m_site.isEmpty(), qPrintable(err));
        m_other = TestDb::createSite(m_company, QStringLiteral("s2"), &err);
        QVERIFY2(!m_other.isEmpty(), qPrintable(err));
        loadFixture(m_site);
        loadFixture(m_other);
        // The default connection stands on the other site: the clean-up must go by name.
        QVERIFY2(TestDb::openDefault(m_other, &err), qPrintable(err));
        // refusesWithoutSite clears siteDb and expects a warning box, so the window needs this
        // name to act on a site.
        siteDb = m_site;
    }

    void cleanupTestCase()
    {
        if (!m_company.isEmpty())
            TestDb::dropCompany(m_company);
    }

    // Each row gives the cut-off date and, per table, the projected rows expected to remain after
    // the part clean-up.
    void partCleanup_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("feelist");
        QTest::addColumn<QStringList>("meterbalance");
        QTest::addColumn<QStringList>("precharge");
        QTest::addColumn<QStringList>("deposit");
        QTest::addColumn<QStringList>("money");

        // Cut-off 2021-12-31. feelist keeps R1's 2022 row and R2's only row, though that row is
        // older: the last charge of each property and fee stays. meterbalance loses only the
        // reading charged on 2020-05-01. precharge keeps, per fee, the last day on or before the
        // date (both 2019-03-01 rows for fee A, 2020-05-01 for fee B) and later rows. A deposit
        // refunded on the date goes, one refunded the next day stays. Money rows up to the date
        // go.
        QTest::newRow("2021-12-31") << QDate(2021, 12, 31)
            << QStringList{"1-101|物业费|2022-03-10", "1-102|物业费|2020-01-10"}
            << QStringList{"2020-05-25|2020-06-01", "2020-06-25|<null>"}
            << QStringList{"物业费|2019-03-01|5", "物业费|2019-03-01|6", "物业费|2022-05-01|7",
                           "水费|2020-05-01|9", "水费|2023-01-01|10"}
            << QStringList{"1|<null>", "3|2022-01-01"}
            << QStringList{"2022-01-01|4", "2023-01-05|5"};
        // Cut-off 2022-12-31. Fee A's last prepayment on or before the date is now 2022-05-01, so
        // both 2019-03-01 rows go. The deposit refunded on 2022-01-01 and money row 4 go too.
        QTest::newRow("2022-12-31") << QDate(2022, 12, 31)
            << QStringList{"1-101|物业费|2022-03-10", "1-102|物业费|2020-01-10"}
            << QStringList{"2020-05-25|2020-06-01", "2020-06-25|<null>"}
            << QStringList{"物业费|2022-05-01|7", "水费|2020-05-01|9", "水费|2023-01-01|10"}
            << QStringList{"1|<null>"}
            << QStringList{"2023-01-05|5"};
        // Cut-off 2019-12-31. No fee or meter charge is that early, so those tables keep every
        // row. Only the 2018-01-01 prepayment of fee A precedes that fee's last pre-date day. Fee
        // B's 2019-06-01 row is its last before the date and stays.
        QTest::newRow("2019-12-31") << QDate(2019, 12, 31)
            << QStringList{"1-101|物业费|2020-01-10", "1-101|物业费|2020-02-10", "1-101|物业费|2022-03-10",
                           "1-102|物业费|2020-01-10"}
            << QStringList{"2020-04-25|2020-05-01", "2020-05-25|2020-06-01", "2020-06-25|<null>"}
            << QStringList{"物业费|2019-03-01|5", "物业费|2019-03-01|6", "物业费|2022-05-01|7",
                           "水费|2019-06-01|8", "水费|2020-05-01|9", "水费|2023-01-01|10"}
            << QStringList{"1|<null>", "2|2021-12-31", "3|2022-01-01"}
            << QStringList{"2020-01-10|1", "2020-01-11|2", "2021-12-31|3", "2022-01-01|4", "2023-01-05|5"};
    }

    // Compares only the columns that identify a row, so the test does not depend on other columns
    // of these tables.
    void partCleanup()
    {
        QFETCH(QDate, date);
        QFETCH(QStringList, feelist);
        QFETCH(QStringList, meterbalance);
        QFETCH(QStringList, precharge);
        QFETCH(QStringList, deposit);
        QFETCH(QStringList, money);
        const auto before = tablesSnapshot(m_site);
        const auto otherBefore = tablesSnapshot(m_other);

        QList<int> progress;
        const ClearData::Result r = ClearData::run(ClearData::Kind::Part, m_site, date, curUser,
                                                   [&progress](int p) { progress << p; });
        QVERIFY2(r.ok, qPrintable(r.error));
        // The exact progress sequence is pinned: adding, removing or reordering steps in run
        // changes it and fails here.
        QCOMPARE(progress, (QList<int>{15, 35, 55, 70, 80, 85, 90, 100}));

        // Tables are qualified with m_site because the default connection stands on m_other.
        auto sortedRows = [this](const QString &columns, const char *table) {
            QStringList l = TestDb::rows(QStringLiteral("SELECT %1 FROM %2").arg(columns, sqlIdent(m_site, QLatin1String(table))));
            l.sort();
            return l;
        };
        auto sorted = [](QStringList l) { l.sort(); return l; };
        QCOMPARE(sortedRows(QStringLiteral("`房产编号`,`费用名称`,`收取日期`"), "feelist"), sorted(feelist));
        QCOMPARE(sortedRows(QStringLiteral("`抄表日期`,`收取日期`"), "meterbalance"), sorted(meterbalance));
        QCOMPARE(sortedRows(QStringLiteral("`费用名称`,`收取日期`,`流水号`"), "precharge"), sorted(precharge));
        QCOMPARE(sortedRows(QStringLiteral("`流水号收`,`退还日期`"), "deposit"), sorted(deposit));
        QCOMPARE(sortedRows(QStringLiteral("`收取日期`,`流水号`"), "money"), sorted(money));
        // Each business that stays keeps its token, and only those.
        QCOMPARE(sortedRows(QStringLiteral("`收取日期`,`流水号`"), "businesstoken"), sorted(money));

        // Properties, customers, meters and everything else stay; the log gains one row.
        const auto after = tablesSnapshot(m_site);
        for (const QString &t : QStringList{"realty", "customer", "meter"} + KeptTables)
            QCOMPARE(after[t], before[t]);
        // For 2021-12-31 this gives 删除2021-12-31以前数据. The test pins both this literal form and
        // ClearData::logText.
        const QString text = QStringLiteral("删除") + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("以前数据");
        QCOMPARE(text, ClearData::logText(ClearData::Kind::Part, date));
        QCOMPARE(withoutNewLog(after["log"], text), before["log"]);
        // Exactly one row has the new description, and it carries curUser and the module 清理数据.
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT `用户`,`模块` FROM %1 WHERE `描述`='%2'").arg(sqlIdent(m_site, "log"), text)),
                 QStringList{curUser + QStringLiteral("|清理数据")});
        // The other site is untouched, even though the default connection stands on it.
        QCOMPARE(tablesSnapshot(m_other), otherBefore);
    }

    // The log cut-off covers the whole day. With 2021-12-31, the 2020 row and the 23:59:59 row go,
    // and the 2022-01-01 00:00:00 row stays.
    void logCleanup()
    {
        const auto before = tablesSnapshot(m_site);
        const QDate d(2021, 12, 31);
        const ClearData::Result r = ClearData::run(ClearData::Kind::Log, m_site, d, curUser);
        QVERIFY2(r.ok, qPrintable(r.error));
        const auto after = tablesSnapshot(m_site);
        for (const QString &t : BusinessTables + KeptTables)
            QCOMPARE(after[t], before[t]);
        // 23:59:59 of the day goes, midnight of the next day stays; the clean-up's own row is
        // written after the deletion.
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT CAST(`日期` AS CHAR),`模块`,`描述` FROM %1 ORDER BY `日期`").arg(sqlIdent(m_site, "log"))).first(),
                 QStringLiteral("2022-01-01 00:00:00|抄表|次日零点"));
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT `模块`,`描述` FROM %1 WHERE `日期`<'2022-01-02'").arg(sqlIdent(m_site, "log"))),
                 QStringList{QStringLiteral("抄表|次日零点")});
        // Relies on the clean-up's own row being stamped after 2022-01-02, since it is written at
        // run time.
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT `模块`,`描述` FROM %1 WHERE `日期`>'2022-01-02'").arg(sqlIdent(m_site, "log"))),
                 QStringList{QStringLiteral("清理数据|删除2021-12-31以前日志")});
    }

    // pauselist is not in the fixture. It is created first so the complete clean-up can be seen
    // emptying it as well. The COUNT query confirms the new table is readable before the clean-up
    // runs.
    void allCleanup()
    {
        QString err;
        QVERIFY2(TestDb::createPauseList(m_site, &err), qPrintable(err));
        QSqlQuery cols;
        QVERIFY(cols.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdent(m_site, "pauselist"))));
        const auto before = tablesSnapshot(m_site);
        const ClearData::Result r = ClearData::run(ClearData::Kind::All, m_site, QDate(2021, 12, 31), curUser);
        QVERIFY2(r.ok, qPrintable(r.error));
        const auto after = tablesSnapshot(m_site);
        for (const QString &t : BusinessTables)
            QVERIFY2(after[t].isEmpty(), qPrintable(t));
        for (const QString &t : KeptTables)
            QCOMPARE(after[t], before[t]);
        QCOMPARE(withoutNewLog(after["log"], QStringLiteral("删除所有数据")), before["log"]);
        // The size check proves exactly one row was added, which withoutNewLog alone cannot show.
        QCOMPARE(after["log"].size(), before["log"].size() + 1);
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdent(m_site, "pauselist"))), QStringList{"0"});
    }

    // Any failing statement, first, middle, last or the log row, leaves every table as it was;
    // the reported error is the first failure's.
    void failureRollsBack_data()
    {
        // The kind is stored as an int and cast back, so the data column needs no metatype
        // registration for the enum.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("blocked");   // table:event pairs, in statement order
        QTest::addColumn<QString>("expected");
        // The row names give the order: deposit is the part clean-up's first statement and money
        // its last deletion. With both feelist and precharge blocked, the error names feelist, so
        // feelist runs before precharge and only the first failure is reported.
        QTest::newRow("part, first statement") << int(ClearData::Kind::Part) << QStringList{"deposit:DELETE"} << "blocked deposit";
        QTest::newRow("part, last deletion") << int(ClearData::Kind::Part) << QStringList{"money:DELETE"} << "blocked money";
        QTest::newRow("part, two failures") << int(ClearData::Kind::Part)
                                            << QStringList{"feelist:DELETE", "precharge:DELETE"} << "blocked feelist";
        QTest::newRow("part, log row") << int(ClearData::Kind::Part) << QStringList{"log:INSERT"} << "blocked log";
        QTest::newRow("all, last table") << int(ClearData::Kind::All) << QStringList{"realty:DELETE"} << "blocked realty";
        QTest::newRow("log, log row") << int(ClearData::Kind::Log) << QStringList{"log:INSERT"} << "blocked log";
    }

    void failureRollsBack()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, blocked);
        QFETCH(QString, expected);
        // Each entry "table:event" becomes one trigger whose message names the table.
        for (const QString &b : blocked)
            block(b.section(QLatin1Char(':'), 0, 0), b.section(QLatin1Char(':'), 1, 1) == QLatin1String("DELETE") ? "DELETE" : "INSERT",
                  QStringLiteral("blocked ") + b.section(QLatin1Char(':'), 0, 0));
        const auto before = tablesSnapshot(m_site);
        // Cut-off 2022-12-31 leaves rows to delete in each blocked table (see the 2022-12-31 row
        // of partCleanup_data). A FOR EACH ROW trigger fires only when some row is actually
        // deleted or inserted.
        const ClearData::Result r = ClearData::run(ClearData::Kind(kind), m_site, QDate(2022, 12, 31), curUser);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(expected), qPrintable(r.error));
        // The snapshot includes the log, so a log row inserted before the failure must be rolled
        // back too.
        QCOMPARE(tablesSnapshot(m_site), before);
        // The connection is usable and not left inside a transaction.
        QVERIFY(ClearData::run(ClearData::Kind::Log, m_other, QDate(2000, 1, 1), curUser).ok);
    }

    // Both run and the window refuse when no site is named. After arming and confirming, the
    // window shows a single warning, and m_other, where the default connection stands, keeps every
    // row.
    void refusesWithoutSite()
    {
        const ClearData::Result r = ClearData::run(ClearData::Kind::All, QString(), QDate(2021, 12, 31), curUser);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());

        siteDb.clear();
        // Records the message boxes raised meanwhile, with title, text and icon, and answers them
        // as set by answer().
        MsgBoxRecorder boxes;
        const auto otherBefore = tablesSnapshot(m_other);
        WgtClearData w(nullptr);
        QTest::mouseClick(w.findChild<QPushButton *>("pbDele"), Qt::LeftButton);
        QTest::mouseClick(w.findChild<QPushButton *>("pbYes"), Qt::LeftButton);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QCOMPARE(tablesSnapshot(m_other), otherBefore);
    }

    // The default is 31 December three years before today's year, on any day of that year: 2024
    // gives 2021-12-31.
    void defaultDate_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("mid-year") << QDate(2024, 6, 1) << QDate(2021, 12, 31);
        QTest::newRow("new year's day") << QDate(2024, 1, 1) << QDate(2021, 12, 31);
        QTest::newRow("new year's eve") << QDate(2024, 12, 31) << QDate(2021, 12, 31);
    }

    void defaultDate()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, expected);
        QCOMPARE(ClearData::defaultDate(today), expected);
    }

    // The window: initial state, arming and disarming, the cancelled and the confirmed complete
    // clean-up, a failure that keeps it armed.
    void windowWiring()
    {
        MsgBoxRecorder boxes;
        WgtClearData w(nullptr);
        auto *radAll = w.findChild<QRadioButton *>("radAll");
        auto *radPart = w.findChild<QRadioButton *>("radPart");
        auto *radLog = w.findChild<QRadioButton *>("radLog");
        auto *pbDele = w.findChild<QPushButton *>("pbDele");
        auto *pbYes = w.findChild<QPushButton *>("pbYes");
        QVERIFY(radAll && radPart && radLog && pbDele && pbYes);
        // The window applies the same rule to today's date for both date fields.
        const QDate expected(QDate::currentDate().year() - 3, 12, 31);
        QCOMPARE(w.findChild<QDateEdit *>("dateEditPart")->date(), expected);
        QCOMPARE(w.findChild<QDateEdit *>("dateEditLog")->date(), expected);
        // Initially the log kind is selected and the confirm button is disabled until pbDele arms
        // it.
        QVERIFY(radLog->isChecked());
        QVERIFY(!pbYes->isEnabled());

        // pbDele arms the window; choosing another kind disarms it.
        QTest::mouseClick(pbDele, Qt::LeftButton);
        QVERIFY(pbYes->isEnabled());
        radPart->setChecked(true);
        QVERIFY(!pbYes->isEnabled());

        // Complete clean-up, answered No: nothing deleted, disarmed.
        radAll->setChecked(true);
        QTest::mouseClick(pbDele, Qt::LeftButton);
        // The snapshot is taken after arming. Answering No to the one confirmation box (对话,
        // starting 慎重!!!) must delete nothing and disarm the window.
        const auto before = tablesSnapshot(m_site);
        boxes.answer(QMessageBox::No);
        QTest::mouseClick(pbYes, Qt::LeftButton);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("对话"));
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("慎重!!!")));
        QCOMPARE(tablesSnapshot(m_site), before);
        QVERIFY(!pbYes->isEnabled());

        // A failure shows the error and stays armed.
        block(QStringLiteral("realty"), "DELETE", QStringLiteral("blocked realty"));
        // Re-arms, since the No answer disarmed the window.
        QTest::mouseClick(pbDele, Qt::LeftButton);
        // Cleared so the counts below cover only this click.
        boxes.clear();
        boxes.answer(QMessageBox::Yes);
        QTest::mouseClick(pbYes, Qt::LeftButton);
        // Two boxes: the confirmation, then the critical error. pbYes stays enabled, so the next
        // attempt needs no new pbDele click.
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().icon, QMessageBox::Critical);
        QVERIFY(pbYes->isEnabled());
        QCOMPARE(tablesSnapshot(m_site), before);

        // Confirmed: the site is emptied and the window disarmed.
        QString err;
        // With the trigger gone, pbYes is clicked without re-arming, which works because the
        // failure kept the window armed.
        QVERIFY2(TestDb::exec(QStringLiteral("DROP TRIGGER %1").arg(sqlIdent(m_site, "blk_realty")), &err), qPrintable(err));
        boxes.clear();
        boxes.answer(QMessageBox::Yes);
        QTest::mouseClick(pbYes, Qt::LeftButton);
        // Only the confirmation box appears: a successful complete clean-up shows no further box,
        // then disarms.
        QCOMPARE(boxes.count(), 1);
        QVERIFY(!pbYes->isEnabled());
        QVERIFY(tablesSnapshot(m_site)["realty"].isEmpty());
    }

    // The default connection is reopened on m_site before the menu entry is used. The test checks
    // that the entry opens a WgtClearData sub-window with the same title as the menu text.
    void openedFromMainWindow()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;   // outlives the window, whose closing writes the exit log row
        curUser = QStringLiteral("测试员");
        MainWindow w;
        QString err;
        QVERIFY2(TestDb::openDefault(m_site, &err), qPrintable(err));
        QMdiSubWindow *sub = openFromMenu(w, QStringLiteral("清理当前小区数据、日志"));
        QVERIFY(sub);
        QVERIFY(qobject_cast<WgtClearData *>(sub->widget()));
        QCOMPARE(sub->windowTitle(), QStringLiteral("清理当前小区数据、日志"));
    }
};

VARNEK_TEST_MAIN(TestClearData)
#include "tst_cleardata.moc"
