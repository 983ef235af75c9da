#pragma once
// Deposits taken and refunded at the desk: the statements each business writes, the refund's
// check of its deposit row, and the reads the two deposit frames make (item list, customer
// look-up, deposit list, reprint). Plain QtCore/QtSql; the frames gather the fields, these build
// and run the statements, the frames show the result.
//
// A deposit is identified by its taking business: `deposit`.`收取日期` and `流水号收`. It is held
// while `退还日期` is NULL; a refund fills `退还日期` and `流水号退` with its own date and serial.
// Amounts are cents (qint64); the `int` columns of `money` and `deposit` hold at most
// 2147483647 cents, so a deposit is at most maxYuan whole yuan.
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include "charging/businesswriter.h"
#include "connection/transactionrunner.h"

namespace Deposit {

// The largest deposit in whole yuan whose cents fit the `int` amount columns.
constexpr int maxYuan = 21474836;

// The reference as saved: every space character (U+0020) removed.
QString savedReference(const QString &typed);

// ---- taking (押收) ----
struct Taking
{
    QString itemName;       // 项目名称
    qint64 amountCents = 0; // 押金金额 and money 金额
    QString amountText;     // the amount as the cashier's field shows it, for the log ("500")
    QString reference;      // 房产编号 as typed; saved without spaces
    QString customer;       // 客户姓名
    QString phone;          // 客户电话 (NULL when empty)
    QString remark;         // 备注 (NULL when empty)
    QString cashier;        // 收取人, log 用户
    QString module;         // log 模块: the frame's window title
    QString type = QStringLiteral("押收");   // money 业务类型
};
// "收取№" + yyMMdd + serial + "，" + reference + customer + item + amount + "元".
QString takingLogText(const DrawnNumber &number, const Taking &taking);
// The guard of a taking (BusinessWriter: before its number is drawn): the property's guard row
// (realtyguard.h), so that a change of the property's registration that requires it to have no
// business meets it.
SqlStatement takingGuard(const Taking &taking);
// The body: INSERT money, INSERT deposit (held), INSERT log, in this order, every value bound.
SqlStatementList takingStatements(const DrawnNumber &number, const Taking &taking);
// A taking saved through the writer with that guard and body.
BusinessResult saveTaking(BusinessWriter &writer, const QDate &date, const QString &format, const Taking &taking);

// ---- refund (押退) ----
// The taking number as the refund frame shows it: "yyMMdd" + the four-digit 流水号收, also on
// sites that number by the month.
QString takingNumber(const QDate &takingDate, int takingSerial);
// The date and serial of such a number; invalid for anything but six date digits and four
// serial digits.
struct TakingKey
{
    QDate date;
    int serial = 0;
    bool isValid() const { return date.isValid() && serial > 0; }
};
TakingKey takingKey(const QString &number);

struct Refund
{
    QString takingNumber;   // "yyMMdd" + 4 digits of the deposit to refund
    QString cashier;        // money 收取人, log 用户
    QString module;         // log 模块
    QString type = QStringLiteral("押退");
    QString reference;      // the deposit's 房产编号 as the desk listed it: whose guard row the refund changes
};
// The deposit a refund pays back (filled by refundGuard).
struct RefundDone
{
    qint64 amountCents = 0; // the deposit's own 押金金额 (the money row holds its negative)
    QString reference;
    QString customer;
    QString itemName;
};
// "№" + yyMMdd + serial + "，退还№" + taking number + "-" + customer + "-" + reference + "-" +
// item + amount ("500.00") + "元".
QString refundLogText(const DrawnNumber &number, const QString &takingNo, const RefundDone &done);
// The guard of a refund (BusinessWriter: before its number is drawn): changes the guard row
// (realtyguard.h) of the property the desk listed the deposit under, then reads the deposit row,
// locked, and refuses one that is gone, of another property, already refunded or of no amount.
// *done is filled with the deposit. Returns false (tx failed with a message) on any refusal.
bool refundGuard(TxContext &tx, const DrawnNumber &number, const Refund &refund, RefundDone *done);
// The body under the refund's number, after refundGuard() of the same run: marks the deposit
// refunded with an UPDATE that also requires `退还日期` IS NULL and must change exactly one row,
// then writes the money row (minus the deposit's own amount) and the log row.
bool refundBody(TxContext &tx, const DrawnNumber &number, const Refund &refund, const RefundDone &done);
// A refund saved through the writer with that guard and body; *done (when given): the deposit.
// Without a reference the deposit's property is read first, as a desk lists it.
BusinessResult saveRefund(BusinessWriter &writer, const QDate &date, const QString &format, const Refund &refund,
                          RefundDone *done = nullptr);

// ---- reads ----
// One entry of the taking frame's item list: the item and its latest deposit amount.
struct Item
{
    QString name;
    qint64 amountCents = 0;
};
// Every deposit row on the latest date of its item, newest date first.
QList<Item> itemList(const QSqlDatabase &db, QString *error = nullptr);

struct Customer
{
    bool found = false;
    QString name;
    QString phone;
};
// The customer of a property code exactly as given (the first row the server returns).
Customer lookupCustomer(const QSqlDatabase &db, const QString &code, QString *error = nullptr);

// The refund frame's list: pattern matched from the start of 房产编号 (bound), held and/or
// refunded deposits (neither: nothing), ordered by 房产编号. Columns: 房产编号, 收取日期 (text),
// 流水号收, 项目名称, 金额 (yuan), 客户姓名, 退还日期, 流水号退, 备注.
SqlStatement listStatement(const QString &pattern, bool held, bool refunded);

// A stored deposit as the reprints read it.
struct Stored
{
    bool found = false;
    QString itemName;
    qint64 amountCents = 0;
    QString reference;
    QString customer;
    QString phone;
    QString remark;
    QString cashier;        // 收取人 of the taking
    QDate takingDate;
    int takingSerial = 0;
};
// The deposit taken by the business of a ten-character number ("yyMMdd" + 4 digits).
Stored findTaking(const QSqlDatabase &db, const QString &number, QString *error = nullptr);
// The deposit refunded by the business of such a number.
Stored findRefund(const QSqlDatabase &db, const QString &number, QString *error = nullptr);

} // namespace Deposit
