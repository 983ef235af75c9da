/*
 * Exact-decimal arithmetic behind fee rows. It covers period starts and ends from month
 * quantities, the choice of which rate versions stay as rows, row amounts and their cents,
 * discount activities and typed discounts, and the totals check against the money column. Date
 * steps split a Decimal into whole units and a remainder with splitWhole, which floors toward
 * minus infinity. kMonthLimit bounds the month count before it is cast to int for QDate.
 * Multiplications that could exceed 64 bits are done in __int128. Every function is stateless and
 * takes its inputs from the caller's cells.
 */
#include "charging/feecalc.h"

#include <limits>

namespace FeeCalc {

const QString natureRegular = QStringLiteral("常规");
const QString natureTemporary = QStringLiteral("临时");
const QString natureAgent = QStringLiteral("代收");
const QString noPeriodDate = QStringLiteral("1000-01-01");
const QString methodArea = QStringLiteral("面积");
const QString methodMeter = QStringLiteral("仪表");
const QString adjustmentSuffix = QStringLiteral("[调整]");

namespace {

// Callers bound n to 0..18, so the result stays within qint64 (10^18 < 2^63).
qint64 pow10(int n)
{
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// floor(units / 10^scale) and the remaining units (0 .. 10^scale − 1).
void splitWhole(const Decimal &d, qint64 *whole, qint64 *fractionUnits)
{
    // Floors rather than truncates: −1.7 (units −17, scale 1) gives w = −1, f = −7, corrected to w
    // = −2, f = 3, so the remainder is always non-negative.
    const qint64 p = pow10(qBound(0, d.scale, 18));
    qint64 w = d.units / p;
    qint64 f = d.units % p;
    if (f < 0) {
        --w;
        f += p;
    }
    *whole = w;
    *fractionUnits = f;
}

// Whole months that a date can still be moved by; beyond it the result is no date at all.
constexpr qint64 kMonthLimit = 12 * 10000;

// a − b for decimals.
Decimal minus(const Decimal &a, const Decimal &b)
{
    const int scale = qMax(a.scale, b.scale);
    // Both operands are brought to the larger scale before subtracting, so 12 − 1.5 is computed at
    // scale 1 as 120 − 15 = 105.
    return Decimal{a.rescaled(scale).units - b.rescaled(scale).units, scale};
}

bool atLeast(const Decimal &value, qint64 whole)
{
    // whole × 10^scale can exceed 64 bits, so the comparison is done in __int128; quantity 3.00
    // (300, scale 2) against whole 3 gives limit 300 and returns true.
    const __int128 limit = __int128(whole) * pow10(qBound(0, value.scale, 18));
    return __int128(value.units) >= limit;
}

} // namespace

bool endDayMinusOneFromSetting(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    // The comparison is exact and case-sensitive, so "no" or "NO" counts as subtract-one.
    return value.toString() != QLatin1String("No");
}

QDate resumptionDate(const QString &pauseStatus)
{
    if (!pauseStatus.startsWith(QStringLiteral("恢复")))
        return QDate();
    // mid(3) drops the two-character prefix and one separator character before parsing; any other
    // layout parses to an invalid date.
    return QDate::fromString(pauseStatus.mid(3).trimmed(), QStringLiteral("yyyy-MM-dd"));
}

PeriodStart periodStart(const QDate &lastNext, const QString &pauseStatus,
                        const QDate &realtyStart, const QDate &workDate)
{
    PeriodStart result;
    if (lastNext.isValid()) {
        result.start = lastNext;
        const QDate resumed = resumptionDate(pauseStatus);
        // The resumption date is consulted only when there is payment history, and only when it
        // moves the start later.
        if (resumed.isValid() && resumed > result.start)
            result.start = resumed;
        return result;
    }
    result.editable = true;
    result.start = realtyStart.isValid() ? realtyStart : workDate;
    return result;
}

QDate effectiveStart(const QDate &typedStart, const QDate &workDate)
{
    if (typedStart.isValid())
        return typedStart;
    return QDate(workDate.year(), workDate.month(), 1);
}

QDate nextPeriodStart(const QDate &start, const Decimal &quantity)
{
    if (!start.isValid())
        return QDate();
    qint64 months = 0;
    qint64 fraction = 0;
    splitWhole(quantity, &months, &fraction);
    // Beyond ±120000 months (10000 years) the int cast and QDate would be meaningless, so the
    // result is an invalid date instead.
    if (months > kMonthLimit || months < -kMonthLimit)
        return QDate();
    QDate next = start.addMonths(int(months));
    if (fraction != 0) {
        const qint64 p = pow10(qBound(0, quantity.scale, 18));
        // Quantity 1.7 gives months 1 and fraction 7 of p = 10, so days = 7×30/10 = 21. Quantity
        // −1.7 floors to months −2 and fraction 3, so the result steps back two months and then
        // forward 9 days.
        const qint64 days = qint64(__int128(fraction) * 30 / p);
        next = next.addDays(days);
    }
    return next;
}

QDate periodStartBefore(const QDate &next, const Decimal &quantity)
{
    if (!next.isValid())
        return QDate();
    qint64 months = 0;
    qint64 fraction = 0;
    splitWhole(quantity, &months, &fraction);
    if (months > kMonthLimit || months < -kMonthLimit)
        return QDate();
    const qint64 p = pow10(qBound(0, quantity.scale, 18));
    const qint64 days = qint64(__int128(fraction) * 30 / p);
    // Undoes nextPeriodStart in reverse order, days first and then months. Because month lengths
    // clamp, the round trip need not return the original start.
    return next.addDays(-days).addMonths(int(-months));
}

QDate shownEnd(const QDate &nextStart, bool endDayMinusOne)
{
    if (!nextStart.isValid())
        return QDate();
    return endDayMinusOne ? nextStart.addDays(-1) : nextStart;
}

QDate nextStartFromShownEnd(const QDate &shown, bool endDayMinusOne)
{
    if (!shown.isValid())
        return QDate();
    return endDayMinusOne ? shown.addDays(1) : shown;
}

int wholeUnits(const Decimal &quantity, bool *whole)
{
    qint64 units = 0;
    qint64 fraction = 0;
    splitWhole(quantity, &units, &fraction);
    // A whole value outside int range is reported as not whole and counts 0, the same as a
    // fractional one.
    const bool isWhole = fraction == 0 && units <= std::numeric_limits<int>::max()
                         && units >= std::numeric_limits<int>::min();
    if (whole)
        *whole = isWhole;
    return isWhole ? int(units) : 0;
}

bool isCalendarUnit(const QString &unit)
{
    return unit == QStringLiteral("月") || unit == QStringLiteral("年");
}

QDate temporaryEnd(const QDate &start, const Decimal &quantity, const QString &unit)
{
    if (!start.isValid() || !isCalendarUnit(unit))
        return QDate();
    const int n = wholeUnits(quantity);
    if (unit == QStringLiteral("月"))
        return qAbs(qint64(n)) > kMonthLimit ? QDate() : start.addMonths(n);
    // Years are bounded at 10000 to match the month limit.
    return qAbs(qint64(n)) > kMonthLimit / 12 ? QDate() : start.addYears(n);
}

QList<int> keptVersions(const QList<QDate> &ascendingDates, const QDate &start)
{
    int inForce = -1;
    for (int i = 0; i < ascendingDates.size(); ++i)
        if (ascendingDates.at(i).isValid() && ascendingDates.at(i) <= start)
            inForce = i;
    QList<int> kept;
    // A start earlier than every version, or an invalid start, keeps nothing; the caller then
    // reports the fee through unratedFeesNote.
    if (inForce < 0 || !start.isValid())
        return kept;
    for (int i = inForce; i < ascendingDates.size(); ++i)
        kept << i;
    return kept;
}

QString unratedFeesNote(const QList<UnratedFee> &fees, const QString &realtyType)
{
    if (fees.isEmpty())
        return QString();
    const QString day = QStringLiteral("yyyy-MM-dd");
    QStringList named;
    bool fromRealtyStart = false;
    for (const UnratedFee &f : fees) {
        named << QStringLiteral("“%1”（应收起日%2，%3）")
                     .arg(f.name, f.start.toString(day),
                          f.firstVersion.isValid()
                              ? QStringLiteral("收费标准%1起生效").arg(f.firstVersion.toString(day))
                              : QStringLiteral("收费标准没有生效日期"));
        // The extra hint to correct the property's start date is added once if any listed fee
        // started from it.
        fromRealtyStart = fromRealtyStart || f.fromRealtyStart;
    }
    return QStringLiteral("%1在应收起日没有生效的收费标准，没有列出，本次不能收取。请在收费标准管理中为“%2”增加生效日不晚于起日的标准%3。")
        .arg(named.join(QStringLiteral("、")), realtyType,
             fromRealtyStart ? QStringLiteral("，或改正房产的起费日期") : QString());
}

VersionSelection versionSelection(bool sameNameAbove, bool upperSelected, const QDate &rowStart,
                                  const QDate &versionDate)
{
    if (!sameNameAbove)
        return VersionSelection::Stands;
    if (!upperSelected)
        return VersionSelection::UpperNotSelected;
    // Checks run in order: no same-name row above always stands; then the upper row must be
    // selected; then an invalid start, or one before a valid version date, is refused.
    if (!rowStart.isValid() || (versionDate.isValid() && rowStart < versionDate))
        return VersionSelection::StartBeforeVersion;
    return VersionSelection::Stands;
}

QString versionSelectionMessage(VersionSelection verdict, const QDate &versionDate)
{
    switch (verdict) {
    case VersionSelection::UpperNotSelected:
        return QStringLiteral("选择无效，请先选择收取上一行！");
    case VersionSelection::StartBeforeVersion:
        return QStringLiteral("选择无效，本行“起”日在") + versionDate.toString(QStringLiteral("yyyy-MM-dd"))
               + QStringLiteral("调整费率之前！");
    case VersionSelection::Stands:
        break;
    }
    return QString();
}

QString chainAdvice(const QDate &nextStart, const QDate &nextVersionDate)
{
    // Advice is given only when both dates are valid and the chained period ends strictly before
    // the next rate change.
    if (!nextStart.isValid() || !nextVersionDate.isValid() || !(nextStart < nextVersionDate))
        return QString();
    return QStringLiteral("建议修改数量。") + nextVersionDate.toString(QStringLiteral("yyyy-MM-dd"))
           + QStringLiteral("进行了费率变更，建议以此为“止”日，重新输入数量，以免工作麻烦。");
}

Decimal priceFromText(const QString &rateText)
{
    // Text without "/" is read whole; unreadable text gives the default Decimal.
    return decimalFromCell(rateText.section(QLatin1Char('/'), 0, 0));
}

Decimal decimalFromCell(const QString &text)
{
    bool ok = false;
    const Decimal d = decimalFromText(text, &ok);
    return ok ? d : Decimal();
}

qint64 centsFromCell(const QString &text)
{
    // A computed amount shows the fee's decimals (up to six): its cents are the shown amount
    // rounded once more (amountCents), not a typed amount's.
    bool ok = false;
    const Decimal d = decimalFromText(text, &ok);
    // Unreadable text counts 0 cents rather than failing, so a bad cell silently drops out of
    // rowNetCents.
    return ok ? d.rescaled(2).units : 0;
}

Decimal methodFactor(const QString &method, const Decimal &billedArea)
{
    if (method == methodArea)
        return billedArea;
    // Any method other than area, the meter method included, multiplies by exactly 1.
    return Decimal{1, 0};
}

RowAmount rowAmount(const Decimal &quantity, const Decimal &price, const Decimal &factor, int decimals)
{
    decimals = qBound(0, decimals, 6);
    RowAmount r;
    const QList<Decimal> factors{quantity, price, factor};
    // On overflow the result keeps 0 cents and empty text, and the caller must check overflow
    // before using either.
    const Decimal rounded = productRounded(factors, decimals, &r.overflow);
    if (r.overflow)
        return r;
    r.cents = amountCents(factors, decimals, &r.overflow);
    r.text = rounded.toString();
    return r;
}

Activity parseActivity(const QString &text)
{
    Activity a;
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() < 2)
        return a;
    bool okN = false;
    bool okM = false;
    const int n = parts.at(0).trimmed().toInt(&okN);
    const int m = parts.at(1).trimmed().toInt(&okM);
    if (!okN || !okM)
        return a;
    // Only N is made non-negative; parts beyond the second are ignored, so "1/12/x" still parses
    // as 1 free of 12.
    a.free = qAbs(n);
    a.required = m;
    a.valid = true;
    return a;
}

ActivityEffect activityEffect(const QString &activityText, bool active, const QString &show,
                              const Decimal &quantity, const Decimal &price,
                              const Decimal &factor, int decimals)
{
    ActivityEffect e;
    const bool hidden = show == QStringLiteral("不显");
    const Activity a = parseActivity(activityText);
    // With an active, non-empty activity: if it qualifies and the discount is hidden, the amount
    // becomes (quantity − N) × price × factor. Otherwise the discount is N × price × factor, with
    // the remark unless the display mode is 半显. For "1/12" with quantity 12, price 100, factor 1
    // and 2 decimals, the discount is "100.00" and the remark "优惠100.00".
    if (active && !activityText.isEmpty()) {
        if (a.valid && atLeast(quantity, a.required)) {
            if (hidden) {
                e.setAmount = true;
                e.amount = rowAmount(minus(quantity, Decimal{a.free, 0}), price, factor, decimals).text;
            } else {
                e.setDiscount = true;
                e.discount = rowAmount(Decimal{a.free, 0}, price, factor, decimals).text;
                if (show != QStringLiteral("半显")) {
                    e.setRemark = true;
                    e.remark = QStringLiteral("优惠") + e.discount;
                }
            }
        } else if (!hidden) {
            e.setDiscount = true;
            e.setRemark = true;
        }
        return e;
    }
    // Without an active activity, hidden mode restores the full amount, and shown modes clear the
    // discount and remark.
    if (hidden) {
        e.setAmount = true;
        e.amount = rowAmount(quantity, price, factor, decimals).text;
    } else {
        e.setDiscount = true;
        e.setRemark = true;
    }
    return e;
}

QString discountText(const QString &typed, int decimals, bool *ok, QString *why)
{
    // The amount rule decides; the text keeps the row's decimals, as the amounts show them.
    bool amount = true;
    qint64 cents = 0;
    // Text with no ASCII digits skips parsing entirely: cents stay 0, ok stays true and the text
    // is empty.
    if (!asciiNumberText(typed).isEmpty())
        cents = yuanTextToCents(typed, &amount, why);
    else if (why)
        why->clear();
    if (ok)
        *ok = amount;
    // The cents are rescaled to the row's decimals: "1,200.5" gives 120050 cents, shown as
    // "1200.50" at two decimals.
    const Decimal d = Decimal{cents, 2}.rescaled(qBound(0, decimals, 6));
    if (d.isZero())
        return QString();
    return d.toString();
}

QString discountRemark(const QString &discount)
{
    if (discount.isEmpty())
        return QString();
    return QStringLiteral("优惠") + discount;
}

qint64 rowNetCents(const QString &amountText, const QString &surchargeText, const QString &discountText)
{
    // Amount "100.00", empty surcharge and discount "10.00" give 10000 + 0 − 1000 = 9000 cents.
    return centsFromCell(amountText) + centsFromCell(surchargeText) - centsFromCell(discountText);
}

QString reprintPriceText(qint64 cents, const Decimal &quantity, const Decimal &factor)
{
    const __int128 denominator = __int128(quantity.units) * factor.units;
    if (denominator == 0)
        return QString();
    // Scaling the cents by 10^(quantity scale + factor scale) lets the division run on raw units.
    // For 1200 cents over quantity 2.5 (25, scale 1) and factor 1, the numerator is 12000 and the
    // denominator 25, giving 480 cents, "4.80".
    const int scale = qBound(0, quantity.scale, 9) + qBound(0, factor.scale, 9);
    __int128 numerator = cents;
    for (int i = 0; i < scale; ++i)
        numerator *= 10;
    // numerator / denominator rounded half away from zero.
    const bool negative = (numerator < 0) != (denominator < 0);
    const __int128 n = numerator < 0 ? -numerator : numerator;
    const __int128 d = denominator < 0 ? -denominator : denominator;
    __int128 q = n / d;
    // Rounding is done on magnitudes and the sign reapplied afterwards, so halves round away from
    // zero in both directions.
    if ((n % d) * 2 >= d)
        ++q;
    return centsToYuanText(qint64(negative ? -q : q), false);
}

bool fitsMoneyColumn(qint64 cents)
{
    // The bounds are qint32's, the range the money column's int can store.
    return cents >= std::numeric_limits<qint32>::min() && cents <= std::numeric_limits<qint32>::max();
}

} // namespace FeeCalc
