#pragma once
// What the helper process hands the program over its pipe must read back as the very result
// the reader gave (checked by the xlsx and xls targets on every input they read).
#include "platform/workbookprocess.h"

inline void checkThroughPipe(const Workbook::Result &r)
{
    if (r.error == Workbook::Error::None && r.sheet.cells.size() != r.sheet.rowCount * r.sheet.columnCount)
        __builtin_trap();
    Workbook::Result back;
    QString why;
    if (!Workbook::Pipe::readResult(Workbook::Pipe::resultFrame(r), 0, &back, &why))
        __builtin_trap();
    if (back.error != r.error || back.detail != r.detail || back.sheet.rowCount != r.sheet.rowCount
        || back.sheet.columnCount != r.sheet.columnCount || back.sheet.firstRow != r.sheet.firstRow
        || back.sheet.firstColumn != r.sheet.firstColumn)
        __builtin_trap();
    for (int i = 0; i < r.sheet.cells.size(); ++i) {
        const Workbook::Cell &a = r.sheet.cells.at(i), &b = back.sheet.cells.at(i);
        if (a.text != b.text || a.plain != b.plain || a.value != b.value || a.align != b.align)
            __builtin_trap();
    }
}
