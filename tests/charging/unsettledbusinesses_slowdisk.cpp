/*
 * Slows and counts disk syncs for tests in two ways. Process-wide fsync and fdatasync replacements
 * sleep for lockDelay milliseconds before syncing any lock file beside the store, and count those
 * syncs. A SQLite VFS wrapper sleeps for delay milliseconds before each xSync and counts it. The
 * SlowSyncs constructor sets both delays, resets the counters, builds the wrapper once from the
 * default VFS and makes it the default; the destructor restores the real VFS. The delays and
 * counters are shared atomics, so the hooks can run on any thread.
 */
#include "unsettledbusinesses_slowdisk.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// Milliseconds slept before each xSync through the slow VFS; syncCount counts those calls.
std::atomic<int> delay{0};
std::atomic<int> syncCount{0};
// Zero turns off the fsync/fdatasync slowdown; lockSyncCount counts only the syncs that were
// slowed.
std::atomic<int> lockDelay{0};
std::atomic<int> lockSyncCount{0};

// Whether fd is a lock file beside the store.
bool isStoreLockFile(int fd)
{
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink does not NUL-terminate, so one byte is kept free for the terminator; a result of
    // zero or less (bad fd, no /proc) means "not a lock file".
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    const std::string p(path);
    // A path matches if it contains "unsettled-businesses.db.program-", or if it ends in ".lock"
    // and contains "unsettled-businesses".
    return p.find("unsettled-businesses.db.program-") != std::string::npos
           || (p.size() > 5 && p.compare(p.size() - 5, 5, ".lock") == 0 && p.find("unsettled-businesses") != std::string::npos);
}

void slowIfLockFile(int fd)
{
    // lockDelay is tested first so the readlink is skipped while the slowdown is off.
    if (lockDelay.load() > 0 && isStoreLockFile(fd)) {
        ++lockSyncCount;
        std::this_thread::sleep_for(std::chrono::milliseconds(lockDelay.load()));
    }
}

} // namespace

extern "C" int fdatasync(int fd)
{
    using Real = int (*)(int);
    // Resolved once, on first call; RTLD_NEXT finds the next definition after this one. If none is
    // found, the call returns 0 without syncing.
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdatasync"));
    slowIfLockFile(fd);
    return real ? real(fd) : 0;
}

extern "C" int fsync(int fd)
{
    using Real = int (*)(int);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
    slowIfLockFile(fd);
    return real ? real(fd) : 0;
}

namespace {

sqlite3_vfs *real = nullptr;
sqlite3_vfs slow;

// A file of the slow VFS: the real VFS's file follows it in the same allocation.
struct SlowFile
{
    sqlite3_file base;
    // The inner file sits right after this struct, which is why slow.szOsFile adds the real VFS's
    // size to sizeof(SlowFile).
    sqlite3_file *inner() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

sqlite3_file *innerOf(sqlite3_file *f)
{
    return reinterpret_cast<SlowFile *>(f)->inner();
}

int slowClose(sqlite3_file *f)
{
    // Closes the inner file only if its open installed methods.
    return innerOf(f)->pMethods ? innerOf(f)->pMethods->xClose(innerOf(f)) : SQLITE_OK;
}
int slowRead(sqlite3_file *f, void *buf, int n, sqlite3_int64 at)
{
    return innerOf(f)->pMethods->xRead(innerOf(f), buf, n, at);
}
int slowWrite(sqlite3_file *f, const void *buf, int n, sqlite3_int64 at)
{
    return innerOf(f)->pMethods->xWrite(innerOf(f), buf, n, at);
}
int slowTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    return innerOf(f)->pMethods->xTruncate(innerOf(f), size);
}
int slowSync(sqlite3_file *f, int flags)
{
    // Counts every sync through this VFS, database and journal alike, then sleeps before the real
    // sync.
    ++syncCount;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay.load()));
    return innerOf(f)->pMethods->xSync(innerOf(f), flags);
}
int slowFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return innerOf(f)->pMethods->xFileSize(innerOf(f), size);
}
int slowLock(sqlite3_file *f, int level)
{
    return innerOf(f)->pMethods->xLock(innerOf(f), level);
}
int slowUnlock(sqlite3_file *f, int level)
{
    return innerOf(f)->pMethods->xUnlock(innerOf(f), level);
}
int slowCheckReservedLock(sqlite3_file *f, int *out)
{
    return innerOf(f)->pMethods->xCheckReservedLock(innerOf(f), out);
}
int slowFileControl(sqlite3_file *f, int op, void *arg)
{
    return innerOf(f)->pMethods->xFileControl(innerOf(f), op, arg);
}
int slowSectorSize(sqlite3_file *f)
{
    return innerOf(f)->pMethods->xSectorSize(innerOf(f));
}
int slowDeviceCharacteristics(sqlite3_file *f)
{
    return innerOf(f)->pMethods->xDeviceCharacteristics(innerOf(f));
}

// Version 1 of the methods: no shared memory, so the files keep a rollback journal.
const sqlite3_io_methods slowMethods = {1,
                                        slowClose,
                                        slowRead,
                                        slowWrite,
                                        slowTruncate,
                                        slowSync,
                                        slowFileSize,
                                        slowLock,
                                        slowUnlock,
                                        slowCheckReservedLock,
                                        slowFileControl,
                                        slowSectorSize,
                                        slowDeviceCharacteristics,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};

int slowOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    sqlite3_file *inner = reinterpret_cast<SlowFile *>(f)->inner();
    // Cleared so the next steps can tell whether the real open produced a file; the outer pMethods
    // follows it, and SQLite closes a file only when pMethods is set.
    inner->pMethods = nullptr;
    const int rc = real->xOpen(real, name, inner, flags, outFlags);
    f->pMethods = inner->pMethods ? &slowMethods : nullptr;
    return rc;
}

} // namespace

SlowSyncs::SlowSyncs(int delayMs, int lockFileDelayMs)
{
    delay = delayMs;
    syncCount = 0;
    lockDelay = lockFileDelayMs;
    lockSyncCount = 0;
    // The wrapper is built only on the first construction; later instances re-register the same
    // copy.
    if (!real) {
        sqlite3_initialize();
        real = sqlite3_vfs_find(nullptr);
        slow = *real;
        slow.zName = "varnek-slow-syncs";
        slow.szOsFile = int(sizeof(SlowFile)) + real->szOsFile;
        slow.xOpen = slowOpen;
    }
    // The 1 makes it the default VFS, so connections opened from now on use it.
    sqlite3_vfs_register(&slow, 1);
}

SlowSyncs::~SlowSyncs()
{
    lockDelay = 0;
    // The real VFS is made the default again before the wrapper is removed.
    sqlite3_vfs_register(real, 1);
    sqlite3_vfs_unregister(&slow);
}

int SlowSyncs::syncs() const
{
    return syncCount.load();
}

int SlowSyncs::lockFileSyncs() const
{
    return lockSyncCount.load();
}
