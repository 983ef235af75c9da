#!/usr/bin/env python3
# Writes the crafted .xls workbooks of the reader tests from titleonly.xls: one shared string of
# 8190 characters shown by many cells, a small file whose cells, each its own text once read,
# hold hundreds of megabytes. Run by hand only when they change (plain Python 3); the tests and
# the fuzz seeds use the committed files.
#   longshared.xls                          66000 cells, for tst_workbooklimits
#   ../../../fuzz/seeds/xls/long-shared-string.xls   the same shape with 300 cells
#   ../../../fuzz/seeds/xls/continued-strings.xls    a shared string table whose strings of 4000
#                                           CJK characters stand each in a CONTINUE record of its
#                                           own (tst_workbooklimits writes the 240 MB one itself)
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
END, FREE, FATSECT = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD


def read_workbook_stream(path):
    """The Workbook stream of a compound file (header FAT only, as the fixtures have)."""
    d = open(path, 'rb').read()
    ss = 1 << struct.unpack_from('<H', d, 0x1E)[0]
    fat = []
    for i in range(min(struct.unpack_from('<I', d, 0x2C)[0], 109)):
        s = struct.unpack_from('<I', d, 0x4C + 4 * i)[0]
        fat += struct.unpack_from('<%dI' % (ss // 4), d, (s + 1) * ss)

    def chain(s):
        out = b''
        while s < END:
            out += d[(s + 1) * ss:(s + 2) * ss]
            s = fat[s]
        return out

    entries = chain(struct.unpack_from('<I', d, 0x30)[0])
    root = entries[:128]
    cutoff = struct.unpack_from('<I', d, 0x38)[0]
    for i in range(0, len(entries), 128):
        e = entries[i:i + 128]
        n = struct.unpack_from('<H', e, 0x40)[0]
        if n < 2 or e[:n - 2].decode('utf-16le') != 'Workbook':
            continue
        start, size = struct.unpack_from('<II', e, 0x74)
        if size >= cutoff:
            return chain(start)[:size]
        mf = chain(struct.unpack_from('<I', d, 0x3C)[0])
        minifat = struct.unpack('<%dI' % (len(mf) // 4), mf)
        mini = chain(struct.unpack_from('<I', root, 0x74)[0])
        out, s = b'', start
        while s < END:
            out += mini[s * 64:(s + 1) * 64]
            s = minifat[s]
        return out[:size]
    raise SystemExit('no Workbook stream in ' + path)


def write_compound_file(path, stream):
    """A version 4 compound file (4096-byte sectors) holding one Workbook stream."""
    write_streams(path, [('Workbook', stream)])


def write_streams(path, streams):
    """The same with several (name, stream) in this order in the directory, each in sectors of
    its own: the root's child is the first, each one's right sibling the next."""
    ss = 4096
    padded = [s + b'\0' * (-len(s) % ss) for _, s in streams]
    firsts, count = [], 0
    for p in padded:
        firsts.append(count)
        count += len(p) // ss
    fat_sectors = 1
    while fat_sectors * (ss // 4) < count + 1 + fat_sectors:
        fat_sectors += 1
    assert fat_sectors <= 109
    fat = [FREE] * (fat_sectors * ss // 4)
    for first, p in zip(firsts, padded):
        n = len(p) // ss
        for i in range(first, first + n):
            fat[i] = i + 1 if i + 1 < first + n else END
    fat[count] = END                       # the directory
    for i in range(fat_sectors):
        fat[count + 1 + i] = FATSECT
    header = bytearray(512)
    header[0:8] = bytes.fromhex('d0cf11e0a1b11ae1')
    struct.pack_into('<HHHHH', header, 0x18, 0x3E, 4, 0xFFFE, 12, 6)
    struct.pack_into('<III', header, 0x28, 1, fat_sectors, count)
    struct.pack_into('<I', header, 0x38, 4096)
    struct.pack_into('<IIIII', header, 0x3C, END, 0, END, 0, 0)
    struct.pack_into('<I', header, 0x44, END)
    for i in range(109):
        struct.pack_into('<I', header, 0x4C + 4 * i, count + 1 + i if i < fat_sectors else FREE)

    def entry(name, kind, right, child, start, size):
        e = bytearray(128)
        n = name.encode('utf-16le') + b'\0\0'
        e[:len(n)] = n
        struct.pack_into('<HBB', e, 0x40, len(n), kind, 1)
        struct.pack_into('<III', e, 0x44, FREE, right, child)
        struct.pack_into('<II', e, 0x74, start, size)
        return bytes(e)

    unused = bytearray(128)
    struct.pack_into('<III', unused, 0x44, FREE, FREE, FREE)
    directory = entry('Root Entry', 5, FREE, 1, END, 0)
    for i, ((name, _), first, p) in enumerate(zip(streams, firsts, padded)):
        directory += entry(name, 2, i + 2 if i + 1 < len(streams) else FREE, FREE, first, len(p))
    assert len(streams) + 1 <= ss // 128
    directory += bytes(unused) * (ss // 128 - 1 - len(streams))
    with open(path, 'wb') as f:
        f.write(bytes(header) + b'\0' * (ss - 512) + b''.join(padded) + directory)
        f.write(struct.pack('<%dI' % len(fat), *fat))


def records(stream):
    pos, out = 0, []
    while pos + 4 <= len(stream):
        rid, length = struct.unpack_from('<HH', stream, pos)
        out.append((rid, stream[pos + 4:pos + 4 + length]))
        pos += 4 + length
    return out


def serialize(recs):
    """The records as a stream, each BOUNDSHEET pointing at its worksheet's BOF."""
    def build(positions):
        out, bofs, sheet = bytearray(), [], 0
        for rid, data in recs:
            if rid == 0x0809:
                bofs.append(len(out))
            if rid == 0x0085:
                data = struct.pack('<I', positions[sheet] if sheet < len(positions) else 0) + data[4:]
                sheet += 1
            out += struct.pack('<HH', rid, len(data)) + data
        return bytes(out), bofs[1:]
    _, bofs = build([])
    stream, again = build(bofs)
    assert bofs == again
    return stream


def long_shared(cells, length=8190):
    recs, out, substream = records(read_workbook_stream(os.path.join(HERE, 'titleonly.xls'))), [], 0
    for rid, data in recs:
        if rid == 0x00FF:
            continue                       # EXTSST: offsets into the old table
        if rid == 0x00FC:                  # SST: the old strings, then the long one
            total, unique = struct.unpack_from('<II', data, 0)
            data = struct.pack('<II', total + cells, unique + 1) + data[8:] \
                + struct.pack('<HB', length, 0) + b'L' * length
            assert len(data) <= 8224
        if rid == 0x0809:
            substream += 1
        if substream == 2 and rid == 0x0200:   # DIMENSIONS: rows 0.., all 256 columns
            data = struct.pack('<IIHHH', 0, (cells + 255) // 256 + 1, 0, 256, 0)
        if substream == 2 and rid == 0x000A:   # before the worksheet's EOF: LABELSST cells
            for i in range(cells):
                out.append((0x00FD, struct.pack('<HHHI', 1 + i // 256, i % 256, 0, 2)))
        out.append((rid, data))
    return serialize(out)


def continued_strings(count, length=4000):
    recs, out = records(read_workbook_stream(os.path.join(HERE, 'titleonly.xls'))), []
    one = struct.pack('<HB', length, 1) + '中'.encode('utf-16le') * length
    for rid, data in recs:
        if rid == 0x00FF:
            continue                       # EXTSST: offsets into the old table
        if rid == 0x00FC:                  # SST: the counts alone, then a CONTINUE for each string
            out.append((rid, struct.pack('<II', count, count)))
            for _ in range(count):
                out.append((0x003C, one))
            continue
        out.append((rid, data))
    return serialize(out)


def main():
    write_compound_file(os.path.join(HERE, 'longshared.xls'), long_shared(66000))
    write_compound_file(os.path.join(HERE, '..', '..', '..', 'fuzz', 'seeds', 'xls', 'long-shared-string.xls'),
                        long_shared(300))
    write_compound_file(os.path.join(HERE, '..', '..', '..', 'fuzz', 'seeds', 'xls', 'continued-strings.xls'),
                        continued_strings(8))


if __name__ == '__main__':
    main()
