#!/usr/bin/env python3
# Writes the workbooks of the property import's tests, each once as .xlsx (openpyxl) and once as
# .xls (xlwt). Run by hand only when it changes (Debian: python3-openpyxl, python3-xlwt); the
# tests use the committed files. Columns stand in another order than the template's, and the
# customer's identity columns were deleted.
import datetime
import os
import sys

import openpyxl
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "data"))
import make_fixtures as platform  # noqa: E402

ROWS = [
    ["客户姓名", "房产编号", "楼层", "房产类型", "计费面积", "起费日期", "电话号码", "预存余额"],
    ["张三", " f-1 ", 1, "商铺", 20.5, datetime.datetime(2015, 3, 1), "13800000009", 12.34],
    [None, "F-2", 2, "商铺", 30, None, None, None],
]


def write_xlsx(name):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "房产"
    for r, row in enumerate(ROWS, start=1):
        for c, value in enumerate(row, start=1):
            if value is None:
                continue
            cell = ws.cell(row=r, column=c)
            cell.value = value
            if isinstance(value, datetime.datetime):
                cell.number_format = "yyyy-mm-dd"
            elif isinstance(value, str):
                cell.data_type = "s"
    wb.save(os.path.join(HERE, name + ".xlsx"))


def write_xls(name):
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("房产")
    date_style = xlwt.XFStyle()
    date_style.num_format_str = "yyyy-mm-dd"
    for r, row in enumerate(ROWS):
        for c, value in enumerate(row):
            if value is None:
                continue
            if isinstance(value, datetime.datetime):
                ws.write(r, c, value, date_style)
            else:
                ws.write(r, c, value)
    wb.save(os.path.join(HERE, name + ".xls"))


write_xlsx("realtyimport")
write_xls("realtyimport")


# A prepayment of three decimals in the second row, beside a good one: a number cell shown as it
# is stored (General), the same digits as text, and a number cell whose format shows it rounded
# to the cent ("100.51", storing 100.505), written with the writers of
# tests/platform/data/make_fixtures.py.
platform.HERE = HERE
CENT_TITLES = ["房产编号", "房产类型", "楼层", "计费面积", "预存余额"]
for name, third in (("cents_number", 100.505), ("cents_text", "100.505"), ("cents_shown", (100.505, "0.00", None))):
    cells = {(1, c + 1): t for c, t in enumerate(CENT_TITLES)}
    cells.update({(2, 1): "K-1", (2, 2): "商铺", (2, 3): 1, (2, 4): 20, (2, 5): 12.34,
                  (3, 1): "K-2", (3, 2): "商铺", (3, 3): 2, (3, 4): 30, (3, 5): third})
    platform.write_xlsx(name, [("房产", cells)])
    platform.write_xls(name, [("房产", cells)])
