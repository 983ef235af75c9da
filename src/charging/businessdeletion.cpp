#include "charging/businessdeletion.h"

#include "charging/businesswriter.h"
#include "connection/dbwait.h"
#include "foundation/money.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"
#include "property/realtyguard.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

namespace {

const int reasonWidth = 100;

QString serial4(const QString &serial)
{
    return serial.rightJustified(4, QLatin1Char('0'));
}

// One detail table that a business of a type wrote into: its rows of the business, and the SET
// of the UPDATE that undoes them (empty: they are deleted).
struct Detail
{
    QString table;
    BusinessNumber::Condition rows;
    QString undoSet;
};

// The condition of a business's rows in a table whose date and serial columns are named.
using RowsOf = std::function<BusinessNumber::Condition(const QString &dateColumn, const QString &serialColumn)>;

// By the number as typed: the days of its period (a month when the site numbers by the month).
RowsOf byNumber(const QString &datePart, const QString &serial, const QString &format)
{
    return [=](const QString &dateColumn, const QString &serialColumn) {
        return BusinessNumber::businessCondition(datePart, serial, format, dateColumn, serialColumn);
    };
}

// By the business found: its own day. A statement that undoes its rows then reads those rows
// alone through the index by business, not every business of the month (each of which it would
// lock, and wait for, until its end).
RowsOf byBusiness(const QDate &date, int serial)
{
    return [=](const QString &dateColumn, const QString &serialColumn) {
        BusinessNumber::Condition c;
        c.sql = QStringLiteral("%1 = ? AND %2 = ?").arg(sqlIdent(dateColumn), sqlIdent(serialColumn));
        c.values = {date, serial};
        c.valid = date.isValid() && serial > 0;
        return c;
    };
}

// The detail rows of a business by its type, in the order a deletion undoes them. Empty for an
// unknown type or an ill-formed number.
QList<Detail> detailsOf(const QString &type, const RowsOf &rowsOf)
{
    QList<Detail> list;
    const BusinessNumber::Condition business = rowsOf(QStringLiteral("收取日期"), QStringLiteral("流水号"));
    if (!business.valid || !BusinessDeletion::isKnownType(type))
        return list;
    if (type == QStringLiteral("押收"))
        return {Detail{QStringLiteral("deposit"), rowsOf(QStringLiteral("收取日期"), QStringLiteral("流水号收")), QString()}};
    if (type == QStringLiteral("押退"))
        return {Detail{QStringLiteral("deposit"), rowsOf(QStringLiteral("退还日期"), QStringLiteral("流水号退")),
                       QStringLiteral("`退还日期` = NULL, `流水号退` = NULL")}};
    if (type == QStringLiteral("代收"))
        return {Detail{QStringLiteral("feelist"), business, QString()}};
    if (type == QStringLiteral("预存"))
        list << Detail{QStringLiteral("precharge"), business, QString()};
    // 收费, and 预存 after its own rows: the meter amounts count as uncharged again.
    list << Detail{QStringLiteral("meterbalance"), business, QStringLiteral("`收取日期` = NULL, `流水号` = NULL, `优惠金额` = NULL")}
         << Detail{QStringLiteral("feelist"), business, QString()};
    return list;
}

// The statements that undo the detail rows.
SqlStatementList undoing(const QList<Detail> &details)
{
    SqlStatementList list;
    for (const Detail &d : details) {
        const QString table = sqlIdent(d.table);
        list << SqlStatement(d.undoSet.isEmpty()
                                 ? QStringLiteral("DELETE FROM %1 WHERE ").arg(table) + d.rows.sql
                                 : QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(table, d.undoSet) + d.rows.sql,
                             d.rows.values);
    }
    return list;
}

} // namespace

BusinessDeletion::BusinessDeletion(const QSqlDatabase &db, const QString &format)
    : m_db(db), m_format(format)
{
}

bool BusinessDeletion::isKnownType(const QString &type)
{
    static const QStringList types{QStringLiteral("押收"), QStringLiteral("押退"), QStringLiteral("收费"),
                                   QStringLiteral("代收"), QStringLiteral("预存")};
    return types.contains(type);
}

BusinessNumber::Stored BusinessDeletion::look(const QString &datePart, const QString &serial,
                                              QSqlError *error) const
{
    return BusinessNumber::find(datePart, serial, m_format, m_db, error);
}

QStringList BusinessDeletion::reasons() const
{
    QStringList list;
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("SELECT `删除原因` FROM `money` WHERE IFNULL(`删除原因`,'') != '' "
                              "GROUP BY `删除原因` ORDER BY COUNT(*) DESC, `删除原因`"))) {
        while (q.next())
            list << q.value(0).toString();
    }
    for (const QString &standard : {QStringLiteral("错误收取"), QStringLiteral("客户撤销"), QStringLiteral("业务测试")})
        if (!list.contains(standard))
            list << standard;
    return list;
}

QString BusinessDeletion::questionText(const BusinessNumber::Stored &b, const QString &datePart,
                                       const QString &serial)
{
    return QStringLiteral("准备删除%1№%2%3，%4,%5,%6元，需要确认。\t\n请选择理由（若不存在请修改）：")
        .arg(b.type, datePart, serial, b.realtyCode, b.customerName, centsToYuanText(b.amountCents, false));
}

SqlStatementList BusinessDeletion::undoStatements(const QString &type, const QString &datePart,
                                                  const QString &serial, const QString &format)
{
    return undoing(detailsOf(type, byNumber(datePart, serial, format)));
}

namespace {

// The later charges of a business: its periodic rows d, and the rows l of the same property and
// fee after it.
const QString laterFrom = QStringLiteral(
    "`feelist` d JOIN `feelist` l ON l.`房产编号` = d.`房产编号` AND l.`费用名称` = d.`费用名称` "
    "AND (l.`收取日期` > d.`收取日期` OR (l.`收取日期` = d.`收取日期` AND l.`流水号` > d.`流水号`))");
const QString laterWhere = QStringLiteral("d.`收取日期` = ? AND d.`流水号` = ? AND d.`计费日期` <> '1000-01-01'");   // the no-period mark
const QString laterColumns = QStringLiteral("l.`费用名称`, l.`收取日期`, l.`流水号`");
const QString laterOrder = QStringLiteral("ORDER BY l.`收取日期`, l.`流水号`, l.`费用名称`");

} // namespace

SqlStatement BusinessDeletion::laterChargesStatement(const QDate &date, int serial)
{
    return SqlStatement(QStringLiteral("SELECT ") + laterColumns + QStringLiteral(" FROM ") + laterFrom
                            + QStringLiteral(" WHERE ") + laterWhere + QLatin1Char(' ') + laterOrder,
                        {date, serial});
}

LockedRead BusinessDeletion::laterChargesRead(const QDate &date, int serial)
{
    // Found through the business's own rows, then the later rows alone locked by their key.
    LockedRead read;
    read.plainFrom = laterFrom;
    read.from = QStringLiteral("`feelist` l FORCE INDEX (PRIMARY)");
    read.key = QStringList{QStringLiteral("l.`房产编号`"), QStringLiteral("l.`收取日期`"), QStringLiteral("l.`流水号`"),
                           QStringLiteral("l.`费用名称`")};
    read.columns = laterColumns;
    read.where = laterWhere;
    read.values = {date, serial};
    read.order = laterOrder;
    read.whereAgain = false;
    return read;
}

QList<BusinessDeletion::LaterCharge> BusinessDeletion::laterCharges(const BusinessNumber::Stored &business,
                                                                   QSqlError *error) const
{
    QList<LaterCharge> later;
    if (error)
        *error = QSqlError();
    if (!business.found)
        return later;
    const SqlStatement s = laterChargesStatement(business.date, business.serial);
    QSqlQuery q(m_db);
    q.prepare(s.sql);
    for (const QVariant &v : s.values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return later;
    }
    while (q.next())
        later << LaterCharge{q.value(0).toString(), q.value(1).toDate(), q.value(2).toInt()};
    return later;
}

QString BusinessDeletion::laterChargesQuestion(const QString &number, const QList<LaterCharge> &later,
                                               const QString &format)
{
    QStringList items;
    for (const LaterCharge &c : later) {
        const QString item = QStringLiteral("“%1”已由其后的№%2号业务接着收取")
                                 .arg(c.fee, BusinessNumber::siteNumber(c.date, c.serial, format));
        if (!items.contains(item))
            items << item;
    }
    return QStringLiteral("№%1号业务中，%2。\n删除本业务后，这些费用仍从后一笔业务所收期间之后计起，"
                          "本业务所收的月份将不会再次计收。\n确定要删除吗？")
        .arg(number, items.join(QStringLiteral("；")));
}

LockedRead BusinessDeletion::guardRead(const BusinessNumber::Stored &b, const QString &datePart, const QString &serial,
                                      const QString &format)
{
    LockedRead read;
    if (b.type == QStringLiteral("押收")) {
        const auto c = BusinessNumber::businessCondition(datePart, serial, format, QStringLiteral("收取日期"),
                                                         QStringLiteral("流水号收"));
        read.from = QStringLiteral("`deposit` FORCE INDEX (PRIMARY)");
        read.key = QStringList{QStringLiteral("`收取日期`"), QStringLiteral("`流水号收`")};
        read.columns = QStringLiteral("`房产编号`, `客户姓名`, `退还日期`, `流水号退`");
        read.where = c.valid ? c.sql : QStringLiteral("FALSE");
        read.values = c.values;
    } else if (b.type == QStringLiteral("预存")) {
        // Any movement of the property's accounts after this business.
        read.from = QStringLiteral("`precharge` FORCE INDEX (PRIMARY)");
        read.key = QStringList{QStringLiteral("`房产编号`"), QStringLiteral("`费用名称`"), QStringLiteral("`收取日期`"),
                               QStringLiteral("`流水号`")};
        read.columns = QStringLiteral("`收取日期`, `流水号`");
        read.where = QStringLiteral("`房产编号` = ? AND (`收取日期` > ? OR (`收取日期` = ? AND `流水号` > ?))");
        read.values = {b.realtyCode, b.date, b.date, b.serial};
        read.order = QStringLiteral("ORDER BY `收取日期` DESC, `流水号` DESC");
    }
    return read;
}

QString BusinessDeletion::guardRefusalOf(const BusinessNumber::Stored &b, const QVariantList &row) const
{
    if (row.isEmpty())
        return QString();
    // Each value apart, and the later business by its number as receipts print it.
    if (b.type == QStringLiteral("押收") && !row.at(2).isNull())
        return QStringLiteral("房产编号：%1%2的押金已退(№：%3)，不能删除！")
            .arg(row.at(0).toString(),
                 row.at(1).toString().isEmpty() ? QString() : QStringLiteral("，") + row.at(1).toString(),
                 BusinessNumber::siteNumber(row.at(2).toDate(), row.at(3).toInt(), m_format));
    if (b.type == QStringLiteral("预存"))
        return QStringLiteral("房产编号：%1后又发生了№%2号预存业务，不能删除！")
            .arg(b.realtyCode, BusinessNumber::siteNumber(row.at(0).toDate(), row.at(1).toInt(), m_format));
    return QString();
}

QString BusinessDeletion::guardRefusal(const BusinessNumber::Stored &business, const QString &datePart,
                                       const QString &serial, QSqlError *error) const
{
    if (error)
        *error = QSqlError();
    const LockedRead guard = guardRead(business, datePart, serial, m_format);
    if (!business.found || guard.from.isEmpty())
        return QString();
    QSqlQuery q(m_db);
    if (!execBound(q, QStringLiteral("SELECT %1 FROM %2 WHERE %3 %4 LIMIT 1").arg(guard.columns, guard.from, guard.where, guard.order),
                   guard.values)) {
        if (error)
            *error = q.lastError();
        return QString();
    }
    QVariantList row;
    if (q.next())
        for (int c = 0; c < 4 && c < q.record().count(); ++c)
            row << q.value(c);
    return guardRefusalOf(business, row);
}

QString BusinessDeletion::logText(const QString &datePart, const QString &serial)
{
    return QStringLiteral("删除№%1%2号业务").arg(datePart, serial4(serial));
}

BusinessDeletion::Outcome BusinessDeletion::remove(const QString &datePart, const QString &serial,
                                                   const QString &reason, const QString &user,
                                                   const QList<LaterCharge> &accepted) const
{
    Outcome out;
    const BusinessNumber::Condition business = BusinessNumber::businessCondition(datePart, serial, m_format);
    if (!business.valid) {
        out.message = QStringLiteral("找不到№%1%2笔业务。").arg(datePart, serial);
        return out;
    }
    out.tx = BusinessWriter(m_db).run([&](TxContext &tx) {
        // Which property the business belongs to (a money row keeps its property): the property's
        // guard row comes first, before the checks of later businesses below, so that a fee or
        // prepayment of the property saved meanwhile (on this server or another node of a
        // cluster) is seen here or refused, and a deletion that waits for its property holds
        // nothing another property's business needs (realtyguard.h). A deposit meets its refund
        // on its own `deposit` row as well.
        if (!tx.exec(BusinessNumber::findStatement(datePart, serial, m_format, false)))
            return false;
        const BusinessNumber::Stored seen = BusinessNumber::storedFromQuery(tx.query());
        if (!seen.found) {
            tx.fail(QStringLiteral("找不到№%1%2笔业务。").arg(datePart, serial));
            return false;
        }
        if (!tx.exec(RealtyGuard::touch(seen.realtyCode)))
            return false;
        // The money row, locked: a second deleter waits here and then sees the first one's mark.
        QList<QVariantList> rows;
        if (!lockedRead(tx, BusinessNumber::findRead(datePart, serial, m_format), &rows))
            return false;
        const BusinessNumber::Stored b = rows.isEmpty() ? BusinessNumber::Stored() : BusinessNumber::storedFromRow(rows.first());
        if (!b.found || b.realtyCode != seen.realtyCode) {
            tx.fail(QStringLiteral("找不到№%1%2笔业务。").arg(datePart, serial));
            return false;
        }
        out.type = b.type;
        if (!isKnownType(b.type)) {
            tx.fail(QStringLiteral("不理解“%1”类型业务！").arg(b.type));
            return false;
        }
        if (b.deleted) {
            tx.fail(QStringLiteral("№%1%2号业务已于%3由%4删除（%5），不能再次删除。")
                        .arg(datePart, serial, b.deletedAt, b.deletedBy, b.deleteReason));
            return false;
        }

        // A refunded deposit, a later prepayment: locked, so that a refund or prepayment being
        // saved now either shows here or waits for this deletion.
        const LockedRead guard = guardRead(b, datePart, serial, m_format);
        if (!guard.from.isEmpty()) {
            if (!lockedRead(tx, guard, &rows))
                return false;
            const QString refusal = guardRefusalOf(b, rows.isEmpty() ? QVariantList() : rows.first());
            if (!refusal.isEmpty()) {
                tx.fail(refusal);
                return false;
            }
        }

        // A later business of one of its periodic fees: only when the operator accepted it.
        if (!lockedRead(tx, laterChargesRead(b.date, b.serial), &rows))
            return false;
        for (const QVariantList &row : qAsConst(rows)) {
            const LaterCharge c{row.at(0).toString(), row.at(1).toDate(), row.at(2).toInt()};
            if (!accepted.contains(c)) {
                tx.fail(QStringLiteral("№%1%2号业务的“%3”已由其后的№%4号业务接着收取，删除前没有确认，本次没有删除。")
                            .arg(datePart, serial4(serial), c.fee,
                                 BusinessNumber::siteNumber(c.date, c.serial, m_format)));
                return false;
            }
        }

        // Its rows by its own day and serial (not the days of the number's period).
        const RowsOf own = byBusiness(b.date, b.serial);
        for (const SqlStatement &s : undoing(detailsOf(b.type, own)))
            if (!tx.exec(s))
                return false;

        const BusinessNumber::Condition moneyRow = own(QStringLiteral("收取日期"), QStringLiteral("流水号"));
        QVariantList markValues{BusinessWriter::personName(user), reason.left(reasonWidth)};
        markValues << moneyRow.values;
        if (!tx.exec(QStringLiteral("UPDATE `money` SET `删除时间` = NOW(), `删除人` = ?, `删除原因` = ? "
                                    "WHERE `删除时间` IS NULL AND ") + moneyRow.sql,
                     markValues))
            return false;
        if (tx.query().numRowsAffected() != 1) {
            tx.fail(QStringLiteral("№%1%2号业务已被删除，不能再次删除。").arg(datePart, serial));
            return false;
        }
        return tx.exec(BusinessWriter::logRow(user, b.type, logText(datePart, serial)));
    });
    out.ok = out.tx.ok;
    if (!out.ok)
        out.message = out.tx.message;
    if (out.tx.outcomeUnknown)
        settleLostCommit(&out, datePart, serial, reason, user);
    return out;
}

void BusinessDeletion::settleLostCommit(Outcome *out, const QString &datePart, const QString &serial,
                                        const QString &reason, const QString &user) const
{
    const QString number = datePart + serial4(serial);
    const QString lost = QStringLiteral("删除时与服务器的连接断开，");
    auto unknown = [&](const QString &why) {
        out->message = lost + QStringLiteral("无法确定№%1号业务是否已经删除：").arg(number) + why
                       + (why.endsWith(QStringLiteral("。")) ? QString() : QStringLiteral("。"))
                       + QStringLiteral("请在现金流水账的已删除业务中查找这个业务号：找到则已经删除，不要再次删除。");
    };
    // One locking read, on a new session when the old one is gone: while the old session's
    // transaction is still being committed or rolled back, the money row is locked, and the
    // answer waits for the end of it (on a cluster also for everything committed before it). The
    // same read counts the detail rows the deletion undoes, so that it is made again as a whole
    // when the session is lost meanwhile.
    const DbWait::Scope waiting(QStringLiteral("查找№%1号业务是否已经删除").arg(number));
    const BusinessNumber::Condition business = BusinessNumber::businessCondition(datePart, serial, m_format);
    const QList<Detail> details = detailsOf(out->type, byNumber(datePart, serial, m_format));
    QString columns = QStringLiteral("`删除时间`, `删除人`, `删除原因`");
    QVariantList values;
    for (const Detail &d : details) {
        columns += QStringLiteral(", (SELECT COUNT(*) FROM %1 WHERE %2)").arg(sqlIdent(d.table), d.rows.sql);
        values << d.rows.values;
    }
    values << business.values;
    QSqlQuery q(m_db);
    QString why;
    if (!BusinessWriter::lookUp(m_db,
                                SqlStatement(QStringLiteral("SELECT %1 FROM `money` WHERE %2 LOCK IN SHARE MODE")
                                                 .arg(columns, business.sql),
                                             values),
                                &q, &why, BusinessWriter(m_db).lookupSeconds)) {
        unknown(why);
        return;
    }
    if (!q.next() || q.isNull(0)) {
        out->message = lost + QStringLiteral("重新连接后查明：№%1号业务没有删除，数据没有改变，可以重新删除。").arg(number);
        return;
    }
    if (q.value(1).toString() != BusinessWriter::personName(user) || q.value(2).toString() != reason.left(reasonWidth)) {
        out->message = lost + QStringLiteral("重新连接后查明：本次没有删除№%1号业务，它已于%2由%3删除（%4）。")
                                  .arg(number, q.value(0).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                       q.value(1).toString(), q.value(2).toString());
        return;
    }
    // Marked by this deletion: its detail rows are undone with it, in the same transaction.
    for (int k = 0; k < details.size(); ++k) {
        if (q.value(3 + k).toInt() != 0) {
            unknown(QStringLiteral("这笔业务已标为删除，但“%1”中还有它的明细。").arg(details.at(k).table));
            return;
        }
    }
    out->ok = true;
    out->message.clear();
}
