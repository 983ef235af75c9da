// The meter screens opened from the menu as a user would: 抄表计费 opens the reading screen with
// the first meter kind chosen and loaded, 仪表管理 the meter management; both are enabled for a
// site cashier. With VARNEK_SCREENSHOT_DIR set the main window is saved as pictures.
#include "../meters/meterviewseed.h"
#include "mainwindowtest.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "meters/readingbook.h"
#include "meters/wgtmanagemeters.h"
#include "meters/wgtreadmeters.h"
#include "meters/wgtmeterbook.h"
#include "meters/wgtmetersimport.h"
#include "meters/wgtsummetersused.h"
#include "meters/wgtviewmeterbalanceyear.h"
#include "meters/wgtviewmeterchanged.h"
#include "meters/wgtviewmeterdata.h"
#include "printing/printseam.h"
#include "shell/mainwindow.h"
#include "shell/wgtmenus.h"

#include <QComboBox>
#include <QDateEdit>
#include <QTableView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>

class TestMeterMenus : public QObject
{
    Q_OBJECT

    void screenshot(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VARNEK_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(200);
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private slots:
    void initTestCase()
    {
        PrintSeam::setPrinterList({QStringLiteral("收据打印机")}, QStringLiteral("收据打印机"));
    }

    void readingAndManagementFromTheMenu()
    {
        SeededSite site(QStringLiteral("mn"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(MeterSeed::extend(site), qPrintable(site.error()));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        w.resize(1400, 860);
        w.show();
        MainWindowTest::closeLogin(w);
        userRank = 103;
        QVERIFY(QMetaObject::invokeMethod(&w, "updateMenuByRank", Qt::DirectConnection));
        QVERIFY(w.wgtMenus->readMetersAct->isEnabled());
        QVERIFY(w.wgtMenus->metersManageAct->isEnabled());

        w.wgtMenus->readMetersAct->trigger();
        auto *reading = w.findChild<WgtReadMeters *>();
        QVERIFY(reading);
        QCOMPARE(reading->windowTitle(), QStringLiteral("抄表计费"));
        QVERIFY(reading->curRadio && reading->curRadio->isChecked());
        QCOMPARE(reading->dateEdit->date(), QDate(2026, 3, 28));
        // The reader goes back to the last reading day and enters this month's readings.
        reading->dateEdit->setDate(QDate(2026, 2, 28));
        QCOMPARE(reading->tableWgt->rowCount(), 4);
        screenshot(&w, QStringLiteral("menu-readmeters"));

        w.wgtMenus->metersManageAct->trigger();
        auto *manage = w.findChild<WgtManageMeters *>();
        QVERIFY(manage);
        QCOMPARE(manage->windowTitle(), QStringLiteral("仪表管理"));
        w.mdi()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(manage->parentWidget()));
        manage->lineRealCode->setText(QStringLiteral("1-7-0702"));
        manage->lineRealCode->setModified(true);
        emit manage->lineRealCode->editingFinished();
        QCOMPARE(manage->lineWayCharge->text(), QStringLiteral("更换"));
        QCOMPARE(manage->pbChange->text(), QStringLiteral("删除更换(&C)"));
        screenshot(&w, QStringLiteral("menu-managemeters"));
        QCOMPARE(boxes.count(), 0);
    }

    // A meter fee set up while the program runs reaches the meter screens and the charging
    // centre at their next opening, without a new login.
    void feeTypesOfTheSessionReachTheScreens()
    {
        SeededSite site(QStringLiteral("mf"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        w.resize(1400, 860);
        w.show();
        MainWindowTest::closeLogin(w);
        QVERIFY(site.reopenDefault());   // the abandoned login closed it
        userRank = 103;
        QVERIFY(QMetaObject::invokeMethod(&w, "updateMenuByRank", Qt::DirectConnection));
        WgtMenus *menus = w.wgtMenus;
        QVERIFY(meterFeeMap.contains(QStringLiteral("水表")));
        menus->sumMetersUsedAct->trigger();
        auto *sum = w.findChild<WgtSumMetersUsed *>();
        QVERIFY(sum);
        QCOMPARE(sum->cbxMeter->findText(QStringLiteral("燃气表")), -1);
        sum->parentWidget()->close();
        delete sum->parentWidget();

        QVERIFY2(site.insert("feetype", {{"费用名称", "燃气费"}, {"计费方式", "仪表"}, {"仪表名称", "燃气表"},
                                         {"收取方式", "柜台收费"}, {"启用", "Y"}, {"顺序", 9},
                                         {"费用性质", "常规"}, {"保留小数", 2}, {"计量单位", "方"}}),
                 qPrintable(site.error()));
        menus->sumMetersUsedAct->trigger();
        sum = w.findChild<WgtSumMetersUsed *>();
        QVERIFY(sum);
        QVERIFY(sum->cbxMeter->findText(QStringLiteral("燃气表")) >= 0);
        menus->moneyCentreAct->trigger();
        QCOMPARE(meterFeeMap.value(QStringLiteral("燃气表")), QStringLiteral("燃气费"));
        QCOMPARE(boxes.count(), 0);
    }

    void importBookAndViewsFromTheMenu()
    {
        SeededSite site(QStringLiteral("mv"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(ViewSeed::extend(site), qPrintable(site.error()));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        w.resize(1400, 860);
        w.show();
        MainWindowTest::closeLogin(w);
        userRank = 103;
        QVERIFY(QMetaObject::invokeMethod(&w, "updateMenuByRank", Qt::DirectConnection));
        WgtMenus *menus = w.wgtMenus;
        for (QAction *a : {menus->metersImportAct, menus->meterBookMakeAct, menus->sumMetersUsedAct,
                           menus->viewMeterDataAct, menus->viewYearMeterBalanceAct, menus->viewMeterChangedAct})
            QVERIFY2(a->isEnabled(), qPrintable(a->text()));

        menus->metersImportAct->trigger();
        auto *import = w.findChild<WgtMetersImport *>();
        QVERIFY(import);
        QCOMPARE(import->windowTitle(), QStringLiteral("仪表初始批量导入"));
        QCOMPARE(import->parentWidget()->size(), QSize(990, 500));
        screenshot(&w, QStringLiteral("menu-metersimport"));
        import->parentWidget()->close();

        menus->meterBookMakeAct->trigger();
        auto *book = w.findChild<WgtMeterBook *>();
        QVERIFY(book);
        book->dateEnd->setDate(QDate(2026, 2, 28));
        QTest::mouseClick(book->pbMake, Qt::LeftButton);
        QCOMPARE(book->tableView->model()->rowCount(), 10);
        screenshot(&w, QStringLiteral("menu-meterbook"));
        book->parentWidget()->close();

        menus->viewMeterDataAct->trigger();
        auto *data = w.findChild<WgtViewMeterData *>();
        QVERIFY(data);
        data->chbDate->setChecked(false);
        QTest::mouseClick(data->pbView, Qt::LeftButton);
        QVERIFY(data->tableView->model()->rowCount() > 0);
        screenshot(&w, QStringLiteral("menu-meterdata"));
        data->parentWidget()->close();

        menus->viewYearMeterBalanceAct->trigger();
        auto *year = w.findChild<WgtViewMeterBalanceYear *>();
        QVERIFY(year);
        year->cbxMeterName->setCurrentText(QStringLiteral("电表"));
        QTest::mouseClick(year->pbView, Qt::LeftButton);
        QCOMPARE(year->tableWgt->rowCount(), 3);
        screenshot(&w, QStringLiteral("menu-meteryear"));
        year->parentWidget()->close();

        // The summary's 浏览换表 opens the change list preset to its meter and period, not run.
        menus->sumMetersUsedAct->trigger();
        auto *summary = w.findChild<WgtSumMetersUsed *>();
        QVERIFY(summary);
        summary->cbxMeter->setCurrentText(QStringLiteral("水表"));
        summary->date1->setDate(QDate(2026, 1, 1));
        summary->date2->setDate(QDate(2026, 3, 31));
        QTest::mouseClick(summary->pbSum, Qt::LeftButton);
        screenshot(&w, QStringLiteral("menu-summetersused"));
        QTest::mouseClick(summary->pbViewChanged, Qt::LeftButton);
        auto *changed = w.findChild<WgtViewMeterChanged *>();
        QVERIFY(changed);
        QCOMPARE(changed->windowTitle(), QStringLiteral("浏览仪表更换记录"));
        QCOMPARE(changed->cbxMeter->currentText(), QStringLiteral("水表"));
        QCOMPARE(changed->date1->date(), QDate(2026, 1, 1));
        QCOMPARE(changed->date2->date(), QDate(2026, 3, 31));
        QVERIFY(!changed->tableView->model() || changed->tableView->model()->rowCount() == 0);
        QTest::mouseClick(changed->pbViewChanged, Qt::LeftButton);
        QCOMPARE(changed->tableView->model()->rowCount(), 2);
        screenshot(&w, QStringLiteral("menu-meterchanged"));
        changed->parentWidget()->close();
        summary->parentWidget()->close();

        // A meter name the list does not have selects nothing, and the list stays empty.
        QVERIFY(QMetaObject::invokeMethod(menus, "viewMeterChanged", Qt::DirectConnection,
                                          Q_ARG(QString, QStringLiteral("煤气表")), Q_ARG(QString, QString()),
                                          Q_ARG(QString, QString())));
        WgtViewMeterChanged *preset = nullptr;
        for (WgtViewMeterChanged *c : w.findChildren<WgtViewMeterChanged *>())
            if (c != changed)
                preset = c;
        QVERIFY(preset);
        changed = preset;
        QCOMPARE(changed->cbxMeter->currentIndex(), -1);
        QTest::mouseClick(changed->pbViewChanged, Qt::LeftButton);
        QCOMPARE(changed->tableView->model()->rowCount(), 0);
        QCOMPARE(boxes.count(), 0);
    }
};

VARNEK_TEST_MAIN(TestMeterMenus)
#include "tst_metermenus.moc"
