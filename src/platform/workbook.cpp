#include "platform/workbook.h"

#include <QFile>
#include <QFileInfo>

namespace Workbook {

Result readSheet(const QString &fileName, const QString &sheetName, const Progress &progress)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        Result r;
        r.error = Error::CannotOpenFile;
        r.detail = QStringLiteral("the file cannot be opened");
        return r;
    }
    const QByteArray magic = file.peek(8);
    if (magic.startsWith("PK"))
        return readXlsx(&file, sheetName, progress);
    file.close();
    if (magic == QByteArray::fromHex("d0cf11e0a1b11ae1"))
        return readXls(fileName, sheetName);   // also where an encrypted .xlsx lands, and fails
    Result r;
    r.error = Error::CannotOpenFile;
    r.detail = QStringLiteral("not a workbook");
    return r;
}

} // namespace Workbook
