#include "property/realtyguard.h"

namespace RealtyGuard {

SqlStatement touch(const QString &realtyCode)
{
    return SqlStatement(QStringLiteral("INSERT INTO `realtyguard` (`房产编号`, `版本`) VALUES (?, 1) "
                                       "ON DUPLICATE KEY UPDATE `版本` = `版本` + 1"),
                        {realtyCode});
}

} // namespace RealtyGuard
