/*
 * Converts cell values into the numbers and texts the tables show: whole cents from any numeric
 * value, fixed-notation text of a double, a test for numeric types, and the display text of a
 * cell.
 */
#include "foundation/displayformat.h"

#include "foundation/money.h"

#include <QLocale>
#include <cmath>

namespace DisplayFormat {

qint64 centsOf(const QVariant &value)
{
    switch (int(value.type())) {
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
        return value.toLongLong();
    default: {
        const double d = value.toDouble();
        // A NaN or infinite double gives 0 cents instead of an undefined conversion; llround
        // rounds halves away from zero, so 2.5 gives 3.
        return std::isfinite(d) ? qint64(std::llround(d)) : 0;
    }
    }
}

QString fixedText(double value, int decimals)
{
    if (decimals >= 0 && decimals <= 30)
        return QString::number(value, 'f', decimals);
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

bool isNumericType(int type)
{
    switch (type) {
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
        return true;
    default:
        return false;
    }
}

QString cellText(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace DisplayFormat
