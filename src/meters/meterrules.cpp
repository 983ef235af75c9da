/*
 * Implements the reading arithmetic: parsing typed readings, judging usage, choosing the fee rate
 * that applies and pricing usage in cents, plus the deposit rule for the pressurisation surcharge.
 * loadRates fills the RateRow list that findRate and amountsFor search, and every amount is
 * rounded with the fee's decimals clamped to 0..6. depositFacts and meterFee read the facts the
 * rules need. Each query function resets its outputs first and returns false with *error when a
 * query fails.
 */
#include "meters/meterrules.h"

#include "foundation/money.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

namespace MeterRules {

QString meterLabel(const QString &realtyCode, const QString &meterName, const QString &position)
{
    return QStringLiteral("房产%1的%2%3").arg(realtyCode, meterName,
                                            position.isEmpty() ? QString() : QStringLiteral("（位置“%1”）").arg(position));
}

ReadingInput parseReading(const QString &text, qint64 *value)
{
    bool ok = false, empty = false;
    *value = wholeNumberFromText(text, &ok, &empty);
    // Empty is tested before ok, so an empty text is Empty whatever ok says.
    return empty ? ReadingInput::Empty : ok ? ReadingInput::Whole : ReadingInput::Invalid;
}

UsageCheck checkUsage(qint64 previous, qint64 current, qint64 previousUsage)
{
    UsageCheck c;
    // Example: previous 1200, current 1350 gives 150; a current of 0 gives 0 even when previous is
    // set.
    c.usage = current != 0 ? current - previous : 0;
    qint64 ref = previousUsage;
    if (ref < 1)
        ref = previous;
    // Example: previousUsage 0 and previous 100 give a reference of 100, so 450 is abnormal (over
    // 400 and over 200); with a reference of 40, 190 is over 160 but not over 200, so it is
    // normal.
    c.abnormal = c.usage < 0 || (ref >= 1 && c.usage > 4 * ref && c.usage > 200);
    return c;
}

bool loadRates(const QSqlDatabase &db, const QString &feeName, bool enabledOnly, QList<RateRow> *rows,
               QSqlError *error)
{
    rows->clear();
    QSqlQuery q(db);
    QString sql = QStringLiteral(
        "SELECT r.`房产类型`, r.`要求楼层`, r.`日期`, r.`费率`, r.`附加费率` FROM `feerate` r"
        " JOIN `feetype` t ON t.`费用名称` = r.`费用名称` WHERE r.`费用名称` = ?");
    if (enabledOnly)
        sql += QStringLiteral(" AND t.`启用` = 'Y'");
    sql += QStringLiteral(" ORDER BY r.`房产类型`, r.`要求楼层` DESC, r.`日期` DESC");
    q.prepare(sql);
    // Bound as '' rather than NULL, because `= NULL` matches no row.
    q.addBindValue(notNull(feeName));
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    while (q.next()) {
        RateRow r;
        r.realtyType = q.value(0).toString();
        r.minFloor = q.value(1).toInt();
        r.date = q.value(2).toDate();
        r.rate = decimalFromVariant(q.value(3));
        r.surRate = decimalFromVariant(q.value(4));
        rows->append(r);
    }
    return true;
}

int findRate(const QList<RateRow> &rows, const QString &type, int floor, const QDate &date)
{
    int best = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const RateRow &r = rows.at(i);
        // A row with no usable 日期 (an invalid QDate) never applies.
        if (r.realtyType != type || r.minFloor > floor || !r.date.isValid() || r.date > date)
            continue;
        if (best < 0)
            best = i;
        else {
            const RateRow &b = rows.at(best);
            // The floor tier outranks the date. For floor 8, a row at 要求楼层 6 beats a later-dated
            // row at 0. On an equal floor and date, the row found first is kept.
            if (r.minFloor > b.minFloor || (r.minFloor == b.minFloor && r.date > b.date))
                best = i;
        }
    }
    return best;
}

static int clampDecimals(int decimals)
{
    // Keeps the decimals passed to rounding within 0..6.
    return qBound(0, decimals, 6);
}

Amounts amountsFor(const QList<RateRow> &rows, const QString &type, int floor, const QDate &date, qint64 usage,
                   int decimals)
{
    Amounts a;
    const int i = findRate(rows, type, floor, date);
    // Without a rate, rateFound stays false and every rate and amount stays 0.
    if (i < 0)
        return a;
    a.rateFound = true;
    a.rate = rows.at(i).rate;
    a.surRate = rows.at(i).surRate;
    const Decimal u{usage, 0};
    a.amountCents = amountCents({u, a.rate}, clampDecimals(decimals));
    a.surchargeCents = amountCents({u, a.surRate}, clampDecimals(decimals));
    return a;
}

QString amountText(qint64 usage, const Decimal &rate, int decimals)
{
    const Decimal v = productRounded({Decimal{usage, 0}, rate}, clampDecimals(decimals));
    // A zero product shows as an empty cell.
    return v.isZero() ? QString() : v.toString();
}

QString rateText(const Decimal &rate)
{
    QString t = rate.toString();
    // Only a decimal text loses trailing zeros, so "20" stays "20", "2.50" becomes "2.5" and
    // "2.00" becomes "2".
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0')))
            t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t;
}

bool depositRuleOn(const QString &siteDb, const QString &suffix, const QString &surchargeName)
{
    // The empty-suffix check is needed because every name ends with an empty suffix.
    return !suffix.isEmpty() && siteDb.endsWith(suffix, Qt::CaseSensitive)
           && surchargeName == QStringLiteral("二次加压");
}

qint64 depositSurchargeCents(const Decimal &surRate, qint64 currentReading, qint64 depositCents, int decimals,
                             qint64 ordinaryCents)
{
    if (depositCents == 0)
        return ordinaryCents;
    const qint64 whole = amountCents({Decimal{currentReading, 0}, surRate}, clampDecimals(decimals));
    // The whole current reading is priced, not the usage. The surcharge stays 0 until that amount
    // reaches the deposit, and from then on it is the full amount.
    return whole < depositCents ? 0 : whole;
}

bool depositFacts(const QSqlDatabase &db, const QString &realtyCode, const QString &meterName,
                  bool *surchargeRecorded, qint64 *depositCents, QSqlError *error)
{
    *surchargeRecorded = false;
    *depositCents = 0;
    QSqlQuery q(db);
    // NULL amounts count as 0, and no rows give 0, so surchargeRecorded is set only by a positive
    // total.
    q.prepare(QStringLiteral("SELECT IFNULL(SUM(IFNULL(`附加金额`, 0)), 0) FROM `meterbalance`"
                             " WHERE `房产编号` = ? AND `仪表名称` = ?"));
    q.addBindValue(notNull(realtyCode));
    q.addBindValue(notNull(meterName));
    if (!q.exec() || !q.next()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    *surchargeRecorded = q.value(0).toLongLong() > 0;
    // The oldest unreturned deposit is taken (by 收取日期, then 流水号收). When none is held,
    // *depositCents stays 0.
    q.prepare(QStringLiteral("SELECT `押金金额` FROM `deposit` WHERE `房产编号` = ? AND `退还日期` IS NULL"
                             " AND `项目名称` = '二次加压' ORDER BY `收取日期`, `流水号收` LIMIT 1"));
    q.addBindValue(realtyCode);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    if (q.next())
        *depositCents = q.value(0).toLongLong();
    return true;
}

bool meterFee(const QSqlDatabase &db, const QString &meterName, MeterFee *fee, QSqlError *error)
{
    *fee = MeterFee();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT `费用名称`, `保留小数`, `附加费名` FROM `feetype` WHERE `仪表名称` = ?"));
    q.addBindValue(meterName);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    // When no fee type names this meter, the defaults stand (empty names, 2 decimals), and the
    // result is still true.
    if (q.next()) {
        fee->feeName = q.value(0).toString();
        // A NULL 保留小数 means 2 decimals; any other value is clamped to 0..6.
        fee->decimals = q.value(1).isNull() ? 2 : clampDecimals(q.value(1).toInt());
        fee->surchargeName = q.value(2).toString();
    }
    return true;
}

} // namespace MeterRules
