#!/usr/bin/env python3
# Writes the workbook of the property import's round trip, once as .xlsx (openpyxl) and once as
# .xls (xlwt). Run by hand only when it changes (Debian: python3-openpyxl, python3-xlwt); the
# tests use the committed files. Columns stand in another order than the template's, and the
# customer's identity columns were deleted.
import datetime
import os

import openpyxl
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))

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
