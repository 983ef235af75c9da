#pragma once
// A disk that is slow to sync, for the SQLite files this process opens while an object of this
// class lives: every xSync of a file sleeps `delayMs` before it syncs. It is SQLite's default
// VFS, wrapped, registered as the default for the object's lifetime.
#include <atomic>

class SlowSyncs
{
public:
    explicit SlowSyncs(int delayMs);
    ~SlowSyncs();
    SlowSyncs(const SlowSyncs &) = delete;
    SlowSyncs &operator=(const SlowSyncs &) = delete;

    // The syncs made since the object was made.
    int syncs() const;
};
