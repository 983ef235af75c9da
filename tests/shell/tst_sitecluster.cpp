// A site's first selection at the main window on a node of a cluster (a cluster of its own, under
// build/sitecluster; skipped with a message where galera-4 is not installed). On a node that
// serves, it runs no schema statement for a table the site has (each one, even one that changes
// nothing, is a step of the whole cluster), only for one it lacks. On a node that has just lost
// the others (frozen at the start of the selection: the site without its identity row, or
// without one of the tables through which saves meet), the selection waits for the node and is
// refused as on a node that cannot serve (the sentence of 1047), never as a wait for another
// user's save; no site stays selected, and once the node is back, the selection reads the site.
#include "desklink_fixture.h"
#include "sitefixture.h"
#include "testcluster.h"
#include "testpaths.h"

#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"

#include <QComboBox>

namespace tst_sitecluster {

using namespace DeskLink;

class TestSiteCluster : public QObject
{
    Q_OBJECT

    TestCluster m_cluster{QStringLiteral(VARNEK_BINARY_DIR "/sitecluster")};
    std::unique_ptr<TempWorkDir> m_dir;
    std::unique_ptr<SiteFixture> m_site;
    std::unique_ptr<MainWindow> m_w;
    QComboBox *m_sites = nullptr;

    // A plain connection to node k, outside the program (its own session settings).
    QSqlDatabase node(int k)
    {
        const QString name = QStringLiteral("node%1").arg(k);
        return QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                            : TestDb::openNamedOn(m_cluster.nodes().at(k), name);
    }
    QString status(int k, const char *name)
    {
        QSqlQuery q(node(k));
        return q.exec(QStringLiteral("SHOW STATUS LIKE '%1'").arg(QLatin1String(name))) && q.next() ? q.value(1).toString()
                                                                                                  : QString();
    }
    // Runs a statement on node 0 and waits until node 2 has applied it.
    bool onNode0(const QString &sql)
    {
        QSqlQuery q(node(0));
        if (!q.exec(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
        QSqlQuery wait(node(2));
        return wait.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 15")) && wait.exec(QStringLiteral("SELECT 1"))
               && wait.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 0"));
    }
    // CREATE TABLE statements the program's session has sent.
    int tablesCreated()
    {
        QSqlQuery q;
        return q.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_create_table'")) && q.next() ? q.value(1).toInt() : -1;
    }
    void select(int index)
    {
        asAnEvent([this, index]() { m_sites->setCurrentIndex(index); });
    }
    bool isolate(bool cut)
    {
        QSqlQuery q(node(2));
        return q.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=%1'").arg(cut ? 1 : 0));
    }

private slots:
    void initTestCase()
    {
        switch (m_cluster.start()) {
        case TestCluster::Start::NotInstalled:
            QSKIP("the Galera library (Debian package galera-4) is not installed: no cluster to select a site on; "
                  "scripts/install-deps installs it");
        case TestCluster::Start::Failed:
            QFAIL(qPrintable(QStringLiteral("scripts/cluster start failed: ") + m_cluster.message()));
        case TestCluster::Start::Started:
            break;
        }
        // The site is made on node 0; the program works on node 2.
        qputenv("VARNEK_TESTDB_DIR", m_cluster.nodes().at(0).dir.toLocal8Bit());
        m_dir.reset(new TempWorkDir);
        m_site.reset(new SiteFixture(QStringLiteral("sc")));
        QVERIFY2(m_site->ok(), qPrintable(m_site->error()));
        QVERIFY(m_site->setVariable(QStringLiteral("小区名称"), QStringLiteral("集群小区")));
        QVERIFY(onNode0(QStringLiteral("SELECT 1")));
        m_w.reset(new MainWindow);
        MainWindowTest::closeLogin(*m_w);
        const TestDb::Facts two = m_cluster.nodes().at(2);
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        db.close();
        db.setHostName(two.host);
        db.setPort(two.port);
        db.setUserName(two.user);
        db.setPassword(two.password);
        db.setDatabaseName(m_site->companyDb());
        QVERIFY(DbSession::open(db));
        MsgBoxRecorder boxes;
        companyDb = m_site->companyDb();
        siteDb.clear();
        userRank = 1;
        asAnEvent([this]() { QVERIFY(QMetaObject::invokeMethod(m_w.get(), "afterLogin")); });
        m_sites = m_w->findChild<QComboBox *>(QStringLiteral("cbxSite"));
        QVERIFY(m_sites && m_sites->count() == 1);
        QCOMPARE(siteDb, m_site->siteDb());
    }
    void cleanupTestCase()
    {
        if (m_w) {
            MsgBoxRecorder boxes;
            m_w->mdi()->closeAllSubWindows();
        }
        m_w.reset();
        m_site.reset();
        for (const QString &name : QSqlDatabase::connectionNames())
            QSqlDatabase::database(name, false).close();
        if (m_cluster.nodes().size() == 3)
            QVERIFY2(m_cluster.stop(), qPrintable(m_cluster.message()));
    }

    void firstSelection_data()
    {
        QTest::addColumn<QString>("first");      // what makes the next selection the site's first
        QTest::addColumn<int>("tablesLacking");  // how many tables that selection must create
        QTest::newRow("no identity row yet") << QStringLiteral("DELETE FROM %1.`siteidentity`") << 0;
        QTest::newRow("a meeting table missing") << QStringLiteral("DROP TABLE %1.`feeguard`") << 1;
    }
    // On node 2 serving: only what the site lacks is created.
    void firstSelection()
    {
        QFETCH(QString, first);
        QFETCH(int, tablesLacking);
        const QString site = m_site->siteDb();
        select(-1);
        QVERIFY(onNode0(first.arg(sqlIdent(site))));
        const int before = tablesCreated();
        MsgBoxRecorder boxes;
        select(0);
        QVERIFY2(siteDb == site, qPrintable(boxes.texts().join('\n')));
        QCOMPARE(tablesCreated() - before, tablesLacking);
    }

    // Node 2 cut off from the others right as the selection begins.
    void firstSelectionOnAFrozenNode_data() { firstSelection_data(); }
    void firstSelectionOnAFrozenNode()
    {
        QFETCH(QString, first);
        const QString site = m_site->siteDb();
        const QString makeFirst = first.arg(sqlIdent(site));
        select(-1);
        QVERIFY(onNode0(makeFirst));
        QVERIFY(isolate(true));
        MsgBoxRecorder boxes;
        QElapsedTimer took;
        took.start();
        select(0);
        const qint64 ms = took.elapsed();
        QVERIFY(isolate(false));
        QString state;
        for (int i = 0; i < 600 && (state != QLatin1String("Synced") || status(2, "wsrep_cluster_size") != QLatin1String("3")); ++i) {
            QThread::msleep(100);
            state = status(2, "wsrep_local_state_comment");
        }
        const QString told = boxes.texts().join('\n');
        qInfo("refused after %lld ms: %s", ms, qPrintable(told));
        const QString cannotServe = sqlErrorText(QSqlError(QString(), QString(), QSqlError::StatementError, QStringLiteral("1047")));
        QVERIFY2(told.contains(cannotServe), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("其他用户")), qPrintable(told));
        QVERIFY(siteDb.isEmpty() && m_sites->currentIndex() == -1);
        QCOMPARE(state, QStringLiteral("Synced"));

        // Back in the cluster: the next selection reads the site whole.
        boxes.clear();
        select(0);
        QVERIFY2(siteDb == site, qPrintable(boxes.texts().join('\n')));
        QCOMPARE(siteName, QStringLiteral("集群小区"));
    }
};

} // namespace tst_sitecluster

VARNEK_TEST_MAIN(tst_sitecluster::TestSiteCluster)
#include "tst_sitecluster.moc"
