// The workbook reader: committed workbooks of both formats with the same content, small
// packages built here for what a generator tool does not write, and the failure cases.
#include "testenv.h"
#include "testpaths.h"
#include "smallbook.h"
#include "platform/workbook.h"
#include "platform/workbookprocess.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <quacrc32.h>

#include <QBuffer>
#include <QTemporaryDir>

using Workbook::Error;
using Workbook::HAlign;

Q_DECLARE_METATYPE(Workbook::Error)
Q_DECLARE_METATYPE(Workbook::HAlign)

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(VARNEK_SOURCE_DIR "/tests/platform/data/") + name;
}

using Parts = QMap<QString, QByteArray>;

// A zip package of the given parts, its entries encrypted when a password is given.
QByteArray zipOf(const Parts &parts, const QByteArray &password = QByteArray())
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        QuaZip zip(&buffer);
        if (!zip.open(QuaZip::mdCreate))
            return QByteArray();
        for (auto it = parts.cbegin(); it != parts.cend(); ++it) {
            QuaZipFile file(&zip);
            const quint32 crc = QuaCrc32().calculate(it.value());
            if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key()),
                           password.isEmpty() ? nullptr : password.constData(), crc))
                return QByteArray();
            file.write(it.value());
            file.close();
        }
        zip.close();
    }
    return buffer.data();
}

const char *const kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"10\"><alignment horizontal=\"right\"/></xf></cellStyleXfs>"
    "<cellXfs count=\"4\"><xf numFmtId=\"0\"/>"
    "<xf numFmtId=\"2\" applyNumberFormat=\"1\"><alignment horizontal=\"center\"/></xf>"
    "<xf numFmtId=\"164\"/>"
    "<xf numFmtId=\"0\"><alignment horizontal=\"right\" vertical=\"top\"/></xf><xf numFmtId=\"3\"/></cellXfs>"
    "<dxfs count=\"1\"><dxf><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></dxf></dxfs>"
    "</styleSheet>";

const char *const kStrings =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<si><t>plain</t></si>"
    "<si><r><t>ri</t></r><r><rPr><b/></rPr><t>ch</t></r><rPh sb=\"0\" eb=\"1\"><t>ignored</t></rPh></si>"
    "<si><t>a_x000D_b</t></si>"
    "</sst>";

// A workbook of one worksheet (plus whatever `extra` adds), the sheet's rows as given.
Parts package(const QByteArray &sheetData, const QByteArray &workbookPr = QByteArray())
{
    Parts p;
    p.insert(QStringLiteral("_rels/.rels"),
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
             "</Relationships>");
    p.insert(QStringLiteral("xl/workbook.xml"),
             "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             + workbookPr
             + "<sheets><sheet name=\"Chart\" sheetId=\"2\" r:id=\"rId9\"/>"
               "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    p.insert(QStringLiteral("xl/_rels/workbook.xml.rels"),
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet\" Target=\"chartsheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"/xl/worksheets/data.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "</Relationships>");
    p.insert(QStringLiteral("xl/styles.xml"), kStyles);
    p.insert(QStringLiteral("xl/sharedStrings.xml"), kStrings);
    p.insert(QStringLiteral("xl/chartsheets/sheet1.xml"), "<chartsheet/>");
    p.insert(QStringLiteral("xl/worksheets/data.xml"),
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
             "<dimension ref=\"A1:Z99\"/><sheetData>"
             + sheetData + "</sheetData></worksheet>");
    return p;
}

Workbook::Result readPackage(const Parts &parts)
{
    QByteArray data = zipOf(parts);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return Workbook::readXlsx(&buffer);
}

QString dump(const Workbook::Sheet &s)
{
    QStringList rows;
    for (int r = 0; r < s.rowCount; ++r) {
        QStringList cells;
        for (int c = 0; c < s.columnCount; ++c)
            cells << s.at(r, c).text + QLatin1Char('/') + QString::number(int(s.at(r, c).align));
        rows << cells.join(QLatin1Char('|'));
    }
    return QStringLiteral("%1,%2 %3x%4\n").arg(s.firstRow).arg(s.firstColumn).arg(s.rowCount).arg(s.columnCount)
           + rows.join(QLatin1Char('\n'));
}

} // namespace

class TestWorkbook : public QObject
{
    Q_OBJECT
private slots:
    // The same content written as .xlsx and as .xls reads into the same grid.
    void bothFormatsAgree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("range");
        QTest::newRow("import, first sheet") << "import" << "" << "3,3 6x9";
        QTest::newRow("import, named sheet") << "import" << "second" << "1,1 2x2";
        QTest::newRow("empty first sheet") << "emptyfirst" << "" << "1,1 1x1";
        QTest::newRow("second after an empty one") << "emptyfirst" << "Data" << "1,1 2x2";
        QTest::newRow("title row only") << "titleonly" << "" << "1,1 1x2";
        QTest::newRow("string table over several records") << "manystrings" << "" << "1,1 200x3";
    }
    void bothFormatsAgree()
    {
        QFETCH(QString, name);
        QFETCH(QString, sheet);
        QFETCH(QString, range);
        const auto x = Workbook::readSheet(fixture(name + QStringLiteral(".xlsx")), sheet);
        const auto b = Workbook::readSheet(fixture(name + QStringLiteral(".xls")), sheet);
        QCOMPARE(x.error, Error::None);
        QCOMPARE(b.error, Error::None);
        QCOMPARE(dump(x.sheet).section(QLatin1Char('\n'), 0, 0), range);
        QCOMPARE(dump(b.sheet), dump(x.sheet));
    }

    // What the cells of the import sheet show, in both formats. Row and column are counted
    // from the used range's first cell (worksheet C3).
    void importCells_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Workbook::HAlign>("align");
        for (const char *ext : {"xlsx", "xls"}) {
            auto row = [ext](const char *what) -> QTestData & { return QTest::addRow("%s: %s", ext, what) << QString::fromLatin1(ext); };
            row("title") << 0 << 0 << "房产编号" << HAlign::Unset;
            row("blank title kept as blanks") << 0 << 1 << "  " << HAlign::Unset;
            row("centred text") << 1 << 0 << "1-1-101" << HAlign::Center;
            row("thousands, right") << 1 << 2 << "1,234.50" << HAlign::Right;
            row("percent decimals") << 1 << 3 << "12.50%" << HAlign::Unset;
            row("iso date") << 1 << 4 << "2024-03-05" << HAlign::Unset;
            row("id number as text") << 1 << 5 << "110101199003071234" << HAlign::Unset;
            row("apostrophe kept by the reader") << 1 << 6 << "'0571" << HAlign::Unset;
            row("under a missing title") << 1 << 8 << "右外" << HAlign::Unset;
            row("general integer") << 2 << 2 << "88" << HAlign::Unset;
            row("whole percent, centred") << 2 << 3 << "100%" << HAlign::Center;
            row("date and time") << 2 << 4 << "2024/12/31 18:30" << HAlign::Unset;
            row("id ending in X") << 2 << 5 << "33010619851225001X" << HAlign::Unset;
            row("general decimals") << 3 << 2 << "3.1415926536" << HAlign::Unset;
            row("negative percent") << 3 << 3 << "-50%" << HAlign::Right;
            row("chinese date") << 3 << 4 << "2023年1月9日" << HAlign::Unset;
            row("long number stored as number") << 3 << 5 << "1.23457E+14" << HAlign::Unset;
            row("thousands integer") << 3 << 6 << "1,234,567" << HAlign::Unset;
            row("empty row inside the range") << 4 << 0 << "" << HAlign::Unset;
            row("formatted blank ends the range") << 5 << 0 << "" << HAlign::Center;
        }
    }
    void importCells()
    {
        QFETCH(QString, ext);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(Workbook::HAlign, align);
        const auto r = Workbook::readSheet(fixture(QStringLiteral("import.") + ext));
        QCOMPARE(r.error, Error::None);
        QCOMPARE(r.sheet.at(row, column).text, text);
        QCOMPARE(r.sheet.at(row, column).align, align);
    }

    // The number cells of the import sheet as the imports read them (Cell::plain), in both
    // formats: the number or date as shown, plainly; nothing for text, percentages, times.
    void importCellsPlain_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("plain");
        for (const char *ext : {"xlsx", "xls"}) {
            auto row = [ext](const char *what) -> QTestData & { return QTest::addRow("%s: %s", ext, what) << QString::fromLatin1(ext); };
            row("text") << 1 << 0 << "";
            row("thousands") << 1 << 2 << "1234.5";
            row("percent") << 1 << 3 << "";
            row("iso date") << 1 << 4 << "2024-03-05";
            row("general integer") << 2 << 2 << "88";
            row("date and time") << 2 << 4 << "";
            row("general decimals") << 3 << 2 << "3.14159265358979";
            row("chinese date") << 3 << 4 << "2023-01-09";
            row("long number") << 3 << 5 << "123456789012345";
            row("thousands integer") << 3 << 6 << "1234567";
        }
    }
    void importCellsPlain()
    {
        QFETCH(QString, ext);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, plain);
        const auto r = Workbook::readSheet(fixture(QStringLiteral("import.") + ext));
        QCOMPARE(r.error, Error::None);
        QCOMPARE(r.sheet.at(row, column).plain, plain);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<Workbook::Error>("error");
        QTest::newRow("missing") << fixture("nosuch.xlsx") << "" << Error::CannotOpenFile;
        QTest::newRow("directory") << fixture("") << "" << Error::CannotOpenFile;
        QTest::newRow("no file name") << "" << "" << Error::CannotOpenFile;
        QTest::newRow("text named .xlsx") << fixture("notaworkbook.xlsx") << "" << Error::CannotOpenFile;
        QTest::newRow("script, not a workbook") << fixture("make_fixtures.py") << "" << Error::CannotOpenFile;
        QTest::newRow("truncated xlsx") << fixture("damaged.xlsx") << "" << Error::CannotOpenFile;
        QTest::newRow("truncated xls") << fixture("damaged.xls") << "" << Error::CannotOpenFile;
        QTest::newRow("no such sheet, xlsx") << fixture("import.xlsx") << "其它" << Error::CannotOpenSheet;
        QTest::newRow("no such sheet, xls") << fixture("import.xls") << "其它" << Error::CannotOpenSheet;
    }
    void failures()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(Workbook::Error, error);
        const auto r = Workbook::readSheet(file, sheet);
        QCOMPARE(r.error, error);
        QVERIFY(!r.detail.isEmpty());
        QCOMPARE(r.sheet.rowCount, 1);
        QCOMPARE(r.sheet.columnCount, 1);
    }

    // Damage the dispatch cannot see from the first bytes: a package whose worksheet part is
    // corrupt, and one whose parts are encrypted.
    void damagedPackages()
    {
        QFile f(fixture(QStringLiteral("import.xlsx")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray data = f.readAll();
        const int header = data.indexOf("xl/worksheets/sheet1.xml");
        QVERIFY(header > 0);
        for (int i = header + 40; i < header + 120; ++i)
            data[i] = static_cast<char>(data.at(i) ^ 0x5A);
        QTemporaryDir dir;
        QFile out(dir.filePath(QStringLiteral("corrupt.xlsx")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(data);
        out.close();
        QCOMPARE(Workbook::readSheet(out.fileName()).error, Error::CannotOpenFile);

        // A worksheet that unpacks whole but not to its checksum (the checksum of both its
        // headers changed): the part is read to its end and checked there.
        QByteArray wrongSum = zipOf(package("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
        const QByteArray name("xl/worksheets/data.xml");
        const int local = wrongSum.indexOf(name), central = wrongSum.indexOf(name, local + 1);
        QVERIFY(local >= 30 && central > local);
        wrongSum[local - 30 + 14] = char(wrongSum.at(local - 30 + 14) ^ 0x5A);
        wrongSum[central - 46 + 16] = char(wrongSum.at(central - 46 + 16) ^ 0x5A);
        QBuffer summed(&wrongSum);
        summed.open(QIODevice::ReadOnly);
        const auto r = Workbook::readXlsx(&summed);
        QCOMPARE(r.error, Error::CannotOpenFile);
        QVERIFY2(r.detail.contains(QStringLiteral("checksum")), qPrintable(r.detail));

        QByteArray locked = zipOf(package("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"), "secret");
        QVERIFY(!locked.isEmpty());
        QBuffer buffer(&locked);
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(Workbook::readXlsx(&buffer).error, Error::CannotOpenFile);
    }

    // Workbooks damaged where FreeXL looks without checking, and a compound file that holds
    // no workbook (as an encrypted .xlsx is). FreeXL read beyond its buffers on a directory
    // entry's name length and on string lengths, and crashed on a sheet with two DIMENSIONS
    // records.
    void damagedXls_data()
    {
        QTest::addColumn<QByteArray>("find");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QByteArray>("replace");
        const QByteArray root("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0", 20);
        const QByteArray workbook("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
        QTest::newRow("name length past the entry") << root << 0x40 << QByteArray("\x16\xff", 2);
        QTest::newRow("odd name length") << root << 0x40 << QByteArray("\x15\x00", 2);
        QTest::newRow("no workbook stream") << workbook << 14 << QByteArray("q\0", 2);
        QTest::newRow("format text longer than its record") << QByteArray("\x1e\x04\x12\x00\xa6\x00\x0d\x00\x00", 9) << 7
                                                            << QByteArray("\x79\x79", 2);
        QTest::newRow("more shared strings than stored") << QByteArray("\xfc\x00\xc1\x00\x14\x00\x00\x00\x14\x00", 10) << 8
                                                         << QByteArray("\x15", 1);
        QTest::newRow("second dimensions record") << QByteArray("\x03\x02\x0e\x00\x04\x00\x06\x00", 8) << 0 << QByteArray("\x00", 1);
    }
    void damagedXls()
    {
        QFETCH(QByteArray, find);
        QFETCH(int, offset);
        QFETCH(QByteArray, replace);
        QFile f(fixture(QStringLiteral("import.xls")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray data = f.readAll();
        const int at = data.indexOf(find);
        QVERIFY(at > 0);
        data.replace(at + offset, replace.size(), replace);
        QTemporaryDir dir;
        QFile out(dir.filePath(QStringLiteral("patched.xls")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(data);
        out.close();
        QCOMPARE(Workbook::readSheet(out.fileName()).error, Error::CannotOpenFile);
    }

    // Cell kinds and package details that a generator tool does not produce.
    void xlsxCells_data()
    {
        QTest::addColumn<QByteArray>("cells");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Workbook::HAlign>("align");
        QTest::newRow("shared string") << QByteArray("<c r=\"A1\" t=\"s\"><v>0</v></c>") << "plain" << HAlign::Unset;
        QTest::newRow("rich text without phonetic run") << QByteArray("<c r=\"A1\" t=\"s\"><v>1</v></c>") << "rich" << HAlign::Unset;
        QTest::newRow("escaped control character") << QByteArray("<c r=\"A1\" t=\"s\"><v>2</v></c>") << "a\rb" << HAlign::Unset;
        QTest::newRow("inline string") << QByteArray("<c r=\"A1\" t=\"inlineStr\"><is><t>内联</t></is></c>") << "内联" << HAlign::Unset;
        QTest::newRow("formula shows cached number") << QByteArray("<c r=\"A1\" s=\"1\"><f>1/0+SYSTEM()</f><v>2.5</v></c>") << "2.50" << HAlign::Center;
        QTest::newRow("formula shows cached text") << QByteArray("<c r=\"A1\" t=\"str\"><f>A2&amp;A3</f><v>ab</v></c>") << "ab" << HAlign::Unset;
        QTest::newRow("formula never computed") << QByteArray("<c r=\"A1\"><f>1+1</f></c>") << "" << HAlign::Unset;
        QTest::newRow("boolean") << QByteArray("<c r=\"A1\" t=\"b\"><v>1</v></c>") << "TRUE" << HAlign::Unset;
        QTest::newRow("error value") << QByteArray("<c r=\"A1\" t=\"e\"><v>#DIV/0!</v></c>") << "#DIV/0!" << HAlign::Unset;
        QTest::newRow("custom date format") << QByteArray("<c r=\"A1\" s=\"2\"><v>45356</v></c>") << "2024-03-05" << HAlign::Unset;
        QTest::newRow("iso date cell") << QByteArray("<c r=\"A1\" s=\"2\" t=\"d\"><v>2024-03-05T00:00:00</v></c>") << "2024-03-05" << HAlign::Unset;
        QTest::newRow("right aligned general") << QByteArray("<c r=\"A1\" s=\"3\"><v>12.50</v></c>") << "12.5" << HAlign::Right;
        QTest::newRow("style index out of range") << QByteArray("<c r=\"A1\" s=\"99\"><v>7</v></c>") << "7" << HAlign::Unset;
        QTest::newRow("value not a number") << QByteArray("<c r=\"A1\"><v>abc</v></c>") << "abc" << HAlign::Unset;
    }
    void xlsxCells()
    {
        QFETCH(QByteArray, cells);
        QFETCH(QString, text);
        QFETCH(Workbook::HAlign, align);
        const auto r = readPackage(package("<row r=\"1\">" + cells + "</row>"));
        QCOMPARE(r.error, Error::None);
        QCOMPARE(r.sheet.rowCount, 1);
        QCOMPARE(r.sheet.columnCount, 1);
        QCOMPARE(r.sheet.at(0, 0).text, text);
        QCOMPARE(r.sheet.at(0, 0).align, align);
    }

    // A number cell keeps, beside what it shows, the number it stores where that is another
    // (an amount shown rounded must not be imported as shown without a word).
    void xlsxStoredValue_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("value");
        QTest::newRow("1234.5 shown without decimals") << QByteArray("<c r=\"A1\" s=\"4\"><v>1234.5</v></c>") << "1,235" << "1235" << "1234.5";
        QTest::newRow("1234 shown so") << QByteArray("<c r=\"A1\" s=\"4\"><v>1234</v></c>") << "1,234" << "1234" << "";
        QTest::newRow("0.1 + 0.2 shown with two decimals")
            << QByteArray("<c r=\"A1\" s=\"1\"><v>0.30000000000000004</v></c>") << "0.30" << "0.3" << "";
        QTest::newRow("12.5 shown with two decimals") << QByteArray("<c r=\"A1\" s=\"1\"><v>12.5</v></c>") << "12.50" << "12.5" << "";
        QTest::newRow("General of 11 digits") << QByteArray("<c r=\"A1\"><v>1234.56789</v></c>") << "1234.56789" << "1234.56789" << "";
        QTest::newRow("text") << QByteArray("<c r=\"A1\" t=\"s\"><v>0</v></c>") << "plain" << "" << "";
    }
    void xlsxStoredValue()
    {
        QFETCH(QByteArray, cell);
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QFETCH(QString, value);
        const auto r = readPackage(package("<row r=\"1\">" + cell + "</row>"));
        QVERIFY2(r.error == Error::None, qPrintable(r.detail));
        QCOMPARE(r.sheet.at(0, 0).text, text);
        QCOMPARE(r.sheet.at(0, 0).plain, plain);
        QCOMPARE(r.sheet.at(0, 0).value, value);
    }

    void xlsxRange()
    {
        // rows and cells without references follow their neighbours; the range is what the
        // cells span, not what the dimension element claims
        const auto r = readPackage(package("<row r=\"2\"><c r=\"B2\"><v>1</v></c><c><v>2</v></c></row>"
                                           "<row><c r=\"D3\" s=\"1\"/></row>"));
        QCOMPARE(r.error, Error::None);
        QCOMPARE(dump(r.sheet), QStringLiteral("2,2 2x3\n1/0|2/0|/0\n/0|/0|/2"));

        const auto empty = readPackage(package(""));
        QCOMPARE(empty.error, Error::None);
        QCOMPARE(dump(empty.sheet), QStringLiteral("1,1 1x1\n/0"));
    }

    // Only the workbook's own workbookPr tells the date system: current programs write
    // extension elements of the same local name beside it (inside extLst), which say nothing of
    // it, and an element of another namespace never counts.
    void xlsxDate1904_data()
    {
        QTest::addColumn<QByteArray>("workbookPr");
        QTest::addColumn<QString>("date");
        const QByteArray x14("<ext uri=\"{79F54976-1DA5-4618-B147-4CDE4B953A38}\" "
                             "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">");
        const QByteArray x15("<ext uri=\"{140A7094-0E35-4892-8432-C4D2E57EDEB5}\" "
                             "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\">");
        QTest::newRow("1904") << QByteArray("<workbookPr date1904=\"1\"/>") << "2016-01-01";
        QTest::newRow("1900") << QByteArray("<workbookPr/>") << "2011-12-31";
        QTest::newRow("1904, then an x15 extension")
            << "<workbookPr date1904=\"1\"/><extLst>" + x15 + "<x15:workbookPr chartTrackingRefBase=\"1\"/></ext></extLst>"
            << "2016-01-01";
        QTest::newRow("1904, then an x14 extension")
            << "<workbookPr date1904=\"true\"/><extLst>" + x14 + "<x14:workbookPr/></ext></extLst>" << "2016-01-01";
        QTest::newRow("1900, an extension naming 1904")
            << "<workbookPr/><extLst>" + x15 + "<x15:workbookPr date1904=\"1\"/></ext></extLst>" << "2011-12-31";
        QTest::newRow("1904 in the strict namespace")
            << QByteArray("<s:workbookPr xmlns:s=\"http://purl.oclc.org/ooxml/spreadsheetml/main\" date1904=\"1\"/>")
            << "2016-01-01";
    }
    void xlsxDate1904()
    {
        QFETCH(QByteArray, workbookPr);
        QFETCH(QString, date);
        const auto r = readPackage(package("<row r=\"1\"><c r=\"A1\" s=\"2\"><v>40908</v></c></row>", workbookPr));
        QVERIFY2(r.error == Error::None, qPrintable(r.detail));
        QCOMPARE(r.sheet.at(0, 0).text, date);
        QCOMPARE(r.sheet.at(0, 0).plain, date);
    }

    // A shared strings part that the relationships name and the package lacks: read when no
    // cell uses a shared string (programs leave such a relationship behind); a cell that uses
    // one is refused, named.
    void xlsxMissingSharedStrings()
    {
        Parts p = package("<row r=\"1\"><c r=\"A1\"><v>12</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>房产</t></is></c></row>");
        p.remove(QStringLiteral("xl/sharedStrings.xml"));
        const auto r = readPackage(p);
        QVERIFY2(r.error == Error::None, qPrintable(r.detail));
        QCOMPARE(dump(r.sheet), QStringLiteral("1,1 1x2\n12/0|房产/0"));

        p.insert(QStringLiteral("xl/worksheets/data.xml"),
                 "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>12</v></c><c r=\"C1\" t=\"s\"><v>0</v></c></row>"
                 "</sheetData></worksheet>");
        const auto used = readPackage(p);
        QCOMPARE(used.error, Error::CannotOpenFile);
        QVERIFY2(used.detail.contains(QStringLiteral("cell C1 names shared string \"0\"")), qPrintable(used.detail));
    }

    // The same cells written as .xlsx (with the extension elements current programs write) and
    // as .xls, in either date system: booleans, every error value, a date, a number shown with
    // two decimals, a text. Both formats read the same, in this process and through the helper
    // process, and the booleans and error values are texts, never numbers.
    void generatedBooksAgree_data()
    {
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<double>("serial");   // of 2016-01-01 in that system
        QTest::newRow("1900 dates") << false << 42370.0;
        QTest::newRow("1904 dates") << true << 40908.0;
    }
    void generatedBooksAgree()
    {
        QFETCH(bool, date1904);
        QFETCH(double, serial);
        using namespace SmallBook;
        QList<Cell> titles{text("日期"), text("真"), text("假"), text("数"), text("文本")};
        QList<Cell> values{number(serial, 14), boolean(true), boolean(false), number(12.5, 2), text("房产")};
        QStringList expected{"2016-01-01|", "TRUE|", "FALSE|", "12.50|12.5", "房产|"};
        for (const QString &e : errorValues()) {
            titles << text(e);
            values << error(e);
            expected << e + QLatin1Char('|');
        }
        QTemporaryDir dir;
        QStringList read;   // what each format gives, in this process and through the helper
        for (const char *ext : {"xlsx", "xls"}) {
            const QString file = dir.filePath(QStringLiteral("book.") + QLatin1String(ext));
            QVERIFY(SmallBook::write(file, {titles, values}, date1904));
            for (const Workbook::Result &r : {Workbook::readSheet(file), Workbook::WorkbookProcess::read(file)}) {
                QVERIFY2(r.error == Error::None, qPrintable(r.detail));
                QCOMPARE(r.sheet.rowCount, 2);
                QStringList cells;
                for (int c = 0; c < r.sheet.columnCount; ++c) {
                    const Workbook::Cell &cell = r.sheet.at(1, c);
                    cells << cell.text + QLatin1Char('|') + cell.plain + QLatin1Char('|') + cell.value;
                    // (the date's looks are those of the built-in format; its plain value is the date)
                    QCOMPARE(c == 0 ? cell.plain + QLatin1Char('|') : cell.text + QLatin1Char('|') + cell.plain,
                             expected.at(c));
                }
                read << QLatin1String(ext) + QLatin1Char(' ') + cells.join(QLatin1Char(' '));
            }
        }
        for (int i = 1; i < read.size(); ++i)
            QCOMPARE(read.at(i).section(QLatin1Char(' '), 1), read.at(0).section(QLatin1Char(' '), 1));
    }

    void xlsxRefused_data()
    {
        QTest::addColumn<QByteArray>("rows");
        // (a range beyond the cells read: platform.workbooklimits, overTheCellLimit)
        QTest::newRow("row beyond the sheet") << QByteArray("<row r=\"1048577\"><c><v>1</v></c></row>");
        QTest::newRow("column beyond the sheet") << QByteArray("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>");
        QTest::newRow("bad reference") << QByteArray("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>");
        QTest::newRow("broken xml") << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</c></row>");
        // A whole number of the sheet (a style, a row, a shared string) is one as XML Schema
        // writes it, or the sheet is refused: read another way it would change a cell's style,
        // its row or its text without a word.
        QTest::newRow("shared string out of range") << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>");
        QTest::newRow("no-break space in a style") << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"1\xC2\xA0\"><v>7</v></c></row>");
        QTest::newRow("ideographic space in a row number") << QByteArray("<row r=\"\xE3\x80\x80" "1\"><c><v>7</v></c></row>");
        QTest::newRow("no-break space in a shared string index") << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>\xC2\xA0" "0</v></c></row>");
        QTest::newRow("style that is no number") << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"x\"><v>7</v></c></row>");
        // Limits: nesting, one cell's text, the text of the whole sheet.
        QTest::newRow("deep nesting") << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><x>").repeated(1)
                                             + QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000)
                                             + QByteArray("</x>");
        QTest::newRow("one long cell") << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>")
                                              + QByteArray(32768, 'x') + QByteArray("</t></is></c></row>");
        QByteArray many("<row r=\"1\">");
        for (int c = 0; c < 2100; ++c)
            many += "<c t=\"inlineStr\"><is><t>" + QByteArray(32000, 'y') + "</t></is></c>";
        QTest::newRow("sheet text beyond the limit") << many + "</row>";
        // One text, tag, comment … beyond a megabyte is stopped in the bytes, before the XML
        // reader holds it whole.
        const QByteArray mb1(1048577, 'm');
        QTest::newRow("text between rows beyond a megabyte") << "<row r=\"1\"/>" + QByteArray(1048577, ' ') + "<row r=\"2\"/>";
        QTest::newRow("long attribute value") << "<row r=\"1\" x=\"" + mb1 + "\"/>";
        QTest::newRow("long comment") << "<!--" + mb1 + "-->";
        QTest::newRow("long processing instruction") << "<?x " + mb1 + "?>";
        QTest::newRow("long CDATA section in a cell")
            << "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA[" + mb1 + "]]></t></is></c></row>";
    }
    void xlsxRefused()
    {
        QFETCH(QByteArray, rows);
        const auto r = readPackage(package(rows));
        QCOMPARE(r.error, Error::CannotOpenFile);
        QCOMPARE(r.sheet.cells.size(), 1);
    }

    // The lists a workbook declares are counted before an entry is stored: right at the bound
    // the workbook reads, one entry more and it is refused.
    void xlsxEntryBounds_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("inHead");         // entries the head holds
        QTest::addColumn<QByteArray>("entry");   // "#" becomes the entry's number
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("bound");
        QTest::newRow("shared strings") << "xl/sharedStrings.xml" << QByteArray("<sst><si><t>plain</t></si>") << 1
                                        << QByteArray("<si/>") << QByteArray("</sst>") << 2000000;
        QTest::newRow("worksheets")
            << "xl/workbook.xml"
            << QByteArray("<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                          "<sheet name=\"Data\" r:id=\"rId1\"/>")
            << 1 << QByteArray("<sheet name=\"S#\" r:id=\"x#\"/>") << QByteArray("</sheets></workbook>") << 65536;
        QTest::newRow("relationships")
            << "xl/_rels/workbook.xml.rels"
            << QByteArray("<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"/xl/worksheets/data.xml\"/>"
                          "<Relationship Id=\"rId3\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>")
            << 2 << QByteArray("<Relationship Id=\"x#\" Type=\"x/other\" Target=\"o#.xml\"/>") << QByteArray("</Relationships>") << 65536;
        QTest::newRow("number formats") << "xl/styles.xml" << QByteArray("<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"0\"/>")
                                        << 1 << QByteArray("<numFmt numFmtId=\"20000#\" formatCode=\"0\"/>")
                                        << QByteArray("</numFmts></styleSheet>") << 65536;
        QTest::newRow("cell formats") << "xl/styles.xml" << QByteArray("<styleSheet><cellXfs><xf numFmtId=\"0\"/>")
                                      << 1 << QByteArray("<xf numFmtId=\"0\"/>") << QByteArray("</cellXfs></styleSheet>") << 65536;
    }
    void xlsxEntryBounds()
    {
        QFETCH(QString, part);
        QFETCH(QByteArray, head);
        QFETCH(int, inHead);
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, tail);
        QFETCH(int, bound);
        const int hash = entry.indexOf('#');
        QByteArray text = head;
        for (int i = inHead; i < bound; ++i)
            text += hash < 0 ? entry : entry.left(hash) + QByteArray::number(i) + entry.mid(hash + 1).replace('#', QByteArray::number(i));
        Parts p = package("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
        p.insert(part, text + tail);
        const auto atBound = readPackage(p);
        QCOMPARE(atBound.error, Error::None);
        QCOMPARE(atBound.sheet.at(0, 0).text, QStringLiteral("plain"));

        p.insert(part, text + entry.replace('#', "0") + tail);
        const auto beyond = readPackage(p);
        QCOMPARE(beyond.error, Error::CannotOpenFile);
        QVERIFY2(beyond.detail.contains(QStringLiteral("more than %1").arg(bound)), qPrintable(beyond.detail));
    }

    void xlsxEntityDeclarationsRefused()
    {
        Parts p = package("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
        p.insert(QStringLiteral("xl/sharedStrings.xml"),
                 "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
                 "<sst><si><t>&b;</t></si></sst>");
        QCOMPARE(readPackage(p).error, Error::CannotOpenFile);
    }

    // Right at the limits the sheet reads: nesting in comments, CDATA and quoted values does not
    // count, and a cell of 32767 characters is whole.
    void xlsxWithinLimits()
    {
        const QByteArray rows = QByteArray("<!-- <a><a><a> -->") + "<row r=\"1\" x=\">>>\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
                                + QByteArray(32767, 'z') + "</t></is></c></row>";
        const auto r = readPackage(package(rows));
        QCOMPARE(r.error, Error::None);
        QCOMPARE(r.sheet.at(0, 0).text.size(), 32767);

        // a megabyte between two rows, and in one attribute value
        const auto wide = readPackage(package("<row r=\"1\"/>" + QByteArray(1048576, ' ') + "<row r=\"2\" x=\""
                                              + QByteArray(1048576 - 17, 'x') + "\"><c r=\"A2\"><v>1</v></c></row>"));
        QCOMPARE(wide.error, Error::None);
        QCOMPARE(wide.sheet.at(0, 0).text, QStringLiteral("1"));
    }

    // Each part is read once, whatever the relationships say: a part named again (in other
    // letters too) reads as before, two parts of one kind or a part named as two kinds are a
    // damaged workbook.
    void xlsxPartsReadOnce_data()
    {
        QTest::addColumn<QByteArray>("relationships");
        QTest::addColumn<QString>("refused");   // a part of the reason; empty: read
        const QByteArray type("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
        auto rel = [&type](const char *id, const char *kind, const char *target) {
            return "<Relationship Id=\"" + QByteArray(id) + "\" Type=\"" + type + kind + "\" Target=\"" + target + "\"/>";
        };
        const QByteArray sheet = rel("rId1", "worksheet", "/xl/worksheets/data.xml");
        QTest::newRow("strings and styles named again")
            << sheet + rel("s1", "styles", "styles.xml") + rel("s2", "styles", "/xl/styles.xml") + rel("t1", "sharedStrings", "sharedStrings.xml")
                   + rel("t2", "sharedStrings", "SharedStrings.XML") + rel("t3", "sharedStrings", "./sharedStrings.xml")
            << QString();
        QTest::newRow("two shared strings parts")
            << sheet + rel("s1", "styles", "styles.xml") + rel("t1", "sharedStrings", "sharedStrings.xml")
                   + rel("t2", "sharedStrings", "styles.xml")
            << "more than one shared strings part";
        QTest::newRow("two styles parts")
            << sheet + rel("s1", "styles", "styles.xml") + rel("s2", "styles", "sharedStrings.xml")
            << "more than one styles part";
        QTest::newRow("the worksheet is the styles part")
            << rel("rId1", "worksheet", "styles.xml") + rel("s1", "styles", "styles.xml")
            << "part xl/styles.xml is named more than once";
    }
    void xlsxPartsReadOnce()
    {
        QFETCH(QByteArray, relationships);
        QFETCH(QString, refused);
        Parts p = package("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>3</v></c></row>");
        p.insert(QStringLiteral("xl/_rels/workbook.xml.rels"), "<Relationships>" + relationships + "</Relationships>");
        const auto r = readPackage(p);
        if (refused.isEmpty()) {
            QCOMPARE(r.error, Error::None);
            QCOMPARE(dump(r.sheet), QStringLiteral("1,1 1x2\nplain/0|3.00/2"));
        } else {
            QCOMPARE(r.error, Error::CannotOpenFile);
            QVERIFY2(r.detail.contains(refused), qPrintable(r.detail));
        }
    }

    // Parts in another encoding than UTF-8 read as the same parts in UTF-8 do.
    void xlsxPartsInUtf16()
    {
        const QByteArray rows("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" s=\"1\"><v>3</v></c>"
                              "<c r=\"C1\" t=\"inlineStr\"><is><t>房产&amp;客户</t></is></c></row>");
        const Parts utf8 = package(rows);
        Parts utf16 = utf8;
        for (const QString &part : {QStringLiteral("xl/worksheets/data.xml"), QStringLiteral("xl/sharedStrings.xml")}) {
            const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + QString::fromUtf8(utf8.value(part));
            QByteArray bytes("\xFF\xFE");
            bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            utf16.insert(part, bytes);
        }
        const auto expected = readPackage(utf8);
        QCOMPARE(expected.error, Error::None);
        QCOMPARE(dump(expected.sheet), QStringLiteral("1,1 1x3\nrich/0|3.00/2|房产&客户/0"));
        const auto r = readPackage(utf16);
        QVERIFY2(r.error == Error::None, qPrintable(r.detail));
        QCOMPARE(dump(r.sheet), dump(expected.sheet));
    }

    void xlsxSheetByName()
    {
        const Parts p = package("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
        QByteArray data = zipOf(p);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(Workbook::readXlsx(&buffer, QStringLiteral("data")).error, Error::None);
        QCOMPARE(Workbook::readXlsx(&buffer, QStringLiteral("Chart")).error, Error::CannotOpenSheet);

        Parts noSheets = p;
        noSheets.insert(QStringLiteral("xl/workbook.xml"), "<workbook><sheets/></workbook>");
        QCOMPARE(readPackage(noSheets).error, Error::CannotOpenSheet);

        Parts noWorkbook = p;
        noWorkbook.remove(QStringLiteral("xl/workbook.xml"));
        QCOMPARE(readPackage(noWorkbook).error, Error::CannotOpenFile);
    }
};

VARNEK_TEST_MAIN(TestWorkbook)
#include "tst_workbook.moc"
