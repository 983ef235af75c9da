#pragma once
// The one way the program runs a change of several statements: one transaction on one
// connection, every step checked, nothing shown to the user. Screens show the result's message;
// cores build the statements and hand them over.
//
// A lost connection (2006, 2013 …) or a deadlock / lock wait time-out (1213, 1205) ends the
// transaction at once: the server has already rolled it back, and a client that went on would
// run the rest outside any transaction. As a second guard the session's CONNECTION_ID() is read
// at the start and again before COMMIT; a different id means the session was replaced under
// the transaction, and the run fails as a lost connection.
//
// On a cluster (Galera) a transaction can also be rolled back from outside: another node's
// transaction that wrote the same rows was certified first, and the cluster aborts this one. The
// client hears of it as 1213 on its next statement or at COMMIT, with one exception: when the
// abort lands while a statement that returns rows is running, the rows may come back as a
// success and the rollback follow without a word, so that the next statements would run one by
// one outside any transaction. So after every statement that returned rows the runner asks
// whether the transaction is still open (@@in_transaction); when it is not, the run ends as that
// deadlock (1213, nothing of it stored). COMMIT is sent only after the same question, asked with
// the session check, was answered yes.
//
// A failed run ends with ROLLBACK; a session whose ROLLBACK fails too, or that is still inside a
// transaction after it, is given up (DbSession::rollBack()), and the next action opens a new one.
//
// Until COMMIT is sent every failure leaves the database as it was, and the message says so.
// A connection lost while COMMIT is under way is different: the server may have committed and
// only its answer was lost. The result then says that the outcome is not known
// (outcomeUnknown) and what to check; a save that can look itself up afterwards (a business by
// its number) does so and tells the truth.
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>

#include "connection/sqlerrorkind.h"

namespace BulkInsert {
class Rows;
}

// One statement together with the values bound to its positional "?" placeholders, in order.
struct SqlStatement
{
    SqlStatement() = default;
    SqlStatement(const QString &sqlText, const QVariantList &boundValues = QVariantList())
        : sql(sqlText), values(boundValues) {}
    QString sql;
    QVariantList values;
};
// Build a list by name (list << SqlStatement(sql, {a, b});): a braced list of one statement
// cannot tell overloads taking a list apart.
using SqlStatementList = QList<SqlStatement>;

enum class TxMode {
    StopAtFirst, // the first failing statement ends the run; rollback
    RunOn        // later statements are still tried after an ordinary failure; rollback at the
                 // end when any failed, reporting the first failure. A lost connection or
                 // deadlock still ends it at once, and is what the run reports.
};

struct TxResult
{
    bool ok = false;              // true only when everything ran and COMMIT succeeded
    int failedIndex = -1;         // index of the failing statement reported; -1: begin, commit,
                                  // the guard or the body itself
    SqlErrorKind kind = SqlErrorKind::None;
    QSqlError error;              // the failing step's error as the driver gave it
    QString message;              // the Chinese text for the user (empty when ok)
    int statementsRun = 0;        // statements that succeeded
    int attempts = 1;             // transactions run: more than 1 when runAgainOnConflict() ran
                                  // the body again after a lost conflict
    // COMMIT was sent and the connection was lost before its answer came: the server may have
    // committed the whole run or nothing of it. kind is ConnectionLost; the message says that
    // the outcome is not known (never "没有改变").
    bool outcomeUnknown = false;

    bool connectionLost() const { return kind == SqlErrorKind::ConnectionLost; }
};

// Handed to a body: runs statements inside the open transaction.
class TxContext
{
public:
    // Runs one statement with its bound values. False when it fails, and at once (nothing
    // sent) once the transaction has been ended by a lost connection or a deadlock. In
    // StopAtFirst mode a body should return false as soon as exec does.
    bool exec(const QString &sql, const QVariantList &values = QVariantList());
    bool exec(const SqlStatement &statement) { return exec(statement.sql, statement.values); }
    // Runs the single-row insert `sql` for every row of `rows` in one execution (bulkinsert.h),
    // as exec() runs a statement: one step of the run, and the same end on a failure. Not told
    // to the observer: a body with one sends its rows by exec().
    bool execBulk(const QString &sql, const BulkInsert::Rows &rows);

    // The query of the last exec: rows of a SELECT (… FOR UPDATE), numRowsAffected(),
    // lastInsertId().
    QSqlQuery &query() { return m_query; }

    // A body may fail on a rule of its own (say an UPDATE that changed no row): the run then
    // rolls back and reports this message with kind Other.
    void fail(const QString &message);
    // A step the body ran itself on database() (a helper with a query of its own) failed with
    // this error: the run fails as if exec had, by the error's kind.
    void fail(const QSqlError &error);

    // Told of every statement that succeeded, with its bound values (the business writer notes
    // its money row this way). One observer; an empty function removes it.
    void setObserver(const std::function<void(const QString &sql, const QVariantList &values)> &observer)
    {
        m_observer = observer;
    }

    bool failed() const { return m_failed; }
    bool ended() const { return m_ended; }
    QSqlDatabase database() const { return m_db; }
    // Whether the transaction runs at READ COMMITTED (setReadCommitted(), on a server that
    // allows it): each plain read then sees what was committed when it began.
    bool readCommitted() const { return m_readCommitted; }

private:
    friend class TransactionRunner;
    TxContext(QSqlDatabase db, TxMode mode);
    // Before step *k is sent: false (nothing to send) when the run has ended, or the session
    // changed under it (the run then ends as a lost connection).
    bool startStep(int *k);
    // After statement k returned rows: false (and the run failed) when the transaction is gone.
    bool stillInTransaction(int k);
    // Statement k (-1: a step of the body) failed with error: recorded unless an earlier
    // failure is, and this one does not end the transaction.
    void failAt(int k, const QSqlError &error);
    // Statement k found the session replaced or unreadable: the run ends as a lost connection.
    void endAsSessionLost(int k, const QSqlError &error);
    QSqlDatabase m_db;
    QSqlQuery m_query;
    TxMode m_mode;
    int m_index = 0;
    bool m_checkOpen = true;   // ask after statements that return rows whether the transaction is open
    bool m_readCommitted = false;
    bool m_failed = false;
    bool m_ended = false;
    qint64 m_sessionId = -1;   // when set: CONNECTION_ID() the run began on, checked before every statement
    TxResult m_result;
    std::function<void(const QString &, const QVariantList &)> m_observer;
};

class TransactionRunner
{
public:
    // The connection to run on (the default connection when none is given).
    explicit TransactionRunner(const QSqlDatabase &db = QSqlDatabase::database());

    // For a run whose statements may commit on their own (an upgrade package's CREATE, ALTER,
    // DROP …, which end the transaction by themselves): the checks that the transaction is
    // still open, after statements that return rows and before COMMIT, are left out.
    void setImplicitCommitsAllowed(bool allowed) { m_implicitCommits = allowed; }

    // The transaction runs at READ COMMITTED: its locking reads lock the rows they return and
    // nothing beside them (no gap, and not the next row of the index, which may belong to
    // another property). For saves that read their own rows by key and keep competing saves of
    // the same rows out with a row both write (a guard row) rather than with gap locks. Left
    // at the server's level when the server logs statements (binlog_format STATEMENT), which
    // cannot log changes made at READ COMMITTED.
    void setReadCommitted(bool readCommitted) { m_readCommitted = readCommitted; }

    // Runs the statements in one transaction.
    TxResult run(const SqlStatementList &statements, TxMode mode = TxMode::StopAtFirst);
    // Runs a body in one transaction; the body returns false to fail (and roll back).
    TxResult run(const std::function<bool(TxContext &)> &body, TxMode mode = TxMode::StopAtFirst);

    // run(), and again whole when the transaction lost a deadlock or, on a cluster, a conflict
    // with another node's transaction (1213, at a statement or at COMMIT: the server rolled all
    // of it back), up to maxAttempts transactions within about a second; the result's attempts
    // says how many ran. Never again after a lost connection (at COMMIT the change may be
    // stored), a lock wait time-out (1205) or a failure of the body's own. The body runs once
    // per attempt, its checks redone, so it must keep nothing from one run to the next (reset
    // what it records at its start). Not for runs with implicit commits.
    TxResult runAgainOnConflict(const std::function<bool(TxContext &)> &body, TxMode mode = TxMode::StopAtFirst);
    TxResult runAgainOnConflict(const SqlStatementList &statements, TxMode mode = TxMode::StopAtFirst);

    // The rules runAgainOnConflict() follows, for a caller with a loop of its own (the business
    // writer, which draws a new number for every attempt).
    static constexpr int maxAttempts = 8;
    // Whether a failed run may be run again whole (see runAgainOnConflict()).
    static bool lostAConflict(const TxResult &result);
    // The wait in ms before attempt `next` (2, 3 …): doubling from 10 ms up to 200 ms, with up
    // to 10 ms × attempt at random so that two desks that met once do not meet again at once.
    static int retryWaitMs(int next);
    // What the waiting user is told a run is for, unless the operation that runs it names itself
    // (DbWait::Scope): every run is one operation, its statements, renewal and pauses together.
    static QString saveWaitName();

    // Test seam: called with k before the k-th statement (0-based) of a run is sent, and with
    // the number of statements run before COMMIT is sent. A test kills the session from there.
    using StatementHook = std::function<void(int k, const QSqlDatabase &db)>;
    static StatementHook &statementHook();
    // Test seam: called right before COMMIT is sent, after every check of the run (the session
    // answered a moment before). A test that commits the session and kills it from here loses
    // COMMIT's answer as a network would.
    using CommitHook = std::function<void(const QSqlDatabase &db)>;
    static CommitHook &commitHook();

private:
    // SET TRANSACTION ISOLATION LEVEL READ COMMITTED for the next transaction, unless the server
    // logs statements (*applied says which); false (and *error) when the session could not be
    // asked.
    bool prepareReadCommitted(QSqlError *error, bool *applied);

    QSqlDatabase m_db;
    bool m_implicitCommits = false;
    bool m_readCommitted = false;
};

// The Chinese text a user is shown for a failed run's error (connection loss and deadlock have
// texts of their own; everything else goes through the error translation).
QString txErrorMessage(SqlErrorKind kind, const QSqlError &error);
// The text for a run whose COMMIT answer was lost: the outcome is not known, and what to check.
QString txUnknownOutcomeMessage();
// The same for a run whose COMMIT the user stopped waiting for: said to be stopped, and not known.
QString txStoppedAtCommitMessage();
