#include "property/customerchange.h"

#include "foundation/sqlnames.h"
#include "property/realtycode.h"
#include "property/txlog.h"

#include <QSqlQuery>
#include <QStringList>

namespace CustomerChange {

Property lookup(const QString &typedCode, const QString &separator, const QSqlDatabase &db)
{
    Property p;
    if (typedCode.isEmpty())
        return p;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT r.`房产编号`, t.`编码规则`, r.`房产类型`, r.`计费面积`, c.`房产编号` IS NOT NULL "
                                  "FROM realty r LEFT JOIN customer c ON c.`房产编号`=r.`房产编号` "
                                  "LEFT JOIN realtype t ON t.`房产类型`=r.`房产类型` WHERE r.`房产编号`=? LIMIT 1")))
        return p;
    q.addBindValue(typedCode);
    if (!q.exec() || !q.next())
        return p;
    p.found = true;
    p.code = q.value(0).toString();
    p.rule = q.value(1).toString();
    p.type = q.value(2).toString();
    p.area = decimalFromVariant(q.value(3)).rescaled(2);   // decimal(10,2): shown as 40.00
    p.hasCustomer = q.value(4).toInt() != 0;
    p.address = RealtyCode::addressText(p.code, p.rule, separator);
    return p;
}

TxResult save(const QString &code, const QList<QPair<QString, QVariant>> &customerFields, const QString &user,
              const QString &module, const QSqlDatabase &db)
{
    return TransactionRunner(db).run([&](TxContext &tx) {
        if (!tx.exec(QStringLiteral("DELETE FROM customer WHERE `房产编号`=?"), {code}))
            return false;
        QStringList sets;
        QVariantList values;
        for (const auto &f : customerFields) {
            if (f.first == QLatin1String("房产编号"))
                continue;
            sets << sqlIdent(f.first) + QStringLiteral("=?");
            values << f.second;
        }
        sets << QStringLiteral("`房产编号`=?");
        values << code;
        if (!tx.exec(QStringLiteral("INSERT INTO customer SET ") + sets.join(QLatin1Char(',')), values))
            return false;
        return writeLogInTransaction(tx, user, module, QStringLiteral("修改") + code + QStringLiteral("客户信息"));
    }, TxMode::StopAtFirst);
}

} // namespace CustomerChange
