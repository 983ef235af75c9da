#include "heldsave.h"

#include "testdb.h"

#include "foundation/transactionrunner.h"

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
        QSqlQuery q(monitor);
        QElapsedTimer t;
        t.start();
        while (!m_otherDone && t.elapsed() < m_boundMs) {
            const qint64 id = m_otherId;
            if (id > 0 && q.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.INNODB_TRX "
                                                "WHERE trx_mysql_thread_id = %1 AND trx_state = 'LOCK WAIT'")
                                     .arg(id))
                && q.next() && q.value(0).toInt() > 0) {
                m_waited = true;
                if (whileWaiting)
                    whileWaiting();
                break;
            }
            // The server refreshes its view of the transactions only once it has not been read
            // for 100 ms: asked more often, it keeps showing the state it had.
            QThread::msleep(120);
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
