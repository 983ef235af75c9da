// The business ledger's reads after its 查询 on one server: its rows numbered 1, 2, 3 … whatever
// the session's auto-increment steps (a node of a cluster steps by the cluster's size); the copy
// of every row equal to the ledger's statement as the table shows it; a copy that cannot read
// every row (the session replaced, the server no longer answering and the user stopping the
// wait, the connection cut) says so and leaves the clipboard alone; page reads and the copy are
// operations named after the window, the GUI thread handling events meanwhile; a page that
// cannot be read says why; 统计 after a renewal says to query again.
#include "killpoint.h"
#include "ledgersite.h"
#include "linkproxy.h"
#include "sitefixture.h"
#include "testdb.h"
#include "testenv.h"
#include "waitwatch.h"

#include "connection/dbsession.h"
#include "foundation/appstate.h"
#include "foundation/displayformat.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mytabletools.h"
#include "foundation/sessionmodels.h"
#include "foundation/waitwindow.h"
#include "printing/myprintframe.h"
#include "reports/pagedrowsmodel.h"
#include "reports/wgtviewworklist.h"
#include "reports/workledgersql.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>
#include <thread>

namespace tst_ledgerreads {

const int businesses = 300;
const QString before = QStringLiteral("复制之前粘贴板上的内容");

std::unique_ptr<WgtViewWorkList> queriedLedger(int pageRows)
{
    auto w = std::make_unique<WgtViewWorkList>(true, nullptr);
    w->setWindowTitle(QStringLiteral("浏览业务台账"));
    w->ledgerRows->pageRows = pageRows;
    w->resize(1200, 500);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    w->dateBox->dateFrom->setDate(QDate(2026, 1, 1));
    w->dateBox->dateTo->setDate(QDate(2026, 1, 31));
    w->pbViewClicked();
    return w;
}

QTableView *tableOf(WgtViewWorkList &w)
{
    return w.findChild<QTableView *>(QStringLiteral("tableView"));
}

// The ledger's statement over the window's work table, every row as the table shows it (money
// in yuan, blank zeros), one tab-separated line a row.
QStringList shownLines(WgtViewWorkList &w)
{
    MySqlQueryModel reference;
    reference.showZero = w.queryModel->showZero;
    reference.moneyColumns = w.queryModel->moneyColumns;
    reference.centsColumns = w.queryModel->centsColumns;
    const SqlStatement all = WorkLedgerSql::ledger(QStringLiteral("`%1`").arg(w.workTableName()), lshDateFormat, true, {});
    QSqlQuery q;
    q.prepare(all.sql);
    for (const QVariant &v : all.values)
        q.addBindValue(v);
    if (!q.exec())
        return {QStringLiteral("<error> ") + q.lastError().text()};
    reference.setQuery(q);
    while (reference.canFetchMore())
        reference.fetchMore();
    QStringList lines;
    for (int r = 0; r < reference.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < reference.columnCount(); ++c)
            cells << DisplayFormat::cellText(reference.index(r, c).data());
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines;
}

void copyAll(WgtViewWorkList &w)
{
    tableOf(w)->selectAll();
    w.tableTools->copyAct->trigger();
}

class TestLedgerReads : public QObject
{
    Q_OBJECT

    SiteFixture *site = nullptr;

    // The default connection through the link from now on; back to the server when it goes.
    struct Rerouted
    {
        LinkProxy link{TestDb::facts().host, TestDb::facts().port};
        int port = 0;
        bool ok = false;
        Rerouted()
        {
            QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
            port = db.port();
            if (!link.start())
                return;
            db.close();
            db.setPort(link.port());
            ok = DbSession::open(db);
        }
        ~Rerouted()
        {
            link.setDelayMs(0);
            QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
            db.close();
            db.setPort(port);
            DbSession::open(db);
        }
    };

private slots:
    void initTestCase()
    {
        site = new SiteFixture(QStringLiteral("lr"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        for (const QString &sql : LedgerSite::statements(businesses))
            QVERIFY2(site->exec(sql), qPrintable(site->error()));
    }
    void cleanupTestCase() { delete site; }
    void init() { QApplication::clipboard()->setText(before); }
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<MyPrintFrame *>(w))
                delete w;
        QVERIFY(site->reopenDefault());
    }

    // A server that steps AUTO_INCREMENT by 3 (a node of a three-node cluster, whichever its
    // offset) numbers the ledger's rows as one that steps by 1: as many rows as the ledger has,
    // each a business, read to the end as a user goes there and copied whole.
    void numberedWhateverTheServerSteps_data()
    {
        QTest::addColumn<int>("increment");
        QTest::addColumn<int>("offset");
        QTest::newRow("one server") << 1 << 1;
        QTest::newRow("first node of three") << 3 << 1;
        QTest::newRow("third node of three") << 3 << 3;
        QTest::newRow("second node of two") << 2 << 2;
    }
    void numberedWhateverTheServerSteps()
    {
        QFETCH(int, increment);
        QFETCH(int, offset);
        QSqlQuery q;
        QVERIFY2(q.exec(QStringLiteral("SET SESSION auto_increment_increment=%1,auto_increment_offset=%2").arg(increment).arg(offset)),
                 qPrintable(q.lastError().text()));
        MsgBoxRecorder boxes;
        auto w = queriedLedger(50);
        QVERIFY(w);
        const QStringList expected = shownLines(*w);
        QCOMPARE(expected.size(), LedgerSite::ledgerRows(businesses));
        QAbstractItemModel *m = w->ledgerRows;
        QCOMPARE(m->rowCount(), expected.size());

        QTableView *table = tableOf(*w);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualRect(m->index(0, 3)).center());
        QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(table->currentIndex().row(), expected.size() - 1);
        table->horizontalScrollBar()->setValue(0);
        QVERIFY(!table->grab().isNull());
        const QModelIndex lastShown = table->indexAt(QPoint(table->columnViewportPosition(3) + 2, table->viewport()->height() - 5));
        QCOMPARE(lastShown.row(), expected.size() - 1);
        QCOMPARE(lastShown.data().toString(), expected.last().section('\t', 3, 3));

        copyAll(*w);
        const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(copied.size(), expected.size());
        for (int r = 0; r < copied.size(); ++r)
            QCOMPARE(copied.at(r), expected.at(r));
        QVERIFY(w->queryModel->rowCount() <= 5 * w->ledgerRows->pageRows);
        QCOMPARE(boxes.count(), 0);
        QVERIFY(q.exec(QStringLiteral("SET SESSION auto_increment_increment=1,auto_increment_offset=1")));
    }

    // A copy that cannot read every row says so, with why, and leaves the clipboard as it was:
    // the session lost and replaced (by another action or the keep-alive) before it began; the
    // server not answering any more and the user stopping the wait; the connection cut while it
    // reads. The GUI thread handles events all along.
    void aCopyThatCannotReadEveryRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("why");
        QTest::newRow("session replaced") << "renewed" << SessionModels::droppedNotice();
        QTest::newRow("server stops answering, wait stopped") << "stopped" << DbWait::stoppedText();
        QTest::newRow("connection cut while copying") << "cut" << QStringLiteral("与服务器的连接已断开");
    }
    void aCopyThatCannotReadEveryRow()
    {
        QFETCH(QString, how);
        QFETCH(QString, why);
        Rerouted route;
        QVERIFY(route.ok);
        MsgBoxRecorder boxes;
        auto w = queriedLedger(20);
        QVERIFY(w);
        QCOMPARE(w->ledgerRows->rowCount(), LedgerSite::ledgerRows(businesses));
        tableOf(*w)->selectAll();
        WaitWindow::install();
        GuiStallProbe stall;
        WaitWindowWatch window(how == QLatin1String("stopped") ? 1200 : -1);
        std::thread cutter;
        QString error;
        if (how == QLatin1String("renewed")) {
            QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
            QCOMPARE(DbSession::ensureDefault(), DbSession::Check::Reconnected);
        } else if (how == QLatin1String("stopped")) {
            route.link.setDelayMs(3000);
        } else {
            route.link.setDelayMs(150);
            cutter = std::thread([&route] {
                std::this_thread::sleep_for(std::chrono::milliseconds(900));
                route.link.cutAll();
            });
        }
        stall.restart();
        w->tableTools->copyAct->trigger();
        const qint64 longest = stall.longestMs();
        if (cutter.joinable())
            cutter.join();
        WaitWindow::uninstall();
        route.link.setDelayMs(0);
        qInfo("a copy that fails (%s): longest GUI stall %lld ms, window shown %d", qPrintable(how), longest,
              int(window.wasShown()));
        QCOMPARE(QApplication::clipboard()->text(), before);
        QVERIFY2(boxes.count() >= 1, qPrintable(how));
        const MsgBox::Request told = boxes.boxes().last();
        QCOMPARE(told.title, QStringLiteral("错误"));
        QVERIFY2(told.text.startsWith(QStringLiteral("复制没有完成，粘贴板没有改变。")) && told.text.contains(why),
                 qPrintable(told.text));
        QVERIFY2(longest < 600, qPrintable(QString::number(longest)));
    }

    // Over a slow link a page read and a copy are operations named after the window: the window
    // comes up within a second and names them, and the GUI thread handles events meanwhile. A
    // copy that waits for a server that stalls and then answers again copies every row.
    void pageReadsAndCopyAreOperations()
    {
        Rerouted route;
        QVERIFY(route.ok);
        MsgBoxRecorder boxes;
        auto w = queriedLedger(20);
        QVERIFY(w);
        const QStringList expected = shownLines(*w);
        QCOMPARE(expected.size(), LedgerSite::ledgerRows(businesses));
        QTableView *table = tableOf(*w);
        WaitWindow::install();
        {
            route.link.setDelayMs(700);
            GuiStallProbe stall;
            WaitWindowWatch window;
            table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
            const qint64 longest = stall.longestMs();
            route.link.setDelayMs(0);
            qInfo("a page read over 1400 ms round trips: longest GUI stall %lld ms, window first shown at %lld ms",
                  longest, window.firstShownMs);
            QVERIFY(window.wasShown());
            QVERIFY2(window.text.contains(QStringLiteral("读取“浏览业务台账”")), qPrintable(window.text));
            QVERIFY2(window.firstShownOwnMs < 1500, qPrintable(QString::number(window.firstShownOwnMs)));
            QVERIFY2(longest < 600, qPrintable(QString::number(longest)));
            const int middle = table->rowAt(table->viewport()->height() / 2);
            QVERIFY(middle > 100);
            QCOMPARE(w->ledgerRows->index(middle, 3).data().toString(), expected.at(middle).section('\t', 3, 3));
        }
        {
            table->selectAll();
            route.link.setDelayMs(800);
            std::thread thaw([&route] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                route.link.setDelayMs(0);
            });
            GuiStallProbe stall;
            WaitWindowWatch window;
            w->tableTools->copyAct->trigger();
            const qint64 longest = stall.longestMs();
            thaw.join();
            qInfo("a copy of %d rows through a stall of 2.5 s: longest GUI stall %lld ms, window first shown at %lld ms",
                  int(expected.size()), longest, window.firstShownMs);
            QVERIFY(window.wasShown());
            QVERIFY2(window.text.contains(QStringLiteral("复制“浏览业务台账”")), qPrintable(window.text));
            QVERIFY2(longest < 600, qPrintable(QString::number(longest)));
            QCOMPARE(QApplication::clipboard()->text(), expected.join(QLatin1Char('\n')));
        }
        WaitWindow::uninstall();
        QCOMPARE(boxes.count(), 0);
    }

    // Rows that cannot be read (here the session is lost and not replaced yet) are not left
    // blank without a word: the table says why, once, until rows are read again.
    void aPageThatCannotBeRead()
    {
        MsgBoxRecorder boxes;
        auto w = queriedLedger(50);
        QVERIFY(w);
        QTableView *table = tableOf(*w);
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        QVERIFY(!table->grab().isNull());
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QVERIFY2(boxes.last().text.startsWith(QStringLiteral("表中有些行没有读出，暂时显示为空白。"))
                     && boxes.last().text.contains(QStringLiteral("与服务器的连接已断开")),
                 qPrintable(boxes.last().text));
        QTest::qWait(1100);
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
        QVERIFY(!table->grab().isNull());
        QTest::qWait(100);
        QCOMPARE(boxes.count(), 1);
    }

    // 统计 after the session was replaced: the work table went with it, and the box says what
    // the table says, to query again; after 查询 the summary is there.
    void summaryAfterARenewal()
    {
        MsgBoxRecorder boxes;
        auto w = queriedLedger(50);
        QVERIFY(w);
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        w->findChild<QPushButton *>(QStringLiteral("pbSum"))->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, SessionModels::droppedNotice());
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<MyPrintFrame *>(top));
        w->findChild<QPushButton *>(QStringLiteral("pbView"))->click();
        QCOMPARE(w->ledgerRows->rowCount(), LedgerSite::ledgerRows(businesses));
        w->findChild<QPushButton *>(QStringLiteral("pbSum"))->click();
        QCOMPARE(boxes.count(), 1);
        int frames = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<MyPrintFrame *>(top)) {
                ++frames;
                QAbstractItemModel *sum = f->tableView->model();
                QCOMPARE(sum->index(sum->rowCount() - 1, 0).data().toString(), QStringLiteral("总计"));
            }
        QCOMPARE(frames, 1);
    }
};

} // namespace tst_ledgerreads

VARNEK_TEST_MAIN(tst_ledgerreads::TestLedgerReads)
#include "tst_ledgerreads.moc"
