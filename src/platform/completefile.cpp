/*
 * Implements the complete-or-nothing write: the constructor derives a private name beside the
 * target, open() creates that file, write() appends to it, and commit() closes it, restricts it
 * and renames it over the target. Each failure returns false with a message naming the file as the
 * caller gave it.
 */
#include "platform/completefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

QString nativeName(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

// For a target "data/out.db" the private name is "<absolute path of data>/.out.db.XXXXXX", where
// QTemporaryFile replaces the X's with unique characters when open() runs.
CompleteFile::CompleteFile(const QString &target)
    : m_target(QFileInfo(target).absoluteFilePath()), m_name(target),
      m_part(QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName()
             + QStringLiteral(".XXXXXX"))
{
}

bool CompleteFile::open(QString *error)
{
    if (m_part.open())
        return true;
    if (error)
        *error = QStringLiteral("无法写入“%1”：%2").arg(nativeName(m_name), m_part.errorString());
    return false;
}

bool CompleteFile::write(const QByteArray &data, QString *error)
{
    // A short write counts as failure, and the flush makes buffered write errors show up here
    // rather than at commit.
    if (m_part.write(data) == data.size() && m_part.flush())
        return true;
    if (error)
        *error = QStringLiteral("无法写入“%1”：%2").arg(nativeName(m_name), m_part.errorString());
    return false;
}

bool CompleteFile::commit(QString *error)
{
    m_part.close();
    // Owner only: backups hold password hashes and customers' ID numbers.
    m_part.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // On POSIX, rename replaces an existing target in one step, so readers see either the old file
    // or the complete new one.
    if (std::rename(QFile::encodeName(m_part.fileName()).constData(),
                    QFile::encodeName(m_target).constData()) != 0) {
        if (error)
            *error = QStringLiteral("无法写入“%1”。").arg(nativeName(m_name));
        return false;
    }
    m_part.setAutoRemove(false); // renamed: nothing left to remove
    return true;
}
