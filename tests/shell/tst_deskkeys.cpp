// Keys as a user presses them: on an X server of the test's own with a window manager, keys
// sent through the X server (xdotool), as a keyboard sends them, to the window that has the
// focus. On screens of the program opened from their menu entries, Ctrl+Tab activates the
// previous sub-window and Ctrl+F4 closes the active one, whichever kind of widget of the
// sub-window has the focus; in the forced change of an initial password, Return moves from
// field to field and finally presses 确认. Screenshots go to build/screenshots/.
#include "fixtures.h"
#include "mainwindowtest.h"
#include "reportsite.h"
#include "testdb.h"
#include "testenv.h"
#include "xdesktop.h"

#include "foundation/appstate.h"
#include "foundation/dbtools.h"
#include "foundation/installsettings.h"
#include "foundation/sqlnames.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const char *const setupConnection = "desk_keys_setup";

// The forced password change, once it is shown.
QWidget *passwordChange()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowTitle() == QStringLiteral("缺省密码强制修改") && top->isVisible())
            return top;
    return nullptr;
}

// The first visible, enabled widget of a class inside a screen.
QWidget *widgetOf(QWidget *screen, const char *className)
{
    for (QWidget *c : screen->findChildren<QWidget *>())
        if (c->inherits(className) && c->isVisible() && c->isEnabled())
            return c;
    return nullptr;
}

} // namespace

class TestDeskKeys : public QObject
{
    Q_OBJECT

public:
    TestDeskKeys(const XDesktop &desktop, const QString &startError) : x(desktop), startError(startError) {}

private:
    const XDesktop &x;
    QString startError;
    QString company;
    QString site;

    // The main window shown, active on the desktop, with its login closed.
    bool showMainWindow(MainWindow &w)
    {
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return false;
        QString error;
        if (!x.activate(&w, &error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return QTest::qWaitForWindowActive(&w);
    }

private slots:
    void initTestCase()
    {
        // Without its desktop the test fails: the keys cannot be pressed otherwise.
        QVERIFY2(x.isRunning(), qPrintable(QStringLiteral("no X desktop for the keys: ") + startError));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void cleanupTestCase()
    {
        if (!company.isEmpty())
            TestDb::dropCompany(company);
    }

    void subWindowKeys()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        ReportSite site;
        QVERIFY2(site.built(), qPrintable(site.error() + site.buildError()));
        const QString companyName = companyDb;
        const QString siteName = siteDb;
        MainWindow w;
        QVERIFY(showMainWindow(w));
        MainWindowTest::closeLogin(w);
        companyDb = companyName;
        siteDb = siteName;
        userRank = 102;
        QMdiArea *area = w.mdi();
        QPointer<QMdiSubWindow> deposits = MainWindowTest::openFromMenu(w, QStringLiteral("查询押金"));
        QVERIFY(deposits);

        // A combo box takes F4 for its list and a table Tab for its cells: the keys still reach
        // the sub-windows.
        for (const char *kind : {"QPushButton", "QTableView", "QLineEdit", "QComboBox", "QDateEdit"}) {
            QPointer<QMdiSubWindow> sub = MainWindowTest::openFromMenu(w, QStringLiteral("浏览预存费用"));
            QVERIFY2(sub, kind);
            QTRY_COMPARE(area->activeSubWindow(), sub.data());
            QWidget *focus = widgetOf(sub->widget(), kind);
            QVERIFY2(focus, kind);
            focus->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), focus);

            // Ctrl+Tab once: the sub-window that was active before; once more: back again.
            QString error;
            QVERIFY2(x.key(QStringLiteral("ctrl+Tab"), &error), qPrintable(error));
            QTRY_VERIFY2(area->activeSubWindow() && area->activeSubWindow() != sub, kind);
            QVERIFY2(area->activeSubWindow()->widget()->isAncestorOf(QApplication::focusWidget()), kind);
            if (qstrcmp(kind, "QComboBox") == 0)
                QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-ctrl-tab")).isEmpty());
            QVERIFY2(x.key(QStringLiteral("ctrl+Tab"), &error), qPrintable(error));
            QTRY_VERIFY2(area->activeSubWindow() == sub, kind);

            // Ctrl+F4: the active sub-window closes, the other stays.
            focus->setFocus(Qt::OtherFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), focus);
            QVERIFY2(x.key(QStringLiteral("ctrl+F4"), &error), qPrintable(error));
            QTRY_VERIFY2(sub.isNull() || !sub->isVisible(), kind);
            QVERIFY2(deposits && area->subWindowList().contains(deposits.data()), kind);
            QCOMPARE(area->subWindowList().size(), 1);
        }
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-ctrl-f4")).isEmpty());
        QCOMPARE(boxes.count(), 0);
        area->closeAllSubWindows();
    }

    // A still-initial password: the change screen opens as a window of its own over the main
    // window; the user types the old password, Return, the new one twice, each with Return, and
    // a last Return presses 确认.
    void forcedPasswordChangeByReturn()
    {
        QSqlDatabase setup = TestDb::openNamed(QLatin1String(setupConnection));
        QVERIFY2(setup.isOpen(), qPrintable(TestDb::facts().error));
        setInstallSettings(InstallSettings());
        QString err;
        company = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("dk")), QStringLiteral("按键测试公司"), &err);
        QVERIFY2(!company.isEmpty(), qPrintable(err));
        site = TestDb::createSite(company, QStringLiteral("s01"), &err);
        QVERIFY2(!site.isEmpty(), qPrintable(err));
        QSqlQuery q(setup);
        QVERIFY(q.exec(QStringLiteral("UPDATE %1 SET `变量值` = 'Yes' WHERE `变量名` = '缺省密码强制修改'")
                           .arg(sqlIdent(site, QStringLiteral("variable")))));
        q.prepare(QStringLiteral("INSERT INTO %1 (小区,姓名,权限,密码) VALUES ('所有小区','张三',1,?)")
                      .arg(sqlIdent(company, QStringLiteral("user"))));
        q.addBindValue(md5Hex(QStringLiteral("802413")));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));

        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        QVERIFY(showMainWindow(w));
        // The login is done by the test's own connection, as a company manager.
        QVERIFY2(TestDb::openDefault(company, &err), qPrintable(err));
        curUser = QStringLiteral("张三");
        userRank = 1;
        companyDb = company;
        siteDb.clear();
        QPointer<QWidget> login = w.mdi()->subWindowList().first()->widget();
        w.mdi()->subWindowList().first()->close();
        QTRY_VERIFY(login.isNull());

        QTRY_VERIFY(passwordChange());
        QPointer<QWidget> change = passwordChange();
        QVERIFY(QTest::qWaitForWindowExposed(change));
        QString error;
        QVERIFY2(x.activate(change, &error), qPrintable(error));
        auto *oldField = change->findChild<QLineEdit *>(QStringLiteral("lineOldPWD"));
        auto *newField = change->findChild<QLineEdit *>(QStringLiteral("lineNewPWD"));
        auto *confirmField = change->findChild<QLineEdit *>(QStringLiteral("lineConfirmPWD"));
        auto *yes = change->findChild<QPushButton *>(QStringLiteral("pbYes"));
        QVERIFY(oldField && newField && confirmField && yes);
        QTRY_VERIFY(oldField->hasFocus());

        QVERIFY2(x.type(QStringLiteral("802413"), &error), qPrintable(error));
        QVERIFY2(x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_VERIFY(newField->hasFocus());
        QVERIFY2(x.type(QStringLiteral("neu123"), &error), qPrintable(error));
        QVERIFY2(x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_VERIFY(confirmField->hasFocus());
        QVERIFY2(x.type(QStringLiteral("neu123"), &error), qPrintable(error));
        QVERIFY2(x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_VERIFY(yes->hasFocus());
        QCOMPARE(oldField->text(), QStringLiteral("802413"));
        QCOMPARE(newField->text(), QStringLiteral("neu123"));
        QCOMPARE(confirmField->text(), QStringLiteral("neu123"));
        QVERIFY(!XDesktop::screenshot(QStringLiteral("deskkeys-password-change")).isEmpty());

        QVERIFY2(x.key(QStringLiteral("Return"), &error), qPrintable(error));
        QTRY_VERIFY(!yes->isEnabled());
        QSqlQuery stored(setup);
        QVERIFY(stored.exec(QStringLiteral("SELECT 密码 FROM %1 WHERE 姓名 = '张三'").arg(sqlIdent(company, QStringLiteral("user"))))
                && stored.next());
        QCOMPARE(stored.value(0).toString(), md5Hex(QStringLiteral("neu123")));
        QCOMPARE(boxes.count(), 0);
        change->close();
        QTRY_VERIFY(change.isNull() || !change->isVisible());
    }
};

namespace {

int deskKeysMain(int argc, char **argv)
{
    XDesktop desktop;
    QString error;
    desktop.start(&error);   // without it the application stays on the platform it was given
    QApplication app(argc, argv);
    initTestEnvironment();
    TestDeskKeys tc(desktop, error);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

} // namespace

VARNEK_TEST_ENTRY(deskKeysMain)
#include "tst_deskkeys.moc"
