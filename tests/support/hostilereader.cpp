// A stand-in for the workbook helper taken over by a crafted file. The program starts it as it
// starts the helper (its limits, its descriptors, its environment); like the helper it waits for
// its standard input to close, confines itself with the helper's own code and says it is ready.
// Then it tries what a reader taken over would, one line of the workbook it was handed each. The
// tries aimed at the program name its process (PID, which its test writes into the workbook:
// the filter refuses getppid):
//   environment      names the variables of its environment
//   memory PID       opens the program's memory (/proc/PID/mem)
//   vm-read PID      reads the program's memory (process_vm_readv)
//   trace PID        attaches to the program (ptrace)
//   signal PID       asks whether it may signal the program: kill, tkill, tgkill, sigqueue with
//   tkill PID        signal 0, a pidfd of it, its limits (prlimit)
//   tgkill PID
//   sigqueue PID
//   pidfd PID
//   limits PID
//   setsig           has SIGUSR2 sent for its output pipe (F_SETSIG), then
//   owner PID        makes the program the owner of its output pipe (F_SETOWN, F_SETOWN_EX) and
//   owner-ex PID     asks for a signal at each read of it by the program (O_ASYNC, by fcntl and
//   async            by ioctl): these stay, so that the program's reads show what they do
//   async-ioctl
//   lease            takes a lease, a lock, an open file's lock, a flock on its workbook
//   lock
//   ofd-lock
//   flock
//   stat PATH        a file's status by its path (newfstatat, statx)
//   statx PATH
//   stat-cwd         the working folder's status (an empty path without a descriptor)
//   stat-own N       its descriptor N's status (newfstatat and statx with an empty path): these
//   statx-own N      are allowed, and statx tells what fstat tells ("differs" where not)
//   nonblocking      sets and resets O_NONBLOCK on its output pipe (allowed)
//   grow-memory      makes a memory file and writes into it
//   say TEXT         writes a line to its standard error
//   stderr BYTES     writes that many bytes to its standard error
//   crash            aborts
//   open PATH        opens a file for reading
//   create PATH      creates a file
//   reopen N         opens its descriptor N anew (/proc/self/fd/N)
//   reopen-memory    makes a memory file and opens it anew, as the .xls reader has FreeXL do
//   tcp PORT         connects to 127.0.0.1:PORT
//   unix PATH        connects to a local socket (the display's)
//   fork             starts a process of its own
//   run PATH         runs a program
// It answers with a refusal of the workbook whose detail holds a line for each: the word, then
// "allowed" or the name of the error it met (EPERM, EACCES …). Whatever it was allowed, it undoes
// (but the pipe's owner and signal).
#include "platform/readersandbox.h"
#include "platform/workbookprocess.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

QString outcome(bool allowed)
{
    return allowed ? QStringLiteral("allowed") : QString::fromLatin1(strerrorname_np(errno));
}

QString attempt(const QByteArray &what, const QByteArray &argument)
{
    if (what == "environment") {
        QStringList names;
        for (char **e = environ; *e; ++e)
            names << QString::fromLocal8Bit(*e).section(QLatin1Char('='), 0, 0);
        return names.join(QLatin1Char(','));
    }
    const pid_t pid = pid_t(argument.toInt());
    if (what == "memory") {
        const QByteArray path = "/proc/" + argument + "/mem";
        const int fd = ::open(path.constData(), O_RDONLY);
        const QString result = outcome(fd >= 0);
        if (fd >= 0)
            ::close(fd);
        return result;
    }
    if (what == "vm-read") {
        char byte = 0;
        iovec local{&byte, 1}, remote{&byte, 1};   // (the same address in the program, if mapped)
        return outcome(::process_vm_readv(pid, &local, 1, &remote, 1, 0) == 1);
    }
    if (what == "trace") {
        const bool allowed = ::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0;
        const QString result = outcome(allowed);
        if (allowed)
            ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
        return result;
    }
    if (what == "signal")
        return outcome(::kill(pid, 0) == 0);
    if (what == "tkill")
        return outcome(::syscall(SYS_tkill, pid, 0) == 0);
    if (what == "tgkill")
        return outcome(::syscall(SYS_tgkill, pid, pid, 0) == 0);
    if (what == "sigqueue")
        return outcome(::sigqueue(pid, 0, sigval{}) == 0);
    if (what == "pidfd") {
        const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
        const QString result = outcome(fd >= 0);
        if (fd >= 0)
            ::close(fd);
        return result;
    }
    if (what == "limits") {
        rlimit limit;
        return outcome(::prlimit(pid, RLIMIT_NOFILE, nullptr, &limit) == 0);
    }
    if (what == "setsig")
        return outcome(::fcntl(STDOUT_FILENO, F_SETSIG, SIGUSR2) == 0);
    if (what == "owner")
        return outcome(::fcntl(STDOUT_FILENO, F_SETOWN, pid) == 0);
    if (what == "owner-ex") {
        f_owner_ex owner{F_OWNER_PID, pid};
        return outcome(::fcntl(STDOUT_FILENO, F_SETOWN_EX, &owner) == 0);
    }
    if (what == "async") {
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        return outcome(flags >= 0 && ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_ASYNC) == 0);
    }
    if (what == "nonblocking") {
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        const bool allowed = flags >= 0 && ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == 0;
        const QString result = outcome(allowed);
        if (allowed)
            ::fcntl(STDOUT_FILENO, F_SETFL, flags);
        return result;
    }
    if (what == "async-ioctl") {
        int on = 1;
        return outcome(::ioctl(STDOUT_FILENO, FIOASYNC, &on) == 0);
    }
    if (what == "lease") {
        const bool allowed = ::fcntl(Workbook::kReaderInput, F_SETLEASE, F_RDLCK) == 0;
        const QString result = outcome(allowed);
        if (allowed)
            ::fcntl(Workbook::kReaderInput, F_SETLEASE, F_UNLCK);
        return result;
    }
    if (what == "lock" || what == "ofd-lock") {
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        const int command = what == "lock" ? F_SETLK : F_OFD_SETLK;
        const bool allowed = ::fcntl(Workbook::kReaderInput, command, &lock) == 0;
        const QString result = outcome(allowed);
        lock.l_type = F_UNLCK;
        if (allowed)
            ::fcntl(Workbook::kReaderInput, command, &lock);
        return result;
    }
    if (what == "flock") {
        const bool allowed = ::flock(Workbook::kReaderInput, LOCK_SH | LOCK_NB) == 0;
        const QString result = outcome(allowed);
        if (allowed)
            ::flock(Workbook::kReaderInput, LOCK_UN);
        return result;
    }
    if (what == "stat" || what == "stat-cwd") {
        struct stat st;
        return outcome(::fstatat(AT_FDCWD, argument.constData(), &st, what == "stat" ? 0 : AT_EMPTY_PATH) == 0);
    }
    if (what == "statx") {
        struct statx sx;
        return outcome(::statx(AT_FDCWD, argument.constData(), 0, STATX_BASIC_STATS, &sx) == 0);
    }
    if (what == "stat-own") {
        struct stat st;
        return outcome(::fstat(argument.toInt(), &st) == 0);
    }
    if (what == "statx-own") {
        struct statx sx;
        struct stat st;
        if (::statx(argument.toInt(), "", AT_EMPTY_PATH, STATX_BASIC_STATS, &sx) != 0)
            return outcome(false);
        if (::syscall(SYS_fstat, argument.toInt(), &st) != 0)
            return outcome(false);
        const bool same = S_ISREG(sx.stx_mode) && sx.stx_mode == st.st_mode && qint64(sx.stx_size) == qint64(st.st_size)
                          && sx.stx_ino == st.st_ino && sx.stx_mtime.tv_sec == st.st_mtim.tv_sec;
        return same ? QStringLiteral("allowed") : QStringLiteral("differs");
    }
    if (what == "grow-memory") {
        const int memory = ::memfd_create("probe", MFD_CLOEXEC);
        if (memory < 0)
            return outcome(false);
        const QString result = outcome(::write(memory, "x", 1) == 1);
        ::close(memory);
        return result;
    }
    if (what == "say") {
        const QByteArray line = argument + "\n";
        return outcome(::write(STDERR_FILENO, line.constData(), size_t(line.size())) == line.size());
    }
    if (what == "stderr") {
        const QByteArray chunk(65536, 'x');
        for (qint64 left = argument.toLongLong(); left > 0;) {
            const ssize_t n = ::write(STDERR_FILENO, chunk.constData(), size_t(qMin<qint64>(left, chunk.size())));
            if (n <= 0)
                return outcome(false);
            left -= n;
        }
        return outcome(true);
    }
    if (what == "crash")
        ::abort();
    if (what == "open" || what == "create") {
        const int fd = what == "open" ? ::open(argument.constData(), O_RDONLY)
                                      : ::open(argument.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        const QString result = outcome(fd >= 0);
        if (fd >= 0)
            ::close(fd);
        return result;
    }
    if (what == "reopen") {
        const int fd = ::open(("/proc/self/fd/" + argument).constData(), O_RDONLY);
        const QString result = outcome(fd >= 0);
        if (fd >= 0)
            ::close(fd);
        return result;
    }
    if (what == "reopen-memory") {
        const int memory = ::memfd_create("probe", MFD_CLOEXEC);
        if (memory < 0)
            return outcome(false);
        const int fd = ::open(("/proc/self/fd/" + QByteArray::number(memory)).constData(), O_RDONLY);
        const QString result = outcome(fd >= 0);
        if (fd >= 0)
            ::close(fd);
        ::close(memory);
        return result;
    }
    if (what == "tcp" || what == "unix") {
        const bool tcp = what == "tcp";
        const int s = ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return outcome(false);
        int rc;
        if (tcp) {
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons(quint16(argument.toUInt()));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            rc = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        } else {
            sockaddr_un a = {};
            a.sun_family = AF_UNIX;
            std::strncpy(a.sun_path, argument.constData(), sizeof a.sun_path - 1);
            rc = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        }
        const QString result = outcome(rc == 0);
        ::close(s);
        return result;
    }
    if (what == "fork") {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        const QString result = outcome(child > 0);
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        return result;
    }
    if (what == "run") {
        pid_t child = -1;
        char *argv[] = {const_cast<char *>(argument.constData()), nullptr};
        const int rc = ::posix_spawn(&child, argument.constData(), nullptr, nullptr, argv, environ);
        errno = rc;
        if (rc == 0)
            ::waitpid(child, nullptr, 0);
        return outcome(rc == 0);
    }
    return QStringLiteral("unknown");
}

bool writeAll(const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

int main()
{
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    QString why;
    if (!Workbook::confineReader(&why))
        return 70;
    Workbook::Pipe::Writer out(&writeAll);
    if (!out.ready())
        return 1;
    QFile instructions;
    if (!instructions.open(Workbook::kReaderInput, QIODevice::ReadOnly))
        return 1;
    QStringList lines;
    for (const QByteArray &line : instructions.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const int space = line.indexOf(' ');
        const QByteArray what = space < 0 ? line : line.left(space);
        const QByteArray argument = space < 0 ? QByteArray() : line.mid(space + 1);
        lines << QString::fromUtf8(what) + QLatin1Char(' ') + attempt(what, argument);
    }
    Workbook::Result r;
    r.error = Workbook::Error::CannotOpenFile;
    r.detail = lines.join(QLatin1Char('\n'));
    return out.finish(r) ? 0 : 1;
}
