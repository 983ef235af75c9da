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
    case Format::Xls: {
        Result r = readXls(device, sheetName, progress);   // FreeXL reads the whole file at once
        Sheet &s = r.sheet;
        if (r.error == Error::None)
            for (int row = 0; row < s.rowCount; ++row)
                for (int column = 0; column < s.columnCount; ++column) {
                    Cell &cell = s.cells[row * s.columnCount + column];
                    if (!cell.text.isEmpty() || !cell.plain.isEmpty() || !cell.value.isEmpty() || cell.align != HAlign::Unset)
                        sink(s.firstRow + row, s.firstColumn + column, std::move(cell));
                }
        s.cells.clear();
        return r;
    }
    case Format::None:
        break;
    }
    return failed;
}

} // namespace Workbook
