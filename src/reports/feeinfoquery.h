#pragma once
// The yearly grid of one regular fee not charged by meter: per property ever charged for it,
// the months of a year marked paid, owed up to the working month, before the first charge, and
// the months in which a charged period began.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace FeeInfoQuery {

// The regular, enabled fees not charged by meter, in the fee types' order.
SqlStatement feeNames();

// Columns: 房产编号, 客户姓名, 电话号码, 备用电话, firDay (yyyymm of the month in which the
// first period began, from the row of the earliest 计费日期), endDay (yyyymm of the last month
// the latest charge covers), 缴费信息 ("month_date_serial" of every period beginning in the
// year, joined by ","). One row per property, ordered by property code.
SqlStatement grid(const QString &fee, int year, const QString &pattern);

enum class Mark { None, BeforeFirst, Paid, Owed };

struct Row {
    Mark marks[12];            // month 1..12 at index 0..11
    bool starts[12];           // a charged period begins in the month
    QString tips[12];          // "流水号:" + date_serial for the starts
    bool owes = false;         // at least one month owed
};

// The marks of one row. firDay, endDay: yyyymm (0 when unknown); the working month caps what
// counts as owed. info: the 缴费信息 text.
Row row(int year, int firDay, int endDay, const QDate &workDate, const QString &info);

// The text of a mark: "－", "o", "X" or empty.
QString markText(Mark mark);

} // namespace FeeInfoQuery
