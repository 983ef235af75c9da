#include "transactionrunner.h"

#include "dbsession.h"
#include "sqlerrortext.h"

#include <QSqlDriver>
#include <dlfcn.h>

namespace {

// A connection opened with MYSQL_OPT_RECONNECT=1 (the program's default connection) would, after
// losing its session inside a transaction, open a new session on the next statement and run
// that statement and every later one there in autocommit mode: half a business committed. So
// automatic reconnection is switched off on the client handle for the length of a run and
// switched back on afterwards. The client library is the one the MySQL driver plugin loaded;
// its option call is looked up at run time.
class ReconnectPause
{
public:
    explicit ReconnectPause(const QSqlDatabase &db)
    {
        if (!db.connectOptions().contains(QLatin1String("MYSQL_OPT_RECONNECT=1")))
            return;
        const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
        if (!h.isValid() || qstrcmp(h.typeName(), "MYSQL*") != 0)
            return;
        m_handle = *static_cast<void *const *>(h.constData());
        if (m_handle && setReconnect(m_handle, false))
            m_paused = true;
    }
    ~ReconnectPause()
    {
        if (m_paused)
            setReconnect(m_handle, true);
    }
    // False when the option could not be changed; the runner then checks the session before
    // every statement instead.
    bool paused() const { return m_paused; }

private:
    using OptionsFn = int (*)(void *, int, const void *);
    static OptionsFn optionsFunction()
    {
        static OptionsFn fn = [] {
            for (const char *lib : {"libmariadb.so.3", "libmysqlclient.so.21", "libmysqlclient.so.18"}) {
                if (void *dl = dlopen(lib, RTLD_LAZY | RTLD_NOLOAD))
                    if (void *sym = dlsym(dl, "mysql_options"))
                        return reinterpret_cast<OptionsFn>(sym);
            }
            return OptionsFn(nullptr);
        }();
        return fn;
    }
    static bool setReconnect(void *handle, bool on)
    {
        const OptionsFn fn = optionsFunction();
        const char value = on ? 1 : 0;      // my_bool
        const int mysqlOptReconnect = 20;   // MYSQL_OPT_RECONNECT in both client libraries
        return fn && fn(handle, mysqlOptReconnect, &value) == 0;
    }
    void *m_handle = nullptr;
    bool m_paused = false;
};

QSqlError guardError(const QString &text)
{
    return QSqlError(text, QString(), QSqlError::ConnectionError);
}

// The session id of the connection, or -1 when it cannot be read.
qint64 connectionId(QSqlQuery &q, QSqlError *error)
{
    if (!q.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !q.next()) {
        *error = q.lastError();
        return -1;
    }
    return q.value(0).toLongLong();
}

} // namespace

QString txErrorMessage(SqlErrorKind kind, const QSqlError &error)
{
    switch (kind) {
    case SqlErrorKind::None:
        return QString();
    case SqlErrorKind::ConnectionLost:
        return QStringLiteral("与服务器的连接已断开，本次操作没有完成，数据没有改变。");
    case SqlErrorKind::Deadlock:
        return QStringLiteral("数据正被其他用户同时修改，本次操作没有完成，数据没有改变，请重试。");
    default:
        return translateSqlError(error.text());
    }
}

TxContext::TxContext(QSqlDatabase db, TxMode mode) : m_db(db), m_query(db), m_mode(mode)
{
    m_query.setForwardOnly(true);
}

bool TxContext::exec(const QString &sql, const QVariantList &values)
{
    if (m_ended || (m_failed && m_mode == TxMode::StopAtFirst))
        return false;
    const int k = m_index++;
    if (TransactionRunner::statementHook())
        TransactionRunner::statementHook()(k, m_db);
    if (m_sessionId >= 0) {
        // Automatic reconnection could not be paused: the session must still be the one the
        // transaction began on, checked before anything more is sent.
        QSqlQuery idQuery(m_db);
        QSqlError idError;
        const qint64 id = connectionId(idQuery, &idError);
        if (id != m_sessionId) {
            m_failed = true;
            m_ended = true;
            m_result.failedIndex = k;
            m_result.error = id < 0 ? idError : guardError(QStringLiteral("the session changed inside the transaction"));
            m_result.kind = SqlErrorKind::ConnectionLost;
            m_result.message = txErrorMessage(m_result.kind, m_result.error);
            return false;
        }
    }
    bool ok;
    if (values.isEmpty()) {
        ok = m_query.exec(sql);
    } else {
        ok = m_query.prepare(sql);
        if (ok) {
            for (const QVariant &v : values)
                m_query.addBindValue(v);
            ok = m_query.exec();
        }
    }
    if (ok) {
        ++m_result.statementsRun;
        return true;
    }
    m_failed = true;
    m_result.failedIndex = k;
    m_result.error = m_query.lastError();
    m_result.kind = sqlErrorKind(m_result.error);
    if (m_result.kind == SqlErrorKind::None)
        m_result.kind = SqlErrorKind::Other;
    m_result.message = txErrorMessage(m_result.kind, m_result.error);
    if (sqlErrorEndsTransaction(m_result.kind))
        m_ended = true;
    return false;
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

TxResult TransactionRunner::run(const SqlStatementList &statements, TxMode mode)
{
    return run([&statements](TxContext &tx) {
        bool allOk = true;
        for (const SqlStatement &s : statements) {
            if (!tx.exec(s)) {
                allOk = false;
                if (tx.ended() || tx.m_mode == TxMode::StopAtFirst)
                    return false;
            }
        }
        return allOk;
    }, mode);
}

TxResult TransactionRunner::run(const std::function<bool(TxContext &)> &body, TxMode mode)
{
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
    if (!m_db.transaction()) {
        // A session lost since the last action is replaced here, before anything of this run
        // was sent; the reconnect tells the user that the action which met the loss did not
        // complete.
        QSqlError beginError = m_db.lastError();
        if (sqlErrorKind(beginError) != SqlErrorKind::ConnectionLost
            || DbSession::ensure(m_db) != DbSession::Check::Reconnected || !m_db.transaction())
            return failWith(m_db.lastError().type() != QSqlError::NoError ? m_db.lastError() : beginError);
    }
    // A connection that still reconnects on its own (one opened elsewhere with that option)
    // does not do so inside the run.
    const ReconnectPause noReconnect(m_db);

    TxContext tx(m_db, mode);
    QSqlError e;
    const qint64 idAtBegin = connectionId(tx.m_query, &e);
    if (idAtBegin < 0) {
        m_db.rollback();
        return failWith(e);
    }
    if (!noReconnect.paused() && m_db.connectOptions().contains(QLatin1String("MYSQL_OPT_RECONNECT=1")))
        tx.m_sessionId = idAtBegin;

    const bool bodyOk = body(tx);
    if (!bodyOk || tx.m_failed) {
        m_db.rollback();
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
    const qint64 idAtCommit = connectionId(tx.m_query, &e);
    if (idAtCommit < 0) {
        m_db.rollback();
        r = failWith(e);
        r.statementsRun = tx.m_result.statementsRun;
        return r;
    }
    if (idAtCommit != idAtBegin) {
        m_db.rollback();
        r = failWith(guardError(QStringLiteral("the session changed inside the transaction")),
                     SqlErrorKind::ConnectionLost);
        r.statementsRun = tx.m_result.statementsRun;
        return r;
    }
    if (!m_db.commit()) {
        const QSqlError ce = m_db.lastError();
        m_db.rollback();
        r = failWith(ce);
        r.statementsRun = tx.m_result.statementsRun;
        return r;
    }
    r = TxResult();
    r.ok = true;
    r.statementsRun = tx.m_result.statementsRun;
    return r;
}
