#pragma once
// The billed area of a property (`realty`.`计费面积`, decimal(10,2)) as it is typed in the
// registration form or read from a sheet: a plain decimal number, digits and separators read as
// every typed number is (money.h: full-width forms, a comma between groups of three digits),
// stored with two decimals, above 0 and at most eight digits before the point. An area is
// multiplied into every area fee, so a third decimal other than 0 ("80.125", "0.005") is refused,
// never rounded; zeros beyond the second change nothing ("80.120" is 80.12). Each refusal says
// what is wrong with the text.
#include <QString>

namespace RealtyArea {

// Digits before the point that the column holds (decimal(10,2)).
constexpr int wholeDigits = 8;

enum class Fault {
    None,
    Empty,
    NotNumber,        // no number at all ("90平米", "12,5")
    NotPositive,      // 0 or below
    TooLarge,         // more than eight digits before the point, written plainly or not ("1e12")
    Exponent,         // a number that fits, written with an exponent ("8.5e1")
    TooManyDecimals,  // a plain number with a third decimal other than 0 ("80.125", "0.005")
};

struct Area {
    Fault fault = Fault::Empty;
    QString value;    // with two decimals ("1234.50") when fault is None
};

Area read(const QString &typed);

// The largest area, as text: "99999999.99".
QString largest();

// The refusal of the registration form (typed: the text as typed, trimmed).
QString formMessage(Fault fault, const QString &typed);
// The mark of the import's cell.
QString cellMark(Fault fault);

} // namespace RealtyArea
