#include "meters/metermanage.h"

#include "connection/lockedread.h"
#include "foundation/logrow.h"
#include "property/realtyguard.h"

#include <QSqlQuery>
#include <QVariant>

namespace MeterManage {

namespace {
const QString dateFormat = QStringLiteral("yyyy-MM-dd");
const QString keyWhere = QStringLiteral("`房产编号` = ? AND `仪表名称` = ? AND `安装位置` = ?");

using MeterRules::notNull;

QVariantList keyValues(const MeterKey &key)
{
    return {notNull(key.realtyCode), notNull(key.meterName), notNull(key.position)};
}
QVariant nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}
} // namespace

bool latestReading(const QSqlDatabase &db, const MeterKey &key, Latest *latest, QSqlError *error)
{
    *latest = Latest();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT `抄表日期`, `表显数字`, `收取日期`, `流水号`, `用量`, `费用金额`, `抄表方式`"
                             " FROM `meterbalance` WHERE ") + keyWhere
              + QStringLiteral(" ORDER BY `抄表日期` DESC LIMIT 1"));
    for (const QVariant &v : keyValues(key))
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    if (q.next()) {
        latest->exists = true;
        latest->date = q.value(0).toDate();
        latest->reading = q.value(1).toLongLong();
        latest->chargeDate = q.value(2).toDate();
        latest->serial = q.value(3).toInt();
        latest->usage = q.value(4).toLongLong();
        latest->amountCents = q.value(5).toLongLong();
        latest->kind = q.value(6).toString();
    }
    return true;
}

QDate openingReadingDate(const QDate &workDate)
{
    return workDate.addMonths(-1);
}

bool hasBusinessReadings(const QSqlDatabase &db, const MeterKey &key, bool *has, QSqlError *error)
{
    *has = false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM `meterbalance` WHERE ") + keyWhere
              + QStringLiteral(" AND `抄表方式` <> '登记'"));
    for (const QVariant &v : keyValues(key))
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    *has = q.value(0).toLongLong() > 0;
    return true;
}

bool maySwitchOff(const Latest &latest)
{
    return latest.exists && latest.chargeDate.isValid();
}

ChangeBounds changeBounds(const QDate &latestReadingDate, const QDate &workDate)
{
    ChangeBounds b;
    b.proposed = workDate;
    if (latestReadingDate.isValid()) {
        b.minimum = latestReadingDate.addDays(1);
        if (b.proposed < b.minimum)
            b.proposed = b.minimum;
    }
    return b;
}

ChangeRow changeRow(const MeterKey &key, const QDate &date, qint64 oldFinal, qint64 latestReading, qint64 newStart,
                    const QList<MeterRules::RateRow> &rates, const QString &realtyType, int floor, int decimals)
{
    ChangeRow row;
    row.key = key;
    row.date = date;
    row.newStart = newStart;
    row.usage = oldFinal - latestReading;
    row.amounts = MeterRules::amountsFor(rates, realtyType, floor, date, row.usage, decimals);
    return row;
}

QString undoRefusal(const QDate &chargeDate, int serial)
{
    return QStringLiteral("此仪表更换产生费用已经收取，流水号:") + chargeDate.toString(QStringLiteral("yyMMdd"))
           + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0')) + QStringLiteral("，不能删除！");
}

bool undoInfo(const QSqlDatabase &db, const MeterKey &key, UndoInfo *info, QSqlError *error)
{
    *info = UndoInfo();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT `抄表日期`, `表显数字`, `用量`, `收取日期`, `流水号`, `抄表方式` FROM `meterbalance`"
                             " WHERE ") + keyWhere + QStringLiteral(" ORDER BY `抄表日期` DESC LIMIT 2"));
    for (const QVariant &v : keyValues(key))
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError();
        return false;
    }
    if (!q.next() || q.value(5).toString() != QStringLiteral("更换"))
        return true;
    info->isChange = true;
    info->date = q.value(0).toDate();
    info->newStart = q.value(1).toLongLong();
    const qint64 usage = q.value(2).toLongLong();
    const QDate charged = q.value(3).toDate();
    const int serial = q.value(4).toInt();
    const qint64 before = q.next() ? q.value(1).toLongLong() : 0;
    info->oldFinal = usage + before;
    if (charged.isValid()) {
        info->collected = true;
        info->refusal = undoRefusal(charged, serial);
    }
    return true;
}

QString logText(const Request &r)
{
    const MeterKey &k = r.key;
    switch (r.op) {
    case Op::Add:
        return k.realtyCode + QStringLiteral("编号新增") + r.newName + QStringLiteral("表,位置“") + r.newPosition
               + QStringLiteral("”");
    case Op::Edit:
        return QStringLiteral("修改") + k.realtyCode + QStringLiteral("编号的") + k.meterName + QStringLiteral("-")
               + k.position + QStringLiteral("的位置或者抄表分组");
    case Op::Delete:
        return QStringLiteral("删除") + k.realtyCode + QStringLiteral("编号的") + k.meterName + QStringLiteral("位置“")
               + k.position + QStringLiteral("”");
    case Op::Switch:
        return (r.enable ? QStringLiteral("启用") : QStringLiteral("停用")) + k.realtyCode + QStringLiteral("编号的")
               + k.meterName + QStringLiteral(",位置“") + k.position + QStringLiteral("”");
    case Op::Change:
        return QStringLiteral("更换") + k.realtyCode + QStringLiteral("编号,位于") + k.position + QStringLiteral("的")
               + k.meterName + QStringLiteral("，旧表数") + QString::number(r.oldFinal) + QStringLiteral("，新表数")
               + QString::number(r.change.newStart);
    case Op::Undo:
        return QStringLiteral("删除更换") + k.realtyCode + QStringLiteral(",位于") + k.position + QStringLiteral("的")
               + k.meterName + QStringLiteral("，旧表数") + QString::number(r.oldFinal) + QStringLiteral("，新表数")
               + QString::number(r.change.newStart);
    }
    return QString();
}

SqlStatementList statements(const Request &r)
{
    SqlStatementList list;
    const MeterKey &k = r.key;
    switch (r.op) {
    case Op::Add:
        // 启用 is left to its default: a new meter comes out enabled.
        list << SqlStatement(QStringLiteral("INSERT INTO `meter` (`房产编号`, `仪表名称`, `安装位置`, `抄表分组`)"
                                            " VALUES (?, ?, ?, ?)"),
                             {notNull(k.realtyCode), notNull(r.newName), notNull(r.newPosition), nullIfEmpty(r.newGroup)});
        // The opening reading counts as collected on its own date, so it is never billed.
        list << SqlStatement(QStringLiteral("INSERT INTO `meterbalance` (`房产编号`, `仪表名称`, `安装位置`, `抄表日期`,"
                                            " `表显数字`, `抄表员工`, `抄表方式`, `收取日期`) VALUES (?, ?, ?, ?, ?, ?, '登记', ?)"),
                             {notNull(k.realtyCode), notNull(r.newName), notNull(r.newPosition), r.openingDate.toString(dateFormat),
                              r.openingReading, r.user, r.openingDate.toString(dateFormat)});
        break;
    case Op::Edit:
        if (r.edited)
            list << SqlStatement(QStringLiteral("UPDATE `meter` SET `仪表名称` = ?, `安装位置` = ?, `抄表分组` = ? WHERE ")
                                     + keyWhere,
                                 {notNull(r.newName), notNull(r.newPosition), nullIfEmpty(r.newGroup), notNull(k.realtyCode),
                                  notNull(k.meterName), notNull(k.position)});
        break;
    case Op::Delete:
        list << SqlStatement(QStringLiteral("DELETE FROM `meter` WHERE ") + keyWhere, keyValues(k));
        break;
    case Op::Switch:
        list << SqlStatement(QStringLiteral("UPDATE `meter` SET `启用` = ? WHERE ") + keyWhere,
                             {r.enable ? QStringLiteral("Y") : QStringLiteral(""), notNull(k.realtyCode), notNull(k.meterName),
                              notNull(k.position)});
        break;
    case Op::Change: {
        const ChangeRow &c = r.change;
        list << SqlStatement(QStringLiteral("INSERT INTO `meterbalance` (`房产编号`, `仪表名称`, `安装位置`, `抄表日期`,"
                                            " `表显数字`, `用量`, `费率`, `费用金额`, `附加金额`, `抄表员工`, `抄表方式`,"
                                            " `收取日期`, `流水号`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '更换', NULL, NULL)"),
                             {notNull(k.realtyCode), notNull(k.meterName), notNull(k.position), c.date.toString(dateFormat), c.newStart, c.usage,
                              c.amounts.rate.toString(), c.amounts.amountCents, c.amounts.surchargeCents, notNull(r.user)});
        break;
    }
    case Op::Undo:
        list << SqlStatement(QStringLiteral("DELETE FROM `meterbalance` WHERE ") + keyWhere
                                 + QStringLiteral(" AND `抄表日期` = ? AND `抄表方式` = '更换' AND `收取日期` IS NULL"),
                             {notNull(k.realtyCode), notNull(k.meterName), notNull(k.position), r.undoDate.toString(dateFormat)});
        break;
    }
    return list;
}

namespace {

QString meterLabel(const MeterKey &key)
{
    return MeterRules::meterLabel(key.realtyCode, key.meterName, key.position);
}

QString goneMessage(const MeterKey &key)
{
    return meterLabel(key) + QStringLiteral("已不存在（可能已被其他用户修改或删除），请重新输入房产编号读取。本次没有保存。");
}

// The meter's readings that `where` selects (besides its key), read with a locking read that
// takes those rows by key and nothing beside them (lockedread.h): `columns` of the rows in
// `order`, the first `limit` of them (0: all).
bool lockReadings(TxContext &tx, const MeterKey &key, const QString &where, const QVariantList &values,
                  const QString &columns, const QString &order, int limit, QList<QVariantList> *rows)
{
    LockedRead read;
    read.from = QStringLiteral("`meterbalance` FORCE INDEX (PRIMARY)");
    read.key = QStringList{QStringLiteral("`房产编号`"), QStringLiteral("`仪表名称`"), QStringLiteral("`安装位置`"),
                           QStringLiteral("`抄表日期`")};
    read.columns = columns;
    read.where = keyWhere + where;
    read.values = keyValues(key) + values;
    read.order = order;
    read.limit = limit;
    return lockedRead(tx, read, rows);
}

// The delete check of 删除仪表 again, inside the deleting transaction: the meter row is locked
// first (a reading written to it needs that row), then its readings are read with a locking
// read. A reading besides the opening one, whenever it was written, refuses the delete: the
// cascade would take it along.
bool deleteGuard(TxContext &tx, const MeterKey &key, Result *result)
{
    if (!tx.exec(QStringLiteral("SELECT 1 FROM `meter` WHERE ") + keyWhere + QStringLiteral(" FOR UPDATE"), keyValues(key)))
        return false;
    if (!tx.query().next()) {
        result->refused = true;
        tx.fail(goneMessage(key));
        return false;
    }
    QList<QVariantList> rows;
    if (!lockReadings(tx, key, QStringLiteral(" AND `抄表方式` <> '登记'"), {},
                      QStringLiteral("`抄表日期`, `抄表方式`, `收取日期`"), QStringLiteral("ORDER BY `抄表日期` DESC"), 1, &rows))
        return false;
    if (!rows.isEmpty()) {
        const QDate charged = rows.first().at(2).toDate();
        result->refused = true;
        tx.fail(QStringLiteral("%1已有%2的“%3”记录%4，可能是其他用户刚录入的；该仪表已经发生过抄表业务，不能删除！"
                               "本次没有删除。")
                    .arg(meterLabel(key), rows.first().at(0).toDate().toString(dateFormat), rows.first().at(1).toString(),
                         charged.isValid() ? QStringLiteral("（已于%1收费）").arg(charged.toString(dateFormat)) : QString()));
        return false;
    }
    return true;
}

// The check of 停用 again, inside the saving transaction: the meter's latest reading, read with a
// locking read (no later one can be written until the save ends), must be charged
// (maySwitchOff); a switched-off meter's readings never reach the charging desk.
bool switchOffGuard(TxContext &tx, const MeterKey &key, Result *result)
{
    QList<QVariantList> rows;
    if (!lockReadings(tx, key, QString(), {}, QStringLiteral("`抄表日期`, `抄表方式`, `收取日期`"),
                      QStringLiteral("ORDER BY `抄表日期` DESC"), 1, &rows))
        return false;
    Latest latest;
    latest.exists = !rows.isEmpty();
    if (latest.exists)
        latest.chargeDate = rows.first().at(2).toDate();
    if (maySwitchOff(latest))
        return true;
    result->refused = true;
    tx.fail(latest.exists ? QStringLiteral("%1已有%2的“%3”记录，还没有计费收取，可能是其他用户刚录入的；"
                                           "该表最后抄表还没有计费收取，不能停用。本次没有保存。")
                                .arg(meterLabel(key), rows.first().at(0).toDate().toString(dateFormat),
                                     rows.first().at(1).toString())
                          : meterLabel(key) + QStringLiteral("已没有抄表记录（可能已被其他用户修改或删除），不能停用。"
                                                             "请重新输入房产编号读取。本次没有保存。"));
    return false;
}

QString readingText(const QDate &date, qint64 reading)
{
    return date.isValid() ? QStringLiteral("%1的读数%2").arg(date.toString(dateFormat)).arg(reading)
                          : QStringLiteral("没有抄表记录");
}

QString groupText(const QString &group)
{
    return group.isEmpty() ? QStringLiteral("空") : QStringLiteral("“%1”").arg(group);
}

// The edit writes the meter's name, position and group over what the screen showed: inside the
// saving transaction the meter, locked by its key, must still be there (another desk may have
// renamed, moved or deleted it) with the group the screen showed (or another desk's regrouping
// would be written back over unseen).
bool editGuard(TxContext &tx, const Request &request, Result *result)
{
    if (!tx.exec(QStringLiteral("SELECT `抄表分组` FROM `meter` WHERE ") + keyWhere + QStringLiteral(" FOR UPDATE"),
                 keyValues(request.key)))
        return false;
    if (!tx.query().next()) {
        result->refused = true;
        tx.fail(meterLabel(request.key)
                + QStringLiteral("在读取之后已被其他用户改名、移位或删除，已不存在。请重新输入房产编号读取后再修改。本次没有保存。"));
        return false;
    }
    const QString stored = tx.query().value(0).toString();
    if (stored == request.shownGroup)
        return true;
    result->refused = true;
    tx.fail(QStringLiteral("%1的抄表分组在读取之后已被其他用户改为%2（读取时为%3）。请重新输入房产编号读取后再修改。本次没有保存。")
                .arg(meterLabel(request.key), groupText(stored), groupText(request.shownGroup)));
    return false;
}

// The old meter's usage counts from the latest reading the screen showed: inside the saving
// transaction that reading, locked, must still be the meter's latest row, with the same date and
// reading (a reading corrected, deleted or added by another desk since would bill the wrong
// usage); and the change date must follow it.
bool changeGuard(TxContext &tx, const Request &request, Result *result)
{
    QList<QVariantList> rows;
    if (!lockReadings(tx, request.key, QString(), {}, QStringLiteral("`抄表日期`, `表显数字`"),
                      QStringLiteral("ORDER BY `抄表日期` DESC"), 1, &rows))
        return false;
    const bool exists = !rows.isEmpty();
    const QDate latest = exists ? rows.first().at(0).toDate() : QDate();
    const qint64 reading = exists ? rows.first().at(1).toLongLong() : 0;
    const Latest &shown = request.shownLatest;
    if (exists != shown.exists || (exists && (latest != shown.date || reading != shown.reading))) {
        result->refused = true;
        tx.fail(QStringLiteral("%1的最新抄表记录在读取之后已被其他用户改变：读取时为%2，现在为%3。"
                               "旧表用量要按最新读数计算，请重新输入房产编号读取该表后再更换。本次没有保存。")
                    .arg(meterLabel(request.key), readingText(shown.exists ? shown.date : QDate(), shown.reading),
                         readingText(latest, reading)));
        return false;
    }
    if (latest.isValid() && request.change.date <= latest) {
        tx.fail(QStringLiteral("更换日期必须晚于该表最后抄表日期%1。").arg(latest.toString(dateFormat)));
        return false;
    }
    return true;
}

// An undone meter change takes the old meter's rest with it; a reading dated after the change
// counts from the new meter's start, so the undo is refused once one exists.
bool undoGuard(TxContext &tx, const MeterKey &key, const QDate &changeDate, Result *result)
{
    QList<QVariantList> rows;
    if (!lockReadings(tx, key, QStringLiteral(" AND `抄表日期` > ?"), {changeDate.toString(dateFormat)},
                      QStringLiteral("`抄表日期`, `抄表方式`"), QStringLiteral("ORDER BY `抄表日期`"), 1, &rows))
        return false;
    if (!rows.isEmpty()) {
        result->refused = true;
        tx.fail(QStringLiteral("%1在更换之后已有%2的“%3”记录，它从新表读数算起，不能再删除%4的更换。本次没有保存。")
                    .arg(meterLabel(key), rows.first().at(0).toDate().toString(dateFormat), rows.first().at(1).toString(),
                         changeDate.toString(dateFormat)));
        return false;
    }
    return true;
}

// The undo removes the change the screen showed: the meter's latest row, locked, must still be
// that change (its date, the new meter's reading, and the old meter's final reading, which is its
// usage on top of the reading before it); another desk may have undone it and recorded another
// one on the same day.
bool undoneChangeGuard(TxContext &tx, const Request &request, Result *result)
{
    QList<QVariantList> rows;
    if (!lockReadings(tx, request.key, QString(), {}, QStringLiteral("`抄表日期`, `表显数字`, `用量`, `抄表方式`"),
                      QStringLiteral("ORDER BY `抄表日期` DESC"), 2, &rows))
        return false;
    bool same = !rows.isEmpty() && rows.at(0).at(0).toDate() == request.undoDate
                && rows.at(0).at(3).toString() == QStringLiteral("更换") && rows.at(0).at(1).toLongLong() == request.change.newStart;
    if (same) {
        const qint64 usage = rows.at(0).at(2).toLongLong();
        const qint64 before = rows.size() > 1 ? rows.at(1).at(1).toLongLong() : 0;
        same = usage + before == request.oldFinal;
    }
    if (same)
        return true;
    result->refused = true;
    tx.fail(QStringLiteral("%1在%2的更换记录在读取之后已被其他用户改变（读取时旧表数%3，新表数%4）。"
                           "请重新输入房产编号读取该表后再操作。本次没有保存。")
                .arg(meterLabel(request.key), request.undoDate.toString(dateFormat))
                .arg(request.oldFinal)
                .arg(request.change.newStart));
    return false;
}

} // namespace

Result save(const QSqlDatabase &db, const Request &request)
{
    Result result;
    const SqlStatementList list = statements(request);
    TransactionRunner runner(db);
    runner.setReadCommitted(true);
    result.tx = runner.runAgainOnConflict(
        [&](TxContext &tx) {
            // Nothing of an earlier run that lost a conflict is kept.
            result.duplicate = false;
            result.refused = false;
            // The property's guard row first, as every save of its meters, readings and charges
            // changes it (realtyguard.h): on one server they run one after the other, and of two
            // on two nodes of a cluster only one commits. Adding, renaming or regrouping a meter
            // changes what the registration's edit, the reading book and the desk's meter rows
            // read of the property, so it counts as well.
            if (!tx.exec(RealtyGuard::touch(request.key.realtyCode)))
                return false;
            if (request.op == Op::Edit && !editGuard(tx, request, &result))
                return false;
            if (request.op == Op::Change && !changeGuard(tx, request, &result))
                return false;
            if (request.op == Op::Delete && !deleteGuard(tx, request.key, &result))
                return false;
            if (request.op == Op::Undo
                && (!undoGuard(tx, request.key, request.undoDate, &result) || !undoneChangeGuard(tx, request, &result)))
                return false;
            if (request.op == Op::Switch && !request.enable && !switchOffGuard(tx, request.key, &result))
                return false;
            for (int i = 0; i < list.size(); ++i) {
                if (!tx.exec(list.at(i))) {
                    if (tx.ended())
                        return false;
                    const bool keyStatement = i == 0 && (request.op == Op::Add || request.op == Op::Edit);
                    if (keyStatement && sqlErrorKind(tx.query().lastError()) == SqlErrorKind::Duplicate)
                        result.duplicate = true;
                }
            }
            if (request.op == Op::Delete && !tx.failed() && tx.query().numRowsAffected() != 1) {
                result.refused = true;
                tx.fail(goneMessage(request.key));
                return false;
            }
            if (request.op == Op::Undo && !tx.failed() && tx.query().numRowsAffected() != 1) {
                tx.fail(QStringLiteral("没有找到可以删除的未收费更换记录，可能已被收费或删除。"));
                return false;
            }
            QSqlError error;
            if (!LogRow::write(QString(), request.user, request.module, logText(request), &error, tx.database())) {
                tx.fail(txErrorMessage(sqlErrorKind(error), error));
                return false;
            }
            return true;
        },
        TxMode::RunOn);
    return result;
}

} // namespace MeterManage
