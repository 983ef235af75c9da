#pragma once
// What a business that charges a property (a fee, an agent collection, a prepayment) relies on
// besides the property's own rows, checked again inside its transaction:
//  - before its number, after the property's guard row was changed (realtyguard.h): every fee
//    the business charges or prepays is still a fee type, and the fee's guard row is changed
//    (FeeTypeRules::holdFeeTypes()), so that the fee type's deletion and this business never
//    both commit, on one server or on a cluster;
//  - after its number: the property is not suspended (Pause::recheckNotSuspended()), as the
//    charging centre refuses to open a business for a suspended property.
#include "connection/transactionrunner.h"

#include <QString>
#include <QStringList>

namespace ChargeRecheck {

// False (tx.fail naming the fee) when a fee is no fee type any more.
bool fees(TxContext &tx, const QStringList &feeNames);
// False (tx.fail naming the suspension) when the property is suspended.
bool notSuspended(TxContext &tx, const QString &realtyCode);

} // namespace ChargeRecheck
