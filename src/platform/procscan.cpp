/*
 * Reads the process table straight from /proc: read() parses a process's stat (state, parent),
 * status (real uid), cmdline, exe and cwd links and cgroup into a ProcInfo, and a stat that cannot
 * be parsed drops the process. Socket questions are answered by matching the socket inodes of
 * /proc/PID/fd against the listening entries of that process's own /proc/PID/net tables;
 * isListening gives a yes or no, listeningAddresses decodes Unix paths and TCP addresses. Each
 * call reads the current state, so a process may vanish between reads and leave fields empty.
 */
#include "platform/procscan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstring>
#include <pwd.h>
#include <sys/types.h>

namespace {

// An unreadable file and an empty one both give an empty array, which callers treat as nothing
// known.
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
    // The first '(' and last ')' bound the name, e.g. "123 (my (odd) name) S 1 ..." gives comm "my
    // (odd) name"; close + 2 skips ") ", so rest starts "S 1", giving state 'S' and ppid 1.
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
    // Each argument ends in a NUL; dropping the final one avoids a trailing empty argument, so
    // "a\0b\0" gives ["a", "b"]; an empty cmdline gives no arguments.
    if (data.endsWith('\0'))
        data.chop(1);
    for (const QByteArray &part : data.split('\0'))
        args << QString::fromLocal8Bit(part);
    return args;
}

QString cgroupOf(const QByteArray &text)
{
    QString fallback;
    // A unified line "0::/path" is returned at once; otherwise the path after the second colon of
    // a "name=systemd" line is kept as fallback, the last such line winning.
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
    // QDir::System is included so descriptor links whose target is no regular file, such as
    // sockets, are listed; an fd directory that cannot be read yields an empty set.
    const QStringList fds = fdDir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        const QString target = QFile::symLinkTarget(fdDir.filePath(fd));
        // symLinkTarget makes the text absolute; the kernel's form is "socket:[INODE]".
        const int at = target.indexOf(QLatin1String("socket:["));
        if (at >= 0) {
            // 8 is the length of "socket:[", so ".../socket:[4711]" yields "4711".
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
        // simplified() collapses runs of blanks so fields can be counted by position; the first
        // line is the column header and is skipped.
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

// An address word group of /proc/net/tcp{,6}: each 32-bit word printed as the hex value that
// the word's bytes (in network order) make in the machine's own byte order.
bool parseHexAddress(const QByteArray &hex, QByteArray *out)
{
    if (hex.size() != 8 && hex.size() != 32)
        return false;
    out->clear();
    for (int i = 0; i < hex.size(); i += 8) {
        bool ok = false;
        const quint32 word = hex.mid(i, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        char bytes[4];
        std::memcpy(bytes, &word, 4);
        out->append(bytes, 4);
    }
    return true;
}

} // namespace

QList<ListenAddress> ProcScan::parseListening(const QByteArray &table, const QString &kind,
                                              const QSet<QString> &inodes)
{
    QList<ListenAddress> out;
    const bool unixTable = kind == QLatin1String("unix");
    const QList<QByteArray> lines = table.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (unixTable) {
            // Num RefCount Protocol Flags Type St Inode [Path]; the path may hold blanks, so
            // it is the rest of the line after the inode.
            QList<QByteArray> f;
            // Splits only the first seven fields by hand, leaving pos on the blank after the inode
            // so a path with blanks stays whole; unbound sockets and abstract ones (leading '@')
            // are skipped.
            int pos = 0;
            while (f.size() < 7 && pos < line.size()) {
                while (pos < line.size() && line.at(pos) == ' ')
                    ++pos;
                const int end = line.indexOf(' ', pos);
                f << line.mid(pos, end < 0 ? -1 : end - pos);
                pos = end < 0 ? line.size() : end;
            }
            if (f.size() < 7 || !(f.at(3).toUInt(nullptr, 16) & 0x10000) || !inodes.contains(QString::fromLatin1(f.at(6))))
                continue;
            const QByteArray path = pos + 1 < line.size() ? line.mid(pos + 1) : QByteArray();
            if (path.isEmpty() || path.startsWith('@'))
                continue;
            ListenAddress a;
            a.kind = ListenAddress::Unix;
            a.path = path;
            out << a;
        } else {
            // sl local remote st ... inode is the tenth field; state 0A = LISTEN
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 10 || f.at(3) != "0A" || !inodes.contains(QString::fromLatin1(f.at(9))))
                continue;
            // "0100007F:0CEA" splits into address and port, 0x0CEA being 3306; an entry whose
            // address or port does not parse, or has the wrong length for its kind, is skipped.
            const QList<QByteArray> local = f.at(1).split(':');
            ListenAddress a;
            a.kind = kind == QLatin1String("tcp6") ? ListenAddress::Tcp6 : ListenAddress::Tcp4;
            bool ok = false;
            a.port = quint16(local.value(1).toUInt(&ok, 16));
            if (local.size() != 2 || !ok || !parseHexAddress(local.at(0), &a.address)
                || a.address.size() != (a.kind == ListenAddress::Tcp6 ? 16 : 4))
                continue;
            out << a;
        }
    }
    return out;
}

QList<ListenAddress> ProcScan::listeningAddresses(qint64 pid)
{
    // Without any socket descriptor, or when they cannot be read, the tables are not read at all;
    // results come Unix first, then tcp, then tcp6.
    const QSet<QString> mine = socketInodesOf(pid);
    if (mine.isEmpty())
        return {};
    const QString net = QStringLiteral("/proc/%1/net/").arg(pid);
    QList<ListenAddress> out;
    for (const QString &kind : {QStringLiteral("unix"), QStringLiteral("tcp"), QStringLiteral("tcp6")})
        out << parseListening(readAll(net + kind), kind, mine);
    // A socket bound by a relative name lies in the process's working directory.
    const QString cwd = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
    for (ListenAddress &a : out)
        if (a.kind == ListenAddress::Unix && !a.path.startsWith('/') && !cwd.isEmpty())
            a.path = QFile::encodeName(QDir(cwd).filePath(QFile::decodeName(a.path)));
    return out;
}

ProcInfo ProcScan::read(qint64 pid)
{
    ProcInfo info;
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    // A missing or malformed stat returns a default ProcInfo with pid 0, which scan uses to skip
    // the entry.
    if (!parseStat(readAll(base + QLatin1String("stat")), &info))
        return ProcInfo();
    info.pid = pid;
    const QList<QByteArray> status = readAll(base + QLatin1String("status")).split('\n');
    for (const QByteArray &line : status) {
        if (line.startsWith("Uid:")) {
            // "Uid:" lists real, effective, saved and filesystem ids; the first, the real one, is
            // kept.
            info.uid = line.mid(4).simplified().split(' ').value(0).toUInt();
            break;
        }
    }
    info.args = splitArgs(readAll(base + QLatin1String("cmdline")));
    QString exe = QFile::symLinkTarget(base + QLatin1String("exe"));
    // The kernel adds " (deleted)", 10 characters, when the program file was removed or replaced;
    // stripping it keeps the path comparable.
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
        // Entries of /proc whose names are not numbers are not processes and are skipped.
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
    // Only stat is read; a zombie counts as gone.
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
    // getpwuid_r fills the 4096-byte buffer; on failure or an unknown uid the number itself is
    // returned.
    if (getpwuid_r(uid, &pw, buffer, sizeof buffer, &result) == 0 && result)
        return QString::fromLocal8Bit(result->pw_name);
    return QString::number(uid);
}
