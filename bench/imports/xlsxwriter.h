#pragma once
// A small writer of one-sheet .xlsx workbooks, for the import benchmark's input: the parts a
// spreadsheet program writes for such a sheet (content types, relationships, workbook, styles,
// shared strings, one worksheet), zipped with deflate. Texts go into the shared strings as a
// spreadsheet program stores them; numbers are plain numeric cells; dates are serial numbers
// with the built-in short date format. The file depends only on the cells (fixed timestamps).
#include <QList>
#include <QString>
#include <QVariant>

namespace XlsxWriter {

// One row of cells: a QString is a text (an empty one leaves the cell out), an int, qint64 or
// double a number, a QDate a date, a null QVariant an empty cell.
using Row = QList<QVariant>;

// Writes the rows (the first one usually the titles) as the only worksheet, named sheetName.
// False with the reason in *error when the file cannot be written.
bool write(const QString &fileName, const QString &sheetName, const QList<Row> &rows, QString *error);

} // namespace XlsxWriter
