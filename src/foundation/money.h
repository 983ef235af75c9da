#pragma once
// Money lives in integer cents (qint64). These are the only places where cents become yuan
// text and yuan become cents, so the rounding rules are in one place.
#include <QString>
#include <QtGlobal>

// Yuan text of an amount in cents, always with exactly two decimals: 123456 -> "1,234.56"
// (grouping true, the default locale's separators) or "1234.56" (grouping false).
QString centsToYuanText(qint64 cents, bool grouping = true);

// Parses yuan text into cents. Accepts an optional sign, digits with or without the default
// locale's (or ",") group separators and a decimal part of any length; more than two decimals
// are rounded half away from zero ("0.005" -> 1, "-1.235" -> -124). Blanks around are ignored.
// Empty or malformed text gives 0 with *ok false.
qint64 yuanTextToCents(const QString &text, bool *ok = nullptr);

// Cents of an amount in yuan held in a double, rounded half away from zero after removing the
// binary noise of the double (0.285 -> 29, 1.005 -> 101, -2.675 -> -268).
qint64 yuanToCents(double yuan);

// The same amount in yuan as a double, for the few places that need one (Chinese capitals).
inline double centsToYuan(qint64 cents) { return double(cents) / 100.0; }
