#include "killpoint.h"

#include "testdb.h"

#include "foundation/transactionrunner.h"

#include <QSqlError>
#include <QSqlQuery>

KillPoint::KillPoint(int k) : m_k(k)
{
    TransactionRunner::statementHook() = [this](int at, const QSqlDatabase &db) { reached(at, db); };
}

KillPoint::~KillPoint()
{
    TransactionRunner::statementHook() = nullptr;
}

namespace {

// Ends the session of db from a second connection of the superuser; false with the error.
bool killSession(const QSqlDatabase &db, QString *error)
{
    QSqlQuery idq(db);
    if (!idq.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !idq.next()) {
        *error = idq.lastError().text();
        return false;
    }
    const qlonglong id = idq.value(0).toLongLong();
    QSqlDatabase killer = QSqlDatabase::contains(QStringLiteral("killpoint"))
                              ? QSqlDatabase::database(QStringLiteral("killpoint"))
                              : TestDb::openNamed(QStringLiteral("killpoint"));
    QSqlQuery kill(killer);
    if (!kill.exec(QStringLiteral("KILL CONNECTION %1").arg(id))) {
        *error = kill.lastError().text();
        return false;
    }
    return true;
}

} // namespace

void KillPoint::reached(int k, const QSqlDatabase &db)
{
    m_seen = qMax(m_seen, k + 1);
    if (k != m_k || m_fired)
        return;
    m_fired = killSession(db, &m_error);
}

LostCommitAnswer::LostCommitAnswer(Server server) : m_server(server)
{
    TransactionRunner::commitHook() = [this](const QSqlDatabase &db) { reached(db); };
}

LostCommitAnswer::~LostCommitAnswer()
{
    TransactionRunner::commitHook() = nullptr;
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
    m_fired = killSession(db, &m_error);
}
