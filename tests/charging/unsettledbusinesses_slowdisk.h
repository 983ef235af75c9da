#pragma once
// A disk that is slow to sync, for the SQLite files this process opens while an object of this
// class lives: every xSync of a file sleeps `delayMs` before it syncs. It is SQLite's default
// VFS, wrapped, registered as the default for the object's lifetime. With lockFileDelayMs, every
// fsync or fdatasync of the store's lock files beside it (a running program's
// `….program-<id>`, the set-aside lock `….lock`) sleeps that long first: the test program's own
// fsync and fdatasync stand before the C library's.
#include <atomic>

class SlowSyncs
{
public:
    explicit SlowSyncs(int delayMs, int lockFileDelayMs = 0);
    ~SlowSyncs();
    SlowSyncs(const SlowSyncs &) = delete;
    SlowSyncs &operator=(const SlowSyncs &) = delete;

    // The syncs made since the object was made.
    int syncs() const;
    // The syncs of lock files made since.
    int lockFileSyncs() const;
};
