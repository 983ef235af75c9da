#pragma once
// A save of rows the user chose on screen checks, inside its transaction, that each row it
// changes or deletes is still the row the user saw: read again by its key with a locking read
// (so that nobody changes it until the save ends, and on a cluster the row both saves write),
// every column compared with the value shown. Otherwise the save stores nothing and says which
// row changed. UI-free.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TxContext;

namespace ShownRows {

using Values = QList<QPair<QString, QVariant>>;   // column -> value, in the table's order

// One row as it was read for the screen.
struct Row
{
    Values key;      // the primary-key columns and the values read
    Values columns;  // every column shown, with the value read (the key's among them)
};

// Two values read for the same column are the same value (NULL only equals NULL; a decimal read
// as its text equals the same decimal read as a number).
bool sameValue(const QVariant &a, const QVariant &b);

// The row named for the user by its key: 房产类型“住宅”, 费用名称“物业费”、优惠活动“1/12”.
QString rowName(const Values &key);

// Inside a transaction: reads `row` of `table` again by its key (SELECT … FOR UPDATE) and
// compares every column. Empty when it is still as shown; else the refusal that names the row
// (deleted, or changed by another user). When the read itself fails the run has failed (tx) and
// the result is empty.
QString recheck(TxContext &tx, const QString &table, const Row &row);

// The refusals recheck() gives, for a row named as rowName() names it.
QString deletedMessage(const QString &rowName);
QString changedMessage(const QString &rowName);

} // namespace ShownRows
