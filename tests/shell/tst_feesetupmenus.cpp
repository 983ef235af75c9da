// The menu hub opens the fee-setup screens and the property lists from their entries, each
// titled after its entry and sized by its rule.
#include "mainwindowtest.h"
#include "seededsite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "property/wgtmanagefeerate.h"
#include "property/wgtmanagefeetype.h"
#include "property/wgtturnonebankcharge.h"
#include "property/wgtviewrealties.h"
#include "shell/mainwindow.h"
#include "shell/wgtmenus.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

class TestFeeSetupMenus : public QObject
{
    Q_OBJECT

private slots:
    void entriesOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QSize>("size");    // on a 1600 x 900 area
        QTest::newRow("fee types") << "manageFeeTypeAct" << "WgtManageFeeType" << QSize(1250, 610);
        QTest::newRow("fee rates") << "manageFeeRateAct" << "WgtManageFeeRate" << QSize(880, 600);
        QTest::newRow("browser") << "viewRealtiesAct" << "WgtViewRealties" << QSize(1500, 600);
        QTest::newRow("bank switch") << "银行代收按户开关" << "WgtTurnOneBankCharge" << QSize(1000, 600);
    }
    void entriesOpenTheirScreens()
    {
        QFETCH(QString, action);
        QFETCH(QString, className);
        QFETCH(QSize, size);
        TempWorkDir dir;
        SeededSite site(QStringLiteral("fm"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        MainWindow w;
        MainWindowTest::closeLogin(w);
        QVERIFY(site.reopenDefault());   // the abandoned login closed it
        w.mdi()->resize(1600, 900);
        userRank = 102;
        QVERIFY(QMetaObject::invokeMethod(&w, "updateMenuByRank", Qt::DirectConnection));
        QAction *a = nullptr;
        for (QAction *candidate : w.wgtMenus->findChildren<QAction *>())
            if (candidate->objectName() == action || candidate->text() == action)
                a = candidate;
        QVERIFY(a);
        QVERIFY(a->isEnabled());
        const int before = w.mdi()->subWindowList().size();
        a->trigger();
        const QList<QMdiSubWindow *> subs = w.mdi()->subWindowList();
        QCOMPARE(subs.size(), before + 1);
        QWidget *screen = subs.last()->widget();
        QCOMPARE(QString::fromLatin1(screen->metaObject()->className()), className);
        QCOMPARE(screen->windowTitle(), a->text());
        QCOMPARE(subs.last()->size(), size);
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
    }
};

VARNEK_TEST_MAIN(TestFeeSetupMenus)
#include "tst_feesetupmenus.moc"
