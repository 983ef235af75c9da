#pragma once
// The guard row of a property (`realtyguard`): every business of the property (its fees, agent
// collections, prepayments, deposits taken and refunded, their deletions), every save of its
// readings and every change of its registration changes this row first, before it checks what
// it relies on (the periods charged, the account's balance, the readings, that the property has
// no business yet) and writes on that basis.
//
// A check made with locking reads holds on one server only: on a cluster of several servers
// (Galera) a save on another node is not held up by them, and two saves that each found their
// check true could both commit. Two transactions that change the same row never both commit on a
// cluster (the second fails with 1213 and BusinessWriter runs it again, its checks redone), and
// on one server the second waits for the first here, before it checks. An unchanged row is no
// change the cluster sees, so the row counts up.
#include <QString>

#include "connection/transactionrunner.h"

namespace RealtyGuard {

// INSERT … ON DUPLICATE KEY UPDATE that creates the property's row or counts it up.
SqlStatement touch(const QString &realtyCode);
// The same for many properties at once (a grid of readings): each code once, in code order (so
// that two such saves take the rows in the same order), in statements of at most 500 rows.
SqlStatementList touchAll(const QStringList &realtyCodes);

} // namespace RealtyGuard
