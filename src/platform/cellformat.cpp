/*
 * Turns a cell's number and its format code into the text a spreadsheet shows, and into a plain
 * form (a decimal or a yyyy-MM-dd date) for export. A Format reads its code once: splitSections
 * cuts it at unquoted semicolons, and each of the first three sections is classed as a date or
 * number section, tokenized, and, in date sections, has m/mm next to hours or seconds marked as
 * minutes. format() and plain() pick the section by sign and zero, then go through
 * formatNumberSection/formatDateSection or plainNumberSection/plainDateSection. All digit work
 * runs on Decimal, the value's digits kept to at most 15 significant places, which decimalOf
 * caches per thread for the last value seen. storedIfNotShown compares the plain text with the
 * value and gives the stored number only when the shown one differs.
 */
#include "platform/cellformat.h"

#include <QDate>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace CellFormat {
namespace {

// ---- decimal digits of a double, kept to the 15 significant digits a spreadsheet stores ----

// |value| = 0.digits x 10^exponent; digits without trailing zeros, empty for zero.
struct Decimal {
    // For example, 123.45 is digits "12345" with exponent 3, and 0.00512 is "512" with exponent
    // −2, since 0.00512 = 0.512 × 10^−2.
    QString digits;
    int exponent = 0;
};

Decimal digitsOf(double value)
{
    Decimal d;
    value = std::fabs(value);
    // Zero, infinities and NaN give empty digits and exponent 0. The sign is dropped here; each
    // caller adds it back itself.
    if (value == 0 || !std::isfinite(value))
        return d;
    // A whole number below 1E+15 has at most 15 digits, all of them kept: its digits as an
    // integer give the same, without the cost of writing it in scientific notation (most
    // number cells of a sheet hold whole numbers).
    if (value < 1e15 && value == std::floor(value)) {
        d.digits = QString::number(static_cast<qint64>(value));
        // For example, 1200 gives "1200" with exponent 4, then "12" once the zeros are chopped,
        // which is 0.12 × 10^4.
        d.exponent = d.digits.size();
        while (d.digits.endsWith(QLatin1Char('0')))
            d.digits.chop(1);
        return d;
    }
    // The shortest digits that read back as the number, when there are at most 15 of them, are
    // its 15 significant digits (without the trailing zeros): no number lies halfway between
    // two decimals of 15 digits within half a unit of its last bit. Most numbers of a sheet
    // were typed with a few digits.
    char shortest[32];
    // Without a precision, scientific to_chars writes the shortest digits that read back to the
    // same double, e.g. 123.45 as "1.2345e+02".
    const std::to_chars_result r = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific);
    if (r.ec == std::errc()) {
        const char *end = r.ptr;
        const char *e = std::find(static_cast<const char *>(shortest), end, 'e');
        QString digits;
        // The mantissa digits are gathered up to the 'e', skipping the point, so "1.2345e+02"
        // gives "12345".
        for (const char *c = shortest; c != e; ++c)
            if (*c != '.')
                digits += QLatin1Char(*c);
        // If there are more than 15 shortest digits, or the conversion failed, the value goes on
        // to the 15-digit rounding path below.
        if (e != end && digits.size() <= 15) {
            int exponent = 0;
            // from_chars does not accept a leading '+', so it is skipped, while a '-' is read.
            // "e+02" gives 2, and the exponent becomes 3 because the digits are read as 0.digits.
            std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
            while (digits.endsWith(QLatin1Char('0')))
                digits.chop(1);
            d.digits = digits;
            d.exponent = exponent + 1;
            return d;
        }
    }
    const QString e = QString::number(value, 'e', 14);   // "1.23450000000000e+02"
    const int ePos = e.indexOf(QLatin1Char('e'));
    // The first digit plus the 14 after the point make the 15 rounded significant digits, e.g.
    // "123450000000000" with exponent 3, then "12345" once the zeros are chopped.
    d.digits = e.left(1) + e.mid(2, ePos - 2);
    d.exponent = e.mid(ePos + 1).toInt() + 1;
    while (d.digits.endsWith(QLatin1Char('0')))
        d.digits.chop(1);
    return d;
}

// A cell's number is written several times (as shown, plainly, as stored), each time from its
// digits: the last number's digits are kept.
Decimal decimalOf(double value)
{
    // The cache is thread_local, so threads formatting in parallel never share it. The sign bit is
    // compared as well, because −0.0 == 0.0. A copy is returned, so callers may round it in place.
    static thread_local double lastValue = 0;
    static thread_local Decimal last;
    if (value != lastValue || std::signbit(value) != std::signbit(lastValue)) {
        last = digitsOf(value);
        lastValue = value;
    }
    return last;
}

// Rounds half away from zero so that `keep` digits remain (keep may be 0 or negative).
void roundDigits(Decimal &d, int keep)
{
    // A negative keep means the wanted place lies left of the first digit, so the value rounds to
    // zero: 0.06 (digits "6", exponent −1) rounded to 0 decimals gives keep −1, hence 0.
    if (keep < 0) {
        d = Decimal();
        return;
    }
    if (keep >= d.digits.size())
        return;
    // Only the first dropped digit decides the direction: "12345" with keep 4 sees '5' and becomes
    // "1235".
    const bool up = d.digits.at(keep) >= QLatin1Char('5');
    d.digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits.at(i) == QLatin1Char('9')) {
            d.digits[i] = QLatin1Char('0');
            --i;
        }
        // A carry through all nines adds a new leading digit: 0.9996 (digits "9996", exponent 0)
        // with keep 3 becomes "1000" with exponent 1, then "1" after the chop, i.e. 1.000.
        if (i < 0) {
            d.digits.prepend(QLatin1Char('1'));
            ++d.exponent;
        } else {
            d.digits[i] = QChar(d.digits.at(i).unicode() + 1);
        }
    }
    while (d.digits.endsWith(QLatin1Char('0')))
        d.digits.chop(1);
    // A result with no digits left is normalised to the zero form, with exponent 0.
    if (d.digits.isEmpty())
        d.exponent = 0;
}

// Integer digits (no leading zeros, empty for zero) and exactly `decimals` fraction digits of
// |value| rounded to that many places.
void splitFixed(double value, int decimals, QString &intDigits, QString &fracDigits)
{
    Decimal d = decimalOf(value);
    // exponent + decimals counts the digits up to the wanted place: 123.456 (exponent 3) with 2
    // decimals keeps 5 digits, "12346", giving integer "123" and fraction "46".
    roundDigits(d, d.exponent + decimals);
    if (d.exponent > 0) {
        intDigits = d.digits.left(d.exponent);
        // When there are fewer digits than the exponent, the integer part is padded: 1200 is "12"
        // with exponent 4, so "12" + "00".
        intDigits += QString(d.exponent - intDigits.size(), QLatin1Char('0'));
        fracDigits = d.digits.mid(d.exponent);
    } else {
        intDigits.clear();
        // A value below 1 gets zeros between the point and its first digit: 0.0512 is "512" with
        // exponent −1, so the fraction is "0512".
        fracDigits = QString(-d.exponent, QLatin1Char('0')) + d.digits;
    }
    if (d.digits.isEmpty())
        fracDigits.clear();
    // With truncation on, the fraction comes out exactly `decimals` long, e.g. "5" with 2 decimals
    // becomes "50".
    fracDigits = fracDigits.leftJustified(decimals, QLatin1Char('0'), true);
}

// Mantissa with up to `significant` digits and trailing zeros dropped, and the exponent.
QString scientific(double value, int significant, int minExpDigits, bool plusSign)
{
    Decimal d = decimalOf(value);
    // For example, 123456789012 with 6 significant digits rounds to "123457" with exponent 12, and
    // is written "1.23457E+11". With 1E−10, the digits are "1" and the exponent −9, giving
    // "1E-10".
    roundDigits(d, significant);
    int exp = d.digits.isEmpty() ? 0 : d.exponent - 1;
    QString mant = d.digits.isEmpty() ? QStringLiteral("0") : d.digits.left(1);
    if (d.digits.size() > 1)
        mant += QLatin1Char('.') + d.digits.mid(1);
    QString text = (value < 0 ? QStringLiteral("-") : QString()) + mant + QLatin1Char('E');
    text += exp < 0 ? QStringLiteral("-") : (plusSign ? QStringLiteral("+") : QString());
    text += QString::number(std::abs(exp)).rightJustified(minExpDigits, QLatin1Char('0'));
    return text;
}

// ---- format codes ----

QStringList splitSections(const QString &code)
{
    // Semicolons inside quotes or brackets, or right after \, _ or *, do not split. Escapes are
    // kept with their character so tokenize sees the same text. There is always at least one
    // section, and a trailing ';' yields a final empty one.
    QStringList sections;
    QString cur;
    bool quoted = false;
    bool bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (quoted) {
            cur += c;
            if (c == QLatin1Char('"'))
                quoted = false;
        } else if (bracket) {
            cur += c;
            if (c == QLatin1Char(']'))
                bracket = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            cur += c;
        } else if (c == QLatin1Char('[')) {
            bracket = true;
            cur += c;
        } else if ((c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*'))
                   && i + 1 < code.size()) {
            cur += c;
            cur += code.at(++i);
        } else if (c == QLatin1Char(';')) {
            sections << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    sections << cur;
    return sections;
}

enum class Kind { Literal, Digit, Point, Comma, Percent, Exp, At, General, Date, AmPm, SubSecond, Slash };

struct Token {
    Kind kind;
    QString text;   // literal text, the placeholder, "E+"/"E-", date letters (lower case), ...
};

bool startsWithCi(const QString &s, int pos, const QString &what)
{
    // midRef is clipped at the string's end, so a tail shorter than `what` compares unequal
    // instead of reading past the end.
    return s.midRef(pos, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

bool isDateLetter(QChar c)
{
    const QChar l = c.toLower();
    return l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d')
           || l == QLatin1Char('h') || l == QLatin1Char('s');
}

bool isElapsed(const QString &inner)
{
    // Elapsed time is a bracket holding one letter repeated, h, m or s in any case, such as [h] or
    // [mm]; [Red] or [$…] are not.
    if (inner.isEmpty())
        return false;
    const QChar first = inner.at(0).toLower();
    if (first != QLatin1Char('h') && first != QLatin1Char('m') && first != QLatin1Char('s'))
        return false;
    for (QChar c : inner)
        if (c.toLower() != first)
            return false;
    return true;
}

// True when the section shows a date or time rather than a number.
bool sectionIsDate(const QString &s)
{
    // Quoted text, escaped characters and brackets other than elapsed ones are skipped, so letters
    // inside them never make a date. "General" met before any date letter makes a number section,
    // and an unclosed quote or bracket ends the scan as a number. For example, "0.00E+00" is a
    // number, because e is no date letter.
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('"')) {
            const int end = s.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                return false;
            i = end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int end = s.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                return false;
            if (isElapsed(s.mid(i + 1, end - i - 1)))
                return true;
            i = end;
        } else if (startsWithCi(s, i, QStringLiteral("General"))) {
            return false;
        } else if (isDateLetter(c) || startsWithCi(s, i, QStringLiteral("AM/PM"))
                   || startsWithCi(s, i, QStringLiteral("A/P")) || startsWithCi(s, i, QStringLiteral("aaa"))
                   || s.midRef(i).startsWith(QStringLiteral("上午/下午"))) {
            return true;
        }
    }
    return false;
}

// Splits one section into tokens; `date` selects the reading of letters and of ".0".
QVector<Token> tokenize(const QString &s, bool date)
{
    QVector<Token> toks;
    // Adjacent literal text is merged into one token, so the formatters append it once.
    auto literal = [&toks](const QString &text) {
        if (!toks.isEmpty() && toks.last().kind == Kind::Literal)
            toks.last().text += text;
        else
            toks.append({Kind::Literal, text});
    };
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('"')) {
            int end = s.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                end = s.size();
            // An unclosed quote takes the rest of the section as literal text.
            literal(s.mid(i + 1, end - i - 1));
            i = end;
        } else if (c == QLatin1Char('\\')) {
            if (i + 1 < s.size())
                literal(s.at(++i));
        } else if (c == QLatin1Char('_')) {
            // _x keeps the width of x as a single space; x itself is not shown.
            ++i;
            literal(QStringLiteral(" "));
        } else if (c == QLatin1Char('*')) {
            ++i;   // fill character: the cell's width decides, nothing to show here
        } else if (c == QLatin1Char('[')) {
            int end = s.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                end = s.size();
            const QString inner = s.mid(i + 1, end - i - 1);
            if (date && isElapsed(inner)) {
                toks.append({Kind::Date, QLatin1Char('[') + inner.toLower() + QLatin1Char(']')});
            } else if (inner.startsWith(QLatin1Char('$'))) {
                const int dash = inner.indexOf(QLatin1Char('-'));
                // For a [$text-tag] bracket, only the text between '$' and the first '-' is shown;
                // without a dash, everything after '$' is shown.
                literal(inner.mid(1, dash < 0 ? -1 : dash - 1));
            }
            i = end;   // colours, conditions and locale tags show nothing
        } else if (startsWithCi(s, i, QStringLiteral("General"))) {
            toks.append({Kind::General, QString()});
            // Together with the loop's ++i, this moves past all seven letters; the AM/PM, A/P and
            // 上午/下午 steps below work the same way.
            i += 6;
        } else if (date) {
            if (startsWithCi(s, i, QStringLiteral("AM/PM"))) {
                toks.append({Kind::AmPm, QStringLiteral("AM/PM")});
                i += 4;
            } else if (startsWithCi(s, i, QStringLiteral("A/P"))) {
                toks.append({Kind::AmPm, QStringLiteral("A/P")});
                i += 2;
            } else if (s.midRef(i).startsWith(QStringLiteral("上午/下午"))) {
                toks.append({Kind::AmPm, QStringLiteral("上午/下午")});
                i += 4;
            } else if (isDateLetter(c) || c.toLower() == QLatin1Char('e')
                       || c.toLower() == QLatin1Char('a')) {
                const QChar l = c.toLower();
                // A run of one letter becomes one token in lower case: "yyyy", "mmm", "dd". A run
                // of e stands for "yyyy". A run of a shorter than three stays literal, while aaa
                // and aaaa name the weekday.
                int j = i;
                while (j < s.size() && s.at(j).toLower() == l)
                    ++j;
                const QString run = s.mid(i, j - i).toLower();
                if (l == QLatin1Char('a') && run.size() < 3)
                    literal(s.mid(i, j - i));
                else
                    toks.append({Kind::Date, l == QLatin1Char('e') ? QStringLiteral("yyyy") : run});
                i = j - 1;
            } else if (c == QLatin1Char('.') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('0')) {
                int j = i + 1;
                while (j < s.size() && s.at(j) == QLatin1Char('0'))
                    ++j;
                toks.append({Kind::SubSecond, s.mid(i + 1, j - i - 1)});
                i = j - 1;
            } else {
                literal(c);
            }
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
            toks.append({Kind::Digit, QString(c)});
        } else if (c == QLatin1Char('.')) {
            toks.append({Kind::Point, QString()});
        } else if (c == QLatin1Char(',')) {
            toks.append({Kind::Comma, QString()});
        } else if (c == QLatin1Char('%')) {
            toks.append({Kind::Percent, QString()});
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < s.size()
                   && (s.at(i + 1) == QLatin1Char('+') || s.at(i + 1) == QLatin1Char('-'))) {
            // An E followed by + or − starts the exponent, and the token keeps only the sign. An E
            // followed by anything else is literal text.
            toks.append({Kind::Exp, QString(s.at(i + 1))});
            ++i;
        } else if (c == QLatin1Char('@')) {
            toks.append({Kind::At, QString()});
        } else if (c == QLatin1Char('/')) {
            toks.append({Kind::Slash, QString()});
        } else {
            literal(c);
        }
    }
    return toks;
}

QString grouped(const QString &digits)
{
    // A comma goes before each full group of three counted from the right: "1234567" becomes
    // "1,234,567".
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(i);
    }
    return out;
}

// A number section applied to a value that is not negative (the sign is the caller's).
QString formatNumberSection(double v, const QVector<Token> &toks)
{
    // Any '/' sends the whole section to General, so "# ?/?" shows 1.5 as "1.5".
    for (const Token &t : toks)
        if (t.kind == Kind::Slash)
            return general(v);   // fractions are not shown as such; the value stays readable

    int firstDigit = -1, lastDigit = -1, point = -1, exp = -1;
    // This first pass finds the first placeholder, the last placeholder before the exponent, the
    // first point before the exponent and the first exponent. Each % multiplies by 100, so "0%%"
    // multiplies by 10000.
    for (int i = 0; i < toks.size(); ++i) {
        const Kind k = toks.at(i).kind;
        if (k == Kind::Digit) {
            if (firstDigit < 0)
                firstDigit = i;
            if (exp < 0)
                lastDigit = i;
        } else if (k == Kind::Point && point < 0 && exp < 0) {
            point = i;
        } else if (k == Kind::Exp && exp < 0) {
            exp = i;
        } else if (k == Kind::Percent) {
            v *= 100;
        }
    }
    // Sections with no digits, such as a quoted word or a lone General, show only their literals,
    // a General value and percent signs.
    if (firstDigit < 0 && point < 0) {
        // no digits at all: literals only, with General where the code says so
        QString out;
        for (const Token &t : toks) {
            if (t.kind == Kind::Literal)
                out += t.text;
            else if (t.kind == Kind::General)
                out += general(v);
            else if (t.kind == Kind::Percent)
                out += QLatin1Char('%');
        }
        return out;
    }

    // Integer placeholders end at the point, or else at the exponent, or else at the end; fraction
    // placeholders end at the exponent.
    const int intEnd = point >= 0 ? point : (exp >= 0 ? exp : toks.size());
    const int fracEnd = exp >= 0 ? exp : toks.size();
    QVector<int> intPos, fracPos;
    QString expZeros;
    bool grouping = false;
    int scale = 0;
    QVector<bool> commaShown(toks.size(), false);
    int lastIntDigit = -1;
    for (int i = 0; i < intEnd; ++i)
        if (toks.at(i).kind == Kind::Digit)
            lastIntDigit = i;
    for (int i = 0; i < toks.size(); ++i) {
        const Token &t = toks.at(i);
        if (t.kind == Kind::Digit) {
            if (i < intEnd)
                intPos << i;
            else if (i < fracEnd)
                fracPos << i;
            else
                expZeros += QLatin1Char('0');
        } else if (t.kind == Kind::Comma) {
            // A comma before every placeholder is plain text, e.g. a leading "," in ",0" is
            // printed.
            if (firstDigit < 0 || i < firstDigit) {
                commaShown[i] = true;
            } else if (i < intEnd && i < lastIntDigit) {
                grouping = true;   // between integer placeholders
            } else if (i < intEnd || i > lastDigit) {
                ++scale;           // after the last placeholder: thousands
            }
        }
    }
    for (int i = 0; i < scale; ++i)
        v /= 1000;

    QString intDigits, fracDigits, expText;
    if (exp >= 0) {
        // The mantissa keeps at least one integer digit, even when the code has none before the
        // point.
        const int nInt = qMax(1, intPos.size());
        bool engineering = false;
        // Engineering notation applies when there are several integer placeholders and one is not
        // '0'. In "##0.0E+0" the exponent is a multiple of 3, so 12345 shows as "12.3E+3".
        for (int p : intPos)
            if (toks.at(p).text != QLatin1String("0"))
                engineering = nInt > 1;
        Decimal d = decimalOf(v);
        int e = d.digits.isEmpty() ? 0 : d.exponent - 1;
        auto exponentFor = [&](int e10) {
            if (engineering)
                return static_cast<int>(std::floor(e10 / static_cast<double>(nInt))) * nInt;
            return e10 - (nInt - 1);
        };
        int shift = exponentFor(e);
        splitFixed(v / std::pow(10.0, shift), fracPos.size(), intDigits, fracDigits);
        // Rounding can add an integer digit: 9.996 in "0.00E+00" first gives "10.00". The shift is
        // then retaken one power up, giving "1.00E+01".
        if (!d.digits.isEmpty() && intDigits.size() > nInt) {
            shift = exponentFor(e + 1);
            splitFixed(v / std::pow(10.0, shift), fracPos.size(), intDigits, fracDigits);
        }
        // Zero has no digits, so its exponent is shown as 0.
        if (d.digits.isEmpty())
            shift = 0;
        expText = QStringLiteral("E");
        if (shift < 0)
            expText += QLatin1Char('-');
        else if (toks.at(exp).text == QLatin1String("+"))
            expText += QLatin1Char('+');
        // The exponent is padded to the count of its '0' placeholders: "E+00" writes 4 as "04".
        expText += QString::number(std::abs(shift)).rightJustified(qMax(1, expZeros.size()), QLatin1Char('0'));
    } else {
        splitFixed(v, fracPos.size(), intDigits, fracDigits);
    }

    // fraction: trailing zeros under '#' vanish, under '?' become blanks
    QString fracShown = fracDigits;
    // Only the trailing zeros under '#' or '?' change, from the right up to the first non-zero
    // digit or '0' placeholder: "0.0#" shows 1.5 as "1.5", and "0.0?" shows it as "1.5 ".
    for (int k = fracPos.size() - 1; k >= 0; --k) {
        const QString &ph = toks.at(fracPos.at(k)).text;
        if (fracShown.at(k) != QLatin1Char('0') || ph == QLatin1String("0"))
            break;
        if (ph == QLatin1String("#"))
            fracShown.truncate(k);
        else
            fracShown[k] = QLatin1Char(' ');
    }

    // integer digits into their placeholders, right to left; extra digits go to the first one
    QVector<QString> intShown(intPos.size());
    // When grouping, every integer digit, padded to the count of '0' placeholders and grouped,
    // goes into the first placeholder and the others show nothing: "#,##0" shows 0 as "0" and
    // 1234567 as "1,234,567".
    if (grouping) {
        int zeros = 0;
        for (int p : intPos)
            if (toks.at(p).text == QLatin1String("0"))
                ++zeros;
        if (!intPos.isEmpty())
            intShown[0] = grouped(intDigits.rightJustified(zeros, QLatin1Char('0')));
    } else {
        const int n = intPos.size();
        // Digits fill from the right, and the first placeholder takes any surplus: "00" shows 5 as
        // "05" and 12345 as "12345". A '#' with no digit left shows nothing, and a '?' shows a
        // space.
        for (int j = n - 1; j >= 0; --j) {
            const int idx = intDigits.size() - (n - j);
            const QString &ph = toks.at(intPos.at(j)).text;
            if (j == 0 && idx > 0)
                intShown[j] = intDigits.left(idx + 1);
            else if (idx >= 0)
                intShown[j] = intDigits.at(idx);
            else if (ph == QLatin1String("0"))
                intShown[j] = QStringLiteral("0");
            else if (ph == QLatin1String("?"))
                intShown[j] = QStringLiteral(" ");
        }
    }

    QString out;
    int intIdx = 0, fracIdx = 0;
    for (int i = 0; i < toks.size(); ++i) {
        const Token &t = toks.at(i);
        switch (t.kind) {
        case Kind::Literal:
            out += t.text;
            break;
        case Kind::Digit:
            if (i < intEnd) {
                out += intShown.at(intIdx++);
            } else if (i < fracEnd) {
                // Placeholders whose fraction digit was cut off under '#' print nothing, but the
                // index still moves on.
                if (fracIdx < fracShown.size())
                    out += fracShown.at(fracIdx);
                ++fracIdx;
            }
            break;
        case Kind::Point:
            // Only the first point before the exponent is printed; any later point vanishes.
            if (i == point)
                out += QLatin1Char('.');
            break;
        case Kind::Comma:
            if (commaShown.at(i))
                out += QLatin1Char(',');
            break;
        case Kind::Percent:
            out += QLatin1Char('%');
            break;
        case Kind::Exp:
            out += expText;
            break;
        case Kind::General:
            out += general(v);
            break;
        default:
            break;
        }
    }
    return out;
}

// Year, month and day of a serial day number; the 1900 system counts the 29th of February 1900
// that never was, and day 0 is the 0th of January 1900, as a spreadsheet shows them.
struct Ymd {
    // The defaults are what day 0 shows in the 1900 system, the 0th of January with weekday 6.
    int y = 1900, m = 1, d = 0;
    int dayOfWeek = 6;   // 1 Monday .. 7 Sunday
};

Ymd ymdOf(qint64 days, bool date1904)
{
    Ymd r;
    QDate date;
    if (date1904) {
        // In the 1904 system, day 0 is 1 January 1904, and negatives never reach here.
        date = QDate(1904, 1, 1).addDays(days);
    } else if (days == 0) {
        return r;
    } else if (days == 60) {
        r.m = 2;
        r.d = 29;
        r.dayOfWeek = 3;
        return r;
    } else {
        // Days 1 to 59 count from 31 December 1899, so day 1 is 1 January 1900 and day 59 is 28
        // February. From day 61 on, counting from 30 December 1899 absorbs the extra day, so day
        // 61 is 1 March 1900.
        date = days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
    }
    r.y = date.year();
    r.m = date.month();
    r.d = date.day();
    r.dayOfWeek = date.dayOfWeek();
    return r;
}

// kMonths is indexed by month − 1; kDays and kCnDays are indexed by dayOfWeek − 1, Monday first.
const char *const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                               "August", "September", "October", "November", "December"};
const char *const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char *const kCnDays[] = {"一", "二", "三", "四", "五", "六", "日"};

// In a date section, m and mm next to hours or seconds are minutes: they become n and nn.
void markMinutes(QVector<Token> &toks)
{
    // A token counts as hours (or seconds) whether written plainly or in elapsed form, so "[h]:mm"
    // also marks minutes.
    auto isKind = [&](int i, const char *letter) {
        const QString &t = toks.at(i).text;
        return toks.at(i).kind == Kind::Date
               && (t.startsWith(QLatin1String(letter)) || t.startsWith(QLatin1Char('[') + QLatin1String(letter)));
    };
    for (int i = 0; i < toks.size(); ++i) {
        // Only m and mm can be minutes; mmm and longer always name the month.
        if (toks.at(i).kind != Kind::Date || !toks.at(i).text.startsWith(QLatin1Char('m'))
            || toks.at(i).text.size() > 2)
            continue;
        bool minute = false;
        // The nearest date token before decides first (hours), then the nearest one after
        // (seconds): "h:mm" and "mm:ss" mark minutes, while "yyyy/m/d" keeps the month.
        for (int j = i - 1; j >= 0; --j) {
            if (toks.at(j).kind == Kind::Date) {
                minute = isKind(j, "h");
                break;
            }
        }
        for (int j = i + 1; j < toks.size() && !minute; ++j) {
            if (toks.at(j).kind == Kind::Date) {
                minute = isKind(j, "s");
                break;
            }
        }
        if (minute)
            toks[i].text = toks.at(i).text.size() == 1 ? QStringLiteral("n") : QStringLiteral("nn");
    }
}

// A date section (its minutes marked) applied to a serial day number.
QString formatDateSection(double v, const QVector<Token> &toks, bool date1904)
{
    if (v < 0 || v >= 2958466.0)
        return general(v);   // outside the calendar a spreadsheet knows

    bool twelveHour = false;
    int subDigits = 0;
    for (const Token &t : toks) {
        if (t.kind == Kind::AmPm)
            twelveHour = true;
        if (t.kind == Kind::SubSecond)
            subDigits = qMin(3, t.text.size());
    }

    // The value is turned into milliseconds and rounded to the shown precision before splitting,
    // so a carry reaches the day as well. 0.99999999 of a day is 86399999 ms, which rounds to a
    // whole second as 86400000, i.e. day 1 at 00:00:00.
    qint64 ms = std::llround(v * 86400000.0);
    qint64 unit = 1000;
    for (int i = 0; i < subDigits; ++i)
        unit /= 10;
    ms = (ms + unit / 2) / unit * unit;
    const qint64 days = ms / 86400000;
    const qint64 msOfDay = ms % 86400000;
    const Ymd ymd = ymdOf(days, date1904);
    const int hour = static_cast<int>(msOfDay / 3600000);
    const int minute = static_cast<int>(msOfDay / 60000 % 60);
    const int second = static_cast<int>(msOfDay / 1000 % 60);
    const int milli = static_cast<int>(msOfDay % 1000);
    auto two = [](qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };

    QString out;
    for (const Token &t : toks) {
        const QString &x = t.text;
        switch (t.kind) {
        case Kind::Literal:
            out += x;
            break;
        case Kind::AmPm:
            if (x == QLatin1String("AM/PM"))
                out += hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            else if (x == QLatin1String("A/P"))
                out += hour < 12 ? QStringLiteral("A") : QStringLiteral("P");
            else
                out += hour < 12 ? QStringLiteral("上午") : QStringLiteral("下午");
            break;
        case Kind::SubSecond:
            // The milliseconds are zero-padded to three, cut to the token's width, and padded
            // again if the token is longer: 250 ms shows as ".2" under ".0" and ".2500" under
            // ".0000".
            out += QLatin1Char('.') + QString::number(milli).rightJustified(3, QLatin1Char('0')).left(x.size())
                                          .leftJustified(x.size(), QLatin1Char('0'));
            break;
        case Kind::Date:
            if (x.startsWith(QLatin1Char('['))) {
                const QChar l = x.at(1);
                // Elapsed fields count the whole value, days included, with as many digits as the
                // token has letters: [h] of 1.5 days shows "36".
                const qint64 n = l == QLatin1Char('h') ? ms / 3600000 : (l == QLatin1Char('m') ? ms / 60000 : ms / 1000);
                out += QString::number(n).rightJustified(x.size() - 2, QLatin1Char('0'));
            } else if (x.startsWith(QLatin1Char('y'))) {
                // y and yy both show two digits; three or more letters show the full year.
                out += x.size() <= 2 ? two(ymd.y % 100) : QString::number(ymd.y);
            } else if (x.startsWith(QLatin1Char('m'))) {
                // m shows the number, mm two digits, mmm the abbreviated name, mmmm the full name,
                // and five or more letters the first letter.
                if (x.size() == 1)
                    out += QString::number(ymd.m);
                else if (x.size() == 2)
                    out += two(ymd.m);
                else if (x.size() == 3)
                    out += QString::fromLatin1(kMonths[ymd.m - 1]).left(3);
                else if (x.size() == 4)
                    out += QString::fromLatin1(kMonths[ymd.m - 1]);
                else
                    out += QString::fromLatin1(kMonths[ymd.m - 1]).left(1);
            } else if (x.startsWith(QLatin1Char('d'))) {
                if (x.size() == 1)
                    out += QString::number(ymd.d);
                else if (x.size() == 2)
                    out += two(ymd.d);
                else if (x.size() == 3)
                    out += QString::fromLatin1(kDays[ymd.dayOfWeek - 1]).left(3);
                else
                    out += QString::fromLatin1(kDays[ymd.dayOfWeek - 1]);
            } else if (x.startsWith(QLatin1Char('a'))) {
                // aaa shows only the weekday character; aaaa puts 星期 before it.
                out += (x.size() == 3 ? QString() : QStringLiteral("星期"))
                       + QString::fromUtf8(kCnDays[ymd.dayOfWeek - 1]);
            } else if (x.startsWith(QLatin1Char('h'))) {
                int h = hour;
                // On a 12-hour clock, hours 0 and 12 both show as 12.
                if (twelveHour) {
                    h %= 12;
                    if (h == 0)
                        h = 12;
                }
                out += x.size() == 1 ? QString::number(h) : two(h);
            } else if (x.startsWith(QLatin1Char('n'))) {
                out += x.size() == 1 ? QString::number(minute) : two(minute);
            } else if (x.startsWith(QLatin1Char('s'))) {
                out += x.size() == 1 ? QString::number(second) : two(second);
            }
            break;
        default:
            break;
        }
    }
    return out;
}

// ---- the number a cell shows, written plainly ----

// |value| rounded to `decimals` places, without trailing zeros; "-" in front when the value is
// below zero and does not round to 0.
QString plainDecimal(double value, int decimals)
{
    QString intDigits, fracDigits;
    splitFixed(value, decimals, intDigits, fracDigits);
    // The fraction's trailing zeros are dropped. With "−0.004" at 2 decimals, both parts come out
    // empty, so the text is "0" and no minus sign is added.
    while (fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    QString text = intDigits.isEmpty() ? QStringLiteral("0") : intDigits;
    if (!fracDigits.isEmpty())
        text += QLatin1Char('.') + fracDigits;
    if (value < 0 && text != QLatin1String("0"))
        text.prepend(QLatin1Char('-'));
    return text;
}

// The value as typed: its 15 significant digits, without an exponent; empty beyond 1E+15 and
// below 1E-9, where no plain decimal is what a spreadsheet shows.
QString plainGeneral(double value)
{
    const double a = std::fabs(value);
    if (value == 0)
        return QStringLiteral("0");
    if (a >= 1e15 || a < 1e-9)
        return QString();
    const Decimal d = decimalOf(value);
    // The places needed are the digits that lie past the point: 123.45 (5 digits, exponent 3) gets
    // 2, and 1200 (2 digits, exponent 4) gets 0.
    return plainDecimal(value, qMax(0, int(d.digits.size()) - d.exponent));
}

// The number a number section shows, plainly; empty when it shows the number other than as a
// decimal (a percentage, scientific notation, thousands scaled away) or shows no digits.
QString plainNumberSection(double value, const QVector<Token> &toks)
{
    int point = -1, lastIntDigit = -1, decimals = 0;
    bool digits = false;
    // Percent or exponent anywhere gives no plain value. A slash or General gives the General
    // plain form, even when they come after digits.
    for (int i = 0; i < toks.size(); ++i) {
        switch (toks.at(i).kind) {
        case Kind::Percent:
        case Kind::Exp:
            return QString();
        case Kind::Slash:
        case Kind::General:
            return plainGeneral(value);   // shown as General
        case Kind::Point:
            if (point < 0)
                point = i;
            break;
        case Kind::Digit:
            digits = true;
            if (point >= 0)
                ++decimals;
            else
                lastIntDigit = i;
            break;
        default:
            break;
        }
    }
    if (!digits)
        return QString();
    // A comma after the integer placeholders divides by a thousand.
    for (int i = 0; i < toks.size(); ++i) {
        // A comma counts only at or after the last integer placeholder and with a placeholder
        // before it. "#,##0.00" keeps its grouping comma, but "0," and "0.00," scale the value and
        // give empty.
        if (toks.at(i).kind != Kind::Comma || i < lastIntDigit)
            continue;
        bool placeholderBefore = false;
        for (int j = 0; j < i && !placeholderBefore; ++j)
            placeholderBefore = toks.at(j).kind == Kind::Digit;
        if (placeholderBefore)
            return QString();
    }
    // Decimals are capped at 15, the digits a Decimal holds; trailing zeros are dropped by
    // plainDecimal.
    return plainDecimal(value, qMin(decimals, 15));
}

// The date a date section shows, as yyyy-MM-dd; empty when it shows a time as well (or only),
// or the day is none of the calendar's.
QString plainDateSection(double value, const QVector<Token> &toks, bool date1904)
{
    // Day 0 and pure times (below day 1) have no date, and neither does anything beyond the
    // calendar limit used by formatDateSection.
    if (value < 1 || value >= 2958466.0)
        return QString();
    bool day = false;
    for (const Token &t : toks) {
        if (t.kind == Kind::AmPm || t.kind == Kind::SubSecond)
            return QString();
        if (t.kind != Kind::Date)
            continue;
        const QChar first = t.text.at(0);
        // Any time part gives empty: hours, minutes already marked as n, seconds, elapsed fields,
        // AM/PM or fractions of a second.
        if (first == QLatin1Char('[') || first == QLatin1Char('h') || first == QLatin1Char('n') || first == QLatin1Char('s'))
            return QString();
        day = true;
    }
    if (!day)
        return QString();
    // The value is rounded to the whole second before the day is taken, as formatDateSection does
    // when there are no sub-second digits, so both roll over to the next day together.
    const qint64 ms = (std::llround(value * 86400000.0) + 500) / 1000 * 1000;
    const Ymd ymd = ymdOf(ms / 86400000, date1904);
    const QDate date(ymd.y, ymd.m, ymd.d);
    // Day 60 of the 1900 system gives the 29th of February 1900, which QDate rejects, so it has no
    // plain date.
    if (!date.isValid())
        return QString();
    if (ymd.y < 1000 || ymd.y > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));   // (the last days of a 1904 workbook)
    // Written digit by digit: QDate::toString() reads its pattern anew for every cell, which cost
    // a sheet of dates more than the rest of their plain values.
    QString text(10, Qt::Uninitialized);
    QChar *out = text.data();
    // Each part is written as two digits, with the year split into its first and last two digits;
    // a −1 marks a dash.
    const int parts[] = {ymd.y / 100, ymd.y % 100, -1, ymd.m, -1, ymd.d};
    for (const int part : parts) {
        if (part < 0) {
            *out++ = QLatin1Char('-');
            continue;
        }
        *out++ = QLatin1Char(char('0' + part / 10));
        *out++ = QLatin1Char(char('0' + part % 10));
    }
    return text;
}

} // namespace

QString builtinCode(int id)
{
    // Ids that are not listed give an empty code; several ids share the same code.
    switch (id) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 5: return QStringLiteral("\"¥\"#,##0;\"¥\"-#,##0");
    case 6: return QStringLiteral("\"¥\"#,##0;[Red]\"¥\"-#,##0");
    case 7: return QStringLiteral("\"¥\"#,##0.00;\"¥\"-#,##0.00");
    case 8: return QStringLiteral("\"¥\"#,##0.00;[Red]\"¥\"-#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/?\?");
    case 14: return QStringLiteral("yyyy/m/d");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("yyyy/m/d h:mm");
    case 27: case 36: case 50: case 52: case 57:
        return QStringLiteral("yyyy\"年\"m\"月\"");
    case 28: case 29: case 51: case 53: case 54: case 58:
        return QStringLiteral("m\"月\"d\"日\"");
    case 30: return QStringLiteral("m-d-yy");
    case 31: return QStringLiteral("yyyy\"年\"m\"月\"d\"日\"");
    case 32: return QStringLiteral("h\"时\"mm\"分\"");
    case 33: return QStringLiteral("h\"时\"mm\"分\"ss\"秒\"");
    case 34: case 55: return QStringLiteral("上午/下午h\"时\"mm\"分\"");
    case 35: case 56: return QStringLiteral("上午/下午h\"时\"mm\"分\"ss\"秒\"");
    case 37: return QStringLiteral("#,##0 ;(#,##0)");
    case 38: return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QString();
    }
}

QString general(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    if (value == 0)
        return QStringLiteral("0");
    const double a = std::fabs(value);
    // From 1E+11 upward and below 1E−9, General uses scientific notation with 6 significant
    // digits. Otherwise it rounds to 11 significant digits, so 1/3 shows as "0.33333333333".
    if (a >= 1e11 || a < 1e-9)
        return scientific(value, 6, 2, true);
    Decimal d = decimalOf(value);
    roundDigits(d, 11);
    QString intDigits, fracDigits;
    if (d.exponent > 0) {
        intDigits = d.digits.left(d.exponent);
        intDigits += QString(d.exponent - intDigits.size(), QLatin1Char('0'));
        fracDigits = d.digits.mid(d.exponent);
    } else {
        intDigits = QStringLiteral("0");
        fracDigits = QString(-d.exponent, QLatin1Char('0')) + d.digits;
    }
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    QString text = value < 0 ? QStringLiteral("-") : QString();
    text += intDigits;
    if (!fracDigits.isEmpty())
        text += QLatin1Char('.') + fracDigits;
    return text;
}

// ---- a format code read once ----

struct Format::Data {
    bool general = true;            // General, text, empty, or a code too long to apply
    int sectionCount = 0;           // sections of the code (only the first three are kept)
    struct Section {
        bool date = false;
        QVector<Token> toks;
    };
    // At most three sections are kept, while sectionCount may be larger.
    QVector<Section> sections;
};

namespace {

std::shared_ptr<const Format::Data> generalData()
{
    // General, "@", empty and over-long codes all share this one instance. The data is const, so
    // copies of a Format share their parsed sections.
    static const std::shared_ptr<const Format::Data> d = std::make_shared<Format::Data>();
    return d;
}

} // namespace

Format::Format() : d(generalData()) {}

Format::Format(const QString &code)
{
    const QString trimmed = code.trimmed();
    // The length limit is checked on the code before trimming; General is matched
    // case-insensitively, and "@" is the text format.
    if (code.size() > kMaxCodeLength || trimmed.isEmpty()
        || trimmed.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 || trimmed == QLatin1String("@")) {
        d = generalData();
        return;
    }
    auto data = std::make_shared<Data>();
    data->general = false;
    const QStringList sections = splitSections(code);
    data->sectionCount = sections.size();
    // A fourth (text) section and any after it are counted but not tokenized.
    for (int i = 0; i < sections.size() && i < 3; ++i) {
        Data::Section section;
        section.date = sectionIsDate(sections.at(i));
        section.toks = tokenize(sections.at(i), section.date);
        if (section.date)
            markMinutes(section.toks);
        data->sections.append(section);
    }
    d = data;
}

bool Format::isDate() const
{
    // Only the first section decides, so "0;yyyy" is not a date code.
    return !d->general && d->sections.first().date;
}

bool Format::isGeneral() const
{
    return d->general;
}

QString generalOfDecimal(const QString &literal)
{
    // Gives what General shows for a decimal written as text, without going through a double. It
    // returns empty when the text is not [-]digits[.digits], or when General would switch to
    // scientific or round. Otherwise the digits are returned with leading and trailing zeros
    // removed: "007.50" gives "7.5", and "1." and ".5" give empty.
    const QChar *p = literal.constData();
    const int n = literal.size();
    auto digit = [p](int i) { return p[i] >= QLatin1Char('0') && p[i] <= QLatin1Char('9'); };
    const bool negative = n > 0 && p[0] == QLatin1Char('-');
    int i = negative ? 1 : 0;
    const int intStart = i;
    while (i < n && digit(i))
        ++i;
    const int intEnd = i;
    int fracStart = intEnd, fracEnd = intEnd;   // the digits after the point
    if (i < n && p[i] == QLatin1Char('.')) {
        fracStart = ++i;
        while (i < n && digit(i))
            ++i;
        fracEnd = i;
        if (fracEnd == fracStart)
            return QString();
    }
    if (i != n || intEnd == intStart)
        return QString();
    int first = intStart;   // the first integer digit shown
    while (first < intEnd && p[first] == QLatin1Char('0'))
        ++first;
    int last = fracEnd;     // past the last fraction digit shown
    while (last > fracStart && p[last - 1] == QLatin1Char('0'))
        --last;
    const int intDigits = intEnd - first;
    if (intDigits > 11)
        return QString();   // 1E+11 and above: scientific notation
    int significant;
    if (intDigits > 0) {
        int lastInt = intEnd;
        // In a whole number, trailing integer zeros are not significant: "1200" counts 2 digits.
        while (last == fracStart && lastInt > first && p[lastInt - 1] == QLatin1Char('0'))
            --lastInt;
        significant = last > fracStart ? intDigits + (last - fracStart) : lastInt - first;
    } else {
        // An all-zero literal, whatever its sign or number of zeros, shows "0".
        if (last == fracStart)
            return QStringLiteral("0");   // zero, also "-0" and "0.00"
        int firstFrac = fracStart;
        while (p[firstFrac] == QLatin1Char('0'))
            ++firstFrac;
        // This is the position of the first non-zero fraction digit: "0.000000001" (position 9) is
        // kept, while "0.0000000001" (position 10) is empty, matching General's 1E−9 limit.
        if (firstFrac - fracStart + 1 > 9)
            return QString();   // below 1E-9: scientific notation
        significant = last - firstFrac;
    }
    if (significant > 11)
        return QString();   // General rounds it
    const bool fraction = last > fracStart;
    // Already as shown: no leading zeros (or the one zero before the point), no trailing ones.
    const bool bare = (intDigits > 0 ? first == intStart : intEnd - intStart == 1)
                      && (fraction ? last == fracEnd : fracEnd == intEnd);
    if (bare)
        return literal;
    QString text;
    text.reserve(n);
    if (negative)
        text += QLatin1Char('-');
    if (intDigits > 0)
        text.append(p + first, intDigits);
    else
        text += QLatin1Char('0');
    if (fraction) {
        text += QLatin1Char('.');
        text.append(p + fracStart, last - fracStart);
    }
    return text;
}

QString Format::format(double value, bool date1904) const
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    if (d->general)
        return general(value);

    int idx = 0;
    bool absolute = false;
    // A negative value with two or more sections uses the second section on its absolute value,
    // since that section writes its own sign. Zero with three or more sections uses the third.
    if (value < 0 && d->sectionCount >= 2) {
        idx = 1;
        absolute = true;
    } else if (value == 0 && d->sectionCount >= 3) {
        idx = 2;
    }
    const Data::Section &section = d->sections.at(idx);
    const double v = absolute ? -value : value;

    if (section.date) {
        // Only a one-section code can leave v negative here, and a negative date falls back to
        // General.
        if (v < 0)
            return general(value);
        return formatDateSection(v, section.toks, date1904);
    }
    QString text = formatNumberSection(std::fabs(v), section.toks);
    // With a single section, a minus sign is added only when a non-zero digit is shown: −0.004 in
    // "0.00" shows "0.00", not "−0.00".
    if (v < 0) {
        bool nonZero = false;
        for (QChar c : text)
            if (c.isDigit() && c != QLatin1Char('0'))
                nonZero = true;
        if (nonZero)
            text.prepend(QLatin1Char('-'));
    }
    return text;
}

QString Format::plain(double value, bool date1904) const
{
    if (!std::isfinite(value))
        return QString();
    if (d->general)
        return plainGeneral(value);
    int idx = 0;
    if (value < 0 && d->sectionCount >= 2)
        idx = 1;
    else if (value == 0 && d->sectionCount >= 3)
        return QStringLiteral("0");   // the zero section ("-" in an accounting format)
    const Data::Section &section = d->sections.at(idx);
    if (section.date)
        return value < 0 ? QString() : plainDateSection(value, section.toks, date1904);
    return plainNumberSection(value, section.toks);
}

bool isDateCode(const QString &code)
{
    // Each call parses the code again; many cells of one code can share a single Format instead.
    return Format(code).isDate();
}

QString format(double value, const QString &code, bool date1904)
{
    return Format(code).format(value, date1904);
}

namespace {

// What QString::toDouble() reads from the plain value of a cell, read at once where the text is
// of the two shapes Format::plain() writes: a decimal ("-1234.5"), read as the C library reads
// it, and a date ("2024-03-05"), no number. Any other text is read by toDouble().
double plainNumber(const QString &plain, bool *isNumber)
{
    const int n = plain.size();
    char text[40];
    int digits = 0, points = 0;
    bool decimal = n > 0 && n < int(sizeof text);
    for (int i = 0; decimal && i < n; ++i) {
        const ushort u = plain.at(i).unicode();
        if (u >= '0' && u <= '9')
            ++digits;
        else if (u == '.' && points == 0 && digits > 0 && i + 1 < n)
            ++points;
        else if (!(u == '-' && i == 0))
            decimal = false;
        if (decimal)
            text[i] = char(u);
    }
    if (decimal && digits > 0) {
        double value = 0;
        const std::from_chars_result r = std::from_chars(text, text + n, value);
        if (r.ec == std::errc() && r.ptr == text + n) {
            *isNumber = true;
            return value;
        }
    }
    const bool date = n == 10 && plain.at(4) == QLatin1Char('-') && plain.at(7) == QLatin1Char('-')
                      && std::all_of(plain.constBegin(), plain.constEnd(), [](QChar c) {
                             return c == QLatin1Char('-') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
                         });
    if (date) {
        *isNumber = false;
        return 0;
    }
    return plain.toDouble(isNumber);
}

} // namespace

QString storedIfNotShown(double value, const QString &plain)
{
    if (plain.isEmpty())
        return QString();
    bool shownIsNumber = false;
    const double shown = plainNumber(plain, &shownIsNumber);
    // A number shown as the very number (as most are) is the number stored: a decimal of at
    // most 15 significant digits, as Format::plain() writes, reads back as itself at 15 digits.
    if (shownIsNumber && shown == value) {
        int digits = 0;
        for (const QChar ch : plain) {
            // Leading zeros do not count as digits: "0.0012" counts 2.
            if (ch.isDigit() && (digits > 0 || ch != QLatin1Char('0')))
                ++digits;
        }
        if (digits <= 15)
            return QString();
    }
    // A whole number (a date's day) is written as its digits, as 'g' writes it up to 15 digits.
    const QString stored = value == std::floor(value) && std::fabs(value) >= 1 && std::fabs(value) < 1e15
                               ? QString::number(qint64(value))
                               : QString::number(value, 'g', 15);
    return shownIsNumber && shown == stored.toDouble() ? QString() : stored;
}

} // namespace CellFormat
