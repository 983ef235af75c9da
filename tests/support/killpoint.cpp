#include "killpoint.h"

#include "linkproxy.h"
#include "testdb.h"

#include "connection/dbsession.h"
#include "connection/dbwait.h"

#include "foundation/ddlsteps.h"
#include "connection/transactionrunner.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

KillPoint::KillPoint(int k, Count count) : m_k(k), m_count(count)
{
    if (count == Count::PerRun) {
        TransactionRunner::statementHook() = [this](int at, const QSqlDatabase &db) { reached(at, db); };
        return;
    }
    auto next = [this](int, const QSqlDatabase &db) { reached(m_sequence++, db); };
    TransactionRunner::statementHook() = next;
    DdlSteps::statementHook() = next;
}

KillPoint::~KillPoint()
{
    TransactionRunner::statementHook() = nullptr;
    DdlSteps::statementHook() = nullptr;
}

void KillPoint::reached(int k, const QSqlDatabase &db)
{
    m_seen = qMax(m_seen, k + 1);
    if (k != m_k || m_fired)
        return;
    m_fired = killSession(db, &m_error);
}

bool KillPoint::killSession(const QSqlDatabase &db, QString *error)
{
    QSqlQuery idq(db);
    if (!idq.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !idq.next()) {
        if (error)
            *error = idq.lastError().text();
        return false;
    }
    const qlonglong id = idq.value(0).toLongLong();
    QSqlDatabase killer = QSqlDatabase::contains(QStringLiteral("killpoint"))
                              ? QSqlDatabase::database(QStringLiteral("killpoint"))
                              : TestDb::openNamed(QStringLiteral("killpoint"));
    QSqlQuery kill(killer);
    if (!kill.exec(QStringLiteral("KILL CONNECTION %1").arg(id))) {
        if (error)
            *error = kill.lastError().text();
        return false;
    }
    return true;
}

LostCommitAnswer::LostCommitAnswer(Server server) : m_server(server)
{
    TransactionRunner::commitHook() = [this](const QSqlDatabase &db) { reached(db); };
}

LostCommitAnswer::~LostCommitAnswer()
{
    TransactionRunner::commitHook() = nullptr;
    if (!m_connection.isEmpty())
        QSqlDatabase::database(m_connection, false).setPort(m_port);
}

void LostCommitAnswer::reached(const QSqlDatabase &db)
{
    if (m_fired)
        return;
    if (m_server == Server::Committed) {
        QSqlQuery commit(db);
        if (!commit.exec(QStringLiteral("COMMIT"))) {
            m_error = commit.lastError().text();
            return;
        }
    }
    m_fired = KillPoint::killSession(db, &m_error);
    if (m_fired && m_portAfterwards > 0) {
        m_connection = db.connectionName();
        m_port = db.port();
        QSqlDatabase(db).setPort(m_portAfterwards);
    }
}

void LostCommitAnswer::addRows()
{
    QTest::addColumn<bool>("committed");
    QTest::newRow("server committed") << true;
    QTest::newRow("server rolled back") << false;
}

class StopPoint::Waiter : public DbWait::Waiter
{
public:
    explicit Waiter(LinkProxy &link) : m_link(link) {}
    bool wait(const std::function<bool()> &answered, const std::function<DbWait::Info()> &) override
    {
        for (;;) {
            if (answered())
                return true;
            if (!fired && m_link.holding()) {
                fired = true;
                m_link.release();
                return false;
            }
            QThread::usleep(500);
        }
    }
    bool fired = false;

private:
    LinkProxy &m_link;
};

StopPoint::StopPoint(LinkProxy &link, int statements, const QString &connection)
    : m_link(link), m_connection(connection), m_waiter(new Waiter(link))
{
    DbWait::takeStopped();
    // The session that a stop gives up, so that the destructor can wait for its end.
    QSqlQuery id(QSqlDatabase::database(m_connection, false));
    if (id.exec(QStringLiteral("SELECT CONNECTION_ID()")) && id.next())
        m_session = id.value(0).toLongLong();
    m_previous = DbWait::setWaiter(m_waiter.get());
    m_link.holdAfterStatements(statements);
}

StopPoint::~StopPoint()
{
    m_link.release();
    DbWait::setWaiter(m_previous);
    DbWait::takeStopped();
    if (!fired())
        return;
    const qint64 session = m_session;
    if (session <= 0)
        return;
    QSqlDatabase watcher = QSqlDatabase::contains(QStringLiteral("killpoint"))
                               ? QSqlDatabase::database(QStringLiteral("killpoint"))
                               : TestDb::openNamed(QStringLiteral("killpoint"));
    for (int i = 0; i < 300; ++i) {
        QSqlQuery q(watcher);
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(session))
            || !q.next() || q.value(0).toInt() == 0)
            return;
        QThread::msleep(50);
    }
    qWarning("the session %lld given up by the stop is still on the server", session);
}

bool StopPoint::fired() const
{
    return m_waiter->fired;
}

StopLink::StopLink(const QString &connection) : m_connection(connection)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    m_host = db.hostName();
    m_port = db.port();
    m_link.reset(new LinkProxy(m_host.isEmpty() ? QStringLiteral("127.0.0.1") : m_host, m_port));
    if (!m_link->start()) {
        m_error = QStringLiteral("the link proxy did not start");
        return;
    }
    db.close();
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(m_link->port());
    QSqlError error;
    if (!DbSession::open(db, &error))
        m_error = QStringLiteral("no connection through the link proxy: ") + error.text();
}

StopLink::~StopLink()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    db.close();
    m_link.reset();
    db.setHostName(m_host);
    db.setPort(m_port);
    DbSession::open(db);
}

bool saysStopped(const QString &message)
{
    return message.contains(QStringLiteral("已停止等待"));
}
