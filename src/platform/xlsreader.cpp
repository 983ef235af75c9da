// Excel 97-2003 workbooks. FreeXL reads the values: numbers, texts and what it takes for dates,
// date-times and times. It gives no number format and no alignment, so a small walk of our own
// over the workbook's records adds them: the compound file's "Workbook" stream, its FORMAT and
// XF records, and each cell record's format index. The walk also supplies the cached results of
// formula cells and the booleans and error values, which FreeXL leaves empty.
// FreeXL trusts lengths inside the file; damaged files have made it read past its buffers and
// free memory twice. So it is handed a workbook only after our own reading of the container and
// of the records it relies on found them sound (soundForFreeXL), and then only the stream we
// checked, in a compound file of our own (compoundFileOf).
#include "platform/cellformat.h"
#include "platform/utf8text.h"
#include "platform/workbook.h"

#include <freexl.h>

#include <QDate>
#include <QHash>
#include <QIODevice>
#include <QTime>
#include <QtEndian>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Workbook {
namespace {

// ---- the compound file: just enough to find the workbook stream ----

constexpr qint64 kMaxFileBytes = 256 * 1024 * 1024;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;

class Bytes
{
public:
    explicit Bytes(const QByteArray &data) : m_data(data) {}
    bool has(qint64 pos, qint64 len) const { return pos >= 0 && len >= 0 && pos + len <= m_data.size(); }
    quint8 u8(qint64 pos) const { return has(pos, 1) ? static_cast<quint8>(m_data.at(static_cast<int>(pos))) : 0; }
    quint16 u16(qint64 pos) const
    {
        return has(pos, 2) ? qFromLittleEndian<quint16>(m_data.constData() + pos) : 0;
    }
    quint32 u32(qint64 pos) const
    {
        return has(pos, 4) ? qFromLittleEndian<quint32>(m_data.constData() + pos) : 0;
    }
    double f64(qint64 pos) const
    {
        if (!has(pos, 8))
            return 0;
        const quint64 bits = qFromLittleEndian<quint64>(m_data.constData() + pos);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    const char *at(qint64 pos) const { return m_data.constData() + pos; }
    // `count` little-endian UTF-16 code units at pos (which need not be aligned).
    QString utf16(qint64 pos, qint64 count) const
    {
        QString s;
        s.reserve(static_cast<int>(count));
        for (qint64 i = 0; i < count; ++i)
            s += QChar(u16(pos + 2 * i));
        return s;
    }
    qint64 size() const { return m_data.size(); }

private:
    const QByteArray &m_data;
};

// The "Workbook" stream of a compound file; empty when it cannot be found or the file's
// structure is damaged. A file that gives none is not handed to FreeXL at all.
QByteArray workbookStream(const QByteArray &file)
{
    const Bytes b(file);
    if (!b.has(0, 512) || file.left(8) != QByteArray::fromHex("d0cf11e0a1b11ae1"))
        return QByteArray();
    const int shift = b.u16(0x1E);
    const int miniShift = b.u16(0x20);
    if ((shift != 9 && shift != 12) || miniShift != 6)
        return QByteArray();
    const qint64 sectorSize = qint64(1) << shift;
    const qint64 sectorCount = (file.size() - 1) / sectorSize;   // sectors after the header
    auto sectorPos = [&](quint32 s) { return (qint64(s) + 1) * sectorSize; };

    // the allocation table, its sectors listed in the header and in the extension chain
    QVector<quint32> fatSectors;
    const quint32 fatCount = b.u32(0x2C);
    for (int i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i)
        fatSectors << b.u32(0x4C + 4 * i);
    quint32 difat = b.u32(0x44);
    for (qint64 guard = 0; difat < kEndOfChain && quint32(fatSectors.size()) < fatCount; ++guard) {
        if (guard > sectorCount || !b.has(sectorPos(difat), sectorSize))
            return QByteArray();
        const qint64 pos = sectorPos(difat);
        for (qint64 i = 0; i < sectorSize / 4 - 1 && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors << b.u32(pos + 4 * i);
        difat = b.u32(pos + sectorSize - 4);
    }
    QVector<quint32> fat;
    for (quint32 s : qAsConst(fatSectors)) {
        if (!b.has(sectorPos(s), sectorSize) || fat.size() > sectorCount + sectorSize)
            return QByteArray();
        for (qint64 i = 0; i < sectorSize / 4; ++i)
            fat << b.u32(sectorPos(s) + 4 * i);
    }

    auto readChain = [&](quint32 start, qint64 size, qint64 unit, const QVector<quint32> &table,
                         const std::function<qint64(quint32)> &posOf, const Bytes &src) {
        QByteArray out;
        quint32 s = start;
        qint64 guard = 0;
        while (out.size() < size && s < kEndOfChain) {
            if (++guard > table.size() || s >= quint32(table.size()) || !src.has(posOf(s), unit))
                return QByteArray();
            out.append(src.at(posOf(s)), static_cast<int>(unit));
            s = table.at(static_cast<int>(s));
        }
        if (out.size() < size)
            return QByteArray();
        out.truncate(static_cast<int>(size));
        return out;
    };

    // the directory, 128 bytes an entry, read to the end of its chain
    QByteArray dirData;
    {
        quint32 s = b.u32(0x30);
        for (qint64 guard = 0; s < kEndOfChain; ++guard) {
            if (guard > fat.size() || s >= quint32(fat.size()) || !b.has(sectorPos(s), sectorSize))
                return QByteArray();
            dirData.append(b.at(sectorPos(s)), static_cast<int>(sectorSize));
            s = fat.at(static_cast<int>(s));
        }
    }
    const Bytes d(dirData);
    const quint32 cutoff = b.u32(0x38);
    qint64 found = -1;
    for (qint64 e = 0; d.has(e * 128, 128); ++e) {
        const qint64 p = e * 128;
        const int nameBytes = d.u16(p + 0x40);
        if (nameBytes > 64 || nameBytes % 2)
            return QByteArray();   // a damaged entry; libraries have read past such names
        if (d.u8(p + 0x42) != 2 || nameBytes < 2)
            continue;
        const QString name = d.utf16(p, nameBytes / 2 - 1);
        if (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0) {
            found = p;
            break;
        }
    }
    if (found < 0)
        return QByteArray();
    const quint32 start = d.u32(found + 0x74);
    const qint64 size = d.u32(found + 0x78);
    if (size > file.size())
        return QByteArray();
    if (size >= cutoff)
        return readChain(start, size, sectorSize, fat, sectorPos, b);

    // a small stream lives in the mini stream, which is the root entry's stream
    QVector<quint32> miniFat;
    {
        const QByteArray mf = readChain(b.u32(0x3C), qint64(b.u32(0x40)) * sectorSize, sectorSize, fat, sectorPos, b);
        const Bytes m(mf);
        for (qint64 i = 0; m.has(4 * i, 4); ++i)
            miniFat << m.u32(4 * i);
    }
    const qint64 rootSize = d.u32(0x78);
    if (rootSize > file.size())
        return QByteArray();
    const QByteArray mini = readChain(d.u32(0x74), rootSize, sectorSize, fat, sectorPos, b);
    const Bytes m(mini);
    return readChain(start, size, 64, miniFat, [](quint32 s) { return qint64(s) * 64; }, m);
}

// A compound file (version 4, sectors of 4096 bytes) that holds `stream` alone, as "Workbook",
// for FreeXL. Whatever else the file from outside held never reaches FreeXL: another entry that
// FreeXL would take for the workbook (it looks for "Workbook" or "Book" spelt so, where a
// compound file's names, and our reading, disregard case), sectors that two chains share, an
// allocation table read otherwise. The allocation table and the directory come first and the
// stream last, in one run of sectors, so that FreeXL reads the file from its start to its end.
// The stream is at least one sector long (FreeXL reads a shorter one from the mini stream), and
// at most kMaxFileBytes: the header lists every sector of the allocation table.
constexpr qint64 kSector = 4096;
// The sectors of the allocation table of such a file, for a stream of `count` sectors.
constexpr quint32 fatSectorsFor(quint32 count)
{
    quint32 fatSectors = 1;
    while (fatSectors * (kSector / 4) < fatSectors + 1 + count)
        ++fatSectors;
    return fatSectors;
}
// Its size: the header, the allocation table, the directory and the stream.
constexpr qint64 compoundFileSize(qint64 streamSize)
{
    const quint32 count = quint32((streamSize + kSector - 1) / kSector);
    return (1 + qint64(fatSectorsFor(count)) + 1 + count) * kSector;
}
QByteArray compoundFileOf(const QByteArray &stream)
{
    Q_ASSERT(stream.size() >= kSector && stream.size() <= kMaxFileBytes);
    constexpr quint32 kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
    const quint32 count = quint32((stream.size() + kSector - 1) / kSector);   // the stream's sectors
    const quint32 fatSectors = fatSectorsFor(count);
    const quint32 directory = fatSectors, first = fatSectors + 1;   // sector numbers
    QByteArray out(int(compoundFileSize(stream.size())), '\0');
    auto put16 = [&out](qint64 pos, quint16 v) { qToLittleEndian(v, out.data() + pos); };
    auto put32 = [&out](qint64 pos, quint32 v) { qToLittleEndian(v, out.data() + pos); };
    auto at = [](quint32 sector) { return (qint64(sector) + 1) * kSector; };

    // the header: the signature, version 4, little-endian, sectors of 2^12 and mini sectors of
    // 2^6 bytes, one directory sector, the sectors of the allocation table
    out.replace(0, 8, QByteArray::fromHex("d0cf11e0a1b11ae1"));
    put16(0x18, 0x3E);
    put16(0x1A, 4);
    put16(0x1C, 0xFFFE);
    put16(0x1E, 12);
    put16(0x20, 6);
    put32(0x28, 1);
    put32(0x2C, fatSectors);
    put32(0x30, directory);
    put32(0x38, quint32(kSector));
    put32(0x3C, kEndOfChain);
    put32(0x44, kEndOfChain);
    for (quint32 i = 0; i < 109; ++i)
        put32(0x4C + 4 * i, i < fatSectors ? i : kFree);

    // the allocation table: its own sectors, the directory's chain, the stream's
    for (quint32 i = 0; i < fatSectors * (kSector / 4); ++i) {
        quint32 next = kFree;
        if (i < fatSectors)
            next = kFatSector;
        else if (i == directory)
            next = kEndOfChain;
        else if (i < first + count)
            next = i + 1 < first + count ? i + 1 : kEndOfChain;
        put32(at(0) + 4 * qint64(i), next);
    }

    // the directory: the root, then the workbook, the root's only child
    auto entry = [&](qint64 pos, const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        for (int i = 0; i < name.size(); ++i)
            put16(pos + 2 * i, name.at(i).unicode());
        put16(pos + 0x40, quint16(2 * (name.size() + 1)));
        out[int(pos + 0x42)] = char(type);
        out[int(pos + 0x43)] = 1;   // black
        put32(pos + 0x44, kFree);
        put32(pos + 0x48, kFree);
        put32(pos + 0x4C, child);
        put32(pos + 0x74, start);
        put32(pos + 0x78, size);
    };
    entry(at(directory), QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    entry(at(directory) + 128, QStringLiteral("Workbook"), 2, kFree, first, quint32(stream.size()));
    for (qint64 pos = at(directory) + 256; pos < at(directory) + kSector; pos += 128) {
        put32(pos + 0x44, kFree);
        put32(pos + 0x48, kFree);
        put32(pos + 0x4C, kFree);
    }

    std::memcpy(out.data() + at(first), stream.constData(), size_t(stream.size()));
    return out;
}

// ---- the records of the workbook stream ----

struct Extra {
    int xf = -1;
    bool hasValue = false;   // a formula result, boolean or error value FreeXL does not give
    // A boolean or an error value of a BOOLERR record: FreeXL gives it as the number 1 or 0
    // (TRUE and every error but #NULL! as 1), which the cell never shows.
    bool boolErr = false;
    bool isNumber = false;
    double number = 0;
    QString text;
};

struct Styles {
    bool ok = false;
    bool date1904 = false;
    QVector<QPair<CellFormat::Format, HAlign>> xfs;   // number format and alignment, by XF index
    QHash<quint64, Extra> cells;           // (row << 16 | column) -> what the records say
    int top = -1, left = -1, bottom = -1, right = -1;   // every cell record, blanks too
};

HAlign alignOfBiff(int alc)
{
    switch (alc) {
    case 0: return HAlign::Unset;
    case 1: return HAlign::Left;
    case 2: return HAlign::Center;
    case 3: return HAlign::Right;
    default: return HAlign::Other;
    }
}

// An XLUnicodeString at pos: 16-bit count (8-bit when shortCount), flags, characters.
QString biffString(const Bytes &b, qint64 pos, qint64 end, bool shortCount)
{
    const int cch = shortCount ? b.u8(pos) : b.u16(pos);
    pos += shortCount ? 1 : 2;
    const quint8 flags = b.u8(pos++);
    if (flags & 0x08)
        pos += 2;   // rich text run count
    if (flags & 0x04)
        pos += 4;   // phonetic size
    const bool wide = flags & 0x01;
    const qint64 bytes = qMin<qint64>(qint64(cch) * (wide ? 2 : 1), end - pos);
    if (bytes <= 0 || !b.has(pos, bytes))
        return QString();
    if (wide)
        return b.utf16(pos, bytes / 2);
    return QString::fromLatin1(b.at(pos), static_cast<int>(bytes));
}

QString biffError(int code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#N/A");
    }
}

double rkValue(quint32 rk)
{
    double v;
    if (rk & 0x02) {
        v = static_cast<double>(static_cast<qint32>(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100 : v;
}

// A plain string record field (XLUnicodeString, or the short form with an 8-bit count) lies
// wholly inside its record and carries no flags but the character width.
bool plainStringFits(const Bytes &b, qint64 pos, qint64 end, bool shortCount)
{
    const qint64 head = shortCount ? 2 : 3;
    if (pos + head > end)
        return false;
    const qint64 cch = shortCount ? b.u8(pos) : b.u16(pos);
    const quint8 flags = b.u8(pos + head - 1);
    if (flags & ~0x01)
        return false;
    return pos + head + cch * ((flags & 0x01) ? 2 : 1) <= end;
}

// The shared string table: every one of its unique strings lies within the SST record and
// the CONTINUE records after it, characters split at a record boundary restating their width.
class Segments
{
public:
    Segments(const Bytes &b, QVector<QPair<qint64, qint64>> segs) : m_b(b), m_segs(std::move(segs)) {}
    bool take(qint64 n, QByteArray *out = nullptr)
    {
        while (n > 0) {
            if (m_seg >= m_segs.size())
                return false;
            const qint64 left = m_segs.at(m_seg).second - m_off;
            const qint64 step = qMin(left, n);
            if (out)
                out->append(m_b.at(m_segs.at(m_seg).first + m_off), static_cast<int>(step));
            m_off += step;
            n -= step;
            if (m_off == m_segs.at(m_seg).second) {
                ++m_seg;
                m_off = 0;
            }
        }
        return true;
    }
    // A little-endian integer of the record stream.
    template <typename T>
    bool le(T *v)
    {
        QByteArray x;
        if (!take(int(sizeof(T)), &x))
            return false;
        *v = qFromLittleEndian<T>(x.constData());
        return true;
    }
    bool u8(quint8 *v) { return le(v); }
    bool u16(quint16 *v) { return le(v); }
    bool u32(quint32 *v) { return le(v); }
    // Characters of one string; at a record boundary inside them a new width byte comes first.
    bool chars(qint64 cch, bool wide)
    {
        while (cch > 0) {
            if (m_seg >= m_segs.size())
                return false;
            if (m_off == 0 && m_seg > 0) {
                quint8 flags;
                if (!u8(&flags))
                    return false;
                wide = flags & 0x01;
            }
            const qint64 width = wide ? 2 : 1;
            const qint64 fit = (m_segs.at(m_seg).second - m_off) / width;
            if (fit == 0)
                return false;   // a character split between two records
            const qint64 n = qMin(fit, cch);
            if (!take(n * width))
                return false;
            cch -= n;
        }
        return true;
    }

private:
    const Bytes &m_b;
    QVector<QPair<qint64, qint64>> m_segs;   // position and length of each record's data
    int m_seg = 0;
    qint64 m_off = 0;
};

// What FreeXL is given at most of a shared string table. FreeXL keeps every shared string
// converted (about four bytes a character, and a block of memory of its own for each string) for
// as long as the workbook is open, beside our own copy of the file and the worksheet read, and it
// does not survive running out of memory: a larger table is refused by its own records before
// FreeXL sees it. (The xlsx reader keeps at most as many strings.)
constexpr quint32 kMaxSstStrings = 2000000;
// The longest shared string FreeXL is given: it reads longer ones wrong (see sstSound).
constexpr int kMaxXlsSharedText = 8192;
constexpr qint64 kMaxSstCharacters = 16 * 1024 * 1024;
// FreeXL also makes room for every cell a worksheet's DIMENSIONS record allows (16 bytes each,
// 256 MB for one sheet of the format's 65536 rows and 256 columns), for every sheet at once: the
// sheets together may allow this many.
constexpr qint64 kMaxDimensionCells = 8 * 1024 * 1024;

// False for a damaged table, and for one beyond the bounds above (with `why` saying which).
bool sstSound(const Bytes &b, const QVector<QPair<qint64, qint64>> &segs, quint32 *unique, QString *why)
{
    Segments s(b, segs);
    quint32 total;
    if (!s.u32(&total) || !s.u32(unique))
        return false;
    if (*unique > kMaxSstStrings) {
        *why = QStringLiteral("more than %1 shared strings").arg(kMaxSstStrings);
        return false;
    }
    qint64 characters = 0;
    for (quint32 i = 0; i < *unique; ++i) {
        quint16 cch = 0;
        quint8 flags = 0;
        if (!s.u16(&cch) || !s.u8(&flags))
            return false;
        // FreeXL joins a string continued across records in a buffer of its own: one of more
        // than about 32,900 UTF-16 characters made it read past that buffer's end, and one of
        // more than about 8,200 characters (over three records and more) comes back cut or
        // altered without an error. A longer one is refused, never read wrong.
        if (cch > kMaxXlsSharedText) {
            *why = QStringLiteral("a shared string longer than %1 characters").arg(kMaxXlsSharedText);
            return false;
        }
        if ((characters += cch) > kMaxSstCharacters) {
            *why = QStringLiteral("the shared strings hold more than %1 characters").arg(kMaxSstCharacters);
            return false;
        }
        quint16 runs = 0;
        quint32 ext = 0;
        if ((flags & 0x08) && !s.u16(&runs))
            return false;
        if ((flags & 0x04) && !s.u32(&ext))
            return false;
        if (!s.chars(cch, flags & 0x01) || !s.take(qint64(runs) * 4) || !s.take(ext))
            return false;
    }
    return true;
}

// Checks what FreeXL trusts without looking: damaged files that pass its own checks have made
// it read past its buffers and free memory twice. Only Excel 97-2003 (BIFF8) workbooks pass;
// every record lies within the stream, strings within their records, the shared string table
// holds what it says, a sheet has one DIMENSIONS record and cell records their fixed parts; and
// no more than FreeXL can hold (kMaxSstStrings, kMaxDimensionCells; `why` says which bound).
bool soundForFreeXL(const QByteArray &stream, QString *why)
{
    const Bytes b(stream);
    if (b.u16(0) != 0x0809 || b.u16(2) < 8 || b.u16(4) != 0x0600)
        return false;
    qint64 pos = 0;
    QVector<int> dimensions;   // per open substream (charts nest inside sheets); none open:
                               // what follows the last EOF is padding
    int substream = 0;
    quint32 unique = 0;
    bool haveSst = false;
    qint64 dimensionCells = 0;
    while (b.has(pos, 4)) {
        const int id = b.u16(pos);
        const qint64 len = b.u16(pos + 2);
        const qint64 data = pos + 4, end = data + len;
        const bool inside = !dimensions.isEmpty();
        if (!b.has(data, len))
            return !inside;
        if (!inside && id != 0x0809) {
            pos = end;
            continue;
        }
        auto needs = [len](qint64 n) { return len >= n; };
        bool ok = true;
        switch (id) {
        case 0x0809:   // BOF
            if (dimensions.size() >= 8)
                return false;
            dimensions.append(0);
            ++substream;
            ok = needs(8) && b.u16(data) == 0x0600;
            break;
        case 0x000A:   // EOF
            dimensions.removeLast();
            break;
        case 0x0200:   // DIMENSIONS: within the 65536 rows and 256 columns of the format
            ok = ++dimensions.last() == 1 && needs(14) && b.u32(data) <= b.u32(data + 4)
                 && b.u32(data + 4) <= 65536 && b.u16(data + 8) <= b.u16(data + 10) && b.u16(data + 10) <= 256;
            if (ok && (dimensionCells += qint64(b.u32(data + 4)) * b.u16(data + 10)) > kMaxDimensionCells) {
                *why = QStringLiteral("the worksheets' dimensions hold more than %1 cells").arg(kMaxDimensionCells);
                return false;
            }
            break;
        case 0x041E:   // FORMAT
            ok = needs(5) && plainStringFits(b, data + 2, end, false);
            break;
        case 0x0085:   // BOUNDSHEET
            ok = needs(8) && plainStringFits(b, data + 6, end, true);
            break;
        case 0x0204:   // LABEL
            ok = needs(9) && plainStringFits(b, data + 6, end, false);
            break;
        case 0x0207:   // STRING
            ok = needs(3) && plainStringFits(b, data, end, false);
            break;
        case 0x00E0:   // XF
            ok = needs(20);
            break;
        case 0x00FC: {   // SST and its CONTINUE records
            if (haveSst || substream != 1)
                return false;
            haveSst = true;
            QVector<QPair<qint64, qint64>> segs{{data, len}};
            qint64 next = end;
            while (b.has(next, 4) && b.u16(next) == 0x003C && b.has(next + 4, b.u16(next + 2))) {
                segs.append({next + 4, b.u16(next + 2)});
                next += 4 + b.u16(next + 2);
            }
            ok = sstSound(b, segs, &unique, why);
            break;
        }
        case 0x00FD:   // LABELSST
            ok = needs(10) && haveSst && b.u32(data + 6) < unique;
            break;
        case 0x0203:   // NUMBER
            ok = needs(14);
            break;
        case 0x027E:   // RK
            ok = needs(10);
            break;
        case 0x00BD:   // MULRK
            ok = needs(12) && (len - 6) % 6 == 0;
            break;
        case 0x00BE:   // MULBLANK
            ok = needs(8) && (len - 6) % 2 == 0;
            break;
        case 0x0201:   // BLANK
            ok = needs(6);
            break;
        case 0x0205:   // BOOLERR
            ok = needs(8);
            break;
        case 0x0006:   // FORMULA
            ok = needs(20);
            break;
        default:
            break;
        }
        if (!ok)
            return false;
        pos = end;
    }
    return true;
}

// FreeXL turns the texts of an Excel 97-2003 workbook (all UTF-16) with a converter from UTF-16;
// it also sets up one for the code page that a CODEPAGE record names, which it uses for older
// workbooks only, and refuses the workbook when the system has none for that code page. The copy
// it gets names UTF-16 (1200): what it reads is the same, and it needs no converter but the one
// loaded before (prepareXlsReading), which a confined process could not load any more.
void codePageForFreeXL(QByteArray *stream)
{
    qint64 pos = 0;
    while (pos + 4 <= stream->size()) {
        const quint16 id = qFromLittleEndian<quint16>(stream->constData() + pos);
        const qint64 len = qFromLittleEndian<quint16>(stream->constData() + pos + 2);
        if (id == 0x0042 && len >= 2 && pos + 6 <= stream->size())
            qToLittleEndian<quint16>(1200, stream->data() + pos + 4);
        pos += 4 + len;
    }
}

// Reads the formats and the cells' format indexes of the worksheet named `sheet`.
Styles readStyles(const QByteArray &stream, const QString &sheet)
{
    Styles st;
    const Bytes b(stream);
    if (b.u16(0) != 0x0809 || b.u16(4 + 0) != 0x0600)
        return st;   // not BIFF8

    QHash<int, QString> formats;
    QHash<int, CellFormat::Format> compiled;   // each number format read once, for all its XFs
    qint64 sheetPos = -1;
    qint64 pos = 0;
    bool first = true;
    while (b.has(pos, 4)) {
        const int id = b.u16(pos);
        const int len = b.u16(pos + 2);
        const qint64 data = pos + 4;
        if (!b.has(data, len))
            return st;
        if (id == 0x000A && !first)
            break;   // end of the workbook globals
        first = false;
        if (id == 0x002F)
            return st;   // encrypted
        if (id == 0x0022 && len >= 2) {
            st.date1904 = b.u16(data) == 1;
        } else if (id == 0x041E && len >= 5) {
            formats.insert(b.u16(data), biffString(b, data + 2, data + len, false));
            compiled.remove(b.u16(data));
        } else if (id == 0x00E0 && len >= 8) {
            const int ifmt = b.u16(data + 2);
            auto it = compiled.find(ifmt);
            if (it == compiled.end())
                it = compiled.insert(ifmt, CellFormat::Format(formats.contains(ifmt) ? formats.value(ifmt)
                                                                                     : CellFormat::builtinCode(ifmt)));
            st.xfs.append({it.value(), alignOfBiff(b.u8(data + 6) & 0x07)});
        } else if (id == 0x0085 && len >= 8) {
            if (b.u8(data + 5) == 0 && biffString(b, data + 6, data + len, true).compare(sheet, Qt::CaseInsensitive) == 0
                && sheetPos < 0)
                sheetPos = b.u32(data);
        }
        pos = data + len;
    }
    if (sheetPos < 0 || b.u16(sheetPos) != 0x0809)
        return st;

    auto note = [&st](int row, int col, int xf) -> Extra & {
        Extra &e = st.cells[(quint64(row) << 16) | quint64(col)];
        e = Extra();   // a cell named again is what its last record says
        e.xf = xf;
        if (st.top < 0 || row < st.top)
            st.top = row;
        if (st.left < 0 || col < st.left)
            st.left = col;
        st.bottom = qMax(st.bottom, row);
        st.right = qMax(st.right, col);
        return e;
    };
    pos = sheetPos;
    quint64 pendingString = 0;   // key + 1 of the formula cell awaiting its text
    int nested = 0;
    first = true;
    while (b.has(pos, 4)) {
        const int id = b.u16(pos);
        const int len = b.u16(pos + 2);
        const qint64 data = pos + 4;
        if (!b.has(data, len))
            return st;
        if (id == 0x0809 && !first)
            ++nested;   // an embedded chart: skipped to its end
        first = false;
        if (id == 0x000A) {
            if (nested == 0)
                break;
            --nested;
            pos = data + len;
            continue;
        }
        if (nested > 0) {
            pos = data + len;
            continue;
        }
        if (st.cells.size() > kMaxCells)
            return st;
        const int row = b.u16(data), col = b.u16(data + 2);
        switch (id) {
        case 0x0203:   // NUMBER
        case 0x027E:   // RK
        case 0x00FD:   // LABELSST
        case 0x0204:   // LABEL
        case 0x00D6:   // RSTRING
        case 0x0201:   // BLANK
            if (len >= 6)
                note(row, col, b.u16(data + 4));
            break;
        case 0x00BD:   // MULRK: (xf, rk) pairs
            for (int i = 0; i < (len - 6) / 6; ++i) {
                Extra &e = note(row, col + i, b.u16(data + 4 + 6 * i));
                e.hasValue = true;
                e.isNumber = true;
                e.number = rkValue(b.u32(data + 6 + 6 * i));
            }
            break;
        case 0x00BE:   // MULBLANK: xf list
            for (int i = 0; i < (len - 6) / 2; ++i)
                note(row, col + i, b.u16(data + 4 + 2 * i));
            break;
        case 0x0205:   // BOOLERR
            if (len >= 8) {
                Extra &e = note(row, col, b.u16(data + 4));
                e.hasValue = true;
                e.boolErr = true;
                e.text = b.u8(data + 7) ? biffError(b.u8(data + 6))
                                        : (b.u8(data + 6) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            }
            break;
        case 0x0006:   // FORMULA: the cached result
            if (len >= 14) {
                Extra &e = note(row, col, b.u16(data + 4));
                e.hasValue = true;
                if (b.u16(data + 12) != 0xFFFF) {
                    e.isNumber = true;
                    e.number = b.f64(data + 6);
                } else if (b.u8(data + 6) == 0) {
                    pendingString = ((quint64(row) << 16) | quint64(col)) + 1;   // text in a STRING record
                } else if (b.u8(data + 6) == 1) {
                    e.text = b.u8(data + 8) ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (b.u8(data + 6) == 2) {
                    e.text = biffError(b.u8(data + 8));
                }
                pos = data + len;
                continue;
            }
            break;
        case 0x0207:   // STRING after a formula
            if (pendingString)
                st.cells[pendingString - 1].text = biffString(b, data, data + len, false);
            break;
        default:
            break;
        }
        pendingString = 0;
        pos = data + len;
    }
    st.ok = true;
    return st;
}

// Closes the handle on every path (FreeXL wants it closed even after a failed open).
struct Handle {
    const void *h = nullptr;
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
};

// The memory file made ready for the copy FreeXL reads (prepareXlsReading), or -1.
int &reservedMemoryFile()
{
    static int fd = -1;
    return fd;
}

// Copies `bytes` into the start of memory file `fd`, which is at least as large, through a
// mapping of a window at a time: a write would make the file grow, which a confined process may
// not do (readersandbox.h).
bool copyIntoMapped(int fd, const QByteArray &bytes)
{
    constexpr qint64 kWindow = 16 * 1024 * 1024;   // a whole number of pages of any size
    for (qint64 at = 0; at < bytes.size(); at += kWindow) {
        const size_t n = size_t(qMin<qint64>(kWindow, bytes.size() - at));
        void *window = ::mmap(nullptr, n, PROT_WRITE, MAP_SHARED, fd, off_t(at));
        if (window == MAP_FAILED)
            return false;
        std::memcpy(window, bytes.constData() + at, n);
        ::munmap(window, n);
    }
    return true;
}

// The workbook as FreeXL reads it, which is from a path only: a file in memory (memfd), named by
// its descriptor. Nothing of it is ever on disk, and it is gone with its last descriptor, however
// the process ends. The one made ready before is used and cut to the size of the copy; without
// one, a file is made and written.
class MemoryFile
{
public:
    explicit MemoryFile(const QByteArray &bytes) : m_size(bytes.size())
    {
        m_fd = std::exchange(reservedMemoryFile(), -1);
        if (m_fd >= 0) {
            struct stat st;
            if (::fstat(m_fd, &st) != 0 || st.st_size < m_size || !copyIntoMapped(m_fd, bytes)
                || ::ftruncate(m_fd, m_size) != 0) {
                ::close(m_fd);
                m_fd = -1;
            }
            return;
        }
        m_fd = ::memfd_create("varnek-workbook", MFD_CLOEXEC);
        const char *p = bytes.constData();
        qint64 left = bytes.size();
        while (m_fd >= 0 && left > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(m_fd);
                m_fd = -1;
                break;
            }
            p += n;
            left -= n;
        }
        if (m_fd >= 0)
            ::lseek(m_fd, 0, SEEK_SET);
    }
    ~MemoryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    qint64 size() const { return m_size; }
    QByteArray path() const { return "/proc/self/fd/" + QByteArray::number(m_fd); }

private:
    int m_fd = -1;
    qint64 m_size;
};

// FreeXL parses the workbook as it reads it, from its start to its end (compoundFileOf puts the
// stream last), and says nothing while it works (a second and more for the largest). In the
// helper process its descriptor of the memory file shares the position with ours
// (readersandbox.h): a thread of our own tells that position every 50 ms, as the progress from
// `from` to `to` thousandths, until FreeXL is done. (Read in this process, FreeXL opens a
// descriptor of its own and the position stays at the start.)
class ParseFollower
{
public:
    ParseFollower(const MemoryFile &file, int from, int to, const Progress &progress)
    {
        if (!progress || file.size() <= 0)
            return;
        auto follow = [this, fd = file.fd(), size = file.size(), from, to, progress] {
            std::unique_lock<std::mutex> lock(m_mutex);
            qint64 most = 0;
            while (!m_done.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; })) {
                const off_t at = ::lseek(fd, 0, SEEK_CUR);
                if (at > most) {
                    most = qMin<qint64>(at, size);
                    progress(from + int(most * (to - from) / size));
                }
            }
        };
        try {
            m_thread = std::thread(follow);
        } catch (const std::system_error &) {
            // no thread to be had: the progress stands still while FreeXL works
        }
    }
    ~ParseFollower()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_done.notify_one();
        m_thread.join();
    }
    ParseFollower(const ParseFollower &) = delete;
    ParseFollower &operator=(const ParseFollower &) = delete;

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_stop = false;
};

// How far an .xls read is at the end of each of its steps, in thousandths, after the times they
// took on workbooks of 65 000 rows of 13 cells: our reading and checking of the file, FreeXL's
// parse, the formats and alignments read from the records, the cells made; handing them over
// takes the rest (readXlsCells).
constexpr int kChecked = 100, kParsed = 400, kStyled = 600, kMade = 950;

double serialOf(const QDate &date, const QTime &time)
{
    double days = static_cast<double>(QDate(1899, 12, 30).daysTo(date));
    if (days < 61)
        days -= 1;
    return days + (time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0);
}

// The displayed text of one cell from FreeXL's value and what the records say of it; for a
// number, also the number as shown, plainly (Cell::plain).
QString displayText(const FreeXL_CellValue &v, const Extra &extra, const CellFormat::Format &format, bool date1904,
                    QString *plain, QString *stored)
{
    if (extra.boolErr)
        return extra.text;   // TRUE, FALSE, #N/A …: a text to every import, never a number
    switch (v.type) {
    case FREEXL_CELL_INT:
        *plain = format.plain(v.value.int_value, date1904);
        *stored = CellFormat::storedIfNotShown(v.value.int_value, *plain);
        return format.format(v.value.int_value, date1904);
    case FREEXL_CELL_DOUBLE:
        *plain = format.plain(v.value.double_value, date1904);
        *stored = CellFormat::storedIfNotShown(v.value.double_value, *plain);
        return format.format(v.value.double_value, date1904);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
        return v.value.text_value ? utf8Text(v.value.text_value, int(std::strlen(v.value.text_value))) : QString();
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: {
        // FreeXL hands over the calendar date; back to the serial the cell stores, in its
        // workbook's date system
        const QString s = v.value.text_value ? QString::fromLatin1(v.value.text_value) : QString();
        static const CellFormat::Format dateFormat(CellFormat::builtinCode(14)),
            dateTimeFormat(CellFormat::builtinCode(22)), timeFormat(CellFormat::builtinCode(21));
        double serial;
        const CellFormat::Format *fallback;
        if (v.type == FREEXL_CELL_TIME) {
            const QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss"));
            if (!t.isValid())
                return s;
            serial = t.msecsSinceStartOfDay() / 86400000.0;
            fallback = &timeFormat;
        } else {
            const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid())
                return s;
            serial = serialOf(d, v.type == FREEXL_CELL_DATE ? QTime() : QTime::fromString(s.mid(11), QStringLiteral("HH:mm:ss")));
            if (date1904)
                serial -= QDate(1899, 12, 30).daysTo(QDate(1904, 1, 1));
            fallback = v.type == FREEXL_CELL_DATE ? &dateFormat : &dateTimeFormat;
        }
        const CellFormat::Format &shown = format.isDate() ? format : *fallback;
        *plain = shown.plain(serial, date1904);
        *stored = CellFormat::storedIfNotShown(serial, *plain);
        return shown.format(serial, date1904);
    }
    default:
        if (!extra.hasValue)
            return QString();
        if (extra.isNumber) {
            *plain = format.plain(extra.number, date1904);
            *stored = CellFormat::storedIfNotShown(extra.number, *plain);
        }
        return extra.isNumber ? format.format(extra.number, date1904) : extra.text;
    }
}

} // namespace

void prepareXlsReading()
{
    // held for good: glibc keeps a converter's module loaded while one is open
    static const iconv_t utf16 = iconv_open("UTF-8", "UTF-16LE");
    Q_UNUSED(utf16);
    // the memory file for FreeXL's copy, at the largest that copy can be (it takes no memory
    // until the copy is written into it)
    if (reservedMemoryFile() < 0) {
        const int fd = ::memfd_create("varnek-workbook", MFD_CLOEXEC);
        if (fd >= 0 && ::ftruncate(fd, compoundFileSize(kMaxFileBytes)) != 0)
            ::close(fd);
        else
            reservedMemoryFile() = fd;
    }
}

Result readXls(QIODevice *device, const QString &sheetName, const Progress &progress)
{
    Result result;
    auto fail = [&result](Error e, const QString &why) {
        result.error = e;
        result.detail = why;
        result.sheet = Sheet();
        return result;
    };

    if (device->size() > kMaxFileBytes)
        return fail(Error::CannotOpenFile, QStringLiteral("the file is too large"));
    QByteArray bytes = device->readAll();
    // Our own reading of the container comes first: FreeXL gets only the workbook stream of a
    // file whose compound structure is sound, and only once its records are found sound too, at
    // least one sector long as compoundFileOf writes it (what follows the last EOF record is
    // padding).
    QByteArray stream = workbookStream(bytes);
    bytes = QByteArray();   // room for what FreeXL keeps
    if (stream.isEmpty())
        return fail(Error::CannotOpenFile, QStringLiteral("no workbook stream in a sound compound file"));
    if (stream.size() < kSector)
        stream.append(QByteArray(int(kSector - stream.size()), '\0'));
    QString why;
    if (!soundForFreeXL(stream, &why))
        return fail(Error::CannotOpenFile, why.isEmpty() ? QStringLiteral("the workbook's records are damaged") : why);
    if (progress)
        progress(kChecked);

    // FreeXL gets exactly the stream checked above: never the user's file, nor anything else it
    // held. The copy in memory outlives the handle (declared first).
    QByteArray forFreeXL = stream;
    codePageForFreeXL(&forFreeXL);
    const MemoryFile copy(compoundFileOf(forFreeXL));
    forFreeXL = QByteArray();
    if (!copy.isOpen())
        return fail(Error::CannotOpenFile, QStringLiteral("a copy of the workbook in memory cannot be made"));
    Handle handle;
    int rc;
    {
        const ParseFollower follower(copy, kChecked, kParsed, progress);
        rc = freexl_open(copy.path().constData(), &handle.h);
    }
    if (progress && rc == FREEXL_OK)
        progress(kParsed);   // told also where the parse took less than the follower's first look
    if (rc != FREEXL_OK)
        return fail(Error::CannotOpenFile, QStringLiteral("not a readable Excel 97-2003 workbook (FreeXL %1)").arg(rc));

    unsigned int info = 0;
    if (freexl_get_info(handle.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return fail(Error::CannotOpenFile, QStringLiteral("the workbook is encrypted"));

    unsigned int count = 0;
    if (freexl_get_info(handle.h, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return fail(Error::CannotOpenFile, QStringLiteral("the worksheets cannot be listed"));
    int index = -1;
    QString chosen;
    for (unsigned int i = 0; i < count && i < 65536; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(handle.h, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
            continue;
        const QString n = utf8Text(name, int(std::strlen(name)));
        if (sheetName.isEmpty() || n.compare(sheetName, Qt::CaseInsensitive) == 0) {
            index = static_cast<int>(i);
            chosen = n;
            break;
        }
    }
    if (index < 0 || freexl_select_active_worksheet(handle.h, static_cast<unsigned short>(index)) != FREEXL_OK)
        return fail(Error::CannotOpenSheet, QStringLiteral("no such worksheet"));

    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle.h, &rows, &columns) != FREEXL_OK)
        return fail(Error::CannotOpenFile, QStringLiteral("the worksheet's size cannot be read"));

    const Styles st = readStyles(stream, chosen);
    if (progress)
        progress(kStyled);

    // The used range: every cell the records hold, blanks with a format too (FreeXL takes its
    // values from the same records). Without the records: from the first cell with a value to
    // the end FreeXL reports.
    qint64 top = -1, left = -1, bottom = -1, right = -1;
    auto include = [&](qint64 r, qint64 c) {
        top = top < 0 ? r : qMin(top, r);
        left = left < 0 ? c : qMin(left, c);
        bottom = qMax(bottom, r);
        right = qMax(right, c);
    };
    if (st.ok && st.top >= 0) {
        include(st.top, st.left);
        include(st.bottom, st.right);
    }
    if (rows > 65536 || columns > 256)
        return fail(Error::CannotOpenFile, QStringLiteral("the worksheet's size is damaged"));
    for (unsigned int r = 0; r < rows && !st.ok; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle.h, r, c, &v) == FREEXL_OK && v.type != FREEXL_CELL_NULL)
                include(r, c);
        }
    }
    if (!st.ok && top >= 0)
        include(qint64(rows) - 1, qint64(columns) - 1);
    Sheet &sheet = result.sheet;
    if (top < 0)
        return result;   // an empty worksheet: one empty cell
    const qint64 rowCount = bottom - top + 1, columnCount = right - left + 1;
    if (rowCount * columnCount > kMaxCells)
        return fail(Error::TooManyCells, QStringLiteral("used range of %1 x %2 cells is too large").arg(rowCount).arg(columnCount));
    sheet.firstRow = static_cast<int>(top) + 1;
    sheet.firstColumn = static_cast<int>(left) + 1;
    sheet.rowCount = static_cast<int>(rowCount);
    sheet.columnCount = static_cast<int>(columnCount);
    sheet.cells = QVector<Cell>(static_cast<int>(rowCount * columnCount));
    const Extra none;
    qint64 sheetText = 0;
    for (int r = 0; r < sheet.rowCount; ++r) {
        if (progress)
            progress(kStyled + int(qint64(kMade - kStyled) * r / sheet.rowCount));
        for (int c = 0; c < sheet.columnCount; ++c) {
            const quint64 row = quint64(top + r), col = quint64(left + c);
            const Extra extra = st.cells.value((row << 16) | col, none);
            CellFormat::Format format;
            Cell &cell = sheet.cells[r * sheet.columnCount + c];
            if (extra.xf >= 0 && extra.xf < st.xfs.size()) {
                format = st.xfs.at(extra.xf).first;
                cell.align = st.xfs.at(extra.xf).second;
            }
            FreeXL_CellValue v;
            v.type = FREEXL_CELL_NULL;
            if (row < rows && col < columns
                && freexl_get_cell_value(handle.h, static_cast<unsigned int>(row), static_cast<unsigned short>(col), &v) != FREEXL_OK)
                v.type = FREEXL_CELL_NULL;
            // Every cell made is a text of its own, and many thousand cells may show the same
            // long shared string: the texts are counted as they are made. (No one text is long:
            // FreeXL already refuses a shared string of some 16500 characters.)
            cell.text = displayText(v, extra, format, st.date1904, &cell.plain, &cell.value);
            sheetText += cell.text.size() + cell.plain.size() + cell.value.size();
            if (sheetText > kMaxTotalText)
                return fail(Error::CannotOpenFile, QStringLiteral("the worksheet holds more than %1 characters").arg(kMaxTotalText));
        }
    }
    return result;
}

Result readXlsCells(QIODevice *device, const QString &sheetName, const Progress &progress, const CellSink &sink)
{
    Result r = readXls(device, sheetName, progress);   // FreeXL reads the whole file at once
    Sheet &s = r.sheet;
    if (r.error == Error::None)
        for (int row = 0; row < s.rowCount; ++row) {
            if (progress)
                progress(kMade + int(qint64(1000 - kMade) * row / s.rowCount));
            for (int column = 0; column < s.columnCount; ++column) {
                Cell &cell = s.cells[row * s.columnCount + column];
                if (!cell.text.isEmpty() || !cell.plain.isEmpty() || !cell.value.isEmpty() || cell.align != HAlign::Unset)
                    sink(s.firstRow + row, s.firstColumn + column, std::move(cell));
            }
        }
    s.cells.clear();
    return r;
}

} // namespace Workbook
