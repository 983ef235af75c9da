#pragma once
// Reads the process table from /proc: what runs, with which program, arguments, owner, parent
// and control group, and whether a process listens on a socket.
#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

struct ProcInfo {
    qint64 pid = 0;
    qint64 ppid = 0;
    char state = '?';     // R, S, D, Z ... from /proc/PID/stat
    uint uid = 0;         // real user id
    QString comm;         // kernel's short name (at most 15 characters)
    QString exe;          // resolved program file, empty when it cannot be read
    QString cwd;          // working directory, empty when it cannot be read
    QStringList args;     // the argument vector, argv[0] first
    QString cgroup;       // the unified (or systemd) control group path
    bool isZombie() const { return state == 'Z' || state == 'X'; }
};

// A socket on which a process accepts connections.
struct ListenAddress {
    enum Kind { Unix, Tcp4, Tcp6 };
    Kind kind = Unix;
    QByteArray path;      // Unix: the socket's file (abstract names are left out)
    QByteArray address;   // Tcp4: 4 bytes, Tcp6: 16 bytes, in network order
    quint16 port = 0;
    bool operator==(const ListenAddress &o) const
    {
        return kind == o.kind && path == o.path && address == o.address && port == o.port;
    }
};

class ProcScan
{
public:
    // Every process that can be read now; zombies included (callers decide).
    static QList<ProcInfo> scan();
    // One process; pid 0 in the result when it does not exist.
    static ProcInfo read(qint64 pid);
    // The process exists and has not exited (a zombie has exited).
    static bool isAlive(qint64 pid);
    // The process holds a listening TCP or Unix socket.
    static bool isListening(qint64 pid);
    // The sockets the process listens on: Unix sockets with a file first, then TCP.
    static QList<ListenAddress> listeningAddresses(qint64 pid);
    // Listening sockets of one /proc/net table ("tcp", "tcp6" or "unix") whose inode is in
    // inodes.
    static QList<ListenAddress> parseListening(const QByteArray &table, const QString &kind,
                                               const QSet<QString> &inodes);
    // User name of a user id, or the number when it has none.
    static QString userName(uint uid);
};
