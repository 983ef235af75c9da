// The workbook's XML reader (libexpat underneath) against QXmlStreamReader on the same bytes:
// where both read a document without an error, they must give the same events, read whole and
// a few bytes at a time. (Expat refuses some documents QXmlStreamReader reads: wrong namespace
// declarations, bytes after the root that are no character.) The reader's own bounds are
// checked on the way: nothing it hands out nests deeper or runs longer than they allow.
#include "xmlevents.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), static_cast<int>(size));
    bool qtOk = false;
    QXmlStreamReader qt(xml);
    const QString expected = XmlEvents::of(qt, &qtOk);
    QString first;
    for (int step : {0, int(size % 7) + 1}) {
        bool ok = false;
        const QString events = XmlEvents::ofReader(xml, step, &ok);
        if (ok && qtOk && events != expected)
            __builtin_trap();
        // the same document read in other pieces is read or refused alike, with the same events
        const QString outcome = ok ? events : QStringLiteral("refused");
        if (step == 0)
            first = outcome;
        else if (first != outcome)
            __builtin_trap();
    }
    return 0;
}
