// The hub opens the suspension screen, the suspension list and the property import from their
// entries; a browsing login (rank 104) may list suspensions but never reach the suspension
// screen from the list.
#include "mainwindowtest.h"
#include "seededsite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "property/wgtpause.h"
#include "property/wgtrealtyimport.h"
#include "property/wgtviewpauselist.h"
#include "shell/mainwindow.h"
#include "shell/wgtmenus.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

class TestPauseMenus : public QObject
{
    Q_OBJECT

private slots:
    void entriesAndRights_data()
    {
        QTest::addColumn<int>("rank");
        QTest::addColumn<bool>("mayPause");
        QTest::newRow("site manager") << 102 << true;
        QTest::newRow("cashier") << 103 << true;
        QTest::newRow("browsing") << 104 << false;
    }
    void entriesAndRights()
    {
        QFETCH(int, rank);
        QFETCH(bool, mayPause);
        TempWorkDir dir;
        SeededSite site(QStringLiteral("pu"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(site.addPauseList(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        MainWindow w;
        MainWindowTest::closeLogin(w);
        w.mdi()->resize(1600, 900);
        userRank = rank;
        QVERIFY(QMetaObject::invokeMethod(&w, "updateMenuByRank", Qt::DirectConnection));

        QAction *list = w.findAction(QStringLiteral("viewPauseListAct"));
        QAction *pause = w.findAction(QStringLiteral("pauseAct"));
        QVERIFY(list && pause);
        QVERIFY(list->isEnabled());
        QCOMPARE(pause->isEnabled(), mayPause);

        list->trigger();
        auto *view = qobject_cast<WgtViewPauseList *>(w.mdi()->subWindowList().last()->widget());
        QVERIFY(view);
        QCOMPARE(view->windowTitle(), QStringLiteral("浏览暂停记录"));
        QCOMPARE(view->actPaush->isEnabled(), mayPause);

        // The list's signal, as a right click would send it, opens the screen only when allowed.
        const int before = w.mdi()->subWindowList().size();
        emit view->signalPaush(Seed::shop);
        QCOMPARE(w.mdi()->subWindowList().size(), before + (mayPause ? 1 : 0));
        if (!mayPause) {
            QCOMPARE(boxes.count(), 1);
            return;
        }
        auto *screen = qobject_cast<WgtPause *>(w.mdi()->subWindowList().last()->widget());
        QVERIFY(screen);
        QCOMPARE(screen->windowTitle(), QStringLiteral("暂停与恢复"));
        QCOMPARE(screen->lineStatus->text(), QStringLiteral("无暂停记录"));

        pause->trigger();
        auto *fromMenu = qobject_cast<WgtPause *>(w.mdi()->subWindowList().last()->widget());
        QVERIFY(fromMenu && fromMenu != screen);
        QCOMPARE(fromMenu->windowTitle(), QStringLiteral("房产暂停与恢复"));

        QAction *import = w.findAction(QStringLiteral("realtyImportAct"));
        QVERIFY(import && import->isEnabled());
        import->trigger();
        auto *importer = qobject_cast<WgtRealtyImport *>(w.mdi()->subWindowList().last()->widget());
        QVERIFY(importer);
        QCOMPARE(importer->windowTitle(), QStringLiteral("房产信息批量导入"));
        QCOMPARE(boxes.count(), 0);
    }
};

VARNEK_TEST_MAIN(TestPauseMenus)
#include "tst_pausemenus.moc"
