#pragma once
// The arithmetic of a fee business at the counter, free of widgets: from which day a periodic
// fee is due, where its period ends, which rate versions of a fee apply, what a row costs in
// cents, what a discount activity or a typed discount changes, and the receivable total.
// The fee frame reads its cells, calls these and writes the results back; the tests call
// them with tables of cases.
//
// Quantities, prices and areas are exact decimals (money.h): a quantity of "1.7" months is 1
// month and exactly 21 days, never 20.999… truncated to 20.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include "foundation/money.h"

namespace FeeCalc {

// ---- the names of the fee setup that the rules test ----
extern const QString natureRegular;    // 常规: charged by periods
extern const QString natureTemporary;  // 临时
extern const QString natureAgent;      // 代收
extern const QString methodArea;       // 面积: the amount is times the billed area
extern const QString methodMeter;      // 仪表
extern const QString adjustmentSuffix; // [调整]
// The 计费日期 that a charge without a period (an agency or temporary fee) stores as its next
// start: no unpaid period follows it.
extern const QString noPeriodDate;     // 1000-01-01

// ---- periods ----

// The site setting 收据止日自动减一: "No", NULL or a missing row (an invalid value) mean the
// shown end of a period is the next period's first day; anything else means the day before.
bool endDayMinusOneFromSetting(const QVariant &value);

// The resumption date of a pause status "恢复，yyyy-MM-dd" (the text after its first three
// characters); invalid for any other status.
QDate resumptionDate(const QString &pauseStatus);

struct PeriodStart
{
    QDate start;
    bool editable = false;   // no payment history: the cashier may set the start
};
// The first day of the unpaid period of a periodic fee.
// lastNext: the 计费日期 of the fee's latest feelist row (by 收取日期, then 流水号); invalid
// when the fee was never charged. With history the start is lastNext, or the resumption date
// of a "恢复…" status when that is later. Without history it is the property's 起费日期, or
// workDate when that is not a valid date.
PeriodStart periodStart(const QDate &lastNext, const QString &pauseStatus,
                        const QDate &realtyStart, const QDate &workDate);

// The start a periodic row computes from: the typed start, or the first day of workDate's
// month when it is not a valid date.
QDate effectiveStart(const QDate &typedStart, const QDate &workDate);

// The first day after a period of `quantity` months from `start`: the whole months first (the
// day clamped to the target month's length), then the fraction × 30 days, truncated, computed
// exactly. Negative quantities step back by whole months (the fraction counts forward).
// Invalid when start is invalid.
QDate nextPeriodStart(const QDate &start, const Decimal &quantity);
// The inverse used by reprints: the start of a period of `quantity` months ending before next.
QDate periodStartBefore(const QDate &next, const Decimal &quantity);

// What the 止 cell shows for a next start, and the next start that a typed 止 means.
QDate shownEnd(const QDate &nextStart, bool endDayMinusOne);
QDate nextStartFromShownEnd(const QDate &shownEnd, bool endDayMinusOne);

// A count of whole units: "3", "3.00" -> 3 with *whole true; "1.5", "", "x" -> 0 with *whole
// false. Temporary fees count whole months or years this way.
int wholeUnits(const Decimal &quantity, bool *whole = nullptr);

// The end of a temporary fee of `quantity` units from start: "月" months, "年" years; a
// quantity that is not a whole number counts 0 (the end is the start). Invalid for other
// units (no end) and for an invalid start.
QDate temporaryEnd(const QDate &start, const Decimal &quantity, const QString &unit);
// Whether a temporary row's unit is counted by the calendar ("月" or "年").
bool isCalendarUnit(const QString &unit);

// ---- rate versions ----

// The versions of one fee, effective dates in ascending order, against the period start: the
// indices of the versions that stay as rows. The first kept one is the version in force at the
// start (the latest dated on or before it); every later version stays after it, reached by
// chaining. When no version is in force at the start, none stays.
QList<int> keptVersions(const QList<QDate> &ascendingDates, const QDate &start);

// A periodic fee of the property that no rate version in force at its period's start lets
// into the table (keptVersions() kept none): the cashier is told which, from when and why.
struct UnratedFee
{
    QString name;
    QDate start;            // the period's start
    QDate firstVersion;     // the earliest effective date of its rates (invalid: none readable)
    bool fromRealtyStart = false;   // never charged: the start is the property's 起费日期
};
// The note the fee frame shows over its table while such fees exist, naming each with its
// start and first rate and saying what to set; empty for none.
QString unratedFeesNote(const QList<UnratedFee> &fees, const QString &realtyType);

enum class VersionSelection {
    Stands,               // the first version, or a later one that may follow its predecessor
    UpperNotSelected,     // a later version selected before the one above it
    StartBeforeVersion    // the start written by chaining lies before the version's date
};
// Whether selecting a periodic row stands. sameNameAbove: the row above is an earlier version
// of the same fee.
VersionSelection versionSelection(bool sameNameAbove, bool upperSelected, const QDate &rowStart,
                                  const QDate &versionDate);
// The warning text of a refused selection (empty for Stands).
QString versionSelectionMessage(VersionSelection verdict, const QDate &versionDate);
// The advice shown when a chained period ends before the next version takes effect (empty
// when it does not).
QString chainAdvice(const QDate &nextStart, const QDate &nextVersionDate);

// ---- amounts ----

// The price of a rate text: the part before its first "/" ("1.2/月" -> 1.2); 0 when unreadable.
Decimal priceFromText(const QString &rateText);
// A decimal from a cell: "," removed; empty or unreadable text is 0.
Decimal decimalFromCell(const QString &text);
// Cents from an amount cell ("1,231.20" -> 123120); an amount shown with more decimals (a fee
// of three) is rounded to cents half away from zero ("1.115" -> 112), as amountCents() rounds
// it; empty or unreadable text is 0.
qint64 centsFromCell(const QString &text);

// The factor of a row: the billed area when the method is "面积", else 1.
Decimal methodFactor(const QString &method, const Decimal &billedArea);

struct RowAmount
{
    qint64 cents = 0;
    QString text;           // with the row's decimals, no grouping ("1231.20")
    bool overflow = false;
};
// quantity × price × factor rounded once to the row's decimals (保留小数, 0..6), then to cents.
RowAmount rowAmount(const Decimal &quantity, const Decimal &price, const Decimal &factor, int decimals);

// A discount activity "N/M": N units free when at least M are charged.
struct Activity
{
    int free = 0;      // N, as its absolute value
    int required = 0;  // M
    bool valid = false;
};
Activity parseActivity(const QString &text);

// What a discount activity changes in a row. Each set… flag says whether the cell is written;
// an empty text empties it.
struct ActivityEffect
{
    bool setAmount = false;
    QString amount;         // 费用额
    bool setDiscount = false;
    QString discount;       // 优惠额
    bool setRemark = false;
    QString remark;         // 备注
};
// show: 显示方式 ("不显" hides the discount in the amount, "半显" shows it as 优惠额, any other
// also writes the remark). active: the activity's box is checked.
ActivityEffect activityEffect(const QString &activityText, bool active, const QString &show,
                              const Decimal &quantity, const Decimal &price,
                              const Decimal &factor, int decimals);

// A typed discount: its text with the row's decimals ("1,200.5" -> "1200.50", "５０" -> "50.00");
// empty for 0 and for an empty cell. What is an amount is the rule of every typed amount
// (yuanTextToCents): text that is none ("abc", "50元"), or has more than two decimals that count
// ("1.235"), gives an empty text with *ok false and *why saying which.
QString discountText(const QString &typed, int decimals, bool *ok = nullptr, QString *why = nullptr);
// The remark of a fee row that carries a discount text ("优惠1200.50"; empty without one).
QString discountRemark(const QString &discount);

// A row's share of the receivable: amount + surcharge − discount, in cents.
qint64 rowNetCents(const QString &amountText, const QString &surchargeText, const QString &discountText);

// The price a reprint shows for a stored row: cents ÷ quantity ÷ factor rounded to whole cents,
// as yuan text ("1.20"); empty when quantity or factor is 0.
QString reprintPriceText(qint64 cents, const Decimal &quantity, const Decimal &factor);

// `money`.`金额` is an int(11): totals beyond it are refused before anything is written.
bool fitsMoneyColumn(qint64 cents);

} // namespace FeeCalc
