// The workbook reader under a limit of its address space, as a desk with little memory runs it:
// small crafted workbooks that unpack to hundreds of megabytes of one text or of tiny entries
// are refused, and the largest workbook the reader accepts still reads, all within 1 GB. The
// reader runs in a process of its own (workbookprobe), where running out of memory is a crash.
#include "testenv.h"
#include "testpaths.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

// `ulimit -v 1000000`
constexpr rlim_t kAddressSpace = 1000000 * rlim_t(1024);

// One stretch of a part: `bytes` written `times` over; "#" in them becomes the running number of
// the repetition, so that entries can differ.
struct Piece {
    QByteArray bytes;
    qint64 times = 1;
};
using Part = QList<Piece>;
using Parts = QMap<QString, Part>;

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
bool writeWorkbook(const QString &path, const Parts &parts)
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

Parts workbook()
{
    Parts p;
    p.insert(QStringLiteral("_rels/.rels"),
             {{"<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"}});
    p.insert(QStringLiteral("xl/workbook.xml"), {{kWorkbookOpen + QByteArray("<sheet name=\"Data\" r:id=\"rId1\"/></sheets></workbook>")}});
    p.insert(QStringLiteral("xl/_rels/workbook.xml.rels"),
             {{"<Relationships>"
               "<Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
               "<Relationship Id=\"rId2\" Type=\"x/styles\" Target=\"styles.xml\"/>"
               "<Relationship Id=\"rId3\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
               "</Relationships>"}});
    p.insert(QStringLiteral("xl/styles.xml"), {{"<styleSheet><cellXfs><xf numFmtId=\"0\"/></cellXfs></styleSheet>"}});
    p.insert(QStringLiteral("xl/sharedStrings.xml"), {{"<sst><si><t>房产编号</t></si></sst>"}});
    p.insert(QStringLiteral("xl/worksheets/sheet1.xml"),
             {{"<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>"}});
    return p;
}

Parts with(const QString &name, const Part &part)
{
    Parts p = workbook();
    p.insert(name, part);
    return p;
}

// Starts a process with its address space limited.
class LimitedProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        const rlimit limit{kAddressSpace, kAddressSpace};
        setrlimit(RLIMIT_AS, &limit);
    }
};

} // namespace

Q_DECLARE_METATYPE(Parts)

class TestWorkbookLimits : public QObject
{
    Q_OBJECT
private slots:
    void readUnderOneGigabyte_data()
    {
        QTest::addColumn<Parts>("parts");
        QTest::addColumn<QString>("fixture");   // a committed workbook instead of the parts
        QTest::addColumn<int>("exitCode");   // 0 read, 1 refused
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("range");

        const QString strings = QStringLiteral("xl/sharedStrings.xml");
        QTest::newRow("one shared string of 190 M characters")
            << with(strings, {{"<sst><si><t>"}, {"x", 190000000}, {"</t></si></sst>"}}) << QString() << 1
            << "part xl/sharedStrings.xml a text longer than 1048576 bytes" << "1x1";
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
        Parts largest = workbook();
        largest.insert(strings, {{"<sst>"}, {"<si><t>" + QByteArray(32, 's') + "</t></si>", 2000000}, {"</sst>"}});
        largest.insert(QStringLiteral("xl/worksheets/sheet1.xml"),
                       {{"<worksheet><sheetData>"},
                        {"<row>" + ("<c t=\"inlineStr\"><is><t>" + QByteArray(64, 'c') + "</t></is></c>").repeated(1000) + "</row>", 1000},
                        {"</sheetData></worksheet>"}});
        QTest::newRow("the most shared strings, text and cells") << largest << QString() << 0 << "" << "1000x1000";
        // .xls: one shared string of 8190 characters in 66000 cells, each a text once read
        QTest::newRow("xls, a long shared string in many cells")
            << Parts() << QStringLiteral(VARNEK_SOURCE_DIR "/tests/platform/data/longshared.xls") << 1
            << "the worksheet holds more than 67108864 characters" << "1x1";
    }
    void readUnderOneGigabyte()
    {
        QFETCH(Parts, parts);
        QFETCH(QString, fixture);
        QFETCH(int, exitCode);
        QFETCH(QString, detail);
        QFETCH(QString, range);
        QTemporaryDir dir;
        const QString file = fixture.isEmpty() ? dir.filePath(QStringLiteral("crafted.xlsx")) : fixture;
        if (fixture.isEmpty())
            QVERIFY(writeWorkbook(file, parts));

        LimitedProcess probe;
        probe.start(QStringLiteral(WORKBOOK_PROBE), {file});
        QVERIFY(probe.waitForFinished(300000));
        const QString out = QString::fromUtf8(probe.readAllStandardOutput());
        qInfo().noquote() << QFileInfo(file).size() / 1024 << "kB file;" << out.simplified();
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);   // not killed by std::bad_alloc
        QCOMPARE(probe.exitCode(), exitCode);
        QVERIFY2(out.contains(QStringLiteral("detail: ") + detail + QLatin1Char('\n')), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("range: ") + range + QLatin1Char('\n')), qPrintable(out));
    }
};

VARNEK_TEST_MAIN(TestWorkbookLimits)
#include "tst_workbooklimits.moc"
