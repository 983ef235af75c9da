#include "foundation/money.h"

#include <QLocale>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <limits>

QString centsToYuanText(qint64 cents, bool grouping)
{
    const bool negative = cents < 0;
    // qint64's minimum has no positive counterpart; unsigned arithmetic keeps it exact.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    const quint64 whole = magnitude / 100;
    const quint64 fraction = magnitude % 100;

    QLocale locale;
    QString wholeText;
    if (grouping) {
        locale.setNumberOptions(QLocale::DefaultNumberOptions);
        wholeText = locale.toString(qulonglong(whole));
    } else {
        wholeText = QString::number(whole);
    }
    const QChar point = grouping ? locale.decimalPoint() : QLatin1Char('.');
    QString text = wholeText + point + QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
    if (negative)
        text.prepend(grouping ? locale.negativeSign() : QLatin1Char('-'));
    return text;
}

namespace {

// The usual number text of a cell, ASCII digits with at most one point and nothing else
// ("60.5", "1234", "0.50"): its digits as one whole number (at most 18 digits, so it fits) and
// where the point stands (-1 for none). False for any other text, which the general reading
// below reads; it reads such a text to the same number.
bool plainDigits(const QString &text, qint64 *digits, int *point)
{
    const int n = text.size();
    if (n == 0 || n > 18 || (n == 1 && text.at(0) == QLatin1Char('.')))
        return false;
    qint64 v = 0;
    int dot = -1;
    const QChar *p = text.constData();
    for (int i = 0; i < n; ++i) {
        const ushort u = p[i].unicode();
        if (u >= '0' && u <= '9')
            v = v * 10 + (u - '0');
        else if (u == '.' && dot < 0)
            dot = i;
        else
            return false;
    }
    *digits = v;
    *point = dot;
    return true;
}

} // namespace

QString halfWidthText(const QString &text)
{
    // The full-width forms U+FF01..U+FF5E stand 0xFEE0 above their ASCII counterparts. Most
    // texts have none and are not copied.
    auto fullWidth = [](QChar c) { return (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E) || c.unicode() == 0x3000; };
    int first = 0;
    while (first < text.size() && !fullWidth(text.at(first)))
        ++first;
    if (first == text.size())
        return text;
    QString t = text;
    QChar *c = t.data();
    for (int i = first; i < t.size(); ++i) {
        if (c[i].unicode() >= 0xFF01 && c[i].unicode() <= 0xFF5E)
            c[i] = QChar(ushort(c[i].unicode() - 0xFEE0));
        else if (c[i].unicode() == 0x3000)
            c[i] = QLatin1Char(' ');
    }
    return t;
}

QString asciiNumberText(const QString &text)
{
    return halfWidthText(text).trimmed();
}

qint64 wholeNumberFromText(const QString &text, bool *ok, bool *empty, int maxDigits)
{
    qint64 number = 0;
    int point = -1;
    if (plainDigits(text, &number, &point) && point < 0 && text.size() <= maxDigits) {
        if (empty)
            *empty = false;
        *ok = true;
        return number;
    }
    const QString t = asciiNumberText(text);
    if (empty)
        *empty = t.isEmpty();
    *ok = !t.isEmpty();
    if (t.isEmpty())
        return 0;
    const QString digits = withoutGrouping(t, ok);
    *ok = *ok && !digits.isEmpty() && digits.size() <= maxDigits;
    for (int i = 0; *ok && i < digits.size(); ++i)
        *ok = digits.at(i) >= QLatin1Char('0') && digits.at(i) <= QLatin1Char('9');
    return *ok ? digits.toLongLong() : 0;
}

QString withoutGrouping(const QString &whole, bool *ok)
{
    *ok = true;
    if (!whole.contains(QLatin1Char(',')))
        return whole;
    const QStringList groups = whole.split(QLatin1Char(','));
    const QString &first = groups.first();
    *ok = !first.isEmpty() && first.size() <= 3 && first.at(0) != QLatin1Char('0');
    for (int i = 1; *ok && i < groups.size(); ++i)
        *ok = groups.at(i).size() == 3;
    return *ok ? QString(whole).remove(QLatin1Char(',')) : QString();
}

namespace {

QString amountTooPreciseText()
{
    return QStringLiteral("多于两位小数（金额只到分）");
}

} // namespace

qint64 yuanTextToCents(const QString &text, bool *ok, QString *why)
{
    if (ok)
        *ok = false;
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return qint64(0);
    };
    const auto accept = [ok, why](qint64 cents) {
        if (ok)
            *ok = true;
        if (why)
            why->clear();
        return cents;
    };
    const QLocale locale;
    qint64 digits = 0;
    int point = -1;
    // Digits with a point of the locale's own, read at once: the rule below gives the same.
    if (locale.decimalPoint() == QLatin1Char('.') && plainDigits(text, &digits, &point)
        && (point < 0 ? text.size() : point) <= 16) {
        const int decimals = point < 0 ? 0 : text.size() - point - 1;
        for (int i = decimals; i < 2; ++i)
            digits *= 10;
        for (int i = decimals; i > 2; --i) {
            if (digits % 10 != 0)
                return refuse(amountTooPreciseText());
            digits /= 10;
        }
        return accept(digits);
    }
    QString t = asciiNumberText(text);
    // The locale's group separator counts as a comma (in the Chinese locale it is one).
    if (locale.groupSeparator() != locale.decimalPoint())
        t.replace(locale.groupSeparator(), QLatin1Char(','));
    if (locale.decimalPoint() != QLatin1Char('.'))
        t.replace(locale.decimalPoint(), QLatin1Char('.'));

    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(locale.negativeSign())) {
        negative = true;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1Char('+'))) {
        t.remove(0, 1);
    }
    const int dot = t.indexOf(QLatin1Char('.'));
    bool grouped = false;
    const QString wholePart = withoutGrouping(dot < 0 ? t : t.left(dot), &grouped);
    const QString fractionPart = dot < 0 ? QString() : t.mid(dot + 1);
    const QString notAnAmount = QStringLiteral("不是金额");
    if (!grouped || (wholePart.isEmpty() && fractionPart.isEmpty()))
        return refuse(notAnAmount);
    auto allDigits = [](const QString &s) {
        for (const QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    };
    if (!allDigits(wholePart) || !allDigits(fractionPart))
        return refuse(notAnAmount);
    // 92 233 720 368 547 758.07 yuan is the most qint64 cents can hold; stay well inside.
    if (wholePart.size() > 16)
        return refuse(QStringLiteral("超出金额的范围"));
    // Money is counted in cents: a digit beyond them is refused, never rounded away. Zeros
    // there change nothing ("12.500" is 12.50).
    for (int i = 2; i < fractionPart.size(); ++i)
        if (fractionPart.at(i) != QLatin1Char('0'))
            return refuse(amountTooPreciseText());

    qint64 cents = (wholePart.isEmpty() ? 0 : wholePart.toLongLong()) * 100;
    cents += (fractionPart + QStringLiteral("00")).left(2).toInt();
    return accept(negative ? -cents : cents);
}

qint64 yuanToCents(double yuan)
{
    if (!std::isfinite(yuan))
        return 0;
    // 0.285 * 100 is 28.499999999999996 in binary; rounding to a millionth of a cent first
    // gives back the decimal value that was meant before rounding half away from zero.
    const double scaled = std::round(yuan * 100.0 * 1e6) / 1e6;
    return qint64(std::llround(scaled));
}

// ---- exact decimals ----

namespace {

const qint64 kPow10[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL,
                         100000000LL, 1000000000LL, 10000000000LL, 100000000000LL,
                         1000000000000LL, 10000000000000LL, 100000000000000LL,
                         1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
                         1000000000000000000LL};

__int128 pow10i(int n)
{
    __int128 r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

const __int128 kInt128Limit = pow10i(37); // products stay well inside the 128-bit range

} // namespace

qint64 roundHalfAwayFromZero(__int128 units, int dropDigits)
{
    if (dropDigits <= 0)
        return qint64(units);
    const __int128 d = pow10i(dropDigits);
    const bool negative = units < 0;
    __int128 m = negative ? -units : units;
    __int128 q = m / d;
    const __int128 rem = m % d;
    if (rem * 2 >= d)
        ++q;
    return qint64(negative ? -q : q);
}

QString Decimal::toString() const
{
    const bool negative = units < 0;
    quint64 m = negative ? quint64(0) - quint64(units) : quint64(units);
    // Written from the last digit: as many decimals as the scale, then the whole part.
    char text[48];
    int at = int(sizeof text);
    for (int i = 0; i < scale; ++i) {
        text[--at] = char('0' + m % 10);
        m /= 10;
    }
    if (scale > 0)
        text[--at] = '.';
    do {
        text[--at] = char('0' + m % 10);
        m /= 10;
    } while (m > 0);
    if (negative)
        text[--at] = '-';
    return QString::fromLatin1(text + at, int(sizeof text) - at);
}

Decimal Decimal::rescaled(int newScale) const
{
    Decimal d;
    d.scale = newScale;
    if (newScale >= scale)
        d.units = units * kPow10[newScale - scale];
    else
        d.units = roundHalfAwayFromZero(units, scale - newScale);
    return d;
}

double Decimal::toDouble() const
{
    return double(units) / double(kPow10[qBound(0, scale, 18)]);
}

Decimal decimalFromText(const QString &text, bool *ok)
{
    if (ok)
        *ok = false;
    qint64 digits = 0;
    int point = -1;
    if (plainDigits(text, &digits, &point) && (point < 0 || text.size() - point - 1 <= 9)) {
        if (ok)
            *ok = true;
        return Decimal{digits, point < 0 ? 0 : text.size() - point - 1};
    }
    QString t = asciiNumberText(text);
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1Char('+'))) {
        t.remove(0, 1);
    }
    const int dot = t.indexOf(QLatin1Char('.'));
    bool grouped = false;
    QString whole = withoutGrouping(dot < 0 ? t : t.left(dot), &grouped);
    QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
    if (!grouped || (whole.isEmpty() && fraction.isEmpty()))
        return Decimal();
    for (const QString *part : {&whole, &fraction})
        for (const QChar c : *part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return Decimal();
    // Trailing zeros of the fraction beyond nine decimals carry nothing.
    while (fraction.size() > 9 && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > 9)
        return Decimal();
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.size() + fraction.size() > 18)
        return Decimal();
    Decimal d;
    d.scale = fraction.size();
    d.units = (whole + fraction).isEmpty() ? 0 : (whole + fraction).toLongLong();
    if (negative)
        d.units = -d.units;
    if (ok)
        *ok = true;
    return d;
}

Decimal decimalFromVariant(const QVariant &value, bool *ok)
{
    if (value.isNull()) {
        if (ok)
            *ok = true;
        return Decimal();
    }
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        if (ok)
            *ok = true;
        return Decimal{value.toLongLong(), 0};
    case QMetaType::Double:
    case QMetaType::Float:
        return decimalFromText(QString::number(value.toDouble(), 'g', 15), ok);
    default:
        return decimalFromText(value.toString(), ok);
    }
}

Decimal productRounded(const QList<Decimal> &factors, int decimals, bool *overflow)
{
    if (overflow)
        *overflow = false;
    __int128 units = 1;
    int scale = 0;
    for (const Decimal &f : factors) {
        units *= f.units;
        scale += f.scale;
        const __int128 m = units < 0 ? -units : units;
        if (m >= kInt128Limit || scale > 36) {
            if (overflow)
                *overflow = true;
            return Decimal();
        }
    }
    Decimal d;
    d.scale = decimals;
    if (decimals >= scale) {
        const __int128 v = units * pow10i(decimals - scale);
        const __int128 m = v < 0 ? -v : v;
        if (m > __int128(std::numeric_limits<qint64>::max())) {
            if (overflow)
                *overflow = true;
            return Decimal();
        }
        d.units = qint64(v);
    } else {
        const __int128 d2 = pow10i(scale - decimals);
        const __int128 m = (units < 0 ? -units : units) / d2;
        if (m >= __int128(std::numeric_limits<qint64>::max())) {
            if (overflow)
                *overflow = true;
            return Decimal();
        }
        d.units = roundHalfAwayFromZero(units, scale - decimals);
    }
    return d;
}

qint64 amountCents(const QList<Decimal> &factors, int decimals, bool *overflow)
{
    decimals = qBound(0, decimals, 6);
    bool over = false;
    const Decimal rounded = productRounded(factors, decimals, &over);
    if (overflow)
        *overflow = over;
    if (over)
        return 0;
    return rounded.rescaled(2).units;
}

qint64 centsTimes(qint64 cents, const Decimal &factor)
{
    return roundHalfAwayFromZero(__int128(cents) * factor.units, factor.scale);
}

QString moneyToChinese(double amount, QString *error)
{
    if (amount == 0)
        return QString();
    if (!(qAbs(amount) < 1e16)) {
        if (error)
            *error = QStringLiteral("数目太大，无法换算！");
        return QString();
    }
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString inGroup[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};

    const QString number = QString::number(qAbs(amount), 'f', 2);
    const int dot = number.indexOf(QLatin1Char('.'));
    const qint64 whole = number.left(dot).toLongLong();
    QString r = amount < 0 ? QStringLiteral("负") : QString();

    // The whole yuan in groups of four digits from the right: 元, 万, 亿, 万亿. A run of zeros
    // inside a group, or at the start of a group below one already written, is read as one 零;
    // zeros at the end of a group are not read (壹拾万叁仟…, as on the receipts of old). A whole
    // group of zeros writes no unit, except that 亿 stays where the 万亿 group needs it; an empty
    // 万 group between 亿 and the yuan is read as one 零 (壹亿零伍仟元).
    if (whole > 0) {
        int groups[4];
        qint64 rest = whole;
        for (int &g : groups) {
            g = int(rest % 10000);
            rest /= 10000;
        }
        int top = 3;
        while (top > 0 && groups[top] == 0)
            --top;
        bool zeroPending = false;
        for (int gi = top; gi >= 0; --gi) {
            const int g = groups[gi];
            if (g == 0) {
                if (gi == 1)
                    zeroPending = true;
                else if (gi == 2)
                    r += QStringLiteral("亿");
                continue;
            }
            bool written = false;   // a digit of this group
            for (int pos = 3; pos >= 0; --pos) {
                int p10 = 1;
                for (int i = 0; i < pos; ++i)
                    p10 *= 10;
                const int d = (g / p10) % 10;
                if (d == 0) {
                    if (gi != top || written)
                        zeroPending = true;
                    continue;
                }
                if (zeroPending)
                    r += digits.at(0);
                zeroPending = false;
                written = true;
                // 10..19 yuan alone are read 拾…, everywhere else (and negative) 壹拾….
                if (!(d == 1 && pos == 1 && gi == 0 && top == 0 && g < 20 && amount > 0))
                    r += digits.at(d);
                r += inGroup[pos];
            }
            zeroPending = false;   // the zeros at the end of the group
            if (gi == 1 || gi == 3)
                r += QStringLiteral("万");
            else if (gi == 2)
                r += QStringLiteral("亿");
        }
        r += QStringLiteral("元");
    }
    const int jiao = number.at(dot + 1).digitValue();
    const int fen = number.at(dot + 2).digitValue();
    if (jiao == 0 && fen == 0) {
        r += QStringLiteral("整");
    } else {
        if (jiao != 0)
            r += digits.at(jiao) + QStringLiteral("角");
        if (fen != 0)
            r += digits.at(fen) + QStringLiteral("分");
    }
    return r;
}
