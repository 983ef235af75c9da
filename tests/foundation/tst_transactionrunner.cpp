// The transaction runner on the real server: all or nothing, the stop and run-on modes, a body
// with its own rule, a session killed before every statement and before COMMIT, and a COMMIT
// whose answer is lost.
#include "killpoint.h"
#include "testdb.h"
#include "sqlerrorkindtype.h"
#include "testenv.h"

#include "connection/bulkinsert.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <thread>

class TestTransactionRunner : public QObject
{
    Q_OBJECT

    QString m_db;

    QSqlDatabase work() { return QSqlDatabase::database(QStringLiteral("work")); }
    QSqlDatabase check() { return QSqlDatabase::database(QStringLiteral("check")); }

    // The connection under test opens without automatic reconnection, as the program's do,
    // unless a test asks for one that reconnects on its own.
    void openWork(bool reconnect = false)
    {
        QSqlDatabase db = TestDb::openNamed(QStringLiteral("work"), m_db);
        db.close();
        db.setConnectOptions(reconnect ? QStringLiteral("MYSQL_OPT_RECONNECT=1") : QString());
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SET NAMES utf8mb4")));
    }
    QStringList rows()
    {
        QSqlQuery q(check());
        q.exec(QStringLiteral("SELECT id, v FROM t ORDER BY id"));
        return TestDb::rowsOf(q);
    }
    static SqlStatementList threeRows()
    {
        SqlStatementList list;
        list << SqlStatement(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, QStringLiteral("一")})
             << SqlStatement(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {2, QStringLiteral("二")})
             << SqlStatement(QStringLiteral("UPDATE t SET v = CONCAT(v, '!') WHERE id = ?"), {1});
        return list;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
        m_db = QStringLiteral("tx") + TestDb::uniqueCode(QStringLiteral("r"), 10);
        QVERIFY(TestDb::exec(QStringLiteral("CREATE DATABASE %1").arg(sqlIdent(m_db)), &error));
        QVERIFY2(TestDb::openDefault(m_db, &error), qPrintable(error));
        QVERIFY(TestDb::exec(QStringLiteral("CREATE TABLE t (id INT PRIMARY KEY, v VARCHAR(5) NOT NULL) ENGINE=InnoDB"),
                             &error));
        QVERIFY(TestDb::openNamed(QStringLiteral("check"), m_db).isOpen());
    }
    void cleanupTestCase()
    {
        TransactionRunner::statementHook() = nullptr;
        TestDb::dropDatabase(m_db, QStringLiteral("check"));
    }
    void init()
    {
        TransactionRunner::statementHook() = nullptr;
        TransactionRunner::commitHook() = nullptr;
        QSqlQuery q(check());
        QVERIFY(q.exec(QStringLiteral("DELETE FROM t")));
        openWork();
    }

    void wholeRunCommits()
    {
        const TxResult r = TransactionRunner(work()).run(threeRows());
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.statementsRun, 3);
        QCOMPARE(rows(), QStringList({QStringLiteral("1|一!"), QStringLiteral("2|二")}));
    }

    void failures_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("failedIndex");
        QTest::addColumn<int>("statementsRun");
        QTest::addColumn<int>("kind");
        // Statement 1 repeats key 1 and statement 2 is too long for its column.
        QTest::newRow("stop at first") << int(TxMode::StopAtFirst) << 1 << 1 << int(SqlErrorKind::Duplicate);
        // Run on: the first failure is the one reported, not the later one.
        QTest::newRow("run on: first failure") << int(TxMode::RunOn) << 1 << 2 << int(SqlErrorKind::Duplicate);
    }
    void failures()
    {
        QFETCH(int, mode);
        QFETCH(int, failedIndex);
        QFETCH(int, statementsRun);
        QFETCH(int, kind);
        SqlStatementList list;
        list << SqlStatement(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, QStringLiteral("a")})
             << SqlStatement(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, QStringLiteral("b")})
             << SqlStatement(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {3, QStringLiteral("too long")})
             << SqlStatement(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {4, QStringLiteral("d")});
        const TxResult r = TransactionRunner(work()).run(list, TxMode(mode));
        QVERIFY(!r.ok);
        QCOMPARE(r.failedIndex, failedIndex);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.statementsRun, statementsRun + (mode == int(TxMode::RunOn) ? 0 : 0));
        QVERIFY(!r.message.isEmpty());
        QCOMPARE(rows(), QStringList());
        // The connection is still good and not left inside a transaction.
        QVERIFY(TransactionRunner(work()).run(SqlStatementList{SqlStatement(QStringLiteral("INSERT INTO t VALUES (9, 'z')"))}).ok);
        QCOMPARE(rows(), QStringList{QStringLiteral("9|z")});
    }

    void bodyRuleRollsBack()
    {
        const TxResult r = TransactionRunner(work()).run([](TxContext &tx) {
            if (!tx.exec(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, QStringLiteral("a")}))
                return false;
            if (!tx.exec(QStringLiteral("UPDATE t SET v = 'x' WHERE id = ?"), {42}))
                return false;
            if (tx.query().numRowsAffected() != 1) {
                tx.fail(QStringLiteral("该记录已被修改"));
                return false;
            }
            return true;
        });
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("该记录已被修改"));
        QCOMPARE(rows(), QStringList());
    }

    // The session is killed from a second connection just before statement k (k = 3: before
    // COMMIT). Whatever k, nothing of the run stays and the result says the connection was lost;
    // later statements are not sent over a new session.
    void killedSession_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("k");
        QTest::addColumn<bool>("reconnect");
        for (bool reconnect : {false, true})
            for (int mode : {int(TxMode::StopAtFirst), int(TxMode::RunOn)})
                for (int k = 0; k <= 3; ++k)
                    QTest::newRow(qPrintable(QStringLiteral("%1 kill before %2%3").arg(mode ? "run on" : "stop").arg(k)
                                                 .arg(reconnect ? ", reconnecting" : "")))
                        << mode << k << reconnect;
    }
    // A reconnecting connection must not carry the rest of the run over to a new session,
    // where each statement would commit on its own.
    void killedSession()
    {
        QFETCH(int, mode);
        QFETCH(int, k);
        QFETCH(bool, reconnect);
        openWork(reconnect);
        QSqlQuery idq(work());
        QVERIFY(idq.exec(QStringLiteral("SELECT CONNECTION_ID()")) && idq.next());
        const qlonglong id = idq.value(0).toLongLong();
        TransactionRunner::statementHook() = [this, id, k](int at, const QSqlDatabase &) {
            if (at == k) {
                QSqlQuery kill(check());
                kill.exec(QStringLiteral("KILL CONNECTION %1").arg(id));
            }
        };
        const TxResult r = TransactionRunner(work()).run(threeRows(), TxMode(mode));
        TransactionRunner::statementHook() = nullptr;
        QVERIFY(!r.ok);
        QCOMPARE(r.kind, SqlErrorKind::ConnectionLost);
        // COMMIT was never sent: the outcome is known, nothing changed.
        QVERIFY(!r.outcomeUnknown);
        QVERIFY(r.message.contains(QStringLiteral("与服务器的连接已断开")));
        QVERIFY(r.message.contains(QStringLiteral("数据没有改变")));
        QCOMPARE(rows(), QStringList());
        QVERIFY(r.statementsRun <= k);
    }

    // The connection is lost while COMMIT is under way: whether the server committed (the answer
    // alone was lost) or not, the runner cannot know, and says so instead of "nothing changed".
    void lostCommitAnswer_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::addColumn<int>("mode");
        for (int mode : {int(TxMode::StopAtFirst), int(TxMode::RunOn)}) {
            QTest::newRow(mode ? "run on, server committed" : "stop, server committed") << true << mode;
            QTest::newRow(mode ? "run on, server rolled back" : "stop, server rolled back") << false << mode;
        }
    }
    void lostCommitAnswer()
    {
        QFETCH(bool, committed);
        QFETCH(int, mode);
        TxResult r;
        {
            LostCommitAnswer lose(committed);
            r = TransactionRunner(work()).run(threeRows(), TxMode(mode));
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY(!r.ok);
        QCOMPARE(r.kind, SqlErrorKind::ConnectionLost);
        QVERIFY(r.outcomeUnknown);
        QCOMPARE(r.statementsRun, 3);
        QCOMPARE(r.message, txUnknownOutcomeMessage());
        QVERIFY2(!r.message.contains(QStringLiteral("没有改变")), qPrintable(r.message));
        QCOMPARE(rows(), committed ? QStringList({QStringLiteral("1|一!"), QStringLiteral("2|二")}) : QStringList());
    }

    // The transaction ends under the run without an error (as a cluster does when it aborts a
    // transaction while a statement that returns rows is running): the session is rolled back
    // right before statement k, which then runs, and succeeds, outside any transaction. After a
    // SELECT the run ends at once as the deadlock it is, and nothing stays; after any other
    // statement the check before COMMIT finds the transaction gone and the run is no success.
    void transactionEndedUnderTheRun_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<SqlErrorKind>("kind");
        QTest::addColumn<int>("failedIndex");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("under a SELECT") << 1 << SqlErrorKind::Deadlock << 1 << QStringList();
        QTest::newRow("under an INSERT, found before COMMIT")
            << 2 << SqlErrorKind::Other << -1 << QStringList{QStringLiteral("3|c")};
    }
    void transactionEndedUnderTheRun()
    {
        QFETCH(int, k);
        QFETCH(SqlErrorKind, kind);
        QFETCH(int, failedIndex);
        QFETCH(QStringList, stored);
        TransactionRunner::statementHook() = [k](int at, const QSqlDatabase &db) {
            if (at == k)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        };
        SqlStatementList list;
        list << SqlStatement(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, QStringLiteral("a")})
             << SqlStatement(QStringLiteral("SELECT id FROM t WHERE id = ? FOR UPDATE"), {1})
             << SqlStatement(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {3, QStringLiteral("c")});
        const TxResult r = TransactionRunner(work()).run(list);
        TransactionRunner::statementHook() = nullptr;
        QVERIFY(!r.ok);
        QCOMPARE(sqlErrorKindName(r.kind), sqlErrorKindName(kind));
        QCOMPARE(r.failedIndex, failedIndex);
        QCOMPARE(sqlErrorIsConflict(r.error), kind == SqlErrorKind::Deadlock);
        if (kind == SqlErrorKind::Deadlock)
            QVERIFY2(r.message.contains(QStringLiteral("数据没有改变")), qPrintable(r.message));
        else
            QVERIFY2(!r.message.contains(QStringLiteral("没有改变")) && r.message.contains(QStringLiteral("核对")),
                     qPrintable(r.message));
        QCOMPARE(rows(), stored);
    }

    // Rows sent in bulk are one step of the run, and end it as a statement does: a session killed
    // before them (nothing stays, nothing more is sent), a row the server refuses (a run-on run
    // goes on, and rolls back), a lock wait that runs out (the run ends there). The step is
    // numbered as a statement: the run names it as the one that failed.
    void bulkStepEndsAsAStatementDoes_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<SqlErrorKind>("kind");
        QTest::addColumn<int>("statementsRun");
        for (const char *fault : {"killed", "refused", "waited"})
            QTest::newRow(fault) << QString::fromLatin1(fault)
                                 << (qstrcmp(fault, "killed") == 0 ? SqlErrorKind::ConnectionLost
                                     : qstrcmp(fault, "refused") == 0 ? SqlErrorKind::Duplicate : SqlErrorKind::Deadlock)
                                 << (qstrcmp(fault, "refused") == 0 ? 2 : 1);
    }
    void bulkStepEndsAsAStatementDoes()
    {
        QFETCH(QString, fault);
        QFETCH(SqlErrorKind, kind);
        QFETCH(int, statementsRun);
        QSqlQuery seed(check());
        QVERIFY(seed.exec(QStringLiteral("INSERT INTO t VALUES (4, 'd')")));
        QSqlQuery holder(check());
        if (fault == QLatin1String("killed")) {
            QSqlQuery idq(work());
            QVERIFY(idq.exec(QStringLiteral("SELECT CONNECTION_ID()")) && idq.next());
            const qlonglong id = idq.value(0).toLongLong();
            TransactionRunner::statementHook() = [this, id](int at, const QSqlDatabase &) {
                if (at == 1)
                    QSqlQuery(check()).exec(QStringLiteral("KILL CONNECTION %1").arg(id));
            };
        } else if (fault == QLatin1String("waited")) {
            // another session holds row 5, uncommitted
            QVERIFY(QSqlQuery(work()).exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
            QVERIFY(holder.exec(QStringLiteral("START TRANSACTION")));
            QVERIFY(holder.exec(QStringLiteral("INSERT INTO t VALUES (5, 'e')")));
        }
        const int last = fault == QLatin1String("refused") ? 4 : 5;
        const TxResult r = TransactionRunner(work()).run([&](TxContext &tx) {
            BulkInsert::Rows rows(2);
            rows.append({2, QStringLiteral("二")});
            rows.append({3, QStringLiteral("三")});
            rows.append({last, QStringLiteral("尾")});
            bool ok = tx.exec(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, QStringLiteral("一")});
            ok = tx.execBulk(QStringLiteral("INSERT INTO t VALUES (?, ?)"), rows) && ok;
            ok = tx.exec(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {9, QStringLiteral("九")}) && ok;
            return ok;
        }, TxMode::RunOn);
        TransactionRunner::statementHook() = nullptr;
        if (fault == QLatin1String("waited"))
            QVERIFY(holder.exec(QStringLiteral("ROLLBACK")));
        QVERIFY(!r.ok);
        QCOMPARE(sqlErrorKindName(r.kind), sqlErrorKindName(kind));
        QCOMPARE(r.failedIndex, 1);
        QCOMPARE(r.statementsRun, statementsRun);
        QVERIFY(!r.outcomeUnknown);
        QVERIFY2(fault == QLatin1String("refused") || r.message.contains(QStringLiteral("数据没有改变")), qPrintable(r.message));
        QCOMPARE(rows(), QStringList{QStringLiteral("4|d")});
    }

    void deadlockEndsTheRun()
    {
        // A second session holds row 1; the run waits for it and gives up on the lock.
        QSqlQuery seed(check());
        QVERIFY(seed.exec(QStringLiteral("INSERT INTO t VALUES (1, 'a')")));
        QSqlQuery lockWait(work());
        QVERIFY(lockWait.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        QSqlQuery holder(check());
        QVERIFY(holder.exec(QStringLiteral("START TRANSACTION")));
        QVERIFY(holder.exec(QStringLiteral("SELECT * FROM t WHERE id = 1 FOR UPDATE")));
        SqlStatementList list;
        list << SqlStatement(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {2, QStringLiteral("b")})
             << SqlStatement(QStringLiteral("UPDATE t SET v = 'c' WHERE id = ?"), {1})
             << SqlStatement(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {3, QStringLiteral("d")});
        const TxResult r = TransactionRunner(work()).run(list, TxMode::RunOn);
        QVERIFY(holder.exec(QStringLiteral("ROLLBACK")));
        QVERIFY(!r.ok);
        QCOMPARE(r.kind, SqlErrorKind::Deadlock);
        QCOMPARE(r.failedIndex, 1);
        QCOMPARE(r.statementsRun, 1); // run-on did not go on after the lock time-out
        QCOMPARE(rows(), QStringList{QStringLiteral("1|a")});
    }

    // A run that loses a deadlock is run again whole: a second session (on a thread of its own)
    // holds rows 2 and 3 and then asks for row 1, which the run holds while it asks for row 2.
    // The server rolls the lighter transaction, the run's, back; the run starts over from its
    // first statement, after the other session committed, and nothing of the lost attempt stays.
    void deadlockRunsTheWholeRunAgain()
    {
        QSqlQuery seed(check());
        QVERIFY(seed.exec(QStringLiteral("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')")));
        std::atomic<int> stage{0};
        std::thread other([&] {
            {
                QSqlDatabase db = TestDb::openNamed(QStringLiteral("other"), m_db);
                QSqlQuery q(db);
                q.exec(QStringLiteral("START TRANSACTION"));
                q.exec(QStringLiteral("UPDATE t SET v = CONCAT(v, 'o') WHERE id IN (2, 3)"));
                stage = 1;
                while (stage < 2)
                    QThread::msleep(5);
                q.exec(QStringLiteral("UPDATE t SET v = CONCAT(v, 'o') WHERE id = 1"));   // waits for the run
                q.exec(QStringLiteral("COMMIT"));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        });
        while (stage < 1)
            QThread::msleep(5);
        int runs = 0;
        const TxResult r = TransactionRunner(work()).runAgainOnConflict([&](TxContext &tx) {
            ++runs;
            if (!tx.exec(QStringLiteral("UPDATE t SET v = CONCAT(v, 'r') WHERE id = 1")))
                return false;
            if (runs == 1) {
                stage = 2;
                QThread::msleep(300);   // the other session is waiting for row 1 now
            }
            return tx.exec(QStringLiteral("UPDATE t SET v = CONCAT(v, 'r') WHERE id = 2"));
        });
        other.join();
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(runs, 2);
        QCOMPARE(r.attempts, 2);
        QCOMPARE(rows(), (QStringList{QStringLiteral("1|aor"), QStringLiteral("2|bor"), QStringLiteral("3|co")}));
    }

    // A lock wait time-out (1205), a body's own refusal and an ordinary failure are never run
    // again: only a lost deadlock or cluster conflict is.
    void onlyALostConflictRunsAgain_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("lock wait time-out") << "timeout";
        QTest::newRow("the body's own refusal") << "refusal";
        QTest::newRow("duplicate key") << "duplicate";
    }
    void onlyALostConflictRunsAgain()
    {
        QFETCH(QString, failure);
        QSqlQuery seed(check());
        QVERIFY(seed.exec(QStringLiteral("INSERT INTO t VALUES (1, 'a')")));
        QSqlQuery holder(check());
        if (failure == QLatin1String("timeout")) {
            QVERIFY(QSqlQuery(work()).exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
            QVERIFY(holder.exec(QStringLiteral("START TRANSACTION")));
            QVERIFY(holder.exec(QStringLiteral("SELECT * FROM t WHERE id = 1 FOR UPDATE")));
        }
        int runs = 0;
        const TxResult r = TransactionRunner(work()).runAgainOnConflict([&](TxContext &tx) {
            ++runs;
            if (failure == QLatin1String("refusal")) {
                tx.fail(QStringLiteral("不行"));
                return false;
            }
            if (failure == QLatin1String("duplicate"))
                return tx.exec(QStringLiteral("INSERT INTO t VALUES (1, 'b')"));
            return tx.exec(QStringLiteral("UPDATE t SET v = 'c' WHERE id = 1"));
        });
        if (failure == QLatin1String("timeout"))
            QVERIFY(holder.exec(QStringLiteral("ROLLBACK")));
        QVERIFY(!r.ok);
        QCOMPARE(runs, 1);
        QCOMPARE(r.attempts, 1);
        QCOMPARE(rows(), QStringList{QStringLiteral("1|a")});
    }

    // A run at READ COMMITTED locks the rows its locking read returns and nothing beside them:
    // another session changes the next row and inserts into the gap while the run waits for its
    // COMMIT. At the server's level (REPEATABLE READ) the same read also locks the next row and
    // the gap before it. The session's own level is the same afterwards.
    void readCommittedLocksOnlyTheRowsRead_data()
    {
        QTest::addColumn<bool>("readCommitted");
        QTest::newRow("read committed") << true;
        QTest::newRow("the server's level") << false;
    }
    void readCommittedLocksOnlyTheRowsRead()
    {
        QFETCH(bool, readCommitted);
        QSqlQuery seed(check());
        QVERIFY(seed.exec(QStringLiteral("INSERT INTO t VALUES (10, 'a'), (20, 'b'), (30, 'c')")));
        QVERIFY(QSqlQuery(check()).exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        QStringList waited;
        TransactionRunner::commitHook() = [&](const QSqlDatabase &) {
            QSqlQuery other(check());
            for (const QString &sql : {QStringLiteral("UPDATE t SET v = 'x' WHERE id = 30"),
                                       QStringLiteral("INSERT INTO t VALUES (25, 'y')"),
                                       QStringLiteral("UPDATE t SET v = 'z' WHERE id = 20")}) {
                if (!other.exec(sql))
                    waited << sql;
            }
        };
        TransactionRunner runner(work());
        runner.setReadCommitted(readCommitted);
        const TxResult r = runner.run([&](TxContext &tx) {
            return tx.exec(QStringLiteral("SELECT * FROM t WHERE id >= 15 AND id < 25 FOR UPDATE"));
        });
        TransactionRunner::commitHook() = nullptr;
        QVERIFY2(r.ok, qPrintable(r.message));
        // The row read is locked either way.
        QVERIFY(waited.contains(QStringLiteral("UPDATE t SET v = 'z' WHERE id = 20")));
        QCOMPARE(waited.size(), readCommitted ? 1 : 3);
        QSqlQuery level(work());
        QVERIFY(level.exec(QStringLiteral("SELECT @@tx_isolation")) && level.next());
        QCOMPARE(level.value(0).toString(), QStringLiteral("REPEATABLE-READ"));
    }
};

VARNEK_TEST_MAIN(TestTransactionRunner)
#include "tst_transactionrunner.moc"
