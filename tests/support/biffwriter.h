#pragma once
// Excel 97-2003 workbooks written record by record, for the crafted shapes of the reader's limit
// tests and the cells no generator tool writes (booleans and error values, the 1904 date
// system): a compound file holding a "Workbook" stream of BIFF8 records (or several streams).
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
// (the SST record and its CONTINUE records, made with record(); also any records the globals
// hold after their 16 cell formats: more cell formats, from index 16, made with cellFormat(),
// the date system made with date1904()), and `sheets` worksheets (S1, S2 …), each of `rows` x
// `columns` (its DIMENSIONS) holding the given cell records.
QByteArray workbookStream(const QByteArray &sstRecords, int rows, int columns, const QByteArray &cells,
                          int sheets = 1);

// A cell format (XF) showing numbers in the built-in number format `format` (14: a date).
QByteArray cellFormat(quint16 format);
// The record that puts the workbook in the 1904 date system.
QByteArray date1904();

// Cells, in cell format `xf` (15: the default one). A LABELSST cell showing shared string
// `index`; a LABEL cell holding its text itself; a NUMBER cell; a BOOLERR cell holding a
// boolean (`error` false: 1 TRUE, 0 FALSE) or an error value (its code: 0x2A #N/A …).
QByteArray labelSst(int row, int column, quint32 index);
QByteArray label(int row, int column, const QString &text, quint16 xf = 15);
QByteArray number(int row, int column, double value, quint16 xf = 15);
QByteArray boolErr(int row, int column, quint8 value, bool error, quint16 xf = 15);

// Writes a version 4 compound file (4096-byte sectors) holding `stream` as its "Workbook".
bool writeCompoundFile(const QString &path, const QByteArray &stream);
// The same with several streams under the names given, in this order in the directory.
bool writeCompoundFile(const QString &path, const QList<QPair<QString, QByteArray>> &streams);

} // namespace Biff
