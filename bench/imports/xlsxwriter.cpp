/*
 * Builds a one-sheet spreadsheet workbook from rows of QVariant values and packs it as a zip
 * archive of XML parts. Each part is assembled in memory as UTF-8 bytes, and zipParts writes the
 * finished parts in the listed order, one deflated entry at a time. write either delegates to
 * writeFormatted or builds the plain layout itself. Both paths keep strings in a deduplicated
 * shared-string table and write dates as whole-day counts. writeFormatted also generates large
 * style lists and a styled sheet with titles, bands, merges and rules. Any failure returns false
 * with a message in *error.
 */
#include "xlsxwriter.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QDate>
#include <QDateTime>
#include <QHash>

namespace XlsxWriter {

namespace {

// Builds a bijective base-26 name with no zero digit: each pass takes (c - 1) % 26 as the last
// letter and divides the rest. Example: column 27 gives c = 28, so the letter is B; then c = 1, so
// A is prepended, giving "AB".
QString columnName(int column)   // 0 -> A, 25 -> Z, 26 -> AA
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar('A' + (c - 1) % 26));
    return name;
}

// Adds one named entry to an archive that is already open for creation. Returns false with a
// message in *error if open, write, or close fails.
bool addPart(QuaZip &zip, const QString &name, const QByteArray &data, QString *error)
{
    QuaZipNewInfo info(name);
    // A fixed timestamp makes the entry times independent of when the writer runs.
    info.dateTime = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    QuaZipFile file(&zip);
    // Opens the entry with no password, deflate and level 6. A short write counts as a failure, as
    // does a failed open.
    if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, 6) || file.write(data) != data.size()) {
        *error = QStringLiteral("cannot write part %1 (zip error %2)").arg(name).arg(file.getZipError());
        return false;
    }
    file.close();
    // Close finishes the compressed entry, so its error has to be checked separately from the
    // write.
    if (file.getZipError() != ZIP_OK) {
        *error = QStringLiteral("cannot close part %1 (zip error %2)").arg(name).arg(file.getZipError());
        return false;
    }
    return true;
}

// This XML declaration begins every part that either writer produces.
const char *const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Creates fileName, or replaces it in create mode, and writes the parts in list order. It returns
// true only when every part and the final close succeed.
bool zipParts(const QString &fileName, const QList<QPair<QString, QByteArray>> &parts, QString *error)
{
    QuaZip zip(fileName);
    if (!zip.open(QuaZip::mdCreate)) {
        *error = QStringLiteral("cannot create %1 (zip error %2)").arg(fileName).arg(zip.getZipError());
        return false;
    }
    bool ok = true;
    // After the first failed part, the remaining parts are skipped, so *error keeps that part's
    // message. The archive is still closed.
    for (const auto &part : parts)
        if (ok)
            ok = addPart(zip, part.first, part.second, error);
    zip.close();
    // A close error is reported only if every part succeeded, so it never overwrites an earlier
    // message.
    if (ok && zip.getZipError() != ZIP_OK) {
        *error = QStringLiteral("cannot finish %1 (zip error %2)").arg(fileName).arg(zip.getZipError());
        return false;
    }
    return ok;
}

// Escapes &, <, > and " for XML and converts the result to UTF-8. The output is usable both in
// element text and inside double-quoted attributes.
QByteArray xmlText(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// ---- a formatted sheet ----

// The style sheet's lists: fonts, fills and borders of an office program's report, many more
// than its cells use.
QByteArray formattedFonts(int *count)
{
    const char *const names[] = {"宋体",    "微软雅黑", "等线", "Arial",
                                 "Calibri", "仿宋",     "黑体", "Times New Roman"};
    const char *const sizes[] = {"9", "10", "11", "12", "14"};
    const char *const colors[] = {"<color theme=\"1\"/>",
                                  "<color rgb=\"FF000000\"/>",
                                  "<color rgb=\"FFFF0000\"/>",
                                  "<color indexed=\"8\"/>",
                                  "<color theme=\"1\" tint=\"0.34998626667073579\"/>",
                                  "<color rgb=\"FF0070C0\"/>"};
    QByteArray fonts;
    int n = 0;
    // Writes 40 fonts by cycling through 8 names, 5 sizes and 6 colours. Bold, italic and
    // underline are set by index residues. Example: i = 11 gives size 10 (11 % 5 = 1, so bold),
    // colour index 5 and name index 3.
    for (int i = 0; i < 40; ++i, ++n) {
        fonts += "<font>";
        if (i % 5 == 1)
            fonts += "<b/>";
        if (i % 7 == 3)
            fonts += "<i/>";
        if (i % 11 == 4)
            fonts += "<u/>";
        fonts += QByteArray("<sz val=\"") + sizes[i % 5] + "\"/>" + colors[i % 6] + "<name val=\""
                 + names[i % 8] + "\"/><family val=\"" + (i % 8 < 3 || i % 8 > 4 ? "3" : "2") + "\"/>";
        // Name indices 0–2 and 5–7 get family 3 and charset 134, and indices 3 and 4 get family 2.
        // This mirrors the test on the family attribute above.
        if (i % 8 < 3 || i % 8 > 4)
            fonts += "<charset val=\"134\"/>";
        if (i % 4 == 0)
            fonts += "<scheme val=\"minor\"/>";
        fonts += "</font>";
    }
    *count = n;
    return fonts;
}

// Fills 0 and 1 carry no solid colour, so writeFormatted picks its banded fills from index 2
// upward. The count returned is 2 + 18 = 20.
QByteArray formattedFills(int *count)
{
    QByteArray fills =
        "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
    int n = 2;
    const char *const colors[] = {"FFDDEBF7", "FFFCE4D6", "FFE2EFDA", "FFFFF2CC", "FFD9E1F2", "FFEDEDED"};
    for (int i = 0; i < 18; ++i, ++n) {
        // Every third fill (i = 2, 5, 8, …) uses theme colour 4 + i % 6 with a tint. The rest take
        // an RGB value from the list.
        if (i % 3 == 2)
            fills += "<fill><patternFill patternType=\"solid\"><fgColor theme=\""
                     + QByteArray::number(4 + i % 6)
                     + "\" tint=\"0.79998168889431442\"/><bgColor indexed=\"64\"/></patternFill></fill>";
        else
            fills += QByteArray("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"") + colors[i % 6]
                     + "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    }
    *count = n;
    return fills;
}

// Border 0 has no lines, and 12 lined borders follow, making 13. The cell formats use only borders
// 1–12.
QByteArray formattedBorders(int *count)
{
    QByteArray borders = "<border><left/><right/><top/><bottom/><diagonal/></border>";
    int n = 1;
    const char *const kinds[] = {"thin", "hair", "dotted", "medium", "thin", "dashed"};
    for (int i = 0; i < 12; ++i, ++n) {
        // The same side markup is reused for left, right and top. Odd entries give the colour as
        // auto and even entries as indexed.
        const QByteArray side = QByteArray(" style=\"") + kinds[i % 6] + "\"><color "
                                + (i % 2 ? "auto=\"1\"" : "indexed=\"64\"") + "/>";
        borders += "<border><left" + side + "</left><right" + side + "</right><top" + side + "</top><bottom"
                   + (i % 4 == 3 ? QByteArray(" style=\"medium\"><color rgb=\"FF000000\"/>") : side)
                   + "</bottom><diagonal/></border>";
    }
    *count = n;
    return borders;
}

// A formatted sheet (Style::Formatted): see the header.
bool writeFormatted(const QString &fileName, const QString &sheetName, const QList<Row> &rows, QString *error,
                    const QStringList &numberFormats)
{
    // Row 0 holds the titles, and its size fixes the column count for the whole sheet. Data rows
    // that are shorter read as null for the missing columns.
    const int columns = rows.isEmpty() ? 0 : rows.first().size();
    // The number formats: those of the columns, three of dates, and some an office program
    // writes whatever its cells show.
    const QStringList dateFormats = {QStringLiteral("yyyy\"年\"m\"月\"d\"日\""), QStringLiteral("yyyy/m/d;@"),
                                     QStringLiteral("[$-804]yyyy\"年\"m\"月\"d\"日\";@")};
    // Each code here, plus the date formats and the caller's new non-empty codes, gets a custom
    // id. The ids run from 176 upward in list order.
    QStringList codes = {QStringLiteral("_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ "),
                         QStringLiteral("0.0%"),
                         QStringLiteral("#,##0_);[Red]\\(#,##0\\)"),
                         QStringLiteral("0.000_ "),
                         QStringLiteral("[$-804]aaaa;@"),
                         QStringLiteral("h:mm;@"),
                         QStringLiteral("\"¥\"#,##0.00;\"¥\"\\-#,##0.00")};
    codes += dateFormats;
    // Caller codes that are empty or already listed are skipped, so no code gets two ids.
    // numberFormats is indexed by column.
    for (const QString &f : numberFormats)
        if (!f.isEmpty() && !codes.contains(f))
            codes << f;
    QHash<QString, int> formatId;
    QByteArray numFmts;
    for (int i = 0; i < codes.size(); ++i) {
        // Example: with no caller codes there are 10 codes with ids 176–185, and the three date
        // formats take 183–185. A caller code "0.00" would then become 186.
        formatId.insert(codes.at(i), 176 + i);
        numFmts += "<numFmt numFmtId=\"" + QByteArray::number(176 + i) + "\" formatCode=\""
                   + xmlText(codes.at(i)) + "\"/>";
    }
    int fontCount = 0, fillCount = 0, borderCount = 0;
    const QByteArray fonts = formattedFonts(&fontCount);
    const QByteArray fills = formattedFills(&fillCount);
    const QByteArray borders = formattedBorders(&borderCount);

    // The cell formats: 0 the default; then per column and band of rows one for its numbers or
    // texts (a date column one per date format); then the titles'; then unused ones.
    QByteArray xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"><alignment "
                     "vertical=\"center\"/></xf>";
    int xfCount = 1;
    // Appends one cell format and returns its index, then advances xfCount. The index decides xfId
    // (xfCount % 3, one of the three cellStyleXfs). Every fifth index also gets an unlocked
    // protection element.
    auto addXf = [&](int numFmt, int font, int fill, int border, const char *horizontal, bool wrap) {
        xfs += "<xf numFmtId=\"" + QByteArray::number(numFmt) + "\" fontId=\"" + QByteArray::number(font)
               + "\" fillId=\"" + QByteArray::number(fill) + "\" borderId=\"" + QByteArray::number(border)
               + "\" xfId=\"" + QByteArray::number(xfCount % 3)
               + "\" applyNumberFormat=\"1\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\" "
                 "applyAlignment=\"1\""
               + (xfCount % 5 == 0 ? " applyProtection=\"1\"" : "") + "><alignment";
        if (horizontal)
            xfs += QByteArray(" horizontal=\"") + horizontal + "\"";
        xfs += QByteArray(" vertical=\"center\"") + (wrap ? " wrapText=\"1\"" : "") + "/>";
        if (xfCount % 5 == 0)
            xfs += "<protection locked=\"0\"/>";
        xfs += "</xf>";
        return xfCount++;
    };
    // what a column holds, from its first data row that holds anything
    enum Kind { Text, Number, Date };
    QVector<Kind> kinds(columns, Text);
    // A column's kind comes from its first non-null data value. Date stays Date and String means
    // Text, and any other type means Number. An all-null column stays Text, and an empty string
    // still counts as Text.
    for (int c = 0; c < columns; ++c)
        for (int r = 1; r < rows.size(); ++r) {
            const QVariant &v = rows.at(r).value(c);
            if (v.isNull())
                continue;
            kinds[c] = v.type() == QVariant::Date ? Date : v.type() == QVariant::String ? Text : Number;
            break;
        }
    // xf of (column, band, date format)
    QVector<int> cellXf(columns * 2 * dateFormats.size());
    // cellXf holds one slot per (column, band, date format). Slot (c * 2 + band) * 3 + d holds an
    // xf index. Example: c = 1, band = 1, d = 2 gives slot 11.
    for (int c = 0; c < columns; ++c)
        for (int band = 0; band < 2; ++band)
            for (int d = 0; d < dateFormats.size(); ++d) {
                // Font, fill and border are cycled from the column and band. Band 0 has fill 0 (no
                // colour), and band 1 has fill 2 + c % 18. Borders stay within 1–12.
                const int font = (c * 7 + band * 3) % fontCount;
                const int fill = band ? 2 + c % (fillCount - 2) : 0;
                const int border = 1 + (c + band) % (borderCount - 1);
                int numFmt = 49; // text
                // Text columns are aligned centre, left or default by c % 3. Numbers are forced
                // right, and dates centre.
                const char *horizontal = c % 3 == 0 ? "center" : c % 3 == 1 ? "left" : nullptr;
                if (kinds.at(c) == Number) {
                    // A number column uses its caller code's id when one is given. Otherwise it
                    // uses format 0. The lookup succeeds because every non-empty caller code was
                    // added to codes.
                    numFmt = numberFormats.value(c).isEmpty() ? 0 : formatId.value(numberFormats.at(c));
                    horizontal = "right";
                } else if (kinds.at(c) == Date) {
                    numFmt = formatId.value(dateFormats.at(d));
                    horizontal = "center";
                }
                // Only date columns need three distinct formats. Other columns copy slot d = 0
                // into slots 1 and 2, so each adds one xf per band.
                if (kinds.at(c) != Date && d > 0)
                    cellXf[(c * 2 + band) * dateFormats.size() + d] =
                        cellXf[(c * 2 + band) * dateFormats.size()];
                else
                    cellXf[(c * 2 + band) * dateFormats.size() + d] =
                        addXf(numFmt, font, fill, border, horizontal, c % 4 == 2);
            }
    // The title format is added after all column formats, and titles and their merged partner row
    // share it.
    const int titleXf = addXf(0, 1, 2, 4, "center", true);
    // These 160 formats are never referenced by a cell. Every third uses a custom id 176 + i %
    // codes.size(), and the others use ids below 50.
    for (int i = 0; i < 160; ++i)
        addXf(i % 3 == 0 ? 176 + i % codes.size() : i % 50, i % fontCount, i % fillCount, i % borderCount,
              i % 4 == 0   ? "center"
              : i % 4 == 1 ? "right"
                           : nullptr,
              i % 6 == 0);

    // Built only after the last addXf call, because cellXfs count must equal the final xfCount.
    // The three cellStyleXfs match the xfId values 0–2 that addXf writes. The two dxfs are the
    // ones the sheet's conditional formatting uses.
    const QByteArray styles =
        QByteArray(kXmlHead)
        + "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
          "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac "
          "x16r2 xr\" "
          "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
          "xmlns:x16r2=\"http://schemas.microsoft.com/office/spreadsheetml/2015/02/main\" "
          "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\">"
          "<numFmts count=\""
        + QByteArray::number(codes.size()) + "\">" + numFmts
        + "</numFmts>"
          "<fonts count=\""
        + QByteArray::number(fontCount) + "\" x14ac:knownFonts=\"1\">" + fonts
        + "</fonts>"
          "<fills count=\""
        + QByteArray::number(fillCount) + "\">" + fills
        + "</fills>"
          "<borders count=\""
        + QByteArray::number(borderCount) + "\">" + borders
        + "</borders>"
          "<cellStyleXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"><alignment "
          "vertical=\"center\"/></xf>"
          "<xf numFmtId=\"43\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyFont=\"0\" applyFill=\"0\" "
          "applyBorder=\"0\" applyAlignment=\"0\" applyProtection=\"0\"><alignment vertical=\"center\"/></xf>"
          "<xf numFmtId=\"9\" fontId=\"0\" fillId=\"0\" borderId=\"0\" applyFont=\"0\" applyFill=\"0\" "
          "applyBorder=\"0\" applyAlignment=\"0\" applyProtection=\"0\"><alignment "
          "vertical=\"center\"/></xf></cellStyleXfs>"
          "<cellXfs count=\""
        + QByteArray::number(xfCount) + "\">" + xfs
        + "</cellXfs>"
          "<cellStyles count=\"3\"><cellStyle name=\"常规\" xfId=\"0\" builtinId=\"0\"/><cellStyle "
          "name=\"千位分隔\" xfId=\"1\" builtinId=\"3\"/>"
          "<cellStyle name=\"百分比\" xfId=\"2\" builtinId=\"5\"/></cellStyles>"
          "<dxfs count=\"2\"><dxf><font><color rgb=\"FF9C0006\"/></font><fill><patternFill><bgColor "
          "rgb=\"FFFFC7CE\"/></patternFill></fill></dxf>"
          "<dxf><font><b/><color rgb=\"FF006100\"/></font><fill><patternFill><bgColor "
          "rgb=\"FFC6EFCE\"/></patternFill></fill></dxf></dxfs>"
          "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" "
          "defaultPivotStyle=\"PivotStyleLight16\"/>"
          "<colors><mruColors><color rgb=\"FF0070C0\"/><color rgb=\"FFFFFF00\"/></mruColors></colors>"
          "<extLst><ext uri=\"{EB79DEF2-80B8-43e5-95BD-54CBDDF9020C}\" "
          "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
          "<x14:slicerStyles defaultSlicerStyle=\"SlicerStyleLight1\"/></ext></extLst></styleSheet>";

    // The shared strings, in the order the cells name them; every seventh one in runs of two
    // fonts.
    QStringList strings;
    // Maps each distinct text to its position in strings.
    QHash<QString, int> stringIndex;
    int stringRefs = 0;
    // Counts every reference for the table's count attribute. It assigns a new index only on first
    // sight, so indices follow the order in which cells are written, titles first.
    auto stringOf = [&](const QString &text) {
        ++stringRefs;
        auto it = stringIndex.find(text);
        if (it == stringIndex.end()) {
            it = stringIndex.insert(text, strings.size());
            strings << text;
        }
        return it.value();
    };

    // The column letter and last row used by the dimension and the rule ranges. With zero columns,
    // the last column is still A.
    const QByteArray lastColumn = columnName(qMax(0, columns - 1)).toLatin1();
    // Data row r sits on sheet row r + 2 because the titles take rows 1 and 2. Example: 5 rows
    // (titles plus 4 data rows) fill rows 3–6, and 5 + 1 = 6.
    const QByteArray lastRow = QByteArray::number(rows.size() + 1);
    const QByteArray spans = "1:" + QByteArray::number(columns);
    QByteArray sheet;
    // Reserves an estimated 640 bytes per row to limit reallocation while the sheet grows.
    sheet.reserve(rows.size() * 640);
    sheet += kXmlHead;
    sheet +=
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac xr "
        "xr2 xr3\" "
        "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
        "xmlns:xr=\"http://schemas.microsoft.com/office/spreadsheetml/2014/revision\" "
        "xmlns:xr2=\"http://schemas.microsoft.com/office/spreadsheetml/2015/revision2\" "
        "xmlns:xr3=\"http://schemas.microsoft.com/office/spreadsheetml/2016/revision3\" "
        "xr:uid=\"{5F1C3A0E-2B7D-4C61-9E2A-7D3B1F0C8A11}\">"
        "<sheetPr><tabColor rgb=\"FF00B050\"/><pageSetUpPr fitToPage=\"1\"/></sheetPr>"
        "<dimension ref=\"A1:"
        + lastColumn + lastRow
        + "\"/>"
          "<sheetViews><sheetView tabSelected=\"1\" zoomScale=\"85\" zoomScaleNormal=\"85\" "
          "workbookViewId=\"0\">"
          "<pane xSplit=\"1\" ySplit=\"2\" topLeftCell=\"B3\" activePane=\"bottomRight\" state=\"frozen\"/>"
          "<selection pane=\"topRight\" activeCell=\"B1\" sqref=\"B1\"/><selection pane=\"bottomLeft\" "
          "activeCell=\"A3\" sqref=\"A3\"/>"
          "<selection pane=\"bottomRight\" activeCell=\"B3\" sqref=\"B3\"/></sheetView></sheetViews>"
          "<sheetFormatPr defaultColWidth=\"9\" defaultRowHeight=\"14.25\" x14ac:dyDescent=\"0.2\"/><cols>";
    // Each column's width is 8.625 + (c * 5) % 14, so c = 3 gives 9.625. The default style of each
    // column is its band-0 format.
    for (int c = 0; c < columns; ++c)
        sheet += "<col min=\"" + QByteArray::number(c + 1) + "\" max=\"" + QByteArray::number(c + 1)
                 + "\" width=\"" + QByteArray::number(8.625 + (c * 5) % 14, 'f', 3) + "\" style=\""
                 + QByteArray::number(cellXf.value(c * 2 * dateFormats.size())) + "\" customWidth=\"1\"/>";
    sheet += "</cols><sheetData>";
    // Dates are written as whole days since this epoch. Example: 1900-01-01 becomes 2.
    const QDate epoch(1899, 12, 30);
    // the titles, and the empty row each is merged with
    for (int r = 0; r < 2 && !rows.isEmpty(); ++r) {
        // Sheet row 1 holds the titles and row 2 holds empty title-styled cells. The two rows are
        // merged per column below.
        const QByteArray rowNo = QByteArray::number(r + 1);
        sheet += "<row r=\"" + rowNo + "\" spans=\"" + spans
                 + "\" ht=\"20.25\" customHeight=\"1\" x14ac:dyDescent=\"0.25\">";
        for (int c = 0; c < columns; ++c) {
            const QByteArray ref = columnName(c).toLatin1() + rowNo;
            const QString title = rows.first().at(c).toString();
            // A column with an empty title still gets a styled cell, so its borders and fill show.
            if (r == 0 && !title.isEmpty())
                sheet += "<c r=\"" + ref + "\" s=\"" + QByteArray::number(titleXf) + "\" t=\"s\"><v>"
                         + QByteArray::number(stringOf(title)) + "</v></c>";
            else
                sheet += "<c r=\"" + ref + "\" s=\"" + QByteArray::number(titleXf) + "\"/>";
        }
        sheet += "</row>";
    }
    // Rows 1 onward of rows are data, written two sheet rows lower.
    for (int r = 1; r < rows.size(); ++r) {
        const QByteArray rowNo = QByteArray::number(r + 2);
        // Bands alternate every three data rows: rows 1–3 are band 0, rows 4–6 band 1, and rows
        // 7–9 band 0 again.
        const int band = (r - 1) / 3 % 2;
        // The row's own style is column A's format for that band, at slot band * 3.
        sheet += "<row r=\"" + rowNo + "\" spans=\"" + spans + "\" s=\""
                 + QByteArray::number(cellXf.value(band * dateFormats.size()))
                 + "\" customFormat=\"1\" ht=\"18\" customHeight=\"1\" x14ac:dyDescent=\"0.25\">";
        const Row &row = rows.at(r);
        for (int c = 0; c < columns; ++c) {
            const QVariant &v = row.value(c);
            const QByteArray ref = columnName(c).toLatin1() + rowNo;
            // Date columns rotate through the three date formats as r % 3. Example: r = 1 uses
            // format 1, r = 2 format 2, and r = 3 format 0. Other columns hold the same xf in all
            // three slots.
            const QByteArray style =
                QByteArray::number(cellXf.at((c * 2 + band) * dateFormats.size() + r % dateFormats.size()));
            // Null values and empty strings, unlike in the plain layout, still get a cell. The
            // cell carries only a style, so the band formatting stays continuous.
            if (v.isNull() || (v.type() == QVariant::String && v.toString().isEmpty())) {
                sheet += "<c r=\"" + ref + "\" s=\"" + style + "\"/>"; // its borders and fill
                continue;
            }
            switch (v.type()) {
            case QVariant::String:
                sheet += "<c r=\"" + ref + "\" s=\"" + style + "\" t=\"s\"><v>"
                         + QByteArray::number(stringOf(v.toString())) + "</v></c>";
                break;
            // Stored as a serial day number. The cell's date format decides how it is shown.
            case QVariant::Date:
                sheet += "<c r=\"" + ref + "\" s=\"" + style + "\"><v>"
                         + QByteArray::number(epoch.daysTo(v.toDate())) + "</v></c>";
                break;
            // Up to 15 significant digits in the 'g' format.
            case QVariant::Double:
                sheet += "<c r=\"" + ref + "\" s=\"" + style + "\"><v>"
                         + QByteArray::number(v.toDouble(), 'g', 15) + "</v></c>";
                break;
            // Any other type is written as the integer that QVariant::toLongLong returns for it.
            default:
                sheet += "<c r=\"" + ref + "\" s=\"" + style + "\"><v>" + QByteArray::number(v.toLongLong())
                         + "</v></c>";
                break;
            }
        }
        sheet += "</row>";
    }
    // Each column's rows 1 and 2 are merged, so the merge count equals the column count.
    sheet += "</sheetData><mergeCells count=\"" + QByteArray::number(columns) + "\">";
    for (int c = 0; c < columns; ++c) {
        const QByteArray name = columnName(c).toLatin1();
        sheet += "<mergeCell ref=\"" + name + "1:" + name + "2\"/>";
    }
    // Values below 0 in the last column use dxf 0, and duplicate values in column A use dxf 1.
    // Column B gets a list validation over the data rows. Page setup and a footer with page codes
    // follow.
    sheet +=
        "</mergeCells>"
        "<conditionalFormatting sqref=\""
        + lastColumn + "3:" + lastColumn + lastRow
        + "\">"
          "<cfRule type=\"cellIs\" dxfId=\"0\" priority=\"1\" "
          "operator=\"lessThan\"><formula>0</formula></cfRule></conditionalFormatting>"
          "<conditionalFormatting sqref=\"A3:A"
        + lastRow
        + "\"><cfRule type=\"duplicateValues\" dxfId=\"1\" priority=\"2\"/></conditionalFormatting>"
          "<dataValidations count=\"1\"><dataValidation type=\"list\" allowBlank=\"1\" "
          "showInputMessage=\"1\" showErrorMessage=\"1\" "
          "sqref=\"B3:B"
        + lastRow
        + "\"><formula1>\"住宅,商铺,车位\"</formula1></dataValidation></dataValidations>"
          "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
          "footer=\"0.3\"/>"
          "<pageSetup paperSize=\"9\" orientation=\"landscape\" fitToHeight=\"0\" horizontalDpi=\"600\" "
          "verticalDpi=\"600\"/>"
          "<headerFooter><oddFooter>&amp;C第 &amp;P 页，共 &amp;N 页</oddFooter></headerFooter></worksheet>";

    // count is every reference and uniqueCount is the number of distinct texts, both from
    // stringOf.
    QByteArray shared = kXmlHead;
    shared += "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
              + QByteArray::number(stringRefs) + "\" uniqueCount=\"" + QByteArray::number(strings.size())
              + "\">";
    const QByteArray phonetic = "<phoneticPr fontId=\"3\" type=\"noConversion\"/>";
    for (int i = 0; i < strings.size(); ++i) {
        const QString &s = strings.at(i);
        // Entries 3, 10, 17, … longer than one character are split into two runs. Example: a
        // 5-character text gives half = 2, so 2 bold red characters and then 3 plain ones.
        if (i % 7 == 3 && s.size() > 1) {
            const int half = s.size() / 2;
            shared += "<si><r><rPr><b/><sz val=\"11\"/><color rgb=\"FFFF0000\"/><rFont val=\"宋体\"/><family "
                      "val=\"3\"/>"
                      "<charset val=\"134\"/></rPr><t>"
                      + xmlText(s.left(half))
                      + "</t></r><r><rPr><sz val=\"11\"/>"
                        "<color theme=\"1\"/><rFont val=\"等线\"/><family val=\"3\"/><charset "
                        "val=\"134\"/><scheme val=\"minor\"/>"
                        "</rPr><t>"
                      + xmlText(s.mid(half)) + "</t></r>" + phonetic + "</si>";
        } else {
            shared += "<si><t>" + xmlText(s) + "</t>" + phonetic + "</si>";
        }
    }
    shared += "</sst>";

    // Lists an override for each XML part that zipParts receives, including both document property
    // parts.
    const QByteArray contentTypes =
        QByteArray(kXmlHead)
        + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" "
          "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
          "<Override PartName=\"/xl/styles.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
          "<Override PartName=\"/xl/sharedStrings.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
          "<Override PartName=\"/docProps/core.xml\" "
          "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
          "<Override PartName=\"/docProps/app.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
          "</Types>";
    // The root relationships point to the workbook and to the two document property parts.
    const QByteArray rootRels =
        QByteArray(kXmlHead)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId3\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
          "Target=\"docProps/app.xml\"/>"
          "<Relationship Id=\"rId2\" "
          "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
          "Target=\"docProps/core.xml\"/>"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"xl/workbook.xml\"/>"
          "</Relationships>";
    // Extended properties name the single sheet, so sheetName is escaped the same way as in the
    // workbook.
    const QByteArray app =
        QByteArray(kXmlHead)
        + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
          "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/"
          "docPropsVTypes\"><Application>Spreadsheet</Application>"
          "<DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" "
          "baseType=\"variant\">"
          "<vt:variant><vt:lpstr>工作表</vt:lpstr></vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant></"
          "vt:vector></HeadingPairs>"
          "<TitlesOfParts><vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>"
        + xmlText(sheetName)
        + "</vt:lpstr></vt:vector></TitlesOfParts>"
          "<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc><HyperlinksChanged>false</"
          "HyperlinksChanged>"
          "<AppVersion>16.0300</AppVersion></Properties>";
    // The creator and the created and modified times are constants, not taken from the input.
    const QByteArray core =
        QByteArray(kXmlHead)
        + "<cp:coreProperties "
          "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>物业</dc:creator>"
          "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2026-01-01T00:00:00Z</dcterms:created>"
          "<dcterms:modified "
          "xsi:type=\"dcterms:W3CDTF\">2026-01-01T00:00:00Z</dcterms:modified></cp:coreProperties>";
    // The sheet's r:id must match rId1 in workbookRels. The print titles repeat rows 1 and 2,
    // which are the title rows, and quote the escaped sheet name.
    const QByteArray workbook =
        QByteArray(kXmlHead)
        + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
          "<fileVersion appName=\"xl\" lastEdited=\"7\" lowestEdited=\"7\" rupBuild=\"22228\"/>"
          "<workbookPr defaultThemeVersion=\"164011\"/><bookViews><workbookView xWindow=\"0\" yWindow=\"0\" "
          "windowWidth=\"28800\" "
          "windowHeight=\"12300\"/></bookViews><sheets>"
          "<sheet name=\""
        + xmlText(sheetName)
        + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
          "<definedNames><definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'"
        + xmlText(sheetName)
        + "'!$1:$2</definedName></definedNames>"
          "<calcPr calcId=\"162913\"/></workbook>";
    // Ids rId1–rId3 tie the workbook to its sheet, styles and shared strings.
    const QByteArray workbookRels =
        QByteArray(kXmlHead)
        + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
          "Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
          "Target=\"styles.xml\"/>"
          "<Relationship Id=\"rId3\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
          "Target=\"sharedStrings.xml\"/>"
          "</Relationships>";
    // Every part is built before the archive is opened, so a failure in building leaves no file
    // behind. Only zip errors are reported.
    return zipParts(fileName,
                    {{QStringLiteral("[Content_Types].xml"), contentTypes},
                     {QStringLiteral("_rels/.rels"), rootRels},
                     {QStringLiteral("docProps/app.xml"), app},
                     {QStringLiteral("docProps/core.xml"), core},
                     {QStringLiteral("xl/workbook.xml"), workbook},
                     {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels},
                     {QStringLiteral("xl/styles.xml"), styles},
                     {QStringLiteral("xl/sharedStrings.xml"), shared},
                     {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}},
                    error);
}

} // namespace

// Entry point for both layouts. Formatted goes to writeFormatted. Any other style uses the plain
// layout, where Style::Other changes only how numbers and dates are typed and styled.
bool write(const QString &fileName, const QString &sheetName, const QList<Row> &rows, QString *error,
           Style style, const QStringList &numberFormats)
{
    if (style == Style::Formatted)
        return writeFormatted(fileName, sheetName, rows, error, numberFormats);
    const bool other = style == Style::Other;
    QStringList strings;
    QHash<QString, int> stringIndex;
    int stringRefs = 0;
    // In the plain layout there are no title rows, so row r is sheet row r + 1. Each row uses its
    // own size, not a common column count.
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
            // Null values produce no cell element at all.
            if (v.isNull())
                continue;
            const QByteArray ref = columnName(c).toLatin1() + rowNo;
            // Under Style::Other, Int and LongLong values go to the shared strings as their
            // decimal text. They are not written as numbers.
            const bool asText = v.type() == QVariant::String || (other && (v.type() == QVariant::Int || v.type() == QVariant::LongLong));
            switch (asText ? QVariant::String : v.type()) {
            case QVariant::String: {
                const QString text = v.toString();
                // An empty text writes nothing and adds no reference.
                if (text.isEmpty())
                    break;
                auto it = stringIndex.find(text);
                if (it == stringIndex.end()) {
                    it = stringIndex.insert(text, strings.size());
                    strings << text;
                }
                // Counted only for cells that are written, so count matches the number of t="s"
                // cells.
                ++stringRefs;
                sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number(it.value()) + "</v></c>";
                break;
            }
            // Uses cell format 1 in the default style and cell format 3 under Style::Other.
            case QVariant::Date:
                sheet += "<c r=\"" + ref + (other ? "\" s=\"3\"><v>" : "\" s=\"1\"><v>")
                         + QByteArray::number(epoch.daysTo(v.toDate())) + "</v></c>";
                break;
            // Uses cell format 2 under Style::Other. Otherwise the cell has no style, which means
            // format 0.
            case QVariant::Double:
                sheet += "<c r=\"" + ref + (other ? "\" s=\"2\"><v>" : "\"><v>") + QByteArray::number(v.toDouble(), 'g', 15)
                         + "</v></c>";
                break;
            // Booleans, integers in the default style and other types become the integer
            // toLongLong returns, with no style.
            default:
                sheet += "<c r=\"" + ref + "\"><v>" + QByteArray::number(v.toLongLong()) + "</v></c>";
                break;
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";

    // Table entries follow first-seen order, matching the indices written in the cells.
    QByteArray shared = kXmlHead;
    shared += "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\""
              + QByteArray::number(stringRefs) + "\" uniqueCount=\"" + QByteArray::number(strings.size()) + "\">";
    for (const QString &s : qAsConst(strings))
        shared += "<si><t>" + s.toHtmlEscaped().toUtf8() + "</t></si>";
    shared += "</sst>";

    // Lists the parts passed to zipParts below. The plain layout writes no document property
    // parts.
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
    // The sheet name is escaped for the attribute, and r:id must match rId1 in workbookRels.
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

    // Writes the seven parts in order, with the content types first.
    return zipParts(fileName,
                    {{QStringLiteral("[Content_Types].xml"), contentTypes},
                     {QStringLiteral("_rels/.rels"), rootRels},
                     {QStringLiteral("xl/workbook.xml"), workbook},
                     {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels},
                     {QStringLiteral("xl/styles.xml"), styles},
                     {QStringLiteral("xl/sharedStrings.xml"), shared},
                     {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}},
                    error);
}

} // namespace XlsxWriter
