// Every user action of the desk is an operation for the waiting user, over a link with 120 and
// 200 ms round trips: a frame's load by 办理, the site's selection after the login, the opening of
// every window of the menus. Each keeps the GUI thread handling events at least every quarter
// second (the longest time without an event is measured), and from a second on the wait window
// names it. And with the server out of reach no window opens half-read: 收费中心 (F3) and 抄表计费
// say why they did not open, and open whole once the server is back; every window of the menus,
// opened after an earlier refusal however the session went, says why in one box.
#include "desklink_fixture.h"

#include "meters/wgtreadmeters.h"
#include "connection/sqlnames.h"
#include "reports/wgtviewworklist.h"

#include <QAction>
#include <QDateEdit>
#include <QMenu>
#include <QMenuBar>

namespace tst_deskoperations {

using namespace DeskLink;

// The menu entries that open a window: the main window's own and the menu hub's.
const char *const windowEntries[] = {
    "备份数据", "清理当前小区数据、日志", "管理设置当前小区", "浏览小区日志", "浏览管理公司日志", "用户修改密码", "管理用户",
    "关于当前小区",
    // 统计查询
    "浏览业务台账", "浏览现金流水账", "浏览年度分月（按户/面积）常规收费", "浏览年度分月按表收费", "浏览仪表数据", "欠费提醒",
    "统计仪表用量", "浏览仪表更换记录", "当月水电费公示", "工作进度图表", "浏览预存费用", "查询押金", "浏览暂停记录",
    "房产信息查询",
    // 客户中心
    "收费中心", "抄表计费", "房产入住登记", "房产信息批量导入", "房产暂停与恢复", "客户信息变更", "银行代收按户开关", "仪表管理",
    "仪表初始批量导入",
    // 内部管理
    "房产类型管理", "费用类型管理", "收费标准管理", "优惠活动管理", "生成年度抄表本", "设置缺省收费打印机", "数据修改工具",
};

QStringList meterKinds(const QWidget *screen)
{
    QStringList kinds;
    for (const QRadioButton *r : screen->findChildren<QRadioButton *>())
        kinds << r->text();
    return kinds;
}

class TestDeskOperations : public QObject
{
    Q_OBJECT

    Desk m_desk;

private slots:
    void initTestCase() { m_desk.start(); }
    void cleanupTestCase() { m_desk.stop(); }
    void init() { m_desk.beginCase(); }
    void cleanup() { m_desk.endCase(); }

    // ---- a frame's load ----

    // 办理 loads the property into the frame of each business type: the rows are those of the
    // same load over a link without delay, the GUI thread handles events all along, and from a
    // second on the window names the load.
    void frameLoads_data() { addFrameCases(); }
    void frameLoads()
    {
        QFETCH(QString, mode);
        QFETCH(QString, code);
        MsgBoxRecorder boxes;
        WgtMoneyCenter *centre = m_desk.openCentre(mode);
        QVERIFY(centre);
        Desk::enterCode(centre, code);
        Desk::add(centre);
        const QStringList loaded = frameState(centre->currentFrame);
        QCOMPARE(centre->status, 1);
        Desk::cancel(centre);
        for (int delayMs : {60, 100}) {
            m_desk.link->setDelayMs(delayMs);
            const Measured m = measure([centre]() { centre->pbAdd->click(); });
            m_desk.link->setDelayMs(0);
            qInfo("%s over %d ms round trips: %lld ms, longest GUI stall %lld ms, window at %lld ms", qPrintable(mode),
                  2 * delayMs, m.tookMs, m.longestStallMs, m.windowShownAtMs);
            const QString fault = operationFault(m, QStringLiteral("办理“%1”").arg(mode));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
            QCOMPARE(frameState(centre->currentFrame), loaded);
            QCOMPARE(centre->status, 1);
            Desk::cancel(centre);
        }
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
    }

    // ---- the site's selection ----

    // The site's selection after the login (the companies, the sites, the site's settings, the
    // work date, the desk's unsettled businesses) over a slow link: events all along, the window
    // from a second on, naming the site being selected or the companies and sites being read.
    void siteSelection_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::newRow("120 ms") << 60;
        QTest::newRow("200 ms") << 100;
    }
    void siteSelection()
    {
        QFETCH(int, delayMs);
        MsgBoxRecorder boxes;
        m_desk.link->setDelayMs(delayMs);
        const Measured m = measure([this]() { m_desk.selectSiteAsAtLogin(); });
        m_desk.link->setDelayMs(0);
        qInfo("the site's selection over %d ms round trips: %lld ms, longest GUI stall %lld ms, window at %lld ms",
              2 * delayMs, m.tookMs, m.longestStallMs, m.windowShownAtMs);
        const QString fault = operationFault(m, QStringLiteral("小区"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(siteDb, m_desk.siteDatabase);
        QCOMPARE(siteName, QStringLiteral("慢网小区"));
    }

    // ---- windows ----

    // Every window of the menus opens over a slow link as one operation: events all along, the
    // window from a second on naming the opening.
    void windowOpenings_data()
    {
        QTest::addColumn<QString>("entry");
        for (const char *entry : windowEntries)
            QTest::newRow(entry) << QString::fromUtf8(entry);
    }
    void windowOpenings()
    {
        QFETCH(QString, entry);
        MsgBoxRecorder boxes;
        m_desk.link->setDelayMs(60);
        QMdiSubWindow *sub = nullptr;
        const Measured m = measure([&]() { sub = MainWindowTest::openFromMenu(*m_desk.w, entry); });
        m_desk.link->setDelayMs(0);
        qInfo("%s over 120 ms round trips: %lld ms, longest GUI stall %lld ms, window at %lld ms", qPrintable(entry),
              m.tookMs, m.longestStallMs, m.windowShownAtMs);
        QVERIFY2(sub, qPrintable(boxes.texts().join('\n')));
        const QString fault = operationFault(m, QStringLiteral("打开“%1”").arg(entry));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // ---- windows opened while the server is out of reach ----

    // The server cannot be reached (every connection is dropped and every new one closed at
    // once). F3 (收费中心's action) and 抄表计费 do not open, and one box says so and why; no
    // other window that reads from the server opens either. Once the server is back, 收费中心
    // opens with its property tree and every business type and 代收 loads a property, and
    // 抄表计费 offers its meters with the proposed date, and 录入 lists them.
    void windowsOpenedWhileTheServerIsDown()
    {
        MsgBoxRecorder boxes;
        // As they open with the server there.
        WgtMoneyCenter *centre = m_desk.openCentre(QStringLiteral("代收"));
        QVERIFY(centre);
        const int leaves = treeLeaves(centre->treeWgt);
        QVERIFY(leaves >= 4);
        QMdiSubWindow *readings = m_desk.open(QStringLiteral("抄表计费"));
        QVERIFY(readings);
        const QStringList kinds = meterKinds(readings->widget());
        QVERIFY(kinds.contains(QStringLiteral("水表")) && kinds.contains(QStringLiteral("电表")));
        const QDate proposed = qobject_cast<WgtReadMeters *>(readings->widget())->dateEdit->date();
        m_desk.closeAll();
        QVERIFY(boxes.count() == 0);

        m_desk.link->setMode(LinkProxy::Mode::CloseAtOnce);
        m_desk.link->cutAll();
        for (const QString &entry : {QStringLiteral("收费中心"), QStringLiteral("抄表计费")}) {
            boxes.clear();
            QVERIFY2(!m_desk.open(entry) && m_desk.w->mdi()->subWindowList().isEmpty(), qPrintable(entry));
            QCOMPARE(boxes.count(), 1);
            QVERIFY2(boxes.last().text.startsWith(QStringLiteral("“%1”没有打开").arg(entry))
                         && boxes.last().text.contains(DbSession::lostMessage()),
                     qPrintable(boxes.last().text));
        }
        // Every other window: only the receipt printer's setting, which reads nothing from the
        // server, opens.
        QStringList opened;
        for (const char *e : windowEntries) {
            const QString entry = QString::fromUtf8(e);
            if (m_desk.open(entry))
                opened << entry;
            m_desk.closeAll();
        }
        QCOMPARE(opened, QStringList{QStringLiteral("设置缺省收费打印机")});

        // The server is back.
        m_desk.link->setMode(LinkProxy::Mode::Forward);
        boxes.clear();
        centre = m_desk.openCentre(QStringLiteral("代收"));
        QVERIFY(centre);
        QCOMPARE(boxes.texts(), QStringList{DbSession::reconnectedMessage()});
        QCOMPARE(treeLeaves(centre->treeWgt), leaves);
        QVERIFY(centre->radioPrecharge->isVisibleTo(centre));
        Desk::enterCode(centre, Seed::flatWithMeters);
        Desk::add(centre);
        QCOMPARE(centre->status, 1);
        bool agentFee = false;
        for (int r = 0; r < centre->currentFrame->tableWgtFee->rowCount(); ++r)
            agentFee = agentFee || centre->currentFrame->cellText(r, 0) == QStringLiteral("有线电视");
        QVERIFY(agentFee);
        Desk::cancel(centre);
        readings = m_desk.open(QStringLiteral("抄表计费"));
        QVERIFY(readings);
        auto *reader = qobject_cast<WgtReadMeters *>(readings->widget());
        QCOMPARE(meterKinds(reader), kinds);
        QCOMPARE(reader->dateEdit->date(), proposed);
        QPushButton *entry = nullptr;
        for (QPushButton *b : reader->findChildren<QPushButton *>())
            if (b->text().startsWith(QStringLiteral("录")))
                entry = b;
        QVERIFY(entry);
        boxes.clear();
        asAnEvent([entry]() { entry->click(); });
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
        QVERIFY(reader->tableWgt->rowCount() > 0);
    }

    // Every window of the menus, opened one after the other once an earlier opening was refused,
    // however the session went: none opens (half-read: a list that could not be read shows as
    // "nothing there"), and each says why in one box of its own. Only the receipt printer's
    // setting, which reads nothing from the server, opens.
    void everyWindowAfterARefusal_data()
    {
        QTest::addColumn<QString>("how");
        // Every new connection closed at once: the first window is refused by its session check.
        QTest::newRow("server stopped") << QStringLiteral("stopped");
        // The server goes while the first window (房产入住登记) reads what it is built from.
        QTest::newRow("lost while a window read") << QStringLiteral("midway");
        // The server refuses every new login ("Too many connections").
        QTest::newRow("login refused") << QStringLiteral("refused");
        // The program's connection closed under the login (as the login window leaves it): a
        // statement would open it again by itself, telling nobody, and fail without a word.
        QTest::newRow("connection closed") << QStringLiteral("closed");
        // Each entry chosen from its menu, which checks the session as it opens.
        QTest::newRow("from the menus") << QStringLiteral("menus");
    }
    void everyWindowAfterARefusal()
    {
        QFETCH(QString, how);
        MsgBoxRecorder boxes;
        LinkProxy &link = *m_desk.link;
        const QString first = QStringLiteral("房产入住登记");
        if (how == QLatin1String("midway")) {
            // The window's check passes and its first read is held; the server goes meanwhile.
            link.holdAfter(1);
            QTimer cut;
            QObject::connect(&cut, &QTimer::timeout, [&link]() {
                if (!link.holding())
                    return;
                link.setMode(LinkProxy::Mode::CloseAtOnce);
                link.cutAll();
                link.release();
            });
            cut.start(10);
            QVERIFY(!m_desk.open(first));
            QCOMPARE(boxes.count(), 1);
            QVERIFY2(boxes.last().text.startsWith(QStringLiteral("“%1”没有打开：读取它的数据时与服务器的连接断开了").arg(first)),
                     qPrintable(boxes.last().text));
        } else {
            link.setMode(how == QLatin1String("refused") ? LinkProxy::Mode::TooManyConnections : LinkProxy::Mode::CloseAtOnce);
            link.cutAll();
            if (how == QLatin1String("closed"))
                QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();
        }
        if (how == QLatin1String("menus")) {
            // A menu opened and closed with nothing chosen says, once it has closed, that the
            // session could not be opened again.
            QMenu *menu = m_desk.w->findChild<QMenu *>(QStringLiteral("menuKHZX"));
            QVERIFY(menu);
            asAnEvent([menu]() {
                emit menu->aboutToShow();
                emit menu->aboutToHide();
            });
            QCoreApplication::processEvents();
            QCOMPARE(boxes.texts(), QStringList{DbSession::lostMessage()});
        }
        QStringList faults;
        for (const char *e : windowEntries) {
            const QString entry = QString::fromUtf8(e);
            if (entry == QStringLiteral("设置缺省收费打印机"))
                continue;
            boxes.clear();
            QMdiSubWindow *sub = nullptr;
            asAnEvent([&]() {
                if (how == QLatin1String("menus")) {
                    // As the mouse or the keys open the menu, and close it as they choose the
                    // entry.
                    for (QAction *bar : m_desk.w->menuBar()->actions())
                        if (bar->menu() && bar->menu()->actions().contains(m_desk.w->findAction(entry))) {
                            emit bar->menu()->aboutToShow();
                            emit bar->menu()->aboutToHide();
                        }
                }
                sub = MainWindowTest::openFromMenu(*m_desk.w, entry);
            });
            // Whatever the menu held is told once the entry has run.
            QCoreApplication::processEvents();
            const bool said = boxes.count() == 1 && boxes.last().text.startsWith(QStringLiteral("“%1”没有打开").arg(entry))
                              && boxes.last().text.contains(DbSession::lostMessage());
            if (sub || !m_desk.w->mdi()->subWindowList().isEmpty() || !said)
                faults << QStringLiteral("%1: %2, %3").arg(entry, sub ? QStringLiteral("opened") : QStringLiteral("not opened"),
                                                           boxes.texts().join(QStringLiteral(" | ")));
            m_desk.closeAll();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // ---- a window that goes over a slow link ----

    // The business ledger with its work tables filled by 查询, over a link with 200 ms round
    // trips: closed as windows are closed (and then left open as the program ends), it goes
    // without waiting for the server. A wait hands out events, and one that reached a widget
    // being destroyed crashed the program; not one event is handled while the window goes. Its
    // work tables are gone from the session all the same.
    void ledgerGoesWithoutWaiting()
    {
        MsgBoxRecorder boxes;
        const auto openLedger = [this]() -> QPair<QMdiSubWindow *, QString> {
            QMdiSubWindow *sub = m_desk.open(QStringLiteral("浏览业务台账"));
            auto *ledger = sub ? qobject_cast<WgtViewWorkList *>(sub->widget()) : nullptr;
            if (!ledger)
                return {nullptr, QString()};
            QPushButton *view = ledger->findChild<QPushButton *>(QStringLiteral("pbView"));
            if (!view)
                return {nullptr, QString()};
            asAnEvent([view]() { view->click(); });
            return {sub, ledger->workTableName()};
        };
        const auto tableThere = [](const QString &table) {
            QSqlQuery q;
            return q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdent(table)));
        };
        const QPair<QMdiSubWindow *, QString> ledger = openLedger();
        QVERIFY(ledger.first);
        QVERIFY(tableThere(ledger.second));

        m_desk.link->setDelayMs(100);
        int handled = 0;
        bool going = false;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&]() { handled += going ? 1 : 0; });
        tick.start(0);
        asAnEvent([&]() {
            going = true;
            ledger.first->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            going = false;
        });
        tick.stop();
        QCOMPARE(handled, 0);
        QVERIFY(m_desk.w->mdi()->subWindowList().isEmpty());
        m_desk.link->setDelayMs(0);
        QVERIFY(!tableThere(ledger.second));

        // The program ends with the ledger open.
        QVERIFY(openLedger().first);
        m_desk.link->setDelayMs(100);
        asAnEvent([this]() { m_desk.w.reset(); });
        m_desk.link->setDelayMs(0);
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
        m_desk.startWindow();
    }
};

} // namespace tst_deskoperations

VARNEK_TEST_MAIN(tst_deskoperations::TestDeskOperations)
#include "tst_deskoperations.moc"
