/*
 * Keeps a list of part files in the INI settings, each entry pairing the writer's process id with
 * the absolute path. note and forget add and drop this process's entry, and Guard ties both to its
 * own lifetime. removeLeftovers deletes the files of writers that no longer run.
 */
#include "foundation/unfinishedfiles.h"

#include "foundation/inisettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <signal.h>

namespace UnfinishedFiles {
namespace {

const char *const Key = "/Unfinished/Files";   // entries "pid|path"

QStringList entries(IniSettings &settings)
{
    return settings.value(QString::fromLatin1(Key)).toStringList();
}

void store(IniSettings &settings, const QStringList &list)
{
    if (list.isEmpty())
        settings.remove(QString::fromLatin1(Key));
    else
        settings.setValue(QString::fromLatin1(Key), list);
    // Synced at once so the note is on disk even if the program is killed right after.
    settings.sync();
}

QString entryFor(qint64 pid, const QString &path)
{
    // The absolute path lets forget match the entry that note made, e.g. 4021|/data/b.part.
    return QString::number(pid) + QLatin1Char('|') + QFileInfo(path).absoluteFilePath();
}

bool running(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only tests for the process; EPERM means it exists under another user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

void note(const QString &path)
{
    IniSettings settings;
    QStringList list = entries(settings);
    const QString entry = entryFor(QCoreApplication::applicationPid(), path);
    if (!list.contains(entry))
        list << entry;
    store(settings, list);
}

void forget(const QString &path)
{
    IniSettings settings;
    QStringList list = entries(settings);
    if (list.removeAll(entryFor(QCoreApplication::applicationPid(), path)) > 0)
        store(settings, list);
}

QStringList removeLeftovers()
{
    IniSettings settings;
    const QStringList list = entries(settings);
    if (list.isEmpty())
        return {};
    QStringList kept;
    QStringList removed;
    const qint64 self = QCoreApplication::applicationPid();
    for (const QString &entry : list) {
        const int bar = entry.indexOf(QLatin1Char('|'));
        // An entry with no '|', or one at the start, gets an empty path and is dropped.
        const qint64 pid = bar > 0 ? entry.left(bar).toLongLong() : 0;
        const QString path = bar > 0 ? entry.mid(bar + 1) : QString();
        if (path.isEmpty())
            continue;
        // This process's own pid gets no protection, so such entries are cleaned like a dead
        // writer's.
        if (pid != self && running(pid)) {
            kept << entry;
            continue;
        }
        // A note whose file is already gone is simply not kept.
        if (QFileInfo::exists(path)) {
            if (QFile::remove(path))
                removed << path;
            else
                kept << entry;   // tried again at the next start
        }
    }
    store(settings, kept);
    return removed;
}

Guard::Guard(const QString &path) : m_path(path)
{
    note(m_path);
}

Guard::~Guard()
{
    forget(m_path);
}

} // namespace UnfinishedFiles
