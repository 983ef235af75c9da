/*
 * Suspends and resumes a property's customer and undoes either. lookup reads the customer row and
 * the latest pauselist row; stateOf and operationFor turn that and the screen's mode into one
 * Operation; refusal checks the request, statements and logText build the SQL and the log line,
 * and save runs them in one transaction after touching the property's guard row and rechecking
 * what the form showed. listStatement builds the browse query, and recheckNotSuspended is the
 * check a charging business makes. refusal, statements and logText each derive the operation again
 * from r.mode and r.current.state, so they agree only while the Request is unchanged between
 * calls.
 */
#include "property/pauserules.h"

#include "connection/lockedread.h"
#include "connection/sqlerrortext.h"
#include "property/realtyguard.h"
#include "property/txlog.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace Pause {

namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-dd");

// Dates are bound as yyyy-MM-dd text.
QString dateText(const QDate &d)
{
    return d.toString(dateFormat);
}

bool sameCustomerKept(const Customer &copy, const Customer &now)
{
    // The identity type alone does not count as a change.
    return copy.name == now.name && copy.idNo == now.idNo && copy.tel == now.tel;
}

SqlStatement customerUpdate(const QString &code, const Customer &c)
{
    // Updates the existing customer row only; a property without one updates nothing.
    return SqlStatement(QStringLiteral("UPDATE customer SET `客户姓名`=?,`证件类型`=?,`证件号码`=?,`电话号码`=? "
                                       "WHERE `房产编号`=?"),
                        {c.name, c.idType, c.idNo, c.tel, code});
}

} // namespace

QString statusText(int state)
{
    switch (state) {
    case NoRecord: return QStringLiteral("无暂停记录");
    case Suspended: return QStringLiteral("已经暂停");
    case Resumed: return QStringLiteral("已经恢复");
    // Any other value, NoProperty included, shows 无此房产.
    default: return QStringLiteral("无此房产");
    }
}

int stateOf(bool hasCustomer, const LatestRow &latest)
{
    // A property without a customer row counts as no property, whatever pauselist holds.
    if (!hasCustomer)
        return NoProperty;
    if (!latest.exists)
        return NoRecord;
    // Only the latest row decides: a NULL resume date means still suspended.
    return latest.resumeDate.isValid() ? Resumed : Suspended;
}

Lookup lookup(const QString &typedCode, const QSqlDatabase &db)
{
    Lookup result;
    QSqlQuery q(db);
    // The typed code is bound; the code as stored (column 0) is used from here on.
    q.prepare(QStringLiteral("SELECT `房产编号`,`客户姓名`,`证件类型`,`证件号码`,`电话号码` FROM customer WHERE `房产编号`=?"));
    q.addBindValue(typedCode);
    if (!q.exec()) {
        result.queryFailed = true;
        result.error = sqlErrorText(q.lastError());
        return result;
    }
    if (!q.next())
        return result;
    result.code = q.value(0).toString();
    result.customer = {q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4).toString()};

    QSqlQuery p(db);
    p.prepare(QStringLiteral("SELECT `暂停日期`,`恢复日期`,`客户姓名`,`证件类型`,`证件号码`,`电话号码` FROM pauselist "
                             "WHERE `房产编号`=? ORDER BY `暂停日期` DESC LIMIT 1"));
    p.addBindValue(result.code);
    if (!p.exec()) {
        result.queryFailed = true;
        result.error = sqlErrorText(p.lastError());
        // A failed pauselist read reports no property even though the customer row was found.
        result.state = NoProperty;
        return result;
    }
    if (p.next()) {
        result.latest.exists = true;
        result.latest.pauseDate = p.value(0).toDate();
        // A NULL resume date stays an invalid QDate, which stateOf reads as suspended.
        result.latest.resumeDate = p.value(1).isNull() ? QDate() : p.value(1).toDate();
        result.latest.customer = {p.value(2).toString(), p.value(3).toString(), p.value(4).toString(),
                                  p.value(5).toString()};
    }
    result.state = stateOf(true, result.latest);
    return result;
}

Operation operationFor(int mode, int state)
{
    // ModeAdd: Suspended resumes, NoRecord or Resumed suspends; ModeDelete: Suspended deletes the
    // suspension, Resumed deletes the resumption; every other pair, NoProperty included, is None.
    if (mode == ModeAdd) {
        if (state == Suspended)
            return Operation::Resume;
        if (state == NoRecord || state == Resumed)
            return Operation::Suspend;
    } else if (mode == ModeDelete) {
        if (state == Suspended)
            return Operation::DeleteSuspension;
        if (state == Resumed)
            return Operation::DeleteResumption;
    }
    return Operation::None;
}

QString refusal(const Request &r)
{
    const Operation op = operationFor(r.mode, r.current.state);
    if (op == Operation::None || r.current.code.isEmpty())
        return QStringLiteral("请先输入一个有效房产编号，然后再试！");
    // The state at look-up must equal the state when the screen started the operation.
    if (r.current.state != r.stateAtStart)
        return QStringLiteral("保存失败：房产状态已经改变（%1），请放弃后重新操作。").arg(statusText(r.current.state));
    if (op == Operation::Resume) {
        // A resume date equal to the pause date is refused with advice to delete the suspension;
        // an earlier one is refused as well.
        if (r.date == r.current.latest.pauseDate)
            return QStringLiteral("保存失败：与暂停日期相同，不必恢复，直接删除暂停就可。如果客户有变，可进行“客户信息变更”");
        if (r.date < r.current.latest.pauseDate)
            return QStringLiteral("保存失败：恢复日期应变大于暂停日期。");
    }
    if (!r.date.isValid() && (op == Operation::Suspend || op == Operation::Resume))
        return QStringLiteral("保存失败：日期无效。");
    // A new suspension after a resumption must not start before that resumption; the same day
    // passes.
    if (op == Operation::Suspend && r.current.latest.resumeDate.isValid() && r.date < r.current.latest.resumeDate)
        return QStringLiteral("保存失败：暂停日期不能早于最近的恢复日期（%1）。").arg(dateText(r.current.latest.resumeDate));
    return QString();
}

SqlStatementList statements(const Request &r)
{
    SqlStatementList list;
    const QString code = r.current.code;
    const QDate pauseDate = r.current.latest.pauseDate;
    // Code plus pause date is the pauselist primary key, so each UPDATE or DELETE below acts on at
    // most the shown row.
    const QString rowWhere = QStringLiteral(" WHERE `房产编号`=? AND `暂停日期`=?");
    switch (operationFor(r.mode, r.current.state)) {
    case Operation::Suspend: {
        const Customer &c = r.current.customer;
        // The current customer is copied into the suspension row; undoing a later resumption
        // restores it from there.
        list << SqlStatement(QStringLiteral("INSERT INTO pauselist (`房产编号`,`暂停日期`,`暂停经办`,`客户姓名`,`证件类型`,"
                                            "`证件号码`,`电话号码`) VALUES (?,?,?,?,?,?,?)"),
                             {code, dateText(r.date), r.user, c.name, c.idType, c.idNo, c.tel});
        break;
    }
    case Operation::Resume: {
        list << SqlStatement(QStringLiteral("UPDATE pauselist SET `恢复日期`=?") + rowWhere,
                             {dateText(r.date), code, dateText(pauseDate)});
        Customer fresh = r.newCustomer;
        fresh.name = fresh.name.trimmed();
        // The customer is replaced only when a new name was typed; a blank name keeps the current
        // customer.
        if (!fresh.name.isEmpty())
            list << customerUpdate(code, fresh);
        break;
    }
    case Operation::DeleteSuspension:
        list << SqlStatement(QStringLiteral("DELETE FROM pauselist") + rowWhere, {code, dateText(pauseDate)});
        break;
    case Operation::DeleteResumption:
        list << SqlStatement(QStringLiteral("UPDATE pauselist SET `恢复日期`=NULL") + rowWhere, {code, dateText(pauseDate)});
        // Undoing a resumption puts back the customer copied at suspension, unless name, ID number
        // and phone are all unchanged.
        if (!sameCustomerKept(r.current.latest.customer, r.current.customer))
            list << customerUpdate(code, r.current.latest.customer);
        break;
    case Operation::None:
        break;
    }
    return list;
}

QString logText(const Request &r)
{
    const QString code = r.current.code;
    switch (operationFor(r.mode, r.current.state)) {
    case Operation::Suspend:
        return dateText(r.date) + QStringLiteral("暂停") + code + QStringLiteral("，客户：") + r.current.customer.name;
    case Operation::Resume:
        return dateText(r.date) + QStringLiteral("恢复") + code + QStringLiteral("，原客户：") + r.current.customer.name
               + QStringLiteral(",新客户：") + r.newCustomer.name.trimmed();
    case Operation::DeleteSuspension:
        return QStringLiteral("删除") + code + QStringLiteral("，") + dateText(r.current.latest.pauseDate)
               + QStringLiteral("的暂停记录");
    case Operation::DeleteResumption:
        return QStringLiteral("删除“") + code + QStringLiteral("，") + dateText(r.current.latest.resumeDate)
               + QStringLiteral("恢复记录”");
    case Operation::None:
        break;
    }
    return QString();
}

SqlStatement listStatement(bool pausing, bool restored, const QString &pattern, const QDate &from, const QDate &to)
{
    if (!pausing && !restored)
        return SqlStatement();
    QStringList conditions;
    QVariantList values;
    // Both boxes ticked adds no condition on the resume date, so suspended and resumed rows are
    // listed.
    if (pausing && !restored)
        conditions << QStringLiteral("`恢复日期` IS NULL");
    else if (restored && !pausing)
        conditions << QStringLiteral("`恢复日期` IS NOT NULL");
    if (!pattern.isEmpty()) {
        conditions << QStringLiteral("`房产编号` RLIKE ?");
        // The pattern is a regular expression anchored at the start: "12" matches codes beginning
        // with 12.
        values << QString(QStringLiteral("^") + pattern);
    }
    // BETWEEN includes both ends of the date range.
    conditions << QStringLiteral("`暂停日期` BETWEEN ? AND ?");
    values << dateText(from) << dateText(to);
    return SqlStatement(QStringLiteral("SELECT * FROM pauselist WHERE ") + conditions.join(QStringLiteral(" AND ")), values);
}

namespace {

// The latest row read without a lock, for recheckNotSuspended.
const QString latestRowRead = QStringLiteral("SELECT `暂停日期`,`恢复日期` FROM pauselist WHERE `房产编号`=? "
                                             "ORDER BY `暂停日期` DESC LIMIT 1");

// What the form showed, read again inside the save's transaction with locking reads: the latest
// suspension row (the one the operation acts on or follows) and, where the operation copies,
// replaces or restores the customer, the customer's four fields. False (tx.fail) when another
// desk changed them since the look-up.
bool recheckShown(TxContext &tx, const Request &r)
{
    const LatestRow &shown = r.current.latest;
    // Locked by key (lockedread.h): the next property's suspension rows stay free.
    LockedRead latest;
    // Forcing the primary key (code, pause date) keeps the locking read to this property's rows.
    latest.from = QStringLiteral("pauselist FORCE INDEX (PRIMARY)");
    latest.key = QStringList{QStringLiteral("`房产编号`"), QStringLiteral("`暂停日期`")};
    latest.columns = QStringLiteral("`暂停日期`,`恢复日期`");
    latest.where = QStringLiteral("`房产编号`=?");
    latest.values = {r.current.code};
    latest.order = QStringLiteral("ORDER BY `暂停日期` DESC");
    latest.limit = 1;
    QList<QVariantList> rows;
    if (!lockedRead(tx, latest, &rows))
        return false;
    const bool exists = !rows.isEmpty();
    const QDate pauseDate = exists ? rows.first().at(0).toDate() : QDate();
    const QDate resumeDate = exists && !rows.first().at(1).isNull() ? rows.first().at(1).toDate() : QDate();
    // Both the presence of a row and both its dates must match what the form showed.
    if (exists != shown.exists || (exists && (pauseDate != shown.pauseDate || resumeDate != shown.resumeDate))) {
        tx.fail(QStringLiteral("保存失败：该房产的暂停记录已被他人改变，请重新输入房产编号后再试。"));
        return false;
    }
    // Deleting a suspension writes no customer fields, so the customer row is not rechecked.
    if (operationFor(r.mode, r.current.state) == Operation::DeleteSuspension)
        return true;
    if (!tx.exec(QStringLiteral("SELECT `客户姓名`,`证件类型`,`证件号码`,`电话号码` FROM customer WHERE `房产编号`=? FOR UPDATE"),
                 {r.current.code}))
        return false;
    QSqlQuery &q = tx.query();
    const Customer &c = r.current.customer;
    // A customer row that is gone fails as well as one whose fields differ.
    if (!q.next() || q.value(0).toString() != c.name || q.value(1).toString() != c.idType
        || q.value(2).toString() != c.idNo || q.value(3).toString() != c.tel) {
        tx.fail(QStringLiteral("保存失败：该房产的客户信息已被他人修改，请重新输入房产编号后再试。"));
        return false;
    }
    return true;
}

} // namespace

TxResult save(const Request &r, const QSqlDatabase &db)
{
    // A refused request returns kind Other with the text, before any database work.
    const QString refused = refusal(r);
    if (!refused.isEmpty()) {
        TxResult result;
        result.kind = SqlErrorKind::Other;
        result.message = refused;
        return result;
    }
    // Built once outside the lambda, so every rerun executes the same statements.
    const SqlStatementList list = statements(r);
    TransactionRunner runner(db);
    runner.setReadCommitted(true);
    return runner.runAgainOnConflict([&](TxContext &tx) {
        // The property's guard row first, as every business that charges it changes it
        // (realtyguard.h), then what the form showed.
        if (!tx.exec(RealtyGuard::touch(r.current.code)) || !recheckShown(tx, r))
            return false;
        for (int i = 0; i < list.size(); ++i) {
            // Only a failure that ended the transaction stops the loop at once; otherwise the
            // later statements still run and the failure is caught after the loop.
            if (!tx.exec(list.at(i)) && tx.ended())
                return false;
            // The first statement acts on the row the form showed; when another desk changed
            // it meanwhile nothing matches, and the save must not report success.
            if (i == 0 && !tx.failed() && tx.query().numRowsAffected() == 0) {
                tx.fail(QStringLiteral("保存失败：该房产的暂停记录已被他人改变，请重新输入房产编号后再试。"));
            }
        }
        if (tx.failed())
            return false;
        // The log row is written only when every statement succeeded, in the same transaction.
        return writeLogInTransaction(tx, r.user, r.module, logText(r));
    }, TxMode::RunOn);
}

bool recheckNotSuspended(TxContext &tx, const QString &realtyCode)
{
    // Only a site that keeps suspensions has the table.
    if (!tx.exec(QStringLiteral("SHOW TABLES LIKE 'pauselist'")))
        return false;
    // No pauselist table means no suspension to refuse.
    if (!tx.query().next())
        return true;
    if (!tx.exec(latestRowRead, {realtyCode}))
        return false;
    // No suspension row, or a latest row with a resume date, means not suspended.
    if (!tx.query().next() || !tx.query().value(1).isNull())
        return true;
    tx.fail(QStringLiteral("房产%1已于%2暂停（暂停与恢复），尚在暂停中，不能收取费用。本次业务没有保存；"
                           "请先恢复之后再办理。")
                .arg(realtyCode, tx.query().value(0).toDate().toString(dateFormat)));
    return false;
}

} // namespace Pause
