#include "platform/readersandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace Workbook {

namespace {

#if defined(__x86_64__)
greg_t &syscallArgument(ucontext_t *context, int n)
{
    static const int registers[] = {REG_RDI, REG_RSI, REG_RDX};
    return context->uc_mcontext.gregs[registers[n]];
}
greg_t &syscallResult(ucontext_t *context)
{
    return context->uc_mcontext.gregs[REG_RAX];
}
#elif defined(__aarch64__)
unsigned long long &syscallArgument(ucontext_t *context, int n)
{
    return context->uc_mcontext.regs[n];
}
unsigned long long &syscallResult(ucontext_t *context)
{
    return context->uc_mcontext.regs[0];
}
#else
#error "The workbook helper's confinement knows the system-call registers of x86_64 and aarch64 only"
#endif

// The descriptor that "/proc/self/fd/N" names, when N is a memory file of this process: -1
// otherwise. (Only what a signal handler may call.)
int memoryFileNamed(const char *path)
{
    static const char prefix[] = "/proc/self/fd/";
    if (std::strncmp(path, prefix, sizeof prefix - 1) != 0)
        return -1;
    const char *digits = path + sizeof prefix - 1;
    int fd = 0;
    for (const char *p = digits; *p; ++p) {
        if (*p < '0' || *p > '9' || p - digits >= 9)
            return -1;
        fd = fd * 10 + (*p - '0');
    }
    if (*digits == '\0')
        return -1;
    // only a memory file has seals to tell
    return ::fcntl(fd, F_GET_SEALS) >= 0 ? fd : -1;
}

// The si_code of a call that the filter trapped (SYS_SECCOMP of the kernel's headers).
constexpr int kTrappedBySeccomp = 1;

// Every open ends here (the filter traps it): the one answered is a memory file's, anything else
// is refused as a file the process may not open.
void onOpen(int, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    auto *uc = static_cast<ucontext_t *>(context);
    long result = -EACCES;
    if (info->si_code == kTrappedBySeccomp && info->si_syscall == __NR_openat) {
        const auto *path = reinterpret_cast<const char *>(syscallArgument(uc, 1));
        const long flags = long(syscallArgument(uc, 2));
        const int fd = (flags & (O_ACCMODE | O_CREAT | O_TRUNC)) == O_RDONLY ? memoryFileNamed(path) : -1;
        if (fd >= 0) {
            result = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (result < 0)
                result = -errno;
            else
                ::lseek(int(result), 0, SEEK_SET);
        }
    }
    syscallResult(uc) = result;
    errno = savedErrno;
}

// What the helper calls once confined, found by tracing its reads of workbooks of both formats
// (the .xlsx reader with the thread that takes the cells, the .xls reader with FreeXL and the
// thread that follows it): reading, moving in and writing the descriptors it holds, and their
// status; a memory file for FreeXL; memory; its threads and their waits, the clock where it has
// no fast path, a wait resumed after a stop; random numbers (the hash seeds); its signal masks
// and handlers; its end. Beside them glibc's ways of ending on an error: its message to the
// standard error (writev) and abort (a signal to itself, below).
const int kAllowed[] = {
    SCMP_SYS(read), SCMP_SYS(lseek), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(close),
    SCMP_SYS(statx), SCMP_SYS(newfstatat), SCMP_SYS(fcntl), SCMP_SYS(memfd_create),
    SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(madvise),
    SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(clock_gettime), SCMP_SYS(restart_syscall),
    SCMP_SYS(getrandom),
    SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn),
    SCMP_SYS(getpid), SCMP_SYS(exit), SCMP_SYS(exit_group),
};

} // namespace

bool confineReader(QString *why)
{
    auto fail = [why](const QString &what, int error) {
        if (why)
            *why = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
        return false;
    };
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return fail(QStringLiteral("no_new_privs"), errno);
    struct sigaction trap = {};
    trap.sa_sigaction = &onOpen;
    trap.sa_flags = SA_SIGINFO;
    sigemptyset(&trap.sa_mask);
    if (::sigaction(SIGSYS, &trap, nullptr) != 0)
        return fail(QStringLiteral("the handler of trapped calls"), errno);
    sigset_t sys;
    sigemptyset(&sys);
    sigaddset(&sys, SIGSYS);
    ::sigprocmask(SIG_UNBLOCK, &sys, nullptr);

    // Anything not named here fails as not permitted; a call of another architecture's numbering
    // (the 32-bit entry points) ends the process.
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter)
        return fail(QStringLiteral("the system-call filter"), ENOMEM);
    const pid_t self = ::getpid();
    int rc = seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    for (int call : kAllowed)
        rc = rc < 0 ? rc : seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
    // threads, and no other kind of process (a fork is a clone without CLONE_THREAD); glibc
    // turns to clone when clone3, whose flags a filter cannot see, is not there
    if (rc >= 0)
        rc = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    if (rc >= 0)
        rc = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0);
    // a signal to itself only (abort)
    if (rc >= 0)
        rc = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(self)));
    if (rc >= 0)
        rc = seccomp_rule_add(filter, SCMP_ACT_TRAP, SCMP_SYS(openat), 0);
    if (rc >= 0)
        rc = seccomp_load(filter);
    seccomp_release(filter);
    if (rc < 0)
        return fail(QStringLiteral("the system-call filter"), -rc);
    return true;
}

} // namespace Workbook
