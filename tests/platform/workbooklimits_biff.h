#pragma once
// Excel 97-2003 workbooks written record by record, for the crafted shapes of the reader's limit
// tests: a compound file holding a "Workbook" stream of BIFF8 records (or several streams).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace Biff {

// One record: its id, its length and its data.
QByteArray record(quint16 id, const QByteArray &data);

// A shared string of `count` copies of one UTF-16 character (wide when above U+00FF).
QByteArray unicodeString(ushort character, int count);

// A workbook stream: the workbook globals with the shared string table given as whole records
// (the SST record and its CONTINUE records, made with record()), and `sheets` worksheets (S1,
// S2 …), each of `rows` x `columns` (its DIMENSIONS) holding the given cell records.
QByteArray workbookStream(const QByteArray &sstRecords, int rows, int columns, const QByteArray &cells,
                          int sheets = 1);

// A LABELSST cell showing shared string `index`.
QByteArray labelSst(int row, int column, quint32 index);

// Writes a version 4 compound file (4096-byte sectors) holding `stream` as its "Workbook".
bool writeCompoundFile(const QString &path, const QByteArray &stream);
// The same with several streams under the names given, in this order in the directory.
bool writeCompoundFile(const QString &path, const QList<QPair<QString, QByteArray>> &streams);

} // namespace Biff
