// A stand-in for the workbook helper taken over by a crafted file. The program starts it as it
// starts the helper (its limits, its descriptors, its environment); like the helper it waits for
// its standard input to close, confines itself with the helper's own code and says it is ready.
// Then it tries what a reader taken over would, one line of the workbook it was handed each:
//   environment      names the variables of its environment
//   memory           opens the program's memory (/proc/<parent>/mem)
//   trace            attaches to the program (ptrace)
//   signal           asks whether it may signal the program (kill with signal 0)
//   open PATH        opens a file for reading
//   create PATH      creates a file
//   reopen N         opens its descriptor N anew (/proc/self/fd/N)
//   reopen-memory    makes a memory file and opens it anew, as the .xls reader has FreeXL do
//   tcp PORT         connects to 127.0.0.1:PORT
//   unix PATH        connects to a local socket (the display's)
//   fork             starts a process of its own
//   run PATH         runs a program
// It answers with a refusal of the workbook whose detail holds a line for each: the word, then
// "allowed" or the name of the error it met (EPERM, EACCES …). Whatever it was allowed, it undoes.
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
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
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
    if (what == "memory") {
        const QByteArray path = "/proc/" + QByteArray::number(::getppid()) + "/mem";
        const int fd = ::open(path.constData(), O_RDONLY);
        const QString result = outcome(fd >= 0);
        if (fd >= 0)
            ::close(fd);
        return result;
    }
    if (what == "trace") {
        const bool allowed = ::ptrace(PTRACE_SEIZE, ::getppid(), nullptr, nullptr) == 0;
        const QString result = outcome(allowed);
        if (allowed)
            ::ptrace(PTRACE_DETACH, ::getppid(), nullptr, nullptr);
        return result;
    }
    if (what == "signal")
        return outcome(::kill(::getppid(), 0) == 0);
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
