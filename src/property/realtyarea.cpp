#include "property/realtyarea.h"

#include "foundation/money.h"

#include <QRegularExpression>

namespace RealtyArea {

namespace {

constexpr qint64 pow10(int n)
{
    return n <= 0 ? 1 : 10 * pow10(n - 1);
}

constexpr qint64 wholeLimit = pow10(wholeDigits);   // the smallest area too large

// A text that decimalFromText() refused but that has the shape of a number, with or without an
// exponent: how many digits its value has before the point (0 or less: below 1), and whether it
// is above 0. False when the text has no such shape.
bool numberShape(const QString &text, bool *exponent, bool *positive, qint64 *digitsBeforePoint)
{
    static const QRegularExpression shape(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]+))?$"));
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return false;
    *exponent = m.capturedLength(4) > 0;
    qint64 power = 0;
    if (*exponent) {
        const QString e = m.captured(4);
        bool ok = false;
        power = e.toLongLong(&ok);
        if (!ok || power > 1000000 || power < -1000000)   // far beyond any area either way
            power = e.startsWith(QLatin1Char('-')) ? -1000000 : 1000000;
    }
    QString whole = m.captured(2);
    const QString fraction = m.captured(3);
    while (whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    int leadingZeros = 0;
    while (leadingZeros < fraction.size() && fraction.at(leadingZeros) == QLatin1Char('0'))
        ++leadingZeros;
    const bool zero = whole.isEmpty() && leadingZeros == fraction.size();
    *positive = !zero && m.captured(1) != QLatin1String("-");
    // The value's first digit stands at 10^(n-1) with n = digits before the point.
    *digitsBeforePoint = (whole.isEmpty() ? -leadingZeros : whole.size()) + power;
    return true;
}

} // namespace

Area read(const QString &typed)
{
    Area a;
    QString text = asciiNumberText(typed);
    if (text.isEmpty())
        return a;
    // Zeros after the second decimal are the same number ("80.120"), however many there are.
    const int point = text.indexOf(QLatin1Char('.'));
    if (point >= 0 && !text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        while (text.size() > point + 3 && text.endsWith(QLatin1Char('0')))
            text.chop(1);
    bool ok = false;
    const Decimal d = decimalFromText(text, &ok);
    if (ok) {
        if (d.units <= 0)
            a.fault = Fault::NotPositive;
        else if (d.units / pow10(d.scale) >= wholeLimit)
            a.fault = Fault::TooLarge;
        else if (d.scale > 2)
            a.fault = Fault::TooManyDecimals;
        else {
            a.fault = Fault::None;
            a.value = d.rescaled(2).toString();
        }
        return a;
    }
    bool exponent = false, positive = false;
    qint64 digits = 0;
    if (!numberShape(text, &exponent, &positive, &digits))
        a.fault = Fault::NotNumber;
    else if (!positive)
        a.fault = Fault::NotPositive;
    else if (digits > wholeDigits)
        a.fault = Fault::TooLarge;
    else
        a.fault = exponent ? Fault::Exponent : Fault::TooManyDecimals;
    return a;
}

QString largest()
{
    return QString(wholeDigits, QLatin1Char('9')) + QStringLiteral(".99");
}

QString formMessage(Fault fault, const QString &typed)
{
    switch (fault) {
    case Fault::None:
        return QString();
    case Fault::Empty:
        return QStringLiteral("请输入面积！");
    case Fault::NotNumber:
        return QStringLiteral("面积“%1”不是数字，请改正！").arg(typed);
    case Fault::NotPositive:
        return QStringLiteral("面积须大于0，请改正！");
    case Fault::TooLarge:
        return QStringLiteral("面积“%1”太大，面积最大为%2，请改正！").arg(typed, largest());
    case Fault::Exponent:
        return QStringLiteral("面积“%1”用了科学计数法，请写成普通的小数（如1234.5）！").arg(typed);
    case Fault::TooManyDecimals:
        return QStringLiteral("面积“%1”多于两位小数（面积只到0.01平方米），请改正！").arg(typed);
    }
    return QString();
}

QString cellMark(Fault fault)
{
    switch (fault) {
    case Fault::None:
        return QString();
    case Fault::Empty:
        return QStringLiteral("计费面积为空");
    case Fault::NotNumber:
        return QStringLiteral("计费面积不是数字");
    case Fault::NotPositive:
        return QStringLiteral("计费面积<=0");
    case Fault::TooLarge:
        return QStringLiteral("计费面积太大（最大%1）").arg(largest());
    case Fault::Exponent:
        return QStringLiteral("计费面积为科学计数法");
    case Fault::TooManyDecimals:
        return QStringLiteral("计费面积多于两位小数");
    }
    return QString();
}

} // namespace RealtyArea
