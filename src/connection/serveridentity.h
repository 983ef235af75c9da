#pragma once
// Which server a session works on, as the server itself says it (never as the program spelt its
// host or port):
//  - data: the data the session reads and writes. A node of a Galera cluster gives the cluster's
//    state id (wsrep_cluster_state_uuid), which every node of the cluster shares; a server of its
//    own gives its host name, port and data directory. A copy of a database restored on another
//    server (a backup, a stand-by, a training copy) holds the same tables under the same name,
//    but not this.
//  - node and start: the server process the session runs on (host name, port, data directory)
//    and when it started. A session id names one session of one process: a process started again
//    has ended every session it had, and its new sessions reuse the ids.
//  - session: the session's id (CONNECTION_ID()).
//
// A session of the program ends another session (KILL) only from a session of the same process
// (sameProcess()): an id sent to another node of a cluster, or to a server started again, names
// an unrelated session there.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantList>

struct ServerIdentity
{
    QString data;
    QString node;
    qint64 startedSecs = 0;   // the process's start, seconds since the epoch (by the server's clock)
    qint64 session = 0;

    bool isValid() const { return !data.isEmpty() && !node.isEmpty() && startedSecs > 0 && session > 0; }
    // The same server process: its node, started at the same second (the statement's own time
    // less the server's uptime, which the server counts from that same time: the same second
    // however often it is read).
    bool sameProcess(const ServerIdentity &other) const;
    // Whether the data is a cluster's.
    bool isCluster() const { return data.startsWith(QLatin1String("cluster ")); }

    // The select list that reads it, for a statement of the caller's own (its columns come in
    // this order: session, host, port, data directory, the server's clock, and its uptime and
    // cluster state id read from its status at once, which costs the server a third of a
    // millisecond).
    static QString selectList();
    static constexpr int columnCount = 6;
    // The identity from those values, in order (as a query returns them).
    static ServerIdentity fromValues(const QVariantList &values);
    // Reads it on the connection's current session; invalid with *error when it could not.
    static ServerIdentity read(QSqlDatabase db, QSqlError *error = nullptr);

    // Whether the session of db is on this server process (read() there, then sameProcess()):
    // only such a session may end a session of this server by its id. One that cannot tell is not.
    static bool sessionIsOn(QSqlDatabase db, const ServerIdentity &server);

    // The server as the user is told of it: "服务器host:port" (the node of a cluster named as such).
    QString describe() const;
};

namespace ServerSessions {

// What came of ending a session.
enum class End {
    Gone,         // it is not (or no longer) on its server: its transaction is over
    StillThere,   // it was told to end and is still there after the wait
    OtherServer,  // the connection reaches another server process: nothing was sent
    Failed        // a statement failed (*why says which), or the user stopped waiting
};

// Ends the session `target` names on its server process, from the connection's current session:
// first checks that this session runs on that same process (else OtherServer, nothing sent; a
// process started since ended the session: Gone), then, when the session is still in the
// process list, KILL CONNECTION, and waits (through DbWait, up to waitSeconds) until it is gone.
// *why says what happened, for the user.
End endSession(QSqlDatabase db, const ServerIdentity &target, int waitSeconds, QString *why);

} // namespace ServerSessions
