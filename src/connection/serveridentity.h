#pragma once
// Which server a session works on, as the server itself says it (never as the program spelt its
// host or port):
//  - data: the data the session reads and writes. A node of a Galera cluster gives the cluster's
//    state id (wsrep_cluster_state_uuid), which every node of the cluster shares; a server of its
//    own gives its host name, port and data directory, and the server's own unique id
//    (@@server_uid, made by the server from its machine's network address and its port) where it
//    has one: two machines installed alike or cloned name themselves alike but for that id. A
//    copy of a database restored on another server (a backup, a stand-by, a training copy) holds
//    the same tables under the same name, but not this.
//  - node and start: the server process the session runs on (host name, port, data directory,
//    unique id) and when it started. A session id names one session of one process: a process
//    started again has ended every session it had, and its new sessions reuse the ids.
//  - session: the session's id (CONNECTION_ID()).
//
// A session of the program ends another session (KILL) only from a session of the same process
// (sameProcess()): an id sent to another node of a cluster, or to a server started again, names
// an unrelated session there.
//
// The start is the statement's time less the server's uptime, which the server counts from its
// start by the same clock: the same second however often it is read, also after the server's
// clock was set back (the server then reports its uptime as a wrapped 64-bit count, read here as
// the negative number it is). Such a start lies ahead of the server's clock: it still names the
// process, but a start that differs proves no restart then (startPlausible).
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
    // Whether the start was read from a plain uptime (not a wrapped one: the server's clock was
    // set back since it started). Not kept with a business.
    bool startPlausible = true;

    bool isValid() const { return !data.isEmpty() && !node.isEmpty() && startedSecs > 0 && session > 0; }
    // The same server process: its node, started at the same second (the statement's own time
    // less the server's uptime, which the server counts from that same time: the same second
    // however often it is read).
    bool sameProcess(const ServerIdentity &other) const;
    // Whether the data is a cluster's.
    bool isCluster() const { return data.startsWith(QLatin1String("cluster ")); }

    // Whether a session on `here` works on the data a business was saved into (`saved`, as data
    // was read then): Same; Other (another server, a copy of the site); or Unsure, when the two
    // cannot be told apart by what both name (one was read with the server's unique id, the other
    // without: an entry kept by an earlier version) and so the answer found there would not be
    // proof.
    enum class DataMatch { Same, Other, Unsure };
    static DataMatch matchData(const QString &saved, const QString &here);
    // Whether the session of `here` has surely ended the sessions of the process `saved` names:
    // the same node, started again later, both starts read from plain uptimes.
    static bool restartedSince(const ServerIdentity &saved, const ServerIdentity &here);

    // The select list that reads it, for a statement of the caller's own (its columns come in
    // this order: session, host, port, data directory, the server's clock, its uptime and
    // cluster state id read from its status at once, which costs the server a third of a
    // millisecond, and its unique id, NULL on a server without one).
    static QString selectList();
    static constexpr int columnCount = 7;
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
    Failed        // a statement failed (*why says which), the session is another account's
                  // that this login may not end, or the user stopped waiting
};

// Ends the session `target` names on its server process, from the connection's current session:
// first checks that this session runs on that same process (else OtherServer, nothing sent; a
// process surely started since ended the session: Gone), then sends KILL CONNECTION and waits
// (through DbWait, up to waitSeconds) until the server answers that no such session is left
// (1094). The process list is no proof: it shows an account only its own sessions. A session of
// another account that this login may not end (1095) is Failed. *why says what happened, for
// the user.
End endSession(QSqlDatabase db, const ServerIdentity &target, int waitSeconds, QString *why);

} // namespace ServerSessions
