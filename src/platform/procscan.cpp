#include "platform/procscan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <pwd.h>
#include <sys/types.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Fields of /proc/PID/stat after the command name, which is in parentheses and may itself
// hold blanks and parentheses: the last ')' ends it.
bool parseStat(const QByteArray &stat, ProcInfo *info)
{
    const int open = stat.indexOf('(');
    const int close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return false;
    info->comm = QString::fromLocal8Bit(stat.mid(open + 1, close - open - 1));
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    if (rest.size() < 2 || rest.at(0).isEmpty())
        return false;
    info->state = rest.at(0).at(0);
    info->ppid = rest.at(1).toLongLong();
    return true;
}

QStringList splitArgs(const QByteArray &cmdline)
{
    QStringList args;
    if (cmdline.isEmpty())
        return args;
    QByteArray data = cmdline;
    if (data.endsWith('\0'))
        data.chop(1);
    for (const QByteArray &part : data.split('\0'))
        args << QString::fromLocal8Bit(part);
    return args;
}

QString cgroupOf(const QByteArray &text)
{
    QString fallback;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith("0::"))
            return QString::fromLocal8Bit(line.mid(3));
        const int second = line.indexOf(':', line.indexOf(':') + 1);
        if (second > 0 && line.contains(":name=systemd:"))
            fallback = QString::fromLocal8Bit(line.mid(second + 1));
    }
    return fallback;
}

QSet<QString> socketInodesOf(qint64 pid)
{
    QSet<QString> inodes;
    QDir fdDir(QStringLiteral("/proc/%1/fd").arg(pid));
    const QStringList fds = fdDir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        const QString target = QFile::symLinkTarget(fdDir.filePath(fd));
        // symLinkTarget makes the text absolute; the kernel's form is "socket:[INODE]".
        const int at = target.indexOf(QLatin1String("socket:["));
        if (at >= 0) {
            const int start = at + 8;
            const int end = target.indexOf(QLatin1Char(']'), start);
            if (end > start)
                inodes.insert(target.mid(start, end - start));
        }
    }
    return inodes;
}

// Inodes of listening sockets in one /proc/net table.
void collectListening(const QString &table, bool unixTable, QSet<QString> *out)
{
    const QList<QByteArray> lines = readAll(table).split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines.at(i).simplified().split(' ');
        if (unixTable) {
            // Num RefCount Protocol Flags Type St Inode [Path]; flags 00010000 = accepting
            if (f.size() >= 7 && (f.at(3).toUInt(nullptr, 16) & 0x10000))
                out->insert(QString::fromLatin1(f.at(6)));
        } else {
            // sl local remote st ... inode is the tenth field; state 0A = LISTEN
            if (f.size() >= 10 && f.at(3) == "0A")
                out->insert(QString::fromLatin1(f.at(9)));
        }
    }
}

} // namespace

ProcInfo ProcScan::read(qint64 pid)
{
    ProcInfo info;
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    if (!parseStat(readAll(base + QLatin1String("stat")), &info))
        return ProcInfo();
    info.pid = pid;
    const QList<QByteArray> status = readAll(base + QLatin1String("status")).split('\n');
    for (const QByteArray &line : status) {
        if (line.startsWith("Uid:")) {
            info.uid = line.mid(4).simplified().split(' ').value(0).toUInt();
            break;
        }
    }
    info.args = splitArgs(readAll(base + QLatin1String("cmdline")));
    QString exe = QFile::symLinkTarget(base + QLatin1String("exe"));
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    info.exe = exe;
    info.cwd = QFile::symLinkTarget(base + QLatin1String("cwd"));
    info.cgroup = cgroupOf(readAll(base + QLatin1String("cgroup")));
    return info;
}

QList<ProcInfo> ProcScan::scan()
{
    QList<ProcInfo> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const ProcInfo info = read(pid);
        if (info.pid != 0)
            out << info;
    }
    return out;
}

bool ProcScan::isAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    ProcInfo info;
    if (!parseStat(readAll(QStringLiteral("/proc/%1/stat").arg(pid)), &info))
        return false;
    return !info.isZombie();
}

bool ProcScan::isListening(qint64 pid)
{
    const QSet<QString> mine = socketInodesOf(pid);
    if (mine.isEmpty())
        return false;
    QSet<QString> listening;
    // The process's own view of the network tables, in case it has its own namespace.
    const QString net = QStringLiteral("/proc/%1/net/").arg(pid);
    collectListening(net + QLatin1String("tcp"), false, &listening);
    collectListening(net + QLatin1String("tcp6"), false, &listening);
    collectListening(net + QLatin1String("unix"), true, &listening);
    return listening.intersects(mine);
}

QString ProcScan::userName(uint uid)
{
    struct passwd pw;
    struct passwd *result = nullptr;
    char buffer[4096];
    if (getpwuid_r(uid, &pw, buffer, sizeof buffer, &result) == 0 && result)
        return QString::fromLocal8Bit(result->pw_name);
    return QString::number(uid);
}
