#include "platform/readersandbox.h"

#include <seccomp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <ucontext.h>
#include <unistd.h>

namespace Workbook {

namespace {

#if defined(__x86_64__)
greg_t &syscallArgument(ucontext_t *context, int n)
{
    static const int registers[] = {REG_RDI, REG_RSI, REG_RDX, REG_R10, REG_R8};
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

// The status of descriptor `fd`, by the one call of the family that names no path. (glibc's own
// fstat asks newfstatat with an empty path, which the filter traps: this is the call it ends in.)
long statusOf(long fd, struct stat *st)
{
    const long rc = ::syscall(SYS_fstat, fd, st);
    return rc < 0 ? -errno : rc;
}

// What a stat of the process's own descriptor (newfstatat or statx, with an empty path and
// AT_EMPTY_PATH) is answered; a path, or the working folder (AT_FDCWD), is refused as a file the
// process may not see. A null path stands for the empty one, as the kernel takes it.
long statOwnDescriptor(long call, ucontext_t *uc)
{
    const long dirfd = long(int(syscallArgument(uc, 0)));
    const auto *path = reinterpret_cast<const char *>(syscallArgument(uc, 1));
    const long flags = long(syscallArgument(uc, call == __NR_statx ? 2 : 3));
    if (dirfd < 0 || (path && *path != '\0'))
        return -EACCES;
    if (!(flags & AT_EMPTY_PATH))
        return -ENOENT;
    if (call == __NR_newfstatat)
        return statusOf(dirfd, reinterpret_cast<struct stat *>(syscallArgument(uc, 2)));
    struct stat st;
    const long rc = statusOf(dirfd, &st);
    if (rc < 0)
        return rc;
    auto *sx = reinterpret_cast<struct statx *>(syscallArgument(uc, 4));
    std::memset(sx, 0, sizeof *sx);
    sx->stx_mask = STATX_BASIC_STATS;
    sx->stx_blksize = uint32_t(st.st_blksize);
    sx->stx_nlink = uint32_t(st.st_nlink);
    sx->stx_uid = st.st_uid;
    sx->stx_gid = st.st_gid;
    sx->stx_mode = uint16_t(st.st_mode);
    sx->stx_ino = st.st_ino;
    sx->stx_size = uint64_t(st.st_size);
    sx->stx_blocks = uint64_t(st.st_blocks);
    auto time = [](struct statx_timestamp *t, const timespec &ts) {
        t->tv_sec = ts.tv_sec;
        t->tv_nsec = uint32_t(ts.tv_nsec);
    };
    time(&sx->stx_atime, st.st_atim);
    time(&sx->stx_mtime, st.st_mtim);
    time(&sx->stx_ctime, st.st_ctim);
    sx->stx_rdev_major = major(st.st_rdev);
    sx->stx_rdev_minor = minor(st.st_rdev);
    sx->stx_dev_major = major(st.st_dev);
    sx->stx_dev_minor = minor(st.st_dev);
    return 0;
}

// An open of "/proc/self/fd/N" for reading, N a memory file of this process: a new descriptor
// of that file (sharing its position). Any other open is refused as a file the process may not
// open.
long openOwnMemoryFile(ucontext_t *uc)
{
    const auto *path = reinterpret_cast<const char *>(syscallArgument(uc, 1));
    const long flags = long(syscallArgument(uc, 2));
    const int fd = (flags & (O_ACCMODE | O_CREAT | O_TRUNC)) == O_RDONLY ? memoryFileNamed(path) : -1;
    if (fd < 0)
        return -EACCES;
    const long result = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (result < 0)
        return -errno;
    ::lseek(int(result), 0, SEEK_SET);
    return result;
}

// Every call the filter traps ends here (only what a signal handler may call): an open, answered
// for a memory file of the process's own, and a stat, answered for a descriptor of its own.
void onTrapped(int, siginfo_t *info, void *context)
{
    const int savedErrno = errno;
    auto *uc = static_cast<ucontext_t *>(context);
    long result = -EACCES;
    if (info->si_code == kTrappedBySeccomp) {
        switch (info->si_syscall) {
        case __NR_openat:
            result = openOwnMemoryFile(uc);
            break;
        case __NR_newfstatat:
        case __NR_statx:
            result = statOwnDescriptor(info->si_syscall, uc);
            break;
        default:
            break;
        }
    }
    syscallResult(uc) = result;
    errno = savedErrno;
}

// What the helper calls once confined, found by tracing its reads of workbooks of both formats
// (the .xlsx reader with the thread that takes the cells, the .xls reader with FreeXL and the
// thread that follows it): reading, moving in and writing the descriptors it holds, and their
// status (fstat; the stat calls that take a path are trapped, above); a memory file for FreeXL,
// cut to the size of its workbook; memory; its threads and their waits, the clock where it has
// no fast path, a wait resumed after a stop; random numbers (the hash seeds); its signal masks
// and handlers; its end. Beside them glibc's ways of ending on an error: its message to the
// standard error (writev) and abort (a signal to itself, below). fcntl is allowed with some
// commands only, below.
const int kAllowed[] = {
    SCMP_SYS(read), SCMP_SYS(lseek), SCMP_SYS(write), SCMP_SYS(writev), SCMP_SYS(close),
    SCMP_SYS(fstat), SCMP_SYS(memfd_create), SCMP_SYS(ftruncate),
    SCMP_SYS(brk), SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(mprotect), SCMP_SYS(madvise),
    SCMP_SYS(futex), SCMP_SYS(set_robust_list), SCMP_SYS(rseq), SCMP_SYS(clock_gettime), SCMP_SYS(restart_syscall),
    SCMP_SYS(getrandom),
    SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn),
    SCMP_SYS(getpid), SCMP_SYS(exit), SCMP_SYS(exit_group),
};

// The fcntl commands allowed, whatever their argument: a descriptor's own flag (close-on-exec)
// and its status, a copy of it, a memory file's seals. Whatever names another process (the
// owner that signals tell of a descriptor's input and output, F_SETOWN, F_SETOWN_EX, and the
// signal sent, F_SETSIG), takes a lease or a lock that another program waits for (F_SETLEASE,
// F_SETLK, F_OFD_SETLK, ...), watches a folder or resizes a pipe is refused.
const int kFcntlCommands[] = {F_GETFD, F_SETFD, F_GETFL, F_DUPFD, F_DUPFD_CLOEXEC, F_GET_SEALS};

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
    // No file the process writes grows (the memory file for FreeXL is made at its largest before,
    // see prepareXlsReading, and only cut); a write that would is refused (EFBIG) rather than
    // ending the process.
    const rlimit noFileGrowth{0, 0};
    if (::setrlimit(RLIMIT_FSIZE, &noFileGrowth) != 0)
        return fail(QStringLiteral("the file size limit"), errno);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGXFSZ, &ignore, nullptr) != 0)
        return fail(QStringLiteral("the handler of files grown"), errno);
    struct sigaction trap = {};
    trap.sa_sigaction = &onTrapped;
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
    for (int command : kFcntlCommands)
        if (rc >= 0)
            rc = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 1,
                                  SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(command)));
    // its status flags set, but never O_ASYNC (a signal at each read or write of the other end)
    if (rc >= 0)
        rc = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 2,
                              SCMP_A1(SCMP_CMP_EQ, scmp_datum_t(F_SETFL)),
                              SCMP_A2(SCMP_CMP_MASKED_EQ, scmp_datum_t(O_ASYNC), 0));
    // opens and stats, answered by the handler above
    for (int call : {SCMP_SYS(openat), SCMP_SYS(newfstatat), SCMP_SYS(statx)})
        if (rc >= 0)
            rc = seccomp_rule_add(filter, SCMP_ACT_TRAP, call, 0);
    if (rc >= 0)
        rc = seccomp_load(filter);
    seccomp_release(filter);
    if (rc < 0)
        return fail(QStringLiteral("the system-call filter"), -rc);
    return true;
}

} // namespace Workbook
