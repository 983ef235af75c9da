#include "property/chargerecheck.h"

#include "property/feetyperules.h"
#include "property/pauserules.h"

namespace ChargeRecheck {

bool propertyAndFees(TxContext &tx, const QString &realtyCode, const QStringList &feeNames)
{
    // The property first (its own rows), then the fees' guard rows, which the whole site shares.
    return Pause::recheckNotSuspended(tx, realtyCode) && FeeTypeRules::holdFeeTypes(tx, feeNames);
}

} // namespace ChargeRecheck
