#pragma once
// Whether a file that a privileged program reads or runs can be trusted: neither the file nor
// any directory above it may be changed by a user other than root or the program's own user.
#include <QString>

class PathTrust
{
public:
    // True when the file at path (symbolic links followed) and every directory on the way to
    // it are owned by root or the effective user and are not writable by group or others; a
    // directory writable by others counts only when its sticky bit is set and the entry below
    // it is owned by root or the effective user. A missing file is not trusted. On false,
    // *why names the offending path.
    static bool isTrusted(const QString &path, QString *why = nullptr);
};
