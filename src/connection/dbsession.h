#pragma once
// The program's database session: what every connection sets up after it opens, and the
// explicit reconnect. The client library's automatic reconnect is off: it would run the rest of
// a broken transaction in autocommit on a new session. A lost connection fails the statement
// that met it; the program itself replaces the session here, outside any transaction, with the
// same login, at the start of the next action (and from the keep-alive).
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <functional>

// Told of every reconnect that DbSession::ensure() makes, by connection name, on the thread that
// makes it. releasing() comes before the old session is closed: whatever still holds a statement
// of that session (a model behind a view) must let go of it now, while the client library can
// still free it; a statement read after the close crashes the library. renewed() comes once the
// new session is open (open true) or could not be opened, before the user is told. Receivers
// compare the name with their own connection's.
class DbSessionEvents : public QObject
{
    Q_OBJECT
public:
    static DbSessionEvents *instance();

signals:
    void releasing(const QString &connectionName);
    void renewed(const QString &connectionName, bool open);

private:
    DbSessionEvents() = default;
};

namespace DbSession {

// The session sql_mode the program runs in: strict, and without NO_BACKSLASH_ESCAPES, so that
// the literals the program builds itself mean what they say whatever the server's default.
QString sqlMode();

// Adds the program's connection (the default one when no name is given): Qt's MySQL driver with
// its statements on a thread of its own, so that the thread that uses it waits for the server
// through DbWait (threadedmysql.h, dbwait.h).
QSqlDatabase addConnection(const QString &name = QLatin1String(QSqlDatabase::defaultConnection));

// How long a statement of the program waits for rows another session holds (a save of the same
// property at another desk) before it gives up with error 1205.
constexpr int lockWaitSeconds = 20;

// Runs the session set-up on an open connection (character set, sql_mode, the lock wait of
// lockWaitSeconds). False with the error when a step fails. The program's connection runs it on
// every session it opens, whoever opens it; open() runs it for a connection of another driver.
bool prepare(QSqlDatabase &db, QSqlError *error = nullptr);

// How long an open waits for the server to take the connection and greet it.
constexpr int connectTimeoutSeconds = 10;

// Opens a configured connection without automatic reconnect and prepares the session.
bool open(QSqlDatabase &db, QSqlError *error = nullptr);

// True when the connection answers a trivial statement.
bool alive(const QSqlDatabase &db);

// Ends the open transaction with ROLLBACK. A session whose ROLLBACK fails (a node of a cluster
// that cannot serve refuses it too), or that is still inside a transaction after it, is given
// up (giveUp()): used again, it would run the next save inside the old transaction, or refuse
// it at once. False when it was given up.
bool rollBack(QSqlDatabase &db);
// Gives the connection's session up: every statement fails as on a lost connection until the
// next check (ensure(), at the start of the next action) opens a new session with the same
// login. The program's connection stays open as a lost one (ThreadedMysql::markLost()); a
// connection of another driver is closed, and the next check opens it again.
void giveUp(QSqlDatabase &db);

// What a check of the connection found.
enum class Check {
    Alive,        // the session answered
    Reconnected,  // it was gone; a new session with the same login is open
    Lost          // it was gone and could not be opened again
};

// Probes the connection and, when its session is gone, closes it and opens a new one with the
// same login (host, account, password, database). Not in an action the user stopped
// (DbWait::actionStopped(), this probe's wait included): Lost then, nobody told, nothing opened;
// the next action replaces the session. A connection that is not open (no login)
// is left alone and counts as lost, unless its reopening here failed before: then it is tried
// again. The program's connection whose reopening fails stays open as a lost one
// (ThreadedMysql::markLost()), so that nothing but this check opens it again. Never called
// inside a transaction.
Check ensure(QSqlDatabase db, QSqlError *error = nullptr);
// ensure() for a caller that tells the user itself what came of it (the clean-up of a creation
// that met a lost connection, a save that looked itself up after losing COMMIT's answer): the
// notifier is not told.
Check ensureQuietly(QSqlDatabase db, QSqlError *error = nullptr);
// ensure() of the default connection, at the start of a user action that runs statements on
// it (a query, a save, a look-up), so that the action after a lost connection runs on a new
// session. Never inside a transaction. Lost when the session is gone and could not be opened
// again (the notifier has told the user).
Check ensureDefault();

// Told of every reconnect that ensure() tried (Reconnected or Lost); the shell shows the user
// the messages below. Empty: nobody is told.
using Notifier = std::function<void(Check)>;
Notifier &notifier();

// Whether the last check of the connection (ensure(), Reconnected or Lost) met a session that was
// given up because the user stopped waiting for it (replaced now, or not yet), or was itself
// stopped: its notice begins with DbWait::stoppedText(). Told once: clears it (and
// DbWait::takeStopped()). A stop that gave no session up (a wait for the desk's own file, a
// pause) is never told so.
bool takeRenewalAfterStop(const QString &connectionName = QLatin1String(QSqlDatabase::defaultConnection));

// The error to tell for a statement that failed on a node of a cluster which, asked now, cannot
// serve (it lost the other nodes, or has not caught up): a statement such a node cannot order or
// replicate (a schema statement, a write) first waits for the cluster and then gives up with an
// error of its own (1205, read as a wait for another user's save; 1180), while what the user needs
// to know is the node's state: the error of such a node (1047). Any other error, a lost
// connection, or a server that is no such node, is left as it is.
QSqlError nodeStateError(QSqlDatabase db, const QSqlError &error);
// The error of a node of a cluster that cannot serve now (1047).
QSqlError nodeCannotServeError();

// What the user is told after a reconnect: the action that met the lost connection was broken
// off, and its own message said how its save ended (nothing changed, saved, or not known).
QString reconnectedMessage();
// And when the reconnect failed: that the next action tries again by itself.
QString lostMessage();

} // namespace DbSession
