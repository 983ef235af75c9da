#pragma once
// A bounded wait for a server that stops answering. A server that neither answers nor closes the
// connection (its process frozen, its machine cut off without a reset) would hold the desk in a
// statement for as long as that lasts, and a pulled cable until TCP gives up, with no message.
// A fixed read time-out on the connection cannot tell such a server from a long report, so the
// watch asks the server instead: while the thread it watches (the GUI thread, which runs every
// statement of the default connection) has been busy for longer than busyMs, it opens a
// connection of its own to the same server, with short time-outs, every busyMs. A server that
// answers it (with rows or with any error of its own) is working, and the statement waits on,
// however long it takes. A server that does not answer within probeSeconds is not: the watch
// closes the default connection's socket, the waiting statement fails at once as a lost
// connection (a COMMIT then as one whose answer was lost: an unknown outcome), and the next
// action reconnects as after any lost connection, within the connect time-out of DbSession.
#include <QObject>
#include <QString>

class ServerWatch : public QObject
{
    Q_OBJECT
public:
    struct Limits {
        int busyMs = 5000;       // the watched thread busy this long: the server is asked
        int probeSeconds = 5;    // connect, read and write time-out of the question
    };

    // Starts watching the calling thread and the default connection (restarts with new limits
    // when running). The connection's server is read now and at every reconnect.
    static void start(const Limits &limits);
    static void start();   // with the default limits
    static void stop();
    static bool running();

    // Whether the watch closed a connection since the last call, and clears that.
    static bool takeCut();

    // What the user is told when the watch closed the connection.
    static QString unansweredText();

    static ServerWatch *instance();

signals:
    // Sent from the watch's own thread when it has closed the connection: the server did not
    // answer while a statement had waited waitedMs.
    void cut(int waitedMs);

private:
    ServerWatch() = default;
};
