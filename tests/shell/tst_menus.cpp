// The menu hub: its actions and menus as the users know them, the rights on menus and toolbars
// alike, new sub-windows on every trigger, sizing and placement, and the refusal of property
// registration without a site.
#include <QtTest>

#include "foundation/appstate.h"
#include "printing/printseam.h"
#include "shell/mainwindow.h"
#include "shell/rights.h"
#include "shell/wgtmenus.h"
#include "mainwindowtest.h"
#include "sitefixture.h"
#include "charging/wgtmoneycenter.h"
#include "testenv.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

using MainWindowTest::closeLogin;

namespace {

// A menu's entries as text, "|" for a separator.
QString layoutOf(const QMenu *menu)
{
    QStringList parts;
    for (const QAction *a : menu->actions())
        parts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return parts.join(QLatin1Char(','));
}

} // namespace

class TestMenus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PrintSeam::setPrinterList({QStringLiteral("收据打印机")}, QStringLiteral("收据打印机"));
    }

    void cleanup()
    {
        userRank = 4;
        siteDb.clear();
    }

    void actions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<int>("rank");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("statusTip");
        auto row = [](const char *name, const QString &text, int rank, const char *shortcut, bool icon, bool tip) {
            QTest::newRow(name) << text << QString::fromLatin1(name) << rank << QString::fromLatin1(shortcut) << icon
                                << tip;
        };
        row("viewWorkListAct", QStringLiteral("浏览业务台账"), 104, "F5", true, false);
        row("viewCashListAct", QStringLiteral("浏览现金流水账"), 104, "", true, false);
        row("viewFeeInfoAct", QStringLiteral("浏览年度分月（按户/面积）常规收费"), 104, "", true, true);
        row("viewYearMeterBalanceAct", QStringLiteral("浏览年度分月按表收费"), 104, "", true, false);
        row("viewMeterDataAct", QStringLiteral("浏览仪表数据"), 104, "", true, false);
        row("viewAttentionAct", QStringLiteral("欠费提醒"), 104, "F6", true, true);
        row("sumMetersUsedAct", QStringLiteral("统计仪表用量"), 104, "", false, false);
        row("viewMeterChangedAct", QStringLiteral("浏览仪表更换记录"), 104, "", false, false);
        row("viewPublicityAct", QStringLiteral("当月水电费公示"), 104, "", true, true);
        row("viewProgressAct", QStringLiteral("工作进度图表"), 105, "", false, false);
        row("viewPrechargeAct", QStringLiteral("浏览预存费用"), 104, "", true, false);
        row("depositViewAct", QStringLiteral("查询押金"), 104, "", true, false);
        row("viewPauseListAct", QStringLiteral("浏览暂停记录"), 104, "", false, false);
        row("viewRealtiesAct", QStringLiteral("房产信息查询"), 104, "", true, false);
        row("moneyCentreAct", QStringLiteral("收费中心"), 103, "F3", true, false);
        row("unsettledAct", QStringLiteral("未查明的业务"), 103, "", false, true);
        row("readMetersAct", QStringLiteral("抄表计费"), 103, "F2", true, true);
        row("realtyRegistAct", QStringLiteral("房产入住登记"), 103, "", true, true);
        row("realtyImportAct", QStringLiteral("房产信息批量导入"), 103, "", true, true);
        row("pauseAct", QStringLiteral("房产暂停与恢复"), 103, "", false, true);
        row("changeCustomerAct", QStringLiteral("客户信息变更"), 103, "", true, true);
        row("metersManageAct", QStringLiteral("仪表管理"), 103, "", true, true);
        row("metersImportAct", QStringLiteral("仪表初始批量导入"), 103, "", true, true);
        row("", QStringLiteral("银行代收按户开关"), 103, "", false, false);
        row("manageRealTypeAct", QStringLiteral("房产类型管理"), 102, "", false, true);
        row("manageFeeTypeAct", QStringLiteral("费用类型管理"), 102, "", false, false);
        row("manageFeeRateAct", QStringLiteral("收费标准管理"), 102, "", true, false);
        row("manageInexpensiveAct", QStringLiteral("优惠活动管理"), 102, "", true, false);
        row("meterBookMakeAct", QStringLiteral("生成年度抄表本"), 103, "", true, true);
        row("actSetDefultPrint", QStringLiteral("设置缺省收费打印机"), 103, "", true, false);
        row("fixDataToolsAct", QStringLiteral("数据修改工具"), 103, "", true, false);
    }
    void actions()
    {
        QFETCH(QString, text);
        QFETCH(QString, objectName);
        QFETCH(int, rank);
        QFETCH(QString, shortcut);
        QFETCH(bool, icon);
        QFETCH(bool, statusTip);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        QVERIFY(w.wgtMenus);
        QAction *found = nullptr;
        for (QAction *a : w.wgtMenus->findChildren<QAction *>()) {
            if (a->text() == text)
                found = a;
        }
        QVERIFY2(found, qPrintable(text));
        QCOMPARE(found->parent(), w.wgtMenus);
        QCOMPARE(found->objectName(), objectName);
        QCOMPARE(found->data().toInt(), rank);
        QCOMPARE(found->shortcut(), QKeySequence(shortcut));
        QCOMPARE(!found->icon().isNull(), icon);
        QCOMPARE(!found->statusTip().isEmpty(), statusTip);
        QVERIFY(!found->isCheckable());
        // Before any login, an entry whose screen is not there cannot be triggered.
        if (!screenAvailable(found))
            QVERIFY(!found->isEnabled());
    }

    // The three menus in the bar between the window's own two, each as the users know it.
    void menus()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        QStringList bar;
        for (QAction *a : w.menuBar()->actions())
            bar << a->text();
        QCOMPARE(bar, (QStringList{QStringLiteral("文件数据(&1)"), QStringLiteral("统计查询(&2)"),
                                   QStringLiteral("客户中心(&3)"), QStringLiteral("内部管理(&4)"),
                                   QStringLiteral("系统管理(&5)")}));
        QCOMPARE(w.wgtMenus->menuTJCX->objectName(), QStringLiteral("menuTJCX"));
        QCOMPARE(w.wgtMenus->menuKHZX->objectName(), QStringLiteral("menuKHZX"));
        QCOMPARE(w.wgtMenus->menuNBGL->objectName(), QStringLiteral("menuNBGL"));
        QCOMPARE(layoutOf(w.wgtMenus->menuTJCX),
                 QStringLiteral("浏览业务台账,浏览现金流水账,|,工作进度图表,|,当月水电费公示,欠费提醒,|,"
                                "浏览年度分月（按户/面积）常规收费,浏览年度分月按表收费,查询押金,浏览预存费用,|,"
                                "浏览仪表数据,统计仪表用量,浏览仪表更换记录,|,浏览暂停记录,房产信息查询"));
        QCOMPARE(layoutOf(w.wgtMenus->menuKHZX),
                 QStringLiteral("收费中心,未查明的业务,|,抄表计费,|,房产入住登记,房产信息批量导入,|,客户信息变更,银行代收按户开关,"
                                "房产暂停与恢复,|,仪表管理,仪表初始批量导入"));
        QCOMPARE(layoutOf(w.wgtMenus->menuNBGL),
                 QStringLiteral("房产类型管理,费用类型管理,|,收费标准管理,优惠活动管理,|,生成年度抄表本,|,"
                                "设置缺省收费打印机,数据修改工具"));
        // The toolbars carry the hub's own action objects.
        QToolBar *fee = w.findChild<QToolBar *>(QStringLiteral("feeToolBar"));
        QVERIFY(fee);
        QVERIFY(fee->actions().contains(w.wgtMenus->moneyCentreAct));
        QVERIFY(fee->actions().contains(w.wgtMenus->viewPublicityAct));
        QCOMPARE(boxes.count(), 0);
    }

    // Rights decide on menu and toolbar alike; a screen that is not part of the program yet
    // stays disabled whatever the rank.
    void rights_data()
    {
        QTest::addColumn<int>("rank");
        QTest::addColumn<bool>("printerEnabled");
        QTest::newRow("superuser") << 0 << true;
        QTest::newRow("site cashier") << 103 << true;
        QTest::newRow("site read-only") << 104 << false;
        QTest::newRow("failed login") << 6 << false;
    }
    void rights()
    {
        QFETCH(int, rank);
        QFETCH(bool, printerEnabled);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        userRank = rank;
        QVERIFY(QMetaObject::invokeMethod(&w, "updateMenuByRank", Qt::DirectConnection));
        QCOMPARE(w.wgtMenus->actSetDefultPrint->isEnabled(), printerEnabled);
        // The charging centre is for cashiers and above, as the receipt printer setting is.
        QCOMPARE(w.wgtMenus->moneyCentreAct->isEnabled(), printerEnabled);
        QToolBar *fee = w.findChild<QToolBar *>(QStringLiteral("feeToolBar"));
        QWidget *button = fee->widgetForAction(w.wgtMenus->moneyCentreAct);
        QVERIFY(button && button->isEnabled() == printerEnabled);
    }

    // 收费中心 opens the charging centre on the current site, capped to 1360 x 610; its exit
    // button closes the sub-window.
    void moneyCentreFromTheHub()
    {
        SiteFixture site(QStringLiteral("hub"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        closeLogin(w);
        // The area's size comes from the window's layout (the opening handles events, the
        // layout's among them).
        w.showNormal();
        w.resize(1700, 1100);
        QTRY_VERIFY(w.mdi()->width() >= 1600 && w.mdi()->height() >= 900);
        QMdiSubWindow *sub = MainWindowTest::openFromMenu(w, QStringLiteral("收费中心"));
        QVERIFY(sub);
        auto *centre = qobject_cast<WgtMoneyCenter *>(sub->widget());
        QVERIFY(centre);
        QCOMPARE(centre->windowTitle(), QStringLiteral("收费中心"));
        QCOMPARE(sub->size(), QSize(1360, 610));
        QVERIFY(centre->currentFrame);
        centre->pbExit->click();
        QTRY_COMPARE(w.mdi()->subWindowList().contains(sub), false);
        QCOMPARE(boxes.count(), 0);
    }

    // Every trigger opens a new sub-window of its own, titled and iconed after the action.
    void twoTriggersTwoWindows()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        closeLogin(w);
        userRank = 103;
        QVERIFY(QMetaObject::invokeMethod(&w, "updateMenuByRank", Qt::DirectConnection));
        QAction *a = w.wgtMenus->actSetDefultPrint;
        QVERIFY(a->isEnabled());
        const int before = w.mdi()->subWindowList().size();
        a->trigger();
        a->trigger();
        const QList<QMdiSubWindow *> subs = w.mdi()->subWindowList();
        QCOMPARE(subs.size(), before + 2);
        QVERIFY(subs.at(before)->widget() != subs.at(before + 1)->widget());
        for (QMdiSubWindow *sub : subs.mid(before)) {
            QCOMPARE(sub->widget()->windowTitle(), QStringLiteral("设置缺省收费打印机"));
            QCOMPARE(sub->windowIcon().pixmap(16).toImage(), a->icon().pixmap(16).toImage());
            QVERIFY(sub->isVisible());
        }
    }

    // Cap sizes give way to a small area, exact sizes do not; centred windows sit 50 px above the
    // middle and never at negative coordinates; uncentred ones keep the area's own placement.
    void placement_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("pos");   // where centring puts it
        QTest::addColumn<bool>("centred");
        QTest::newRow("cap on a small area") << "viewAttentionAct" << QSize(800, 500) << QSize(800, 500) << QPoint(0, 0) << true;
        QTest::newRow("cap on a large area") << "viewAttentionAct" << QSize(1600, 900) << QSize(1000, 600) << QPoint(300, 100) << true;
        QTest::newRow("cap in one direction") << "viewWorkListAct" << QSize(1000, 900) << QSize(1000, 600) << QPoint(0, 100) << true;
        QTest::newRow("exact beyond the area") << "metersImportAct" << QSize(800, 400) << QSize(990, 500) << QPoint(0, 0) << true;
        QTest::newRow("exact inside the area") << "viewPrechargeAct" << QSize(1600, 900) << QSize(950, 500) << QPoint(325, 150) << true;
        QTest::newRow("cap, not centred") << "viewPauseListAct" << QSize(1600, 900) << QSize(1070, 550)
                                          << QPoint(265, 125) << false;
    }
    void placement()
    {
        QFETCH(QString, action);
        QFETCH(QSize, area);
        QFETCH(QSize, size);
        QFETCH(QPoint, pos);
        QFETCH(bool, centred);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        closeLogin(w);
        w.mdi()->resize(area);
        QAction *a = w.wgtMenus->findChild<QAction *>(action);
        QVERIFY(a);
        // A stand-in screen, placed by the rule of the action.
        auto *screen = new QWidget;
        const WgtMenus::Placement rule = WgtMenus::placementFor(a);
        QMdiSubWindow *sub = w.wgtMenus->openScreen(screen, a, rule);
        QCOMPARE(sub->size(), size);
        QCOMPARE(screen->windowTitle(), a->text());
        QCOMPARE(sub->pos() == pos, centred);
    }

    // 房产入住登记 without a selected site: the warning, and nothing opens.
    void realtyRegistWithoutSite()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        closeLogin(w);
        siteDb.clear();
        const int before = w.mdi()->subWindowList().size();
        QVERIFY(QMetaObject::invokeMethod(w.wgtMenus, "realtyRegist", Qt::DirectConnection));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QCOMPARE(boxes.last().text, QStringLiteral("目前尚没有选择小区，无法办理入住登记！"));
        QCOMPARE(boxes.last().icon, QMessageBox::Warning);
        QCOMPARE(w.mdi()->subWindowList().size(), before);
    }
};

VARNEK_TEST_MAIN(TestMenus)
#include "tst_menus.moc"
