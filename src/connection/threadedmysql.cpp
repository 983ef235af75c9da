#include "connection/threadedmysql.h"

#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "connection/sqlerrorkind.h"
#include "connection/serveridentity.h"
#include "connection/sqlnames.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringList>
#include <QVector>

#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString plainDriver = QStringLiteral("QMYSQL");

// Once the application object is being destroyed, a worker that ends leaves its connection to
// the process's end: the connection registry of Qt may already be going.
std::mutex exitGuard;
bool exiting = false;

void markExiting()
{
    std::lock_guard<std::mutex> lock(exitGuard);
    exiting = true;
}

// A query of a worker's connection. The result that uses it and the tasks that run on it own it
// together; its QSqlQuery is made, used and destroyed on the worker only.
struct InnerQuery
{
    std::unique_ptr<QSqlQuery> query;
    QString prepared;   // the statement it is prepared for; empty: none
};

// The client library's connection and everything made on it, on a thread of its own that runs
// posted tasks one after the other.
class Worker
{
public:
    static std::shared_ptr<Worker> start()
    {
        static std::atomic<int> serial{0};
        std::shared_ptr<Worker> w(new Worker);
        w->m_name = QStringLiteral("threaded-mysql-%1").arg(++serial);
        w->m_thread = std::thread([w]() { w->run(); });
        return w;
    }

    // Queues a task; false when the worker has closed (the task is not run).
    bool post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed)
                return false;
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
        return true;
    }

    // The connection is closed once the queued tasks have run, and the thread ends.
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finishing = true;
        }
        m_wake.notify_one();
    }
    // After finish(): waits for the thread, or lets it end on its own.
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void detach()
    {
        if (m_thread.joinable())
            m_thread.detach();
    }

    // ---- on the worker only ----
    QSqlDatabase &db() { return m_db; }
    QString connectionName() const { return m_name; }
    void track(const std::shared_ptr<InnerQuery> &q)
    {
        if (m_queries.size() > 64)
            m_queries.erase(std::remove_if(m_queries.begin(), m_queries.end(),
                                           [](const std::weak_ptr<InnerQuery> &w) { return w.expired(); }),
                            m_queries.end());
        m_queries.push_back(q);
    }
    // Ends the session (the queries made on it first); the connection stays registered until
    // the worker ends.
    void endSession()
    {
        dropQueries();
        if (m_db.isValid())
            m_db.close();
    }

private:
    Worker() = default;

    void run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this]() { return !m_tasks.empty() || m_finishing; });
                if (m_tasks.empty()) {
                    lock.unlock();
                    // Nothing made on the connection may outlive it: queries still held by
                    // results of the other thread let go of their statements now (the results
                    // never touch them).
                    dropQueries();
                    lock.lock();
                    if (!m_tasks.empty())
                        continue;   // a query released meanwhile: its task runs first
                    m_closed = true;
                    break;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
        close();
    }

    void dropQueries()
    {
        std::lock_guard<std::mutex> lock(exitGuard);
        if (exiting)
            return;
        for (const std::weak_ptr<InnerQuery> &w : m_queries)
            if (const std::shared_ptr<InnerQuery> q = w.lock())
                q->query.reset();
        m_queries.clear();
    }

    void close()
    {
        std::lock_guard<std::mutex> lock(exitGuard);
        if (exiting) {
            // Left as it is: the process ends.
            new QSqlDatabase(m_db);
            return;
        }
        if (m_db.isValid())
            m_db.close();
        m_db = QSqlDatabase();
        if (QSqlDatabase::contains(m_name))
            QSqlDatabase::removeDatabase(m_name);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_finishing = false;
    bool m_closed = false;
    QString m_name;
    QSqlDatabase m_db;
    std::vector<std::weak_ptr<InnerQuery>> m_queries;
    std::thread m_thread;
};

// One piece of work posted to a worker, and whether it is done.
class Pending
{
public:
    void finish()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
        m_cv.notify_all();
        if (m_dispatcher)
            m_dispatcher->wakeUp();
    }
    bool waitFor(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this]() { return m_done; });
    }
    bool isDone()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done;
    }
    // The event dispatcher of the waiting thread, woken when the work is done (null: none).
    void watchedBy(QAbstractEventDispatcher *dispatcher)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dispatcher = dispatcher;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    QAbstractEventDispatcher *m_dispatcher = nullptr;
};

// What one statement (or prepare) of a result brought back, read on the worker.
struct Answer
{
    bool ok = false;
    bool executed = false;     // a statement ran (not only a prepare)
    QSqlError error;
    bool select = false;
    QSqlRecord record;
    QVector<QVector<QVariant>> rows;
    std::vector<bool> nulls;   // row by row, column by column
    int columns = 0;
    int affected = -1;
    QVariant insertId;
};

// After query ran (ok or not): its outcome, every row, then the client library's copy freed.
void take(QSqlQuery &query, Answer &a)
{
    a.executed = true;
    a.error = query.lastError();
    if (!a.ok)
        return;
    a.select = query.isSelect();
    a.affected = query.numRowsAffected();
    a.insertId = query.lastInsertId();
    if (!a.select)
        return;
    a.record = query.record();
    a.columns = a.record.count();
    const int size = query.size();
    if (size > 0) {
        a.rows.reserve(size);
        a.nulls.reserve(size_t(size) * size_t(a.columns));
    }
    while (query.next()) {
        QVector<QVariant> row;
        row.reserve(a.columns);
        for (int i = 0; i < a.columns; ++i) {
            row << query.value(i);
            a.nulls.push_back(query.isNull(i));
        }
        a.rows << row;
    }
    query.finish();
}

// Statements of the thread that failed for want of a session (lostStatements()).
thread_local int lostCount = 0;

void countIfLost(const QSqlError &error)
{
    if (sqlErrorKind(error) == SqlErrorKind::ConnectionLost)
        ++lostCount;
}

QSqlError lostError(const QString &text)
{
    return QSqlError(text, QStringLiteral("Lost connection to server during query"), QSqlError::ConnectionError,
                     QStringLiteral("2013"));
}

// Where and as whom a session was opened: enough to open another one beside it.
struct Login
{
    QByteArray host, user, password;
    unsigned int port = 0;
    unsigned int connectTimeout = 0;   // seconds; 0: the client library's
};

// The connect time-out an option string of the plain driver names (0: none).
unsigned int connectTimeoutOf(const QString &options)
{
    for (const QString &option : options.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString o = option.trimmed();
        if (o.startsWith(QLatin1String("MYSQL_OPT_CONNECT_TIMEOUT=")))
            return o.mid(o.indexOf(QLatin1Char('=')) + 1).toUInt();
    }
    return 0;
}

// How many sessions the kill opens, at most, to reach the server of the session it ends (behind a
// balancer that deals connections out in turn, the next one reaches it).
const int killTries = 3;

// Whether the session of m is on the server process of that identity (ServerIdentity::sameProcess()).
bool onServer(MYSQL *m, const ServerIdentity &identity)
{
    const QByteArray ask = (QStringLiteral("SELECT ") + ServerIdentity::selectList()).toUtf8();
    if (mysql_real_query(m, ask.constData(), static_cast<unsigned long>(ask.size())) != 0)
        return false;
    MYSQL_RES *result = mysql_store_result(m);
    if (!result)
        return false;
    const MYSQL_ROW row = mysql_fetch_row(result);
    const unsigned long *lengths = row ? mysql_fetch_lengths(result) : nullptr;
    QVariantList values;
    if (row && lengths && mysql_num_fields(result) >= unsigned(ServerIdentity::columnCount))
        for (int i = 0; i < ServerIdentity::columnCount; ++i)
            values << (row[i] ? QVariant(QString::fromUtf8(row[i], int(lengths[i]))) : QVariant());
    mysql_free_result(result);
    const ServerIdentity here = ServerIdentity::fromValues(values);
    return here.isValid() && here.sameProcess(identity);
}

// Ends the statement a session runs (KILL QUERY from a session of its own, on a thread of its
// own): the user stopped waiting for it. The kill is sent only on a session that has shown it is
// on the server of the session it ends (its identity, read when that session opened): the same
// host and port may lead to another server, where the same id is another desk's session; such a
// session sends nothing, and another one is tried (so is one that could not be opened). Never
// waited for; a server that does not answer holds only that thread, no longer than the
// time-outs. The session itself then ends with its worker.
void killQueryOf(const Login &login, qulonglong sessionId, const ServerIdentity &identity)
{
    if (!identity.isValid())
        return;
    std::thread([login, sessionId, identity]() {
        mysql_thread_init();
        for (int attempt = 0; attempt < killTries; ++attempt) {
            MYSQL *m = mysql_init(nullptr);
            if (!m)
                break;
            const unsigned int wait = login.connectTimeout > 0 ? login.connectTimeout : 10;
            mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &wait);
            mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &wait);
            mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &wait);
            mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");   // as the identity was read
            const bool connected = mysql_real_connect(m, login.host.isEmpty() ? nullptr : login.host.constData(),
                                                      login.user.constData(), login.password.constData(), nullptr,
                                                      login.port, nullptr, 0)
                                   != nullptr;
            const bool there = connected && onServer(m, identity);
            if (there) {
                const QByteArray kill = "KILL QUERY " + QByteArray::number(sessionId);
                mysql_real_query(m, kill.constData(), static_cast<unsigned long>(kill.size()));
            }
            mysql_close(m);
            if (there)
                break;
        }
        mysql_thread_end();
    }).detach();
}

class ThreadedMysqlDriver : public QSqlDriver
{
public:
    explicit ThreadedMysqlDriver(QObject *parent = nullptr) : QSqlDriver(parent) {}
    ~ThreadedMysqlDriver() override { close(); }

    enum class Call {
        Ok,
        Busy,     // the connection waits for another answer
        Lost,     // no connection, or one that was given up
        Stopped   // the user stopped waiting: the connection is given up now
    };

    // What a statement given up is left to.
    enum class Stop {
        Kill,   // ended on the server (KILL QUERY): nobody waits for it any more
        Leave   // left to run to its end: a COMMIT, which killed can hold a whole cluster
    };

    // Runs work on the connection's worker and waits for it.
    Call call(const std::function<void(Worker &)> &work, Stop stop = Stop::Kill) const
    {
        if (m_waiting || DbWait::handlingEvents())
            return Call::Busy;
        if (!m_worker || m_givenUp)
            return Call::Lost;
        const Call c = runOn(m_worker, work);
        if (c == Call::Stopped) {
            m_stopped = true;
            giveUp();
            m_stoppedByUser = true;
            if (stop == Stop::Kill && m_sessionId > 0)
                killQueryOf(m_login, m_sessionId, m_identity);
        }
        return c;
    }

    QSqlError failure(Call c) const
    {
        switch (c) {
        case Call::Busy:
            return QSqlError(QStringLiteral("数据库连接正在等待上一个操作的答复，这一个操作没有执行。"),
                             QStringLiteral("the connection is waiting for the answer to another statement"),
                             QSqlError::StatementError);
        case Call::Stopped:
            return DbWait::stoppedError();
        default:
            // Given up because the user stopped waiting: every later statement of the session
            // fails for that reason, also one whose caller let an earlier failure pass.
            if (m_stoppedByUser && m_givenUp)
                return DbWait::stoppedError();
            return lostError(QStringLiteral("与服务器的连接已断开。"));
        }
    }

    std::shared_ptr<Worker> worker() const { return m_givenUp ? nullptr : m_worker; }
    ServerIdentity identity() const { return m_identity; }

    // Whether the user stopped waiting for this connection (its session given up, or its opening
    // ended) since the last call.
    bool takeStopped()
    {
        const bool was = m_stopped;
        m_stopped = false;
        return was;
    }

    // ThreadedMysql::sendUnawaited().
    void sendUnawaited(const QString &sql) const
    {
        if (m_waiting || DbWait::handlingEvents() || !m_worker || m_givenUp)
            return;
        Worker *w = m_worker.get();
        m_worker->post([w, sql]() {
            QSqlQuery q(w->db());
            q.exec(sql);
        });
    }

    bool hasFeature(DriverFeature f) const override
    {
        // A lost connection keeps the features of its last session: a transaction begun on it
        // fails as lost, not as one the driver cannot make.
        return isOpen() && (m_features & (quint64(1) << int(f))) != 0;
    }

    // The session is given up (see ThreadedMysql::markLost()).
    void markLost()
    {
        if (m_worker && !m_givenUp)
            giveUp();
        m_givenUp = true;
        if (!isOpen())
            setOpen(true);
        setOpenError(false);
    }

    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &options) override
    {
        close();
        m_server = port > 0 ? QStringLiteral("%1:%2").arg(host).arg(port) : host;
        struct Opened {
            bool ok = false;
            QSqlError error;
            quint64 features = 0;
            qulonglong sessionId = 0;
            ServerIdentity identity;
        };
        auto out = std::make_shared<Opened>();
        const std::shared_ptr<Worker> worker = Worker::start();
        const Call c = runOn(worker, [out, db, user, password, host, port, options](Worker &w) {
            w.db() = QSqlDatabase::addDatabase(plainDriver, w.connectionName());
            QSqlDatabase &inner = w.db();
            inner.setDatabaseName(db);
            inner.setUserName(user);
            inner.setPassword(password);
            inner.setHostName(host);
            inner.setPort(port);
            inner.setConnectOptions(options);
            out->ok = inner.open();
            out->error = inner.lastError();
            // Every session of the program's connection is set up alike, whoever opens it (a
            // login, a renewal, or Qt reopening a closed connection on its own).
            if (out->ok && !DbSession::prepare(inner, &out->error)) {
                inner.close();
                out->ok = false;
            }
            if (out->ok) {
                for (int f = Transactions; f <= CancelQuery; ++f)
                    if (inner.driver()->hasFeature(DriverFeature(f)))
                        out->features |= quint64(1) << f;
                // The session's id, for ending its statement on the server when nobody waits
                // for it any more (the plain driver hands its MYSQL* over as "MYSQL*").
                const QVariant handle = inner.driver()->handle();
                if (handle.isValid() && qstrcmp(handle.typeName(), "MYSQL*") == 0)
                    if (MYSQL *mysql = *static_cast<MYSQL *const *>(handle.constData()))
                        out->sessionId = mysql_thread_id(mysql);
                // And which server it is on: a kill of that id is sent only on that server.
                out->identity = ServerIdentity::read(inner);
            }
        });
        if (c == Call::Stopped)
            m_stopped = true;
        if (c != Call::Ok || !out->ok) {
            worker->finish();
            if (c == Call::Ok)
                worker->join();
            else
                worker->detach();   // still waiting for the server: it ends on its own
            m_stoppedByUser = c == Call::Stopped;
            setOpenError(true);
            setLastError(c == Call::Ok ? out->error : failure(c));
            return false;
        }
        // Answers of this driver come whole: no second result set, nothing to cancel.
        const quint64 without = (quint64(1) << MultipleResultSets) | (quint64(1) << CancelQuery)
                                | (quint64(1) << EventNotifications);
        m_features = out->features & ~without;
        m_sessionId = out->sessionId;
        m_identity = out->identity;
        m_login.host = host.toUtf8();
        m_login.user = user.toUtf8();
        m_login.password = password.toUtf8();
        m_login.port = unsigned(qMax(0, port));
        m_login.connectTimeout = connectTimeoutOf(options);
        m_worker = worker;
        m_givenUp = false;
        m_stoppedByUser = false;
        setOpen(true);
        setOpenError(false);
        return true;
    }

    void close() override
    {
        if (m_worker) {
            const std::shared_ptr<Worker> w = std::move(m_worker);
            m_worker.reset();
            if (!m_givenUp) {
                // The session ends now, on the worker; the worker then lets go of its own
                // connection and ends by itself. Waiting for its thread could wait for ever:
                // QSqlDatabase::removeDatabase() closes the connection it removes while it holds
                // Qt's connection registry, which the worker needs for that.
                auto ended = std::make_shared<Pending>();
                Worker *ending = w.get();
                if (w->post([ended, ending]() {
                        ending->endSession();
                        ended->finish();
                    }))
                    while (!ended->waitFor(1000)) {
                    }
                w->finish();
                w->detach();
            }
        }
        m_givenUp = false;
        if (isOpen())
            setOpen(false);
        setOpenError(false);
    }

    QSqlResult *createResult() const override;

    bool beginTransaction() override
    {
        return step([](QSqlDatabase &db) { return db.transaction(); });
    }
    bool commitTransaction() override
    {
        return step([](QSqlDatabase &db) { return db.commit(); }, Stop::Leave);
    }
    bool rollbackTransaction() override
    {
        return step([](QSqlDatabase &db) { return db.rollback(); });
    }

    QStringList tables(QSql::TableType type) const override
    {
        auto out = std::make_shared<QStringList>();
        call([out, type](Worker &w) { *out = w.db().tables(type); });
        return *out;
    }
    QSqlIndex primaryIndex(const QString &table) const override
    {
        auto out = std::make_shared<QSqlIndex>();
        call([out, table](Worker &w) { *out = w.db().primaryIndex(table); });
        return *out;
    }
    QSqlRecord record(const QString &table) const override
    {
        auto out = std::make_shared<QSqlRecord>();
        call([out, table](Worker &w) { *out = w.db().record(table); });
        return *out;
    }
    // A literal as the program writes every literal (sqlValueLiteral()), without asking the
    // connection: its state (busy, lost, closed) never changes what a literal means.
    QString formatValue(const QSqlField &field, bool trimStrings) const override
    {
        if (field.isNull())
            return QStringLiteral("NULL");
        if (field.type() == QVariant::String || field.type() == QVariant::Char) {
            QString text = field.value().toString();
            if (trimStrings) {
                int end = text.size();
                while (end > 0 && text.at(end - 1).isSpace())
                    --end;
                text.truncate(end);
            }
            return sqlLiteral(text);
        }
        return sqlValueLiteral(field.value());
    }
    // Names are quoted with backquotes, as the plain driver quotes them.
    QString escapeIdentifier(const QString &identifier, IdentifierType) const override
    {
        QString r = identifier;
        if (!identifier.isEmpty() && !identifier.startsWith(QLatin1Char('`')) && !identifier.endsWith(QLatin1Char('`'))) {
            r.replace(QLatin1Char('.'), QLatin1String("`.`"));
            r.prepend(QLatin1Char('`')).append(QLatin1Char('`'));
        }
        return r;
    }
    bool isIdentifierEscaped(const QString &identifier, IdentifierType) const override
    {
        return identifier.size() > 2 && identifier.startsWith(QLatin1Char('`')) && identifier.endsWith(QLatin1Char('`'));
    }

private:
    Call runOn(const std::shared_ptr<Worker> &worker, const std::function<void(Worker &)> &work) const
    {
        // Not inside another wait of the thread (a timer or a repaint while events are handled).
        if (m_waiting || DbWait::handlingEvents())
            return Call::Busy;
        auto pending = std::make_shared<Pending>();
        Worker *w = worker.get();
        if (!worker->post([pending, work, w]() {
                work(*w);
                pending->finish();
            }))
            return Call::Lost;
        pending->watchedBy(QAbstractEventDispatcher::instance());
        m_waiting = true;
        QElapsedTimer sent;
        sent.start();
        const bool answered = DbWait::wait([pending](int ms) { return pending->waitFor(ms); },
                                           [pending]() { return pending->isDone(); }, m_server, sent);
        m_waiting = false;
        pending->watchedBy(nullptr);
        return answered ? Call::Ok : Call::Stopped;
    }

    // The connection is given up: its worker ends on its own once the statement it runs is over.
    void giveUp() const
    {
        m_givenUp = true;
        if (m_worker) {
            m_worker->finish();
            m_worker->detach();
        }
    }

    bool step(const std::function<bool(QSqlDatabase &)> &fn, Stop stop = Stop::Kill)
    {
        struct Out {
            bool ok = false;
            QSqlError error;
        };
        auto out = std::make_shared<Out>();
        const Call c = call([out, fn](Worker &w) {
            out->ok = fn(w.db());
            out->error = w.db().lastError();
        }, stop);
        if (c != Call::Ok) {
            setLastError(failure(c));
            countIfLost(lastError());
            return false;
        }
        if (!out->ok) {
            setLastError(out->error);
            countIfLost(out->error);
        }
        return out->ok;
    }

    mutable std::shared_ptr<Worker> m_worker;
    mutable bool m_givenUp = false;
    mutable bool m_stoppedByUser = false;   // given up because the user stopped waiting
    mutable bool m_waiting = false;
    mutable bool m_stopped = false;
    quint64 m_features = 0;
    QString m_server;
    Login m_login;
    qulonglong m_sessionId = 0;   // the session's id on the server (0: unknown)
    ServerIdentity m_identity;    // the server process the session is on (invalid: unknown)
};

class ThreadedMysqlResult : public QSqlResult
{
public:
    explicit ThreadedMysqlResult(const ThreadedMysqlDriver *driver) : QSqlResult(driver) {}
    ~ThreadedMysqlResult() override { release(); }

protected:
    QVariant data(int i) override
    {
        if (!validCell(i))
            return QVariant();
        return m_answer.rows.at(at()).at(i);
    }
    bool isNull(int i) override
    {
        return !validCell(i) || m_answer.nulls.at(size_t(at()) * size_t(m_answer.columns) + size_t(i));
    }
    bool fetch(int i) override
    {
        if (i < 0 || i >= m_answer.rows.size())
            return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(m_answer.rows.size() - 1); }
    int size() override { return m_answer.select ? m_answer.rows.size() : -1; }
    int numRowsAffected() override { return m_answer.affected; }
    QSqlRecord record() const override { return m_answer.record; }
    QVariant lastInsertId() const override { return m_answer.insertId; }
    bool nextResult() override { return false; }
    void detachFromResultSet() override
    {
        m_answer.rows.clear();
        m_answer.nulls.clear();
    }

    bool reset(const QString &sql) override
    {
        m_prepared.clear();
        const QSql::NumericalPrecisionPolicy policy = numericalPrecisionPolicy();
        return run([sql, policy](InnerQuery &q, Answer &a) {
            q.prepared.clear();
            q.query->setNumericalPrecisionPolicy(policy);
            a.ok = q.query->exec(sql);
            take(*q.query, a);
        });
    }

    bool prepare(const QString &sql) override
    {
        m_prepared = sql;
        return run([sql](InnerQuery &q, Answer &a) {
            a.ok = q.query->prepare(sql);
            a.error = q.query->lastError();
            q.prepared = a.ok ? sql : QString();
        });
    }

    bool exec() override
    {
        const QString sql = m_prepared;
        const QVector<QVariant> values = boundValues();
        QVector<QSql::ParamType> types;
        for (int i = 0; i < values.size(); ++i)
            types << bindValueType(i);
        const QSql::NumericalPrecisionPolicy policy = numericalPrecisionPolicy();
        return run([sql, values, types, policy](InnerQuery &q, Answer &a) {
            QSqlQuery &query = *q.query;
            if (q.prepared != sql) {
                // Prepared on an earlier session (or not at all): prepared on this one first.
                if (!query.prepare(sql)) {
                    a.error = query.lastError();
                    q.prepared.clear();
                    return;
                }
                q.prepared = sql;
            }
            query.setNumericalPrecisionPolicy(policy);
            for (int i = 0; i < values.size(); ++i)
                query.bindValue(i, values.at(i), types.at(i));
            a.ok = query.exec();
            take(query, a);
        });
    }

private:
    bool validCell(int i) const
    {
        return at() >= 0 && at() < m_answer.rows.size() && i >= 0 && i < m_answer.columns;
    }

    ThreadedMysqlDriver *driverOf() const
    {
        return static_cast<ThreadedMysqlDriver *>(const_cast<QSqlDriver *>(driver()));
    }

    // Runs work on the inner query of the driver's current worker (a new one after a renewal).
    bool run(const std::function<void(InnerQuery &, Answer &)> &work)
    {
        ThreadedMysqlDriver *d = driverOf();
        m_answer = Answer();
        const std::shared_ptr<Worker> worker = d ? d->worker() : nullptr;
        if (worker && worker != m_innerWorker) {
            release();
            m_inner = std::make_shared<InnerQuery>();
            m_innerWorker = worker;
        }
        auto out = std::make_shared<Answer>();
        const std::shared_ptr<InnerQuery> inner = m_inner;
        const ThreadedMysqlDriver::Call c =
            d ? d->call([inner, out, work](Worker &w) {
                  if (!inner->query) {
                      inner->query.reset(new QSqlQuery(w.db()));
                      inner->query->setForwardOnly(true);
                      w.track(inner);
                  }
                  work(*inner, *out);
              })
              : ThreadedMysqlDriver::Call::Lost;
        if (c != ThreadedMysqlDriver::Call::Ok) {
            setLastError(d ? d->failure(c) : lostError(QStringLiteral("与服务器的连接已断开。")));
            countIfLost(lastError());
            setActive(false);
            return false;
        }
        m_answer = std::move(*out);
        if (!m_answer.ok) {
            setLastError(m_answer.error);
            countIfLost(m_answer.error);
            setActive(false);
            return false;
        }
        if (m_answer.executed) {
            setSelect(m_answer.select);
            setActive(true);
            setAt(QSql::BeforeFirstRow);
        }
        return true;
    }

    // The inner query goes back to its worker, which destroys it there (a closed worker already
    // let go of its statement).
    void release()
    {
        if (!m_inner || !m_innerWorker)
            return;
        // The task holds the last reference: it goes on the worker, after the task ran.
        m_innerWorker->post([inner = std::move(m_inner)]() {});
        m_inner.reset();
        m_innerWorker.reset();
    }

    std::shared_ptr<InnerQuery> m_inner;
    std::shared_ptr<Worker> m_innerWorker;
    Answer m_answer;
    QString m_prepared;
};

QSqlResult *ThreadedMysqlDriver::createResult() const
{
    return new ThreadedMysqlResult(this);
}

} // namespace

namespace ThreadedMysql {

QString driverName()
{
    return QStringLiteral("VARNEK_QMYSQL");
}

void registerDriver()
{
    static std::once_flag once;
    std::call_once(once, []() {
        QSqlDatabase::registerSqlDriver(driverName(), new QSqlDriverCreator<ThreadedMysqlDriver>);
        qAddPostRoutine(markExiting);
    });
}

bool isThreaded(const QSqlDatabase &db)
{
    return db.driverName() == driverName();
}

void markLost(const QSqlDatabase &db)
{
    if (!isThreaded(db))
        return;
    static_cast<ThreadedMysqlDriver *>(const_cast<QSqlDriver *>(db.driver()))->markLost();
}

bool takeStopped(const QSqlDatabase &db)
{
    if (!isThreaded(db))
        return false;
    return static_cast<ThreadedMysqlDriver *>(const_cast<QSqlDriver *>(db.driver()))->takeStopped();
}

int lostStatements()
{
    return lostCount;
}

bool isLost(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return true;
    return isThreaded(db) && !static_cast<const ThreadedMysqlDriver *>(db.driver())->worker();
}

ServerIdentity sessionIdentity(const QSqlDatabase &db)
{
    if (!db.isValid() || !isThreaded(db))
        return ServerIdentity();
    return static_cast<const ThreadedMysqlDriver *>(db.driver())->identity();
}

void sendUnawaited(const QSqlDatabase &db, const QString &sql)
{
    if (!db.isValid() || !db.isOpen())
        return;
    if (!isThreaded(db)) {
        QSqlQuery q(db);
        q.exec(sql);
        return;
    }
    static_cast<const ThreadedMysqlDriver *>(db.driver())->sendUnawaited(sql);
}

bool withPlainConnection(const QSqlDatabase &db, const std::function<void(QSqlDatabase &plain)> &work, QSqlError *error)
{
    if (!isThreaded(db)) {
        QSqlDatabase plain = db;
        work(plain);
        return true;
    }
    const auto *driver = static_cast<const ThreadedMysqlDriver *>(db.driver());
    const ThreadedMysqlDriver::Call c = driver->call([work](Worker &w) { work(w.db()); });
    if (c == ThreadedMysqlDriver::Call::Ok)
        return true;
    *error = driver->failure(c);
    return false;
}

} // namespace ThreadedMysql
