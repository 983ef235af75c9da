// Site creation from the template, settings rows and the suspension table, the application
// state of the current site, and site deletion, against the real server.
#include <QtTest>

#include "admin/adminnames.h"
#include "admin/siteadmin.h"
#include "foundation/appstate.h"
#include "connection/sqlnames.h"
#include "foundation/dbmaintenance.h"
#include "adminsupport.h"
#include "fixtures.h"
#include "killpoint.h"
#include "testdb.h"
#include "testenv.h"
#include "foundation/sitenames.h"

namespace tst_siteadmin {
using namespace AdminTest;
using SiteAdmin::Pause;
using SiteAdmin::Setting;

namespace {

// Reads one value from the site's variable table by its name. The name is bound as a parameter, so
// names need no quoting, while the database and table go through sqlIdent.
QString setting(const QString &db, const QString &name)
{
    return scalar(QStringLiteral("SELECT `变量值` FROM %1 WHERE `变量名` = ?").arg(sqlIdent(db, "variable")), {name});
}

// Sorted by date and then by text, so two reads with no change in between give equal lists. The
// tests compare a snapshot taken before an action with one taken after it.
QStringList logTexts(const QString &db)
{
    return rows(QStringLiteral("SELECT `描述` FROM %1 ORDER BY `日期`, `描述`").arg(sqlIdent(db, "log")));
}

} // namespace

// Every site the tests make belongs to m_company. That company is created once in initTestCase and
// dropped with all it holds in cleanupTestCase, so sites from earlier test functions stay until
// the end of the run.
class TestSiteAdmin : public QObject
{
    Q_OBJECT

    QString m_company;
    // Holds the template that createSite runs in the tests that use the shared directory. It is
    // owned here and deleted in cleanupTestCase.
    TempWorkDir *m_work = nullptr;

    // Makes a site through TestDb instead of SiteAdmin::createSite, so the save and delete tests
    // do not hang on the creation under test. On failure it returns an empty name and prints the
    // error; callers verify that the name is not empty.
    QString newSite(const QString &code)
    {
        QString err;
        const QString db = TestDb::createSite(m_company, code, &err);
        if (db.isEmpty())
            qWarning("%s", qPrintable(err));
        return db;
    }

private slots:
    void initTestCase()
    {
        QString err;
        // Opens the default connection first, as every other step here runs on it.
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        // The company code comes from TestDb::uniqueCode, so the sites of this run are kept apart
        // from those of any other.
        m_company = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("s")), QStringLiteral("小区测试"), &err);
        QVERIFY2(!m_company.isEmpty(), qPrintable(err));
        m_work = new TempWorkDir;
        // Puts the site template into the shared work directory, which create() and later tests
        // rely on.
        QVERIFY(placeTemplate(m_work->path()));
    }

    void cleanupTestCase()
    {
        // The work directory goes first, then the company, which takes every site database of the
        // run with it.
        delete m_work;
        TestDb::dropCompany(m_company);
    }

    void init()
    {
        // Before each test no site is current and the site fields are back at their reset values.
        // The asserts on lshDateFormat ("yyMMdd") and hasPauseList (false) compare against these.
        siteDb.clear();
        resetSiteFields();
    }

    void create()
    {
        // The name holds a single quote to show that it reaches the table unchanged.
        const QList<Setting> values = {{QStringLiteral("小区名称"), QStringLiteral("一号'小区")},
                                       {QStringLiteral("收费凭证按月编号"), QStringLiteral("Yes")}};
        const SiteAdmin::Result r = SiteAdmin::createSite(m_company, QStringLiteral("n1"), values, Pause::On,
                                                          QStringLiteral("root"), runTemplate);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QString db = SiteNames::siteDbFor(m_company, QStringLiteral("n1"));
        QCOMPARE(setting(db, QStringLiteral("小区名称")), QStringLiteral("一号'小区"));
        QCOMPARE(setting(db, QStringLiteral("收费凭证按月编号")), QStringLiteral("Yes"));
        // 温馨提示 was not passed in, so it keeps the default the template wrote.
        QCOMPARE(setting(db, QStringLiteral("温馨提示")), QStringLiteral("请妥善保管本收据。"));
        // Pause::On was asked for, so the suspension table must exist in the new site.
        QVERIFY(SiteAdmin::pauseListExists(db));
        // The company log gets a row of the form "创建小区:" plus the code.
        QVERIFY(logTexts(m_company).contains(QStringLiteral("创建小区:n1")));
        // Creating a site is not a change of the current site.
        QCOMPARE(lshDateFormat, QStringLiteral("yyMMdd"));
        QVERIFY(!hasPauseList);

        // The same code again is refused and leaves the site as it was.
        const SiteAdmin::Result again = SiteAdmin::createSite(m_company, QStringLiteral("n1"), {}, Pause::Off,
                                                              QStringLiteral("root"), runTemplate);
        QCOMPARE(again.failure, SiteAdmin::Failure::Exists);
        QCOMPARE(again.error, QStringLiteral("n1小区编码已经存在。"));
        QCOMPARE(setting(db, QStringLiteral("小区名称")), QStringLiteral("一号'小区"));
    }

    // Every failed creation leaves no database behind.
    void failedCreation_data()
    {
        QTest::addColumn<QString>("code");
        // The value "template" means the real template. Any other non-empty text is written as the
        // template file.
        QTest::addColumn<QByteArray>("templateText");   // empty: the template file is missing
        // A non-empty value becomes the 温馨提示 setting, so that saving the settings row fails.
        QTest::addColumn<QString>("longValue");
        QTest::addColumn<int>("failure");
        QTest::newRow("template missing") << "f1" << QByteArray() << QString() << int(SiteAdmin::Failure::TemplateMissing);
        // The first statement succeeds and the second does not, so a database with table t1
        // already exists when the creation fails, and it must be removed.
        QTest::newRow("template fails half-way")
            << "f2" << QByteArray("CREATE TABLE t1 (a int);\nTHIS IS NOT SQL;\nCREATE TABLE t2 (a int);\n")
            << QString() << int(SiteAdmin::Failure::Template);
        // A value of 101 characters is refused when the settings row is saved, after the template
        // has run.
        QTest::newRow("settings row refused") << "f3" << QByteArray("template") << QString(101, QLatin1Char('x'))
                                              << int(SiteAdmin::Failure::Save);
        QTest::newRow("empty code") << "" << QByteArray("template") << QString() << int(SiteAdmin::Failure::BadInput);
        // A code containing % is refused as input before anything is made.
        QTest::newRow("code with a wildcard of LIKE") << "a%b" << QByteArray("template") << QString() << int(SiteAdmin::Failure::BadInput);
    }
    void failedCreation()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, templateText);
        QFETCH(QString, longValue);
        QFETCH(int, failure);
        // Each row gets its own work directory, so its template text never touches the shared one.
        TempWorkDir work;
        if (templateText == "template") {
            QVERIFY(placeTemplate(work.path()));
        } else if (!templateText.isEmpty()) {
            // The template file lives in a model subdirectory, which must exist before the file
            // can be opened.
            QDir(work.path()).mkpath(QStringLiteral("model"));
            QFile f(work.filePath(QStringLiteral("model/model25.sql")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(templateText);
        }
        QList<Setting> values;
        if (!longValue.isEmpty())
            values << Setting{QStringLiteral("温馨提示"), longValue};
        // A snapshot taken before the call; an equal list afterwards shows that no log row was
        // written.
        const QStringList logBefore = logTexts(m_company);
        const SiteAdmin::Result r = SiteAdmin::createSite(m_company, code, values, Pause::On, QStringLiteral("root"),
                                                          runTemplate);
        QVERIFY(!r.ok);
        QCOMPARE(int(r.failure), failure);
        QVERIFY(!r.error.isEmpty());
        // No database named from the company and these rows' codes is left on the server.
        QCOMPARE(CompanyAdminDatabases(), QStringList());
        QCOMPARE(logTexts(m_company), logBefore);
    }

    // The answer to the COMMIT of the settings and the company log row is lost: the creation
    // looks its log row up on a new session. Committed: the site stands and the user is told so.
    // Rolled back: the site is removed again and no log row claims it (an older one of the same
    // code, from a site deleted long ago, stays). No server to look: not known, and the message
    // says so with what is left.
    void createWithItsCommitAnswerLost_data()
    {
        // 0: the server committed; 1: the server rolled back; 2: no server can be reached
        // afterwards to look.
        QTest::addColumn<int>("way");
        QTest::newRow("server committed") << 0;
        QTest::newRow("server rolled back") << 1;
        QTest::newRow("no server to look") << 2;
    }
    void createWithItsCommitAnswerLost()
    {
        QFETCH(int, way);
        // Each row has its own code (lc0, lc1, lc2), so the sites of the rows do not clash.
        const QString code = QStringLiteral("lc%1").arg(way);
        const QString db = SiteNames::siteDbFor(m_company, code);
        const QString logText = QStringLiteral("创建小区:") + code;
        const QString log = sqlIdent(m_company, "log");
        // An older log row with the same text, dated 2020, stands for a site deleted long ago. The
        // lookup must not take it as proof, and the rolled-back case must leave exactly this row.
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 (`日期`, `用户`, `描述`) VALUES ('2020-01-01 08:00:00', 'root', '%2')")
                                 .arg(log, logText)));
        SiteAdmin::Result r;
        {
            // The lost answer lasts for this block only. Rows 0 and 2 both report Committed; row 2
            // also has no server afterwards.
            LostCommitAnswer lose(way == 1 ? LostCommitAnswer::Server::RolledBack : LostCommitAnswer::Server::Committed);
            if (way == 2)
                lose.noServerAfterwards();
            r = SiteAdmin::createSite(m_company, code, {{QStringLiteral("小区名称"), QStringLiteral("失联小区")}}, Pause::Off,
                                      QStringLiteral("root"), runTemplate);
            // Checked inside the block, so the hook is known to have fired during the creation.
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QString err;
        // The default connection is opened again before the reads below.
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        // LIKE with a trailing % matches this code's rows, and the order by date puts the 2020 row
        // first.
        const QStringList logged = rows(QStringLiteral("SELECT `描述` FROM %1 WHERE `描述` LIKE ? ORDER BY `日期`").arg(log),
                                        {logText + QLatin1Char('%')});
        switch (way) {
        case 0:
            QVERIFY2(r.ok, qPrintable(r.error));
            QCOMPARE(r.notice, QStringLiteral("建立小区时与服务器的连接断开，重新连接后查明：小区“lc0”已经建立。"));
            QVERIFY(databaseThere(db));
            QCOMPARE(setting(db, QStringLiteral("小区名称")), QStringLiteral("失联小区"));
            // Two rows: the old one from 2020 and the one written by this creation.
            QCOMPARE(logged, QStringList({logText, logText}));
            break;
        case 1:
            QVERIFY(!r.ok);
            QCOMPARE(r.error, QStringLiteral("建立小区时与服务器的连接断开，重新连接后查明：小区设置没有保存，小区没有建立。"
                                             "建立到一半的数据库“%1”已经清除。").arg(db));
            QVERIFY(!databaseThere(db));
            QCOMPARE(logged, QStringList{logText});
            break;
        default:
            QVERIFY(!r.ok);
            QVERIFY2(r.error.startsWith(QStringLiteral("建立小区时与服务器的连接断开，不能确定小区设置是否已经保存：重新连接服务器失败。")),
                     qPrintable(r.error));
            // When nothing could be checked, the message lists both the database and the log row
            // as left on the server.
            QVERIFY2(r.error.contains(QStringLiteral("以下内容没有能删除，还留在服务器上：数据库“%1”、公司日志中的“%2”记录。")
                                          .arg(db, logText)),
                     qPrintable(r.error));
            QVERIFY(databaseThere(db));
            QCOMPARE(logged, QStringList({logText, logText}));
            // Row 2 leaves the database behind, so the test drops it itself.
            QVERIFY(TestDb::exec(QStringLiteral("DROP DATABASE %1").arg(sqlIdent(db))));
            break;
        }
        // Removes every lc log row, the 2020 row included, so nothing of this row is left.
        QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM %1 WHERE `描述` LIKE '创建小区:lc%'").arg(log)));
    }

    void meterMonthDayCheck_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        // Whole days 1 to 31 are accepted and blanks around the number are allowed. 0, 32, the
        // empty string, text and fractions are refused.
        QTest::newRow("15") << "15" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("31 with blanks") << " 31 " << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("32") << "32" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("text") << "二十" << false;
        QTest::newRow("fraction") << "20.5" << false;
    }
    void meterMonthDayCheck()
    {
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QList<Setting> values = {{QStringLiteral("抄表月份判断标准日"), value}};
        // checkSettings returns an empty text when every value passes. It takes a pointer because
        // accepted values are written back trimmed, so " 31 " is stored as "31".
        QCOMPARE(SiteAdmin::checkSettings(&values).isEmpty(), accepted);
        if (accepted)
            QCOMPARE(values.first().value, value.trimmed());
    }

    // Saving the current site's settings updates the application state at once; another
    // site's settings change nothing of it.
    void currentSiteState()
    {
        const QString current = newSite(QStringLiteral("c1"));
        const QString other = newSite(QStringLiteral("c2"));
        QVERIFY(!current.isEmpty() && !other.isEmpty());
        const QList<Setting> values = {{QStringLiteral("物业办电话"), QStringLiteral("010-1234")},
                                       {QStringLiteral("温馨提示"), QStringLiteral("谢谢")},
                                       {QStringLiteral("抄表月份判断标准日"), QStringLiteral("25")},
                                       {QStringLiteral("收费凭证按月编号"), QStringLiteral("Yes")}};

        // c1 is the current site, but this save is for c2. The application state must stay at its
        // reset values: no phone, meter day 20, numbering "yyMMdd" and no suspension list.
        siteDb = current;
        SiteAdmin::Result r = SiteAdmin::saveSite(m_company, QStringLiteral("c2"), values, Pause::On, QStringLiteral("root"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(sitePhone, QString());
        QCOMPARE(::meterMonthDay, 20);
        QCOMPARE(lshDateFormat, QStringLiteral("yyMMdd"));
        QVERIFY(!hasPauseList);
        // Only the other site's row takes the phone number.
        QCOMPARE(setting(other, QStringLiteral("物业办电话")), QStringLiteral("010-1234"));

        // Saving the current site copies the values into the state. 收费凭证按月编号 set to "Yes" gives
        // the numbering format "yyyyMM", and Pause::On sets hasPauseList.
        r = SiteAdmin::saveSite(m_company, QStringLiteral("c1"), values, Pause::On, QStringLiteral("root"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(sitePhone, QStringLiteral("010-1234"));
        QCOMPARE(siteReminder, QStringLiteral("谢谢"));
        QCOMPARE(::meterMonthDay, 25);
        QCOMPARE(lshDateFormat, QStringLiteral("yyyyMM"));
        QVERIFY(hasPauseList);
        QVERIFY(SiteAdmin::pauseListExists(current));
        QVERIFY(logTexts(m_company).contains(QStringLiteral("修改“c1”小区信息")));

        // Only the numbering setting with Pause::Off: the format goes back to "yyMMdd" and the
        // suspension table is dropped from the site.
        r = SiteAdmin::saveSite(m_company, QStringLiteral("c1"), {{QStringLiteral("收费凭证按月编号"), QStringLiteral("No")}},
                                Pause::Off, QStringLiteral("root"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(lshDateFormat, QStringLiteral("yyMMdd"));
        QVERIFY(!hasPauseList);
        QVERIFY(!SiteAdmin::pauseListExists(current));
    }

    // Switching suspensions: on twice creates once, off drops the records, off again is no
    // error, on again gives an empty table.
    void pauseSwitch()
    {
        const QString db = newSite(QStringLiteral("p1"));
        QVERIFY(!db.isEmpty());
        QString err;
        // A property type and a property "1-1" are put in place for the suspension record below.
        // IGNORE lets a type row that already exists pass.
        QVERIFY2(TestDb::exec(QStringLiteral("INSERT IGNORE INTO %1 (`房产类型`,`编码规则`) VALUES ('住宅','楼号-房号')").arg(sqlIdent(db, "realtype")), &err), qPrintable(err));
        QVERIFY2(TestDb::exec(QStringLiteral("INSERT INTO %1 (`房产编号`,`房产类型`,`楼层`,`计费面积`) VALUES ('1-1','住宅',1,90)").arg(sqlIdent(db, "realty")), &err), qPrintable(err));
        // The first On creates the table; the record is added after it.
        QVERIFY(SiteAdmin::saveSite(m_company, QStringLiteral("p1"), {}, Pause::On, QStringLiteral("root")).ok);
        QVERIFY2(TestDb::exec(QStringLiteral("INSERT INTO %1 (`房产编号`,`暂停日期`) VALUES ('1-1','2024-01-01')").arg(sqlIdent(db, "pauselist")), &err), qPrintable(err));
        // On again keeps the table and its record, so the count stays 1.
        QVERIFY(SiteAdmin::saveSite(m_company, QStringLiteral("p1"), {}, Pause::On, QStringLiteral("root")).ok);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdent(db, "pauselist"))), QStringLiteral("1"));
        // Off drops the table together with its record.
        QVERIFY(SiteAdmin::saveSite(m_company, QStringLiteral("p1"), {}, Pause::Off, QStringLiteral("root")).ok);
        QVERIFY(!SiteAdmin::pauseListExists(db));
        // Off on a site that has no table is no error.
        QVERIFY(SiteAdmin::saveSite(m_company, QStringLiteral("p1"), {}, Pause::Off, QStringLiteral("root")).ok);
        // On after Off makes a new table, so the old record is gone and the count is 0.
        QVERIFY(SiteAdmin::saveSite(m_company, QStringLiteral("p1"), {}, Pause::On, QStringLiteral("root")).ok);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdent(db, "pauselist"))), QStringLiteral("0"));
    }

    // A row missing in the site is inserted; a failing row rolls back every row and the log,
    // and a suspension table made for that save is removed again.
    void rowsAllOrNothing()
    {
        const QString db = newSite(QStringLiteral("r1"));
        QVERIFY(!db.isEmpty());
        QString err;
        // The phone row is removed, so the save below has to insert it instead of updating it.
        QVERIFY2(TestDb::exec(QStringLiteral("DELETE FROM %1 WHERE `变量名` = '物业办电话'").arg(sqlIdent(db, "variable")), &err), qPrintable(err));
        SiteAdmin::Result r = SiteAdmin::saveSite(m_company, QStringLiteral("r1"),
                                                  {{QStringLiteral("物业办电话"), QStringLiteral("123")}}, Pause::Unchanged,
                                                  QStringLiteral("root"));
        QVERIFY2(r.ok, qPrintable(r.error));
        // rows joins columns with "|". The inserted row carries the category 物业 as well as the
        // value.
        QCOMPARE(rows(QStringLiteral("SELECT `类别`, `变量值` FROM %1 WHERE `变量名` = '物业办电话'").arg(sqlIdent(db, "variable"))),
                 QStringList({"物业|123"}));

        const QStringList logBefore = logTexts(m_company);
        // The tip is valid, but the phone of 101 characters is refused. The tip must be undone, no
        // suspension table may stay, and no log row may be written.
        r = SiteAdmin::saveSite(m_company, QStringLiteral("r1"),
                                {{QStringLiteral("温馨提示"), QStringLiteral("新提示")},
                                 {QStringLiteral("物业办电话"), QString(101, QLatin1Char('9'))}},
                                Pause::On, QStringLiteral("root"));
        QVERIFY(!r.ok);
        QCOMPARE(r.failure, SiteAdmin::Failure::Save);
        QCOMPARE(setting(db, QStringLiteral("温馨提示")), QStringLiteral("请妥善保管本收据。"));
        QVERIFY(!SiteAdmin::pauseListExists(db));
        QCOMPARE(logTexts(m_company), logBefore);

        // 40 lies outside 1 to 31, so it fails as input before anything is written. The stored
        // value keeps the template's 20.
        QList<Setting> bad = {{QStringLiteral("抄表月份判断标准日"), QStringLiteral("40")}};
        r = SiteAdmin::saveSite(m_company, QStringLiteral("r1"), bad, Pause::Unchanged, QStringLiteral("root"));
        QCOMPARE(r.failure, SiteAdmin::Failure::BadInput);
        QCOMPARE(setting(db, QStringLiteral("抄表月份判断标准日")), QStringLiteral("20"));
    }

    // An edit of settings says what its form showed: a setting that another user changed (or
    // removed, or set where the form showed the default) since stores nothing of the save and is
    // named; as shown, or changed at the other desk to the very value typed, it is saved.
    void settingChangedSinceShown_data()
    {
        // SQL run by another session against the variable table, or empty if no one else changes
        // anything.
        QTest::addColumn<QString>("otherDesk");   // %1: the variable table
        // Whether the form showed a stored row (true) or the default for a missing one (false).
        QTest::addColumn<bool>("shownStored");
        // The text the form showed for the phone.
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("saved");
        QTest::newRow("as shown") << "" << true << "1111" << true;
        QTest::newRow("changed") << "UPDATE %1 SET `变量值`='110' WHERE `变量名`='物业办电话'" << true << "1111" << false;
        QTest::newRow("removed") << "DELETE FROM %1 WHERE `变量名`='物业办电话'" << true << "1111" << false;
        QTest::newRow("missing as shown") << "DELETE FROM %1 WHERE `变量名`='物业办电话'" << false << "" << true;
        QTest::newRow("set where the default was shown") << "" << false << "" << false;
        // The other desk stored exactly "0571", the value typed, so there is no conflict and the
        // save goes through.
        QTest::newRow("changed to the value typed") << "UPDATE %1 SET `变量值`='0571' WHERE `变量名`='物业办电话'" << true
                                                    << "1111" << true;
        QTest::newRow("set to the value typed where the default was shown")
            << "UPDATE %1 SET `变量值`='0571' WHERE `变量名`='物业办电话'" << false << "" << true;
        // "0571 " with a trailing blank is not "0571". Values are compared exactly, without
        // trimming, so this counts as a change.
        QTest::newRow("changed to the value typed and a blank")
            << "UPDATE %1 SET `变量值`='0571 ' WHERE `变量名`='物业办电话'" << true << "1111" << false;
    }
    void settingChangedSinceShown()
    {
        QFETCH(QString, otherDesk);
        QFETCH(bool, shownStored);
        QFETCH(QString, shown);
        QFETCH(bool, saved);
        // Each data row makes its own site (v1, v2, ...), because the sites of earlier rows stay
        // under the company until the run ends.
        static int sites = 0;
        const QString code = QStringLiteral("v%1").arg(++sites);
        const QString db = newSite(code);
        QVERIFY(!db.isEmpty());
        const QString variables = sqlIdent(db, "variable");
        QString err;
        // The stored phone is set to "1111", which is what most rows say the form showed.
        QVERIFY2(TestDb::exec(QStringLiteral("UPDATE %1 SET `变量值`='1111' WHERE `变量名`='物业办电话'").arg(variables), &err), qPrintable(err));
        if (!otherDesk.isEmpty()) {
            // The change is made from a separate named session on the site database, as another
            // user's would be.
            QVERIFY(TestDb::openNamed(QStringLiteral("other desk"), db).isOpen());
            QVERIFY2(TestDb::exec(otherDesk.arg(variables), &err, QStringLiteral("other desk")), qPrintable(err));
        }
        // Read after the other desk's change, so a refused save can be shown to have left it as it
        // was.
        const QString before = setting(db, QStringLiteral("物业办电话"));
        Setting phone{QStringLiteral("物业办电话"), QStringLiteral("0571")};
        phone.checkShown = true;
        phone.shownStored = shownStored;
        phone.shown = shown;
        // The tip was shown as its stored default and is unchanged since, so on its own it would
        // save. It comes first in the list, so a conflict on the later phone must undo it too.
        Setting tip{QStringLiteral("温馨提示"), QStringLiteral("谢谢")};
        tip.checkShown = true;
        tip.shownStored = true;
        tip.shown = QStringLiteral("请妥善保管本收据。");
        const SiteAdmin::Result r = SiteAdmin::saveSite(m_company, code, {tip, phone}, Pause::Unchanged, QStringLiteral("root"));
        QCOMPARE(r.ok, saved);
        if (saved) {
            QCOMPARE(setting(db, QStringLiteral("物业办电话")), QStringLiteral("0571"));
            QCOMPARE(setting(db, QStringLiteral("温馨提示")), QStringLiteral("谢谢"));
        } else {
            // The error names the setting that changed since it was shown.
            QVERIFY2(r.error.contains(QStringLiteral("小区设置“物业办电话”在读取之后已被其他用户修改")), qPrintable(r.error));
            QCOMPARE(setting(db, QStringLiteral("物业办电话")), before);
            QCOMPARE(setting(db, QStringLiteral("温馨提示")), QStringLiteral("请妥善保管本收据。"));
        }
    }

    // Suspension switched on with the settings, and the session killed inside the settings'
    // transaction: the suspension table made for the save goes again on a new session, as the
    // message says nothing changed; the next save makes it again.
    void pauseTableGoesWithALostConnection()
    {
        const QString db = newSite(QStringLiteral("k1"));
        QVERIFY(!db.isEmpty());
        const QString before = setting(db, QStringLiteral("小区名称"));
        const QList<Setting> values{{QStringLiteral("小区名称"), QStringLiteral("断线小区")}};
        SiteAdmin::Result r;
        {
            // The kill is scoped to this block. Whether it fired is checked inside, before the
            // block ends.
            KillPoint kill(0);
            r = SiteAdmin::saveSite(m_company, QStringLiteral("k1"), values, Pause::On, QStringLiteral("root"));
            QVERIFY2(kill.fired() && kill.error().isEmpty(), qPrintable(kill.error()));
        }
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QStringLiteral("与服务器的连接已断开")), qPrintable(r.error));
        QString err;
        // The killed session is gone, so the default connection is opened again for the reads
        // below.
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        // Neither the name nor the suspension table stays, matching the message that nothing
        // changed.
        QCOMPARE(setting(db, QStringLiteral("小区名称")), before);
        QVERIFY(!SiteAdmin::pauseListExists(db));

        // The same save on the new session makes the table again and stores the name.
        r = SiteAdmin::saveSite(m_company, QStringLiteral("k1"), values, Pause::On, QStringLiteral("root"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(SiteAdmin::pauseListExists(db));
        QCOMPARE(setting(db, QStringLiteral("小区名称")), QStringLiteral("断线小区"));
    }

    // Deleting a site drops its database and its users, no one else's, and writes no log row.
    void deleteSite()
    {
        const QString db = newSite(QStringLiteral("d1"));
        // "d10" begins with "d1", so the deletion must match the code exactly, not by prefix.
        const QString keep = newSite(QStringLiteral("d10"));
        QVERIFY(!db.isEmpty() && !keep.isEmpty());
        const QString users = sqlIdent(m_company, "user");
        QString err;
        // The same user is added for d1, for d10 and for 所有小区; only the d1 row may go.
        for (const QString &site : {QStringLiteral("d1"), QStringLiteral("d10"), QStringLiteral("所有小区")})
            QVERIFY2(TestDb::exec(QStringLiteral("INSERT INTO %1 (`小区`,`姓名`,`权限`) VALUES ('%2','王五',3)").arg(users, site), &err), qPrintable(err));
        const QStringList logBefore = logTexts(m_company);

        const SiteAdmin::Result r = SiteAdmin::deleteSite(m_company, QStringLiteral("d1"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!databaseThere(db));
        QVERIFY(databaseThere(keep));
        QCOMPARE(rows(QStringLiteral("SELECT `小区` FROM %1 WHERE `姓名` = '王五' ORDER BY `小区`").arg(users)),
                 QStringList({"d10", "所有小区"}));
        QCOMPARE(logTexts(m_company), logBefore);
    }

    // Deleting the site the program has open: no site stays selected and the connection goes
    // back to the company database.
    void deleteCurrentSite()
    {
        // The program's view of an open site is set up here: the server session is switched with
        // USE, the connection's database name is changed, and siteDb and siteName are set.
        const QString db = newSite(QStringLiteral("d2"));
        QVERIFY(!db.isEmpty());
        QVERIFY(TestDb::exec(QStringLiteral("USE ") + sqlIdent(db)));
        QSqlDatabase::database().setDatabaseName(db);
        siteDb = db;
        siteName = QStringLiteral("要删除的小区");
        const SiteAdmin::Result r = SiteAdmin::deleteSite(m_company, QStringLiteral("d2"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!databaseThere(db));
        // No site stays selected, and both the session and the connection point back at the
        // company database.
        QCOMPARE(siteDb, QString());
        QVERIFY(siteName != QStringLiteral("要删除的小区"));
        QCOMPARE(rows(QStringLiteral("SELECT DATABASE()")), QStringList{m_company});
        QCOMPARE(QSqlDatabase::database().databaseName(), m_company);
    }

private:
    // Site databases of the test company that a failed creation might have left.
    QStringList CompanyAdminDatabases()
    {
        QStringList out;
        // Reads every schema name on the server and keeps those that start with the company
        // followed by "!f" or "!a", the first letters of the failure rows' codes.
        for (const QString &name : rows(QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA")))
            if (name.startsWith(m_company + QStringLiteral("!f")) || name.startsWith(m_company + QStringLiteral("!a")))
                out << name;
        return out;
    }
};

} // namespace tst_siteadmin

VARNEK_TEST_MAIN(tst_siteadmin::TestSiteAdmin)
#include "tst_siteadmin.moc"
