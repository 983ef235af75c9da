// Office Open XML workbooks: the zip container through QuaZip, every XML part through
// XmlReader (libexpat). Read are: the package relationships (where the workbook part is), the
// workbook (its worksheets in order, the date system), the workbook relationships (where each
// sheet, the shared strings and the styles are), the shared strings, the styles (number
// formats and horizontal alignment of the cell formats) and the chosen worksheet's cells.
// A part is never held whole: the XML reader reads it as it is unpacked, within the bounds of
// XmlReader (nesting, the length of a tag or a text), and what is kept of it is counted before
// it is stored, so that a small crafted file cannot make the read take more memory than a
// large honest one. Each part is read at most once, however often the relationships name it,
// so those bounds hold for the whole workbook; each number format is read once, for all the
// cells that show it.
#include "platform/cellformat.h"
#include "platform/workbook.h"
#include "platform/xmlreader.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <QSet>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Workbook {
namespace {

constexpr qint64 kMaxPartBytes = 200 * 1024 * 1024;   // one unpacked part (zip bombs stop here)
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// (kMaxCellText and kMaxTotalText of workbook.h bound the shared strings too; XmlReader bounds
// the nesting and the length of a tag or a text.)
// Entries kept from the lists of a workbook, checked before each is stored: the shared strings
// (a worksheet read whole holds at most kMaxCells of them, other worksheets may add their own),
// and the worksheets, relationships, number formats and cell formats (the spreadsheet programs
// allow some tens of thousands of cell formats, far fewer of the others).
constexpr int kMaxSharedStrings = 2 * int(kMaxCells);
constexpr int kMaxEntries = 65536;

// One part of the package as the XML reader reads it: unpacked a piece at a time, each piece
// counted against kMaxPartBytes before the reader gets it. A part that
// breaks a bound or is damaged ends there, and failure() says why; the reader then meets the end
// of its document.
class Part : public QIODevice
{
public:
    explicit Part(QuaZip &zip) : m_file(&zip), m_zip(zip) {}
    ~Part() override
    {
        if (m_file.isOpen())
            m_file.close();
    }

    bool openPart(const QString &name)
    {
        m_name = name;
        if (!m_zip.setCurrentFile(name, QuaZip::csInsensitive))
            return fail(QStringLiteral("is missing"));
        QuaZipFileInfo64 info;
        if (m_zip.getCurrentFileInfo(&info) && (info.flags & 1))
            return fail(QStringLiteral("is encrypted"));
        if (!m_file.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot be unpacked"));
        m_size = m_file.usize();
        return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Told how far the unpacking is, as the part's size says (which only a progress bar trusts).
    void setProgress(const Progress &progress) { m_progress = progress; }
    // Why the part was refused, or empty.
    QString failure() const { return m_failure; }
    // Reads what the XML reader left (through the same checks) and the checksum at the end.
    bool finish()
    {
        char buf[65536];
        while (m_failure.isEmpty() && readData(buf, sizeof buf) > 0) {
        }
        if (!m_failure.isEmpty())
            return false;
        m_file.close();
        if (m_file.getZipError() != UNZ_OK)
            return fail(QStringLiteral("fails its checksum"));
        return true;
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!m_failure.isEmpty())
            return -1;
        const qint64 n = m_file.read(data, maxSize);
        QString why;
        if (n < 0)
            why = QStringLiteral("is damaged");
        else if ((m_total += n) > kMaxPartBytes)
            why = QStringLiteral("is too large");
        if (why.isEmpty()) {
            if (m_progress && m_size > 0) {
                const int permille = int(qMin<qint64>(1000, m_total * 1000 / m_size));
                if (permille != m_permille)
                    m_progress(m_permille = permille);
            }
            return n;
        }
        fail(why);
        return -1;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool fail(const QString &why)
    {
        m_failure = QStringLiteral("part %1 %2").arg(m_name, why);
        return false;
    }

    QuaZipFile m_file;
    QuaZip &m_zip;
    QString m_name;
    QString m_failure;
    qint64 m_total = 0;
    qint64 m_size = 0;
    Progress m_progress;
    int m_permille = -1;
};

using Token = XmlReader::TokenType;

bool nextStart(XmlReader &x)
{
    while (!x.atEnd()) {
        switch (x.readNext()) {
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

// Skips the rest of the current element.
void skip(XmlReader &x)
{
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        const Token t = x.readNext();
        if (t == QXmlStreamReader::StartElement)
            ++depth;
        else if (t == QXmlStreamReader::EndElement)
            --depth;
    }
}

// Text of the current element and its descendants; phonetic runs (rPh) are left out. Longer
// than one cell may hold: an error on the reader.
QString textOf(XmlReader &x)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !x.atEnd()) {
        const Token t = x.readNext();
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
            if (text.isEmpty())
                text = x.text();
            else
                text += x.text();
        }
    }
    if (text.capacity() > text.size())
        text.squeeze();
    return text;
}

// An attribute that holds a whole number: absent, `fallback`; present, an integer as XML
// Schema writes one, or the part is refused (a value read another way would change a cell's
// style or row without a word).
bool intAttribute(XmlReader &x, QLatin1String name, int fallback, int *value)
{
    const XmlReader::Value v = x.attributes().value(name);
    if (v.isEmpty()) {
        *value = fallback;
        return true;
    }
    bool ok = false;
    *value = v.toInt(&ok);
    if (!ok)
        x.raiseError(QStringLiteral("the %1 attribute \"%2\" of <%3> is no whole number")
                         .arg(name, v.toString().left(40), x.name()));
    return ok;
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

bool parseRels(XmlReader &x, const QString &baseDir, QHash<QString, Rel> *rels, QString *why)
{
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("Relationship")) {
            const auto &a = x.attributes();
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            const QString id = a.value(QLatin1String("Id")).toString();
            if (rels->size() >= kMaxEntries && !rels->contains(id)) {
                x.raiseError(QStringLiteral("more than %1 relationships").arg(kMaxEntries));
                break;
            }
            rels->insert(id,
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
    CellFormat::Format format;   // read once, shared by the cell formats that use it
    HAlign align = HAlign::Unset;
};

HAlign alignOf(const XmlReader::Value &h)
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

bool parseStyles(XmlReader &x, QVector<Style> *styles, QString *why)
{
    QHash<int, QString> custom;
    QVector<QPair<int, HAlign>> xfs;
    if (nextStart(x)) {   // styleSheet
        while (nextStart(x)) {
            if (x.name() == QLatin1String("numFmts")) {
                while (nextStart(x)) {
                    if (x.name() == QLatin1String("numFmt")) {
                        int id = 0;
                        if (!intAttribute(x, QLatin1String("numFmtId"), 0, &id))
                            break;
                        if (custom.size() >= kMaxEntries && !custom.contains(id)) {
                            x.raiseError(QStringLiteral("more than %1 number formats").arg(kMaxEntries));
                            break;
                        }
                        custom.insert(id, x.attributes().value(QLatin1String("formatCode")).toString());
                    }
                    skip(x);
                }
            } else if (x.name() == QLatin1String("cellXfs")) {
                while (nextStart(x)) {
                    if (x.name() != QLatin1String("xf")) {
                        skip(x);
                        continue;
                    }
                    int fmt = 0;
                    if (!intAttribute(x, QLatin1String("numFmtId"), 0, &fmt))
                        break;
                    HAlign align = HAlign::Unset;
                    while (nextStart(x)) {
                        if (x.name() == QLatin1String("alignment"))
                            align = alignOf(x.attributes().value(QLatin1String("horizontal")));
                        skip(x);
                    }
                    if (xfs.size() >= kMaxEntries) {
                        x.raiseError(QStringLiteral("more than %1 cell formats").arg(kMaxEntries));
                        break;
                    }
                    xfs.append({fmt, align});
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
    // Each number format is read once, however many cell formats use it.
    QHash<int, CellFormat::Format> formats;
    styles->clear();
    for (const auto &xf : xfs) {
        auto it = formats.find(xf.first);
        if (it == formats.end())
            it = formats.insert(xf.first, CellFormat::Format(custom.contains(xf.first) ? custom.value(xf.first)
                                                                                        : CellFormat::builtinCode(xf.first)));
        styles->append({it.value(), xf.second});
    }
    return true;
}

bool parseSharedStrings(XmlReader &x, QVector<QString> *strings, QString *why)
{
    qint64 total = 0;
    while (!x.atEnd()) {
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("si")) {
            if (strings->size() >= kMaxSharedStrings) {
                x.raiseError(QStringLiteral("more than %1 shared strings").arg(kMaxSharedStrings));
                break;
            }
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
template <class Ref>
bool parseRef(const Ref &ref, int *row, int *column)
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

// A text that holds an index as XML Schema writes a whole number (blanks of XML around the
// digits); -1 for any other.
int indexOf(const QString &text)
{
    int i = 0, end = text.size();
    auto blank = [&text](int at) {
        const ushort c = text.at(at).unicode();
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    while (i < end && blank(i))
        ++i;
    while (end > i && blank(end - 1))
        --end;
    if (i < end && text.at(i) == QLatin1Char('+'))
        ++i;
    if (i == end)
        return -1;
    qint64 v = 0;
    for (; i < end; ++i) {
        const ushort c = text.at(i).unicode();
        if (c < '0' || c > '9' || (v = v * 10 + (c - '0')) > INT_MAX)
            return -1;
    }
    return int(v);
}

// "C3" of row 3, column 3 (1-based).
QString cellName(int row, int column)
{
    QString letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar('A' + (c - 1) % 26));
    return letters + QString::number(row);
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

// A cell's type (its t attribute); a number where it has none or one not known.
enum class CellType { Number, Shared, Inline, Text, Boolean, Date };

CellType cellType(const XmlReader::Value &t)
{
    if (t == QLatin1String("s"))
        return CellType::Shared;
    if (t == QLatin1String("inlineStr"))
        return CellType::Inline;
    if (t == QLatin1String("str") || t == QLatin1String("e"))
        return CellType::Text;
    if (t == QLatin1String("b"))
        return CellType::Boolean;
    if (t == QLatin1String("d"))
        return CellType::Date;
    return CellType::Number;
}

// The text a cell shows; for a number, also the number as shown, plainly (Cell::plain).
QString displayText(CellType type, const QString &value, const QString &inlineText,
                    const Style &style, const QVector<QString> &strings, bool date1904, QString *plain,
                    QString *stored)
{
    if (type == CellType::Shared)   // an index parseSheet has checked
        return value.isEmpty() ? QString() : strings.at(indexOf(value));
    if (type == CellType::Inline)
        return unescapeOoxml(inlineText);
    if (type == CellType::Text)
        return unescapeOoxml(value);
    if (type == CellType::Boolean)
        return value.trimmed() == QLatin1String("1") || value.trimmed() == QLatin1String("true")
                   ? QStringLiteral("TRUE")
                   : QStringLiteral("FALSE");
    if (value.isEmpty())
        return QString();
    if (type == CellType::Date) {
        QDateTime dt = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(value.trimmed(), Qt::ISODate);
            if (!d.isValid())
                return value;
            dt = QDateTime(d, QTime(0, 0));
        }
        *plain = style.format.plain(serialOf(dt, date1904), date1904);
        return style.format.format(serialOf(dt, date1904), date1904);
    }
    if (style.format.isGeneral()) {   // most number cells: shown as written
        const QString shown = CellFormat::generalOfDecimal(value);
        if (!shown.isNull()) {
            *plain = shown;
            return shown;
        }
    }
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok)
        return value;
    *plain = style.format.plain(number, date1904);
    *stored = CellFormat::storedIfNotShown(number, *plain);
    return style.format.format(number, date1904);
}

// The used range of the cells read so far.
struct Bounds {
    int top = kMaxRows, left = kMaxColumns, bottom = 1, right = 1;
    qint64 cells = 0;
    bool tooMany = false;   // the worksheet holds more than kMaxCells cells
};

// What a worksheet says of a cell, before its shown text is made.
struct CellRead {
    int row = 0, column = 0;
    CellType type = CellType::Number;
    int style = 0;
    QString value, inlineText;
};

// Makes the cells parseSheet() reads: each one's shown text (its number format, its shared
// string) and the bound on the worksheet's text, then hands it to the sink, on a thread of its
// own while the worksheet is parsed on (the number formats and the sink were a fifth of a read's
// processor time). The cells go over in batches of some thousands, so that the two threads
// seldom wait for each other; a few batches at most wait to be made. The sink and the progress
// are called on that thread alone, in the order the cells were read. Where no thread can be had,
// the cells are made as they come.
class CellMaker
{
public:
    CellMaker(const QVector<Style> &styles, const QVector<QString> &strings, bool date1904, const CellSink &sink,
              const Progress &progress)
        : m_styles(styles), m_strings(strings), m_date1904(date1904), m_sink(sink), m_progress(progress)
    {
        m_batch.reserve(kBatch);
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error &) {
        }
    }
    ~CellMaker() { finish(); }
    CellMaker(const CellMaker &) = delete;
    CellMaker &operator=(const CellMaker &) = delete;

    void add(CellRead &&cell)
    {
        m_batch.push_back(std::move(cell));
        if (int(m_batch.size()) >= kBatch)
            handOver();
    }
    // From the parse: how far it is (handed to the progress with the next batch).
    void progress(int permille) { m_permille.store(permille, std::memory_order_relaxed); }
    // True once the worksheet's text went beyond its bound: the parse stops.
    bool failed() const { return m_failed.load(std::memory_order_acquire); }
    // Makes what is left and waits for it; false when the worksheet's text went beyond its bound.
    bool finish()
    {
        handOver();
        if (m_thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_done = true;
            }
            m_changed.notify_all();
            m_thread.join();
        }
        tellProgress();
        return !failed();
    }
    QString why() const { return m_why; }   // after finish()

private:
    static constexpr int kBatch = 4096;
    static constexpr size_t kWaiting = 4;   // batches handed over and not yet made, at most

    void handOver()
    {
        if (m_batch.empty())
            return;
        if (!m_thread.joinable()) {
            tellProgress();
            makeAll(m_batch);
            m_batch.clear();
            return;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < kWaiting; });
        m_queue.push_back(std::move(m_batch));
        lock.unlock();
        m_changed.notify_all();
        m_batch = std::vector<CellRead>();
        m_batch.reserve(kBatch);
    }
    void run()
    {
        for (;;) {
            std::vector<CellRead> batch;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_done; });
                if (m_queue.empty())
                    return;
                batch = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_changed.notify_all();
            tellProgress();
            makeAll(batch);
        }
    }
    void tellProgress()
    {
        const int permille = m_permille.exchange(-1, std::memory_order_relaxed);
        if (permille >= 0 && m_progress)
            m_progress(permille);
    }
    void makeAll(std::vector<CellRead> &batch)
    {
        const Style plain;
        for (CellRead &c : batch) {
            if (failed())
                return;
            const Style &style = c.style >= 0 && c.style < m_styles.size() ? m_styles.at(c.style) : plain;
            QString shownPlain, stored;
            QString text = displayText(c.type, c.value, c.inlineText, style, m_strings, m_date1904, &shownPlain, &stored);
            if (text.isDetached() && text.capacity() > text.size())
                text.squeeze();   // a formatted number; a shared string stays shared
            if (shownPlain.isDetached() && shownPlain.capacity() > shownPlain.size())
                shownPlain.squeeze();   // (a number shown as written shares its text)
            m_text += text.size() + shownPlain.size() + stored.size();
            if (m_text > kMaxTotalText) {
                m_why = QStringLiteral("the worksheet holds more than %1 characters").arg(kMaxTotalText);
                m_failed.store(true, std::memory_order_release);
                return;
            }
            m_sink(c.row, c.column, {std::move(text), style.align, std::move(shownPlain), std::move(stored)});
        }
    }

    const QVector<Style> &m_styles;
    const QVector<QString> &m_strings;
    const bool m_date1904;
    const CellSink &m_sink;
    const Progress &m_progress;
    std::vector<CellRead> m_batch;   // the parse's, being filled
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<CellRead>> m_queue;
    bool m_done = false;
    std::thread m_thread;
    std::atomic<int> m_permille{-1};
    std::atomic<bool> m_failed{false};
    QString m_why;
    qint64 m_text = 0;   // the characters of the cells made
};

bool parseSheet(XmlReader &x, int stringCount, CellMaker &maker, Bounds *bounds, QString *why)
{
    bool inData = false;
    int rowNo = 0;
    int colNo = 0;
    while (!x.atEnd()) {
        const Token t = x.readNext();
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
            if (!intAttribute(x, QLatin1String("r"), rowNo + 1, &rowNo))
                break;
            if (rowNo < 1 || rowNo > kMaxRows) {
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
        const auto &a = x.attributes();
        int row = rowNo, column = colNo + 1;
        const auto ref = a.value(QLatin1String("r"));
        if (!ref.isEmpty() && !parseRef(ref, &row, &column)) {
            x.raiseError(QStringLiteral("bad cell reference"));
            break;
        }
        if (row < 1 || column > kMaxColumns) {
            x.raiseError(QStringLiteral("cell outside the worksheet"));
            break;
        }
        colNo = column;
        const CellType type = cellType(a.value(QLatin1String("t")));
        int s = 0;
        if (!intAttribute(x, QLatin1String("s"), 0, &s))
            break;
        QString value, inlineText;
        while (nextStart(x)) {
            if (x.name() == QLatin1String("v"))
                value = textOf(x);
            else if (x.name() == QLatin1String("is"))
                inlineText = textOf(x);
            else
                skip(x);   // the formula itself is never looked at
        }
        if (bounds->cells >= kMaxCells) {
            bounds->tooMany = true;
            x.raiseError(QStringLiteral("more than %1 cells").arg(kMaxCells));
            break;
        }
        if (x.hasError())
            break;
        if (type == CellType::Shared && !value.isEmpty()) {
            // an index as XML Schema writes one, of a string the workbook holds; any other
            // would empty the cell without a word
            const int i = indexOf(value);
            if (i < 0 || i >= stringCount) {
                x.raiseError(QStringLiteral("cell %1 names shared string \"%2\", which the workbook does not hold")
                                 .arg(cellName(row, column), value.left(40)));
                break;
            }
        }
        if (maker.failed())
            break;
        ++bounds->cells;
        bounds->top = qMin(bounds->top, row);
        bounds->left = qMin(bounds->left, column);
        bounds->bottom = qMax(bounds->bottom, row);
        bounds->right = qMax(bounds->right, column);
        maker.add({row, column, type, s, std::move(value), std::move(inlineText)});
    }
    // Every cell read is made before the worksheet's outcome is known.
    if (!maker.finish() && !x.hasError())
        x.raiseError(maker.why());
    if (x.hasError()) {
        *why = QStringLiteral("worksheet: %1").arg(x.errorString());
        return false;
    }
    return true;
}

bool isTrue(const XmlReader::Value &v)
{
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("on");
}

// Whether an element is one of the workbook's own: in the spreadsheet namespace (transitional or
// strict), or in none where a package declares none. Extensions of a later program version
// (x14:, x15: …) reuse the same local names inside extLst with other meanings.
bool inSpreadsheetNamespace(const XmlReader &x)
{
    const QLatin1String uri = x.namespaceUri();
    return uri.isEmpty() || uri == QLatin1String("http://schemas.openxmlformats.org/spreadsheetml/2006/main")
           || uri == QLatin1String("http://purl.oclc.org/ooxml/spreadsheetml/main");
}

// The worksheets of the workbook part in workbook order (name, relationship id) and its date
// system, which only the workbook's own workbookPr gives.
bool parseWorkbook(XmlReader &x, bool *date1904, QVector<QPair<QString, QString>> *sheets, QString *why)
{
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == QLatin1String("workbookPr") && inSpreadsheetNamespace(x)) {
            *date1904 = isTrue(x.attributes().value(QLatin1String("date1904")));
        } else if (x.name() == QLatin1String("sheet")) {
            if (sheets->size() >= kMaxEntries) {
                x.raiseError(QStringLiteral("more than %1 sheets").arg(kMaxEntries));
                break;
            }
            const auto &a = x.attributes();
            sheets->append({a.value(QLatin1String("name")).toString(), a.valueOfLocalName(QLatin1String("id")).toString()});
        }
    }
    if (x.hasError()) {
        *why = QStringLiteral("workbook: %1").arg(x.errorString());
        return false;
    }
    return true;
}

// The parts read so far, by name as the package matches it (without regard to case).
using PartsRead = QSet<QString>;

// Reads one part of the package through `parse`. When the part itself was refused (missing,
// encrypted, damaged, too large), that is the reason given, not what the parse made of the
// text cut short. Every part is read at most once, whatever the relationships say: the bounds
// of the reader hold for the whole workbook only so, and a part named again (as the same kind
// or as another) is refused.
template <class Parse>
bool readPart(QuaZip &zip, PartsRead *read, const QString &name, QString *why, const Parse &parse,
              const Progress &progress = Progress())
{
    const QString key = name.toLower();
    if (read->contains(key)) {
        *why = QStringLiteral("part %1 is named more than once").arg(name);
        return false;
    }
    read->insert(key);
    Part part(zip);
    if (!part.openPart(name)) {
        *why = part.failure();
        return false;
    }
    part.setProgress(progress);
    bool parsed;
    {
        XmlReader x(&part);
        parsed = parse(x, why);
    }
    if (!part.failure().isEmpty()) {
        *why = part.failure();
        return false;
    }
    if (!parsed)
        return false;
    if (!part.finish()) {
        *why = part.failure();
        return false;
    }
    return true;
}

} // namespace

Result readXlsxCells(QIODevice *device, const QString &sheetName, const Progress &progress, const CellSink &sink)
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
    PartsRead read;
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    const QString packageRels = QStringLiteral("_rels/.rels");
    if (zip.setCurrentFile(packageRels, QuaZip::csInsensitive)) {
        QHash<QString, Rel> rels;
        if (!readPart(zip, &read, packageRels, &why,
                      [&rels](XmlReader &x, QString *w) { return parseRels(x, QString(), &rels, w); }))
            return fail(Error::CannotOpenFile, why);
        for (const Rel &r : qAsConst(rels))
            if (r.type.endsWith(QLatin1String("/officeDocument")))
                workbookPart = r.target;
    }

    bool date1904 = false;
    QVector<QPair<QString, QString>> sheets;   // name, relationship id
    if (!readPart(zip, &read, workbookPart, &why,
                  [&](XmlReader &x, QString *w) { return parseWorkbook(x, &date1904, &sheets, w); }))
        return fail(Error::CannotOpenFile, why);

    QHash<QString, Rel> rels;
    if (!readPart(zip, &read, relsOf(workbookPart), &why,
                  [&](XmlReader &x, QString *w) { return parseRels(x, dirOf(workbookPart), &rels, w); }))
        return fail(Error::CannotOpenFile, why);

    // A workbook has one styles part and one shared strings part. Relationships that name the
    // same part again change nothing; two different parts of one kind are a damaged workbook.
    QString stylesPart, stringsPart;
    for (const Rel &r : qAsConst(rels)) {
        const bool isStyles = r.type.endsWith(QLatin1String("/styles"));
        if (!isStyles && !r.type.endsWith(QLatin1String("/sharedStrings")))
            continue;
        QString &part = isStyles ? stylesPart : stringsPart;
        if (!part.isEmpty() && part.compare(r.target, Qt::CaseInsensitive) != 0)
            return fail(Error::CannotOpenFile, isStyles ? QStringLiteral("more than one styles part")
                                                        : QStringLiteral("more than one shared strings part"));
        part = r.target;
    }
    QVector<Style> styles;
    QVector<QString> strings;
    if (!stylesPart.isEmpty()
        && !readPart(zip, &read, stylesPart, &why,
                     [&styles](XmlReader &x, QString *w) { return parseStyles(x, &styles, w); }))
        return fail(Error::CannotOpenFile, why);
    // A shared strings part named but missing from the package is as none: programs leave the
    // relationship behind when no cell uses a shared string. A cell that does use one names a
    // string the workbook does not hold and refuses the sheet (parseSheet).
    if (!stringsPart.isEmpty() && zip.setCurrentFile(stringsPart, QuaZip::csInsensitive)
        && !readPart(zip, &read, stringsPart, &why,
                     [&strings](XmlReader &x, QString *w) { return parseSharedStrings(x, &strings, w); }))
        return fail(Error::CannotOpenFile, why);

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

    Bounds bounds;
    CellMaker maker(styles, strings, date1904, sink, progress);
    if (!readPart(zip, &read, sheetPart, &why, [&](XmlReader &x, QString *w) {
            return parseSheet(x, strings.size(), maker, &bounds, w);
        }, [&maker](int permille) { maker.progress(permille); }))
        return fail(bounds.tooMany ? Error::TooManyCells : Error::CannotOpenFile, why);
    maker.finish();   // (the progress of the part's end)

    Sheet &sheet = result.sheet;
    sheet.cells.clear();
    if (bounds.cells == 0)
        return result;
    const qint64 rows = bounds.bottom - bounds.top + 1, columns = bounds.right - bounds.left + 1;
    if (rows * columns > kMaxCells)
        return fail(Error::TooManyCells, QStringLiteral("used range of %1 x %2 cells is too large").arg(rows).arg(columns));
    sheet.firstRow = bounds.top;
    sheet.firstColumn = bounds.left;
    sheet.rowCount = static_cast<int>(rows);
    sheet.columnCount = static_cast<int>(columns);
    return result;
}

Result readXlsx(QIODevice *device, const QString &sheetName, const Progress &progress)
{
    // Kept as read (a deque grows without moving what it holds), then laid into the range.
    std::deque<RawCell> raw;
    Result result = readXlsxCells(device, sheetName, progress, [&raw](int row, int column, Cell &&cell) {
        raw.push_back({row, column, std::move(cell)});
    });
    Sheet &sheet = result.sheet;
    if (result.error != Error::None) {
        sheet = Sheet();
        return result;
    }
    sheet.cells = QVector<Cell>(sheet.rowCount * sheet.columnCount);
    for (RawCell &c : raw)
        sheet.cells[(c.row - sheet.firstRow) * sheet.columnCount + (c.column - sheet.firstColumn)] = std::move(c.cell);
    return result;
}

} // namespace Workbook
