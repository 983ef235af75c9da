#pragma once
// A worksheet of a few cells written as an .xlsx or as an .xls workbook, for the tests of what the
// committed workbooks do not hold: booleans and error values, the 1904 date system beside the
// extension elements that current spreadsheet programs write into the workbook part, numbers
// whose format shows them rounded. The same rows written in both formats read the same.
#include <QList>
#include <QString>

namespace SmallBook {

struct Cell {
    enum Kind { Empty, Text, Number, Boolean, Error };
    Kind kind = Empty;
    QString text;       // Text; Error: its value ("#N/A", "#DIV/0!" …)
    double number = 0;  // Number; Boolean: 1 or 0
    int format = 0;     // Number: a built-in number format (0 General, 2 "0.00", 14 a date)
};
Cell text(const QString &text);
Cell number(double value, int format = 0);
Cell boolean(bool value);
Cell error(const QString &value);

// The error values a cell may hold, as a spreadsheet shows them.
QStringList errorValues();

using Rows = QList<QList<Cell>>;

// Writes the rows, from A1 on, as the workbook `path`: .xls when its name ends so, .xlsx
// otherwise. date1904: the workbook counts its dates from 1904. The .xlsx's workbook part holds
// the x14 and x15 workbookPr extension elements, which say nothing of the date system. False when
// the file was not written whole.
bool write(const QString &path, const Rows &rows, bool date1904 = false);

} // namespace SmallBook
