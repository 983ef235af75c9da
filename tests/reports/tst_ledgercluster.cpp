// The business ledger on a node of the project's three-node Galera cluster (scripts/cluster),
// which steps AUTO_INCREMENT by the cluster's size: gone through to its end page by page as a
// user goes there and copied whole, every row a business, the copy the same as that of the same
// site on one server; on a node cut off from the others a page that cannot be read and a copy
// say why, and the copy puts nothing on the clipboard.
// Skipped when the Galera library is not installed; the cluster is its own (under
// <build>/reportscluster) and is stopped at the end.
#include "fixtures.h"
#include "ledgersite.h"
#include "sitefixture.h"
#include "testcluster.h"
#include "testdb.h"
#include "testenv.h"
#include "testpaths.h"

#include "connection/dbsession.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlnames.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mytabletools.h"
#include "reports/pagedrowsmodel.h"
#include "reports/wgtviewworklist.h"

#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace tst_ledgercluster {

const int businesses = 700;
const QString before = QStringLiteral("复制之前粘贴板上的内容");

// A ledger of January as a user queries it.
std::unique_ptr<WgtViewWorkList> queriedLedger()
{
    auto w = std::make_unique<WgtViewWorkList>(true, nullptr);
    w->setWindowTitle(QStringLiteral("浏览业务台账"));
    w->resize(1200, 500);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    w->dateBox->dateFrom->setDate(QDate(2026, 1, 1));
    w->dateBox->dateTo->setDate(QDate(2026, 1, 31));
    w->findChild<QPushButton *>(QStringLiteral("pbView"))->click();
    return w;
}

QTableView *tableOf(WgtViewWorkList &w)
{
    return w.findChild<QTableView *>(QStringLiteral("tableView"));
}

void copyAll(WgtViewWorkList &w)
{
    tableOf(w)->selectAll();
    w.tableTools->copyAct->trigger();
}

class TestLedgerCluster : public QObject
{
    Q_OBJECT

    TestCluster m_cluster{QStringLiteral(VARNEK_BINARY_DIR "/reportscluster")};
    std::unique_ptr<SiteFixture> m_plain;     // the same site on the test server
    QStringList m_plainLines;                 // its ledger as copied there
    QString m_siteDb;                         // the site on the cluster

    QSqlDatabase node(int k, const QString &name)
    {
        return QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                            : TestDb::openNamedOn(m_cluster.nodes().at(k), name, m_siteDb);
    }

    // Node 1, where the desk works, told to leave the cluster (true) or to join it again.
    bool isolateNode1(bool isolate)
    {
        QSqlDatabase db = node(1, QStringLiteral("isolating"));
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=%1'").arg(isolate ? 1 : 0)))
            return false;
        for (int i = 0; i < 600; ++i) {
            QSqlQuery probe(db);
            const bool refused = !probe.exec(QStringLiteral("SELECT COUNT(*) FROM `money`"))
                                 && sqlErrorKind(probe.lastError()) == SqlErrorKind::NodeUnavailable;
            QSqlQuery state(db);
            const bool synced = state.exec(QStringLiteral("SHOW STATUS LIKE 'wsrep_local_state_comment'")) && state.next()
                                && state.value(1).toString() == QLatin1String("Synced");
            if (isolate ? refused : (!refused && synced))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        switch (m_cluster.start()) {
        case TestCluster::Start::NotInstalled:
            QSKIP("the Galera library (Debian package galera-4) is not installed: no cluster to read the ledger on; "
                  "scripts/install-deps installs it");
        case TestCluster::Start::Failed:
            QFAIL(qPrintable(QStringLiteral("scripts/cluster start failed: ") + m_cluster.message()));
        case TestCluster::Start::Started:
            break;
        }
        // The ledger of the site on the test server, as its window copies it.
        {
            MsgBoxRecorder boxes;
            m_plain = std::make_unique<SiteFixture>(QStringLiteral("lc"));
            QVERIFY2(m_plain->ok(), qPrintable(m_plain->error()));
            for (const QString &sql : LedgerSite::statements(businesses))
                QVERIFY2(m_plain->exec(sql), qPrintable(m_plain->error()));
            QApplication::clipboard()->setText(before);
            auto w = queriedLedger();
            QVERIFY(w);
            copyAll(*w);
            m_plainLines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
            QCOMPARE(m_plainLines.size(), LedgerSite::ledgerRows(businesses));
            QCOMPARE(boxes.count(), 0);
        }
        // The same site on node 0 of the cluster; the desk on node 1, once that node has it all.
        m_siteDb = QStringLiteral("varnek!") + TestDb::uniqueCode(QStringLiteral("lc"), 8) + QStringLiteral("!s1");
        QSqlDatabase setup = TestDb::openNamedOn(m_cluster.nodes().at(0), QStringLiteral("setup"));
        QSqlQuery q(setup);
        QVERIFY2(q.exec(QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET utf8mb4").arg(sqlIdent(m_siteDb)))
                     && q.exec(QStringLiteral("USE %1").arg(sqlIdent(m_siteDb))),
                 qPrintable(q.lastError().text()));
        QString error;
        const QStringList statements = TestDb::siteTemplateStatements(&error) + LedgerSite::statements(businesses);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString &sql : statements)
            QVERIFY2(q.exec(sql), qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
        QSqlQuery caughtUp(node(1, QStringLiteral("caughtup")));
        QVERIFY2(caughtUp.exec(QStringLiteral("SET STATEMENT wsrep_sync_wait = 1 FOR SELECT COUNT(*) FROM `feelist`"))
                     && caughtUp.next(),
                 qPrintable(caughtUp.lastError().text()));
        QCOMPARE(caughtUp.value(0).toInt(), LedgerSite::ledgerRows(businesses));
        QSqlDatabase desk = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        desk.close();
        const TestDb::Facts &n1 = m_cluster.nodes().at(1);
        desk.setHostName(n1.host);
        desk.setPort(n1.port);
        desk.setUserName(n1.user);
        desk.setPassword(n1.password);
        desk.setDatabaseName(m_siteDb);
        QSqlError e;
        QVERIFY2(DbSession::open(desk, &e), qPrintable(e.text()));
    }
    void cleanupTestCase()
    {
        if (m_plain)
            m_plain->reopenDefault();
        m_plain.reset();
        for (const QString &name : QSqlDatabase::connectionNames())
            if (name != QLatin1String(QSqlDatabase::defaultConnection))
                QSqlDatabase::database(name, false).close();
        if (m_cluster.nodes().size() == 3)
            QVERIFY2(m_cluster.stop(), qPrintable(m_cluster.message()));
    }
    void init() { QApplication::clipboard()->setText(before); }

    // Page by page to the end, as a user scrolls: every row in sight is a business; the last
    // row is the ledger's last; the copy of every row is the copy made on one server.
    void pagedToTheEndAndCopied()
    {
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT @@auto_increment_increment")) && q.next());
        QCOMPARE(q.value(0).toInt(), 3);
        MsgBoxRecorder boxes;
        auto w = queriedLedger();
        QVERIFY(w);
        QAbstractItemModel *m = w->ledgerRows;
        QCOMPARE(m->rowCount(), m_plainLines.size());
        QTableView *table = tableOf(*w);
        QScrollBar *bar = table->verticalScrollBar();
        int pages = 0;
        forever {
            QVERIFY(!table->grab().isNull());
            ++pages;
            const int top = table->rowAt(0);
            int bottom = table->rowAt(table->viewport()->height() - 1);
            if (bottom < 0)
                bottom = m->rowCount() - 1;
            for (int r = top; r <= bottom; ++r)
                QCOMPARE(m->index(r, 3).data().toString(), m_plainLines.at(r).section('\t', 3, 3));
            if (bar->value() == bar->maximum())
                break;
            bar->setValue(qMin(bar->value() + bar->pageStep(), bar->maximum()));
        }
        QVERIFY(pages > 10);
        QCOMPARE(table->rowAt(table->viewport()->height() - 1), m_plainLines.size() - 1);

        copyAll(*w);
        const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(copied.size(), m_plainLines.size());
        const QRegularExpression number(QStringLiteral("^\\d{10}\t"));
        for (int r = 0; r < copied.size(); ++r) {
            QVERIFY2(number.match(copied.at(r)).hasMatch(), qPrintable(QStringLiteral("line %1: %2").arg(r).arg(copied.at(r))));
            QCOMPARE(copied.at(r), m_plainLines.at(r));
        }
        QCOMPARE(boxes.count(), 0);
    }

    // The desk's node cut off from the others: the rows not held cannot be read, and the table
    // says why; the copy says that it did not copy, and why; the clipboard stays as it was.
    void onANodeCutOffFromTheOthers()
    {
        MsgBoxRecorder boxes;
        auto w = queriedLedger();
        QVERIFY(w);
        QCOMPARE(w->ledgerRows->rowCount(), m_plainLines.size());
        QTableView *table = tableOf(*w);
        const bool cutOff = isolateNode1(true);
        if (cutOff) {
            table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
            QVERIFY(!table->grab().isNull());
            QTest::qWait(200);
            copyAll(*w);
        }
        const QStringList told = boxes.texts();
        QVERIFY2(isolateNode1(false), "node 1 did not join the cluster again");
        QVERIFY2(cutOff, "node 1 did not leave the cluster");
        QCOMPARE(QApplication::clipboard()->text(), before);
        QCOMPARE(told.size(), 2);
        QVERIFY2(told.at(0).startsWith(QStringLiteral("表中有些行没有读出")) && told.at(0).contains(QStringLiteral("暂时不能提供服务")),
                 qPrintable(told.at(0)));
        QVERIFY2(told.at(1).startsWith(QStringLiteral("复制没有完成，粘贴板没有改变。")) && told.at(1).contains(QStringLiteral("暂时不能提供服务")),
                 qPrintable(told.at(1)));
    }
};

} // namespace tst_ledgercluster

VARNEK_TEST_MAIN(tst_ledgercluster::TestLedgerCluster)
#include "tst_ledgercluster.moc"
