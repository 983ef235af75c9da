#pragma once
// The statements of a site data clean-up, without any widget, and their run in one transaction.
// Every statement names the site database explicitly; dates are bound.
//
//   All:  every row of deposit, feelist, money, businesstoken, meterbalance, meter, precharge,
//         customer and realty (suspension rows go with their property); fee types, rates,
//         property types, discounts, settings and the log stay.
//   Part: up to and including a date, the settled history: refunded deposits, fee rows older
//         than their fee's latest charge, charged readings older than their meter's latest
//         charge, prepayment rows older than the latest one on or before the date (which carries
//         the balance), and every money row with its business token.
//   Log:  log rows up to 23:59:59 of the date.
// Each clean-up ends with a log row (模块 "清理数据") that is written after the deletions.
#include <QDate>
#include <QList>
#include <QString>
#include <functional>

#include "connection/transactionrunner.h"

namespace ClearData {

enum class Kind { All, Part, Log };

// One step of a clean-up: a statement with its bound values and the progress reached after it.
struct Step {
    SqlStatement statement;
    int progress = 0;
};

// The deletions of a clean-up of `database` (not yet the log row).
QList<Step> deletions(Kind kind, const QString &database, const QDate &date);

// The 描述 of the clean-up's log row: "删除所有数据", "删除2021-12-31以前数据",
// "删除2021-12-31以前日志".
QString logText(Kind kind, const QDate &date);
// Progress reached after the log row.
int progressAfterLog(Kind kind);

// The initial date of the date editors: 31 December three years before the given day's year.
QDate defaultDate(const QDate &today);

struct Result {
    bool ok = false;
    QString error;      // the server's text of the last failure (untranslated)
};

// Runs the deletions and the log row in one transaction on the default connection. Every
// statement is attempted; when any failed (or the transaction could not begin or commit) the
// whole clean-up is rolled back and the last failure's text is returned. progress, when set,
// is called with the progress reached after each step.
Result run(Kind kind, const QString &database, const QDate &date, const QString &user,
           const std::function<void(int)> &progress = {});

} // namespace ClearData
