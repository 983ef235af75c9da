#!/usr/bin/env python3
# Writes the meter-import workbook fixture once as .xlsx and once as .xls with the writers of
# tests/platform/data/make_fixtures.py. Run by hand only when the fixture changes (Debian:
# python3-openpyxl, python3-xlwt); the tests use the committed files.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "data"))
import make_fixtures as platform  # noqa: E402

TITLES = ["房产编号*", "仪表名称*", "安装位置*", "抄表分组", "抄表数字", "预存余额", "排序编号", "数据检查"]
METERS = {(1, c + 1): t for c, t in enumerate(TITLES)}
METERS.update({
    (2, 1): "2-1-0502", (2, 2): "水表", (2, 3): "厨房", (2, 5): (1234, "#,##0", "right"),
    (2, 6): (12345.67, "#,##0.00", "right"),
    (3, 1): "2-1-0502", (3, 2): "电表", (3, 5): 56, (3, 7): "3",
})

platform.HERE = HERE
platform.write_xlsx("meters", [("仪表", METERS)])
platform.write_xls("meters", [("仪表", METERS)])

# A prepayment of three decimals in the second row, beside a good row: a number cell shown as it
# is stored (General), the same digits as text, and a number cell whose format shows it rounded
# to the cent ("100.51", storing 100.505).
for name, third in (("cents_number", 100.505), ("cents_text", "100.505"), ("cents_shown", (100.505, "0.00", None))):
    cells = {(1, c + 1): t for c, t in enumerate(TITLES)}
    cells.update({(2, 1): "2-1-0502", (2, 2): "电表", (2, 5): 56,
                  (3, 1): "2-1-0502", (3, 2): "水表", (3, 3): "厨房", (3, 5): 1234, (3, 6): third})
    platform.write_xlsx(name, [("仪表", cells)])
    platform.write_xls(name, [("仪表", cells)])
