// Feeds the xlsx reader. An input that begins with 'Z' is taken as a whole zip package; any
// other is cut at "\n----\n" into the worksheet, styles, shared strings and workbook parts of a
// well-formed package, so that the XML readers are reached without the zip layer in the way.
#include "pipecheck.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QBuffer>
#include <QList>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray package(const QList<QByteArray> &pieces)
{
    const char *const names[] = {"xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/sharedStrings.xml", "xl/workbook.xml"};
    QList<QPair<QString, QByteArray>> parts;
    parts << qMakePair(QStringLiteral("_rels/.rels"),
                       QByteArray("<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"));
    parts << qMakePair(QStringLiteral("xl/_rels/workbook.xml.rels"),
                       QByteArray("<Relationships>"
                                  "<Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                  "<Relationship Id=\"rId2\" Type=\"x/styles\" Target=\"styles.xml\"/>"
                                  "<Relationship Id=\"rId3\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                  "</Relationships>"));
    for (int i = 0; i < 4; ++i) {
        QByteArray body = pieces.value(i);
        if (i == 3 && body.isEmpty())
            body = "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>";
        parts << qMakePair(QString::fromLatin1(names[i]), body);
    }
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate))
        return QByteArray();
    for (const auto &p : parts) {
        QuaZipFile f(&zip);
        if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(p.first)))
            return QByteArray();
        f.write(p.second);
        f.close();
    }
    zip.close();
    return buffer.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<int>(size));
    QByteArray bytes;
    if (input.startsWith('Z')) {
        bytes = input.mid(1);
    } else {
        QList<QByteArray> pieces;
        int from = 0;
        for (;;) {
            const int at = input.indexOf("\n----\n", from);
            if (at < 0) {
                pieces << input.mid(from);
                break;
            }
            pieces << input.mid(from, at - from);
            from = at + 6;
        }
        bytes = package(pieces);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const Workbook::Result r = Workbook::readXlsx(&buffer);
    checkThroughPipe(r);
    // as the helper reads it: each cell sent as it is read, the range at the end
    buffer.seek(0);
    PipeBytes pipe;
    Workbook::Result streamed = Workbook::readXlsxCells(&buffer, QString(), Workbook::Progress(),
        [&pipe](int row, int column, Workbook::Cell &&cell) { pipe.writer.cell(row, column, std::move(cell)); });
    if (!pipe.writer.finish(streamed))
        __builtin_trap();
    sameResult(r, readBack(pipe.bytes, int(pipe.bytes.size() / 3)));
    return 0;
}
