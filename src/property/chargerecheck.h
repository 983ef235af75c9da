#pragma once
// What a business that charges a property (a fee, an agent collection, a prepayment) relies on
// besides the property's own rows, checked again inside its transaction after the property's
// guard row was changed (realtyguard.h):
//  - the property is not suspended (Pause::recheckNotSuspended()): a suspension saved while the
//    cashier worked is seen, as the charging centre refuses to open a business for a suspended
//    property;
//  - every fee the business charges or prepays is still a fee type, and the fee's guard row is
//    changed (FeeTypeRules::holdFeeTypes()), so that the fee type's deletion and this business
//    never both commit, on one server or on a cluster.
#include "foundation/transactionrunner.h"

#include <QString>
#include <QStringList>

namespace ChargeRecheck {

// False (tx.fail naming the suspension or the fee) when one of the two no longer holds.
bool propertyAndFees(TxContext &tx, const QString &realtyCode, const QStringList &feeNames);

} // namespace ChargeRecheck
