// Reads one workbook in a process of its own, for tst_workbooklimits, which starts it under a
// limit of its address space. Exit code: 0 read, 1 the file refused, 2 no such worksheet; a
// crash (std::bad_alloc ends in abort) shows as a crash. Standard output: the detail, the size
// of the range read and the peak of the address space in kB (VmPeak).
#include "platform/workbook.h"

#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: workbookprobe FILE\n");
        return 64;
    }
    const Workbook::Result r = Workbook::readSheet(QFile::decodeName(argv[1]));
    QByteArray peak;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmPeak:"))
                peak = line.mid(7).trimmed();
    std::printf("detail: %s\nrange: %dx%d\npeak: %s\n", r.detail.toUtf8().constData(), r.sheet.rowCount,
                r.sheet.columnCount, peak.constData());
    return static_cast<int>(r.error);
}
