// Office Open XML workbooks: the zip container through QuaZip, its parts through
// QXmlStreamReader. Read are: the package relationships (where the workbook part is), the
// workbook (its worksheets in order, the date system), the workbook relationships (where each
// sheet, the shared strings and the styles are), the shared strings, the styles (number
// formats and horizontal alignment of the cell formats) and the chosen worksheet's cells.
#include "platform/cellformat.h"
#include "platform/workbook.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cstring>

namespace Workbook {
namespace {

constexpr qint64 kMaxPartBytes = 200 * 1024 * 1024;   // one unpacked part (zip bombs stop here)
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// The parts of a workbook nest a few elements deep (rich text in a cell about eight); deep
// nesting only makes the XML reader's stacks grow without end.
constexpr int kMaxDepth = 64;
// One cell's text: the spreadsheet programs' own limit.
constexpr int kMaxCellText = 32767;
// All the text of a worksheet, or of the shared strings, in characters.
constexpr qint64 kMaxTotalText = 64 * 1024 * 1024;

// The deepest nesting of elements in an XML text, found before the XML reader sees it;
// comments, CDATA sections, processing instructions and quoted attribute values are passed
// over. False when it goes beyond kMaxDepth.
bool depthWithinLimit(const QByteArray &data, QString *why)
{
    int depth = 0;
    const int n = data.size();
    const char *p = data.constData();
    for (int i = 0; i < n; ++i) {
        if (p[i] != '<')
            continue;
        if (i + 1 >= n)
            break;
        const char c = p[i + 1];
        if (c == '!' || c == '?') {
            const char *end = c == '?' ? "?>" : (i + 3 < n && p[i + 2] == '-' && p[i + 3] == '-') ? "-->"
                                                : (i + 8 < n && std::strncmp(p + i + 2, "[CDATA[", 7) == 0) ? "]]>" : ">";
            const int at = data.indexOf(end, i + 2);
            if (at < 0)
                break;
            i = at;
            continue;
        }
        if (c == '/') {
            --depth;
            continue;
        }
        // A start tag: find its end outside quoted values; "/>" closes it at once.
        char quote = 0;
        int j = i + 1;
        for (; j < n; ++j) {
            if (quote) {
                if (p[j] == quote)
                    quote = 0;
            } else if (p[j] == '"' || p[j] == '\'') {
                quote = p[j];
            } else if (p[j] == '>') {
                break;
            }
        }
        if (j >= n)
            break;
        if (p[j - 1] != '/' && ++depth > kMaxDepth) {
            *why = QStringLiteral("elements nested deeper than %1 levels").arg(kMaxDepth);
            return false;
        }
        i = j;
    }
    return true;
}

struct Failure {
    Error error;
    QString detail;
};

// Reads one part of the package; a missing part gives an empty array and false.
bool readPart(QuaZip &zip, const QString &name, QByteArray *data, QString *why)
{
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive)) {
        *why = QStringLiteral("part %1 is missing").arg(name);
        return false;
    }
    QuaZipFileInfo64 info;
    if (zip.getCurrentFileInfo(&info) && (info.flags & 1)) {
        *why = QStringLiteral("part %1 is encrypted").arg(name);
        return false;
    }
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("part %1 cannot be unpacked").arg(name);
        return false;
    }
    data->clear();
    char buf[65536];
    for (;;) {
        const qint64 n = file.read(buf, sizeof buf);
        if (n < 0) {
            *why = QStringLiteral("part %1 is damaged").arg(name);
            return false;
        }
        if (n == 0)
            break;
        if (data->size() + n > kMaxPartBytes) {
            *why = QStringLiteral("part %1 is too large").arg(name);
            return false;
        }
        data->append(buf, static_cast<int>(n));
    }
    file.close();
    if (file.getZipError() != UNZ_OK) {
        *why = QStringLiteral("part %1 fails its checksum").arg(name);
        return false;
    }
    if (!depthWithinLimit(*data, why)) {
        *why = QStringLiteral("part %1: %2").arg(name, *why);
        return false;
    }
    return true;
}

// Next token; a document type declaration is refused (workbook parts have none, and entity
// declarations are how XML is made to blow up).
QXmlStreamReader::TokenType next(QXmlStreamReader &x)
{
    const QXmlStreamReader::TokenType t = x.readNext();
    if (t == QXmlStreamReader::DTD)
        x.raiseError(QStringLiteral("document type declarations are not accepted"));
    return x.tokenType();
}

bool nextStart(QXmlStreamReader &x)
{
    while (!x.atEnd()) {
        switch (next(x)) {
        case QXmlStreamReader::StartElement:
            return true;
        case QXmlStreamReader::EndElement:
            return false;
        default:
            break;
        }
    }
    return false;
}

// Skips the rest of the current element, refusing declarations on the way.
void skip(QXmlStreamReader &x)
{
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        const auto t = next(x);
        if (t == QXmlStreamReader::StartElement)
            ++depth;
        else if (t == QXmlStreamReader::EndElement)
            --depth;
    }
}

// Text of the current element and its descendants; phonetic runs (rPh) are left out. Longer
// than one cell may hold: an error on the reader.
QString textOf(QXmlStreamReader &x)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        const auto t = next(x);
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("rPh") || x.name() == QLatin1String("phoneticPr"))
                skip(x);
            else
                ++depth;
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
        } else if (t == QXmlStreamReader::Characters) {
            if (text.size() + x.text().size() > kMaxCellText) {
                x.raiseError(QStringLiteral("a cell's text is longer than %1 characters").arg(kMaxCellText));
                return QString();
            }
            text += x.text();
        }
    }
    return text;
}

// Control characters are written as _xHHHH_ in the strings of a workbook.
QString unescapeOoxml(const QString &s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    int last = 0;
    auto it = re.globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        out += s.midRef(last, m.capturedStart() - last);
        out += QChar(static_cast<ushort>(m.captured(1).toUInt(nullptr, 16)));
        last = m.capturedEnd();
    }
    out += s.midRef(last);
    return out;
}

QString attrEndingWith(const QXmlStreamAttributes &attrs, const QString &localName)
{
    for (const QXmlStreamAttribute &a : attrs)
        if (a.name() == localName)
            return a.value().toString();
    return QString();
}

struct Rel {
    QString type;
    QString target;   // full part name inside the package
};

QString resolveTarget(const QString &baseDir, const QString &target)
{
    QString t = target;
    if (t.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(t.mid(1));
    return QDir::cleanPath(baseDir.isEmpty() ? t : baseDir + QLatin1Char('/') + t);
}

QString dirOf(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

QString relsOf(const QString &part)
{
    const QString dir = dirOf(part);
    const QString file = part.mid(dir.isEmpty() ? 0 : dir.size() + 1);
    return (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("_rels/") + file
           + QStringLiteral(".rels");
}

bool parseRels(const QByteArray &data, const QString &baseDir, QHash<QString, Rel> *rels, QString *why)
{
    QXmlStreamReader x(data);
    while (!x.atEnd()) {
        if (next(x) == QXmlStreamReader::StartElement && x.name() == QLatin1String("Relationship")) {
            const auto a = x.attributes();
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            rels->insert(a.value(QLatin1String("Id")).toString(),
                         {a.value(QLatin1String("Type")).toString(),
                          resolveTarget(baseDir, a.value(QLatin1String("Target")).toString())});
        }
    }
    if (x.hasError()) {
        *why = QStringLiteral("relationships: %1").arg(x.errorString());
        return false;
    }
    return true;
}

struct Style {
    QString code;   // number format code
    HAlign align = HAlign::Unset;
};

HAlign alignOf(QStringRef h)
{
    if (h.isEmpty() || h == QLatin1String("general"))
        return HAlign::Unset;
    if (h == QLatin1String("center"))
        return HAlign::Center;
    if (h == QLatin1String("right"))
        return HAlign::Right;
    if (h == QLatin1String("left"))
        return HAlign::Left;
    return HAlign::Other;
}

bool parseStyles(const QByteArray &data, QVector<Style> *styles, QString *why)
{
    QHash<int, QString> custom;
    QVector<QPair<int, HAlign>> xfs;
    QXmlStreamReader x(data);
    if (nextStart(x)) {   // styleSheet
        while (nextStart(x)) {
            if (x.name() == QLatin1String("numFmts")) {
                while (nextStart(x)) {
                    if (x.name() == QLatin1String("numFmt")) {
                        const auto a = x.attributes();
                        custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                      a.value(QLatin1String("formatCode")).toString());
                    }
                    skip(x);
                }
            } else if (x.name() == QLatin1String("cellXfs")) {
                while (nextStart(x)) {
                    if (x.name() != QLatin1String("xf")) {
                        skip(x);
                        continue;
                    }
                    const int fmt = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    HAlign align = HAlign::Unset;
                    while (nextStart(x)) {
                        if (x.name() == QLatin1String("alignment"))
                            align = alignOf(x.attributes().value(QLatin1String("horizontal")));
                        skip(x);
                    }
                    xfs.append({fmt, align});
                    if (xfs.size() > 65536) {
                        *why = QStringLiteral("styles: too many cell formats");
                        return false;
                    }
                }
            } else {
                skip(x);
            }
        }
    }
    if (x.hasError()) {
        *why = QStringLiteral("styles: %1").arg(x.errorString());
        return false;
    }
    styles->clear();
    for (const auto &xf : xfs)
        styles->append({custom.contains(xf.first) ? custom.value(xf.first) : CellFormat::builtinCode(xf.first),
                        xf.second});
    return true;
}

bool parseSharedStrings(const QByteArray &data, QVector<QString> *strings, QString *why)
{
    QXmlStreamReader x(data);
    qint64 total = 0;
    while (!x.atEnd()) {
        if (next(x) == QXmlStreamReader::StartElement && x.name() == QLatin1String("si")) {
            strings->append(unescapeOoxml(textOf(x)));
            total += strings->last().size();
            if (total > kMaxTotalText) {
                x.raiseError(QStringLiteral("the shared strings hold more than %1 characters").arg(kMaxTotalText));
                break;
            }
        }
    }
    if (x.hasError()) {
        *why = QStringLiteral("shared strings: %1").arg(x.errorString());
        return false;
    }
    return true;
}

// "C3" -> column 3, row 3 (1-based); false for anything else.
bool parseRef(QStringRef ref, int *row, int *column)
{
    int i = 0;
    qint64 col = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (col > kMaxColumns)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    qint64 r = 0;
    for (; i < ref.size(); ++i) {
        if (!ref.at(i).isDigit() || ref.at(i).unicode() >= 128)
            return false;
        r = r * 10 + (ref.at(i).unicode() - '0');
        if (r > kMaxRows)
            return false;
    }
    if (r < 1)
        return false;
    *row = static_cast<int>(r);
    *column = static_cast<int>(col);
    return true;
}

struct RawCell {
    int row;
    int column;
    Cell cell;
};

// Days since the 1900 (or 1904) epoch as a serial number, with the time as its fraction.
double serialOf(const QDateTime &dt, bool date1904)
{
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    double days = static_cast<double>(epoch.daysTo(dt.date()));
    if (!date1904 && days < 61)
        days -= 1;   // before the 1st of March 1900 the 1900 system is a day off
    return days + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QString displayText(const QString &type, const QString &value, const QString &inlineText,
                    const Style &style, const QVector<QString> &strings, bool date1904)
{
    if (type == QLatin1String("s")) {
        bool ok = false;
        const int idx = value.trimmed().toInt(&ok);
        return ok && idx >= 0 && idx < strings.size() ? strings.at(idx) : QString();
    }
    if (type == QLatin1String("inlineStr"))
        return unescapeOoxml(inlineText);
    if (type == QLatin1String("str") || type == QLatin1String("e"))
        return unescapeOoxml(value);
    if (type == QLatin1String("b"))
        return value.trimmed() == QLatin1String("1") || value.trimmed() == QLatin1String("true")
                   ? QStringLiteral("TRUE")
                   : QStringLiteral("FALSE");
    if (value.isEmpty())
        return QString();
    if (type == QLatin1String("d")) {
        QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(value.trimmed(), Qt::ISODate);
            if (!d.isValid())
                return value;
            dt = QDateTime(d, QTime(0, 0));
        }
        return CellFormat::format(serialOf(dt, date1904), style.code, date1904);
    }
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok)
        return value;
    return CellFormat::format(number, style.code, date1904);
}

bool parseSheet(const QByteArray &data, const QVector<Style> &styles, const QVector<QString> &strings,
                bool date1904, QVector<RawCell> *cells, QString *why)
{
    QXmlStreamReader x(data);
    const Style plain;
    bool inData = false;
    qint64 sheetText = 0;
    int rowNo = 0;
    int colNo = 0;
    while (!x.atEnd()) {
        const auto t = next(x);
        if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("sheetData"))
            inData = false;
        if (t != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == QLatin1String("sheetData")) {
            inData = true;
            continue;
        }
        if (!inData)
            continue;
        if (x.name() == QLatin1String("row")) {
            const QStringRef r = x.attributes().value(QLatin1String("r"));
            bool ok = true;
            rowNo = r.isEmpty() ? rowNo + 1 : r.toInt(&ok);
            if (!ok || rowNo < 1 || rowNo > kMaxRows) {
                x.raiseError(QStringLiteral("bad row number"));
                break;
            }
            colNo = 0;
            continue;
        }
        if (x.name() != QLatin1String("c")) {
            skip(x);
            continue;
        }
        const auto a = x.attributes();
        int row = rowNo, column = colNo + 1;
        const QStringRef ref = a.value(QLatin1String("r"));
        if (!ref.isEmpty() && !parseRef(ref, &row, &column)) {
            x.raiseError(QStringLiteral("bad cell reference"));
            break;
        }
        if (row < 1 || column > kMaxColumns) {
            x.raiseError(QStringLiteral("cell outside the worksheet"));
            break;
        }
        colNo = column;
        const QString type = a.value(QLatin1String("t")).toString();
        const int s = a.value(QLatin1String("s")).toInt();
        const Style &style = s >= 0 && s < styles.size() ? styles.at(s) : plain;
        QString value, inlineText;
        while (nextStart(x)) {
            if (x.name() == QLatin1String("v"))
                value = textOf(x);
            else if (x.name() == QLatin1String("is"))
                inlineText = textOf(x);
            else
                skip(x);   // the formula itself is never looked at
        }
        if (cells->size() >= kMaxCells) {
            x.raiseError(QStringLiteral("too many cells"));
            break;
        }
        if (x.hasError())
            break;
        cells->append({row, column, {displayText(type, value, inlineText, style, strings, date1904), style.align}});
        sheetText += cells->last().cell.text.size();
        if (sheetText > kMaxTotalText) {
            x.raiseError(QStringLiteral("the worksheet holds more than %1 characters").arg(kMaxTotalText));
            break;
        }
    }
    if (x.hasError()) {
        *why = QStringLiteral("worksheet: %1").arg(x.errorString());
        return false;
    }
    return true;
}

bool isTrue(QStringRef v)
{
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("on");
}

} // namespace

Result readXlsx(QIODevice *device, const QString &sheetName)
{
    Result result;
    auto fail = [&result](Error e, const QString &why) {
        result.error = e;
        result.detail = why;
        result.sheet = Sheet();
        return result;
    };

    QuaZip zip(device);
    if (!zip.open(QuaZip::mdUnzip))
        return fail(Error::CannotOpenFile, QStringLiteral("not a zip container"));

    QString why;
    QByteArray data;
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (readPart(zip, QStringLiteral("_rels/.rels"), &data, &why)) {
        QHash<QString, Rel> rels;
        if (!parseRels(data, QString(), &rels, &why))
            return fail(Error::CannotOpenFile, why);
        for (const Rel &r : qAsConst(rels))
            if (r.type.endsWith(QLatin1String("/officeDocument")))
                workbookPart = r.target;
    }
    if (!readPart(zip, workbookPart, &data, &why))
        return fail(Error::CannotOpenFile, why);

    // the worksheets in workbook order
    bool date1904 = false;
    QVector<QPair<QString, QString>> sheets;   // name, relationship id
    {
        QXmlStreamReader x(data);
        while (!x.atEnd()) {
            if (next(x) != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == QLatin1String("workbookPr")) {
                date1904 = isTrue(x.attributes().value(QLatin1String("date1904")));
            } else if (x.name() == QLatin1String("sheet")) {
                const auto a = x.attributes();
                sheets.append({a.value(QLatin1String("name")).toString(), attrEndingWith(a, QStringLiteral("id"))});
            }
        }
        if (x.hasError())
            return fail(Error::CannotOpenFile, QStringLiteral("workbook: %1").arg(x.errorString()));
    }

    QHash<QString, Rel> rels;
    if (!readPart(zip, relsOf(workbookPart), &data, &why) || !parseRels(data, dirOf(workbookPart), &rels, &why))
        return fail(Error::CannotOpenFile, why);

    QVector<Style> styles;
    QVector<QString> strings;
    for (const Rel &r : qAsConst(rels)) {
        if (r.type.endsWith(QLatin1String("/styles"))) {
            if (!readPart(zip, r.target, &data, &why) || !parseStyles(data, &styles, &why))
                return fail(Error::CannotOpenFile, why);
        } else if (r.type.endsWith(QLatin1String("/sharedStrings"))) {
            if (!readPart(zip, r.target, &data, &why) || !parseSharedStrings(data, &strings, &why))
                return fail(Error::CannotOpenFile, why);
        }
    }

    QString sheetPart;
    for (const auto &s : qAsConst(sheets)) {
        const Rel r = rels.value(s.second);
        if (!r.type.endsWith(QLatin1String("/worksheet")))
            continue;   // chart sheets, dialog and macro sheets are no worksheets
        if (sheetName.isEmpty() || s.first.compare(sheetName, Qt::CaseInsensitive) == 0) {
            sheetPart = r.target;
            break;
        }
    }
    if (sheetPart.isEmpty())
        return fail(Error::CannotOpenSheet, QStringLiteral("no such worksheet"));
    if (!readPart(zip, sheetPart, &data, &why))
        return fail(Error::CannotOpenFile, why);

    QVector<RawCell> raw;
    if (!parseSheet(data, styles, strings, date1904, &raw, &why))
        return fail(Error::CannotOpenFile, why);
    data.clear();

    Sheet &sheet = result.sheet;
    if (raw.isEmpty())
        return result;
    int top = kMaxRows, left = kMaxColumns, bottom = 1, right = 1;
    for (const RawCell &c : qAsConst(raw)) {
        top = qMin(top, c.row);
        left = qMin(left, c.column);
        bottom = qMax(bottom, c.row);
        right = qMax(right, c.column);
    }
    const qint64 rows = bottom - top + 1, columns = right - left + 1;
    if (rows * columns > kMaxCells)
        return fail(Error::CannotOpenFile, QStringLiteral("used range of %1 x %2 cells is too large").arg(rows).arg(columns));
    sheet.firstRow = top;
    sheet.firstColumn = left;
    sheet.rowCount = static_cast<int>(rows);
    sheet.columnCount = static_cast<int>(columns);
    sheet.cells = QVector<Cell>(static_cast<int>(rows * columns));
    for (const RawCell &c : qAsConst(raw))
        sheet.cells[(c.row - top) * sheet.columnCount + (c.column - left)] = c.cell;
    return result;
}

} // namespace Workbook
