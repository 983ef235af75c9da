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

// The text of a cell's display value as the table shows it: empty for a null value (the models
// blank a zero that way, and a view draws nothing for it), else the value's text. Copying and
// printing read cells through this, so a blank cell never comes out as "0".
QString cellText(const QVariant &value);

} // namespace DisplayFormat
