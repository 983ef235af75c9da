#pragma once
// The arithmetic of meter readings, shared by the reading grid and meter management: how a
// typed reading is read, the usage and its plausibility, which fee rate applies to a
// property on a date, and the amounts in cents. UI-free: QtCore and QtSql only.
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include "foundation/money.h"

namespace MeterRules {

// The text as a bound value that is never NULL: an empty position or group is '' in the
// database, and a null QString would be bound as NULL.
inline QString notNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// How a meter is named in a message: "房产P001的水表", followed by "（位置“厨房”）" when it has
// a position.
QString meterLabel(const QString &realtyCode, const QString &meterName, const QString &position);

// ---- readings ----

// What a typed reading is. Readings are whole numbers everywhere; a text with decimals, a sign
// or anything else is not a reading (it is refused, never read as 0).
enum class ReadingInput { Empty, Whole, Invalid };
// Reads a typed reading under the one rule of whole numbers (money.h's wholeNumberFromText:
// full-width digits read as digits, a comma only as a thousands separator). *value gets the
// number (0 for Empty and Invalid).
ReadingInput parseReading(const QString &text, qint64 *value);

// The usage of a reading and whether it looks wrong.
struct UsageCheck
{
    qint64 usage = 0;
    bool abnormal = false;
};
// usage = current - previous when current is not 0, else 0 (a cleared reading has no usage).
// The reference is the previous usage, or the previous reading when that usage is below 1.
// Abnormal: a negative usage, or (reference >= 1 and usage > 4 × reference and usage > 200).
UsageCheck checkUsage(qint64 previous, qint64 current, qint64 previousUsage);

// ---- rates ----

// One row of `feerate` for a fee.
struct RateRow
{
    QString realtyType;
    int minFloor = 0;     // 要求楼层
    QDate date;           // 日期, the date the rate takes effect
    Decimal rate;         // 费率
    Decimal surRate;      // 附加费率 (0 when NULL)
};

// The rate rows of a fee (by 费用名称). With enabledOnly, nothing unless the fee type is
// enabled. False with *error on a failed query.
bool loadRates(const QSqlDatabase &db, const QString &feeName, bool enabledOnly, QList<RateRow> *rows,
               QSqlError *error = nullptr);

// The rate that applies to a property of `type` on `floor` for a reading dated `date`: of the
// rows of that type with 要求楼层 <= floor and 日期 on or before the date, the highest floor
// tier, and within it the latest 日期. -1 when none applies.
int findRate(const QList<RateRow> &rows, const QString &type, int floor, const QDate &date);

// What one reading costs.
struct Amounts
{
    bool rateFound = false;
    Decimal rate;              // 费率 used (0 when none)
    Decimal surRate;           // 附加费率 used (0 when none)
    qint64 amountCents = 0;    // usage × rate, rounded to the fee's decimals, then to cents
    qint64 surchargeCents = 0; // usage × surcharge rate, the same way
};
Amounts amountsFor(const QList<RateRow> &rows, const QString &type, int floor, const QDate &date,
                   qint64 usage, int decimals);

// The fee's amount text with its decimals, as the grid shows it: empty for 0.
QString amountText(qint64 usage, const Decimal &rate, int decimals);
// A rate as shown: its decimals without trailing zeros ("3.5", "1.15", "2").
QString rateText(const Decimal &rate);

// ---- the deposit rule for a pressurisation surcharge ----

// The rule is on for a site whose database name ends (case-sensitively) with the
// installation's suffix, when the suffix is not empty and the surcharge is "二次加压".
bool depositRuleOn(const QString &siteDb, const QString &suffix, const QString &surchargeName);
// Under the rule, with a held deposit: the surcharge is the surcharge rate × the whole current
// reading (rounded like any amount), or 0 while that stays below the deposit. Without a
// deposit (0) the ordinary surcharge stands.
qint64 depositSurchargeCents(const Decimal &surRate, qint64 currentReading, qint64 depositCents, int decimals,
                             qint64 ordinaryCents);
// What the rule needs to know of a property: whether a surcharge was ever recorded for this
// meter kind, and the held '二次加压' deposit in cents (0 when none).
bool depositFacts(const QSqlDatabase &db, const QString &realtyCode, const QString &meterName,
                  bool *surchargeRecorded, qint64 *depositCents, QSqlError *error = nullptr);

// ---- the meter's fee ----

// The fee that charges a meter kind, with its decimals and its surcharge's name.
struct MeterFee
{
    QString feeName;
    int decimals = 2;
    QString surchargeName;
};
bool meterFee(const QSqlDatabase &db, const QString &meterName, MeterFee *fee, QSqlError *error = nullptr);

} // namespace MeterRules
