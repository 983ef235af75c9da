/*
 * Builds the statements that create a property's guard row at version 1 or count an existing one
 * up by one. touchAll does the same for a list of codes, as multi-row inserts whose placeholders
 * are bound in the same order as the codes.
 */
#include "property/realtyguard.h"

#include <QSet>

namespace RealtyGuard {

SqlStatement touch(const QString &realtyCode)
{
    return SqlStatement(QStringLiteral("INSERT INTO `realtyguard` (`房产编号`, `版本`) VALUES (?, 1) "
                                       "ON DUPLICATE KEY UPDATE `版本` = `版本` + 1"),
                        {realtyCode});
}

SqlStatementList touchAll(const QStringList &realtyCodes)
{
    const QSet<QString> distinct(realtyCodes.begin(), realtyCodes.end());
    // A code listed twice would otherwise appear twice in one insert and be counted up twice.
    QStringList codes(distinct.begin(), distinct.end());
    codes.sort();
    const int chunk = 500;
    SqlStatementList list;
    // Example: 1200 distinct codes give three statements, of 500, 500 and 200 rows; an empty list
    // gives no statement.
    for (int start = 0; start < codes.size(); start += chunk) {
        const int end = qMin(int(codes.size()), start + chunk);
        QStringList rows;
        QVariantList values;
        for (int i = start; i < end; ++i) {
            rows << QStringLiteral("(?, 1)");
            values << codes.at(i);
        }
        list << SqlStatement(QStringLiteral("INSERT INTO `realtyguard` (`房产编号`, `版本`) VALUES %1 "
                                            "ON DUPLICATE KEY UPDATE `版本` = `版本` + 1")
                                 .arg(rows.join(QStringLiteral(", "))),
                             values);
    }
    return list;
}

} // namespace RealtyGuard
