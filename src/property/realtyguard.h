#pragma once
// The guard row of a property (`realtyguard`): every save that checks what the property has been
// charged, prepaid or had marked as charged and then writes on that basis changes this row first.
//
// A check made with locking reads holds on one server only: on a cluster of several servers
// (Galera) a save on another node is not held up by them, and two saves that each found their
// check true could both commit. Two transactions that change the same row never both commit on a
// cluster (the second fails with 1213 and BusinessWriter runs it again, its checks redone), and
// on one server the second waits for the first here, before it checks. An unchanged row is no
// change the cluster sees, so the row counts up.
#include <QString>

#include "foundation/transactionrunner.h"

namespace RealtyGuard {

// INSERT … ON DUPLICATE KEY UPDATE that creates the property's row or counts it up.
SqlStatement touch(const QString &realtyCode);

} // namespace RealtyGuard
