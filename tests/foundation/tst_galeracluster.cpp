// What a three-node MariaDB Galera cluster (scripts/cluster) does with the statements the
// program's saves rest on, recorded as assertions: a row written on one node is read on the
// others; two transactions on two nodes that write the same row cannot both commit (one gets
// 1213, at a statement or at COMMIT); named locks and locking reads hold on their own node
// only, so a check made by a locking read on each of two nodes can let both saves commit.
// Skipped when the Galera library is not installed; the cluster it starts is its own (under
// <build>/clustertest, on ports of its own) and is stopped at the end.
#include "testcluster.h"
#include "testdb.h"
#include "testenv.h"
#include "testpaths.h"

#include "connection/serveridentity.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The outcome of one statement: the server's error number ("" when it succeeded) and the
// first value of its first row.
struct Step
{
    QString error;
    QVariant value;
    bool ok() const { return error.isEmpty(); }
};

Step step(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    Step s;
    if (!q.exec(sql)) {
        s.error = q.lastError().nativeErrorCode();
        if (s.error.isEmpty())
            s.error = q.lastError().text();
        return s;
    }
    if (q.isSelect() && q.next())
        s.value = q.value(0);
    return s;
}

const QString deadlock = QStringLiteral("1213");

} // namespace

class TestGaleraCluster : public QObject
{
    Q_OBJECT

    TestCluster m_cluster{QStringLiteral(VARNEK_BINARY_DIR "/clustertest")};

    // Two connections on node 0 (a and b), one on each other node; each works causally
    // (wsrep_sync_wait = 15: a statement first waits until its node has applied everything the
    // cluster committed before it), so that what a test sees does not depend on timing.
    static QSqlDatabase node(int k, char which = 'a')
    {
        return QSqlDatabase::database(QStringLiteral("n%1%2").arg(k).arg(QLatin1Char(which)));
    }
    static QList<QSqlDatabase> all()
    {
        return {node(0), node(0, 'b'), node(1), node(2)};
    }
    static int valueOn(int k, int id)
    {
        const Step s = step(node(k), QStringLiteral("SELECT v FROM t WHERE id = %1").arg(id));
        return s.ok() && s.value.isValid() ? s.value.toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        switch (m_cluster.start()) {
        case TestCluster::Start::NotInstalled:
            QSKIP("the Galera library (Debian package galera-4) is not installed: no cluster to test on; "
                  "scripts/install-deps installs it");
        case TestCluster::Start::Failed:
            QFAIL(qPrintable(QStringLiteral("scripts/cluster start failed: ") + m_cluster.message()));
        case TestCluster::Start::Started:
            break;
        }
        QCOMPARE(m_cluster.nodes().size(), 3);
        QSqlDatabase setup = TestDb::openNamedOn(m_cluster.nodes().at(0), QStringLiteral("setup"));
        QVERIFY2(setup.isOpen(), qPrintable(setup.lastError().text()));
        QVERIFY(step(setup, QStringLiteral("CREATE DATABASE clustercheck")).ok());
        QVERIFY(step(setup, QStringLiteral("CREATE TABLE clustercheck.t (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB")).ok());
        for (const QString &name : {QStringLiteral("n0a"), QStringLiteral("n0b"), QStringLiteral("n1a"), QStringLiteral("n2a")}) {
            // Opened without a database: a node that has not yet applied CREATE DATABASE (a loaded
            // machine applies late) would refuse the connection. The causal read waits for it.
            QSqlDatabase db = TestDb::openNamedOn(m_cluster.nodes().at(name.mid(1, 1).toInt()), name);
            QVERIFY2(db.isOpen(), qPrintable(name + QLatin1Char(' ') + db.lastError().text()));
            QVERIFY(step(db, QStringLiteral("SET SESSION wsrep_sync_wait = 15")).ok());
            const Step table = step(db, QStringLiteral("SELECT COUNT(*) FROM clustercheck.t"));
            QVERIFY2(table.ok(), qPrintable(name + QLatin1Char(' ') + table.error));
            QVERIFY(step(db, QStringLiteral("USE clustercheck")).ok());
        }
    }
    void cleanupTestCase()
    {
        for (const QString &name : QSqlDatabase::connectionNames())
            QSqlDatabase::database(name, false).close();
        QVERIFY2(m_cluster.stop(), qPrintable(m_cluster.message()));
    }
    void init()
    {
        for (QSqlDatabase db : all())
            step(db, QStringLiteral("ROLLBACK"));
        QVERIFY(step(node(0), QStringLiteral("DELETE FROM t")).ok());
        QVERIFY(step(node(0), QStringLiteral("INSERT INTO t VALUES (1, 0)")).ok());
        for (QSqlDatabase db : all()) {
            QVERIFY(step(db, QStringLiteral("SET SESSION innodb_lock_wait_timeout = 50")).ok());
            QCOMPARE(step(db, QStringLiteral("SELECT COUNT(*) FROM t")).value.toInt(), 1);
        }
    }

    // The superuser's password reaches the nodes' clients on a pipe; no node's server carries it
    // in its environment, the joiners (started after it was set) included.
    void nodesDoNotCarryTheRootPasswordInTheirEnvironment()
    {
        for (const TestDb::Facts &f : m_cluster.nodes()) {
            QVERIFY(!f.password.isEmpty());
            QFile pidFile(f.dir + QStringLiteral("/mysqld.pid"));
            QVERIFY2(pidFile.open(QIODevice::ReadOnly), qPrintable(pidFile.fileName()));
            const QByteArray pid = pidFile.readAll().trimmed();
            QFile environment(QStringLiteral("/proc/%1/environ").arg(QString::fromLatin1(pid)));
            QVERIFY2(environment.open(QIODevice::ReadOnly), qPrintable(environment.fileName()));
            const QByteArray text = environment.readAll();
            QVERIFY2(!text.isEmpty(), qPrintable(environment.fileName()));
            QVERIFY2(!text.contains(f.password.toUtf8()), qPrintable(f.dir + QStringLiteral(": the password is in the server's environment")));
        }
    }

    // No node has an account that logs in without a password, the joiners (whose accounts came
    // with the state transfer) included: each node lists its accounts, and a TCP login as root
    // without a password is refused.
    void nodesHaveNoAccountWithoutPassword()
    {
        for (int k = 0; k < m_cluster.nodes().size(); ++k) {
            const TestDb::Facts &f = m_cluster.nodes().at(k);
            QSqlQuery q(node(k));
            QVERIFY2(q.exec(QStringLiteral(
                         "SELECT CONCAT(QUOTE(User), '@', QUOTE(Host)) FROM mysql.global_priv"
                         " WHERE IFNULL(JSON_EXTRACT(Priv, '$.is_role'), 'false') <> 'true'"
                         "   AND (User = '' OR (IFNULL(JSON_EXTRACT(Priv, '$.account_locked'), 'false') <> 'true'"
                         "                      AND IFNULL(JSON_VALUE(Priv, '$.authentication_string'), '') = ''))")),
                     qPrintable(q.lastError().text()));
            QCOMPARE(TestDb::rowsOf(q), QStringList());
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM mysql.global_priv WHERE User = 'root'")) && q.next());
            QVERIFY2(q.value(0).toInt() >= 3, qPrintable(f.dir));   // localhost, 127.0.0.1, ::1 and the host's name

            const QString name = QStringLiteral("nopassword%1").arg(k);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
                db.setHostName(QStringLiteral("127.0.0.1"));
                db.setPort(f.port);
                db.setUserName(QStringLiteral("root"));
                db.setPassword(QString());
                QVERIFY2(!db.open(), qPrintable(f.dir + QStringLiteral(": root logs in by TCP without a password")));
                QCOMPARE(db.lastError().nativeErrorCode(), QStringLiteral("1045"));
            }
            QSqlDatabase::removeDatabase(name);
        }
    }

    // Each node is a server of its own (ServerIdentity): a session on one node never counts as
    // on another, so that a KILL meant for one node's session is never sent on another node,
    // where the same session id is another session. Two sessions of one node agree.
    void nodesAreToldApart()
    {
        QList<ServerIdentity> identities;
        for (int k = 0; k < 3; ++k) {
            const ServerIdentity identity = ServerIdentity::read(node(k));
            QVERIFY2(identity.isValid(), qPrintable(QString::number(k)));
            identities << identity;
        }
        QVERIFY(ServerIdentity::read(node(0, 'b')).sameProcess(identities.at(0)));
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                QCOMPARE(ServerIdentity::sessionIsOn(node(k), identities.at(j)), k == j);
    }

    void rowWrittenOnOneNodeIsReadOnTheOthers()
    {
        QVERIFY(step(node(0), QStringLiteral("INSERT INTO t VALUES (2, 42)")).ok());
        QCOMPARE(valueOn(1, 2), 42);
        QCOMPARE(valueOn(2, 2), 42);
    }

    // A row lock is taken on the writer's node only, so both statements succeed there; the
    // cluster finds the conflict when the first COMMIT is certified, and the other transaction
    // fails with 1213 at its next statement or at its COMMIT, nothing of it written.
    void sameRowWrittenOnTwoNodes_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("expected");
        QTest::newRow("the same row updated") << QStringLiteral("UPDATE t SET v = v + 1 WHERE id = 1")
                                              << QStringLiteral("UPDATE t SET v = v + 10 WHERE id = 1") << 1 << 1;
        QTest::newRow("the same new key inserted") << QStringLiteral("INSERT INTO t VALUES (7, 1)")
                                                   << QStringLiteral("INSERT INTO t VALUES (7, 2)") << 7 << 1;
        QTest::newRow("a counter row, absent, written by insert or update")
            << QStringLiteral("INSERT INTO t VALUES (8, 1) ON DUPLICATE KEY UPDATE v = v + 1")
            << QStringLiteral("INSERT INTO t VALUES (8, 1) ON DUPLICATE KEY UPDATE v = v + 1") << 8 << 1;
    }
    void sameRowWrittenOnTwoNodes()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, id);
        QFETCH(int, expected);
        QSqlDatabase a = node(0), b = node(1);
        QVERIFY(step(a, QStringLiteral("START TRANSACTION")).ok());
        QVERIFY(step(b, QStringLiteral("START TRANSACTION")).ok());
        QVERIFY(step(a, first).ok());
        const Step secondOnOtherNode = step(b, second);
        QVERIFY2(secondOnOtherNode.ok(), "a row lock of node 0 held up a writer on node 1");
        QVERIFY(step(a, QStringLiteral("COMMIT")).ok());

        const Step later = step(b, QStringLiteral("UPDATE t SET v = v WHERE id = 99"));
        const Step commit = later.ok() ? step(b, QStringLiteral("COMMIT")) : Step();
        const QString failure = later.ok() ? commit.error : later.error;
        QCOMPARE(failure, deadlock);
        step(b, QStringLiteral("ROLLBACK"));
        for (int k = 0; k < 3; ++k)
            QCOMPARE(valueOn(k, id), expected);
    }

    // An UPDATE that leaves the row as it was writes nothing the cluster certifies: two of
    // them on two nodes both commit. A row meant to make rival saves conflict must change.
    void unchangedRowIsNoCommonWrite()
    {
        QSqlDatabase a = node(0), b = node(1);
        for (QSqlDatabase db : {a, b}) {
            QVERIFY(step(db, QStringLiteral("START TRANSACTION")).ok());
            QVERIFY(step(db, QStringLiteral("UPDATE t SET v = v WHERE id = 1")).ok());
        }
        QVERIFY(step(a, QStringLiteral("COMMIT")).ok());
        const Step second = step(b, QStringLiteral("COMMIT"));
        QVERIFY2(second.ok(), qPrintable(second.error));
    }

    // GET_LOCK is granted per node (or refused under the cluster with 1235 by some versions):
    // a lock held on node 0 does not keep node 1 from taking the same lock.
    void namedLocksAreLocalToANode()
    {
        const QString get = QStringLiteral("SELECT GET_LOCK('varnek_cluster_check', 0)");
        const Step held = step(node(0), get);
        if (held.error == QLatin1String("1235"))
            QSKIP("this server refuses GET_LOCK under the cluster (1235): nothing to record");
        QVERIFY2(held.ok(), qPrintable(held.error));
        QCOMPARE(held.value.toInt(), 1);
        // The same node: the lock is held.
        QCOMPARE(step(node(0, 'b'), get).value.toInt(), 0);
        // Another node: granted again.
        const Step other = step(node(1), get);
        QVERIFY2(other.ok(), qPrintable(other.error));
        QCOMPARE(other.value.toInt(), 1);
        step(node(0), QStringLiteral("SELECT RELEASE_LOCK('varnek_cluster_check')"));
        step(node(1), QStringLiteral("SELECT RELEASE_LOCK('varnek_cluster_check')"));
    }

    // SELECT … FOR UPDATE holds writers of its own node (1205 after the wait) but not those of
    // another node: their write commits at once, and when it is applied on node 0 the reader's
    // transaction is aborted (1213 at its next statement).
    void lockingReadHoldsItsOwnNodeOnly()
    {
        QSqlDatabase reader = node(0), sameNode = node(0, 'b'), otherNode = node(1);
        QVERIFY(step(reader, QStringLiteral("START TRANSACTION")).ok());
        QCOMPARE(step(reader, QStringLiteral("SELECT v FROM t WHERE id = 1 FOR UPDATE")).value.toInt(), 0);

        QVERIFY(step(sameNode, QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")).ok());
        QCOMPARE(step(sameNode, QStringLiteral("UPDATE t SET v = 5 WHERE id = 1")).error, QStringLiteral("1205"));

        QVERIFY(step(otherNode, QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")).ok());
        const Step write = step(otherNode, QStringLiteral("UPDATE t SET v = 7 WHERE id = 1"));
        QVERIFY2(write.ok(), qPrintable(QStringLiteral("the writer on node 1 was held: ") + write.error));

        // A causal read on node 0 waits until the write is applied there.
        QCOMPARE(step(sameNode, QStringLiteral("SELECT v FROM t WHERE id = 1")).value.toInt(), 7);
        QCOMPARE(step(reader, QStringLiteral("SELECT v FROM t WHERE id = 1")).error, deadlock);
    }

    // A check by locking read, then a write of other rows, on two nodes: neither waits for the
    // other. The one that commits second ends in one of two ways: aborted (1213) when the first
    // one's rows reach its node while it still holds its read locks, or committed although its
    // check no longer holds, when it was certified before they arrived (their written rows
    // differ, so certification passes; the cluster then replays it after the first). Only a row
    // both saves write makes the cluster refuse one of them every time.
    void checkByLockingReadOnTwoNodes()
    {
        QSqlDatabase a = node(0), b = node(1);
        for (QSqlDatabase db : {a, b}) {
            QVERIFY(step(db, QStringLiteral("START TRANSACTION")).ok());
            // The rule: at most one row beside row 1.
            QCOMPARE(step(db, QStringLiteral("SELECT COUNT(*) FROM t WHERE id <> 1 FOR UPDATE")).value.toInt(), 0);
        }
        QVERIFY(step(a, QStringLiteral("INSERT INTO t VALUES (20, 1)")).ok());
        const Step other = step(b, QStringLiteral("INSERT INTO t VALUES (21, 1)"));
        QVERIFY2(other.ok(), "a locking read of node 0 held up a writer on node 1");
        QVERIFY(step(a, QStringLiteral("COMMIT")).ok());
        const Step second = step(b, QStringLiteral("COMMIT"));
        step(b, QStringLiteral("ROLLBACK"));
        const int rows = step(node(2), QStringLiteral("SELECT COUNT(*) FROM t WHERE id <> 1")).value.toInt();
        if (second.ok()) {
            qInfo("the second save committed: its check no longer held (%d rows)", rows);
            QCOMPARE(rows, 2);
        } else {
            QCOMPARE(second.error, deadlock);
            QCOMPARE(rows, 1);
        }

        // The same two saves, each also writing the guarded row: the cluster refuses one.
        QVERIFY(step(a, QStringLiteral("DELETE FROM t WHERE id <> 1")).ok());
        for (QSqlDatabase db : {a, b}) {
            QVERIFY(step(db, QStringLiteral("START TRANSACTION")).ok());
            QCOMPARE(step(db, QStringLiteral("SELECT COUNT(*) FROM t WHERE id <> 1")).value.toInt(), 0);
            QVERIFY(step(db, QStringLiteral("UPDATE t SET v = v + 1 WHERE id = 1")).ok());
        }
        QVERIFY(step(a, QStringLiteral("INSERT INTO t VALUES (20, 1)")).ok());
        QVERIFY(step(a, QStringLiteral("COMMIT")).ok());
        const Step insert = step(b, QStringLiteral("INSERT INTO t VALUES (21, 1)"));
        const Step commit = insert.ok() ? step(b, QStringLiteral("COMMIT")) : Step();
        QCOMPARE(insert.ok() ? commit.error : insert.error, deadlock);
        step(b, QStringLiteral("ROLLBACK"));
        QCOMPARE(step(node(2), QStringLiteral("SELECT COUNT(*) FROM t WHERE id <> 1")).value.toInt(), 1);
    }
};

VARNEK_TEST_MAIN(TestGaleraCluster)
#include "tst_galeracluster.moc"
