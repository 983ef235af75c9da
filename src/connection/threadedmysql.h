#pragma once
// The program's connection to the server: Qt's MySQL driver on a thread of its own.
//
// A statement blocks the thread that sends it until the server answers. On the GUI thread that
// froze the whole desk while a server stopped answering, a cable was pulled, another desk held
// the rows a save waits for, or a node of a cluster caught up. So the connection the program
// works on (the default connection, opened through DbSession) is made with this driver: its
// client-library connection lives on a worker thread, which runs every statement, transaction
// step and open; the thread that uses the connection posts the work and waits for the answer
// through DbWait (dbwait.h). A quick answer is waited for quietly; a longer one, or the waits of
// an operation that goes on, on the GUI thread, with a window that says what is awaited and for
// how long, and a button to stop waiting. Nothing else changes for the code that uses the connection: QSqlQuery, QSqlDatabase
// and the models work as on the plain driver, and every error is the plain driver's.
//
// The rows of a SELECT are read on the worker right after it ran and handed over whole, so that
// no part of the client library is ever touched by two threads, also when a query is read while
// the worker runs the next statement (a view repainted during a wait).
//
// When the user stops waiting, the connection is given up: the waiting statement fails as on a
// lost connection (2013; a COMMIT as one whose answer was lost: an unknown outcome), every later
// statement likewise, until DbSession renews the session on a new worker. The statement is ended
// on the server (KILL QUERY, sent from a session of its own on a thread of its own, and only once
// that session has shown it is on the server of the abandoned one: serveridentity.h), unless it is
// a COMMIT: killing a COMMIT on its way through a cluster can hold every node's commits. The old
// worker closes its session when the statement ends (a server that never answers keeps it until
// the process ends). No socket is touched from outside the client library.
//
// A statement sent while the connection is already waiting for another one, or while its thread
// handles events for a wait of an operation (a timer or a repaint while the window is up, or
// between two statements of a save), is refused at once with an error of its own (busy), never
// run inside the other statement's transaction.
#include <QString>

#include <functional>

class QSqlDatabase;
class QSqlError;
struct ServerIdentity;

namespace ThreadedMysql {

// The name the driver is registered under (QSqlDatabase::addDatabase(driverName(), …)).
QString driverName();

// Registers the driver (once; later calls do nothing).
void registerDriver();

// Whether the connection uses this driver.
bool isThreaded(const QSqlDatabase &db);

// Gives the connection's session up: the session ends on the server (once a statement still
// running on it is over), and the connection stays open as a lost one. Every statement fails at
// once as on a lost connection, and Qt does not open it again by itself (QSqlDatabase::database()
// opens a closed connection with no word to anyone); DbSession::ensure() replaces the session as
// it replaces any lost one. Also for a connection whose opening just failed. Nothing for a
// connection of another driver.
void markLost(const QSqlDatabase &db);

// Whether the user stopped waiting for this connection since the last call (its session was given
// up then, or its opening ended): what the renewal that replaces it says first. Clears it.
bool takeStopped(const QSqlDatabase &db);

// How many statements and transaction steps of the calling thread failed for want of a session
// (a connection lost or given up, the user stopped waiting) on a connection of this driver. It
// only grows: what reads a window's or a frame's rows compares it before and after, and so knows
// whether it read them whole.
int lostStatements();
// Whether the connection has no session to work on: given up (markLost(), the user stopped
// waiting, a failed ROLLBACK) or never opened. Every statement fails at once until
// DbSession::ensure() opens a new session.
bool isLost(const QSqlDatabase &db);

// The server and id of the connection's last session, as read when it opened: also of one given
// up (the user stopped waiting), until a new session opens. Invalid for a connection of another
// driver or one that never opened.
ServerIdentity sessionIdentity(const QSqlDatabase &db);

// Sends a statement nobody waits for: what a window leaves on its session as it goes (the drop of
// its work table), from a destructor, which must not wait (a wait hands out events, and one may
// reach a widget being destroyed). It runs on the connection's thread after what is queued there,
// its answer unread. Nothing is sent on a connection given up or closed, nor while the
// connection waits for another statement or its thread handles events for one (it would run in
// the middle of that operation): the session takes what is left with it when it ends. A
// connection of another driver runs it at once.
void sendUnawaited(const QSqlDatabase &db, const QString &sql);

// Runs work with the client library's connection under db (the plain driver's): for a
// connection of this driver on its worker, waited for as a statement is; for any other at once,
// with db itself. work must own what it reads (it is copied, and a connection given up while it
// runs leaves it running on the worker). False, with *error as a statement that could not be
// sent has it, when the connection is busy, lost or given up, or the user stopped waiting.
bool withPlainConnection(const QSqlDatabase &db, const std::function<void(QSqlDatabase &plain)> &work, QSqlError *error);

} // namespace ThreadedMysql
