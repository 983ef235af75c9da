#pragma once
// A small writer of one-sheet .xlsx workbooks, for the import benchmark's input: the parts a
// spreadsheet program writes for such a sheet (content types, relationships, workbook, styles,
// shared strings, one worksheet), zipped with deflate. Texts go into the shared strings as a
// spreadsheet program stores them; numbers are numeric cells; dates are serial numbers with a
// date format. The file depends only on the cells (fixed timestamps).
#include <QList>
#include <QString>
#include <QVariant>

namespace XlsxWriter {

// One row of cells: a QString is a text (an empty one leaves the cell out), an int, qint64 or
// double a number, a QDate a date, a null QVariant an empty cell.
using Row = QList<QVariant>;

// How the cells are stored. The project's own template: numbers in the General format, dates
// in the built-in short date format. Another program's sheet: fractions in "#,##0.00", dates
// in a format of its own ("yyyy-mm-dd"), whole numbers stored as texts (shared strings, as
// every text).
enum class Style { Own, Other };

// Writes the rows (the first one usually the titles) as the only worksheet, named sheetName.
// False with the reason in *error when the file cannot be written.
bool write(const QString &fileName, const QString &sheetName, const QList<Row> &rows, QString *error,
           Style style = Style::Own);

} // namespace XlsxWriter
