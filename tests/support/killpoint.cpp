#include "killpoint.h"

#include "testdb.h"

#include "foundation/ddlsteps.h"
#include "connection/transactionrunner.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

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
