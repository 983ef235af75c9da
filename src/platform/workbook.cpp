#include "platform/workbook.h"

#include <QFile>
#include <QFileInfo>

namespace Workbook {

namespace {

enum class Format { None, Xlsx, Xls };

// Tells the format of an open device by its first bytes; None with the reason in *failed.
Format formatOf(QIODevice *device, Result *failed)
{
    failed->error = Error::CannotOpenFile;
    const QByteArray magic = device->peek(8);
    if (magic.startsWith("PK"))
        return Format::Xlsx;
    if (magic == QByteArray::fromHex("d0cf11e0a1b11ae1"))
        return Format::Xls;   // also where an encrypted .xlsx lands, and fails
    failed->detail = QStringLiteral("not a workbook");
    return Format::None;
}

} // namespace

Result readSheet(const QString &fileName, const QString &sheetName, const Progress &progress)
{
    QFile file(fileName);
    Result failed;
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        failed.error = Error::CannotOpenFile;
        failed.detail = QStringLiteral("the file cannot be opened");
        return failed;
    }
    switch (formatOf(&file, &failed)) {
    case Format::Xlsx:
        return readXlsx(&file, sheetName, progress);
    case Format::Xls:
        return readXls(&file, sheetName, progress);
    case Format::None:
        break;
    }
    return failed;
}

Result readSheetCells(QIODevice *device, const QString &sheetName, const Progress &progress, const CellSink &sink)
{
    Result failed;
    switch (formatOf(device, &failed)) {
    case Format::Xlsx:
        return readXlsxCells(device, sheetName, progress, sink);
    case Format::Xls:
        return readXlsCells(device, sheetName, progress, sink);
    case Format::None:
        break;
    }
    return failed;
}

} // namespace Workbook
