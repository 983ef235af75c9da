// The workbook reader in its own process under its limits (1 GB of address space), as the
// program reads a workbook from outside: small crafted workbooks that unpack to hundreds of
// megabytes of one text or of tiny entries are refused, and the largest workbook the reader
// accepts still reads. Crafted workbooks that kept earlier readers busy for hours or for ever
// (a part named again and again, a number format read for every cell, a comment that ended
// where a piece of the part ended, namespace prefixes looked up by their text) are read or
// refused within seconds. An .xls whose long shared string made FreeXL read past its buffer is
// refused before FreeXL reads it. A helper that crashes, runs away or writes nonsense is a refusal.
// The helper holds nothing of the program but its pipes.
#include "testdb.h"
#include "testenv.h"
#include "testpaths.h"
#include "biffwriter.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include "platform/workbookprocess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// A read takes seconds, on a busy machine some tens of them; more is a runaway.
constexpr int kRunawayMs = 60000;

// One stretch of a part: `bytes` written `times` over; "#" in them becomes the running number of
// the repetition, so that entries can differ.
struct Piece {
    QByteArray bytes;
    qint64 times = 1;
};
using Part = QList<Piece>;
using LimitParts = QMap<QString, Part>;

bool writePiece(QuaZipFile &file, const Piece &p)
{
    const int hash = p.bytes.indexOf('#');
    if (hash >= 0) {
        QByteArray batch;
        for (qint64 i = 0; i < p.times; ++i) {
            batch += p.bytes.left(hash) + QByteArray::number(i) + p.bytes.mid(hash + 1);
            if (batch.size() > (1 << 20) || i + 1 == p.times) {
                if (file.write(batch) != batch.size())
                    return false;
                batch.clear();
            }
        }
        return true;
    }
    // a megabyte of repetitions at a time
    const qint64 inBatch = qMin(p.times, qMax<qint64>(1, (1 << 20) / qMax(1, p.bytes.size())));
    const QByteArray batch = p.bytes.repeated(int(inBatch));
    qint64 left = p.times;
    for (; left >= inBatch && inBatch > 0; left -= inBatch)
        if (file.write(batch) != batch.size())
            return false;
    const QByteArray rest = p.bytes.repeated(int(left));
    return file.write(rest) == rest.size();
}

// A package written part by part, a piece at a time: its parts never sit whole in memory here.
bool writeWorkbook(const QString &path, const LimitParts &parts)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key())))
            return false;
        for (const Piece &p : it.value())
            if (!writePiece(file, p))
                return false;
        file.close();
        if (file.getZipError() != UNZ_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}

const QByteArray kWorkbookOpen("<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>");

const QByteArray kSheetRel("<Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>");
const QByteArray kStylesRel("<Relationship Id=\"s#\" Type=\"x/styles\" Target=\"styles.xml\"/>");
const QByteArray kStringsRel("<Relationship Id=\"t#\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>");

LimitParts workbook()
{
    LimitParts p;
    p.insert(QStringLiteral("_rels/.rels"),
             {{"<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"}});
    p.insert(QStringLiteral("xl/workbook.xml"), {{kWorkbookOpen + QByteArray("<sheet name=\"Data\" r:id=\"rId1\"/></sheets></workbook>")}});
    p.insert(QStringLiteral("xl/_rels/workbook.xml.rels"),
             {{"<Relationships>" + kSheetRel}, {kStylesRel}, {kStringsRel}, {"</Relationships>"}});
    p.insert(QStringLiteral("xl/styles.xml"), {{"<styleSheet><cellXfs><xf numFmtId=\"0\"/></cellXfs></styleSheet>"}});
    p.insert(QStringLiteral("xl/sharedStrings.xml"), {{"<sst><si><t>房产编号</t></si></sst>"}});
    p.insert(QStringLiteral("xl/worksheets/sheet1.xml"),
             {{"<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>"}});
    return p;
}

// UTF-8 text (a byte order mark becomes U+FEFF) as UTF-16 in little-endian order.
QByteArray utf16(const QByteArray &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

LimitParts with(const QString &name, const Part &part)
{
    LimitParts p = workbook();
    p.insert(name, part);
    return p;
}

// An .xls of 65 536 rows of 8 texts, each a shared string of its own, and 4 numbers (some 17 MB),
// which takes the helper a second and more, FreeXL's parse of the shared strings a good part;
// with `sheets`, as many worksheets alike (only the first is read, but FreeXL parses them all).
bool writeLargeXls(const QString &path, int sheets = 1)
{
    constexpr int rows = 65536, texts = 8, columns = 12;
    // the shared strings, as many whole strings a record as fit
    QByteArray counts(8, '\0');
    qToLittleEndian<quint32>(rows * texts, counts.data());
    qToLittleEndian<quint32>(rows * texts, counts.data() + 4);
    QByteArray sst, data = counts;
    for (int i = 0; i < rows * texts; ++i) {
        const QByteArray text = "1-" + QByteArray::number(i / 100) + "-" + QByteArray::number(i % 100);
        QByteArray one(3, '\0');
        qToLittleEndian<quint16>(quint16(text.size()), one.data());
        one += text;
        if (data.size() + one.size() > 8224) {
            sst += Biff::record(sst.isEmpty() ? 0x00FC : 0x003C, data);
            data.clear();
        }
        data += one;
    }
    sst += Biff::record(sst.isEmpty() ? 0x00FC : 0x003C, data);
    QByteArray cells;
    cells.reserve(rows * (texts * 14 + (columns - texts) * 18));
    char number[14];
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < texts; ++column)
            cells += Biff::labelSst(row, column, quint32(row * texts + column));
        for (int column = texts; column < columns; ++column) {
            qToLittleEndian<quint16>(quint16(row), number);
            qToLittleEndian<quint16>(quint16(column), number + 2);
            qToLittleEndian<quint16>(15, number + 4);   // the cell XF
            const double value = row * 12.5 + column;
            std::memcpy(number + 6, &value, 8);
            cells += Biff::record(0x0203, QByteArray(number, 14));
        }
    }
    return Biff::writeCompoundFile(path, Biff::workbookStream(sst, rows, columns, cells, sheets));
}

// The helper this process started, or -1.
pid_t helperPid()
{
    const QString self = QString::number(::getpid());
    for (const QString &e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(e));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (line.contains("(varnek-workbook)") && fields.size() > 1 && fields.at(1) == self.toLatin1())
            return pid_t(e.toInt());
    }
    return -1;
}

} // namespace

Q_DECLARE_METATYPE(LimitParts)

class TestWorkbookLimits : public QObject
{
    Q_OBJECT
private slots:
    void readUnderOneGigabyte_data()
    {
        QTest::addColumn<LimitParts>("parts");
        QTest::addColumn<QString>("fixture");   // a committed workbook instead of the parts
        QTest::addColumn<int>("exitCode");   // 0 read, 1 refused
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("range");

        const QString strings = QStringLiteral("xl/sharedStrings.xml");
        QTest::newRow("one shared string of 190 M characters")
            << with(strings, {{"<sst><si><t>"}, {"x", 190000000}, {"</t></si></sst>"}}) << QString() << 1
            << "shared strings: a text longer than 1048576 bytes" << "1x1";
        QTest::newRow("38 M empty shared strings")
            << with(strings, {{"<sst>"}, {"<si/>", 38000000}, {"</sst>"}}) << QString() << 1
            << "shared strings: more than 2000000 shared strings" << "1x1";
        QTest::newRow("6 M worksheets listed")
            << with(QStringLiteral("xl/workbook.xml"),
                    {{kWorkbookOpen}, {"<sheet name=\"S\" r:id=\"rId1\"/>", 6000000}, {"</sheets></workbook>"}})
            << QString() << 1 << "workbook: more than 65536 sheets" << "1x1";
        QTest::newRow("4 M relationships")
            << with(QStringLiteral("xl/_rels/workbook.xml.rels"),
                    {{"<Relationships>"}, {"<Relationship Id=\"r#\" Type=\"t\" Target=\"x\"/>", 4000000}, {"</Relationships>"}})
            << QString() << 1 << "relationships: more than 65536 relationships" << "1x1";
        QTest::newRow("4 M number formats")
            << with(QStringLiteral("xl/styles.xml"),
                    {{"<styleSheet><numFmts>"}, {"<numFmt numFmtId=\"#\" formatCode=\"0\"/>", 4000000}, {"</numFmts></styleSheet>"}})
            << QString() << 1 << "styles: more than 65536 number formats" << "1x1";
        // Accepted: what is not stored costs nothing, and the most the reader keeps still fits.
        QTest::newRow("15 M empty rows")
            << with(QStringLiteral("xl/worksheets/sheet1.xml"),
                    {{"<worksheet><sheetData>"}, {"<row r=\"1\"/>", 15000000}, {"</sheetData></worksheet>"}})
            << QString() << 0 << "" << "1x1";
        LimitParts largest = workbook();
        largest.insert(strings, {{"<sst>"}, {"<si><t>" + QByteArray(32, 's') + "</t></si>", 2000000}, {"</sst>"}});
        largest.insert(QStringLiteral("xl/worksheets/sheet1.xml"),
                       {{"<worksheet><sheetData>"},
                        {"<row>" + ("<c t=\"inlineStr\"><is><t>" + QByteArray(64, 'c') + "</t></is></c>").repeated(1000) + "</row>", 1000},
                        {"</sheetData></worksheet>"}});
        QTest::newRow("the most shared strings, text and cells") << largest << QString() << 0 << "" << "1000x1000";

        // LimitParts named again and again by the workbook's relationships are read once: the shared
        // strings named 20 times (in two spellings of the name) would otherwise pile up 20 copies
        // of 60 M characters (2.4 GB), and the styles named 2001 times would be read for hours.
        LimitParts strings20 = workbook();
        strings20.insert(QStringLiteral("xl/_rels/workbook.xml.rels"),
                         {{"<Relationships>" + kSheetRel}, {kStylesRel}, {kStringsRel, 10},
                          {"<Relationship Id=\"u#\" Type=\"x/sharedStrings\" Target=\"SHAREDSTRINGS.XML\"/>", 10},
                          {"</Relationships>"}});
        strings20.insert(strings, {{"<sst>"}, {"<si><t>" + QByteArray(1200, 's') + "</t></si>", 50000}, {"</sst>"}});
        QTest::newRow("the shared strings named 20 times") << strings20 << QString() << 0 << "" << "1x1";
        LimitParts styles2001 = workbook();
        styles2001.insert(QStringLiteral("xl/_rels/workbook.xml.rels"),
                          {{"<Relationships>" + kSheetRel}, {kStylesRel, 2001}, {kStringsRel}, {"</Relationships>"}});
        styles2001.insert(QStringLiteral("xl/styles.xml"),
                          {{"<styleSheet><fonts>"}, {"<font><sz val=\"11\"/><name val=\"宋体\"/></font>", 1000000},
                           {"</fonts><cellXfs><xf numFmtId=\"0\"/></cellXfs></styleSheet>"}});
        QTest::newRow("the styles named 2001 times") << styles2001 << QString() << 0 << "" << "1x1";
        // A number format code of a million characters (the spreadsheet programs stop at 255) in
        // a million cells ("0" and commas: each a thousand times smaller, shown short): read once,
        // not for every cell, and shown as General.
        LimitParts longCode = workbook();
        longCode.insert(QStringLiteral("xl/styles.xml"),
                        {{"<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"0"}, {",", 999999},
                         {"\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>"}});
        longCode.insert(QStringLiteral("xl/worksheets/sheet1.xml"),
                        {{"<worksheet><sheetData>"},
                         {"<row>" + QByteArray("<c s=\"1\"><v>520</v></c>").repeated(1000) + "</row>", 1000},
                         {"</sheetData></worksheet>"}});
        QTest::newRow("a format code of 1 M characters in 1 M cells") << longCode << QString() << 0 << "" << "1000x1000";

        // A comment that ended exactly where the earlier scanner's 64 KiB piece ended, followed
        // by a byte that is no character, kept that scanner handing out one token for ever.
        const QByteArray sheetOpen("<worksheet><sheetData>");
        for (const QByteArray &bad : {QByteArray("\x01"), QByteArray("\xFF"), QByteArray("\xC3("), QByteArray("\x80")}) {
            const int filler = 65536 - sheetOpen.size() - 7;   // "<!--" and "-->"
            QTest::newRow(qPrintable(QStringLiteral("a comment to 64 KiB, then 0x%1").arg(QString::fromLatin1(bad.toHex()))))
                << with(QStringLiteral("xl/worksheets/sheet1.xml"),
                        {{sheetOpen + "<!--" + QByteArray(filler, 'c') + "-->" + bad + "<row/></sheetData></worksheet>"}})
                << QString() << 1 << "worksheet: not well-formed" << "1x1";
        }
        // Namespace prefixes of a thousand characters, the last of 500 used by 20 000 elements:
        // looked up by their text, they took minutes to hours.
        QByteArray prefixes("<worksheet");
        const QByteArray longName = "p" + QByteArray(1000, 'q');
        for (int i = 0; i < 500; ++i)
            prefixes += " xmlns:" + longName + QByteArray::number(i) + "=\"u" + QByteArray::number(i) + "\"";
        QTest::newRow("500 namespace prefixes of 1000 characters, used 20 000 times")
            << with(QStringLiteral("xl/worksheets/sheet1.xml"),
                    {{prefixes + "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"},
                     {"<" + longName + "499:x/>", 20000},
                     {"</worksheet>"}})
            << QString() << 0 << "" << "1x1";
        // The bounds hold in UTF-16: 100 rows (the earlier check took UTF-16 bytes for ASCII and
        // its tags for nesting), and a text of 20 M characters is refused as in UTF-8.
        QByteArray rows;
        for (int r = 1; r <= 100; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" + QByteArray::number(r) + "</v></c></row>";
        QTest::newRow("a worksheet of 100 rows in UTF-16")
            << with(QStringLiteral("xl/worksheets/sheet1.xml"),
                    {{utf16("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?><worksheet><sheetData>" + rows + "</sheetData></worksheet>")}})
            << QString() << 0 << "" << "100x1";
        QTest::newRow("a shared string of 20 M characters in UTF-16")
            << with(strings, {{utf16("\xEF\xBB\xBF<sst><si><t>")}, {utf16("x"), 20000000}, {utf16("</t></si></sst>")}}) << QString() << 1
            << "shared strings: a text longer than 1048576 bytes" << "1x1";

        // .xlsx: one shared string of 32767 characters in 3000 cells, the worksheet's text
        // counted as the cells are made (beside the parse)
        LimitParts longShared = with(strings, {{"<sst><si><t>"}, {"x", 32767}, {"</t></si></sst>"}});
        longShared.insert(QStringLiteral("xl/worksheets/sheet1.xml"),
                          {{"<worksheet><sheetData>"}, {"<row><c t=\"s\"><v>0</v></c></row>", 3000}, {"</sheetData></worksheet>"}});
        QTest::newRow("a long shared string in many cells")
            << longShared << QString() << 1 << "worksheet: the worksheet holds more than 67108864 characters" << "1x1";

        // .xls: one shared string of 8190 characters in 66000 cells, each a text once read
        QTest::newRow("xls, a long shared string in many cells")
            << LimitParts() << QStringLiteral(VARNEK_SOURCE_DIR "/tests/platform/data/longshared.xls") << 1
            << "the worksheet holds more than 67108864 characters" << "1x1";
    }
    void readUnderOneGigabyte()
    {
        QFETCH(LimitParts, parts);
        QFETCH(QString, fixture);
        QFETCH(int, exitCode);
        QFETCH(QString, detail);
        QFETCH(QString, range);
        QTemporaryDir dir;
        const QString file = fixture.isEmpty() ? dir.filePath(QStringLiteral("crafted.xlsx")) : fixture;
        if (fixture.isEmpty())
            QVERIFY(writeWorkbook(file, parts));
        probe(file, exitCode, detail, range);
    }

    // A worksheet whose used range holds more than a million cells is refused as over that
    // limit, whether in this process or in the helper, and so is one that names more cells than
    // that (a cell named again counts again): a range from A1 to the sheet's last cell, 1001
    // rows of 1000 cells, A1 a million times and once more, an .xls range of 65536 x 16 cells.
    void overTheCellLimit_data()
    {
        QTest::addColumn<LimitParts>("parts");   // none: the .xls
        QTest::addColumn<QString>("detail");
        const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
        QTest::newRow("A1 to XFD1048576")
            << with(sheet, {{"<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                             "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row></sheetData></worksheet>"}})
            << "used range of 1048576 x 16384 cells is too large";
        QTest::newRow("1001 rows of 1000 cells")
            << with(sheet, {{"<worksheet><sheetData>"}, {"<row>" + QByteArray("<c><v>1</v></c>").repeated(1000) + "</row>", 1001},
                            {"</sheetData></worksheet>"}})
            << "worksheet: more than 1000000 cells";
        QTest::newRow("A1 named 1 000 001 times")
            << with(sheet, {{"<worksheet><sheetData><row r=\"1\">"}, {"<c r=\"A1\"><v>1</v></c>", 1000001}, {"</row></sheetData></worksheet>"}})
            << "worksheet: more than 1000000 cells";
        QTest::newRow("xls of 65536 x 16") << LimitParts() << "used range of 65536 x 16 cells is too large";
    }
    void overTheCellLimit()
    {
        QFETCH(LimitParts, parts);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        QString file;
        if (parts.isEmpty()) {
            file = dir.filePath(QStringLiteral("large.xls"));
            QByteArray counts(8, '\0');
            qToLittleEndian<quint32>(1, counts.data());
            qToLittleEndian<quint32>(1, counts.data() + 4);
            const QByteArray sst = Biff::record(0x00FC, counts + Biff::unicodeString(0x4E2D, 1));
            // (padded after the last EOF to a stream of regular sectors)
            QVERIFY(Biff::writeCompoundFile(
                file, Biff::workbookStream(sst, 65536, 16, Biff::labelSst(0, 0, 0) + Biff::labelSst(65535, 15, 0))
                          + QByteArray(4096, '\0')));
        } else {
            file = dir.filePath(QStringLiteral("large.xlsx"));
            QVERIFY(writeWorkbook(file, parts));
        }
        const Workbook::Result here = Workbook::readSheet(file);
        const Workbook::Result there = Workbook::WorkbookProcess::read(file);
        for (const Workbook::Result &r : {here, there}) {
            QVERIFY2(r.detail.startsWith(detail), qPrintable(r.detail));
            QCOMPARE(int(r.error), int(Workbook::Error::TooManyCells));
            QCOMPARE(r.sheet.cells.size(), 1);
        }
    }

    // Excel 97-2003 workbooks too large to commit, written here: what reaches FreeXL is bounded
    // by what the file's own records say, so that FreeXL (which does not survive running out of
    // memory) never gets a workbook it cannot hold within the limit.
    void xlsUnderOneGigabyte_data()
    {
        QTest::addColumn<int>("strings");
        QTest::addColumn<int>("length");      // characters of each shared string
        QTest::addColumn<int>("sheets");      // each of 65536 rows x `columns`
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("range");
        // 240 MB: each string of 4000 CJK characters in a CONTINUE record of its own
        QTest::newRow("29900 shared strings of 4000 characters")
            << 29900 << 4000 << 1 << 1 << 1 << "the shared strings hold more than 16777216 characters" << "1x1";
        QTest::newRow("3 M shared strings") << 3000000 << 1 << 1 << 1 << 1 << "more than 2000000 shared strings" << "1x1";
        // FreeXL makes room for every cell the worksheets' sizes allow
        QTest::newRow("3 worksheets of 65536 x 256 and 16 M characters of shared strings")
            << 4096 << 4000 << 3 << 256 << 1 << "the worksheets' dimensions hold more than 8388608 cells" << "1x1";
        // the most accepted: 16 M characters of shared strings, worksheets of 8 M cells
        QTest::newRow("4096 shared strings of 4000 characters, 2 worksheets of 65536 x 64")
            << 4096 << 4000 << 2 << 64 << 0 << "" << "1024x64";
    }
    void xlsUnderOneGigabyte()
    {
        QFETCH(int, strings);
        QFETCH(int, length);
        QFETCH(int, sheets);
        QFETCH(int, columns);
        QFETCH(int, exitCode);
        QFETCH(QString, detail);
        QFETCH(QString, range);
        QByteArray sst;
        {
            QByteArray counts(8, '\0');   // all strings and the unique ones
            qToLittleEndian<quint32>(quint32(strings), counts.data());
            qToLittleEndian<quint32>(quint32(strings), counts.data() + 4);
            const QByteArray one = Biff::unicodeString(0x4E2D, length);   // 中
            // as many whole strings a record as fit in 8224 bytes, at least one
            const int perRecord = qMax(1, 8224 / one.size());
            const QByteArray full = Biff::record(0x003C, one.repeated(perRecord));
            sst.reserve(int(qint64(strings) / perRecord + 2) * full.size() + 16);
            sst += Biff::record(0x00FC, counts);
            for (int i = 0; i < strings; i += perRecord)
                sst += strings - i >= perRecord ? full : Biff::record(0x003C, one.repeated(strings - i));
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("crafted.xls"));
        // each worksheet 65536 rows high (or one cell), with cells in A1 and in row 1024 of its
        // last column
        const int rows = columns > 1 ? 65536 : 1;
        QByteArray cells = Biff::labelSst(0, 0, 0);
        if (columns > 1)
            cells += Biff::labelSst(1023, columns - 1, 1);
        QVERIFY(Biff::writeCompoundFile(file, Biff::workbookStream(sst, rows, columns, cells, sheets)));
        sst.clear();
        probe(file, exitCode, detail, range);
    }

    // A shared string of CJK characters continued over CONTINUE records, as a spreadsheet
    // program writes one: FreeXL joins it in a buffer of 64 KiB and more and, for one beyond
    // about 32,900 characters, copied past that buffer's end (AddressSanitizer: 106,806 bytes
    // for 57,500 characters), and one beyond about 8,200 characters comes back cut or altered:
    // beyond 8,192 characters it is refused first.
    // (A short one checks that a text opening with U+FEFF keeps it.)
    void xlsLongContinuedString_data()
    {
        QTest::addColumn<ushort>("character");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("detail");
        // over the SST record and two CONTINUE records, read whole
        QTest::newRow("8192 characters") << ushort(0x4E2D) << 8192 << 0 << "";
        // FreeXL gives such strings back cut to 8222 characters or altered, without an error
        QTest::newRow("8193 characters") << ushort(0x4E2D) << 8193 << 1 << "a shared string longer than 8192 characters";
        QTest::newRow("9000 characters") << ushort(0x4E2D) << 9000 << 1 << "a shared string longer than 8192 characters";
        QTest::newRow("32768 characters") << ushort(0x4E2D) << 32768 << 1 << "a shared string longer than 8192 characters";
        QTest::newRow("57500 characters") << ushort(0x4E2D) << 57500 << 1 << "a shared string longer than 8192 characters";
        // a text of zero-width no-break spaces is that text, no byte order mark
        QTest::newRow("U+FEFF three times") << ushort(0xFEFF) << 3 << 0 << "";
    }
    void xlsLongContinuedString()
    {
        QFETCH(ushort, character);
        QFETCH(int, length);
        QFETCH(int, exitCode);
        QFETCH(QString, detail);
        QByteArray counts(8, '\0');
        qToLittleEndian<quint32>(1, counts.data());
        qToLittleEndian<quint32>(1, counts.data() + 4);
        // the head and as many characters as fit in the SST record of 8224 bytes, the rest in
        // CONTINUE records, each opening with the width of its characters
        const QByteArray whole = Biff::unicodeString(character, length);
        const int first = (8224 - counts.size() - 3) / 2 * 2 + 3;
        QByteArray sst = Biff::record(0x00FC, counts + whole.left(first));
        for (int at = first; at < whole.size(); at += 8222)
            sst += Biff::record(0x003C, '\x01' + whole.mid(at, 8222));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("crafted.xls"));
        // padded after the last EOF to a stream of regular sectors (4096 bytes at least)
        QVERIFY(Biff::writeCompoundFile(file, Biff::workbookStream(sst, 1, 1, Biff::labelSst(0, 0, 0)) + QByteArray(4096, '\0')));
        probe(file, exitCode, detail, QStringLiteral("1x1"));
        if (exitCode == 0) {
            const Workbook::Result r = Workbook::WorkbookProcess::read(file);
            QCOMPARE(r.sheet.at(0, 0).text, QString(length, QChar(character)));
        }
    }

    // A compound file whose directory names the workbook stream twice, in two spellings: the
    // sound one first, where our reading of the container takes it (a compound file's names
    // disregard case), and one whose shared string of 57 500 characters made FreeXL read past its
    // buffer where FreeXL looks ("Workbook" or "Book" spelt so). FreeXL gets the stream that was
    // checked and nothing else, in the program's process and in the helper.
    void xlsReadsTheStreamItChecked_data()
    {
        QTest::addColumn<QString>("checkedName");
        QTest::addColumn<QString>("otherName");
        QTest::newRow("workbook, then Workbook") << "workbook" << "Workbook";
        QTest::newRow("WORKBOOK, then Book") << "WORKBOOK" << "Book";
    }
    void xlsReadsTheStreamItChecked()
    {
        QFETCH(QString, checkedName);
        QFETCH(QString, otherName);
        auto oneString = [](const QByteArray &string) {
            QByteArray counts(8, '\0');
            qToLittleEndian<quint32>(1, counts.data());
            qToLittleEndian<quint32>(1, counts.data() + 4);
            return Biff::record(0x00FC, counts + string);
        };
        // padded after the last EOF to a stream of regular sectors
        const QByteArray sound = Biff::workbookStream(oneString(Biff::unicodeString('c', 7)), 1, 1, Biff::labelSst(0, 0, 0))
                                 + QByteArray(4096, '\0');
        const QByteArray whole = Biff::unicodeString(0x4E2D, 57500);
        const int first = (8224 - 8 - 3) / 2 * 2 + 3;
        QByteArray sst = oneString(whole.left(first));   // the rest in CONTINUE records
        for (int at = first; at < whole.size(); at += 8222)
            sst += Biff::record(0x003C, '\x01' + whole.mid(at, 8222));
        const QByteArray crafted = Biff::workbookStream(sst, 1, 1, Biff::labelSst(0, 0, 0));
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("twice.xls"));
        QVERIFY(Biff::writeCompoundFile(file, {{checkedName, sound}, {otherName, crafted}}));
        for (const Workbook::Result &r : {Workbook::readSheet(file), Workbook::WorkbookProcess::read(file)}) {
            QVERIFY2(r.error == Workbook::Error::None, qPrintable(r.detail));
            QCOMPARE(QStringList({QString::number(r.sheet.rowCount), QString::number(r.sheet.columnCount), r.sheet.at(0, 0).text}),
                     QStringList({"1", "1", "ccccccc"}));
        }
    }

    // The helper hands back, in frames as it reads, exactly what the reader reads in this
    // process: shared strings used by many cells, numbers shown as written and formatted, stored
    // numbers that differ from those shown, alignments, the used range and its empty cells.
    void helperGivesWhatTheReaderReads_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *name : {"platform/data/import.xlsx", "platform/data/import.xls", "platform/data/manystrings.xlsx",
                                 "platform/data/emptyfirst.xlsx", "platform/data/titleonly.xls", "property/data/numbers.xlsx",
                                 "meters/data/numbers.xlsx", "platform/data/damaged.xlsx"})
            QTest::newRow(name) << QStringLiteral(VARNEK_SOURCE_DIR "/tests/") + QLatin1String(name);
    }
    void helperGivesWhatTheReaderReads()
    {
        QFETCH(QString, file);
        const Workbook::Result here = Workbook::readSheet(file);
        const Workbook::Result there = Workbook::WorkbookProcess::read(file);
        QCOMPARE(int(there.error), int(here.error));
        QCOMPARE(there.detail, here.detail);
        const Workbook::Sheet &a = here.sheet, &b = there.sheet;
        QCOMPARE(QList<int>({b.firstRow, b.firstColumn, b.rowCount, b.columnCount}),
                 QList<int>({a.firstRow, a.firstColumn, a.rowCount, a.columnCount}));
        QCOMPARE(b.cells.size(), a.cells.size());
        for (int i = 0; i < a.cells.size(); ++i) {
            const Workbook::Cell &x = a.cells.at(i), &y = b.cells.at(i);
            QCOMPARE(QStringList({y.text, y.plain, y.value, QString::number(int(y.align))}),
                     QStringList({x.text, x.plain, x.value, QString::number(int(x.align))}));
        }
    }

    // While the helper reads, the program hears how far it is, up to the whole sheet.
    void helperTellsHowFarItIs()
    {
        Workbook::WorkbookProcess process;
        QList<int> seen;
        QObject::connect(&process, &Workbook::WorkbookProcess::progress, [&seen](int permille) { seen << permille; });
        QEventLoop loop;
        QObject::connect(&process, &Workbook::WorkbookProcess::finished, &loop, &QEventLoop::quit);
        process.start(QStringLiteral(VARNEK_SOURCE_DIR "/tests/platform/data/manystrings.xlsx"));
        loop.exec();
        QCOMPARE(int(process.result().error), int(Workbook::Error::None));
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 1000);
    }

    // An Excel 97-2003 workbook keeps its texts in UTF-16 whatever code page its CODEPAGE record
    // names; the helper, which can load no converter once confined, reads one that names another
    // code page as the workbook that names UTF-16, also one for which the system has no converter
    // (Mac Roman), which FreeXL refused.
    void xlsCodePages_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::newRow("Western (1252)") << 1252;
        QTest::newRow("Simplified Chinese (936)") << 936;
        QTest::newRow("Mac Roman (10000)") << 10000;
    }
    void xlsCodePages()
    {
        QFETCH(int, codePage);
        const QString original = QStringLiteral(VARNEK_SOURCE_DIR "/tests/platform/data/import.xls");
        QFile f(original);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray data = f.readAll();
        const int at = data.indexOf(QByteArray("\x42\x00\x02\x00\xb0\x04", 6));   // CODEPAGE 1200
        QVERIFY(at > 0);
        qToLittleEndian<quint16>(quint16(codePage), data.data() + at + 4);
        QTemporaryDir dir;
        QFile out(dir.filePath(QStringLiteral("codepage.xls")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(data);
        out.close();
        const Workbook::Result r = Workbook::WorkbookProcess::read(out.fileName());
        const Workbook::Result expected = Workbook::WorkbookProcess::read(original);
        QVERIFY2(r.error == Workbook::Error::None, qPrintable(r.detail));
        QCOMPARE(r.sheet.cells.size(), expected.sheet.cells.size());
        for (int i = 0; i < r.sheet.cells.size(); ++i)
            QCOMPARE(r.sheet.cells.at(i).text, expected.sheet.cells.at(i).text);
    }

    // While the helper reads a large .xls it tells how far it is all along, not only at its end:
    // through our reading of the file, FreeXL's parse (of four worksheets here, some tenths of a
    // second, in which FreeXL itself tells nothing), the cells made and handed over. (The helper
    // tells at most every tenth of a second: a parse shorter than that may go untold.) What the
    // helper wrote is kept on its way (a stand-in passes it through tee): the program hears only
    // the last of what waited in the pipe, and on a busy machine it may read the pipe seldom.
    void xlsReadTellsHowFarItIs()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("large.xls"));
        QVERIFY(writeLargeXls(file, 4));
        const QString program = Workbook::readerProgram();
        const QString wrapper = dir.filePath(QStringLiteral("reader")), written = dir.filePath(QStringLiteral("written"));
        {
            QFile f(wrapper);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n'" + QFile::encodeName(program) + "' \"$@\" | /usr/bin/tee '" + QFile::encodeName(written) + "'\n");
            f.close();
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        Workbook::setReaderProgram(wrapper);
        const auto restore = qScopeGuard([&program] { Workbook::setReaderProgram(program); });
        Workbook::WorkbookProcess process;
        QList<int> heard;
        QObject::connect(&process, &Workbook::WorkbookProcess::progress, [&heard](int permille) { heard << permille; });
        QEventLoop loop;
        QObject::connect(&process, &Workbook::WorkbookProcess::finished, &loop, &QEventLoop::quit);
        process.start(file);
        loop.exec();
        QVERIFY2(process.result().error == Workbook::Error::None, qPrintable(process.result().detail));
        QCOMPARE(process.result().sheet.rowCount, 65536);
        // the helper's frames one at a time: each frame's progress, as the helper told it
        QFile f(written);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        Workbook::Pipe::Reader frames;
        QList<int> told;
        for (qint64 at = 0; at < bytes.size();) {
            quint32 length = 0;
            QVERIFY(at + 5 <= bytes.size());
            std::memcpy(&length, bytes.constData() + at + 1, sizeof length);
            QVERIFY(at + 5 + qint64(length) <= bytes.size());
            QVERIFY2(frames.feed(bytes.constData() + at, 5 + qint64(length)), qPrintable(frames.why()));
            const int p = frames.takeProgress();
            if (p >= 0)
                told << p;
            at += 5 + qint64(length);
        }
        auto listed = [](const QList<int> &l) {
            QStringList s;
            for (int p : l)
                s << QString::number(p);
            return s.join(QLatin1Char(' '));
        };
        qInfo().noquote() << "progress told:" << listed(told) << "; heard:" << listed(heard);
        QVERIFY2(std::is_sorted(told.cbegin(), told.cend()), qPrintable(listed(told)));
        QVERIFY2(std::is_sorted(heard.cbegin(), heard.cend()), qPrintable(listed(heard)));
        QVERIFY2(!heard.isEmpty() && heard.last() == told.last(), qPrintable(listed(heard)));
        // the parse's course told between the file checked, 100, and the parse's end, 400; many
        // from the formats read, 600, as the cells are made and handed over
        QVERIFY2(std::count_if(told.cbegin(), told.cend(), [](int p) { return p > 100 && p < 400; }) >= 1, qPrintable(listed(told)));
        QVERIFY2(std::count_if(told.cbegin(), told.cend(), [](int p) { return p >= 600 && p < 1000; }) >= 5, qPrintable(listed(told)));
    }

    // However an .xls read ends, nothing of it is left in the temporary folder: the workbook that
    // FreeXL reads is a file in memory, gone with the helper. The read is ended once it is under
    // way (it told some progress, or a copy of the workbook showed in the folder): cancelled,
    // the helper killed, the helper crashed.
    void xlsReadLeavesNothing_data()
    {
        QTest::addColumn<int>("signal");   // 0: cancelled
        QTest::newRow("cancelled") << 0;
        QTest::newRow("killed") << int(SIGKILL);
        QTest::newRow("crashed") << int(SIGSEGV);
    }
    void xlsReadLeavesNothing()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("large.xls"));
        QVERIFY(writeLargeXls(file));
        QTemporaryDir tmp;
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        const auto back = qScopeGuard([tmpdir] { qputenv("TMPDIR", tmpdir); });
        auto left = [&tmp] { return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); };

        Workbook::WorkbookProcess process;
        int told = 0;
        QObject::connect(&process, &Workbook::WorkbookProcess::progress, [&told](int permille) { told = permille; });
        process.start(file);
        QElapsedTimer clock;
        clock.start();
        while (process.isRunning() && told == 0 && left().isEmpty() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QVERIFY2(process.isRunning(), "the read ended before it could be ended");
        if (signal == 0) {
            process.cancel();
        } else {
            const pid_t helper = helperPid();
            QVERIFY(helper > 0);
            QCOMPARE(::kill(helper, signal), 0);
            QEventLoop loop;
            QObject::connect(&process, &Workbook::WorkbookProcess::finished, &loop, &QEventLoop::quit);
            if (process.isRunning())
                loop.exec();
        }
        QCOMPARE(int(process.result().error), int(signal == 0 ? Workbook::Error::Cancelled : Workbook::Error::ReaderFailed));
        QCOMPARE(left(), QStringList());
    }

    // While the program takes the cells in slower than the helper hands them over (each cell
    // costs it some microseconds here, as a grid does on a busy machine), the event loop runs
    // what else is due between slices of the intake: a timer due 400 ms after the read began
    // (the box that can cancel it) fires while most cells are still to come, and a cancel queued
    // then, as a click is, ends the read within a slice or two. The read starts from a timer's
    // slot: Qt's event loop on glib then runs timers only when nothing else is ready, until a
    // posted event has run. (Counted in cells taken in, not in milliseconds: on a busy machine
    // this process may wait its turn longer than a slice.)
    void eventLoopRunsWhileCellsComeIn()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cells.xlsx"));
        QVERIFY(writeWorkbook(file, with(QStringLiteral("xl/worksheets/sheet1.xml"),
                                         {{"<worksheet><sheetData>"}, {"<row>" + QByteArray("<c><v>1</v></c>").repeated(500) + "</row>", 1000},
                                          {"</sheetData></worksheet>"}})));
        Workbook::WorkbookProcess process;
        int cells = 0;
        process.setCellWatcher([&cells](int, int, const Workbook::Cell &) {
            QElapsedTimer spent;
            spent.start();
            while (spent.nsecsElapsed() < 3000) {
            }
            ++cells;
        });
        QElapsedTimer clock;
        qint64 fired = -1, ended = -1;
        int cellsAtFire = -1;
        QTimer box;
        box.setSingleShot(true);
        box.setTimerType(Qt::PreciseTimer);
        QObject::connect(&box, &QTimer::timeout, [&] {
            fired = clock.elapsed();
            cellsAtFire = cells;
            QMetaObject::invokeMethod(&process, &Workbook::WorkbookProcess::cancel, Qt::QueuedConnection);
        });
        QTimer::singleShot(0, [&] {
            QEventLoop loop;
            QObject::connect(&process, &Workbook::WorkbookProcess::finished, &loop, &QEventLoop::quit);
            clock.start();
            process.start(file);
            box.start(400);
            loop.exec();
            ended = clock.elapsed();
        });
        QTRY_VERIFY_WITH_TIMEOUT(ended >= 0, 60000);
        const QString seen = QStringLiteral("%1 of 500000 cells taken in, %2 when the timer fired after %3 ms; the read ended %4 ms later")
                                 .arg(cells).arg(cellsAtFire).arg(fired).arg(ended - fired);
        qInfo().noquote() << seen;
        QCOMPARE(int(process.result().error), int(Workbook::Error::Cancelled));
        QVERIFY2(fired >= 400 && cellsAtFire < 250000, qPrintable(QStringLiteral("the timer fired late: ") + seen));
        // a slice is 16 ms, some 5 000 cells here
        QVERIFY2(cells - cellsAtFire < 20000, qPrintable(QStringLiteral("the cancel took long: ") + seen));
    }

    // The program's side of the pipe refuses output that is not what a sound helper writes.
    void pipeRefusesDamagedOutput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        using Workbook::Cell;
        auto frames = [](const std::function<void(Workbook::Pipe::Writer &)> &write) {
            QByteArray bytes;
            Workbook::Pipe::Writer w([&bytes](const QByteArray &b) {
                bytes += b;
                return true;
            });
            w.ready();
            write(w);
            return bytes;
        };
        const QByteArray ready("S\0\0\0\0", 5);
        Workbook::Result one;   // A1 alone
        Workbook::Result twoByTwo;
        twoByTwo.sheet.rowCount = twoByTwo.sheet.columnCount = 2;
        const QByteArray whole = frames([&](Workbook::Pipe::Writer &w) {
            w.cell(1, 1, Cell{QStringLiteral("a"), Workbook::HAlign::Unset, {}, {}});
            w.finish(one);
        });
        QTest::newRow("a cell outside the used range") << frames([&](Workbook::Pipe::Writer &w) {
            w.cell(3, 1, Cell{QStringLiteral("a"), Workbook::HAlign::Unset, {}, {}});
            w.finish(twoByTwo);
        }) << "a cell outside the used range";
        QTest::newRow("output after the result") << whole + whole << "output after the result";
        // the helper says first that it is ready, once
        QTest::newRow("output before the helper is ready") << whole.mid(ready.size()) << "output before the reader said it was ready";
        QTest::newRow("ready twice") << ready + whole << "the reader said twice that it was ready";
        QTest::newRow("ends inside a frame") << whole.left(whole.size() - 1) << "the output ends inside a frame";
        QTest::newRow("no result") << whole.left(whole.indexOf('R')) << "no result";
        // a cell that names string 0 before any was kept: C, its size, row 1, column 1, text, "again 0"
        QTest::newRow("a string named before it was sent")
            << ready + QByteArray("C\x04\0\0\0\x01\x01\x08\x02", 9) + whole.mid(whole.indexOf('R')) << "a cell's text is cut short";
        QTest::newRow("a cell in column 16385")
            << ready + QByteArray("C\x05\0\0\0\x01\x81\x80\x01\x00", 10) + whole.mid(whole.indexOf('R')) << "a cell outside the worksheet";
        QTest::newRow("unknown flags") << ready + QByteArray("C\x03\0\0\0\x01\x01\x80", 8) << "a cell's flags are no flags";
        QTest::newRow("no such frame") << QByteArray("X\0\0\0\0", 5) << "no such frame";
        // A head that declares more than any frame of its kind holds is refused alone, before
        // its data: cells of 270 000 000 bytes, a result of a megabyte, a progress of 3 bytes.
        const QString tooLong = QStringLiteral("a frame longer than any the helper writes");
        QTest::newRow("cells declaring 270 MB") << QByteArray("C\x80\xDF\x17\x10", 5) << tooLong;
        QTest::newRow("a result declaring a megabyte") << QByteArray("R\0\0\x10\0", 5) << tooLong;
        QTest::newRow("a progress declaring 3 bytes") << QByteArray("P\x03\0\0\0", 5) << tooLong;
        QTest::newRow("a text longer than a cell holds") << frames([&](Workbook::Pipe::Writer &w) {
            w.cell(1, 1, Cell{QString(Workbook::kMaxCellText + 1, QLatin1Char('x')), Workbook::HAlign::Unset, {}, {}});
            w.finish(one);
        }) << "a cell's text is longer than a cell holds";
    }
    void pipeRefusesDamagedOutput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        // byte by byte: a frame may come in any number of pieces
        Workbook::Pipe::Reader reader;
        bool fed = true;
        for (int i = 0; fed && i < bytes.size(); ++i)
            fed = reader.feed(bytes.constData() + i, 1);
        Workbook::Result r;
        QVERIFY(!fed || !reader.finish(&r));
        QCOMPARE(reader.why(), why);
    }

    // The largest frames a sound helper writes read back, a byte at a time: a frame of cells
    // filled to just below its size and closed by a cell of three texts of the longest a cell
    // holds, and a result whose detail is cut to the longest.
    void largestFramesRead()
    {
        using Workbook::Cell;
        auto cellsThenLargest = [](int smallCells, bool largest, int *flushedAfter) {
            QByteArray bytes;
            Workbook::Pipe::Writer w([&bytes](const QByteArray &b) {
                bytes += b;
                return true;
            });
            w.ready();
            const int readySize = bytes.size();
            for (int i = 1; i <= smallCells; ++i) {
                w.cell(i, 1, Cell{QString::number(i), Workbook::HAlign::Unset, {}, {}});
                if (flushedAfter && *flushedAfter == 0 && bytes.size() > readySize)
                    *flushedAfter = i;
            }
            const QString longest(Workbook::kMaxCellText, QLatin1Char('t'));
            if (largest)   // three texts of their own, none sent before
                w.cell(smallCells, 2, Cell{longest, Workbook::HAlign::Unset, QString(longest).replace(0, 1, QLatin1Char('p')), QString(longest).replace(0, 1, QLatin1Char('v'))});
            Workbook::Result r;
            r.sheet.rowCount = smallCells;
            r.sheet.columnCount = 2;
            w.finish(r);
            return bytes;
        };
        // the small cells that fill a frame, then one fewer and the largest cell
        int flushedAfter = 0;
        cellsThenLargest(100000, false, &flushedAfter);
        QVERIFY(flushedAfter > 0);
        const QByteArray bytes = cellsThenLargest(flushedAfter - 1, true, nullptr);
        Workbook::Pipe::Reader reader;
        for (int i = 0; i < bytes.size(); ++i)
            QVERIFY2(reader.feed(bytes.constData() + i, 1), qPrintable(reader.why()));
        Workbook::Result back;
        QVERIFY2(reader.finish(&back), qPrintable(reader.why()));
        const Cell &last = back.sheet.at(flushedAfter - 2, 1);
        QCOMPARE(last.text.size(), Workbook::kMaxCellText);
        QCOMPARE(QString(last.plain.at(0)) + last.value.at(0), QStringLiteral("pv"));

        QByteArray result;
        Workbook::Pipe::Writer w([&result](const QByteArray &b) {
            result += b;
            return true;
        });
        Workbook::Result refused;
        refused.error = Workbook::Error::CannotOpenFile;
        refused.detail = QString(1 << 20, QLatin1Char('d'));
        QVERIFY(w.ready());
        QVERIFY(w.finish(refused));
        Workbook::Pipe::Reader resultReader;
        for (int i = 0; i < result.size(); ++i)
            QVERIFY2(resultReader.feed(result.constData() + i, 1), qPrintable(resultReader.why()));
        QVERIFY2(resultReader.finish(&back), qPrintable(resultReader.why()));
        QCOMPARE(int(back.error), int(Workbook::Error::CannotOpenFile));
        QVERIFY(back.detail.size() > 1000 && refused.detail.startsWith(back.detail));
    }

    // Whatever becomes of the helper, the program goes on and the file is refused; a helper that
    // is not there or cannot be run, or that ends before it said it was ready (a program cut
    // short), is told apart (the installation is at fault, not the file), and output that no
    // sound helper writes is refused as soon as it shows: a frame whose head declares more than
    // any frame holds is refused from its head, whatever follows it.
    void helperFailureRefusesTheFile_data()
    {
        QTest::addColumn<QByteArray>("helper");   // the helper file; empty: none at all
        QTest::addColumn<bool>("executable");
        QTest::addColumn<int>("cpuSeconds");
        QTest::addColumn<int>("wallSeconds");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("withinMs");
        // a stand-in that says it is ready, as the helper does before it reads, then runs the script
        auto sh = [](const char *script) { return "#!/bin/sh\nprintf 'S\\0\\0\\0\\0'\n" + QByteArray(script) + "\n"; };
        auto early = [](const char *script) { return "#!/bin/sh\n" + QByteArray(script) + "\n"; };
        const int failed = int(Workbook::Error::ReaderFailed), missing = int(Workbook::Error::ReaderMissing);
        QTest::newRow("crashes") << sh("kill -SEGV $$") << true << 60 << 180 << failed << "the reader crashed or reached a limit" << 30000;
        QTest::newRow("runs away on the processor") << sh("while :; do :; done") << true << 1 << 180 << failed
                                                    << "the reader crashed or reached a limit" << 30000;
        QTest::newRow("never ends") << sh("exec sleep 60") << true << 60 << 2 << failed << "the reader took longer than 2 s" << 30000;
        QTest::newRow("ends with an error") << sh("exit 3") << true << 60 << 180 << failed << "the reader ended with exit code 3" << 30000;
        // its output closed, the helper is awaited until it ends, and no longer than its time
        QTest::newRow("ends with an error after closing its output")
            << sh("exec >&-; sleep 0.3; exit 3") << true << 60 << 180 << failed << "the reader ended with exit code 3" << 30000;
        QTest::newRow("never ends after closing its output")
            << sh("exec >&-; exec sleep 60") << true << 60 << 2 << failed << "the reader took longer than 2 s" << 30000;
        QTest::newRow("writes nonsense") << sh("printf 'R\\001\\002'") << true << 60 << 180 << failed << "the reader's output is damaged" << 30000;
        QTest::newRow("writes a range beyond the bounds")
            << sh("printf 'R\\030\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\1\\0\\0\\0\\1\\0\\0\\0\\377\\377\\0\\0\\377\\377\\0\\0'")
            << true << 60 << 180 << failed << "the reader's output is damaged: a used range beyond the reader's bounds" << 30000;
        // a frame of cells declaring 270 000 000 bytes (80 DF 17 10), then nothing, or the bytes
        const QString tooLong = QStringLiteral("the reader's output is damaged: a frame longer than any the helper writes");
        QTest::newRow("declares a frame of 270 MB and waits")
            << sh("printf 'C\\200\\337\\027\\020'; exec sleep 60") << true << 60 << 10 << failed << tooLong << 1000;
        QTest::newRow("declares a frame of 270 MB and sends it")
            << sh("printf 'C\\200\\337\\027\\020'; exec head -c 270000000 /dev/zero") << true << 60 << 10 << failed << tooLong << 1000;
        QTest::newRow("is missing") << QByteArray() << false << 60 << 180 << missing << "the reader program" << 30000;
        QTest::newRow("is not executable") << sh("exit 0") << false << 60 << 180 << missing << "the reader program" << 30000;
        QTest::newRow("is no program") << QByteArray("no program\n") << true << 60 << 180 << missing << "the reader program" << 30000;
        const QString notReady = QStringLiteral("the reader program %1 ended before it was ready");
        QTest::newRow("ends before it is ready") << early("exit 0") << true << 60 << 180 << missing << notReady << 30000;
        QTest::newRow("crashes before it is ready") << early("kill -SEGV $$") << true << 60 << 180 << missing << notReady << 30000;
        // the helper itself, cut short (a damaged installation)
        QFile whole(Workbook::readerProgram());
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray program = whole.readAll();
        QVERIFY(program.size() > 262144);
        for (int kib : {64, 256})   // in its headers and data, in its code
            QTest::newRow(qPrintable(QStringLiteral("is the helper cut to %1 KiB").arg(kib)))
                << program.left(kib * 1024) << true << 60 << 180 << missing << notReady << 30000;
    }
    void helperFailureRefusesTheFile()
    {
        QFETCH(QByteArray, helper);
        QFETCH(bool, executable);
        QFETCH(int, cpuSeconds);
        QFETCH(int, wallSeconds);
        QFETCH(int, error);
        QFETCH(QString, detail);
        QFETCH(int, withinMs);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("helper"));
        if (!helper.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(helper);
            f.close();
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                     | (executable ? QFileDevice::ExeOwner : QFileDevice::Permissions())));
        }
        const QString program = Workbook::readerProgram();
        const Workbook::ReaderTimes times = Workbook::readerTimes();
        Workbook::setReaderProgram(path);
        Workbook::setReaderTimes({cpuSeconds, wallSeconds});
        QElapsedTimer clock;
        clock.start();
        const Workbook::Result r = Workbook::WorkbookProcess::read(QStringLiteral(VARNEK_SOURCE_DIR "/tests/platform/data/import.xlsx"));
        const qint64 took = clock.elapsed();
        Workbook::setReaderProgram(program);
        Workbook::setReaderTimes(times);
        QCOMPARE(int(r.error), error);
        QVERIFY2(r.detail.startsWith(QString(detail).replace(QLatin1String("%1"), path)), qPrintable(r.detail));
        QVERIFY2(took < withinMs, qPrintable(QStringLiteral("the refusal took %1 ms").arg(took)));
        QCOMPARE(r.sheet.cells.size(), 1);
    }

    // The helper holds its three pipes (its standard input, output and error, pipes of this
    // process's own: not this process's standard error, which may be a session's log) and the
    // workbook (open for reading, on kReaderInput) only, whatever this process has open: the
    // database session's socket and a descriptor opened without close-on-exec stay here. (The
    // stand-in lists them into the file that it is given as the sheet's name.)
    void helperHoldsOnlyItsPipes()
    {
        QString error;
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT 1")), QStringList{QStringLiteral("1")});
        const int own = ::open("/dev/null", O_RDONLY);   // not closed on exec
        QVERIFY(own > STDERR_FILENO);
        QVERIFY(!(::fcntl(own, F_GETFD) & FD_CLOEXEC));
        QVERIFY2(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size() > 4,
                 "the session's socket and the descriptor of the test are open");

        QTemporaryDir dir;
        const QString list = dir.filePath(QStringLiteral("descriptors"));
        const QString workbook = QStringLiteral(VARNEK_SOURCE_DIR "/tests/platform/data/import.xlsx");
        const QString program = Workbook::readerProgram();
        Workbook::setReaderProgram(QStringLiteral(VARNEK_BINARY_DIR "/varnek-fdlist"));
        const Workbook::Result r = Workbook::WorkbookProcess::read(workbook, list);
        Workbook::setReaderProgram(program);
        ::close(own);
        QSqlDatabase::database().close();
        QCOMPARE(int(r.error), int(Workbook::Error::ReaderMissing));   // (it never says it is ready)

        QFile f(list);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QMap<int, QString> held;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (!line.isEmpty())
                held.insert(line.left(line.indexOf(' ')).toInt(), QString::fromUtf8(line.mid(line.indexOf(' ') + 1)));
        QCOMPARE(held.keys(), QList<int>({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, Workbook::kReaderInput}));
        QVERIFY2(held.value(STDIN_FILENO).startsWith(QLatin1String("pipe:")), qPrintable(held.value(STDIN_FILENO)));
        QVERIFY2(held.value(STDOUT_FILENO).startsWith(QLatin1String("pipe:")), qPrintable(held.value(STDOUT_FILENO)));
        QVERIFY2(held.value(STDERR_FILENO).startsWith(QLatin1String("pipe:")), qPrintable(held.value(STDERR_FILENO)));
        char target[256] = {};
        const ssize_t n = ::readlink("/proc/self/fd/2", target, sizeof target - 1);
        const QString ownError = QString::fromUtf8(target, int(qMax<ssize_t>(n, 0)));
        QVERIFY2(held.value(STDERR_FILENO) != ownError, qPrintable(ownError));
        const QSet<QString> pipes{held.value(STDIN_FILENO), held.value(STDOUT_FILENO), held.value(STDERR_FILENO)};
        QCOMPARE(pipes.size(), 3);   // three pipes of their own
        QCOMPARE(held.value(Workbook::kReaderInput), workbook);
    }

private:
    // Reads `file` as the program does and checks its outcome: 0 read, 1 refused.
    static void probe(const QString &file, int exitCode, const QString &detail, const QString &range)
    {
        QElapsedTimer clock;
        clock.start();
        const Workbook::Result r = Workbook::WorkbookProcess::read(file);
        const QString shape = QStringLiteral("%1x%2").arg(r.sheet.rowCount).arg(r.sheet.columnCount);
        qInfo().noquote() << QFileInfo(file).size() / 1024 << "kB file," << clock.elapsed() << "ms;" << r.detail << shape;
        QVERIFY2(clock.elapsed() < kRunawayMs, "a runaway read");
        QCOMPARE(int(r.error), exitCode == 0 ? int(Workbook::Error::None) : int(Workbook::Error::CannotOpenFile));
        // (a null detail starts with no empty text)
        QVERIFY2(detail.isEmpty() ? r.detail.isEmpty() : r.detail.startsWith(detail), qPrintable(r.detail));
        QCOMPARE(shape, range);
    }
};

VARNEK_TEST_MAIN(TestWorkbookLimits)
#include "tst_workbooklimits.moc"
