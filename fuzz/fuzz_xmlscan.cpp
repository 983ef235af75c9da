// The workbook's own XML reader against QXmlStreamReader on the same bytes: where
// QXmlStreamReader reads a document without an error, the scanner must read it too and give the
// same events, read whole and a few bytes at a time (unless it leaves the document to
// QXmlStreamReader for its encoding).
#include "xmlevents.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), static_cast<int>(size));
    // QXmlStreamReader lets some control characters (a NUL in a name, say) through, which no
    // XML document holds; the scanner refuses them, and such inputs are not compared.
    for (const char c : xml)
        if (uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return 0;
    bool qtOk = false;
    QXmlStreamReader qt(xml);
    const QString expected = XmlEvents::of(qt, &qtOk);
    for (int step : {0, int(size % 7) + 1}) {
        bool ok = false, otherEncoding = false;
        const QString events = XmlEvents::ofScanner(xml, step, &ok, &otherEncoding);
        if (qtOk && !otherEncoding && (!ok || events != expected))
            __builtin_trap();
    }
    return 0;
}
