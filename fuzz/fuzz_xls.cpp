// Feeds the xls reader (FreeXL and our own walk over the records) through a temporary file,
// FreeXL reading only from a path.
#include "pipecheck.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = QStringLiteral("/tmp/varnek-fuzz-%1.xls").arg(getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    const Workbook::Result r = Workbook::readXls(path);
    checkThroughPipe(r);   // as the helper hands it to the program
    Workbook::readXls(path, QStringLiteral("Second"));
    return 0;
}
