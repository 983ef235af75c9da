// Company and site selection on the real server: which companies and sites a login sees, the
// site settings in the application state (no value of one site carried onto the next), the
// version and working-date warnings, a site that cannot be opened, the forced change of an
// initial password, and the working-date dialog.
#include "testdb.h"

#include "fixtures.h"
#include "charging/businessnumber.h"
#include "charging/unsettledbusinesses.h"
#include "foundation/appstate.h"
#include "foundation/dbtools.h"
#include "foundation/installsettings.h"
#include "foundation/sitesettings.h"
#include "connection/sqlnames.h"
#include "shell/mainwindow.h"
#include "shell/sessiontools.h"
#include "testenv.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

namespace {
const char *const siteSetupConnection = "site_setup";

bool setupExec(const QString &sql, QString *err = nullptr)
{
    return TestDb::exec(sql, err, QLatin1String(siteSetupConnection));
}

bool setVariable(const QString &db, const QString &name, const QString &value)
{
    QSqlQuery q(QSqlDatabase::database(QLatin1String(siteSetupConnection)));
    q.prepare(QStringLiteral("UPDATE %1 SET 变量值=? WHERE 变量名=?").arg(sqlIdent(db, QStringLiteral("variable"))));
    q.addBindValue(value);
    q.addBindValue(name);
    return q.exec();
}

bool deleteVariable(const QString &db, const QString &name)
{
    QSqlQuery q(QSqlDatabase::database(QLatin1String(siteSetupConnection)));
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE 变量名=?").arg(sqlIdent(db, QStringLiteral("variable"))));
    q.addBindValue(name);
    return q.exec();
}

QString currentDatabase()
{
    QSqlQuery q;
    return q.exec(QStringLiteral("SELECT DATABASE()")) && q.next() ? q.value(0).toString() : QStringLiteral("?");
}

// The program keeps the site as the connection's database for its reopens: start each test
// on a connection without one.
void forgetConnectionDatabase()
{
    if (QSqlDatabase::contains(QSqlDatabase::defaultConnection))
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).setDatabaseName(QString());
}

void resetState()
{
    curUser.clear();
    userRank = 4;
    companyDb.clear();
    siteDb.clear();
    workDate = QDate::currentDate();
    resetSiteFields();
}
} // namespace

// A screen that saves something of its own when it is destroyed.
class SavingScreen : public QWidget
{
public:
    ~SavingScreen() override
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("INSERT INTO log (日期,用户,描述) VALUES (NOW(),'测试',?)"));
        q.addBindValue(QStringLiteral("子窗口关闭时保存"));
        saved = q.exec();
    }
    static bool saved;
};
bool SavingScreen::saved = false;

// A screen with pending edits whose user answers 取消 when asked to close.
class RefusingScreen : public QWidget
{
public:
    bool refuse = true;
protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (refuse)
            event->ignore();
        else
            event->accept();
    }
};

class TestShellSiteSelection : public QObject
{
    Q_OBJECT

    QString company;   // sites s01 (full settings) and s02 (most settings missing)
    QString s01, s02;
    QStringList toDrop;

    QString makeCompany(const QString &code, const QString &name)
    {
        QString err;
        const QString db = TestDb::createCompany(code, name, &err);
        if (db.isEmpty())
            qWarning("%s", qPrintable(err));
        toDrop << db;
        return db;
    }

    static QStringList databases(const QList<SiteSelection::DbEntry> &entries)
    {
        QStringList out;
        for (const auto &e : entries)
            out << e.database;
        return out;
    }

    // A main window whose login has been replaced by the test's own connection, as a company
    // manager of `company`; the after-login step has run.
    void startSession(MainWindow &w, int rank = 1)
    {
        QPointer<QWidget> login = w.mdi()->subWindowList().first()->widget();
        QString err;
        forgetConnectionDatabase();
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        curUser = QStringLiteral("张三");
        userRank = rank;
        companyDb = company;
        siteDb = rank > 99 ? s01 : QString();
        w.mdi()->subWindowList().first()->close();
        QTRY_VERIFY(login.isNull());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(TestDb::openNamed(QLatin1String(siteSetupConnection)).isOpen(), qPrintable(TestDb::facts().error));
        setInstallSettings(InstallSettings());
        QString err;
        company = makeCompany(TestDb::uniqueCode(QStringLiteral("ss")), QStringLiteral("选择测试公司"));
        QVERIFY(!company.isEmpty());
        s01 = TestDb::createSite(company, QStringLiteral("s01"), &err);
        QVERIFY2(!s01.isEmpty(), qPrintable(err));
        s02 = TestDb::createSite(company, QStringLiteral("s02"), &err);
        QVERIFY2(!s02.isEmpty(), qPrintable(err));

        QVERIFY(setVariable(s01, QStringLiteral("小区名称"), QStringLiteral("绿园")));
        QVERIFY(setVariable(s01, QStringLiteral("物业办电话"), QStringLiteral("010-1234")));
        QVERIFY(setVariable(s01, QStringLiteral("房源要素间隔符"), QStringLiteral("/")));
        QVERIFY(setVariable(s01, QStringLiteral("数据库版本"), QStringLiteral("2.4.9")));
        QVERIFY(setVariable(s01, QStringLiteral("抄表月份判断标准日"), QStringLiteral("25")));
        QVERIFY(setVariable(s01, QStringLiteral("收费凭证按月编号"), QStringLiteral("Yes")));
        QVERIFY(setVariable(s01, QStringLiteral("收费凭证标题"), QStringLiteral("[小区名称]收费收据")));
        QVERIFY(setVariable(s01, QStringLiteral("收费凭证联别归属"), QStringLiteral("第一联 交款人")));
        QVERIFY(setVariable(s01, QStringLiteral("附加费用打印方式"), QStringLiteral("主附分页")));
        QVERIFY(setVariable(s01, QStringLiteral("收据仪表汇总方式"), QStringLiteral("安装位置")));
        QVERIFY(setVariable(s01, QStringLiteral("收费员日期权限"), QStringLiteral("Yes")));
        const QString feetype = sqlIdent(s01, QStringLiteral("feetype"));
        for (const QString &row : {QStringLiteral("('水费','仪表','水表','Y',2)"), QStringLiteral("('电费','仪表','电表','Y',1)"),
                                   QStringLiteral("('气费','仪表','气表','',3)"), QStringLiteral("('物业费','面积',NULL,'Y',4)")})
            QVERIFY2(setupExec(QStringLiteral("INSERT INTO %1 (费用名称,计费方式,仪表名称,启用,顺序) VALUES ").arg(feetype) + row, &err), qPrintable(err));

        for (const char *name : {"小区名称", "物业办电话", "房源要素间隔符", "抄表月份判断标准日", "收费凭证按月编号",
                                 "收费凭证联别归属", "附加费用打印方式", "收据仪表汇总方式", "收费员日期权限", "数据库版本"})
            QVERIFY(deleteVariable(s02, QString::fromUtf8(name)));
    }

    void cleanupTestCase()
    {
        for (const QString &db : toDrop)
            TestDb::dropCompany(db);
        resetState();
    }

    void init()
    {
        resetState();
        QString err;
        forgetConnectionDatabase();
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
    }

    void siteSettingsLoaded()
    {
        QString err;
        QVERIFY2(SiteSelection::useSite(s01, &err), qPrintable(err));
        QCOMPARE(currentDatabase(), s01);
        QCOMPARE(QSqlDatabase::database().databaseName(), s01);
        const SiteSelection::LoadResult r = SiteSelection::loadSiteSettings();
        QVERIFY(r.hasVersion);
        QVERIFY(r.versionOutdated);
        QCOMPARE(r.versionText, QStringLiteral("2.4.9"));
        QCOMPARE(siteName, QStringLiteral("绿园"));
        QCOMPARE(sitePhone, QStringLiteral("010-1234"));
        QCOMPARE(siteReminder, QStringLiteral("请妥善保管本收据。"));
        QCOMPARE(codeSeparator, QStringLiteral("/"));
        QCOMPARE(meterMonthDay, 25);
        QCOMPARE(lshDateFormat, QStringLiteral("yyyyMM"));
        QCOMPARE(copyAttribution, QStringLiteral("第一联\u3000交款人"));
        QCOMPARE(extraFeePrintMode, QStringLiteral("主附分页"));
        QCOMPARE(meterSummaryColumn, QStringLiteral("安装位置"));
        QVERIFY(chargerMaySetDate);
        QCOMPARE(receiptTitle, QStringLiteral("绿园收费收据"));
        QVERIFY(!hasPauseList);
        QMap<QString, QString> meters;
        meters.insert(QStringLiteral("电表"), QStringLiteral("电费"));
        meters.insert(QStringLiteral("水表"), QStringLiteral("水费"));
        QCOMPARE(meterFeeMap, meters);
    }

    // Site B lacks most settings: nothing of site A may show on B's receipts.
    void missingSettingsGiveDefaultsNotPreviousSite()
    {
        QVERIFY(SiteSelection::useSite(s01, nullptr));
        SiteSelection::loadSiteSettings();
        QCOMPARE(siteName, QStringLiteral("绿园"));

        QVERIFY(SiteSelection::useSite(s02, nullptr));
        const SiteSelection::LoadResult r = SiteSelection::loadSiteSettings();
        QVERIFY(!r.hasVersion);
        QVERIFY(!r.versionOutdated);
        QCOMPARE(siteName, QString());
        QCOMPARE(sitePhone, QString());
        QCOMPARE(codeSeparator, QStringLiteral("-"));
        QCOMPARE(meterMonthDay, 20);
        QCOMPARE(lshDateFormat, QStringLiteral("yyMMdd"));
        QCOMPARE(copyAttribution, QString());
        QCOMPARE(extraFeePrintMode, QStringLiteral("主附同行"));
        QCOMPARE(meterSummaryColumn, QStringLiteral("抄表分组"));
        QVERIFY(!chargerMaySetDate);
        QVERIFY(meterFeeMap.isEmpty());
        QCOMPARE(receiptTitle, QString());   // the template's title is "[小区名称]" alone
    }

    void pauseListDetected()
    {
        const QString site = TestDb::createSite(company, QStringLiteral("p01"));
        QVERIFY(!site.isEmpty());
        QVERIFY(TestDb::createPauseList(site));
        QVERIFY(SiteSelection::useSite(site, nullptr));
        SiteSelection::loadSiteSettings();
        QVERIFY(hasPauseList);
        QVERIFY(SiteSelection::useSite(s01, nullptr));
        SiteSelection::loadSiteSettings();
        QVERIFY(!hasPauseList);
        TestDb::dropDatabase(site, QLatin1String(siteSetupConnection));
    }

    // The suspension entries of the menus follow the site's suspension table.
    void pauseEntriesFollowSite()
    {
        const QString site = TestDb::createSite(company, QStringLiteral("s03"));
        QVERIFY(!site.isEmpty());
        QVERIFY(TestDb::createPauseList(site));
        {
            TempWorkDir dir;
            MsgBoxRecorder boxes;
            MainWindow w;
            startSession(w);
            QAction *pause = w.findAction(QStringLiteral("pauseAct"));
            QAction *list = w.findAction(QStringLiteral("viewPauseListAct"));
            QVERIFY(pause && list);
            QVERIFY(!pause->isVisible() && !list->isVisible());
            QCOMPARE(w.cbxSite->itemData(2).toString(), site);
            w.cbxSite->setCurrentIndex(2);
            QVERIFY(hasPauseList);
            QVERIFY(pause->isVisible() && list->isVisible());
        }
        TestDb::dropDatabase(site, QLatin1String(siteSetupConnection));
    }

    // Selecting a site whose tables are all there runs no schema statement (on a cluster each one
    // is a step of the whole cluster, even one that changes nothing).
    void noSchemaStatementWhereTheTablesExist()
    {
        // Each used once: its identity is made on its first use.
        QVERIFY(SiteSelection::useSite(s02, nullptr));
        QVERIFY(SiteSelection::useSite(s01, nullptr));
        const auto created = []() {
            QSqlQuery q;
            return q.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_create_table'")) && q.next() ? q.value(1).toInt() : -1;
        };
        const int before = created();
        QVERIFY(before >= 0);
        QString err;
        QVERIFY2(SiteSelection::useSite(s01, &err), qPrintable(err));
        QVERIFY2(SiteSelection::useSite(s02, &err), qPrintable(err));
        QCOMPARE(created(), before);
    }

    void missingSiteLeavesConnectionWhereItWas()
    {
        QVERIFY(SiteSelection::useSite(s01, nullptr));
        QString err;
        QVERIFY(!SiteSelection::useSite(company + QStringLiteral("!nosuch"), &err));
        QVERIFY(!err.isEmpty());
        QCOMPARE(currentDatabase(), s01);
        QCOMPARE(QSqlDatabase::database().databaseName(), s01);
    }

    // Only the login's own company and its own sites; "_" matches nothing else.
    void listings()
    {
        const QString u = TestDb::uniqueCode(QString(), 5);
        const QString ab = makeCompany(QStringLiteral("ab") + u, QStringLiteral("甲"));
        const QString abc = makeCompany(QStringLiteral("ab") + u + QStringLiteral("c"), QStringLiteral("乙"));
        const QString aUnderB = makeCompany(QStringLiteral("a_b") + u, QStringLiteral("丙"));
        const QString axb = makeCompany(QStringLiteral("axb") + u, QStringLiteral("丁"));
        QVERIFY(!TestDb::createSite(aUnderB, QStringLiteral("s1")).isEmpty());
        QVERIFY(!TestDb::createSite(axb, QStringLiteral("s1")).isEmpty());
        QVERIFY(!TestDb::createSite(ab, QStringLiteral("s1")).isEmpty());
        QVERIFY(!TestDb::createSite(ab, QStringLiteral("s2")).isEmpty());
        QVERIFY(!TestDb::createSite(abc, QStringLiteral("s1")).isEmpty());

        QStringList withoutName;
        QCOMPARE(databases(SiteSelection::listCompanies(1, ab, &withoutName)), QStringList{ab});
        QVERIFY(withoutName.isEmpty());

        // A company without its name row exists only for this one listing: superuser listings of
        // tests running beside this one would warn about it.
        const QString noName = makeCompany(QStringLiteral("nn") + u, QStringLiteral("戊"));
        QVERIFY(setupExec(QStringLiteral("DELETE FROM %1").arg(sqlIdent(noName, QStringLiteral("name")))));
        const QList<SiteSelection::DbEntry> all = SiteSelection::listCompanies(0, QStringLiteral("varnek!"), &withoutName);
        TestDb::dropCompany(noName);
        const QStringList allNames = databases(all);
        for (const QString &db : {ab, abc, aUnderB, axb})
            QVERIFY2(allNames.contains(db), qPrintable(db));
        QVERIFY(!allNames.contains(noName));
        QVERIFY(withoutName.contains(noName));
        for (const QString &db : allNames)
            QCOMPARE(db.count(QLatin1Char('!')), 1);
        for (const SiteSelection::DbEntry &e : all) {
            if (e.database == ab)
                QCOMPARE(e.text, QStringLiteral("甲"));
        }

        QCOMPARE(databases(SiteSelection::listSites(1, aUnderB, QString())), QStringList{aUnderB + QStringLiteral("!s1")});
        QCOMPARE(databases(SiteSelection::listSites(1, ab, QString())),
                 (QStringList{ab + QStringLiteral("!s1"), ab + QStringLiteral("!s2")}));
        QCOMPARE(databases(SiteSelection::listSites(103, ab, ab + QStringLiteral("!s2"))),
                 QStringList{ab + QStringLiteral("!s2")});
        const QList<SiteSelection::DbEntry> sites = SiteSelection::listSites(1, company, QString());
        QCOMPARE(sites.size(), 2);
        QCOMPARE(sites.at(0).text, QStringLiteral("绿园"));
        QCOMPARE(sites.at(1).text, QStringLiteral("无名小区"));
        for (const QString &db : {ab, abc, aUnderB, axb})
            TestDb::dropCompany(db);
    }

    void latestBusinessIgnoresDeleted()
    {
        const QString site = TestDb::createSite(company, QStringLiteral("m01"));
        QVERIFY(!site.isEmpty());
        const QString money = sqlIdent(site, QStringLiteral("money"));
        QVERIFY(setupExec(QStringLiteral("INSERT INTO %1 (收取日期,流水号,金额,业务类型,房产编号,收取人) VALUES ('2024-03-05',1,100,'收费','1-1','甲')").arg(money)));
        QVERIFY(setupExec(QStringLiteral("INSERT INTO %1 (收取日期,流水号,金额,业务类型,房产编号,收取人,删除时间) VALUES ('2024-04-01',1,100,'收费','1-1','甲',NOW())").arg(money)));
        QVERIFY(SiteSelection::useSite(site, nullptr));
        QCOMPARE(SiteSelection::latestBusinessDate(), QDate(2024, 3, 5));
        QVERIFY(SiteSelection::useSite(s01, nullptr));
        QCOMPARE(SiteSelection::latestBusinessDate(), QDate());
        TestDb::dropDatabase(site, QLatin1String(siteSetupConnection));
    }

    // The chain after login: company, first site, title, version warning; a change of site
    // keeps only the administration windows open.
    void sessionOpensFirstSite()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        startSession(w);
        QCOMPARE(w.cbxComp->count(), 1);
        QCOMPARE(w.cbxComp->itemData(0).toString(), company);
        QCOMPARE(w.cbxSite->count(), 2);
        QCOMPARE(siteDb, s01);
        QCOMPARE(currentDatabase(), s01);
        QCOMPARE(w.windowTitle(), QStringLiteral("Varnek（Ver 2.5.0.5） \u2014 绿园"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("当前小区数据库版本（Ver:2.4.9）较低，提醒升级！")});
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QVERIFY(w.cbxComp->isHidden());

        auto *admin = new QWidget;
        admin->setWindowTitle(QStringLiteral("管理物业公司"));
        w.addScreen(admin);
        QPointer<QWidget> business = new QWidget;
        business->setWindowTitle(QStringLiteral("收费中心"));
        w.addScreen(business);

        boxes.clear();
        w.cbxSite->setCurrentIndex(1);
        QCOMPARE(siteDb, s02);
        QCOMPARE(currentDatabase(), s02);
        QCOMPARE(w.windowTitle(), QStringLiteral("Varnek（Ver 2.5.0.5）"));
        QCOMPARE(meterSummaryColumn, QStringLiteral("抄表分组"));
        QCOMPARE(boxes.count(), 0);
        QTRY_VERIFY(business.isNull());
        QCOMPARE(w.mdi()->subWindowList().size(), 1);
        QCOMPARE(w.mdi()->subWindowList().first()->widget(), admin);
    }

    // A window that refuses to close cancels a change of site (the box shows the current site
    // again, the connection stays) and the program's exit; once it agrees, both go ahead.
    void refusedCloseCancelsSwitchAndExit()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        startSession(w);
        QCOMPARE(siteDb, s01);
        auto *editor = new RefusingScreen;
        editor->setWindowTitle(QStringLiteral("房产资料"));
        w.addScreen(editor);

        w.cbxSite->setCurrentIndex(1);
        QCOMPARE(w.cbxSite->currentIndex(), 0);
        QCOMPARE(siteDb, s01);
        QCOMPARE(currentDatabase(), s01);
        QVERIFY(w.mdi()->subWindowList().size() == 1);

        // A change of company (here to one without sites) is cancelled the same way.
        w.cbxComp->blockSignals(true);
        w.cbxComp->addItem(QStringLiteral("无小区公司"), QStringLiteral("varnek!nosites"));
        w.cbxComp->blockSignals(false);
        w.cbxComp->setCurrentIndex(w.cbxComp->count() - 1);
        QCOMPARE(w.cbxComp->currentIndex(), 0);
        QCOMPARE(companyDb, company);
        QCOMPARE(siteDb, s01);
        QCOMPARE(currentDatabase(), s01);

        QVERIFY(!w.close());
        QVERIFY(w.isVisible());

        editor->refuse = false;
        w.cbxSite->setCurrentIndex(1);
        QCOMPARE(siteDb, s02);
        QCOMPARE(currentDatabase(), s02);
        QTRY_VERIFY(w.mdi()->subWindowList().isEmpty());
    }

    // Before a login nothing that needs a connection or a rank can be chosen.
    void actionsDisabledBeforeLogin()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        for (QAction *bar : w.menuBar()->actions()) {
            if (!bar->menu())
                continue;
            for (QAction *a : bar->menu()->actions())
                QVERIFY2(a->isSeparator() || !a->isEnabled(), qPrintable(a->text()));
        }
    }

    // A site that cannot be opened is reported and nothing of it stays selected.
    void failedSiteLeavesNothingSelected()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        startSession(w);
        QCOMPARE(siteName, QStringLiteral("绿园"));
        boxes.clear();
        w.cbxSite->addItem(QStringLiteral("坏小区"), company + QStringLiteral("!gone"));
        w.cbxSite->setCurrentIndex(2);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QVERIFY(boxes.last().text.contains(company + QStringLiteral("!gone")));
        QVERIFY(siteDb.isEmpty());
        QCOMPARE(siteName, QString());
        QCOMPARE(receiptTitle, QString());
        QVERIFY(meterFeeMap.isEmpty());
        QCOMPARE(w.cbxSite->currentIndex(), -1);
        QCOMPARE(w.windowTitle(), QStringLiteral("Varnek（Ver 2.5.0.5）"));
        QCOMPARE(currentDatabase(), company);
    }

    void siteLoginSeesOwnSiteOnly()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        startSession(w, 103);
        QCOMPARE(w.cbxSite->count(), 1);
        QCOMPARE(w.cbxSite->itemData(0).toString(), s01);
        QVERIFY(!w.findAction(QStringLiteral("恢复备份数据"))->isEnabled());
        QVERIFY(w.findAction(QStringLiteral("退    出"))->isEnabled());
    }

    void workDateWarnedAtSiteOpening()
    {
        const QString money = sqlIdent(s02, QStringLiteral("money"));
        const QDate later = QDate::currentDate().addDays(3);
        QVERIFY(setupExec(QStringLiteral("INSERT INTO %1 (收取日期,流水号,金额,业务类型,房产编号,收取人) VALUES ('%2',1,100,'收费','1-1','甲')")
                              .arg(money, later.toString(Qt::ISODate))));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        startSession(w);
        boxes.clear();
        w.cbxSite->setCurrentIndex(1);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("重要提醒"));
        QVERIFY(boxes.last().text.contains(later.toString(QStringLiteral("yyyy-MM-dd"))));
        QVERIFY(setupExec(QStringLiteral("DELETE FROM %1").arg(money)));
    }

    // Businesses this desk saved on a site whose outcome stayed unknown, kept by an earlier
    // version under the server's spelling, are looked up when the site is selected: the desk is
    // told which one is stored (with its number) and which one is not (without the number it
    // had), and the store forgets both. A business of the same site database on another server
    // stays for that server.
    void unsettledBusinessesSettledAtSiteOpening()
    {
        const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
        QVERIFY(setupExec(QStringLiteral("INSERT INTO %1 (收取日期,流水号,金额,业务类型,房产编号,收取人) "
                                         "VALUES ('2026-03-15',7,30000,'预存','A-01','张三')").arg(sqlIdent(s02, QStringLiteral("money")))));
        QVERIFY(setupExec(QStringLiteral("INSERT INTO %1 (标记,收取日期,流水号) VALUES ('%2','2026-03-15',7)")
                              .arg(sqlIdent(s02, QStringLiteral("businesstoken")), token)));
        TempWorkDir dir;
        const auto kept = [](const QString &tokenText, int serial, const QString &type, qint64 cents) {
            BusinessResult r;
            r.token = tokenText;
            r.number = DrawnNumber{QDate(2026, 3, 15), serial, BusinessNumber::dailyFormat()};
            r.written = MoneyRow{r.number.date, serial, cents, type, QStringLiteral("A-01"), QStringLiteral("张三")};
            r.savedAt = QDateTime::currentDateTime();
            r.outcomeUnknown = true;
            r.tx.outcomeUnknown = true;
            return r;
        };
        const TestDb::Facts &f = TestDb::facts();
        const QString site2 = QStringLiteral("%1:%2/%3").arg(f.host).arg(f.port).arg(s02);
        // The same site database on another server: looked up only there.
        const QString elsewhere = QStringLiteral("192.0.2.1:3306/%1").arg(s02);
        const UnsettledBusinesses desk;
        QVERIFY(desk.add(site2, kept(token, 7, QStringLiteral("预存"), 30000)));
        QVERIFY(desk.add(site2, kept(QStringLiteral("fedcba9876543210fedcba9876543210"), 8, QStringLiteral("押收"), 50000)));
        QVERIFY(desk.add(elsewhere, kept(QStringLiteral("00000000000000000000000000000001"), 3, QStringLiteral("押收"), 50000)));
        MsgBoxRecorder boxes;
        MainWindow w;
        startSession(w);
        boxes.clear();
        w.cbxSite->setCurrentIndex(1);
        QCOMPARE(currentDatabase(), s02);
        QStringList told;
        for (const MsgBox::Request &b : boxes.boxes())
            if (b.text.contains(QStringLiteral("没有得到服务器答复")))
                told << b.text;
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("查明已经保存（业务号2603150007")), qPrintable(told.first()));
        QVERIFY2(told.first().contains(QStringLiteral("押收业务，房产A-01，金额500.00元，查明没有保存"))
                     && !told.first().contains(QStringLiteral("2603150008")),
                 qPrintable(told.first()));
        QVERIFY(desk.of(site2).isEmpty());
        QCOMPARE(desk.of(elsewhere).size(), 1);
        QVERIFY(setupExec(QStringLiteral("DELETE FROM %1").arg(sqlIdent(s02, QStringLiteral("money")))));
        QVERIFY(setupExec(QStringLiteral("DELETE FROM %1").arg(sqlIdent(s02, QStringLiteral("businesstoken")))));
    }

    void workDateDialog()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        startSession(w);
        boxes.clear();
        auto *button = w.findChild<QPushButton *>(QStringLiteral("pbSetDate"));
        QVERIFY(button);

        // A manager gets the dialog; 确定 sets the working date.
        const QDate chosen(2023, 7, 15);
        bool dialogSeen = false;
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            dialogSeen = true;
            dlg->findChild<QDateEdit *>()->setDate(chosen);
            dlg->findChild<QPushButton *>(QStringLiteral("pbOk"))->click();
        });
        button->click();
        QVERIFY(dialogSeen);
        QCOMPARE(workDate, chosen);
        QCOMPARE(button->text(), QStringLiteral("2023-07-15   "));
        QCOMPARE(boxes.count(), 0);

        // A cashier of a site without the cashier date setting may not.
        userRank = 103;
        chargerMaySetDate = false;
        button->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("小区收费员设置无权修改日期！")});
        QCOMPARE(workDate, chosen);
    }

    // A still-initial password with the site's forced change: the user cannot go on working.
    void initialPasswordForcesChange()
    {
        QVERIFY(setVariable(s01, QStringLiteral("缺省密码强制修改"), QStringLiteral("Yes")));
        QSqlQuery q(QSqlDatabase::database(QLatin1String(siteSetupConnection)));
        q.prepare(QStringLiteral("INSERT INTO %1 (小区,姓名,权限,密码) VALUES ('所有小区','张三',1,?)")
                      .arg(sqlIdent(company, QStringLiteral("user"))));
        q.addBindValue(md5Hex(QStringLiteral("802413")));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        {
            TempWorkDir dir;
            MsgBoxRecorder boxes;
            MainWindow w;
            startSession(w);
            // The change screen, when there is one, is closed without a change.
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->windowTitle() == QStringLiteral("缺省密码强制修改") && top->isVisible())
                    top->close();
            }
            QTRY_COMPARE(userRank, 6);
            QVERIFY(!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
            for (QAction *menuAction : w.menuBar()->actions()) {
                for (QAction *a : menuAction->menu()->actions())
                    QVERIFY2(a->isSeparator() || !a->isEnabled(), qPrintable(a->text()));
            }
            QVERIFY(siteDb.isEmpty());
        }
        QVERIFY(setVariable(s01, QStringLiteral("缺省密码强制修改"), QStringLiteral("No")));
        QVERIFY(setupExec(QStringLiteral("DELETE FROM %1").arg(sqlIdent(company, QStringLiteral("user")))));
    }

    // The forced change looks at the row the login took: a company-wide user who names a site
    // at login is still made to change an initial password.
    void initialPasswordCheckFollowsLoginRow_data()
    {
        QTest::addColumn<QString>("rows");   // 小区:权限:initial|changed, separated by ";"
        QTest::addColumn<int>("rank");
        QTest::addColumn<bool>("mustChange");
        QTest::newRow("company row, company login") << "所有小区:3:initial" << 3 << true;
        QTest::newRow("company row, site login") << "所有小区:3:initial" << 103 << true;
        QTest::newRow("site row, site login") << "s01:3:initial" << 103 << true;
        QTest::newRow("changed company row, site login") << "所有小区:3:changed" << 103 << false;
        QTest::newRow("higher site row initial") << "所有小区:2:changed;s01:3:initial" << 103 << true;
        QTest::newRow("higher company row changed") << "所有小区:3:changed;s01:2:initial" << 103 << false;
        QTest::newRow("other site only") << "s02:3:initial" << 103 << false;
    }
    void initialPasswordCheckFollowsLoginRow()
    {
        QFETCH(QString, rows);
        QFETCH(int, rank);
        QFETCH(bool, mustChange);
        const QString users = sqlIdent(company, QStringLiteral("user"));
        QVERIFY(setVariable(s01, QStringLiteral("缺省密码强制修改"), QStringLiteral("Yes")));
        QVERIFY(setupExec(QStringLiteral("DELETE FROM %1").arg(users)));
        for (const QString &row : rows.split(QLatin1Char(';'))) {
            const QStringList f = row.split(QLatin1Char(':'));
            QSqlQuery q(QSqlDatabase::database(QLatin1String(siteSetupConnection)));
            q.prepare(QStringLiteral("INSERT INTO %1 (小区,姓名,权限,密码) VALUES (?,'李四',?,?)").arg(users));
            q.addBindValue(f.at(0));
            q.addBindValue(f.at(1).toInt());
            q.addBindValue(md5Hex(f.at(2) == QLatin1String("initial") ? QStringLiteral("802413")
                                                                                     : QStringLiteral("other")));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        QVERIFY(QSqlQuery().exec(QStringLiteral("USE ") + sqlIdent(s01)));
        curUser = QStringLiteral("李四");
        userRank = rank;
        companyDb = company;
        siteDb = s01;
        const bool result = SiteSelection::mustChangeInitialPassword(QStringLiteral("802413"));
        QVERIFY(setVariable(s01, QStringLiteral("缺省密码强制修改"), QStringLiteral("No")));
        QVERIFY(setupExec(QStringLiteral("DELETE FROM %1").arg(users)));
        QCOMPARE(result, mustChange);
    }

    // Closing the program destroys the screens while the connection is still open.
    void screensSaveBeforeConnectionCloses()
    {
        SavingScreen::saved = false;
        {
            TempWorkDir dir;
            MsgBoxRecorder boxes;
            MainWindow w;
            startSession(w, 103);
            w.addScreen(new SavingScreen);
        }
        QVERIFY(SavingScreen::saved);
        QSqlQuery q(QSqlDatabase::database(QLatin1String(siteSetupConnection)));
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 描述 LIKE '子窗口关闭时保存%'").arg(sqlIdent(s01, QStringLiteral("log")))));
        QVERIFY(q.next());
        QVERIFY(q.value(0).toInt() >= 1);
    }

    // The window's own entries open their screens as sub-windows titled after the entry.
    void ownEntriesOpenScreens()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        startSession(w, 1);
        w.mdi()->resize(1000, 700);
        int opened = 0;
        for (const QString &text : {QStringLiteral("备份数据"), QStringLiteral("清理当前小区数据、日志"),
                                    QStringLiteral("管理设置当前小区"), QStringLiteral("浏览小区日志"),
                                    QStringLiteral("浏览管理公司日志"), QStringLiteral("用户修改密码"),
                                    QStringLiteral("管理用户"), QStringLiteral("软件升级下载")}) {
            QAction *a = w.findAction(text);
            QVERIFY2(a, qPrintable(text));
            if (!a->isEnabled())
                continue;   // its screen is not part of the program yet
            const int before = w.mdi()->subWindowList().size();
            a->trigger();
            QCOMPARE(w.mdi()->subWindowList().size(), before + 1);
            QMdiSubWindow *sub = w.mdi()->subWindowList(QMdiArea::CreationOrder).last();
            QCOMPARE(sub->widget()->windowTitle(), text);
            if (text == QStringLiteral("管理设置当前小区"))
                QCOMPARE(sub->size(), QSize(750, 650));
            if (text.startsWith(QStringLiteral("浏览")))
                QCOMPARE(sub->size(), QSize(1000, 550));
            ++opened;
        }
        QVERIFY2(opened >= 6, qPrintable(QString::number(opened)));
        // Entries above the login's rank stay disabled.
        QVERIFY(!w.findAction(QStringLiteral("管理物业公司"))->isEnabled());
    }

    // The exit row goes into the site's log for a site login.
    void siteLoginExitRowInSiteLog()
    {
        auto count = [this] {
            QSqlQuery q(QSqlDatabase::database(QLatin1String(siteSetupConnection)));
            return q.exec(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 描述 LIKE '退出系统%'").arg(sqlIdent(s01, QStringLiteral("log"))))
                           && q.next() ? q.value(0).toInt() : -1;
        };
        const int before = count();
        {
            TempWorkDir dir;
            MsgBoxRecorder boxes;
            MainWindow w;
            startSession(w, 103);
        }
        QCOMPARE(count(), before + 1);
    }
};

VARNEK_TEST_MAIN(TestShellSiteSelection)
#include "tst_siteselection.moc"
