#include "foundation/money.h"

#include <QLocale>
#include <cmath>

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

qint64 yuanTextToCents(const QString &text, bool *ok)
{
    if (ok)
        *ok = false;
    QString t = text.trimmed();
    const QLocale locale;
    t.remove(locale.groupSeparator());
    t.remove(QLatin1Char(','));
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
    const QString wholePart = dot < 0 ? t : t.left(dot);
    const QString fractionPart = dot < 0 ? QString() : t.mid(dot + 1);
    if (wholePart.isEmpty() && fractionPart.isEmpty())
        return 0;
    auto allDigits = [](const QString &s) {
        for (const QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return true;
    };
    if (!allDigits(wholePart) || !allDigits(fractionPart))
        return 0;
    // 92 233 720 368 547 758.07 yuan is the most qint64 cents can hold; stay well inside.
    if (wholePart.size() > 16)
        return 0;

    qint64 cents = (wholePart.isEmpty() ? 0 : wholePart.toLongLong()) * 100;
    const QString two = (fractionPart + QStringLiteral("00")).left(2);
    cents += two.toInt();
    if (fractionPart.size() > 2 && fractionPart.at(2) >= QLatin1Char('5'))
        cents += 1;
    if (ok)
        *ok = true;
    return negative ? -cents : cents;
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
