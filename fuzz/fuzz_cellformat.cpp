// Feeds the number formats: 8 bytes of a double, then a format code in UTF-8.
#include "platform/cellformat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const QString code = QString::fromUtf8(reinterpret_cast<const char *>(data + 8), static_cast<int>(size - 8));
    CellFormat::format(value, code, false);
    CellFormat::format(value, code, true);
    CellFormat::general(value);
    CellFormat::isDateCode(code);
    return 0;
}
