#include "xlsxwriter.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QDate>
#include <QDateTime>
#include <QHash>

namespace XlsxWriter {

namespace {

QString columnName(int column)   // 0 -> A, 25 -> Z, 26 -> AA
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar('A' + (c - 1) % 26));
    return name;
}

bool addPart(QuaZip &zip, const QString &name, const QByteArray &data, QString *error)
{
    QuaZipNewInfo info(name);
    info.dateTime = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, 6) || file.write(data) != data.size()) {
        *error = QStringLiteral("cannot write part %1 (zip error %2)").arg(name).arg(file.getZipError());
        return false;
    }
    file.close();
    if (file.getZipError() != ZIP_OK) {
        *error = QStringLiteral("cannot close part %1 (zip error %2)").arg(name).arg(file.getZipError());
        return false;
    }
    return true;
}

const char *const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

} // namespace

bool write(const QString &fileName, const QString &sheetName, const QList<Row> &rows, QString *error, Style style)
{
    const bool other = style == Style::Other;
    QStringList strings;
    QHash<QString, int> stringIndex;
    int stringRefs = 0;
    QByteArray sheet;
    sheet.reserve(rows.size() * 256);
    sheet += kXmlHead;
    sheet += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>";
    const QDate epoch(1899, 12, 30);
    for (int r = 0; r < rows.size(); ++r) {
        const QByteArray rowNo = QByteArray::number(r + 1);
        sheet += "<row r=\"" + rowNo + "\">";
        const Row &row = rows.at(r);
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &v = row.at(c);
            if (v.isNull())
                continue;
            const QByteArray ref = columnName(c).toLatin1() + rowNo;
            const bool asText = v.type() == QVariant::String || (other && (v.type() == QVariant::Int || v.type() == QVariant::LongLong));
            switch (asText ? QVariant::String : v.type()) {
            case QVariant::String: {
                const QString text = v.toString();
                if (text.isEmpty())
                    break;
                auto it = stringIndex.find(text);
                if (it == stringIndex.end()) {
                    it = stringIndex.insert(text, strings.size());
                    strings << text;
                }
                ++stringRefs;
                sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(it.value()) + "</v></c>";
                break;
            }
            case QVariant::Date:
                sheet += "<c r=\"" + ref + (other ? "\" s=\"3\"><v>" : "\" s=\"1\"><v>")
                         + QByteArray::number(epoch.daysTo(v.toDate())) + "</v></c>";
                break;
            case QVariant::Double:
                sheet += "<c r=\"" + ref + (other ? "\" s=\"2\"><v>" : "\"><v>") + QByteArray::number(v.toDouble(), 'g', 15)
                         + "</v></c>";
                break;
            default:
                sheet += "<c r=\"" + ref + "\"><v>" + QByteArray::number(v.toLongLong()) + "</v></c>";
                break;
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";

    QByteArray shared = kXmlHead;
    shared += "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
              + QByteArray::number(stringRefs) + "\" uniqueCount=\"" + QByteArray::number(strings.size()) + "\">";
    for (const QString &s : qAsConst(strings))
        shared += "<si><t>" + s.toHtmlEscaped().toUtf8() + "</t></si>";
    shared += "</sst>";

    const QByteArray contentTypes = QByteArray(kXmlHead)
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
          "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
          "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
          "</Types>";
    const QByteArray rootRels = QByteArray(kXmlHead)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
          "</Relationships>";
    const QByteArray workbook = QByteArray(kXmlHead)
        + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
          "<sheet name=\"" + sheetName.toHtmlEscaped().toUtf8() + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray workbookRels = QByteArray(kXmlHead)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
          "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
          "</Relationships>";
    // Cell format 0 is the default; 1 shows a date with the built-in short date format (14);
    // 2 and 3 are another program's: "#,##0.00" (built in, 4) and "yyyy-mm-dd".
    const QByteArray styles = QByteArray(kXmlHead)
        + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
          "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\"/></numFmts>"
          "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
          "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
          "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
          "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
          "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
          "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
          "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
          "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
          "</styleSheet>";

    QuaZip zip(fileName);
    if (!zip.open(QuaZip::mdCreate)) {
        *error = QStringLiteral("cannot create %1 (zip error %2)").arg(fileName).arg(zip.getZipError());
        return false;
    }
    const bool ok = addPart(zip, QStringLiteral("[Content_Types].xml"), contentTypes, error)
                    && addPart(zip, QStringLiteral("_rels/.rels"), rootRels, error)
                    && addPart(zip, QStringLiteral("xl/workbook.xml"), workbook, error)
                    && addPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels, error)
                    && addPart(zip, QStringLiteral("xl/styles.xml"), styles, error)
                    && addPart(zip, QStringLiteral("xl/sharedStrings.xml"), shared, error)
                    && addPart(zip, QStringLiteral("xl/worksheets/sheet1.xml"), sheet, error);
    zip.close();
    if (ok && zip.getZipError() != ZIP_OK) {
        *error = QStringLiteral("cannot finish %1 (zip error %2)").arg(fileName).arg(zip.getZipError());
        return false;
    }
    return ok;
}

} // namespace XlsxWriter
