#pragma once
// Kills a session between two statements of a save: installs the transaction runner's
// statement hook (and, counting the whole sequence, that of DdlSteps), and when the run reaches
// statement k (k = the number of statements: right before COMMIT), a second connection of the
// test server's superuser ends the session of the connection the save runs on (KILL
// CONNECTION). The hooks go again in the destructor.
//
//   for (int k = 0; ; ++k) {
//       KillPoint kill(k);
//       const bool ok = save();
//       ... the database holds nothing of the save, or all of it, and ok says which ...
//       if (!kill.fired()) break;   // k was past the last statement: the save ran whole
//   }
#include <QSqlDatabase>
#include <QString>

#include <memory>

#include "connection/dbwait.h"

class LinkProxy;

class KillPoint
{
public:
    // What k counts.
    enum class Count {
        PerRun,    // the statements of a transaction run (k restarts with every run)
        Sequence   // every statement of the save in order: the steps a creation commits one by
                   // one (DdlSteps) and the statements of its transaction runs
    };
    explicit KillPoint(int k, Count count = Count::PerRun);
    ~KillPoint();
    KillPoint(const KillPoint &) = delete;
    KillPoint &operator=(const KillPoint &) = delete;

    // Whether the session was killed (the run reached k).
    bool fired() const { return m_fired; }
    // How many statement points the runs passed (the highest k seen + 1).
    int pointsSeen() const { return m_seen; }
    // The error of the kill itself, when it failed.
    QString error() const { return m_error; }

    // Ends the session of a connection now, from a second connection of the test server's
    // superuser. False with *error when that failed.
    static bool killSession(const QSqlDatabase &db, QString *error = nullptr);

private:
    void reached(int k, const QSqlDatabase &db);
    int m_k;
    Count m_count;
    int m_sequence = 0;
    bool m_fired = false;
    int m_seen = 0;
    QString m_error;
};

// Loses the answer to a run's COMMIT: right before the transaction runner sends COMMIT (after all
// its checks), the session is killed from a second connection; with Server::Committed the
// transaction is first committed on that session, so the server holds the whole run while the
// runner's own COMMIT meets a dead connection, as when the network drops the answer. With
// Server::RolledBack the server never commits. Either way the runner cannot tell which it was.
// The hook goes again in the destructor; it fires once.
class LostCommitAnswer
{
public:
    enum class Server { Committed, RolledBack };
    explicit LostCommitAnswer(Server server);
    // committed: Server::Committed, else Server::RolledBack.
    explicit LostCommitAnswer(bool committed)
        : LostCommitAnswer(committed ? Server::Committed : Server::RolledBack) {}
    // The rows of a data function that runs a test both ways: the bool column "committed".
    static void addRows();
    ~LostCommitAnswer();
    LostCommitAnswer(const LostCommitAnswer &) = delete;
    LostCommitAnswer &operator=(const LostCommitAnswer &) = delete;

    // Afterwards no new session can be opened either, so the save cannot look itself up: right
    // after the kill the connection is pointed at a port where no server listens. The destructor
    // points it back (the next open then works).
    void noServerAfterwards() { m_portAfterwards = 1; }
    // Afterwards every new session is opened through this port of the same host (a LinkProxy
    // that answers as a failing server does); the destructor points the connection back.
    void connectAfterwardsTo(int port) { m_portAfterwards = port; }

    bool fired() const { return m_fired; }
    QString error() const { return m_error; }

private:
    void reached(const QSqlDatabase &db);
    Server m_server;
    int m_portAfterwards = 0;   // 0: the connection stays as it is
    QString m_connection;   // the connection pointed away, and its port
    int m_port = 0;
    bool m_fired = false;
    QString m_error;
};

// 停止等待 pressed while the program waits for the answer to one statement of a save. The
// connection the save runs on passes a link proxy (StopLink), which passes the first `statements`
// statements the program sends from now on and holds the next one (LinkProxy::
// holdAfterStatements()); the first wait that meets the held statement goes to the test's waiter,
// which stops it as the user's 停止等待 does and lets the link pass everything again (so the
// held statement may still reach the server, as on a slow link). Until then, and afterwards, the waiter waits for every answer. The destructor puts
// the thread's waiter back and takes the stop, as the next user action does
// (DbWait::takeStopped()), and waits until the session given up (of `connection`) has ended
// on the server, as it does once its statement is over, so that the test's next steps do not
// meet its locks; it stays given up until DbSession::ensure() renews it.
//
//   for (int n = 0; ; ++n) {
//       StopPoint stop(link, n);
//       const Outcome o = save();
//       if (!stop.fired()) break;   // the save sent fewer statements: it ran whole
//       ... nothing of the save stayed (or all of it, told), and the message says it was stopped ...
//   }
class StopPoint
{
public:
    StopPoint(LinkProxy &link, int statements,
              const QString &connection = QLatin1String(QSqlDatabase::defaultConnection));
    ~StopPoint();
    StopPoint(const StopPoint &) = delete;
    StopPoint &operator=(const StopPoint &) = delete;

    // Whether a wait was stopped.
    bool fired() const;

private:
    class Waiter;
    LinkProxy &m_link;
    QString m_connection;
    qint64 m_session = 0;
    std::unique_ptr<Waiter> m_waiter;
    DbWait::Waiter *m_previous = nullptr;
};

// Routes a connection of the program (the default one unless named) through a link proxy of its
// own to the same server for the object's lifetime: the connection is opened again through it,
// and again directly when the object goes.
class StopLink
{
public:
    explicit StopLink(const QString &connection = QLatin1String(QSqlDatabase::defaultConnection));
    ~StopLink();
    StopLink(const StopLink &) = delete;
    StopLink &operator=(const StopLink &) = delete;

    // False (error() says why) when the proxy or the connection through it could not be opened.
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    LinkProxy &link() { return *m_link; }

private:
    QString m_connection;
    QString m_host;
    int m_port = 0;
    std::unique_ptr<LinkProxy> m_link;
    QString m_error;
};

// Whether a message tells that the user stopped waiting.
bool saysStopped(const QString &message);
