#!/usr/bin/env python3
# Writes the import workbooks whose readings, amounts, floors, areas and dates are number cells,
# as a spreadsheet program saves them: shared strings for the texts, numbers as bare <v> values
# under number formats of the styles (0.00, #,##0, currency, accounting with its "-" for zero,
# padding "_ ", Chinese dates), one value the cached result of a shared formula. Run by hand only
# when they change (plain Python 3); the tests use the committed files.
#   ../../meters/data/numbers.xlsx      for meters.meterscreens
#   ../../property/data/numbers.xlsx    for property.realtyimport
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAIN = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

# number formats of the styles: cellXfs index -> numFmtId; ids from 164 are defined below
CUSTOM = {176: '0.00_ ', 177: '_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * "-"??_ ;_ @_ '}
XFS = [0, 2, 3, 4, 8, 177, 176, 31, 14]
GENERAL, FIXED2, THOUSANDS, THOUSANDS2, CURRENCY, ACCOUNTING, PADDED, CHINESE_DATE, DATE = range(9)


def esc(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;').replace('"', '&quot;')


def write(path, rows):
    """rows: lists of cells, each None, a text, or (value, style[, formula element])."""
    strings = []
    xml_rows = []
    for r, cells in enumerate(rows, start=1):
        xs = []
        for c, cell in enumerate(cells):
            ref = '%s%d' % (chr(ord('A') + c), r)
            if cell is None:
                continue
            if isinstance(cell, str):
                if cell not in strings:
                    strings.append(cell)
                xs.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, strings.index(cell)))
            else:
                value, style = cell[0], cell[1]
                formula = cell[2] if len(cell) > 2 else ''
                xs.append('<c r="%s"%s>%s<v>%s</v></c>' % (ref, ' s="%d"' % style if style else '', formula, value))
        xml_rows.append('<row r="%d" spans="1:%d">%s</row>' % (r, len(rows[0]), ''.join(xs)))
    last = '%s%d' % (chr(ord('A') + len(rows[0]) - 1), len(rows))
    sheet = (HEAD + '<worksheet %s xmlns:r="%s"><dimension ref="A1:%s"/><sheetViews><sheetView tabSelected="1" '
             'workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="13.5"/><sheetData>%s</sheetData>'
             '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>'
             % (MAIN, REL, last, ''.join(xml_rows)))
    sst = (HEAD + '<sst %s count="%d" uniqueCount="%d">%s</sst>'
           % (MAIN, len(strings), len(strings), ''.join('<si><t>%s</t></si>' % esc(s) for s in strings)))
    styles = (HEAD + '<styleSheet %s><numFmts count="%d">%s</numFmts>' % (
        MAIN, len(CUSTOM), ''.join('<numFmt numFmtId="%d" formatCode="%s"/>' % (i, esc(c)) for i, c in CUSTOM.items()))
        + '<fonts count="1"><font><sz val="11"/><color theme="1"/><name val="宋体"/><family val="2"/>'
          '<charset val="134"/><scheme val="minor"/></font></fonts>'
          '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
          '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"><alignment vertical="center"/></xf></cellStyleXfs>'
        + '<cellXfs count="%d">%s</cellXfs>' % (len(XFS), ''.join(
            '<xf numFmtId="%d" fontId="0" fillId="0" borderId="0" xfId="0"%s><alignment vertical="center"/></xf>'
            % (f, ' applyNumberFormat="1"' if f else '') for f in XFS))
        + '<cellStyles count="1"><cellStyle name="常规" xfId="0" builtinId="0"/></cellStyles><dxfs count="0"/>'
          '<tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/></styleSheet>')
    types = ('application/vnd.openxmlformats-officedocument.spreadsheetml.', 'application/vnd.openxmlformats-package.')
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', HEAD + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="%srelationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/>'
                   '<Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/>'
                   '<Override PartName="/xl/sharedStrings.xml" ContentType="%ssharedStrings+xml"/></Types>'
                   % (types[1], types[0], types[0], types[0], types[0]))
        z.writestr('_rels/.rels', HEAD + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % REL)
        z.writestr('xl/workbook.xml', HEAD + '<workbook %s xmlns:r="%s"><bookViews><workbookView xWindow="0" yWindow="0" '
                   'windowWidth="20000" windowHeight="10000"/></bookViews><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/>'
                   '</sheets><calcPr calcId="191029"/></workbook>' % (MAIN, REL))
        z.writestr('xl/_rels/workbook.xml.rels', HEAD + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId3" Type="%s/styles" Target="styles.xml"/>'
                   '<Relationship Id="rId4" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                   '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/></Relationships>' % (REL, REL, REL))
        z.writestr('xl/worksheets/sheet1.xml', sheet)
        z.writestr('xl/sharedStrings.xml', sst)
        z.writestr('xl/styles.xml', styles)


METERS = [
    ["房产编号*", "仪表名称*", "安装位置*", "抄表分组", "抄表数字", "预存余额", "排序编号", "数据检查"],
    # 520.00 and ¥100.50
    ["2-1-0502", "水表", "厨房", None, ("520", FIXED2), ("100.5", CURRENCY), None, None],
    # 1,234 (a formula's cached result) and the accounting "-" of zero
    ["2-1-0502", "电表", None, None, ("1234", THOUSANDS, '<f t="shared" ref="E3:E3" si="0">E2+714</f>'),
     ("0", ACCOUNTING), ("3", GENERAL), None],
]

REALTY = [
    ["客户姓名", "房产编号", "楼层", "房产类型", "计费面积", "起费日期", "预存余额"],
    # 3.00, 1,234.50, 2024年3月5日, ¥100.50
    ["张三", "G-1", ("3", FIXED2), "商铺", ("1234.5", THOUSANDS2), ("45356", CHINESE_DATE), ("100.5", CURRENCY)],
    # 30.00 with padding, 2024/3/5, the accounting "-" of zero
    [None, "G-2", ("2", GENERAL), "商铺", ("30", PADDED), ("45356", DATE), ("0", ACCOUNTING)],
]

if __name__ == '__main__':
    write(os.path.join(HERE, '..', '..', 'meters', 'data', 'numbers.xlsx'), METERS)
    write(os.path.join(HERE, '..', '..', 'property', 'data', 'numbers.xlsx'), REALTY)
