#!/usr/bin/env python3
# Writes the workbook fixtures of the reader tests, each content once as .xlsx (openpyxl) and
# once as .xls (xlwt). Run by hand only when a fixture changes (Debian: python3-openpyxl,
# python3-xlwt); the tests use the committed files.
import datetime
import os

import openpyxl
from openpyxl.styles import Alignment
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))

# A cell: value, or (value, number format, horizontal alignment or None).
IMPORT = {
    # used range from C3; D3 holds blanks only (kept), J3 blanks and K3 nothing (both dropped
    # by the import although K4 has data); row 8 holds only a formatted blank cell
    (3, 3): "房产编号", (3, 4): "  ", (3, 5): "计费面积", (3, 6): "比例", (3, 7): "起费日期",
    (3, 8): "证件号码", (3, 9): "备注", (3, 10): " ",
    (4, 3): ("1-1-101", None, "center"), (4, 4): "中", (4, 5): (1234.5, "#,##0.00", "right"),
    (4, 6): (0.125, "0.00%", None), (4, 7): (datetime.datetime(2024, 3, 5), "yyyy-mm-dd", None),
    (4, 8): "110101199003071234", (4, 9): "'0571", (4, 11): "右外",
    (5, 3): "1-1-102", (5, 5): 88, (5, 6): (1, "0%", "center"),
    (5, 7): (datetime.datetime(2024, 12, 31, 18, 30), "yyyy/m/d h:mm", None),
    (5, 8): "33010619851225001X", (5, 9): "it's",
    (6, 3): "1-1-103", (6, 5): 3.14159265358979, (6, 6): (-0.5, "0%", "right"),
    (6, 7): (datetime.datetime(2023, 1, 9), 'yyyy"年"m"月"d"日"', None), (6, 8): 123456789012345,
    (6, 9): (1234567, "#,##0", None),
    (8, 3): (None, None, "center"),
}
SECOND = {(1, 1): "名称", (1, 2): "数量", (2, 1): "甲", (2, 2): 5}
TITLES = {(1, 1): "房产编号", (1, 2): "楼层"}
# enough distinct strings, ASCII and Chinese in turn, for the .xls string table to run over
# several records with strings split between them
MANY = {(r, c): ("row %d column %d of the long strings" % (r, c)) if (r + c) % 2 else ("第%d行第%d列的中文长文本内容" % (r, c))
        for r in range(1, 201) for c in range(1, 4)}

WORKBOOKS = {
    "import": [("房产", IMPORT), ("Second", SECOND)],
    "emptyfirst": [("空表", {}), ("Data", SECOND)],
    "titleonly": [("Sheet1", TITLES)],
    "manystrings": [("Sheet1", MANY)],
}


def split(cell):
    if isinstance(cell, tuple):
        return cell
    return cell, None, None


def write_xlsx(name, sheets):
    wb = openpyxl.Workbook()
    wb.remove(wb.active)
    for title, cells in sheets:
        ws = wb.create_sheet(title)
        for (r, c), cell in cells.items():
            value, fmt, align = split(cell)
            target = ws.cell(row=r, column=c)
            if value is not None:
                target.value = value
                if isinstance(value, str):
                    target.data_type = "s"
            if fmt:
                target.number_format = fmt
            if align:
                target.alignment = Alignment(horizontal=align)
    wb.save(os.path.join(HERE, name + ".xlsx"))


def write_xls(name, sheets):
    wb = xlwt.Workbook(encoding="utf-8")
    for title, cells in sheets:
        ws = wb.add_sheet(title)
        for (r, c), cell in cells.items():
            value, fmt, align = split(cell)
            style = xlwt.XFStyle()
            if fmt:
                style.num_format_str = fmt
            if align:
                style.alignment.horz = {"center": xlwt.Alignment.HORZ_CENTER,
                                        "right": xlwt.Alignment.HORZ_RIGHT}[align]
            if value is None:
                ws.write(r - 1, c - 1, None, style)
            else:
                ws.write(r - 1, c - 1, value, style)
    wb.save(os.path.join(HERE, name + ".xls"))


def main():
    for name, sheets in WORKBOOKS.items():
        write_xlsx(name, sheets)
        write_xls(name, sheets)

    # a damaged copy of each format, and a file that is no workbook at all
    for ext in ("xlsx", "xls"):
        with open(os.path.join(HERE, "import." + ext), "rb") as f:
            data = f.read()
        with open(os.path.join(HERE, "damaged." + ext), "wb") as f:
            f.write(data[: len(data) // 2])
    with open(os.path.join(HERE, "notaworkbook.xlsx"), "w", encoding="utf-8") as f:
        f.write("房产编号,楼层\n1-1-101,1\n")


if __name__ == "__main__":
    main()
