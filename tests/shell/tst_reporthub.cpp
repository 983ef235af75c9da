// The menu entries of the account reports open their views on the current site (and the two
// log entries the site's and the company's log), titled after the entry.
#include "mainwindowtest.h"
#include "reportsite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "reports/wgtviewattention.h"
#include "reports/wgtviewdeposit.h"
#include "reports/wgtviewfeeinfo.h"
#include "reports/wgtviewlog.h"
#include "reports/wgtviewprecharge.h"
#include "reports/wgtviewprogress.h"
#include "reports/wgtviewpublicity.h"
#include "shell/mainwindow.h"

#include <QMdiSubWindow>
#include <QtTest>

class TestReportHub : public QObject
{
    Q_OBJECT

private slots:
    void entries()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        ReportSite site;
        QVERIFY2(site.built(), qPrintable(site.error() + site.buildError()));
        // The globals are saved before the main window is built and its login closed, and put back
        // afterwards, so the views open on this fixture's company and site databases whatever
        // those steps left in them.
        const QString company = companyDb;
        const QString siteName = siteDb;
        MainWindow w;
        MainWindowTest::closeLogin(w);
        companyDb = company;
        siteDb = siteName;
        // Sets the rank that the menu entries are checked against before they can be opened.
        userRank = 102;
        w.resize(1600, 1000);

        struct Entry { const char *text; const char *className; };
        // Each pair holds a menu text and the widget class it must open. The sub-window's title
        // must equal that same text.
        const Entry entries[] = {{"浏览预存费用", "WgtViewPrecharge"}, {"查询押金", "WgtViewDeposit"},
                                 {"欠费提醒", "WgtViewAttention"}, {"当月水电费公示", "WgtViewPublicity"},
                                 {"浏览年度分月（按户/面积）常规收费", "WgtViewFeeInfo"},
                                 {"工作进度图表", "WgtViewProgress"}};
        for (const Entry &e : entries) {
            const QString text = QString::fromUtf8(e.text);
            QMdiSubWindow *sub = MainWindowTest::openFromMenu(w, text);
            QVERIFY2(sub, e.text);
            // QCOMPARE on two const char pointers compares the strings, not the addresses.
            QCOMPARE(sub->widget()->metaObject()->className(), e.className);
            QCOMPARE(sub->widget()->windowTitle(), text);
        }
        // subWindowList() lists in creation order by default, so the first sub-window is the
        // precharge view opened by the first entry.
        auto *precharge = qobject_cast<WgtViewPrecharge *>(w.mdi()->subWindowList().first()->widget());
        QVERIFY(precharge);
        QCOMPARE(precharge->cbxType->count(), 2);

        QMdiSubWindow *siteLog = MainWindowTest::openFromMenu(w, QStringLiteral("浏览小区日志"));
        QVERIFY(siteLog);
        // The site log reads the site database and the company log reads the company database,
        // taken from the values saved before login.
        QCOMPARE(qobject_cast<WgtViewLog *>(siteLog->widget())->database, siteName);
        QMdiSubWindow *companyLog = MainWindowTest::openFromMenu(w, QStringLiteral("浏览管理公司日志"));
        QVERIFY(companyLog);
        QCOMPARE(qobject_cast<WgtViewLog *>(companyLog->widget())->database, company);
        // Opening every entry must not have raised a single message box.
        QCOMPARE(boxes.count(), 0);
        w.mdi()->closeAllSubWindows();
    }
};

VARNEK_TEST_MAIN(TestReportHub)
#include "tst_reporthub.moc"
