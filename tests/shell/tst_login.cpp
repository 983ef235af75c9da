// The login against the real server: the superuser, company users with and without a site,
// the row that wins when a user has two, wrong password, suspended user, unknown company,
// server down, five failures; and the login history in the INI file.
#include "testdb.h"

#include "fixtures.h"
#include "killpoint.h"
#include "foundation/appstate.h"
#include "foundation/dbtools.h"
#include "foundation/installsettings.h"
#include "connection/sqlnames.h"
#include "mainwindowtest.h"
#include "shell/mainwindow.h"
#include "shell/sessiontools.h"
#include "shell/wgtlogin.h"
#include "testenv.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>

namespace {
const char *const loginSetupConnection = "login_setup";

bool loginSetupExec(const QString &sql, QString *err = nullptr)
{
    return TestDb::exec(sql, err, QLatin1String(loginSetupConnection));
}

void resetLoginState()
{
    curUser.clear();
    userRank = 4;
    companyDb.clear();
    siteDb.clear();
    if (QSqlDatabase::contains(QSqlDatabase::defaultConnection))
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
}
} // namespace

class TestShellLogin : public QObject
{
    Q_OBJECT

    QString code;          // company code of the fixture
    QString company;       // its database
    QString site;          // its site s01
    QString account;       // the company's account (= database name)
    QString hostEntry;     // the test server as a login entry
    QStatusBar messageBar;

    // Fills the login and presses 登录(&L).
    static void fill(QWidget *login, const QString &host, const QString &comp, const QString &siteCode,
                     const QString &user, const QString &password)
    {
        MainWindowTest::fillLogin(login, host, comp, siteCode, user, password);
    }
    static void press(QWidget *login)
    {
        login->findChild<QPushButton *>(QStringLiteral("pbLogin"))->click();
    }
    static bool connectionOpen()
    {
        return QSqlDatabase::contains(QSqlDatabase::defaultConnection)
               && QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen();
    }
    int logRows(const QString &database, const QString &user, const QString &text)
    {
        QSqlQuery q(QSqlDatabase::database(QLatin1String(loginSetupConnection)));
        // A repeat within the same second is kept with a counter after the text.
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 用户=? AND 描述 LIKE ?").arg(sqlIdent(database, QStringLiteral("log"))));
        q.addBindValue(user);
        q.addBindValue(likeEscape(text) + QLatin1Char('%'));
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        QSqlDatabase setup = TestDb::openNamed(QLatin1String(loginSetupConnection));
        QVERIFY2(setup.isOpen(), qPrintable(TestDb::facts().error));
        const TestDb::Facts &f = TestDb::facts();
        hostEntry = QStringLiteral("测试:%1:%2").arg(f.host).arg(f.port);

        InstallSettings install;
        install.accountPasswordPrefix = TestDb::uniqueCode(QStringLiteral("P"), 12);
        setInstallSettings(install);

        QString err;
        code = TestDb::uniqueCode(QStringLiteral("lg"));
        company = TestDb::createCompany(code, QStringLiteral("登录测试公司"), &err);
        QVERIFY2(!company.isEmpty(), qPrintable(err));
        site = TestDb::createSite(company, QStringLiteral("s01"), &err);
        QVERIFY2(!site.isEmpty(), qPrintable(err));
        account = company;
        for (const char *host : {"%", "localhost"}) {
            const QString who = sqlLiteral(account) + QLatin1Char('@') + sqlLiteral(QLatin1String(host));
            loginSetupExec(QStringLiteral("DROP USER IF EXISTS ") + who);
            QVERIFY2(loginSetupExec(QStringLiteral("CREATE USER %1 IDENTIFIED BY %2").arg(who, sqlLiteral(companyAccountPassword(account))), &err), qPrintable(err));
            QVERIFY2(loginSetupExec(QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO %2").arg(sqlIdent(company), who), &err), qPrintable(err));
            QVERIFY2(loginSetupExec(QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO %2").arg(sqlIdent(company + QStringLiteral("!%")), who), &err), qPrintable(err));
        }
        struct U { const char *site; const char *name; int rank; const char *password; const char *paused; };
        const U users[] = {
            {"所有小区", "张三", 1, "111", ""},
            {"所有小区", "孙七", 3, "555", ""},
            {"所有小区", "王五", 2, "333", ""},
            {"s01", "王五", 4, "333", ""},
            {"所有小区", "赵六", 3, "444", "Yes"},
        };
        for (const U &u : users) {
            QSqlQuery q(setup);
            q.prepare(QStringLiteral("INSERT INTO %1 (小区,姓名,权限,密码,暂停) VALUES (?,?,?,?,?)")
                          .arg(sqlIdent(company, QStringLiteral("user"))));
            q.addBindValue(QString::fromUtf8(u.site));
            q.addBindValue(QString::fromUtf8(u.name));
            q.addBindValue(u.rank);
            q.addBindValue(md5Hex(QString::fromLatin1(u.password)));
            q.addBindValue(*u.paused ? QVariant(QString::fromLatin1(u.paused)) : QVariant(QVariant::String));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        mainStatusBar = &messageBar;
    }

    void cleanupTestCase()
    {
        mainStatusBar = nullptr;
        resetLoginState();
        for (const char *host : {"%", "localhost"})
            loginSetupExec(QStringLiteral("DROP USER IF EXISTS ") + sqlLiteral(account) + QLatin1Char('@') + sqlLiteral(QLatin1String(host)));
        TestDb::dropCompany(company);
    }

    void init() { resetLoginState(); }

    void superuser()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QPointer<WgtLogin> login = new WgtLogin;
        login->setAttribute(Qt::WA_DeleteOnClose);
        fill(login, hostEntry, QString(), QString(), TestDb::facts().user, TestDb::facts().password);
        press(login);
        QTRY_VERIFY(login.isNull());
        QVERIFY(connectionOpen());
        QCOMPARE(userRank, 0);
        QCOMPARE(companyDb, QStringLiteral("varnek!"));
        QVERIFY(siteDb.isEmpty());
        QCOMPARE(boxes.count(), 0);
        // The connection speaks utf8mb4.
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT @@character_set_client")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("utf8mb4"));
    }

    void superuserWrongPassword()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QPointer<WgtLogin> login = new WgtLogin;
        login->setAttribute(Qt::WA_DeleteOnClose);
        fill(login, hostEntry, QString(), QString(), TestDb::facts().user, QStringLiteral("wrong"));
        press(login);
        QVERIFY(!login.isNull());
        QCOMPARE(messageBar.currentMessage(), QStringLiteral("登录失败，用户姓名或密码错误"));
        QCOMPARE(login->triesLeft(), 4);
        QVERIFY(!connectionOpen());
        delete login;
    }

    // Return in the password field tries the login at the first press.
    void returnInPasswordLogsIn()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QPointer<WgtLogin> login = new WgtLogin;
        login->setAttribute(Qt::WA_DeleteOnClose);
        fill(login, hostEntry, QString(), QString(), TestDb::facts().user, QStringLiteral("wrong"));
        auto *password = login->findChild<QLineEdit *>(QStringLiteral("linePassword"));
        QVERIFY(password);
        login->show();
        password->setFocus();
        QTRY_VERIFY(password->hasFocus());
        QTest::keyClick(password, Qt::Key_Return);
        QVERIFY(!login.isNull());
        QCOMPARE(login->triesLeft(), 4);
        QCOMPARE(messageBar.currentMessage(), QStringLiteral("登录失败，用户姓名或密码错误"));
        delete login;
    }

    // Company users: the rank, the site database and the two log rows.
    void companyUser_data()
    {
        QTest::addColumn<QString>("siteCode");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("rank");
        QTest::addColumn<bool>("withSite");
        QTest::newRow("cashier at a site") << "s01" << "孙七" << "555" << 103 << true;
        QTest::newRow("cashier company-wide") << "" << "孙七" << "555" << 3 << false;
        QTest::newRow("manager keeps rank 1") << "s01" << "张三" << "111" << 1 << true;
        QTest::newRow("site row wins over company row") << "s01" << "王五" << "333" << 104 << true;
        QTest::newRow("company row alone") << "" << "王五" << "333" << 2 << false;
        QTest::newRow("site code in capitals") << "S01" << "孙七" << "555" << 103 << true;
    }
    void companyUser()
    {
        QFETCH(QString, siteCode);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, rank);
        QFETCH(bool, withSite);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const int siteRowsBefore = logRows(site, user, QStringLiteral("登录。客户端版本：2.5.0.5"));
        const int companyRowsBefore = logRows(company, user, QStringLiteral("公司用户登录。客户端版本：2.5.0.5"));

        QPointer<WgtLogin> login = new WgtLogin;
        login->setAttribute(Qt::WA_DeleteOnClose);
        fill(login, hostEntry, code.toUpper(), siteCode, user, password);
        press(login);
        QTRY_VERIFY(login.isNull());
        QCOMPARE(boxes.texts(), QStringList());
        QVERIFY(connectionOpen());
        QCOMPARE(userRank, rank);
        QCOMPARE(curUser, user);
        QCOMPARE(companyDb, company);
        QCOMPARE(siteDb, withSite ? site : QString());
        // The company account logged in, and the company database is the current one.
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT DATABASE(), CURRENT_USER()")) && q.next());
        QCOMPARE(q.value(0).toString(), company);
        QVERIFY(q.value(1).toString().startsWith(account + QLatin1Char('@')));

        if (withSite) {
            QCOMPARE(logRows(site, user, QStringLiteral("登录。客户端版本：2.5.0.5")), siteRowsBefore + 1);
            QCOMPARE(logRows(company, user, QStringLiteral("公司用户登录。客户端版本：2.5.0.5")), companyRowsBefore + 1);
        } else {
            QVERIFY(logRows(company, user, QStringLiteral("登录。客户端版本：2.5.0.5")) >= 1);
            QCOMPARE(logRows(company, user, QStringLiteral("公司用户登录。客户端版本：2.5.0.5")), companyRowsBefore + 1);
        }
    }

    void failedChecks_data()
    {
        QTest::addColumn<QString>("comp");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "" << "孙七" << "000" << "密码错误，你还有4次机会" << "";
        QTest::newRow("unknown user") << "" << "无名" << "555" << "此用户不存在！你还有4次机会" << "";
        QTest::newRow("suspended") << "" << "赵六" << "444" << "此用户已被暂停，不能登录！你还有4次机会" << "";
        QTest::newRow("unknown company") << "nosuch" << "孙七" << "555" << "" << "登录失败，物业公司简码不存在！";
    }
    void failedChecks()
    {
        QFETCH(QString, comp);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, box);
        QFETCH(QString, message);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QPointer<WgtLogin> login = new WgtLogin;
        login->setAttribute(Qt::WA_DeleteOnClose);
        fill(login, hostEntry, comp.isEmpty() ? code : comp + code, QString(), user, password);
        press(login);
        QVERIFY(!login.isNull());
        QCOMPARE(login->triesLeft(), 4);
        QVERIFY(!connectionOpen());
        if (box.isEmpty()) {
            QCOMPARE(boxes.count(), 0);
            QCOMPARE(messageBar.currentMessage(), message);
        } else {
            QCOMPARE(boxes.texts(), QStringList{box});
            QCOMPARE(boxes.last().title, QStringLiteral("提示"));
        }
        delete login;
    }

    void emptyCompanyCodeUsesNoTry()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QPointer<WgtLogin> login = new WgtLogin;
        fill(login, hostEntry, QString(), QString(), QStringLiteral("孙七"), QStringLiteral("555"));
        press(login);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("请输入物业公司编码，然后登录！")});
        QCOMPARE(login->triesLeft(), 5);
        delete login;
    }

    // A code that is no plain name never reaches the server as part of a database name.
    void codeWithQuoteRefused()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QPointer<WgtLogin> login = new WgtLogin;
        fill(login, hostEntry, code + QStringLiteral("`x"), QString(), QStringLiteral("孙七"), QStringLiteral("555"));
        press(login);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(login->triesLeft(), 5);
        QVERIFY(!connectionOpen());
        delete login;
    }

    void serverDownNamesKelmor()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QPointer<WgtLogin> login = new WgtLogin;
        fill(login, QStringLiteral("测试:127.0.0.1:1"), code, QString(), QStringLiteral("孙七"), QStringLiteral("555"));
        press(login);
        QCOMPARE(messageBar.currentMessage(),
                 QStringLiteral("服务器未启动，登录失败。\t\n请手动运行“Kelmor”程序，配置管理服务器"));
        QCOMPARE(login->triesLeft(), 4);
        delete login;
    }

    // Five failed tries end the login; the program then runs at rank 6 with nothing enabled.
    void fiveFailuresEndLogin()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        QPointer<QWidget> login = w.mdi()->subWindowList().first()->widget();
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!login.isNull());
            fill(login, hostEntry, code, QString(), QStringLiteral("孙七"), QStringLiteral("bad"));
            press(login);
        }
        QTRY_VERIFY(login.isNull());
        QCOMPARE(boxes.count(), 5);
        QCOMPARE(boxes.texts().last(), QStringLiteral("密码错误，你还有0次机会"));
        QVERIFY(!connectionOpen());
        QCOMPARE(userRank, 6);
        for (QAction *menuAction : w.menuBar()->actions()) {
            for (QAction *a : menuAction->menu()->actions())
                QVERIFY2(a->isSeparator() || !a->isEnabled(), qPrintable(a->text()));
        }
    }

    // A whole run: login through the main window, the labels, and the exit row at the end.
    void companyManagerSessionWritesExitRow()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const int before = logRows(company, QStringLiteral("张三"), QStringLiteral("退出系统"));
        {
            MainWindow w;
            QPointer<QWidget> login = w.mdi()->subWindowList().first()->widget();
            fill(login, hostEntry, code, QString(), QStringLiteral("张三"), QStringLiteral("111"));
            press(login);
            QTRY_VERIFY(login.isNull());
            QCOMPARE(userRank, 1);
            QCOMPARE(w.findChild<QLabel *>(QStringLiteral("labUser"))->text(), QStringLiteral("用户：<b>张三</b>"));
            QCOMPARE(w.findChild<QLabel *>(QStringLiteral("labRank"))->text(), QStringLiteral("权限：<b>公司管理</b>"));
            QCOMPARE(w.cbxComp->count(), 1);
            QCOMPARE(w.cbxComp->itemText(0), QStringLiteral("登录测试公司"));
            QCOMPARE(siteDb, site);
            QVERIFY(w.findAction(QStringLiteral("管理设置当前小区")));
            QVERIFY(mysqlVersion > 100000);
            QVERIFY(w.findAction(QStringLiteral("退    出"))->isEnabled());
            QVERIFY(!w.findAction(QStringLiteral("管理物业公司"))->isEnabled());
            mainStatusBar = &messageBar;
        }
        mainStatusBar = &messageBar;
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(logRows(company, QStringLiteral("张三"), QStringLiteral("退出系统")), before + 1);
    }

    // The exit row cannot be written on a session that is gone: the box says why in Chinese.
    void exitOnALostSessionSaysWhyInChinese()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        {
            MainWindow w;
            QPointer<QWidget> login = w.mdi()->subWindowList().first()->widget();
            fill(login, hostEntry, code, QString(), QStringLiteral("张三"), QStringLiteral("111"));
            press(login);
            QTRY_VERIFY(login.isNull());
            QCOMPARE(userRank, 1);
            mainStatusBar = &messageBar;
            QString error;
            QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        }
        mainStatusBar = &messageBar;
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("退出系统时，与服务器的连接已断开，本次操作没有完成。")});
    }

    // Remembering and forgetting entries of the login history.
    void historyRoundTrip()
    {
        TempWorkDir dir;
        {
            WgtLogin login;
            auto *host = login.findChild<QComboBox *>(QStringLiteral("cbxHost"));
            QCOMPARE(host->count(), 1);
            QCOMPARE(host->currentText(), QStringLiteral("本机:localhost"));
            auto *user = login.findChild<QComboBox *>(QStringLiteral("cbxUser"));
            QCOMPARE(user->count(), 0);
            for (const QString &name : {QStringLiteral("李四"), QStringLiteral("王五")}) {
                user->setEditText(name);
                emit user->customContextMenuRequested(QPoint());
                QAction *remember = nullptr;
                for (QAction *a : login.findChildren<QAction *>()) {
                    if (a->text() == QStringLiteral("记忆当前用户"))
                        remember = a;
                }
                QVERIFY(remember);
                remember->trigger();
            }
        }
        {
            QSettings ini(QStringLiteral("Varnek.ini"), QSettings::IniFormat);
            ini.setIniCodec("gb2312");
            QCOMPARE(ini.value(QStringLiteral("LoginUser/王五")).toInt(), 1);
            QCOMPARE(ini.value(QStringLiteral("Login/User")).toString(), QStringLiteral("王五"));
        }
        {
            WgtLogin login;
            auto *user = login.findChild<QComboBox *>(QStringLiteral("cbxUser"));
            QCOMPARE(user->count(), 2);
            QCOMPARE(user->currentText(), QStringLiteral("王五"));
            emit user->customContextMenuRequested(QPoint());
            QAction *forget = nullptr;
            for (QAction *a : login.findChildren<QAction *>()) {
                if (a->text() == QStringLiteral("删除记忆"))
                    forget = a;
            }
            QVERIFY(forget);
            forget->trigger();
            QCOMPARE(user->count(), 1);
            QCOMPARE(user->currentText(), QStringLiteral("李四"));
        }
        {
            WgtLogin login;
            auto *user = login.findChild<QComboBox *>(QStringLiteral("cbxUser"));
            QCOMPARE(user->count(), 1);
            QCOMPARE(user->currentText(), QStringLiteral("李四"));
            QSettings ini(QStringLiteral("Varnek.ini"), QSettings::IniFormat);
            ini.setIniCodec("gb2312");
            QVERIFY(!ini.contains(QStringLiteral("LoginUser/王五")));
        }
        resetLoginState();
    }

    // The installation's own server is offered first while no server was chosen.
    void installationServerSuggested()
    {
        TempWorkDir dir;
        const InstallSettings saved = installSettings();
        InstallSettings s = saved;
        s.serverHost = QStringLiteral("127.0.0.1");
        s.serverPort = 33061;
        setInstallSettings(s);
        {
            WgtLogin login;
            auto *host = login.findChild<QComboBox *>(QStringLiteral("cbxHost"));
            QCOMPARE(host->currentText(), QStringLiteral("本机:127.0.0.1:33061"));
            QVERIFY(host->findText(QStringLiteral("本机:localhost")) >= 0);
        }
        setInstallSettings(saved);
        resetLoginState();
    }
};

VARNEK_TEST_MAIN(TestShellLogin)
#include "tst_login.moc"
