#pragma once
// Which server process a session is on. A session's id (CONNECTION_ID()) names a session only on
// its own server, and only while that server runs: behind a balancer, a name with several
// addresses or a cluster, a second connection to the same host and port may reach another
// server, where the same id is another desk's session; a server started again counts its ids
// from 1 again. So whatever ends a session by its id (KILL QUERY, KILL CONNECTION) is sent only
// on a session that has shown it is on the server of that session, as read when the session to
// be ended was opened.
//
// The identity is read from the server itself: its host name, port, socket and data directory,
// @@server_uid (a hash the server makes of its machine's network address and its port, where
// the server has it) and the second it started. Two servers on one machine differ in port and
// data directory, two nodes of a cluster in their host or their port and data directory, and
// one server before and after a restart in its start.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace ServerIdentity {

// The statement that reads the identity: one row of one text column.
QString query();

// The identity of the server the session of db is on; empty, with *error, when it cannot be read.
QString of(const QSqlDatabase &db, QSqlError *error = nullptr);

// Whether the session of db is on the server whose identity is given (of(), or query()'s
// answer, read on the session to be ended when it was opened). A session that cannot tell is
// not on it.
bool sessionIsOnServer(const QSqlDatabase &db, const QString &identity);

} // namespace ServerIdentity
