#pragma once
// A zip file of the given parts (name, bytes), for the tests that make small workbooks of their
// own; false when it could not be written whole.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

inline bool writeZipParts(const QString &path, const QList<QPair<QString, QByteArray>> &parts)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto &part : parts) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(part.first)) || f.write(part.second) != part.second.size())
            return false;
        f.close();
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}
