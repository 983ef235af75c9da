#pragma once
// Statement of the deposit view: the deposits taken in a date range, narrowed by item, refund
// state and property-code pattern.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace DepositQuery {

struct Filter {
    QDate from, to;            // taking date, both inclusive
    bool allItems = true;      // no item condition
    QStringList items;         // the checked items when not allItems (none: no row)
    bool held = true;          // 未退
    bool refunded = false;     // 已退
    QString pattern;           // property-code pattern, matched from the first character
};

// The items ever used, newest first.
SqlStatement itemNames();

// Columns: 收取日期, 流水号收, 项目名称, 房产编号, 金额 (cents; the view shows yuan
// as a plain number, without digit grouping), 客户姓名,
// 客户电话, 退还日期, 流水号退, 备注; ordered by taking date and serial.
SqlStatement list(const Filter &filter);

} // namespace DepositQuery
