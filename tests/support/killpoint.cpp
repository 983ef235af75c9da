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

void KillPoint::reached(int k, const QSqlDatabase &db)
{
    m_seen = qMax(m_seen, k + 1);
    if (k != m_k || m_fired)
        return;
    QSqlQuery idq(db);
    if (!idq.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !idq.next()) {
        m_error = idq.lastError().text();
        return;
    }
    const qlonglong id = idq.value(0).toLongLong();
    QSqlDatabase killer = QSqlDatabase::contains(QStringLiteral("killpoint"))
                              ? QSqlDatabase::database(QStringLiteral("killpoint"))
                              : TestDb::openNamed(QStringLiteral("killpoint"));
    QSqlQuery kill(killer);
    if (!kill.exec(QStringLiteral("KILL CONNECTION %1").arg(id))) {
        m_error = kill.lastError().text();
        return;
    }
    m_fired = true;
}
