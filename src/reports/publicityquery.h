#pragma once
// The monthly meter-fee notice: per property and meter fee, the amount read in the month and
// not yet charged, and the prepayment left once every uncharged amount of the fee is deducted;
// only properties whose remainder falls below the threshold for at least one fee are listed.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace PublicityQuery {

struct Request {
    QStringList fees;                      // in list order, at least one
    QMap<QString, QString> meterFeeMap;    // meter name -> fee name
    QDate month;                           // any day of the month
    int thresholdYuan = 0;
    QString pattern;
};

struct Result {
    SqlStatement statement;
    QList<qint16> moneyColumns;   // amounts in cents, shown in yuan
};

// The regular, enabled meter fees, with their charging method as tool tip.
SqlStatement feeNames();

// Columns: 房产编号, then per fee "当月"F and "扣"F"后预存" (cents). Ordered by property code.
Result build(const Request &request);

// The printed title: "   (yyyy年M月)" of the chosen month, the window title, "   ".
QString printTitle(const QDate &month, const QString &windowTitle);

} // namespace PublicityQuery
