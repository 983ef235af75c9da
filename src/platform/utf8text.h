#pragma once
// UTF-8 bytes of a document as text, every character kept. QString::fromUtf8 takes a U+FEFF at
// the start for a byte order mark and drops it; inside a document (a cell's text, a sheet's
// name) it is a character like any other (ZERO WIDTH NO-BREAK SPACE) and stays.
#include <QString>

namespace Workbook {

inline QString utf8Text(const char *data, int size)
{
    int marks = 0;
    while (size - 3 * marks >= 3 && uchar(data[3 * marks]) == 0xEF && uchar(data[3 * marks + 1]) == 0xBB
           && uchar(data[3 * marks + 2]) == 0xBF)
        ++marks;
    if (marks == 0)
        return QString::fromUtf8(data, size);
    return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(data + 3 * marks, size - 3 * marks);
}

} // namespace Workbook
