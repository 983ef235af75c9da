/*
 * Starts a program fully detached by forking twice and returns the grandchild's pid, or 0 with a
 * message in *error. A close-on-exec pipe carries Report records back to the caller. The
 * intermediate child sends the grandchild's pid and exits. The grandchild sends a second record
 * only if chdir or exec fails. A successful exec closes the pipe instead, so the caller reads end
 * of file.
 */
#include "platform/detachedprocess.h"

#include <QFile>
#include <QVector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Retries writes interrupted by signals and continues after partial writes; an error or a
// zero-byte write returns false.
bool writeAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Returns false on end of file before `size` bytes, which is how the caller sees that the exec
// succeeded.
bool readAll(int fd, void *data, size_t size)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Message sent from the intermediate child: the grandchild's pid, then 0 on a successful exec
// (the pipe closes) or the errno of the failed step.
struct Report {
    pid_t pid;
    int error;
};

} // namespace

qint64 DetachedProcess::start(const QString &program, const QStringList &arguments,
                              const QString &workingDirectory, QString *error, const QString &startName)
{
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("no program given");
        return 0;
    }
    // Everything the child needs is prepared before fork: after it only plain system calls.
    const QByteArray programNative = QFile::encodeName(program);
    QVector<QByteArray> argStore;
    // argv[0] is startName when one is given, otherwise the program path.
    argStore << (startName.isEmpty() ? programNative : QFile::encodeName(startName));
    for (const QString &a : arguments)
        argStore << QFile::encodeName(a);
    QVector<char *> argv;
    // These pointers point into argStore's buffers, so argStore must stay alive until execv.
    for (QByteArray &a : argStore)
        argv << a.data();
    argv << nullptr;
    const QByteArray cwd = QFile::encodeName(workingDirectory.isEmpty() ? QStringLiteral("/") : workingDirectory);
    struct rlimit lim;
    // An unlimited or very large descriptor limit is capped at 65536, which bounds the closing
    // loop in the grandchild.
    const int maxFd = (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < 65536)
                          ? int(lim.rlim_cur) : 65536;

    int fds[2];
    // O_CLOEXEC lets a successful exec close the write end in the grandchild, ending the caller's
    // read.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return 0;
    }

    const pid_t child = ::fork();
    if (child < 0) {
        const int e = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(e));
        return 0;
    }
    if (child == 0) {
        // Intermediate child: new session, then the grandchild runs the program, so the
        // program is adopted by init and never becomes our zombie.
        ::close(fds[0]);
        ::setsid();
        const pid_t grand = ::fork();
        if (grand < 0) {
            // pid 0 with the fork errno tells the caller that no grandchild exists.
            Report r{0, errno};
            writeAll(fds[1], &r, sizeof r);
            ::_exit(1);
        }
        if (grand > 0) {
            Report r{grand, 0};
            writeAll(fds[1], &r, sizeof r);
            ::_exit(0);
        }
        // Grandchild.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig = 1; sig < NSIG; ++sig)
            ::signal(sig, SIG_DFL);
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        // Closes inherited descriptors above stderr. The pipe's write end is kept for an error
        // report; exec closes it on success.
        for (int fd = 3; fd < maxFd; ++fd) {
            if (fd != fds[1])
                ::close(fd);
        }
        int e = 0;
        if (::chdir(cwd.constData()) != 0)
            e = errno;
        else {
            ::execv(programNative.constData(), argv.data());
            e = errno;
        }
        // Substitutes ENOEXEC when errno is 0, so the second record always names an error.
        Report r{0, e ? e : ENOEXEC};
        writeAll(fds[1], &r, sizeof r);
        ::_exit(127);
    }

    ::close(fds[1]);
    // The caller's own write end is closed above, so that end of file comes only from the
    // children. The second record is read only after a clean first one.
    Report first{0, 0};
    Report second{0, 0};
    const bool gotFirst = readAll(fds[0], &first, sizeof first);
    const bool gotSecond = gotFirst && first.error == 0 && readAll(fds[0], &second, sizeof second);
    ::close(fds[0]);
    int status = 0;
    // Reaping the intermediate child, retrying on EINTR, leaves no zombie. The grandchild belongs
    // to init.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    if (!gotFirst || first.error != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(gotFirst ? first.error : ECHILD));
        return 0;
    }
    if (gotSecond) {
        // The exec failed: the pipe carried an error instead of closing.
        if (error)
            *error = QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(std::strerror(second.error)));
        return 0;
    }
    return first.pid;
}
