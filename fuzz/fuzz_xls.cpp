// Feeds the xls reader (our own reading of the compound file and of the records, then FreeXL,
// which is handed the checked stream alone in a file in memory).
#include "pipecheck.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const Workbook::Result r = Workbook::readXls(&buffer);
    checkThroughPipe(r);   // as the helper hands it to the program
    buffer.seek(0);
    Workbook::readXls(&buffer, QStringLiteral("Second"));
    return 0;
}
