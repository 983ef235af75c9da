/*
 * Turns a working date and a site's number format into period keys, day or month date ranges and
 * four-digit serial texts, and parses business numbers back into a date range plus a serial for
 * SQL look-ups. periodOf and periodOfKey give the first and last day of a period, and
 * businessCondition binds that range as BETWEEN next to the serial. findStatement and findRead
 * build on that condition. find runs the statement and maps its row through storedFromQuery and
 * storedFromRow, which depend on the ten-column order of the SELECT. nextSerialPreview reads the
 * period's largest stored serial without locking and adds one.
 */
#include "charging/businessnumber.h"

#include "connection/sqlnames.h"

#include <QSqlError>
#include <QSqlQuery>

namespace BusinessNumber {

namespace {

// Only ASCII '0' to '9' count, so an empty text or any other character, including non-Latin
// digits, gives false.
bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// "m.收取日期" -> `m`.`收取日期`, "收取日期" -> `收取日期`.
QString column(const QString &name)
{
    // Splits at the first dot only: "a.b.c" becomes `a`.`b.c`.
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return sqlIdent(name);
    return sqlIdent(name.left(dot), name.mid(dot + 1));
}

} // namespace

QString periodKey(const QDate &date, const QString &format)
{
    return date.toString(isMonthly(format) ? monthlyFormat() : dailyFormat());
}

Period periodOf(const QDate &date, const QString &format)
{
    if (!date.isValid())
        return {};
    if (isMonthly(format)) {
        // The last day is the next month's first day minus one: 2026-02-17 gives 2026-02-01 to
        // 2026-02-28.
        const QDate first(date.year(), date.month(), 1);
        return {first, first.addMonths(1).addDays(-1)};
    }
    return {date, date};
}

Period periodOfKey(const QString &key, const QString &format)
{
    // Exactly six digits: "20260315" or "26031a" give an invalid Period.
    if (key.size() != 6 || !allDigits(key))
        return {};
    if (isMonthly(format)) {
        // A month outside 1 to 12, as in "202613", makes an invalid QDate, so periodOf returns an
        // empty, invalid Period.
        const QDate first(key.left(4).toInt(), key.mid(4, 2).toInt(), 1);
        return periodOf(first, format);
    }
    // Six-digit dates are read as 20yy-MM-dd, as the server reads such a text.
    const QDate day(2000 + key.left(2).toInt(), key.mid(2, 2).toInt(), key.mid(4, 2).toInt());
    return periodOf(day, format);
}

QString serialText(int serial)
{
    // The width is a minimum with zero padding: 7 gives "0007", while 12345 would stay five
    // digits.
    return QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
}

QString siteNumber(const QDate &date, int serial, const QString &format)
{
    return periodKey(date, format) + serialText(serial);
}

QString logNumber(const QDate &date, int serial)
{
    return date.toString(dailyFormat()) + serialText(serial);
}

QString reprintToSiteNumber(const QString &logFormNumber, const QString &format)
{
    if (!isMonthly(format) || logFormNumber.size() != 10 || !allDigits(logFormNumber))
        return logFormNumber;
    // "2603150007" becomes "20" + "2603" + "0007" = "2026030007"; the day digits are dropped.
    return QStringLiteral("20") + logFormNumber.left(4) + logFormNumber.right(4);
}

bool Parts::isWellFormed() const
{
    // toInt() > 0 rejects "0000", and the size check rejects an empty serial.
    return datePart.size() == 6 && allDigits(datePart) && serial.size() >= 1 && serial.size() <= 4
           && allDigits(serial) && serial.toInt() > 0;
}

Parts split(const QString &number)
{
    const QString n = number.trimmed();
    // Up to four characters after the first six form the serial: "26031507" gives serial "07", and
    // "26031500071" gives "0071".
    return {n.left(6), n.size() > 6 ? n.right(qMin(4, n.size() - 6)) : QString()};
}

QString sqlDatePattern(const QString &format)
{
    return isMonthly(format) ? QStringLiteral("%Y%m") : QStringLiteral("%y%m%d");
}

Condition businessCondition(const QString &datePart, const QString &serial, const QString &format,
                            const QString &dateColumn, const QString &serialColumn)
{
    Condition c;
    const Parts parts{datePart, serial};
    const Period period = periodOfKey(datePart, format);
    // On failure, c keeps valid false, an empty sql and no values; callers substitute FALSE for
    // it.
    if (!parts.isWellFormed() || !period.isValid())
        return c;
    c.sql = QStringLiteral("%1 BETWEEN ? AND ? AND %2 = ?").arg(column(dateColumn), column(serialColumn));
    // Values follow the placeholder order. The serial is bound as an int, so "0007" matches 7.
    c.values = {period.first, period.last, serial.toInt()};
    c.valid = true;
    return c;
}

QString nextSerialPreview(const QDate &date, const QString &format, const QSqlDatabase &db,
                          QString *error)
{
    const Period period = periodOf(date, format);
    QSqlQuery q(db);
    // No filter on the deletion time, so deleted businesses keep their serials counted. The read
    // takes no lock.
    q.prepare(QStringLiteral("SELECT IFNULL(MAX(`流水号`), 0) FROM `money` WHERE `收取日期` BETWEEN ? AND ?"));
    q.addBindValue(period.first);
    q.addBindValue(period.last);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = q.lastError().text();
        return QString();
    }
    // An empty period yields MAX NULL → 0, so the preview is "0001".
    const int next = q.value(0).toInt() + 1;
    // After serial 9999, next is 10000 and the preview is refused.
    if (next > maxSerial) {
        if (error)
            *error = QStringLiteral("本期业务已满%1笔，不能再办理新业务。").arg(maxSerial);
        return QString();
    }
    return serialText(next);
}

SqlStatement findStatement(const QString &datePart, const QString &serial, const QString &format,
                           bool forUpdate)
{
    const Condition c = businessCondition(datePart, serial, format, QStringLiteral("m.收取日期"),
                                          QStringLiteral("m.流水号"));
    // An ill-formed number finds nothing rather than everything.
    const QString where = c.valid ? c.sql : QStringLiteral("FALSE");
    QString sql = QStringLiteral(
                      "SELECT m.`收取日期`, m.`流水号`, m.`金额`, m.`业务类型`, m.`房产编号`, c.`客户姓名`, "
                      "m.`收取人`, DATE_FORMAT(m.`删除时间`, '%Y-%m-%d %H:%i:%s'), m.`删除人`, m.`删除原因` "
                      "FROM `money` m LEFT JOIN `customer` c ON c.`房产编号` = m.`房产编号` WHERE %1")
                      .arg(where);
    if (forUpdate)
        sql += QStringLiteral(" FOR UPDATE");
    return SqlStatement(sql, c.values);
}

Stored storedFromRow(const QVariantList &row)
{
    Stored s;
    // A row with fewer than ten values gives found false.
    if (row.size() < 10)
        return s;
    s.found = true;
    s.date = row.at(0).toDate();
    s.serial = row.at(1).toInt();
    s.amountCents = row.at(2).toLongLong();
    s.type = row.at(3).toString();
    s.realtyCode = row.at(4).toString();
    s.customerName = row.at(5).toString();
    s.cashier = row.at(6).toString();
    // DATE_FORMAT of a NULL deletion time is NULL, so column 7 being non-null marks a deletion.
    s.deleted = !row.at(7).isNull();
    s.deletedAt = row.at(7).toString();
    s.deletedBy = row.at(8).toString();
    s.deleteReason = row.at(9).toString();
    return s;
}

Stored storedFromQuery(QSqlQuery &q)
{
    // Only the first row is read; an inactive query or no row gives found false.
    if (!q.isActive() || !q.next())
        return Stored();
    QVariantList row;
    for (int c = 0; c < 10; ++c)
        row << q.value(c);
    return storedFromRow(row);
}

LockedRead findRead(const QString &datePart, const QString &serial, const QString &format)
{
    const Condition c = businessCondition(datePart, serial, format, QStringLiteral("m.收取日期"),
                                          QStringLiteral("m.流水号"));
    const QString join = QStringLiteral(" LEFT JOIN `customer` c ON c.`房产编号` = m.`房产编号`");
    LockedRead read;
    read.plainFrom = QStringLiteral("`money` m") + join;
    // from names the PRIMARY index, and plainFrom is the same join without that hint.
    read.from = QStringLiteral("`money` m FORCE INDEX (PRIMARY)") + join;
    read.key = QStringList{QStringLiteral("m.`收取日期`"), QStringLiteral("m.`流水号`")};
    read.columns = QStringLiteral("m.`收取日期`, m.`流水号`, m.`金额`, m.`业务类型`, m.`房产编号`, c.`客户姓名`, "
                                  "m.`收取人`, DATE_FORMAT(m.`删除时间`, '%Y-%m-%d %H:%i:%s'), m.`删除人`, m.`删除原因`");
    // An ill-formed number finds nothing rather than everything.
    read.where = c.valid ? c.sql : QStringLiteral("FALSE");
    read.values = c.values;
    return read;
}

Stored find(const QString &datePart, const QString &serial, const QString &format,
            const QSqlDatabase &db, QSqlError *error, bool forUpdate)
{
    const SqlStatement st = findStatement(datePart, serial, format, forUpdate);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Values are bound even when prepare failed, but ok stays false, so exec is skipped and the
    // error is reported.
    bool ok = q.prepare(st.sql);
    for (const QVariant &v : st.values)
        q.addBindValue(v);
    ok = ok && q.exec();
    if (!ok) {
        if (error)
            *error = q.lastError();
        return Stored();
    }
    return storedFromQuery(q);
}

} // namespace BusinessNumber
