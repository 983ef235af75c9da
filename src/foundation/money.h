#pragma once
// Money lives in integer cents (qint64). These are the only places where cents become yuan
// text and yuan become cents, so the rounding rules are in one place.
#include <QString>
#include <QList>
#include <QtGlobal>

// Yuan text of an amount in cents, always with exactly two decimals: 123456 -> "1,234.56"
// (grouping true, the default locale's separators) or "1234.56" (grouping false).
QString centsToYuanText(qint64 cents, bool grouping = true);

// The full-width forms of ASCII characters (U+FF01..U+FF5E: digits, letters, point, comma,
// signs, hyphen …) and the ideographic space, as a Chinese input method types them, turned
// into their ASCII forms ("１－２－３０１" -> "1-2-301"); nothing else changes. The first step
// of every typed number and property code.
QString halfWidthText(const QString &text);

// The first step of every typed number (amounts, readings, areas, floors): blanks around
// removed and halfWidthText ("５０．５" -> "50.5").
QString asciiNumberText(const QString &text);

// The whole part of a number (digits, no sign) without its thousands separators. A comma
// stands only between groups of three digits after a first group of one to three digits that
// does not begin with 0 ("1,234", "12,345,678"); anywhere else ("0,5", "50,5", "1234,567",
// ",5") it is no separator: *ok false and an empty result.
QString withoutGrouping(const QString &whole, bool *ok);

// A whole number that is typed or read from a cell (a meter reading, a floor): digits only, no
// sign and no decimals, read under the rules of the amounts: full-width digits and comma count
// as ASCII (asciiNumberText) and a comma stands only between groups of three digits
// (withoutGrouping): "1,234" and "１２３４" are 1234, "12,5", "12.5", "-3" and "12元" are no
// whole number. At most maxDigits digits. Empty text: *empty true, 0; anything that is no whole
// number: *ok false, 0.
qint64 wholeNumberFromText(const QString &text, bool *ok, bool *empty = nullptr, int maxDigits = 12);

// Parses yuan text into cents: the one rule for amounts typed or read from a cell. Accepts an
// optional sign, digits and at most two decimals that count: money is counted in cents, so a
// third decimal other than 0 ("100.505", "0.001") is refused, never rounded; zeros beyond the
// cents change nothing ("12.500" is 1250). A comma (or the default locale's group separator) is
// a thousands separator only where one stands: between groups of three digits of the whole
// part, after a first group of one to three digits ("1,234.50", "12,345"). Full-width digits,
// point, comma and signs count as their ASCII forms ("５０" -> 5000, "１，２３４" -> 123400) and
// blanks around are ignored (asciiNumberText). Empty or malformed text ("50元", "¥50", "1e3",
// and a comma anywhere else: "0,5", "50,5", "50，00") gives 0 with *ok false.
// On a refusal *why says what is wrong, in words that follow the text refused in a message
// (收取金额“100.505”多于两位小数（金额只到分）): "不是金额", "多于两位小数（金额只到分）" or
// "超出金额的范围" (more than 16 digits of whole yuan); it is emptied for an amount.
qint64 yuanTextToCents(const QString &text, bool *ok = nullptr, QString *why = nullptr);

// Cents of an amount in yuan held in a double, rounded half away from zero after removing the
// binary noise of the double (0.285 -> 29, 1.005 -> 101, -2.675 -> -268).
qint64 yuanToCents(double yuan);

// The same amount in yuan as a double, for the few places that need one (Chinese capitals).
inline double centsToYuan(qint64 cents) { return double(cents) / 100.0; }

// ---- exact decimals ----
// Rates (decimal(10,3)), quantities (decimal(10,2)), areas and other decimal columns reach the
// arithmetic as exact scaled integers read from the server's text, never through a double:
// value = units / 10^scale.
struct Decimal
{
    qint64 units = 0;
    int scale = 0;       // digits after the point, 0..9

    bool isZero() const { return units == 0; }
    // The value as text with exactly `scale` decimals ("12.500"); "-0.5" style for negatives.
    QString toString() const;
    // The same value with another scale; digits beyond it are rounded half away from zero.
    Decimal rescaled(int newScale) const;
    // The value as a double, for display code that needs one; never for arithmetic.
    double toDouble() const;
};

// Reads "12", "-0.5", "+3.250", " 1,234.5 ", "１２．５" (full-width forms and group commas as
// in yuanTextToCents) into an exact decimal of as many decimals as the text has (at most 9). Empty
// or malformed text (also an exponent, more than 18 significant digits or a comma that is no
// thousands separator: "1,5") gives 0 with *ok false.
Decimal decimalFromText(const QString &text, bool *ok = nullptr);
// A decimal column's value as the driver returns it (a string for DECIMAL columns, numbers for
// integer columns); NULL reads 0 with *ok true. A double (a FLOAT column) is read from its
// shortest text, the only place a double may enter.
Decimal decimalFromVariant(const class QVariant &value, bool *ok = nullptr);

// Rounds units / 10^dropDigits half away from zero (dropDigits 0..18).
qint64 roundHalfAwayFromZero(__int128 units, int dropDigits);

// An amount in cents: the product of the factors (quantity × rate × another factor …), rounded
// once to `decimals` decimals of a yuan (0..6; the fee type's 保留小数), then to cents. With
// decimals of 2 or less the first rounding is the last; with more, the cents round the already
// rounded value (as the amount shown with that many decimals would be charged).
// *overflow is set when the product cannot be held (more than 38 digits or the result beyond
// qint64).
qint64 amountCents(const QList<Decimal> &factors, int decimals, bool *overflow = nullptr);

// The product of the factors rounded to `decimals` decimals, exactly (for showing a usage or
// an amount with the fee's decimals).
Decimal productRounded(const QList<Decimal> &factors, int decimals, bool *overflow = nullptr);

// Cents × a decimal factor (a discount share, a ratio), rounded to cents half away from zero.
qint64 centsTimes(qint64 cents, const Decimal &factor);

// The amount in yuan in Chinese capital numerals ("壹佰零壹元整"); "负" in front of a
// negative amount; empty for 0, and empty with *error set from 1e16 yuan on.
QString moneyToChinese(double amount, QString *error = nullptr);
