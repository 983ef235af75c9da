#include "charging/businesswriter.h"

#include "foundation/dbsession.h"
#include "foundation/logrow.h"
#include "foundation/money.h"
#include "foundation/sqlerrortext.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {

QString moneyRowSql()
{
    return QStringLiteral("INSERT INTO `money` (`收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人`) "
                          "VALUES (?,?,?,?,?,?)");
}

// How long the look-up after a lost COMMIT answer waits for the old session's transaction to end
// (its money row stays locked until the server has committed or rolled it back).
constexpr int lookupWaitSeconds = 10;

// A business is run this many times in all when its transaction keeps losing conflicts, with
// the transaction runner's waits between the runs.
constexpr int maxAttempts = TransactionRunner::maxAttempts;

int retryWaitMs(int next)
{
    return TransactionRunner::retryWaitMs(next);
}

// The same business again: what the cashier saves a second time after an unknown outcome.
bool sameBusiness(const MoneyRow &a, const MoneyRow &b)
{
    return a.amountCents == b.amountCents && a.type == b.type && a.realtyCode == b.realtyCode
           && a.cashier == b.cashier;
}

// Whether a failed run may be run again whole: the transaction runner's rule (a lost deadlock or
// cluster conflict; never after a lost connection, a lock wait time-out or a refusal of the
// business itself).
bool lostAConflict(const TxResult &r)
{
    return TransactionRunner::lostAConflict(r);
}

} // namespace

bool BusinessWriter::numberingLocked()
{
#ifdef VARNEK_SELFTEST_NO_NUMBERING_LOCK
    return false;
#else
    return true;
#endif
}

BusinessWriter::BusinessWriter(const QSqlDatabase &db) : m_db(db) {}

QString BusinessWriter::lookupPrefix(const QSqlDatabase &db, int waitSeconds)
{
    // A node of a running cluster has wsrep_on; a server without the variable is none.
    QSqlQuery q(db);
    const bool cluster = q.exec(QStringLiteral("SHOW VARIABLES LIKE 'wsrep_on'")) && q.next()
                         && q.value(1).toString().compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
    return QStringLiteral("SET STATEMENT innodb_lock_wait_timeout = %1%2 FOR ")
        .arg(waitSeconds)
        .arg(cluster ? QStringLiteral(", wsrep_sync_wait = 1") : QString());
}

TxResult BusinessWriter::run(const std::function<bool(TxContext &)> &body, TxMode mode)
{
    return TransactionRunner(m_db).runAgainOnConflict(body, mode);
}

int BusinessWriter::draw(TxContext &tx, const QDate &date, const QString &format, DrawFailure *failure)
{
    const BusinessNumber::Period period = BusinessNumber::periodOf(date, format);
    const QVariantList key{period.first, BusinessNumber::isMonthly(format) ? 1 : 0};
    const QString waitFor = QStringLiteral("SET STATEMENT innodb_lock_wait_timeout = %1 FOR ").arg(qMax(1, lockWaitSeconds));
    QSqlQuery &q = tx.query();
    // 1. The period's numbering row, changed first: on one server it is locked to the end of the
    //    transaction, so the next desk's draw waits here and then reads what this one stored;
    //    on a cluster every draw of the period writes it, so two nodes that draw at the same time
    //    cannot both commit. LAST_INSERT_ID(expr) hands back the new value with the answer.
    bool present = false;
    int counted = 0;
    if (numberingLocked()) {
        if (!tx.exec(waitFor + QStringLiteral("UPDATE `numbering` SET `流水号` = LAST_INSERT_ID(`流水号` + 1) "
                                              "WHERE `起始日期` = ? AND `按月` = ?"),
                     key)) {
            if (sqlErrorKind(tx.query().lastError()) == SqlErrorKind::Deadlock
                && !sqlErrorIsConflict(tx.query().lastError()))
                *failure = DrawFailure::WaitedTooLong;
            return 0;
        }
        present = q.numRowsAffected() > 0;
        counted = present ? q.lastInsertId().toInt() : 0;
    }
    // 2. The largest serial of the period, deleted businesses counting. Read after the row
    //    above, it sees every business of the period stored before, whatever numbered it (the
    //    other number format, or a program that did not keep the row).
    if (!tx.exec(QStringLiteral("SELECT IFNULL(MAX(`流水号`), 0) FROM `money` WHERE `收取日期` BETWEEN ? AND ?"),
                 {period.first, period.last}))
        return 0;
    if (!q.next()) {
        tx.fail(QStringLiteral("不能取得业务流水号，本次业务没有保存。"));
        return 0;
    }
    const int next = q.value(0).toInt() + 1;
    if (next > BusinessNumber::maxSerial) {
        tx.fail(QStringLiteral("本%1的业务已满%2笔，流水号已用完，不能再保存新业务。")
                    .arg(BusinessNumber::isMonthly(format) ? QStringLiteral("月") : QStringLiteral("日"))
                    .arg(BusinessNumber::maxSerial));
        return 0;
    }
    // 3. The row keeps the last serial drawn: created for the period's first business, set when
    //    it was behind.
    if (numberingLocked() && !present) {
        if (!tx.exec(waitFor + QStringLiteral("INSERT INTO `numbering` (`起始日期`, `按月`, `流水号`) VALUES (?, ?, ?)"),
                     key + QVariantList{next})) {
            // Another desk created it first: run again, drawing from that row.
            if (sqlErrorKind(tx.query().lastError()) == SqlErrorKind::Duplicate)
                *failure = DrawFailure::RowCreatedMeanwhile;
            return 0;
        }
    } else if (numberingLocked() && counted != next) {
        if (!tx.exec(QStringLiteral("UPDATE `numbering` SET `流水号` = ? WHERE `起始日期` = ? AND `按月` = ?"),
                     QVariantList{next} + key))
            return 0;
    }
    return next;
}

BusinessResult BusinessWriter::save(const QDate &date, const QString &format, const Body &body,
                                    TxMode mode)
{
    BusinessResult result;
    result.number.date = date;
    result.number.format = format;
    const BusinessNumber::Period period = BusinessNumber::periodOf(date, format);
    if (!period.isValid()) {
        result.message = QStringLiteral("工作日期无效，不能保存业务。");
        result.tx.kind = SqlErrorKind::Other;
        result.tx.message = result.message;
        return result;
    }

    bool repeated = false;
    MoneyRow written;
    DrawFailure drawFailure = DrawFailure::None;
    for (int attempt = 1;; ++attempt) {
        // Nothing of an attempt that was rolled back is kept: its number, its money row.
        repeated = false;
        written = MoneyRow();
        drawFailure = DrawFailure::None;
        result.number.serial = 0;
        result.attempts = attempt;
        result.tx = TransactionRunner(m_db).run([&](TxContext &tx) {
            // The money row as the body writes it: what the business is looked up by after a
            // lost COMMIT answer.
            const QString moneySql = moneyRowSql();
            tx.setObserver([&, moneySql](const QString &sql, const QVariantList &v) {
                if (sql != moneySql || v.size() != 6)
                    return;
                written = MoneyRow{v.at(0).toDate(), v.at(1).toInt(), v.at(2).toLongLong(),
                                   v.at(3).toString(), v.at(4).toString(), v.at(5).toString()};
                if (m_stored.isValid() && sameBusiness(written, m_stored)) {
                    // saveAfter(): the business already stored, again; whatever the body's own
                    // checks would say of it, it is not saved twice.
                    repeated = true;
                    tx.fail(QStringLiteral("这笔业务已经保存，不再保存。"));
                }
            });
            const int serial = draw(tx, date, format, &drawFailure);
            if (serial <= 0)
                return false;
            result.number.serial = serial;
            return body(tx, result.number);
        }, mode);
        const bool again = lostAConflict(result.tx) || drawFailure == DrawFailure::RowCreatedMeanwhile;
        if (!again || attempt == maxAttempts)
            break;
        QThread::msleep(retryWaitMs(attempt + 1));
    }

    result.ok = result.tx.ok;
    result.message = result.tx.message;
    if (drawFailure == DrawFailure::WaitedTooLong)
        result.message = QStringLiteral("其他收费台正在保存业务，等待超时，本次业务没有保存，请重试。");
    result.written = written;
    m_repeated = repeated;
    if (repeated)
        return result;
    if (result.tx.outcomeUnknown)
        return settle(result);
    return result;
}

BusinessResult BusinessWriter::settle(const BusinessResult &in)
{
    if (!in.outcomeUnknown && !(in.tx.outcomeUnknown && !in.lookedUp))
        return in;
    BusinessResult r = in;
    r.ok = false;
    r.lookedUp = false;
    r.outcomeUnknown = true;
    r.notice.clear();
    const MoneyRow &m = r.written;
    const QString number = BusinessNumber::siteNumber(m.date, m.serial, r.number.format);
    QString why;
    if (!m.isValid()) {
        why = QStringLiteral("没有记下本次业务的收款记录，不能查找。");
    } else {
        // The session is gone: a new one, quietly (this result tells the user).
        QSqlError error;
        if (DbSession::ensureQuietly(m_db, &error) == DbSession::Check::Lost) {
            why = QStringLiteral("重新连接服务器失败（公司的数据保存在数据库集群中时，可以退出后登录集群中的另一台服务器再查找）。");
        } else {
            // A locking read: while the old session's transaction is still being committed or
            // rolled back, its money row is locked, and the answer waits for the end of it (on a
            // cluster also for everything committed before it, lookupPrefix()).
            QSqlQuery q(m_db);
            q.prepare(lookupPrefix(m_db, lookupWaitSeconds) + QStringLiteral(
                                     "SELECT COUNT(*) FROM `money` WHERE `收取日期` = ? AND `流水号` = ? "
                                     "AND `金额` = ? AND `业务类型` = ? AND `房产编号` = ? AND `收取人` = ? "
                                     "LOCK IN SHARE MODE"));
            for (const QVariant &v : QVariantList{m.date, m.serial, m.amountCents, m.type, m.realtyCode, m.cashier})
                q.addBindValue(v);
            if (q.exec() && q.next()) {
                r.lookedUp = true;
                r.outcomeUnknown = false;
                if (q.value(0).toInt() == 1) {
                    r.ok = true;
                    r.message.clear();
                    r.notice = QStringLiteral("保存时与服务器的连接断开，重新连接后查明：本次业务已经保存，业务号%1。")
                                   .arg(number);
                } else {
                    r.message = QStringLiteral("保存时与服务器的连接断开，重新连接后查明：本次业务没有保存，数据没有改变，"
                                               "可以重新保存。");
                }
                return r;
            }
            why = QStringLiteral("查找这笔业务失败：") + sqlErrorText(q.lastError());
        }
    }
    r.message = QStringLiteral("保存时与服务器的连接断开，无法确定本次业务是否已经保存");
    if (m.isValid())
        r.message += QStringLiteral("（业务号%1，房产%2，金额%3元）").arg(number, m.realtyCode, centsToYuanText(m.amountCents));
    r.message += QStringLiteral("：") + why
                 + QStringLiteral("请在现金流水账中查找这个业务号：找到则已经保存，不要再次收取；再次保存时，程序会先查找这笔业务。");
    return r;
}

BusinessResult BusinessWriter::save(const QDate &date, const QString &format, const Builder &build,
                                    TxMode mode)
{
    return save(date, format, [&build, mode](TxContext &tx, const DrawnNumber &number) {
        bool allOk = true;
        for (const SqlStatement &s : build(number)) {
            if (!tx.exec(s)) {
                allOk = false;
                if (tx.ended() || mode == TxMode::StopAtFirst)
                    return false;
            }
        }
        return allOk;
    }, mode);
}

SqlStatement BusinessWriter::moneyRow(const DrawnNumber &number, qint64 amountCents,
                                      const QString &type, const QString &realtyCode,
                                      const QString &cashier)
{
    return SqlStatement(moneyRowSql(),
                        {number.date, number.serial, amountCents, type, realtyCode, personName(cashier)});
}

SqlStatement BusinessWriter::logRow(const QString &user, const QString &module, const QString &text)
{
    return SqlStatement(LogRow::insertStatement(), LogRow::values(user, module, text));
}

QString BusinessWriter::personName(const QString &user)
{
    return LogRow::values(user, QString(), QString()).value(0).toString();
}

BusinessResult BusinessWriter::saveAfter(const BusinessResult &previous, const QDate &date,
                                         const QString &format, const Body &body, TxMode mode)
{
    const BusinessResult found = settle(previous);
    if (found.outcomeUnknown || !found.ok)
        return found.outcomeUnknown ? found : save(date, format, body, mode);
    // The previous business is stored: this save runs, but is rolled back when it is that
    // business again.
    m_stored = found.written;
    BusinessResult r = save(date, format, body, mode);
    m_stored = MoneyRow();
    if (m_repeated) {
        BusinessResult same = found;
        same.notice = QStringLiteral("上次保存时与服务器的连接断开，重新连接后查明：这笔业务当时已经保存，业务号%1，"
                                     "这次没有再保存。").arg(found.number.siteText());
        return same;
    }
    const QString earlier = QStringLiteral("上次保存时与服务器的连接断开的业务已经保存，业务号%1（房产%2，金额%3元）。")
                                .arg(found.number.siteText(), found.written.realtyCode,
                                     centsToYuanText(found.written.amountCents));
    if (r.ok)
        r.notice = r.notice.isEmpty() ? earlier : earlier + QLatin1Char('\n') + r.notice;
    else
        r.message = earlier + QLatin1Char('\n') + r.message;
    return r;
}
