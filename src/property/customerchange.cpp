/*
 * Reads a property for the customer-change screen and replaces its customer row in one
 * transaction. lookup joins realty with customer and realtype into a Property; customerState turns
 * the customer row into a list of texts when the screen reads it; save touches the property's
 * guard row, has recheckCustomer compare a locked re-read with that list, then deletes and
 * re-inserts the row and writes the log. The list the screen got from customerState is what save
 * needs as `loaded`, so it must be taken at look-up, not just before saving.
 */
#include "property/customerchange.h"

#include "connection/sqlnames.h"
#include "property/realtycode.h"
#include "property/realtyguard.h"
#include "property/txlog.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace CustomerChange {

Property lookup(const QString &typedCode, const QString &separator, const QSqlDatabase &db)
{
    Property p;
    if (typedCode.isEmpty())
        return p;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The LEFT JOINs keep a property that has no customer row or no type row; the fifth column is
    // 1 when a customer row joined, so hasCustomer needs no second query.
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
    // Built from the code as stored (column 0), not as typed, so a case-different typed code still
    // yields the stored sections.
    p.address = RealtyCode::addressText(p.code, p.rule, separator);
    return p;
}

namespace {

const QString customerRead = QStringLiteral("SELECT * FROM customer WHERE `房产编号`=?");

// A row of the query as one text per column; NULL is marked apart from the empty text.
QStringList stateOf(const QSqlQuery &q)
{
    // An empty text becomes "=" and NULL becomes "NULL", while a stored text "NULL" becomes
    // "=NULL", so no two values collide when the lists are compared.
    QStringList state;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        state << (q.value(i).isNull() ? QStringLiteral("NULL") : QStringLiteral("=") + q.value(i).toString());
    return state;
}

} // namespace

QStringList customerState(const QString &code, const QSqlDatabase &db, bool *ok)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The comma expression binds only after prepare succeeded, and done is true only when exec ran
    // as well.
    const bool done = q.prepare(customerRead) && (q.addBindValue(code), q.exec());
    if (ok)
        *ok = done;
    // No row gives the empty list, the same as recheckCustomer builds for a missing row, so "no
    // customer then and none now" passes the compare.
    return done && q.next() ? stateOf(q) : QStringList();
}

bool recheckCustomer(TxContext &tx, const QString &code, const QStringList &loaded)
{
    // The locking read holds the customer row until the transaction ends, so no other desk can
    // change it between this compare and the insert below.
    if (!tx.exec(customerRead + QStringLiteral(" FOR UPDATE"), {code}))
        return false;
    const QStringList now = tx.query().next() ? stateOf(tx.query()) : QStringList();
    if (now == loaded)
        return true;
    tx.fail(QStringLiteral("房产%1的客户信息在读取之后已被其他用户修改（客户信息变更、暂停恢复或房产登记），"
                           "请重新输入房产编号读取后再修改。本次没有保存。").arg(code));
    return false;
}

TxResult save(const QString &code, const QList<QPair<QString, QVariant>> &customerFields, const QStringList &loaded,
              const QString &user, const QString &module, const QSqlDatabase &db)
{
    TransactionRunner runner(db);
    // Under read committed every rerun of the lambda reads the latest committed rows, so a retried
    // save rechecks against what is stored then.
    runner.setReadCommitted(true);
    return runner.runAgainOnConflict([&](TxContext &tx) {
        // The property's guard row first (realtyguard.h), then what the form was read from.
        if (!tx.exec(RealtyGuard::touch(code)) || !recheckCustomer(tx, code, loaded))
            return false;
        // Delete then insert, so the same path also creates the row for a property that had no
        // customer.
        if (!tx.exec(QStringLiteral("DELETE FROM customer WHERE `房产编号`=?"), {code}))
            return false;
        QStringList sets;
        QVariantList values;
        for (const auto &f : customerFields) {
            // The form's own code field is dropped and the stored code appended last, so the new
            // row always carries the code exactly as stored.
            if (f.first == QLatin1String("房产编号"))
                continue;
            sets << sqlIdent(f.first) + QStringLiteral("=?");
            values << f.second;
        }
        sets << QStringLiteral("`房产编号`=?");
        values << code;
        if (!tx.exec(QStringLiteral("INSERT INTO customer SET ") + sets.join(QLatin1Char(',')), values))
            return false;
        // The log row is written in the same transaction, so the change and its log commit or roll
        // back together.
        return writeLogInTransaction(tx, user, module, QStringLiteral("修改") + code + QStringLiteral("客户信息"));
    }, TxMode::StopAtFirst);
}

} // namespace CustomerChange
