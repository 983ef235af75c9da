#include "connection/transactionrunner.h"

#include "connection/bulkinsert.h"
#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"

#include <QRandomGenerator>

namespace {

QSqlError guardError(const QString &text)
{
    return QSqlError(text, QString(), QSqlError::ConnectionError);
}

// The session id of the connection, or -1 when it cannot be read. With inTransaction, whether the
// session's transaction is still open is read in the same statement.
qint64 connectionId(QSqlQuery &q, QSqlError *error, bool *inTransaction = nullptr)
{
    if (!q.exec(inTransaction ? QStringLiteral("SELECT CONNECTION_ID(), @@in_transaction")
                              : QStringLiteral("SELECT CONNECTION_ID()"))
        || !q.next()) {
        *error = q.lastError();
        return -1;
    }
    if (inTransaction)
        *inTransaction = q.value(1).toInt() != 0;
    return q.value(0).toLongLong();
}

// The error a run fails with when its transaction was rolled back under a statement that returned
// rows as a success: a deadlock (1213) that the server did not deliver.
QSqlError silentRollbackError()
{
    return QSqlError(QStringLiteral("the server rolled the transaction back while a statement ran, without an error"),
                     QStringLiteral("Deadlock found when trying to get lock; try restarting transaction"),
                     QSqlError::TransactionError, QStringLiteral("1213"));
}

} // namespace

QString txErrorMessage(SqlErrorKind kind, const QSqlError &error)
{
    switch (kind) {
    case SqlErrorKind::None:
        return QString();
    case SqlErrorKind::ConnectionLost:
        if (DbWait::isStoppedError(error))
            return DbWait::stoppedText() + QStringLiteral("本次操作没有完成，数据没有改变。");
        return QStringLiteral("与服务器的连接已断开，本次操作没有完成，数据没有改变。");
    case SqlErrorKind::Deadlock:
        // A lock wait that ran out has a text of its own: the save waited for another one.
        if (sqlErrorIsConflict(error) || error.nativeErrorCode().trimmed() != QLatin1String("1205"))
            return QStringLiteral("数据正被其他用户同时修改，本次操作没有完成，数据没有改变，请重试。");
        return sqlErrorText(error);
    default:
        return sqlErrorText(error);
    }
}

QString txUnknownOutcomeMessage()
{
    return QStringLiteral("与服务器的连接在提交保存时断开，无法确定本次操作是否已经保存：可能已经全部保存，"
                          "也可能全部没有保存。请重新打开或刷新本窗口，查看刚才修改的数据：已经改好的不要重做，"
                          "仍是原样的再操作一次。");
}

QString txStoppedAtCommitMessage()
{
    return DbWait::stoppedText()
           + QStringLiteral("停止时正在提交保存，无法确定本次操作是否已经保存：可能已经全部保存，也可能全部没有保存。"
                            "请重新打开或刷新本窗口，查看刚才修改的数据：已经改好的不要重做，仍是原样的再操作一次。");
}

TxContext::TxContext(QSqlDatabase db, TxMode mode) : m_db(db), m_query(db), m_mode(mode)
{
    m_query.setForwardOnly(true);
}

bool TxContext::startStep(int *k)
{
    if (m_ended || (m_failed && m_mode == TxMode::StopAtFirst))
        return false;
    *k = m_index++;
    if (TransactionRunner::statementHook())
        TransactionRunner::statementHook()(*k, m_db);
    if (m_sessionId >= 0) {
        // A connection that reconnects on its own: the session must still be the one the
        // transaction began on, checked before anything more is sent.
        QSqlQuery idQuery(m_db);
        QSqlError idError;
        const qint64 id = connectionId(idQuery, &idError);
        if (id != m_sessionId) {
            endAsSessionLost(*k, id < 0 ? idError : guardError(QStringLiteral("the session changed inside the transaction")));
            return false;
        }
    }
    return true;
}

bool TxContext::exec(const QString &sql, const QVariantList &values)
{
    int k = -1;
    if (!startStep(&k))
        return false;
    const bool ok = execBound(m_query, sql, values);
    if (ok) {
        // A statement that returns rows may have lost its transaction while it ran (see
        // stillInTransaction()); the rows it sent then describe a database that is gone.
        if (m_checkOpen && m_query.isSelect() && !stillInTransaction(k))
            return false;
        ++m_result.statementsRun;
        if (m_observer)
            m_observer(sql, values);
        return true;
    }
    failAt(k, m_query.lastError());
    return false;
}

bool TxContext::execBulk(const QString &sql, const BulkInsert::Rows &rows)
{
    Q_ASSERT(!m_observer);
    int k = -1;
    if (!startStep(&k))
        return false;
    QSqlError error;
    if (BulkInsert::execute(m_db, sql, rows, &error)) {
        ++m_result.statementsRun;
        return true;
    }
    failAt(k, error);
    return false;
}

bool TxContext::stillInTransaction(int k)
{
    QSqlQuery check(m_db);
    if (!check.exec(QStringLiteral("SELECT @@in_transaction, CONNECTION_ID()")) || !check.next()) {
        // The abort that was not told with the statement's answer comes with this one (1213).
        failAt(k, check.lastError());
        return false;
    }
    if (check.value(0).toInt() != 0)
        return true;
    if (m_sessionId >= 0 && check.value(1).toLongLong() != m_sessionId) {
        // A connection that reconnected on its own under the question: the session was lost.
        endAsSessionLost(k, guardError(QStringLiteral("the session changed inside the transaction")));
        return false;
    }
    failAt(k, silentRollbackError());
    return false;
}

void TxContext::endAsSessionLost(int k, const QSqlError &error)
{
    m_failed = true;
    m_ended = true;
    m_result.failedIndex = k;
    m_result.error = error;
    m_result.kind = SqlErrorKind::ConnectionLost;
    m_result.message = txErrorMessage(m_result.kind, m_result.error);
}

void TxContext::fail(const QSqlError &error)
{
    failAt(-1, error);
}

void TxContext::failAt(int k, const QSqlError &error)
{
    SqlErrorKind kind = sqlErrorKind(error);
    if (kind == SqlErrorKind::None)
        kind = SqlErrorKind::Other;
    // In RunOn mode the first failure explains the trouble (later statements often fail only
    // because an earlier one wrote nothing); a failure that ends the transaction still takes
    // its place, since it decides what the caller may do next (reconnect, run it again).
    if (m_failed && !sqlErrorEndsTransaction(kind))
        return;
    m_failed = true;
    m_result.failedIndex = k;
    m_result.error = error;
    m_result.kind = kind;
    m_result.message = txErrorMessage(m_result.kind, error);
    if (sqlErrorEndsTransaction(m_result.kind))
        m_ended = true;
}

void TxContext::fail(const QString &message)
{
    m_failed = true;
    m_result.failedIndex = -1;
    m_result.kind = SqlErrorKind::Other;
    m_result.error = QSqlError(message, QString(), QSqlError::UnknownError);
    m_result.message = message;
}

TransactionRunner::TransactionRunner(const QSqlDatabase &db) : m_db(db) {}

TransactionRunner::StatementHook &TransactionRunner::statementHook()
{
    static StatementHook hook;
    return hook;
}

TransactionRunner::CommitHook &TransactionRunner::commitHook()
{
    static CommitHook hook;
    return hook;
}

namespace {

// The body that runs a list of statements.
std::function<bool(TxContext &)> statementsBody(const SqlStatementList &statements, TxMode mode)
{
    return [&statements, mode](TxContext &tx) {
        bool allOk = true;
        for (const SqlStatement &s : statements) {
            if (!tx.exec(s)) {
                allOk = false;
                if (tx.ended() || mode == TxMode::StopAtFirst)
                    return false;
            }
        }
        return allOk;
    };
}

} // namespace

TxResult TransactionRunner::run(const SqlStatementList &statements, TxMode mode)
{
    return run(statementsBody(statements, mode), mode);
}

bool TransactionRunner::lostAConflict(const TxResult &r)
{
    return !r.ok && !r.outcomeUnknown && !r.connectionLost() && sqlErrorIsConflict(r.error);
}

int TransactionRunner::retryWaitMs(int next)
{
    const int base = qMin(200, 10 << qMin(next - 2, 5));
    return base + int(QRandomGenerator::global()->bounded(10 * next));
}

TxResult TransactionRunner::runAgainOnConflict(const std::function<bool(TxContext &)> &body, TxMode mode)
{
    const DbWait::Scope waiting(saveWaitName(), DbWait::Scope::NamedUnlessEnclosed);
    TxResult r;
    for (int attempt = 1;; ++attempt) {
        r = run(body, mode);
        r.attempts = attempt;
        // A run with implicit commits may have stored part of itself: never again. Nor when the
        // user stopped waiting meanwhile.
        if (m_implicitCommits || !lostAConflict(r) || attempt == maxAttempts || !DbWait::pause(retryWaitMs(attempt + 1)))
            return r;
    }
}

TxResult TransactionRunner::runAgainOnConflict(const SqlStatementList &statements, TxMode mode)
{
    return runAgainOnConflict(statementsBody(statements, mode), mode);
}

bool TransactionRunner::prepareReadCommitted(QSqlError *error, bool *applied)
{
    *applied = false;
    QSqlQuery q(m_db);
    // A server that logs statements refuses changes made at READ COMMITTED (1665): there the
    // transaction keeps the server's level.
    if (!q.exec(QStringLiteral("SELECT @@log_bin = 1 AND @@binlog_format = 'STATEMENT'")) || !q.next()) {
        *error = q.lastError();
        return false;
    }
    if (q.value(0).toInt() != 0)
        return true;
    // For the next transaction only: the session's own level stays as it is.
    if (!q.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED"))) {
        *error = q.lastError();
        return false;
    }
    *applied = true;
    return true;
}

QString TransactionRunner::saveWaitName()
{
    return QStringLiteral("保存数据");
}

TxResult TransactionRunner::run(const std::function<bool(TxContext &)> &body, TxMode mode)
{
    // Every statement of the run (and a renewal before it) is one operation for the waiting user.
    const DbWait::Scope waiting(saveWaitName(), DbWait::Scope::NamedUnlessEnclosed);
    TxResult r;
    auto failWith = [&r](const QSqlError &e, SqlErrorKind forced = SqlErrorKind::None) {
        r.ok = false;
        r.error = e;
        r.kind = forced != SqlErrorKind::None ? forced : sqlErrorKind(e);
        if (r.kind == SqlErrorKind::None)
            r.kind = SqlErrorKind::Other;
        r.message = txErrorMessage(r.kind, e);
        return r;
    };

    // A connection whose reopening failed earlier is tried again here, before anything is sent.
    if (!m_db.isValid() || (!m_db.isOpen() && DbSession::ensure(m_db) != DbSession::Check::Reconnected))
        return failWith(guardError(QStringLiteral("connection not open")), SqlErrorKind::ConnectionLost);
    // The transaction begun (at READ COMMITTED when asked); beginError tells why not.
    QSqlError beginError;
    bool readCommitted = false;
    const auto begin = [&]() {
        if (m_readCommitted && !prepareReadCommitted(&beginError, &readCommitted))
            return false;
        if (!m_db.transaction()) {
            beginError = m_db.lastError();
            return false;
        }
        return true;
    };
    if (!begin()) {
        // A session lost since the last action is replaced here, before anything of this run
        // was sent; the reconnect tells the user that the action which met the loss did not
        // complete. Not one the user gave up in this action (stopped waiting for this beginning
        // or before it): the stop ends the run, which goes on on no other session.
        if (sqlErrorKind(beginError) != SqlErrorKind::ConnectionLost)
            return failWith(beginError);
        if (DbWait::actionStopped())
            return failWith(DbWait::stoppedError());
        if (DbSession::ensure(m_db) != DbSession::Check::Reconnected)
            return failWith(m_db.lastError().type() != QSqlError::NoError ? m_db.lastError() : beginError);
        if (!begin())
            return failWith(beginError);
    }
    TxContext tx(m_db, mode);
    tx.m_checkOpen = !m_implicitCommits;
    tx.m_readCommitted = readCommitted;
    QSqlError e;
    const qint64 idAtBegin = connectionId(tx.m_query, &e);
    if (idAtBegin < 0) {
        DbSession::rollBack(m_db);
        return failWith(e);
    }
    // The program's connections never reconnect on their own (DbSession). One opened elsewhere
    // with automatic reconnection could carry the rest of the run over to a new session in
    // autocommit, so on such a connection the session is checked before every statement.
    if (m_db.connectOptions().contains(QLatin1String("MYSQL_OPT_RECONNECT=1")))
        tx.m_sessionId = idAtBegin;

    const bool bodyOk = body(tx);
    if (!bodyOk || tx.m_failed) {
        DbSession::rollBack(m_db);
        r = tx.m_result;
        r.ok = false;
        if (r.kind == SqlErrorKind::None) { // the body said no without a reason of its own
            r.kind = SqlErrorKind::Other;
            r.message = QStringLiteral("保存没有完成，数据没有改变。");
        }
        return r;
    }

    if (statementHook())
        statementHook()(tx.m_index, m_db);
    bool inTransaction = false;
    const qint64 idAtCommit = connectionId(tx.m_query, &e, &inTransaction);
    if (idAtCommit < 0) {
        DbSession::rollBack(m_db);
        r = failWith(e);
        r.statementsRun = tx.m_result.statementsRun;
        return r;
    }
    if (idAtCommit != idAtBegin) {
        DbSession::rollBack(m_db);
        r = failWith(guardError(QStringLiteral("the session changed inside the transaction")),
                     SqlErrorKind::ConnectionLost);
        r.statementsRun = tx.m_result.statementsRun;
        return r;
    }
    if (!inTransaction && !m_implicitCommits) {
        // Every statement reported success, yet the transaction is gone: the server ended it
        // under a statement that did not say so. What ran after that may have been stored
        // statement by statement, so this is neither a success nor a clean failure.
        DbSession::rollBack(m_db);
        r = failWith(QSqlError(QStringLiteral("the transaction ended before COMMIT"), QString(),
                               QSqlError::TransactionError),
                     SqlErrorKind::Other);
        r.message = QStringLiteral("服务器在提交之前中止了本次事务，本次操作没有完成；其中的部分修改可能已经单独保存，"
                                   "请重新打开或刷新本窗口，核对刚才修改的数据。");
        r.statementsRun = tx.m_result.statementsRun;
        return r;
    }
    // Everything above failed before COMMIT was sent: the server rolled back or will. From here
    // on a lost connection may have taken COMMIT's answer only.
    if (commitHook())
        commitHook()(m_db);
    if (!m_db.commit()) {
        const QSqlError ce = m_db.lastError();
        r = failWith(ce);
        r.statementsRun = tx.m_result.statementsRun;
        if (r.kind == SqlErrorKind::ConnectionLost) {
            r.outcomeUnknown = true;
            r.message = DbWait::isStoppedError(ce) ? txStoppedAtCommitMessage() : txUnknownOutcomeMessage();
        } else if (sqlErrorLeavesCommitUnknown(ce)) {
            // A cluster node that lost the cluster during COMMIT rolled back itself, but the
            // other nodes may have committed: as unknown as a lost answer.
            DbSession::rollBack(m_db);
            r.outcomeUnknown = true;
            r.message = sqlErrorText(ce);
        } else {
            // The server answered COMMIT with an error: it did not commit.
            DbSession::rollBack(m_db);
        }
        return r;
    }
    r = TxResult();
    r.ok = true;
    r.statementsRun = tx.m_result.statementsRun;
    return r;
}
