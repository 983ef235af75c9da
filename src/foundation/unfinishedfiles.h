#pragma once
// Files that are being written and must not outlive an interrupted program: the private part of
// a backup lies beside its target until the backup completes. Each one is noted in the INI file
// (with the writer's process id) while it is written; a program killed in between (SIGTERM,
// SIGKILL, a crash) leaves the note, and the next start removes the part file it names.
#include <QString>
#include <QStringList>

namespace UnfinishedFiles {

// Notes `path` as being written by this process, until forget().
void note(const QString &path);
void forget(const QString &path);

// Removes the files noted by processes that no longer run, drops their notes and returns the
// files that were removed (a note whose file is already gone is dropped quietly). Notes of a
// process that still runs are kept.
QStringList removeLeftovers();

// Notes a file for the lifetime of the guard.
class Guard
{
public:
    explicit Guard(const QString &path);
    ~Guard();
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

private:
    QString m_path;
};

} // namespace UnfinishedFiles
