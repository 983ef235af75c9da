#pragma once
// What kind of failure a database error is, decided by the server's (or the client library's)
// native error number, never by the English wording of the message.
#include <QString>

class QSqlError;

enum class SqlErrorKind {
    None,            // no error
    Duplicate,       // a unique or primary key already holds the value (1062, 1586)
    ForeignKey,      // a referenced row is missing or a referencing row exists (1451, 1452, 1216, 1217)
    NotNull,         // a column that may not be NULL got none (1048, 1364)
    Truncation,      // a value does not fit its column (1265, 1406, 1264, 1366, 1292)
    AccessDenied,    // the account may not do this (1044, 1045, 1142, 1143, 1227, 1698)
    CannotConnect,   // no server answered (2002, 2003, 2005)
    ConnectionLost,  // the session is gone (2006, 2013, 2055, 1927, 1053); the server rolled back
    Deadlock,        // deadlock or lock wait time-out (1213, 1205); the transaction is over
    NodeUnavailable, // a cluster node that cannot serve now (1047: cut off from the other nodes or
                     // not yet synced; nothing was done, another node of the cluster may serve),
                     // or that failed a COMMIT (1180: it lost the cluster while it replicated the
                     // transaction; see sqlErrorLeavesCommitUnknown)
    UnknownDatabase, // 1049
    NoSuchTable,     // 1146
    BadPattern,      // a regular expression the server cannot compile (1139; MySQL 8: 3685 .. 3698)
    Other            // any other failure
};

// The kind of an error: by its native number, else "not open" connections count as lost.
SqlErrorKind sqlErrorKind(const QSqlError &error);
// The kind of a bare native error number as the driver reports it ("1062").
SqlErrorKind sqlErrorKindOfCode(int nativeCode);

// True for the kinds after which nothing more may be sent in the same transaction: the server
// has already rolled it back (deadlock), cannot go on with it (a cluster node that cannot serve)
// or the session is gone (connection lost), and a client that went on would run the rest outside
// any transaction.
bool sqlErrorEndsTransaction(SqlErrorKind kind);

// True when a COMMIT that failed with this error may nevertheless have been committed: the
// answer was lost with the connection, or a cluster node lost the cluster while it replicated the
// transaction (1180 "Got error ... during COMMIT"; the node rolls back, but the rest of the
// cluster may have received the transaction and committed it). False for a COMMIT the server
// refused outright (1047: the node never sent it on; a deadlock).
bool sqlErrorLeavesCommitUnknown(const QSqlError &error);

// True for a deadlock proper (1213): the server chose this transaction as the victim of a
// deadlock or, on a cluster, of a conflict with a transaction of another node, and rolled it back
// whole. Run again from the start, it may succeed. A lock wait time-out (1205) is not one.
bool sqlErrorIsConflict(const QSqlError &error);

// True when the server refused a regular expression (RLIKE / REGEXP) as malformed: MariaDB's
// and MySQL's "regexp" error 1139, or MySQL 8's errors 3685 .. 3698 of its ICU library.
bool sqlErrorIsBadPattern(const QSqlError &error);

// A short name of the kind for logs and test messages ("duplicate", "connection lost" …).
QString sqlErrorKindName(SqlErrorKind kind);
