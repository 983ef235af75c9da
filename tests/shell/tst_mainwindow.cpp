// The main window's frame without a server: menus and rank data, the login as first
// sub-window, a login given up, placement of sub-windows and Enter as Tab.
#include "mainwindowtest.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "shell/mainwindow.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QStatusBar>

using MainWindowTest::closeLogin;

class TestShellMainWindow : public QObject
{
    Q_OBJECT

    static QMenu *menuTitled(MainWindow &w, const QString &title)
    {
        for (QAction *a : w.menuBar()->actions()) {
            if (a->text() == title)
                return a->menu();
        }
        return nullptr;
    }

private slots:
    void cleanup()
    {
        if (QSqlDatabase::contains(QSqlDatabase::defaultConnection))
            QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
        userRank = 4;
    }

    void frameAndActionRanks()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Varnek（Ver 2.5.0.5）"));
        QVERIFY(mainMdiArea == w.mdi());
        QVERIFY(mainStatusBar != nullptr);

        QMenu *file = menuTitled(w, QStringLiteral("文件数据(&1)"));
        QMenu *system = menuTitled(w, QStringLiteral("系统管理(&5)"));
        QVERIFY(file && system);
        QCOMPARE(w.menuBar()->actions().first()->menu(), file);
        QCOMPARE(w.menuBar()->actions().last()->menu(), system);

        const QList<QPair<QString, int>> ranks = {
            {QStringLiteral("备份数据"), 103}, {QStringLiteral("恢复备份数据"), 102},
            {QStringLiteral("清理当前小区数据、日志"), 101}, {QStringLiteral("浏览管理公司日志"), 4},
            {QStringLiteral("管理物业公司"), 0}, {QStringLiteral("退    出"), 104},
            {QStringLiteral("软件升级下载"), 103}, {QStringLiteral("物业公司管理所辖小区"), 102}};
        for (const auto &r : ranks) {
            QAction *a = w.findAction(r.first);
            QVERIFY2(a, qPrintable(r.first));
            QCOMPARE(a->data().toInt(), r.second);
        }
        QCOMPARE(system->actions().last()->text(), QStringLiteral("退    出"));

        // The login is the first, current sub-window.
        QCOMPARE(w.mdi()->subWindowList().size(), 1);
        QCOMPARE(w.mdi()->currentSubWindow()->widget()->objectName(), QStringLiteral("WgtLogin"));
        QCOMPARE(boxes.count(), 0);
    }

    // 退出 in the login box ends the program: its window closes, without a word and without a
    // session (nothing to write).
    void loginExitQuits()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        {
            MainWindow w;
            QVERIFY(w.isVisible());
            QMdiSubWindow *login = w.mdi()->subWindowList().first();
            QPushButton *exit = login->findChild<QPushButton *>(QStringLiteral("pbExit"));
            QVERIFY(exit);
            exit->click();
            QTRY_VERIFY(!w.isVisible());
            QCOMPARE(userRank, 6);
            QVERIFY(!QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen());
        }
        QCOMPARE(boxes.count(), 0);
    }

    // A login given up otherwise (its sub-window closed, or every try failed): rank 6, nothing
    // enabled, "退    出" included; closing the program afterwards writes nothing and shows
    // nothing.
    void abandonedLoginDisablesEverything()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        {
            MainWindow w;
            QMdiSubWindow *login = w.mdi()->subWindowList().first();
            QPointer<QWidget> loginWidget = login->widget();
            login->close();
            QTRY_VERIFY(loginWidget.isNull());
            QCOMPARE(userRank, 6);
            for (QAction *menuAction : w.menuBar()->actions()) {
                for (QAction *a : menuAction->menu()->actions()) {
                    if (!a->isSeparator())
                        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
                }
            }
            QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("登录失败"));
            QVERIFY(w.cbxComp->isHidden());
        }
        QCOMPARE(boxes.count(), 0);
    }

    void menuSwitchHidesMenu()
    {
        TempWorkDir dir;
        {
            QSettings ini(QStringLiteral("Varnek.ini"), QSettings::IniFormat);
            ini.setIniCodec("gb2312");
            ini.setValue(QStringLiteral("/Menu/"), QStringLiteral("false"));
        }
        MsgBoxRecorder boxes;
        MainWindow w;
        closeLogin(w);
        // The window's own menus have no object name and both answer to "/Menu/".
        for (QAction *a : w.menuBar()->actions()) {
            if (a->menu()->objectName().isEmpty())
                QVERIFY(!a->isVisible());
        }
    }

    void centring()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        closeLogin(w);
        w.centerSubWindow();   // nothing to move

        w.mdi()->resize(1000, 600);
        auto *screen = new QWidget;
        QMdiSubWindow *sub = w.addScreen(screen);
        sub->resize(400, 300);
        w.centerSubWindow(screen);
        QCOMPARE(sub->pos(), QPoint(300, 100));
        sub->resize(1200, 900);
        w.centerSubWindow();
        QCOMPARE(sub->pos(), QPoint(0, 0));
        MainWindow::capSubWindow(sub, 1100, 550);
        QCOMPARE(sub->size(), QSize(1000, 550));
    }

    // A screen opened while another is maximised opens as a framed window of its own size
    // inside the work area.
    void openingAfterAMaximisedWindow()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        closeLogin(w);
        w.mdi()->resize(1000, 600);
        QMdiSubWindow *first = w.addScreen(new QWidget);
        first->showMaximized();
        QVERIFY(first->isMaximized());
        QMdiSubWindow *second = w.addScreen(new QWidget);
        MainWindow::capSubWindow(second, 600, 400);
        w.centerSubWindow(second);
        QVERIFY(!second->isMaximized());
        QCOMPARE(second->geometry(), QRect(200, 50, 600, 400));
        QVERIFY(QRect(QPoint(0, 0), w.mdi()->size()).contains(second->geometry()));
    }

    void enterMovesFocus()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        closeLogin(w);
        auto *screen = new QWidget;
        auto *first = new QLineEdit(screen);
        auto *second = new QLineEdit(screen);
        second->move(0, 40);
        w.addScreen(screen);
        w.activateWindow();
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());
        QTest::keyClick(first, Qt::Key_Return);
        QTRY_VERIFY(second->hasFocus());
        QTest::keyClick(second, Qt::Key_A);
        QCOMPARE(second->text(), QStringLiteral("a"));
    }

    // Keys the Enter-as-Tab rule does not handle go on: Ctrl+F4 closes the sub-window.
    void otherKeysPassOn()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        closeLogin(w);
        auto *screen = new QWidget;
        auto *edit = new QLineEdit(screen);
        QPointer<QMdiSubWindow> sub = w.addScreen(screen);
        QApplication::setActiveWindow(&w);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // A key the rule leaves alone reaches the main window still unhandled, and the main
        // window passes it on instead of taking it.
        for (const auto &key : {qMakePair(int(Qt::Key_F2), Qt::KeyboardModifiers(Qt::ControlModifier)),
                                qMakePair(int(Qt::Key_Escape), Qt::KeyboardModifiers(Qt::ShiftModifier)),
                                qMakePair(int(Qt::Key_A), Qt::KeyboardModifiers(Qt::NoModifier))}) {
            QKeyEvent press(QEvent::KeyPress, key.first, key.second);
            QApplication::sendEvent(&w, &press);
            QVERIFY2(!press.isAccepted(), qPrintable(QKeySequence(key.first | int(key.second)).toString()));
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&w, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(w.mdi()->subWindowList().size(), 1);
        QTest::keyClick(edit, Qt::Key_F4, Qt::ControlModifier);
        QTRY_COMPARE(w.mdi()->subWindowList().size(), 0);

        // Esc that the screen leaves alone closes it, as its 退出 does; the main window takes it.
        auto *other = new QWidget;
        auto *field = new QLineEdit(other);
        QPointer<QMdiSubWindow> second = w.addScreen(other);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(second.isNull() || !second->isVisible());
        QTRY_COMPARE(w.mdi()->subWindowList().size(), 0);
    }
};

VARNEK_TEST_MAIN(TestShellMainWindow)
#include "tst_mainwindow.moc"
