#pragma once
// The prepayment threshold of the arrears views (site setting 预存提醒阀值, whole yuan), which
// the reminder view and the monthly notice read and store alike.
#include <QString>

namespace ThresholdSetting {

constexpr int Minimum = -9999;
constexpr int Maximum = 9999;
constexpr int Default = 50;

// The stored value (on the default connection): Default when there is no row, 0 when the text
// is not a whole number; clamped to the range. False with *error when the read fails.
int read(bool *ok = nullptr, QString *error = nullptr);

// Whether a login of this rank may store it (read-only logins may not).
bool mayStore(int userRank);

// Stores the value (REPLACE INTO variable, category 物业). False with *error on failure or
// when the value is outside the range.
bool store(int value, QString *error);

} // namespace ThresholdSetting
