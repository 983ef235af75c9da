#pragma once
// The arrears reminder statement. For an end date and a list of fees it lists the properties
// that owe on at least one of them:
// - a meter fee is owed when the meter amounts read up to the end date and not yet charged
//   exceed the current prepayment of that fee (by more than the threshold when it is the only
//   fee asked for);
// - any other fee is owed when the next unpaid period of the property's latest charge began
//   before the end date, or when the property was never charged for a fee that its type has a
//   rate for.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace AttentionQuery {

struct Request {
    QStringList fees;                      // in list order
    QMap<QString, QString> meterFeeMap;    // meter name -> fee name
    QDate endDate;
    int thresholdYuan = 0;                 // used only in the single-meter case
    QString pattern;
};

struct Result {
    SqlStatement statement;
    QList<qint16> moneyColumns;   // amounts in cents, shown in yuan
    QList<qint16> centredColumns;
};

// The meter that a fee is charged by: the first meter name (in key order) mapped to the fee;
// empty when the fee is not a meter fee.
QString meterOf(const QString &fee, const QMap<QString, QString> &meterFeeMap);

// True when exactly one fee is asked for and it is a meter fee (the threshold applies).
bool isSingleMeter(const QStringList &fees, const QMap<QString, QString> &meterFeeMap);

// Columns 房产编号, 客户姓名, 电话号码, 备用电话, then per fee: single meter: F (uncharged
// total), 预存 (balance), 扣后预存; other meter fee: "预存"F (balance less uncharged total);
// other fee: F ("无记录", "--", the first unpaid day before the end date, or empty).
// Ordered by property code. With no fee the statement lists nothing.
Result build(const Request &request);

// The monthly notice's join of each property's latest prepayment row of one fee (bound: the
// fee name), as table b<n> with its 余额: one pass over that fee's rows (the fee index).
QString latestBalanceJoin(const QString &n);

// " WHERE (…)" of the views over realty r: the pattern's condition on r.`房产编号` (its values
// appended to values) and at least one of the keep conditions (none: no row).
QString keptRowsWhere(const QString &pattern, const QStringList &keep, QVariantList &values);

} // namespace AttentionQuery
