#include "smallbook.h"

#include "biffwriter.h"
#include "zipparts.h"

#include <QLocale>

#include <algorithm>

namespace SmallBook {
namespace {

const QList<QPair<QString, quint8>> kErrors = {{"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
                                               {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A}};

QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// "C3" of the 0-based row 2, column 2.
QByteArray cellName(int row, int column)
{
    QByteArray letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(char('A' + (c - 1) % 26));
    return letters + QByteArray::number(row + 1);
}

// The number formats the rows use, General first: a cell's format is its index here.
QList<int> formatsOf(const Rows &rows)
{
    QList<int> formats{0};
    for (const auto &row : rows)
        for (const Cell &c : row)
            if (c.kind == Cell::Number && !formats.contains(c.format))
                formats << c.format;
    return formats;
}

bool writeXlsx(const QString &path, const Rows &rows, bool date1904)
{
    const QList<int> formats = formatsOf(rows);
    QByteArray xfs;
    for (int f : formats)
        xfs += "<xf numFmtId=\"" + QByteArray::number(f) + "\" applyNumberFormat=\"1\"/>";
    QByteArray sheet;
    for (int r = 0; r < rows.size(); ++r) {
        sheet += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const Cell &cell = rows.at(r).at(c);
            const QByteArray ref = "<c r=\"" + cellName(r, c) + "\"";
            switch (cell.kind) {
            case Cell::Empty:
                break;
            case Cell::Text:
                sheet += ref + " t=\"inlineStr\"><is><t>" + escaped(cell.text) + "</t></is></c>";
                break;
            case Cell::Number:
                sheet += ref + " s=\"" + QByteArray::number(formats.indexOf(cell.format)) + "\"><v>"
                         + QByteArray::number(cell.number, 'g', QLocale::FloatingPointShortest) + "</v></c>";
                break;
            case Cell::Boolean:
                sheet += ref + " t=\"b\"><v>" + QByteArray(cell.number != 0 ? "1" : "0") + "</v></c>";
                break;
            case Cell::Error:
                sheet += ref + " t=\"e\"><v>" + escaped(cell.text) + "</v></c>";
                break;
            }
        }
        sheet += "</row>";
    }
    const QByteArray main("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    const QByteArray rel("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
    return writeZipParts(
        path,
        {{"_rels/.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml",
          "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel.left(rel.size() - 1) + "\">"
          "<workbookPr" + QByteArray(date1904 ? " date1904=\"1\"" : "") + " defaultThemeVersion=\"166925\"/>"
          "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
          "<extLst><ext uri=\"{79F54976-1DA5-4618-B147-4CDE4B953A38}\" "
          "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:workbookPr/></ext>"
          "<ext uri=\"{140A7094-0E35-4892-8432-C4D2E57EDEB5}\" "
          "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\">"
          "<x15:workbookPr chartTrackingRefBase=\"1\"/></ext></extLst></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"" + rel + "styles\" Target=\"styles.xml\"/></Relationships>"},
         {"xl/styles.xml", "<styleSheet xmlns=\"" + main + "\"><cellXfs>" + xfs + "</cellXfs></styleSheet>"},
         {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\"><sheetData>" + sheet + "</sheetData></worksheet>"}});
}

bool writeXls(const QString &path, const Rows &rows, bool date1904)
{
    // The writer's cell formats end with the default one (15); more follow from 16 on.
    const QList<int> formats = formatsOf(rows);
    QByteArray globals;
    for (int i = 1; i < formats.size(); ++i)
        globals += Biff::cellFormat(quint16(formats.at(i)));
    if (date1904)
        globals += Biff::date1904();
    globals += Biff::record(0x00FC, QByteArray(8, '\0'));   // no shared strings
    QByteArray cells;
    int columns = 1;
    for (int r = 0; r < rows.size(); ++r) {
        columns = qMax(columns, int(rows.at(r).size()));
        for (int c = 0; c < rows.at(r).size(); ++c) {
            const Cell &cell = rows.at(r).at(c);
            switch (cell.kind) {
            case Cell::Empty:
                break;
            case Cell::Text:
                cells += Biff::label(r, c, cell.text);
                break;
            case Cell::Number: {
                const int i = formats.indexOf(cell.format);
                cells += Biff::number(r, c, cell.number, quint16(i == 0 ? 15 : 15 + i));
                break;
            }
            case Cell::Boolean:
                cells += Biff::boolErr(r, c, cell.number != 0 ? 1 : 0, false);
                break;
            case Cell::Error: {
                const auto known = std::find_if(kErrors.cbegin(), kErrors.cend(),
                                                [&cell](const QPair<QString, quint8> &e) { return e.first == cell.text; });
                if (known == kErrors.cend())
                    return false;
                cells += Biff::boolErr(r, c, known->second, true);
                break;
            }
            }
        }
    }
    QByteArray stream = Biff::workbookStream(globals, qMax(1, int(rows.size())), columns, cells);
    // The writer keeps no mini stream: a stream shorter than its cutoff (4096 bytes) is padded
    // after its last record to that length.
    if (stream.size() < 4096)
        stream += QByteArray(4096 - stream.size(), '\0');
    return Biff::writeCompoundFile(path, stream);
}

} // namespace

Cell text(const QString &text)
{
    Cell c;
    c.kind = Cell::Text;
    c.text = text;
    return c;
}

Cell number(double value, int format)
{
    Cell c;
    c.kind = Cell::Number;
    c.number = value;
    c.format = format;
    return c;
}

Cell boolean(bool value)
{
    Cell c;
    c.kind = Cell::Boolean;
    c.number = value ? 1 : 0;
    return c;
}

Cell error(const QString &value)
{
    Cell c;
    c.kind = Cell::Error;
    c.text = value;
    return c;
}

QStringList errorValues()
{
    QStringList values;
    for (const auto &e : kErrors)
        values << e.first;
    return values;
}

bool write(const QString &path, const Rows &rows, bool date1904)
{
    return path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive) ? writeXls(path, rows, date1904)
                                                                       : writeXlsx(path, rows, date1904);
}

} // namespace SmallBook
