#pragma once
// Two desks that meet, each on a connection of its own: one save (the held one) stops right
// before its COMMIT (the transaction runner's commit hook) while another save runs on a thread of
// its own; the held save commits once the other one waits for a lock, or has ended, or a bound
// has passed, and the other then goes on (with what the held save committed). Afterwards it is
// known whether the other save waited for the held one and how long it took.
//
//     HeldSave meet(desk.connectionName(), site.siteDb(), [&](const QSqlDatabase &db) { other = save(db); });
//     const TxResult held = heldSave(desk);     // calls meet's hook before its COMMIT
//     meet.finish();                            // the other save has ended
//     QVERIFY(meet.otherWaited());
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class HeldSave
{
public:
    using Other = std::function<void(const QSqlDatabase &db)>;
    // heldConnection: the connection name of the held save; database: the site the other save's
    // connection opens (as the test server's root); boundMs: how long the held save waits at most
    // for the other one to wait or end.
    HeldSave(const QString &heldConnection, const QString &database, Other other, int boundMs = 5000);
    ~HeldSave();
    HeldSave(const HeldSave &) = delete;
    HeldSave &operator=(const HeldSave &) = delete;

    // Waits for the other save to end (after the held one committed or failed).
    void finish();

    bool held() const { return m_started; }        // the held save reached its COMMIT
    bool otherWaited() const { return m_waited; }  // the other save was seen waiting for a lock
    qint64 otherMs() const { return m_otherMs; }   // how long the other save took
    // The lock wait the other save's connection gets (seconds; default the server's).
    int otherLockWaitSeconds = 0;
    // Called first at the hold, on the held save's connection (inside its transaction, before
    // the other save starts): what the held save is about to commit can be read there.
    std::function<void(const QSqlDatabase &held)> atHold;
    // Called once the other save was seen waiting, before the held save goes on to its COMMIT:
    // a third desk can be tried there while the other one waits.
    std::function<void()> whileWaiting;

private:
    void hook(const QSqlDatabase &db);

    QString m_held;
    QString m_database;
    Other m_other;
    int m_boundMs;
    std::thread m_thread;
    std::atomic<qint64> m_otherId{0};
    std::atomic<bool> m_otherDone{false};
    std::atomic<qint64> m_otherMsAtomic{0};
    bool m_started = false;
    bool m_waited = false;
    qint64 m_otherMs = 0;
};
