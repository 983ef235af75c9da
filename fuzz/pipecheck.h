#pragma once
// What the helper process hands the program over its pipe must read back as the very result
// the reader gave (checked by the xlsx and xls targets on every input they read).
#include "platform/workbookprocess.h"

// The frames a writer sent, all together, from the first that says the helper is ready.
struct PipeBytes {
    PipeBytes() { writer.ready(); }
    QByteArray bytes;
    Workbook::Pipe::Writer writer{[this](const QByteArray &b) {
        bytes += b;
        return true;
    }};
};

inline void sameResult(const Workbook::Result &r, const Workbook::Result &back)
{
    if (back.error != r.error || back.detail != r.detail || back.sheet.rowCount != r.sheet.rowCount
        || back.sheet.columnCount != r.sheet.columnCount || back.sheet.firstRow != r.sheet.firstRow
        || back.sheet.firstColumn != r.sheet.firstColumn || back.sheet.cells.size() != r.sheet.cells.size())
        __builtin_trap();
    for (int i = 0; i < r.sheet.cells.size(); ++i) {
        const Workbook::Cell &a = r.sheet.cells.at(i), &b = back.sheet.cells.at(i);
        if (a.text != b.text || a.plain != b.plain || a.value != b.value || a.align != b.align)
            __builtin_trap();
    }
}

// Reads the frames back, handed over in two pieces cut at `cut`.
inline Workbook::Result readBack(const QByteArray &bytes, int cut = 0)
{
    Workbook::Pipe::Reader reader;
    Workbook::Result back;
    cut = qBound(0, cut, bytes.size());
    if (!reader.feed(bytes.constData(), cut) || !reader.feed(bytes.constData() + cut, bytes.size() - cut)
        || !reader.finish(&back))
        __builtin_trap();
    return back;
}

inline void checkThroughPipe(const Workbook::Result &r)
{
    if (r.error == Workbook::Error::None && r.sheet.cells.size() != r.sheet.rowCount * r.sheet.columnCount)
        __builtin_trap();
    PipeBytes pipe;
    if (r.error == Workbook::Error::None)
        pipe.writer.sheet(r.sheet);
    if (!pipe.writer.finish(r))
        __builtin_trap();
    sameResult(r, readBack(pipe.bytes, pipe.bytes.size() / 2));
}
