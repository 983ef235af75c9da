// The program's side of the helper's pipe, fed whatever a helper gone wrong could write, in two
// pieces cut where the first byte says: it reads it or refuses it, never reads outside what it
// was given, and what it reads, written again, reads the same.
#include "pipecheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const char *bytes = reinterpret_cast<const char *>(data) + 1;
    const int length = static_cast<int>(size) - 1;
    const int cut = length * data[0] / 255;
    Workbook::Pipe::Reader reader;
    Workbook::Result r;
    if (!reader.feed(bytes, cut) || !reader.feed(bytes + cut, length - cut))
        return 0;
    const int permille = reader.takeProgress();
    if (permille < -1 || permille > 1000)
        __builtin_trap();
    if (reader.finish(&r))
        checkThroughPipe(r);
    return 0;
}
