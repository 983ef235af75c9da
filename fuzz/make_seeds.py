#!/usr/bin/env python3
# Writes the crafted seeds of the xlsx, xls and number-format targets, small forms of the shapes
# that platform.workbooklimits reads at full size: parts named again and again by the workbook's
# relationships, number format codes longer than a spreadsheet program writes, a compound file
# that names its workbook stream twice. Run by hand only when they change (plain Python 3); the
# committed files are the seeds. (The other .xls seeds are written by
# tests/platform/data/make_crafted_xls.py.)
#   seeds/xlsx/zip-strings-named-twenty-times   the shared strings named 20 times, in two spellings
#   seeds/xlsx/zip-styles-named-2001-times      the styles named 2001 times
#   seeds/xlsx/parts-long-format-code           a format code of 5000 characters in 1000 cells
#   seeds/xls/workbook-stream-named-twice.xls   a sound stream "workbook", then "Workbook" whose
#                                               shared string of 57 500 characters is continued
#                                               over CONTINUE records
#   seeds/cellformat/11                         a format code of 300 characters
import io
import os
import struct
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, 'seeds')
XLS_DATA = os.path.join(HERE, '..', 'tests', 'platform', 'data')
sys.path.insert(0, XLS_DATA)
from make_crafted_xls import read_workbook_stream, records, serialize, write_streams  # noqa: E402

WORKBOOK = ('<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
            '<sheets><sheet name="Data" r:id="rId1"/></sheets></workbook>')
SHEET_REL = '<Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>'
SHEET = '<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>520</v></c></row></sheetData></worksheet>'
STYLES = '<styleSheet><cellXfs><xf numFmtId="0"/></cellXfs></styleSheet>'


def rels(*relationships):
    return '<Relationships>' + ''.join(relationships) + '</Relationships>'


def package(parts):
    """'Z' and a zip package of the parts (the xlsx target's form of a whole package)."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('_rels/.rels', rels('<Relationship Id="rId1" Type="x/officeDocument" Target="xl/workbook.xml"/>'))
        z.writestr('xl/workbook.xml', WORKBOOK)
        for name, text in parts.items():
            z.writestr(name, text)
    return b'Z' + buffer.getvalue()


def long_continued_string(length=57500):
    """The stream of titleonly.xls with one shared string of `length` CJK characters, as many as
    fit in the SST record and the rest in CONTINUE records that restate its width."""
    whole = struct.pack('<HB', length, 1) + '中'.encode('utf-16le') * length
    first = (8224 - 8 - 3) // 2 * 2 + 3
    out = []
    for rid, data in records(read_workbook_stream(os.path.join(XLS_DATA, 'titleonly.xls'))):
        if rid == 0x00FF:
            continue                       # EXTSST: offsets into the old table
        if rid == 0x00FC:
            out.append((rid, struct.pack('<II', 1, 1) + whole[:first]))
            out += [(0x003C, b'\x01' + whole[at:at + 8222]) for at in range(first, len(whole), 8222)]
            continue
        out.append((rid, data))
    return serialize(out)


def write(path, data):
    with open(os.path.join(SEEDS, path), 'wb') as f:
        f.write(data)


def main():
    strings = '<sst>' + ('<si><t>' + 's' * 60 + '</t></si>') * 1000 + '</sst>'
    write('xlsx/zip-strings-named-twenty-times', package({
        'xl/_rels/workbook.xml.rels': rels(
            SHEET_REL,
            *['<Relationship Id="t%d" Type="x/sharedStrings" Target="sharedStrings.xml"/>' % i for i in range(10)],
            *['<Relationship Id="u%d" Type="x/sharedStrings" Target="SHAREDSTRINGS.XML"/>' % i for i in range(10)]),
        'xl/sharedStrings.xml': strings,
        'xl/styles.xml': STYLES,
        'xl/worksheets/sheet1.xml': SHEET,
    }))
    write('xlsx/zip-styles-named-2001-times', package({
        'xl/_rels/workbook.xml.rels': rels(
            SHEET_REL, *['<Relationship Id="s%d" Type="x/styles" Target="styles.xml"/>' % i for i in range(2001)]),
        'xl/styles.xml': '<styleSheet><fonts>' + '<font><sz val="11"/><name val="宋体"/></font>' * 1000
                         + '</fonts><cellXfs><xf numFmtId="0"/></cellXfs></styleSheet>',
        'xl/worksheets/sheet1.xml': SHEET.replace(' t="s"><v>0</v>', '><v>1</v>'),
    }))
    # worksheet, styles, shared strings, workbook: cut at "\n----\n"
    sheet = '<worksheet><sheetData>' + ('<row>' + '<c s="1"><v>520</v></c>' * 10 + '</row>') * 100 + '</sheetData></worksheet>'
    styles = ('<styleSheet><numFmts><numFmt numFmtId="164" formatCode="' + '#' * 5000 + '"/></numFmts>'
              '<cellXfs><xf numFmtId="0"/><xf numFmtId="164"/></cellXfs></styleSheet>')
    write('xlsx/parts-long-format-code', '\n----\n'.join([sheet, styles, '<sst/>', '']).encode())
    write_streams(os.path.join(SEEDS, 'xls', 'workbook-stream-named-twice.xls'),
                  [('workbook', read_workbook_stream(os.path.join(XLS_DATA, 'titleonly.xls'))),
                   ('Workbook', long_continued_string())])
    write('cellformat/11', struct.pack('<d', 1234.5) + ('#,##0.00' + '0' * 292).encode())


if __name__ == '__main__':
    main()
