#pragma once
// Business numbers: the date part of the working date in the site's number format followed by
// the four-digit serial (`money`.`流水号`). The serial restarts every day ("yyMMdd") or every
// month ("yyyyMM"); deleted businesses keep their row and so their serial.
//
// Everything here is plain (QtCore/QtSql). The serial of a new business is drawn only by
// BusinessWriter, inside the transaction that saves the business (businesswriter.h);
// nextSerialPreview() merely reads what the next one would be.
#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include "connection/lockedread.h"
#include "connection/transactionrunner.h"
#include <QVariantList>

namespace BusinessNumber {

// The two number formats a site may choose (lshDateFormat).
inline QString dailyFormat() { return QStringLiteral("yyMMdd"); }
inline QString monthlyFormat() { return QStringLiteral("yyyyMM"); }
// Only "yyyyMM" is monthly; any other value numbers by the day.
inline bool isMonthly(const QString &format) { return format == monthlyFormat(); }

// The largest serial of a period; the next one is refused.
constexpr int maxSerial = 9999;

// The period key of a date: the date in the site's format ("260315" or "202603").
QString periodKey(const QDate &date, const QString &format);

// The first and last day of the period a date belongs to.
struct Period
{
    QDate first;
    QDate last;
    bool isValid() const { return first.isValid() && last.isValid(); }
};
Period periodOf(const QDate &date, const QString &format);
// The period named by a key of the format ("260315": that day of 2026; "202603": March 2026).
// Invalid when the key is not six digits of a real date or month.
Period periodOfKey(const QString &key, const QString &format);

// The serial as four digits ("0007"). Serials above 9999 are never made.
QString serialText(int serial);

// The number as the site shows it: date in the site's format + serial ("2603150007",
// "2026030007").
QString siteNumber(const QDate &date, int serial, const QString &format);
// The number as log texts and reprints write it, whatever the site's format: "yyMMdd" + serial.
QString logNumber(const QDate &date, int serial);
// A reprint number ("yyMMdd" + serial) in the site's form: unchanged on daily sites, "20" + yyMM
// + serial on monthly ones. An ill-formed number comes back unchanged.
QString reprintToSiteNumber(const QString &logFormNumber, const QString &format);

// A number taken apart: the first six characters and the last four.
struct Parts
{
    QString datePart;
    QString serial;
    // Both parts are digits, the date part six of them, the serial 1 to 4 and not all zero.
    bool isWellFormed() const;
};
Parts split(const QString &number);

// DATE_FORMAT pattern of the format: "%Y%m" for monthly sites, "%y%m%d" otherwise.
QString sqlDatePattern(const QString &format);

// The condition that selects the rows of one business in any table: the date column within the
// period of datePart and the serial column equal to the serial, both bound, e.g.
//     `收取日期` BETWEEN ? AND ? AND `流水号` = ?
// Columns may be qualified ("m.收取日期" is written `m`.`收取日期`). The range form uses the
// date column's index, unlike DATE_FORMAT(column, pattern) = datePart, and selects the same rows.
struct Condition
{
    QString sql;
    QVariantList values;
    bool valid = false;     // false when datePart or serial are not well formed
};
Condition businessCondition(const QString &datePart, const QString &serial, const QString &format,
                            const QString &dateColumn = QStringLiteral("收取日期"),
                            const QString &serialColumn = QStringLiteral("流水号"));

// What next serial a new business of the date would get now, as four digits ("0001" for the
// first of a period, deleted businesses counting). Empty when the period is full (9999 used) or
// the query failed (*error says which). Only a look: two desks may see the same preview;
// saving draws the serial again inside its transaction.
QString nextSerialPreview(const QDate &date, const QString &format,
                          const QSqlDatabase &db = QSqlDatabase::database(), QString *error = nullptr);

// The stored business of a number, read from `money` left-joined with `customer`; deleted
// businesses are found as well.
struct Stored
{
    bool found = false;
    QDate date;                // 收取日期
    int serial = 0;            // 流水号
    qint64 amountCents = 0;    // 金额
    QString type;              // 业务类型
    QString realtyCode;        // 房产编号
    QString customerName;      // 客户姓名 (empty without a customer row)
    QString cashier;           // 收取人
    bool deleted = false;      // 删除时间 not NULL
    QString deletedAt;         // 删除时间 as "yyyy-MM-dd hh:mm:ss"
    QString deletedBy;         // 删除人
    QString deleteReason;      // 删除原因
};
// The SELECT that reads a business (one row at most); FOR UPDATE appended with forUpdate, so
// that inside a transaction (TxContext::exec) the money row stays locked until it ends.
SqlStatement findStatement(const QString &datePart, const QString &serial, const QString &format,
                           bool forUpdate = false);
// The business from the current row of an executed findStatement(); found false without one.
Stored storedFromQuery(QSqlQuery &query);
// The same business inside a transaction: its money row, and the customer row it shows, locked
// by key (lockedread.h), so that a business of the period that another desk is saving or deleting
// is not waited for. storedFromRow() reads a row of it.
LockedRead findRead(const QString &datePart, const QString &serial, const QString &format);
Stored storedFromRow(const QVariantList &row);
// Reads the business; *error is set (and found false) when the query fails. With forUpdate the
// money row is read with a lock held to the end of the caller's transaction.
Stored find(const QString &datePart, const QString &serial, const QString &format,
            const QSqlDatabase &db = QSqlDatabase::database(), QSqlError *error = nullptr,
            bool forUpdate = false);

} // namespace BusinessNumber
