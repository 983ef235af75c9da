#pragma once
// A small writer of one-sheet .xlsx workbooks, for the import benchmark's input: the parts a
// spreadsheet program writes for such a sheet (content types, relationships, workbook, styles,
// shared strings, one worksheet), zipped with deflate. Texts go into the shared strings as a
// spreadsheet program stores them; numbers are numeric cells; dates are serial numbers with a
// date format. The file depends only on the cells (fixed timestamps).
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace XlsxWriter {

// One row of cells: a QString is a text (an empty one leaves the cell out), an int, qint64 or
// double a number, a QDate a date, a null QVariant an empty cell.
using Row = QList<QVariant>;

// How the cells are stored. The project's own template: numbers in the General format, dates
// in the built-in short date format. Another program's sheet: fractions in "#,##0.00", dates
// in a format of its own ("yyyy-mm-dd"), whole numbers stored as texts (shared strings, as
// every text). A formatted sheet, as an office program exports a report: the titles bold on a
// fill, each merged with the empty cell under it; every cell of the rows under them styled
// (fonts, fills, borders and alignments that change by column and in bands of rows, empty
// cells written for their borders), numbers under each column's own format, dates under three
// formats in turn, texts as shared strings (some of them in runs of several fonts, each with
// its phonetic properties); with column widths, a frozen pane, conditional formats, a data
// validation, page setup, document properties and a style sheet of some hundred fonts, fills,
// borders and cell formats, most of them unused.
enum class Style { Own, Other, Formatted };

// Writes the rows (the first one usually the titles) as the only worksheet, named sheetName.
// numberFormats: for a formatted sheet, the format code of each column's number cells (empty:
// General). False with the reason in *error when the file cannot be written.
bool write(const QString &fileName, const QString &sheetName, const QList<Row> &rows, QString *error,
           Style style = Style::Own, const QStringList &numberFormats = QStringList());

} // namespace XlsxWriter
