#include "platform/pathtrust.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ownerAccepted(uid_t owner)
{
    return owner == 0 || owner == geteuid();
}

// One element of the path: owned by root or us, and not writable by others unless it is a
// sticky directory (whose entries others cannot replace when root or we own them).
bool elementTrusted(const QByteArray &native, const struct stat &st, QString *why)
{
    if (!ownerAccepted(st.st_uid)) {
        if (why)
            *why = QStringLiteral("%1 belongs to another user").arg(QString::fromLocal8Bit(native));
        return false;
    }
    const bool isDir = S_ISDIR(st.st_mode);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(isDir && (st.st_mode & S_ISVTX))) {
        if (why)
            *why = QStringLiteral("%1 is writable by other users").arg(QString::fromLocal8Bit(native));
        return false;
    }
    return true;
}

} // namespace

bool PathTrust::isTrusted(const QString &path, QString *why)
{
    if (path.isEmpty()) {
        if (why)
            *why = QStringLiteral("no path given");
        return false;
    }
    // Every link on the way is followed: both the link's target and its directories count.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) {
        if (why)
            *why = QStringLiteral("%1 does not exist").arg(path);
        return false;
    }
    // The link itself, when there is one, lives in a directory that must be safe as well.
    const QFileInfo given(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (given.isSymLink()) {
        if (!isTrusted(given.absolutePath(), why))
            return false;
    }

    QString current = canonical;
    while (true) {
        const QByteArray native = QFile::encodeName(current);
        struct stat st;
        if (::lstat(native.constData(), &st) != 0) {
            if (why)
                *why = QStringLiteral("%1 cannot be examined").arg(current);
            return false;
        }
        if (!elementTrusted(native, st, why))
            return false;
        if (current == QLatin1String("/"))
            break;
        current = QFileInfo(current).path();
    }
    return true;
}
