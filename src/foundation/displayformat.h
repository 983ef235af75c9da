#pragma once
// Display texts shared by the formatting models and the query-to-table loader.
#include <QString>
#include <QVariant>

namespace DisplayFormat {

// Whole cents held in a value of any numeric type (a double is rounded).
qint64 centsOf(const QVariant &value);

// Text of a floating-point value in fixed notation: with `decimals` decimals when that is a
// declared scale (0..30), else with as many as the value needs; never an exponent and never cut
// to six significant digits.
QString fixedText(double value, int decimals);

// Whether the value has one of the numeric QVariant types.
bool isNumericType(int type);

} // namespace DisplayFormat
