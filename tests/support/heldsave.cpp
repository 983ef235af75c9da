#include "heldsave.h"

#include "testdb.h"

#include "connection/transactionrunner.h"

#include <QSqlQuery>
#include <QThread>
#include <QVariant>

HeldSave::HeldSave(const QString &heldConnection, const QString &database, Other other, int boundMs)
    : m_held(heldConnection), m_database(database), m_other(std::move(other)), m_boundMs(boundMs)
{
    TransactionRunner::commitHook() = [this](const QSqlDatabase &db) { hook(db); };
}

HeldSave::~HeldSave()
{
    finish();
    TransactionRunner::commitHook() = nullptr;
}

void HeldSave::hook(const QSqlDatabase &db)
{
    if (m_started || db.connectionName() != m_held)
        return;
    m_started = true;
    if (atHold)
        atHold(db);
    const QString name = QStringLiteral("heldsave-other");
    const int lockWait = otherLockWaitSeconds;
    m_thread = std::thread([this, name, lockWait] {
        QElapsedTimer t;
        {
            QSqlDatabase other = TestDb::openNamed(name, m_database);
            QSqlQuery q(other);
            if (lockWait > 0)
                q.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(lockWait));
            if (q.exec(QStringLiteral("SELECT CONNECTION_ID()")) && q.next())
                m_otherId = q.value(0).toLongLong();
            t.start();
            m_other(other);
            m_otherMsAtomic = t.elapsed();
        }
        QSqlDatabase::removeDatabase(name);
        m_otherDone = true;
    });
    // Watched from a connection of its own: the other save waits for a lock (held by this one,
    // which has not committed yet), or it ended, or the bound passed.
    const QString monitorName = QStringLiteral("heldsave-monitor");
    {
        QSqlDatabase monitor = TestDb::openNamed(monitorName);
        QElapsedTimer t;
        t.start();
        while (!m_otherDone && t.elapsed() < m_boundMs) {
            const qint64 id = m_otherId;
            if (TestDb::waitsForRowLock(monitor, id)) {
                m_waited = true;
                if (whileWaiting)
                    whileWaiting();
                break;
            }
            QThread::msleep(50);
        }
    }
    QSqlDatabase::removeDatabase(monitorName);
}

void HeldSave::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    m_otherMs = m_otherMsAtomic;
}
