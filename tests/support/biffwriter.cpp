#include "biffwriter.h"

#include <QFile>
#include <QVector>
#include <QtEndian>

#include <cstring>

namespace Biff {
namespace {

constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSector = 0xFFFFFFFD;
constexpr int kSector = 4096;

template <typename T>
void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, int(sizeof(T)));
}

template <typename T>
void putAt(QByteArray &out, int pos, T value)
{
    qToLittleEndian(value, out.data() + pos);
}

QByteArray bof(quint16 kind)
{
    QByteArray d;
    put<quint16>(d, 0x0600);   // BIFF8
    put<quint16>(d, kind);     // 0x0005 workbook globals, 0x0010 worksheet
    put<quint16>(d, 0x0DBB);
    put<quint16>(d, 0x07CC);
    put<quint32>(d, 0);
    put<quint32>(d, 0x06);
    return record(0x0809, d);
}

QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    QByteArray e(128, '\0');
    for (int i = 0; i < name.size(); ++i)
        putAt<quint16>(e, 2 * i, name.at(i).unicode());
    if (type != 0) {
        putAt<quint16>(e, 0x40, quint16(2 * (name.size() + 1)));
        e[0x42] = char(type);
        e[0x43] = 1;   // black
    }
    putAt<quint32>(e, 0x44, kFree);
    putAt<quint32>(e, 0x48, kFree);
    putAt<quint32>(e, 0x4C, child);
    putAt<quint32>(e, 0x74, start);
    putAt<quint32>(e, 0x78, size);
    return e;
}

} // namespace

QByteArray record(quint16 id, const QByteArray &data)
{
    QByteArray r;
    put<quint16>(r, id);
    put<quint16>(r, quint16(data.size()));
    return r + data;
}

QByteArray unicodeString(ushort character, int count)
{
    const bool wide = character > 0xFF;
    QByteArray s;
    put<quint16>(s, quint16(count));
    s.append(char(wide ? 1 : 0));
    for (int i = 0; i < count; ++i) {
        if (wide)
            put<quint16>(s, character);
        else
            s.append(char(character));
    }
    return s;
}

QByteArray labelSst(int row, int column, quint32 index)
{
    QByteArray d;
    put<quint16>(d, quint16(row));
    put<quint16>(d, quint16(column));
    put<quint16>(d, 0);
    put<quint32>(d, index);
    return record(0x00FD, d);
}

QByteArray label(int row, int column, const QString &text, quint16 xf)
{
    QByteArray d;
    put<quint16>(d, quint16(row));
    put<quint16>(d, quint16(column));
    put<quint16>(d, xf);
    put<quint16>(d, quint16(text.size()));
    d.append('\x01');   // 16-bit characters
    for (const QChar c : text)
        put<quint16>(d, c.unicode());
    return record(0x0204, d);
}

QByteArray number(int row, int column, double value, quint16 xf)
{
    QByteArray d;
    put<quint16>(d, quint16(row));
    put<quint16>(d, quint16(column));
    put<quint16>(d, xf);
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    put<quint64>(d, bits);
    return record(0x0203, d);
}

QByteArray boolErr(int row, int column, quint8 value, bool error, quint16 xf)
{
    QByteArray d;
    put<quint16>(d, quint16(row));
    put<quint16>(d, quint16(column));
    put<quint16>(d, xf);
    d.append(char(value));
    d.append(char(error ? 1 : 0));
    return record(0x0205, d);
}

QByteArray cellFormat(quint16 format)
{
    QByteArray d(20, '\0');
    putAt<quint16>(d, 2, format);
    putAt<quint16>(d, 4, 0x0001);   // a cell XF, locked
    return record(0x00E0, d);
}

QByteArray date1904()
{
    QByteArray d;
    put<quint16>(d, 1);
    return record(0x0022, d);
}

QByteArray workbookStream(const QByteArray &sstRecords, int rows, int columns, const QByteArray &cells, int sheets)
{
    auto boundSheet = [](int n, quint32 position) {
        const QByteArray name = "S" + QByteArray::number(n + 1);
        QByteArray d;
        put<quint32>(d, position);
        d.append('\0');   // visible
        d.append('\0');   // worksheet
        d.append(char(name.size()));
        d.append('\0');   // 8-bit characters
        return record(0x0085, d + name);
    };
    QByteArray xfs;
    for (int i = 0; i < 16; ++i) {
        QByteArray d(20, '\0');
        putAt<quint16>(d, 4, i < 15 ? 0xFFF5 : 0x0001);   // style XFs, then one cell XF
        xfs += record(0x00E0, d);
    }
    QByteArray dimensions;
    put<quint32>(dimensions, 0);
    put<quint32>(dimensions, quint32(rows));
    put<quint16>(dimensions, 0);
    put<quint16>(dimensions, quint16(columns));
    put<quint16>(dimensions, 0);
    const QByteArray sheet = bof(0x0010) + record(0x0200, dimensions) + cells + record(0x000A, QByteArray());

    const QByteArray head = bof(0x0005), end = record(0x000A, QByteArray());
    qint64 globals = head.size() + xfs.size() + sstRecords.size() + end.size();
    for (int n = 0; n < sheets; ++n)
        globals += boundSheet(n, 0).size();
    QByteArray stream;
    stream.reserve(int(globals + qint64(sheets) * sheet.size()));
    stream += head;
    for (int n = 0; n < sheets; ++n)
        stream += boundSheet(n, quint32(globals + qint64(n) * sheet.size()));
    stream += xfs;
    stream += sstRecords;
    stream += end;
    for (int n = 0; n < sheets; ++n)
        stream += sheet;
    return stream;
}

bool writeCompoundFile(const QString &path, const QByteArray &stream)
{
    return writeCompoundFile(path, {{QStringLiteral("Workbook"), stream}});
}

bool writeCompoundFile(const QString &path, const QList<QPair<QString, QByteArray>> &streams)
{
    // each stream in sectors of its own, one after the other, then the directory and the table
    QVector<quint32> firsts, counts;
    quint32 count = 0;
    for (const auto &s : streams) {
        firsts << count;
        counts << quint32((s.second.size() + kSector - 1) / kSector);
        count += counts.last();
    }
    quint32 fatSectors = 1;
    while (fatSectors * (kSector / 4) < count + 1 + fatSectors)
        ++fatSectors;
    if (fatSectors > 109)
        return false;   // beyond what the header lists without an extension chain

    QByteArray fat;
    for (quint32 i = 0; i < fatSectors * (kSector / 4); ++i) {
        quint32 next = kFree;
        if (i < count) {
            int s = 0;
            while (i >= firsts.at(s) + counts.at(s))
                ++s;
            next = i + 1 < firsts.at(s) + counts.at(s) ? i + 1 : kEnd;
        } else if (i == count) {
            next = kEnd;   // the directory
        } else if (i <= count + fatSectors) {
            next = kFatSector;
        }
        put<quint32>(fat, next);
    }
    QByteArray header(512, '\0');
    header.replace(0, 8, QByteArray::fromHex("d0cf11e0a1b11ae1"));
    putAt<quint16>(header, 0x18, 0x3E);
    putAt<quint16>(header, 0x1A, 4);
    putAt<quint16>(header, 0x1C, 0xFFFE);
    putAt<quint16>(header, 0x1E, 12);
    putAt<quint16>(header, 0x20, 6);
    putAt<quint32>(header, 0x28, 1);
    putAt<quint32>(header, 0x2C, fatSectors);
    putAt<quint32>(header, 0x30, count);
    putAt<quint32>(header, 0x38, 4096);
    putAt<quint32>(header, 0x3C, kEnd);
    putAt<quint32>(header, 0x40, 0);
    putAt<quint32>(header, 0x44, kEnd);
    putAt<quint32>(header, 0x48, 0);
    for (quint32 i = 0; i < 109; ++i)
        putAt<quint32>(header, int(0x4C + 4 * i), i < fatSectors ? count + 1 + i : kFree);

    // the root's child is the first stream, each stream's right sibling the next
    QByteArray directory = directoryEntry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    for (int s = 0; s < streams.size(); ++s) {
        QByteArray e = directoryEntry(streams.at(s).first, 2, kFree, firsts.at(s), quint32(streams.at(s).second.size()));
        if (s + 1 < streams.size())
            putAt<quint32>(e, 0x48, quint32(s + 2));
        directory += e;
    }
    while (directory.size() < kSector)
        directory += directoryEntry(QString(), 0, kFree, 0, 0);
    if (directory.size() > kSector)
        return false;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(header + QByteArray(kSector - 512, '\0')) != kSector)
        return false;
    for (const auto &s : streams) {
        const QByteArray padding((kSector - s.second.size() % kSector) % kSector, '\0');
        if (file.write(s.second) != s.second.size() || file.write(padding) != padding.size())
            return false;
    }
    if (file.write(directory) != directory.size() || file.write(fat) != fat.size())
        return false;
    return file.flush();
}

} // namespace Biff
