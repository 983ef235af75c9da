// The meter screens opened from the menu as a user would: 抄表计费 opens the reading screen with
// the first meter kind chosen and loaded, 仪表管理 the meter management; both are enabled for a
// site cashier. With VARNEK_SCREENSHOT_DIR set the main window is saved as pictures.
#include "../meters/meterseed.h"
#include "mainwindowtest.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "meters/readingbook.h"
#include "meters/wgtmanagemeters.h"
#include "meters/wgtreadmeters.h"
#include "printing/printseam.h"
#include "shell/mainwindow.h"
#include "shell/wgtmenus.h"

#include <QDateEdit>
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
};

VARNEK_TEST_MAIN(TestMeterMenus)
#include "tst_metermenus.moc"
