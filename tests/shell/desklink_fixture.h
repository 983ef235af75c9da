#pragma once
// A desk over a link with a delay of its own (tests/support's link proxy): the main window
// logged in to a seeded site (an agent fee, a suspension list) whose connection passes the
// proxy, and what the tests of the desk's operations measure and drive with it. Each user action
// runs as the event loop runs a user's click: in an event of its own.
#include "linkproxy.h"
#include "mainwindowtest.h"
#include "seededsite.h"
#include "testenv.h"
#include "waitwatch.h"

#include "charging/clsmoneyfrm.h"
#include "charging/wgtmoneycenter.h"
#include "connection/dbsession.h"
#include "foundation/appstate.h"
#include "printing/printseam.h"
#include "shell/mainwindow.h"

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace DeskLink {

// The longest the GUI thread may go without an event in an operation (the quiet quarter second,
// with room for the program's own work between two waits), and when the window is up at the
// latest (a second of the operation, with the same room). Both count the GUI thread's own time:
// its waits for a processor on a busy machine are the machine's (waitwatch.h, threadclock.h).
constexpr qint64 operationStallBoundMs = 600;
constexpr qint64 windowShownByMs = 1500;

// What one action cost the waiting user.
struct Measured
{
    qint64 tookMs = 0;
    qint64 tookOwnMs = 0;          // less the GUI thread's waits for a processor
    qint64 longestStallMs = 0;     // the GUI thread's own time
    qint64 windowShownAtMs = -1;   // -1: no window
    qint64 windowShownOwnAtMs = -1;
    QString windowText;
};

// Runs `action` as the event loop runs a user's click or key: in an event of its own.
inline void asAnEvent(const std::function<void()> &action)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&]() {
        action();
        loop.quit();
    });
    loop.exec();
}

inline Measured measure(const std::function<void()> &action)
{
    GuiStallProbe stall;
    WaitWindowWatch window;
    ThreadClock took;
    asAnEvent(action);
    Measured m;
    m.tookMs = took.wallMs();
    m.tookOwnMs = took.ownMs();
    m.longestStallMs = stall.longestMs();
    m.windowShownAtMs = window.wasShown() ? window.firstShownMs : -1;
    m.windowShownOwnAtMs = window.wasShown() ? window.firstShownOwnMs : -1;
    m.windowText = window.text;
    return m;
}

// The GUI thread handled events all along; an action that lasted beyond the window's second
// showed it in time, naming the operation. Empty when so.
inline QString operationFault(const Measured &m, const QString &name)
{
    if (m.longestStallMs >= operationStallBoundMs)
        return QStringLiteral("no event for %1 ms (of %2 ms)").arg(m.longestStallMs).arg(m.tookMs);
    if (m.tookOwnMs >= windowShownByMs
        && (m.windowShownAtMs < 0 || m.windowShownOwnAtMs >= windowShownByMs || !m.windowText.contains(name)))
        return QStringLiteral("%1 ms (%2 ms of its own) without the window naming %3 (shown at %4 ms, %5 ms of its own: %6)")
            .arg(m.tookMs)
            .arg(m.tookOwnMs)
            .arg(name)
            .arg(m.windowShownAtMs)
            .arg(m.windowShownOwnAtMs)
            .arg(m.windowText);
    return QString();
}

// What a frame shows: its owner and number, the rows of its item table, the texts of its fields.
inline QStringList frameState(const ClsMoneyFrm *frame)
{
    QStringList state{frame->labRealInfo->text(), frame->labLSH->text()};
    if (const QTableWidget *t = frame->tableWgtFee) {
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < t->columnCount(); ++c)
                row << (t->item(r, c) ? t->item(r, c)->text() : QString());
            state << row.join(QLatin1Char('|'));
        }
    }
    for (const QLineEdit *l : frame->findChildren<QLineEdit *>())
        if (!l->objectName().isEmpty() && !l->objectName().startsWith(QLatin1String("qt_")))
            state << l->objectName() + QLatin1Char('=') + l->text();
    return state;
}

inline int treeLeaves(const QTreeWidget *tree)
{
    int n = 0;
    std::function<void(const QTreeWidgetItem *)> count = [&](const QTreeWidgetItem *item) {
        if (item->childCount() == 0)
            ++n;
        for (int i = 0; i < item->childCount(); ++i)
            count(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        count(tree->topLevelItem(i));
    return n;
}

// The desk: the main window on the seeded site through the link proxy.
class Desk
{
public:
    std::unique_ptr<TempWorkDir> dir;
    std::unique_ptr<SeededSite> site;
    std::unique_ptr<LinkProxy> link;
    std::unique_ptr<MainWindow> w;
    QString company, siteDatabase;

    // For initTestCase: the site, the main window logged in to it through the proxy.
    void start()
    {
        PrintSeam::setPrinterList({QStringLiteral("收据打印机")}, QStringLiteral("收据打印机"));
        dir.reset(new TempWorkDir);
        site.reset(new SeededSite(QStringLiteral("dl")));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        // An agent fee (代收) and a suspension list: every business type and every window has
        // what it shows.
        QVERIFY(site->insert("feetype", {{"费用名称", "有线电视"}, {"计费方式", "按户"}, {"启用", "Y"}, {"顺序", 9},
                                         {"费用性质", "代收"}, {"保留小数", 2}, {"缺省数量", 1}}));
        QVERIFY(site->insert("feerate", {{"费用名称", "有线电视"}, {"房产类型", "住宅"}, {"要求楼层", 0},
                                         {"日期", "2020-01-01"}, {"费率", "300.000"}}));
        QVERIFY(site->setVariable(QStringLiteral("小区名称"), QStringLiteral("慢网小区")));
        QVERIFY2(site->addPauseList(), qPrintable(site->error()));
        company = site->companyDb();
        siteDatabase = site->siteDb();
        const QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        link.reset(new LinkProxy(db.hostName(), db.port()));
        QVERIFY(link->start());
        startWindow();
    }

    // The main window, logged in to the site through the proxy (again, after a case ended the
    // program's window).
    void startWindow()
    {
        w.reset(new MainWindow);
        MainWindowTest::closeLogin(*w);
        QVERIFY(site->reopenDefault());
        QSqlDatabase d = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        d.close();
        d.setPort(link->port());
        QVERIFY(DbSession::open(d));
        w->showNormal();
        w->resize(1700, 1100);
        QTRY_VERIFY(w->mdi()->width() >= 1400);
        MsgBoxRecorder boxes;
        selectSiteAsAtLogin();
        QCOMPARE(siteDb, siteDatabase);
    }

    // For cleanupTestCase.
    void stop()
    {
        if (w)
            closeAll();
        w.reset();
        link.reset();
        site.reset();
        dir.reset();
    }

    // For init: the link passes everything at once, the user a site cashier of the site.
    void beginCase()
    {
        link->release();
        link->setDelayMs(0);
        link->setMode(LinkProxy::Mode::Forward);
        DbWait::takeStopped();
        companyDb = company;
        siteDb = siteDatabase;
        userRank = 102;
        hasPauseList = true;
    }

    // For cleanup: no window open, a session given up by the case replaced.
    void endCase()
    {
        link->release();
        link->setDelayMs(0);
        link->setMode(LinkProxy::Mode::Forward);
        closeAll();
        MsgBoxRecorder boxes;
        DbSession::ensureDefault();
        // A case that closed the connection leaves it open again for the next one.
        QSqlDatabase d = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        if (!d.isOpen())
            DbSession::open(d);
    }

    // The site's selection as the login makes it: the companies and sites read, the first site
    // opened.
    void selectSiteAsAtLogin()
    {
        companyDb = company;
        siteDb.clear();
        userRank = 1;
        asAnEvent([this]() { QVERIFY(QMetaObject::invokeMethod(w.get(), "afterLogin")); });
    }

    QMdiSubWindow *open(const QString &entry)
    {
        QMdiSubWindow *sub = nullptr;
        asAnEvent([&]() { sub = MainWindowTest::openFromMenu(*w, entry); });
        return sub;
    }

    void closeAll()
    {
        MsgBoxRecorder boxes;
        w->mdi()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The charging centre with the frame of a business type.
    WgtMoneyCenter *openCentre(const QString &mode)
    {
        QMdiSubWindow *sub = open(QStringLiteral("收费中心"));
        auto *centre = sub ? qobject_cast<WgtMoneyCenter *>(sub->widget()) : nullptr;
        if (!centre)
            return nullptr;
        for (QRadioButton *r : {centre->radioFee, centre->radioAgent, centre->radioPrecharge, centre->radioDepositIn})
            if (r->text() == mode)
                asAnEvent([r]() { r->setChecked(true); });
        return centre->currentFrame && centre->currentFrame->modeName == mode ? centre : nullptr;
    }

    static void enterCode(WgtMoneyCenter *centre, const QString &code)
    {
        asAnEvent([&]() {
            centre->lineRealCode->setText(code);
            centre->lineRealCode->setModified(true);
            emit centre->lineRealCode->editingFinished();
        });
    }

    static void add(WgtMoneyCenter *centre)
    {
        asAnEvent([centre]() { centre->pbAdd->click(); });
    }

    static void cancel(WgtMoneyCenter *centre)
    {
        asAnEvent([centre]() { centre->pbCanc->click(); });
    }
};

// The business types with a property whose load reads the most.
inline void addFrameCases()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("code");
    QTest::newRow("收费") << QStringLiteral("收费") << Seed::flatWithBusiness;
    QTest::newRow("代收") << QStringLiteral("代收") << Seed::flatWithMeters;
    QTest::newRow("预存") << QStringLiteral("预存") << Seed::flatWithMeters;
    QTest::newRow("押收") << QStringLiteral("押收") << Seed::flatWithMeters;
}

} // namespace DeskLink
