#pragma once
// The text that a spreadsheet displays for a number cell under its number format: General,
// fixed decimals, thousands separators, percentages, scientific notation, literals, and dates
// and times (serial day numbers of the 1900 or the 1904 date system). The built-in formats are
// those of a Chinese (PRC) installation, so the plain date format shows "2024/3/5".
#include <QString>

#include <memory>

namespace CellFormat {

// The longest format code applied (the spreadsheet programs' own limit); a longer one is shown
// as General.
constexpr int kMaxCodeLength = 255;

// A format code read once: its sections split and tokenised, so that the cells of one style are
// shown without reading the code again. Copies share what was read.
class Format
{
public:
    Format();                              // General
    explicit Format(const QString &code);
    // The number shown through the code; a code it cannot apply shows General.
    QString format(double value, bool date1904 = false) const;
    // True when the section for positive numbers shows a date or a time.
    bool isDate() const;
    // True for General (and what is shown as General: text, empty or too long a code).
    bool isGeneral() const;
    // The number as the code shows it, written plainly: a decimal number rounded as shown,
    // without grouping, currency or other text ("-1234.5" for "(¥1,234.50)", "0" for the "-" of
    // an accounting zero), or the date alone ("2024-03-05" for "2024年3月5日"). Empty when the
    // code shows it otherwise: as a percentage, in scientific notation, with a time, or no
    // digits at all.
    QString plain(double value, bool date1904 = false) const;

    struct Data;

private:
    std::shared_ptr<const Data> d;
};

// The format code of a built-in number format id; empty for an id without one (shown General).
QString builtinCode(int id);

// The number as the General format shows it: up to 11 significant digits without trailing
// zeros; scientific notation ("1.23457E+11") for magnitudes of 1E+11 and above or below 1E-9.
QString general(double value);

// What General shows for the number written as `literal`, which is then its plain value too,
// when the literal is a decimal as a workbook stores it (digits, an optional "-" in front and an
// optional point with digits after it) of at most 11 significant digits between 1E-9 and
// 1E+11: the literal without leading and trailing zeros (the literal itself when it has none).
// Null for any other text, which is read as a number and formatted then.
QString generalOfDecimal(const QString &literal);

// The number as a cell stores it (15 significant digits, as a spreadsheet keeps it), written
// plainly, when the number the cell shows (`plain`, Format::plain()) is another: "1234.5" for
// a cell that shows "1,235" (plain "1235"). Empty when they are the same number, and when the
// cell shows no plain number.
QString storedIfNotShown(double value, const QString &plain);

// The number shown through a format code; a code it cannot apply falls back to General. (Reads
// the code on every call: a reader of many cells keeps a Format per style instead.)
QString format(double value, const QString &code, bool date1904 = false);

// True when the code's section for positive numbers shows a date or a time.
bool isDateCode(const QString &code);

} // namespace CellFormat
