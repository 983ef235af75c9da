// The program's side of the helper's pipe, fed whatever a helper gone wrong could write: it
// reads it or refuses it, never reads outside what it was given, and what it reads, written
// again, reads the same.
#include "pipecheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray out(reinterpret_cast<const char *>(data), static_cast<int>(size));
    int consumed = 0, permille = -1;
    if (!Workbook::Pipe::readProgress(out, &consumed, &permille))
        return 0;
    if (permille > 1000 || consumed > out.size())
        __builtin_trap();
    Workbook::Result r;
    QString why;
    if (Workbook::Pipe::readResult(out, consumed, &r, &why))
        checkThroughPipe(r);
    return 0;
}
