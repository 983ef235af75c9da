/*
 * Reads one property by code with a single-row join of `realty` and `customer`, filling the public
 * fields. A failed prepare, failed exec or missing row all end the same way: the not-registered
 * message is set and the fields are cleared through reset().
 */
#include "property/realtylookup.h"

#include <QSqlQuery>
#include <QVariant>

RealtyLookup::RealtyLookup(QObject *owner, const QString &realtyCode, const QSqlDatabase &db)
    : m_db(db)
{
    Q_UNUSED(owner)
    if (realtyCode.isEmpty())
        invalid = true;
    else
        load(realtyCode);
}

QString RealtyLookup::notRegisteredMessage()
{
    return QStringLiteral("没有登记该房产编号");
}

void RealtyLookup::reset()
{
    realtyType.clear();
    customerName.clear();
    floor = 0;
    area = 0;
    areaExact = Decimal();
}

SqlStatement RealtyLookup::statement(const QString &realtyCode)
{
    // The code is bound in its half-width form, so a code typed in full-width characters matches
    // the stored one.
    return SqlStatement(QStringLiteral("SELECT r.`房产类型`, c.`客户姓名`, r.`楼层`, r.`计费面积`, r.`房产编号` "
                                       "FROM realty r LEFT JOIN customer c ON c.`房产编号` = r.`房产编号` "
                                       "WHERE r.`房产编号` = ? LIMIT 1"),
                        {halfWidthText(realtyCode)});
}

void RealtyLookup::load(const QString &realtyCode)
{
    code = realtyCode;
    if (realtyCode.isEmpty()) {
        invalid = true;
        return;
    }
    // A default-constructed m_db is invalid, so the default connection is used instead.
    QSqlQuery q(m_db.isValid() ? m_db : QSqlDatabase::database());
    const SqlStatement s = statement(realtyCode);
    // The comma expression binds the value only after prepare succeeded.
    const bool found = q.prepare(s.sql) && (q.addBindValue(s.values.first()), q.exec()) && q.next();
    if (!found) {
        code.clear();
        invalid = true;
        message = notRegisteredMessage();
        reset();
        return;
    }
    invalid = false;
    message.clear();
    realtyType = q.value(0).toString();
    customerName = q.value(1).isNull() ? QString() : q.value(1).toString();
    floor = q.value(2).toInt();
    // Rescaled to two places (80.1 becomes 80.10); the double is taken from this exact value.
    areaExact = decimalFromVariant(q.value(3)).rescaled(2);
    area = areaExact.toDouble();
    // The code as stored: a code typed in another letter case finds the property under the
    // table's case-insensitive collation, and whoever writes rows for it writes the stored one.
    code = q.value(4).toString();
}
