#pragma once
// Reads the process table from /proc: what runs, with which program, arguments, owner, parent
// and control group, and whether a process listens on a socket.
#include <QList>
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
    // User name of a user id, or the number when it has none.
    static QString userName(uint uid);
};
