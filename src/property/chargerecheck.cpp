/*
 * Passes each recheck straight to FeeTypeRules::holdFeeTypes or Pause::recheckNotSuspended, adding
 * no check or state of its own.
 */
#include "property/chargerecheck.h"

#include "property/feetyperules.h"
#include "property/pauserules.h"

namespace ChargeRecheck {

bool fees(TxContext &tx, const QStringList &feeNames)
{
    return FeeTypeRules::holdFeeTypes(tx, feeNames);
}

bool notSuspended(TxContext &tx, const QString &realtyCode)
{
    return Pause::recheckNotSuspended(tx, realtyCode);
}

} // namespace ChargeRecheck
