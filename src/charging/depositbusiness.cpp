/*
 * Builds, runs and reads the desk's deposit businesses on top of BusinessWriter. A taking's guard
 * touches the property's guard row, and its body inserts the money, deposit and log rows under the
 * drawn number. A refund first finds its property when none is given. Its guard then touches that
 * guard row and locks the deposit row, filling a RefundDone that the body uses for the conditional
 * UPDATE and the negative money row. The reprints read one deposit by a taking or refund number
 * through a single joined query.
 */
#include "charging/depositbusiness.h"

#include "charging/businessnumber.h"
#include "foundation/money.h"
#include "property/realtyguard.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Deposit {

namespace {

// Empty text becomes a null string QVariant, so an empty phone or remark is saved as NULL rather
// than as an empty string.
QVariant orNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}

// True only for a non-empty string of ASCII digits: "2405010007" passes, while "" and any string
// holding a non-ASCII digit fail.
bool allDigits(const QString &s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !s.isEmpty();
}

// The number selects the refund columns (退还日期, 流水号退) or the taking columns as the match pair. The
// money row is joined on that same pair, so the cashier is the one of the business the number
// names. takingDate and takingSerial always come from the taking columns.
Stored readStored(const QSqlDatabase &db, const QString &number, bool refund, QString *error)
{
    Stored s;
    const TakingKey key = takingKey(number);
    // An unparsable number returns not found without querying and leaves *error untouched; a query
    // failure fills *error, and a missing row does not.
    if (!key.isValid())
        return s;
    QSqlQuery q(db);
    const QString dateCol = refund ? QStringLiteral("退还日期") : QStringLiteral("收取日期");
    const QString serialCol = refund ? QStringLiteral("流水号退") : QStringLiteral("流水号收");
    q.prepare(QStringLiteral("SELECT d.`项目名称`, d.`押金金额`, d.`房产编号`, d.`客户姓名`, d.`客户电话`, d.`备注`, "
                             "m.`收取人`, d.`收取日期`, d.`流水号收` FROM `deposit` d LEFT JOIN `money` m "
                             "ON m.`收取日期` = d.`%1` AND m.`流水号` = d.`%2` "
                             "WHERE d.`%1` = ? AND d.`%2` = ?")
                  .arg(dateCol, serialCol));
    q.addBindValue(key.date);
    q.addBindValue(key.serial);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return s;
    }
    if (!q.next())
        return s;
    s.found = true;
    s.itemName = q.value(0).toString();
    s.amountCents = q.value(1).toLongLong();
    s.reference = q.value(2).toString();
    s.customer = q.value(3).toString();
    s.phone = q.value(4).toString();
    s.remark = q.value(5).toString();
    s.cashier = q.value(6).toString();
    s.takingDate = q.value(7).toDate();
    s.takingSerial = q.value(8).toInt();
    return s;
}

} // namespace

// Only U+0020 is removed: "A 01 02" becomes "A0102", and tabs or full-width spaces stay.
QString savedReference(const QString &typed)
{
    return QString(typed).remove(QLatin1Char(' '));
}

QString takingLogText(const DrawnNumber &number, const Taking &t)
{
    return QStringLiteral("收取№") + number.logText() + QStringLiteral("，") + savedReference(t.reference) + t.customer
           + t.itemName + t.amountText + QStringLiteral("元");
}

SqlStatement takingGuard(const Taking &t)
{
    // The property's guard row, as every business of a property changes it (realtyguard.h): a
    // change of the property's registration that requires it to have no business meets it.
    return RealtyGuard::touch(savedReference(t.reference));
}

SqlStatementList takingStatements(const DrawnNumber &number, const Taking &t)
{
    const QString reference = savedReference(t.reference);
    SqlStatementList list;
    // The same space-free reference goes into the money row, the deposit row and the log text, so
    // all three name the property alike.
    list << BusinessWriter::moneyRow(number, t.amountCents, t.type, reference, t.cashier);
    list << SqlStatement(QStringLiteral("INSERT INTO `deposit` (`收取日期`,`流水号收`,`项目名称`,`押金金额`,`房产编号`,"
                                        "`客户姓名`,`客户电话`,`备注`) VALUES (?,?,?,?,?,?,?,?)"),
                         {number.date, number.serial, t.itemName, t.amountCents, reference, t.customer,
                          orNull(t.phone), orNull(t.remark)});
    list << BusinessWriter::logRow(t.cashier, t.module, takingLogText(number, t));
    return list;
}

BusinessResult saveTaking(BusinessWriter &writer, const QDate &date, const QString &format, const Taking &t)
{
    // The guard ignores the DrawnNumber, and the body stops at the first statement tx.exec
    // refuses, returning false.
    return writer.save(date, format,
                       [&t](TxContext &tx, const DrawnNumber &) { return tx.exec(takingGuard(t)); },
                       [&t](TxContext &tx, const DrawnNumber &number) {
                           for (const SqlStatement &s : takingStatements(number, t))
                               if (!tx.exec(s))
                                   return false;
                           return true;
                       });
}

QString takingNumber(const QDate &takingDate, int takingSerial)
{
    return BusinessNumber::logNumber(takingDate, takingSerial);
}

// Example: "2405010007" reads as "20240501", which is 2024-05-01, with serial 7. "2402300001" is
// not a date and "2405010000" has serial 0, so both give an invalid key. Only dates in 2000–2099
// can be named.
TakingKey takingKey(const QString &number)
{
    TakingKey k;
    if (number.size() != 10 || !allDigits(number))
        return k;
    const QDate date = QDate::fromString(QStringLiteral("20") + number.left(6), QStringLiteral("yyyyMMdd"));
    const int serial = number.right(4).toInt();
    if (date.isValid() && serial > 0) {
        k.date = date;
        k.serial = serial;
    }
    return k;
}

QString refundLogText(const DrawnNumber &number, const QString &takingNo, const RefundDone &d)
{
    return QStringLiteral("№") + number.logText() + QStringLiteral("，退还№") + takingNo + QStringLiteral("-")
           + d.customer + QStringLiteral("-") + d.reference + QStringLiteral("-") + d.itemName
           + centsToYuanText(d.amountCents, false) + QStringLiteral("元");
}

bool refundGuard(TxContext &tx, const DrawnNumber &number, const Refund &refund, RefundDone *done)
{
    *done = RefundDone();
    const TakingKey key = takingKey(refund.takingNumber);
    if (!key.isValid()) {
        tx.fail(QStringLiteral("没有选择要退还的押金。"));
        return false;
    }
    // The property's guard row comes first, as in every business of a property (realtyguard.h),
    // before the deposit row is locked. A deposit keeps its property: the one the desk listed it
    // under is checked below.
    const QString property = savedReference(refund.reference);
    // A deposit without a property is refused with the same message as no selection, before any
    // statement runs.
    if (property.isEmpty()) {
        tx.fail(QStringLiteral("没有选择要退还的押金。"));
        return false;
    }
    if (!tx.exec(RealtyGuard::touch(property)))
        return false;
    // The deposit row, locked to the end of this transaction: a second desk refunding it now
    // waits here and then sees this refund; two refunds on two nodes of a cluster meet on this
    // row as well.
    if (!tx.exec(QStringLiteral("SELECT `押金金额`, `房产编号`, `客户姓名`, `项目名称`, `退还日期`, `流水号退` "
                                "FROM `deposit` WHERE `收取日期` = ? AND `流水号收` = ? FOR UPDATE"),
                 {key.date, key.serial}))
        return false;
    QSqlQuery &q = tx.query();
    // A missing row and a row listed under another property are refused alike, as a deposit that
    // is gone. The comparison uses the space-free reference.
    if (!q.next() || q.value(1).toString() != property) {
        tx.fail(QStringLiteral("没有找到该笔,可能刚刚删除!"));
        return false;
    }
    done->amountCents = q.value(0).toLongLong();
    done->reference = property;
    done->customer = q.value(2).toString();
    done->itemName = q.value(3).toString();
    // A non-null 退还日期 means it was already refunded. The message gives that refund's number in the
    // site's own format, taken from number.format.
    if (!q.isNull(4)) {
        tx.fail(QStringLiteral("№%1押金已于%2退还(退款业务号№：%3)，不能再次退还！")
                    .arg(refund.takingNumber, q.value(4).toDate().toString(QStringLiteral("yyyy-MM-dd")),
                         BusinessNumber::siteNumber(q.value(4).toDate(), q.value(5).toInt(), number.format)));
        return false;
    }
    // Zero and negative amounts are both refused.
    if (done->amountCents <= 0) {
        tx.fail(QStringLiteral("№%1押金金额为零，不能退还。").arg(refund.takingNumber));
        return false;
    }
    return true;
}

bool refundBody(TxContext &tx, const DrawnNumber &number, const Refund &refund, const RefundDone &done)
{
    const TakingKey key = takingKey(refund.takingNumber);
    // An empty done.reference means refundGuard did not accept this deposit in this run.
    if (!key.isValid() || done.reference.isEmpty()) {
        tx.fail(QStringLiteral("没有选择要退还的押金。"));
        return false;
    }
    // The IS NULL condition keeps a deposit from being marked refunded twice even apart from the
    // lock taken in the guard.
    if (!tx.exec(QStringLiteral("UPDATE `deposit` SET `退还日期` = ?, `流水号退` = ? "
                                "WHERE `收取日期` = ? AND `流水号收` = ? AND `退还日期` IS NULL"),
                 {number.date, number.serial, key.date, key.serial}))
        return false;
    const int changed = tx.query().numRowsAffected();
    // No row changed is read as the deposit having gone or been refunded since the guard.
    if (changed == 0) {
        tx.fail(QStringLiteral("没有找到该笔,可能刚刚删除!"));
        return false;
    }
    if (changed != 1) {
        tx.fail(QStringLiteral("发生不可能发生的错误,竟然有多笔相由收取流水号，请与开发人员联系!"));
        return false;
    }
    // The money row carries the deposit's own amount negated: a 50000-cent deposit writes -50000.
    if (!tx.exec(BusinessWriter::moneyRow(number, -done.amountCents, refund.type, done.reference, refund.cashier)))
        return false;
    return tx.exec(BusinessWriter::logRow(refund.cashier, refund.module,
                                          refundLogText(number, refund.takingNumber, done)));
}

BusinessResult saveRefund(BusinessWriter &writer, const QDate &date, const QString &format, const Refund &refund,
                          RefundDone *doneOut)
{
    RefundDone done;
    Refund listed = refund;
    // This lookup runs outside the business's transaction. When it fails or finds nothing, the
    // reference stays empty and refundGuard refuses the refund.
    if (listed.reference.isEmpty()) {
        QSqlQuery q(writer.database());
        q.prepare(QStringLiteral("SELECT `房产编号` FROM `deposit` WHERE `收取日期` = ? AND `流水号收` = ?"));
        const TakingKey key = takingKey(refund.takingNumber);
        q.addBindValue(key.date);
        q.addBindValue(key.serial);
        if (q.exec() && q.next())
            listed.reference = q.value(0).toString();
    }
    const BusinessResult r = writer.save(
        date, format, [&](TxContext &tx, const DrawnNumber &number) { return refundGuard(tx, number, listed, &done); },
        [&](TxContext &tx, const DrawnNumber &number) { return refundBody(tx, number, listed, done); });
    // Copied out even when the save failed. A deposit refused as already refunded or of zero
    // amount still has its amount, property, customer and item filled in.
    if (doneOut)
        *doneOut = done;
    return r;
}

QList<Item> itemList(const QSqlDatabase &db, QString *error)
{
    QList<Item> items;
    QSqlQuery q(db);
    // The subquery gives each item's latest taking date, and the join keeps every row on that
    // date. An item taken twice on its latest date is listed twice, possibly with two amounts.
    if (!q.exec(QStringLiteral("SELECT `项目名称`, `押金金额` FROM `deposit`, "
                               "(SELECT MAX(`收取日期`) AS rq, `项目名称` AS xm FROM `deposit` GROUP BY `项目名称`) zd "
                               "WHERE `收取日期` = rq AND `项目名称` = xm ORDER BY `收取日期` DESC"))) {
        if (error)
            *error = q.lastError().text();
        return items;
    }
    while (q.next())
        items << Item{q.value(0).toString(), q.value(1).toLongLong()};
    return items;
}

Customer lookupCustomer(const QSqlDatabase &db, const QString &code, QString *error)
{
    Customer c;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT `客户姓名`, `电话号码` FROM `customer` WHERE `房产编号` = ?"));
    q.addBindValue(code);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return c;
    }
    // No matching row gives found = false with *error untouched; only the first row returned is
    // read.
    if (q.next()) {
        c.found = true;
        c.name = q.value(0).toString();
        c.phone = q.value(1).toString();
    }
    return c;
}

// The pattern is bound as "^" + pattern for RLIKE, so it is a regular expression anchored at the
// start: "A1" matches "A12". With held and refunded both set, no condition is added, and with
// neither, "1=0" returns nothing.
SqlStatement listStatement(const QString &pattern, bool held, bool refunded)
{
    QString sql = QStringLiteral("SELECT `房产编号`, DATE_FORMAT(`收取日期`, '%Y-%m-%d') AS `收取日期`, `流水号收`, "
                                 "`项目名称`, `押金金额`/100 AS `金额`, `客户姓名`, `退还日期`, `流水号退`, `备注` "
                                 "FROM `deposit` WHERE 1=1");
    QVariantList values;
    if (!pattern.isEmpty()) {
        sql += QStringLiteral(" AND `房产编号` RLIKE ?");
        values << QVariant(QStringLiteral("^") + pattern);
    }
    if (held && !refunded)
        sql += QStringLiteral(" AND `退还日期` IS NULL");
    else if (refunded && !held)
        sql += QStringLiteral(" AND `退还日期` IS NOT NULL");
    else if (!held && !refunded)
        sql += QStringLiteral(" AND 1=0");
    sql += QStringLiteral(" ORDER BY `房产编号`");
    return SqlStatement(sql, values);
}

Stored findTaking(const QSqlDatabase &db, const QString &number, QString *error)
{
    return readStored(db, number, false, error);
}

// Matches on the refund's date and serial; the returned takingDate and takingSerial still name the
// original taking.
Stored findRefund(const QSqlDatabase &db, const QString &number, QString *error)
{
    return readStored(db, number, true, error);
}

} // namespace Deposit
