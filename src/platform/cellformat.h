#pragma once
// The text that a spreadsheet displays for a number cell under its number format: General,
// fixed decimals, thousands separators, percentages, scientific notation, literals, and dates
// and times (serial day numbers of the 1900 or the 1904 date system). The built-in formats are
// those of a Chinese (PRC) installation, so the plain date format shows "2024/3/5".
#include <QString>

namespace CellFormat {

// The format code of a built-in number format id; empty for an id without one (shown General).
QString builtinCode(int id);

// The number as the General format shows it: up to 11 significant digits without trailing
// zeros; scientific notation ("1.23457E+11") for magnitudes of 1E+11 and above or below 1E-9.
QString general(double value);

// The number shown through a format code; a code it cannot apply falls back to General.
QString format(double value, const QString &code, bool date1904 = false);

// True when the code's section for positive numbers shows a date or a time.
bool isDateCode(const QString &code);

} // namespace CellFormat
