#include "charging/businesswriter.h"

#include "foundation/companyschema.h"
#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "foundation/logrow.h"
#include "foundation/money.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString moneyRowSql()
{
    return QStringLiteral("INSERT INTO `money` (`收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人`) "
                          "VALUES (?,?,?,?,?,?)");
}

// A business is run this many times in all when its transaction keeps losing conflicts, with
// the transaction runner's waits between the runs.
constexpr int maxAttempts = TransactionRunner::maxAttempts;

int retryWaitMs(int next)
{
    return TransactionRunner::retryWaitMs(next);
}

// Whether a failed run may be run again whole: the transaction runner's rule (a lost deadlock or
// cluster conflict; never after a lost connection, a lock wait time-out or a refusal of the
// business itself).
bool lostAConflict(const TxResult &r)
{
    return TransactionRunner::lostAConflict(r);
}

// 128 random bits from the system's source, as 32 hexadecimal digits: a token no other run of
// any desk draws.
QString newToken()
{
    QRandomGenerator *source = QRandomGenerator::system();
    return QStringLiteral("%1%2").arg(source->generate64(), 16, 16, QLatin1Char('0'))
        .arg(source->generate64(), 16, 16, QLatin1Char('0'));
}

// A SELECT that reads a snapshot (neither FOR UPDATE nor LOCK IN SHARE MODE).
bool isPlainRead(const QString &sql)
{
    static const QRegularExpression select(QStringLiteral("^\\s*(SET\\s+STATEMENT\\s.*\\sFOR\\s+)?SELECT\\s"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression locking(QStringLiteral("\\s(FOR\\s+UPDATE|LOCK\\s+IN\\s+SHARE\\s+MODE)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return select.match(sql).hasMatch() && !locking.match(sql).hasMatch();
}

QString describe(const BusinessResult &r)
{
    const MoneyRow &m = r.written;
    const QString number = (m.isValid() ? DrawnNumber{m.date, m.serial, r.number.format} : r.number).siteText();
    QString text = QStringLiteral("业务号%1").arg(number);
    if (m.isValid())
        text += QStringLiteral("，房产%1，金额%2元").arg(m.realtyCode, centsToYuanText(m.amountCents));
    return text;
}

// The same without its number: a business found not stored left its number free, and the next
// business saved takes it.
QString describeUnnumbered(const BusinessResult &r)
{
    const MoneyRow &m = r.written;
    if (!m.isValid())
        return QStringLiteral("%1保存的业务").arg(r.savedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    return QStringLiteral("%1业务，房产%2，金额%3元").arg(m.type, m.realtyCode, centsToYuanText(m.amountCents));
}

// Who deleted a business, when and why, as the messages name it: "张三于2026-03-15 10:20删除（原因：错误收取）".
QString deletionText(const QString &by, const QDateTime &at, const QString &reason)
{
    QString text = (by.isEmpty() ? QStringLiteral("他人") : by)
                   + (at.isValid() ? QStringLiteral("于") + at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString())
                   + QStringLiteral("删除");
    if (!reason.isEmpty())
        text += QStringLiteral("（原因：%1）").arg(reason);
    return text;
}

// Whether the session is on a node of a running cluster that serves now (it has wsrep_on and
// wsrep_ready; a server without them is no node). A node that cannot serve refuses a read at
// once, but waits its causal-read time-out before it says that it cannot catch up.
bool onServingNode(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    const auto on = [&q](const char *show) {
        return q.exec(QLatin1String(show)) && q.next() && q.value(1).toString().compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
    };
    return on("SHOW VARIABLES LIKE 'wsrep_on'") && on("SHOW STATUS LIKE 'wsrep_ready'");
}

// How the save's COMMIT went wrong, as the messages about its outcome begin: a node of a
// cluster that failed the COMMIT when it lost the other nodes (1180) is no lost connection.
QString lostAtCommit(const BusinessResult &r)
{
    if (r.tx.error.nativeErrorCode().trimmed() == QLatin1String("1180"))
        return QStringLiteral("保存时这台数据库服务器与数据库集群中的其他服务器失去了联系，提交没有完成");
    if (r.tx.error.driverText() == DbWait::stoppedText())
        return QStringLiteral("保存时停止了等待服务器的答复");
    return QStringLiteral("保存时与服务器的连接断开");
}

// The message of a business that failed before its COMMIT was sent, when the connection went
// (lost, or given up because the user stopped waiting) or could not be opened again: it says
// that this business was not saved. Other failures keep their own message.
QString notSavedText(const TxResult &tx, const QString &message)
{
    const QString notSaved = QStringLiteral("这次的业务没有保存，数据没有改变。");
    if (tx.error.driverText() == DbWait::stoppedText())
        return QStringLiteral("已停止等待数据库服务器的答复，与它的连接已断开，") + notSaved;
    if (tx.kind == SqlErrorKind::ConnectionLost)
        return QStringLiteral("与服务器的连接已断开，") + notSaved;
    if (tx.kind == SqlErrorKind::CannotConnect) {
        QString why = sqlErrorText(tx.error);
        if (why.endsWith(QStringLiteral("。")))
            why.chop(1);
        return QStringLiteral("与服务器的连接已断开，重新连接没有成功（%1），").arg(why) + notSaved;
    }
    return message;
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

TxResult BusinessWriter::run(const std::function<bool(TxContext &)> &body, TxMode mode)
{
    TransactionRunner runner(m_db);
    runner.setReadCommitted(true);
    return runner.runAgainOnConflict(body, mode);
}

int BusinessWriter::draw(TxContext &tx, const QDate &date, const QString &format, DrawFailure *failure,
                         ServerIdentity *where)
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
    //    other number format, or a program that did not keep the row): at READ COMMITTED every
    //    plain read sees what was committed when it began, after the wait at the row; at
    //    REPEATABLE READ (a server that logs statements) this is the transaction's first plain
    //    read (the guard reads with locking reads only there), so its snapshot is taken now.
    //    The same read says which server and session the business is saved on.
    if (!tx.exec(QStringLiteral("SELECT IFNULL(MAX(`流水号`), 0), %1 FROM `money` WHERE `收取日期` BETWEEN ? AND ?")
                     .arg(ServerIdentity::selectList()),
                 {period.first, period.last}))
        return 0;
    if (!q.next()) {
        tx.fail(QStringLiteral("不能取得业务流水号，本次业务没有保存。"));
        return 0;
    }
    QVariantList identity;
    for (int i = 1; i <= ServerIdentity::columnCount; ++i)
        identity << q.value(i);
    *where = ServerIdentity::fromValues(identity);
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

BusinessResult BusinessWriter::save(const QDate &date, const QString &format, const Body &guard,
                                    const Body &body, TxMode mode)
{
    BusinessResult result;
    result.number.date = date;
    result.number.format = format;
    result.savedAt = QDateTime::currentDateTime();
    const BusinessNumber::Period period = BusinessNumber::periodOf(date, format);
    if (!period.isValid()) {
        result.message = QStringLiteral("工作日期无效，不能保存业务。");
        result.tx.kind = SqlErrorKind::Other;
        result.tx.message = result.message;
        return result;
    }

    const DbWait::Scope waiting(saveWaitName());
    MoneyRow written;
    DrawFailure drawFailure = DrawFailure::None;
    for (int attempt = 1;; ++attempt) {
        // Nothing of an attempt that was rolled back is kept: its number, its money row, its token.
        written = MoneyRow();
        drawFailure = DrawFailure::None;
        result.number.serial = 0;
        result.server = ServerIdentity();
        result.token = newToken();
        result.tokenKept = true;
        result.attempts = attempt;
        bool drawn = false;
        bool guarding = false;
        // At READ COMMITTED: the guard's locking reads lock the rows they read and nothing
        // beside them (no gap, no next property's row), so a business waits for no save of
        // another property and two businesses never deadlock over a gap both locked.
        TransactionRunner runner(m_db);
        runner.setReadCommitted(true);
        result.tx = runner.run([&](TxContext &tx) {
            const QString moneySql = moneyRowSql();
            tx.setObserver([&, moneySql](const QString &sql, const QVariantList &v) {
                if (sql == moneySql && v.size() == 6)
                    written = MoneyRow{v.at(0).toDate(), v.at(1).toInt(), v.at(2).toLongLong(),
                                       v.at(3).toString(), v.at(4).toString(), v.at(5).toString()};
                else if (drawn && sql.contains(QLatin1String("realtyguard"), Qt::CaseInsensitive))
                    // A property awaited while the numbering row is held holds every desk.
                    tx.fail(QStringLiteral("程序错误：业务在取得业务号之后才锁定房产，本次业务没有保存。"));
                else if (guarding && !tx.readCommitted() && isPlainRead(sql))
                    // At REPEATABLE READ its snapshot would be older than the numbering row's
                    // wait: the draw could miss a business committed meanwhile.
                    tx.fail(QStringLiteral("程序错误：业务在取得业务号之前做了不加锁的查询，本次业务没有保存。"));
            });
            guarding = true;
            const bool guarded = !guard || (guard(tx, DrawnNumber{date, 0, format}) && !tx.failed());
            guarding = false;
            if (!guarded)
                return false;
            const int serial = draw(tx, date, format, &drawFailure, &result.server);
            if (serial <= 0)
                return false;
            drawn = true;
            result.number.serial = serial;
            // What only this run writes: the look-up after a lost COMMIT answer reads it.
            if (!tx.exec(QStringLiteral("INSERT INTO `businesstoken` (`标记`, `收取日期`, `流水号`) VALUES (?, ?, ?)"),
                         {result.token, date, serial}))
                return false;
            return body(tx, result.number);
        }, mode);
        const bool again = lostAConflict(result.tx) || drawFailure == DrawFailure::RowCreatedMeanwhile;
        // The pause between two runs is part of the save the cashier waits for.
        if (!again || attempt == maxAttempts || !DbWait::pause(retryWaitMs(attempt + 1)))
            break;
    }

    result.ok = result.tx.ok;
    result.message = result.tx.message;
    if (drawFailure == DrawFailure::WaitedTooLong)
        result.message = QStringLiteral("其他收费台正在保存业务，等待超时，本次业务没有保存，请重试。");
    else if (!result.ok && !result.tx.outcomeUnknown)
        result.message = notSavedText(result.tx, result.message);
    result.written = written;
    if (result.tx.outcomeUnknown)
        return settle(result);
    return result;
}

BusinessResult BusinessWriter::save(const QDate &date, const QString &format, const Body &body, TxMode mode)
{
    return save(date, format, Body(), body, mode);
}

bool BusinessWriter::tokenCanTell(const BusinessResult &r, QString *why)
{
    static const QRegularExpression tokenForm(QStringLiteral("^[0-9a-f]{32}$"));
    QString reason;
    if (r.token.isEmpty())
        reason = QStringLiteral("本收费台没有记下这笔业务的保存标记。");
    else if (!tokenForm.match(r.token).hasMatch())
        reason = QStringLiteral("本收费台记下的保存标记不完整。");
    else if (!r.number.date.isValid() || r.number.serial <= 0)
        reason = QStringLiteral("本收费台没有记下这笔业务的业务号。");
    if (why)
        *why = reason;
    return reason.isEmpty();
}

namespace {

// Where the cashier finds a business in the cash journal, which shows its date and serial in
// columns of their own, and its number as the messages give it.
QString journalPlace(const DrawnNumber &n)
{
    if (!n.date.isValid() || n.serial <= 0)
        return QStringLiteral("请在现金流水账中查找这笔业务");
    return QStringLiteral("请在现金流水账中查找日期为%1、流水号为%2的业务（业务号%3）")
        .arg(n.date.toString(QStringLiteral("yyyy-MM-dd")))
        .arg(n.serial)
        .arg(n.siteText());
}

QString checkTheJournal(const BusinessResult &r)
{
    const DrawnNumber n = r.written.isValid() ? DrawnNumber{r.written.date, r.written.serial, r.number.format} : r.number;
    return journalPlace(n)
           + QStringLiteral("，并核对房产和金额：是这笔业务则已经保存，不要再次收取"
                            "（公司的数据保存在数据库集群中时，可以退出后登录集群中的另一台服务器再查找）。");
}

// The business's token written as abandoned: the key of the business's own token row, with no
// number (流水号 0 is never a business's). Committed, it keeps the business's transaction from
// ever committing: on one server the write waits for that transaction's row and fails on the key
// once it committed; on a cluster certification lets only one of the two in.
QString abandonedTokenSql()
{
    return QStringLiteral("INSERT INTO `businesstoken` (`标记`, `收取日期`, `流水号`) VALUES (?, ?, 0)");
}

// For a business without a token: its numbering period's row, which the business changed in its
// transaction, changed once more (the next draw sets it right again). It meets the business's
// transaction as the token does, but says nothing of it: the money row is read afterwards.
QString periodFenceSql()
{
    return QStringLiteral("INSERT INTO `numbering` (`起始日期`, `按月`, `流水号`) VALUES (?, ?, 0) "
                          "ON DUPLICATE KEY UPDATE `流水号` = `流水号` + 1");
}

// The token's row and the state of its money row (a deletion under way is awaited).
QString tokenRowSql()
{
    return QStringLiteral("SELECT t.`收取日期`, t.`流水号`, m.`删除时间`, m.`删除人`, m.`删除原因` "
                          "FROM `businesstoken` t LEFT JOIN `money` m "
                          "ON m.`收取日期` = t.`收取日期` AND m.`流水号` = t.`流水号` "
                          "WHERE t.`标记` = ? LOCK IN SHARE MODE");
}

// Whether a failed step of a look-up or a fence is made again (later, on a new session when
// needed): a session lost, the old transaction still holding its rows, a conflict, or a node of a
// cluster that cannot serve now or has not yet applied what was committed before.
bool tryAgainAfter(const QSqlError &e)
{
    const SqlErrorKind kind = sqlErrorKind(e);
    return kind == SqlErrorKind::ConnectionLost || kind == SqlErrorKind::Deadlock || kind == SqlErrorKind::NodeUnavailable;
}

} // namespace

BusinessWriter::Fence BusinessWriter::fence(const BusinessResult &r, bool byToken, QString *why, bool anyServer)
{
    Fence out;
    const int waitFor = qMax(1, lookupReadSeconds);
    const auto attempt = [&](QSqlDatabase &db, QString *failed) {
        QSqlQuery q(db);
        const QString lockWait = QStringLiteral("SET STATEMENT innodb_lock_wait_timeout = %1 FOR ").arg(waitFor);
        bool written = false;
        if (byToken) {
            written = execBound(q, lockWait + abandonedTokenSql(), {r.token, r.number.date});
        } else {
            const BusinessNumber::Period period = BusinessNumber::periodOf(r.number.date, r.number.format);
            written = execBound(q, lockWait + periodFenceSql(),
                                {period.first, BusinessNumber::isMonthly(r.number.format) ? 1 : 0});
        }
        if (written) {
            out.what = Fence::Written;
            return Round::Done;
        }
        QSqlError e = q.lastError();
        if (byToken && sqlErrorKind(e) == SqlErrorKind::Duplicate) {
            // The token is there: the business's own row, or written as abandoned before.
            QSqlQuery t(db);
            if (execBound(t, lockWait + tokenRowSql(), {r.token})) {
                if (!t.next())
                    return Round::Again;   // removed meanwhile (a clean-up): tried once more
                out.what = Fence::Found;
                out.number = DrawnNumber{t.value(0).toDate(), t.value(1).toInt(), r.number.format};
                out.deleted = !t.value(2).isNull();
                if (out.deleted)
                    out.deletedText = deletionText(t.value(3).toString(), t.value(2).toDateTime(), t.value(4).toString());
                return Round::Done;
            }
            e = t.lastError();
        }
        *failed = QStringLiteral("查找失败：") + sqlLookupErrorText(e);
        return tryAgainAfter(e) ? Round::Again : Round::Fail;
    };
    if (!inRounds(m_db, lookupSeconds, anyServer ? QString() : r.server.data, why, attempt, &out.otherData))
        out.what = Fence::Unknown;
    return out;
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
    r.unknownWhy.clear();
    const DbWait::Scope waiting(QStringLiteral("查找%1是否已经保存").arg(describe(r)));
    QString why;
    if (tokenCanTell(r, &why)) {
        // Never a read that finds nothing: while the old transaction may still commit (its COMMIT
        // on its way, waiting for certification, held back by a cluster's flow control) absence
        // proves nothing. The token written as abandoned settles it: found, the business is
        // stored; committed, it never will be.
        const Fence f = fence(r, true, &why);
        if (f.what != Fence::Unknown) {
            r.lookedUp = true;
            r.outcomeUnknown = false;
            if (f.what == Fence::Found && f.number.serial > 0) {
                r.ok = true;
                r.message.clear();
                r.number.date = f.number.date;
                r.number.serial = f.number.serial;
                r.deleted = f.deleted;
                r.deletedText = f.deletedText;
                if (r.deleted) {
                    // Stored, and deleted since: it counts no more, and the business at hand
                    // is not saved.
                    r.ok = false;
                    r.message = QStringLiteral("%1，随后查明：本次业务当时已经保存，业务号%2，但随后已被%3，不再计入。"
                                               "这笔业务现在没有保存：仍要收取，请再次保存，否则请放弃。")
                                    .arg(lostAtCommit(r), r.number.siteText(), r.deletedText);
                } else {
                    r.notice = QStringLiteral("%1，随后查明：本次业务已经保存，业务号%2。").arg(lostAtCommit(r), r.number.siteText());
                }
            } else {
                r.message = QStringLiteral("%1，随后查明：本次业务没有保存，数据没有改变，可以重新保存。").arg(lostAtCommit(r));
            }
            return r;
        }
        r.otherServer = f.otherData;
    }
    r.unknownWhy = why;
    r.message = QStringLiteral("%1，无法确定本次业务是否已经保存（%2）：").arg(lostAtCommit(r), describe(r)) + why
                + checkTheJournal(r);
    return r;
}

BusinessResult BusinessWriter::settleWithoutKeptToken(const BusinessResult &in, bool byToken, const QString &notByToken)
{
    BusinessResult r = in;
    r.ok = false;
    r.lookedUp = false;
    r.outcomeUnknown = true;
    r.notice.clear();
    r.unknownWhy.clear();
    const MoneyRow m = r.written;
    QString why;
    const auto unknown = [&](const QString &because) {
        r.unknownWhy = notByToken + because;
        r.message = QStringLiteral("%1，无法确定本次业务是否已经保存（%2）：").arg(lostAtCommit(r), describe(r)) + r.unknownWhy
                    + checkTheJournal(r);
        return r;
    };
    if (!m.isValid() || !BusinessNumber::periodOf(m.date, r.number.format).isValid())
        return unknown(QStringLiteral("本收费台也没有记下它的业务号、房产和金额，不能按业务号核对。"));
    const DbWait::Scope waiting(QStringLiteral("查找%1是否已经保存").arg(describe(r)));
    // First a write that keeps its transaction from committing from now on (its token, else its
    // numbering row): until that has committed, what the money row shows may still change.
    BusinessResult fenced = r;
    fenced.number.date = m.date;
    fenced.number.serial = m.serial;
    const Fence f = fence(fenced, byToken, &why);
    if (f.what == Fence::Unknown) {
        r.otherServer = f.otherData;
        return unknown(why);
    }
    if (f.what == Fence::Found && f.number.serial > 0) {
        // Its own token: stored.
        r.lookedUp = true;
        r.outcomeUnknown = false;
        r.ok = !f.deleted;
        r.number.date = f.number.date;
        r.number.serial = f.number.serial;
        r.deleted = f.deleted;
        r.deletedText = f.deletedText;
        r.message.clear();
        if (!r.deleted)
            r.notice = QStringLiteral("%1，随后查明：本次业务已经保存，业务号%2。").arg(lostAtCommit(r), r.number.siteText());
        return r;
    }
    // Nothing can change it any more: its money row tells, unless what is found could be another
    // business of the same login under the number its rollback freed.
    // The money row of its number (one business a number), and the first day the site still
    // holds businesses of: a number missing on a day that was cleared away tells nothing.
    const SqlStatement read(QStringLiteral("SELECT m.`流水号`, m.`金额`, m.`业务类型`, m.`房产编号`, m.`收取人`, "
                                           "m.`删除时间`, (SELECT MIN(`收取日期`) FROM `money`) "
                                           "FROM (SELECT 1) AS `one` LEFT JOIN `money` m "
                                           "ON m.`收取日期` = ? AND m.`流水号` = ?"),
                            {m.date, m.serial});
    QSqlQuery q(m_db);
    QString failed;
    if (!lookUp(m_db, read, &q, &failed, lookupSeconds, lookupReadSeconds, r.server.data) || !q.next())
        return unknown(failed);
    r.fenced = true;
    const DrawnNumber number{m.date, m.serial, r.number.format};
    const bool found = !q.value(0).isNull();
    const QDate first = q.value(6).toDate();
    if (found && q.value(1).toLongLong() == m.amountCents && q.value(2).toString() == m.type
        && q.value(3).toString() == m.realtyCode && q.value(4).toString() == m.cashier) {
        return unknown(QStringLiteral("按业务号%1查到类型、房产、金额和收费员都与它相同的一笔业务%2，但那也可能是同一用户在"
                                      "另一收费台用这个业务号保存的另一笔业务（这笔业务没有保存时，它的业务号会空出来），"
                                      "所以不能据此断定它已经保存。")
                           .arg(number.siteText(), q.value(5).isNull() ? QString() : QStringLiteral("（后来已被删除）")));
    }
    if (!found && !(first.isValid() && first <= m.date))
        return unknown(QStringLiteral("那一天及以前的业务都已不在数据库中（可能已经清理），不能按业务号核对。"));
    r.lookedUp = true;
    r.outcomeUnknown = false;
    r.fenced = false;
    r.message.clear();
    r.notice = notByToken
               + (found ? QStringLiteral("按它当时的业务号查到的是另一笔业务（%1业务，房产%2，金额%3元），所以它没有保存。")
                              .arg(q.value(2).toString(), q.value(3).toString(), centsToYuanText(q.value(1).toLongLong()))
                        : QStringLiteral("那一天没有它当时的业务号，所以它没有保存。"));
    return r;
}

BusinessResult BusinessWriter::settleEarlier(const BusinessResult &earlier)
{
    QString notByToken;
    const bool byToken = tokenCanTell(earlier, &notByToken);
    // A token the site keeps while the desk keeps the business settles it by itself. One kept by
    // an earlier version may have been removed after 40 days (those versions removed old
    // tokens): it still keeps the transaction from committing, but its absence proves nothing.
    if (byToken && !earlier.tokenKept)
        notByToken = QStringLiteral("这笔业务是本程序以前的版本记下的，它的保存标记可能已被清除，");
    const bool kept = byToken && earlier.tokenKept;
    BusinessResult r = kept ? settle(earlier) : settleWithoutKeptToken(earlier, byToken, notByToken);
    r.earlierStored = false;
    if (r.outcomeUnknown) {
        r.message = QStringLiteral("上次保存的业务仍然无法确定是否已经保存。\n") + r.message;
        return r;
    }
    const bool byMoneyRow = !kept && !r.ok && !r.deleted;
    const QString how = byMoneyRow ? QStringLiteral("：") + r.notice : QString();
    if (r.deleted) {
        r.ok = true;
        r.earlierStored = true;
        r.message.clear();
        r.notice = QStringLiteral("上次保存时没有得到服务器答复的业务，查明当时已经保存（%1），但后来已被%2，不再计入。")
                       .arg(describe(r), r.deletedText);
        return r;
    }
    if (r.ok) {
        r.earlierStored = true;
        r.notice = QStringLiteral("上次保存时没有得到服务器答复的业务，查明已经保存（%1）。").arg(describe(r));
        return r;
    }
    r.message.clear();
    r.notice = QStringLiteral("上次保存时没有得到服务器答复的那笔%1，查明没有保存").arg(describeUnnumbered(r)) + how
               + (byMoneyRow ? QString() : QStringLiteral("。"));
    return r;
}

BusinessResult BusinessWriter::releaseHere(const BusinessResult &earlier)
{
    BusinessResult r = earlier;
    r.ok = false;
    r.lookedUp = false;
    r.outcomeUnknown = true;
    r.earlierStored = false;
    r.notice.clear();
    r.message.clear();
    QString why;
    const bool byToken = tokenCanTell(earlier, &why);
    if (!byToken && (!earlier.written.isValid() || !BusinessNumber::periodOf(earlier.written.date, earlier.number.format).isValid())) {
        // Nothing to write: released as it is.
        r.outcomeUnknown = false;
        r.lookedUp = true;
        return r;
    }
    const DbWait::Scope waiting(QStringLiteral("释放%1").arg(describe(r)));
    BusinessResult fenced = r;
    if (!byToken) {
        fenced.number.date = earlier.written.date;
        fenced.number.serial = earlier.written.serial;
    }
    const Fence f = fence(fenced, byToken, &why, true);
    if (f.what == Fence::Unknown) {
        r.unknownWhy = why;
        r.message = QStringLiteral("没能在现在的服务器上作废它的保存标记（%1），它仍然留在未查明的业务中。").arg(why);
        return r;
    }
    r.outcomeUnknown = false;
    r.lookedUp = true;
    if (f.what == Fence::Found && f.number.serial > 0) {
        r.number.date = f.number.date;
        r.number.serial = f.number.serial;
        r.deleted = f.deleted;
        r.deletedText = f.deletedText;
        r.ok = true;
        r.earlierStored = true;
        r.notice = r.deleted ? QStringLiteral("上次保存时没有得到服务器答复的业务，查明当时已经保存（%1），但后来已被%2，不再计入。")
                                   .arg(describe(r), r.deletedText)
                             : QStringLiteral("上次保存时没有得到服务器答复的业务，查明已经保存（%1）。").arg(describe(r));
    }
    return r;
}

bool BusinessWriter::tokenFound(const BusinessResult &earlier, bool *found, QString *why)
{
    *found = false;
    if (!tokenCanTell(earlier, why))
        return false;
    QSqlQuery q(m_db);
    if (!lookUp(m_db, SqlStatement(tokenRowSql(), {earlier.token}), &q, why, lookupSeconds, lookupReadSeconds))
        return false;
    *found = q.next();
    return true;
}

BusinessWriter::LookupHook &BusinessWriter::lookupHook()
{
    static LookupHook hook;
    return hook;
}

bool BusinessWriter::inRounds(QSqlDatabase db, int seconds, const QString &savedData, QString *why,
                              const std::function<Round(QSqlDatabase &db, QString *why)> &attempt, bool *otherData)
{
    QElapsedTimer time;
    time.start();
    const qint64 limitMs = qint64(qMax(1, seconds)) * 1000;
    int refused = 0;
    for (int round = 1;; ++round) {
        if (DbWait::stopped()) {
            *why = QStringLiteral("已停止等待。");
            return false;
        }
        // The session is gone (or was lost again): a new one, quietly (the caller tells the user).
        QSqlError error;
        if (DbSession::ensureQuietly(db, &error) == DbSession::Check::Lost) {
            *why = QStringLiteral("重新连接服务器失败。");
            // No server answers at all: a few more tries for one that is starting again, not the
            // whole time. A new session lost during its first statements is tried until the end.
            if (sqlErrorKind(error) == SqlErrorKind::CannotConnect)
                ++refused;
            if (refused >= 3 || time.elapsed() >= limitMs)
                return false;
            if (!DbWait::pause(refused > 0 ? 1000 : 200)) {
                *why = QStringLiteral("已停止等待。");
                return false;
            }
            continue;
        }
        // Only the data the business was saved into answers: not a copy of the site restored on
        // another server under the same name, nor a server that cannot be told from such a copy.
        if (!savedData.isEmpty()) {
            QSqlError identityError;
            const ServerIdentity here = ServerIdentity::read(db, &identityError);
            if (here.isValid()) {
                const ServerIdentity::DataMatch match = ServerIdentity::matchData(savedData, here.data);
                if (otherData)
                    *otherData = match != ServerIdentity::DataMatch::Same;
                if (match == ServerIdentity::DataMatch::Other) {
                    *why = QStringLiteral("现在连接的%1上的小区数据不是它保存时的那一份（可能是小区数据的备份或副本，"
                                          "或者服务器已经迁移），在这里查到的不能作数，请连接它保存时的服务器再查找。")
                               .arg(here.describe());
                    return false;
                }
                if (match == ServerIdentity::DataMatch::Unsure) {
                    *why = QStringLiteral("不能确认现在连接的%1就是它保存时的那台服务器（本收费台记下它时没有记下服务器的唯一标识），"
                                          "在这里查到的不能作数。")
                               .arg(here.describe());
                    return false;
                }
            }
        }
        if (lookupHook())
            lookupHook()(round, db);
        // On a node of a cluster the step first waits until the node has applied everything the
        // cluster committed before (at most the cluster's causal-read time-out). That wait is a
        // statement of its own: a prepared read with it waits once when it is prepared and again
        // when it runs.
        QSqlQuery caughtUp(db);
        Round done = Round::Fail;
        if (onServingNode(db) && !caughtUp.exec(QStringLiteral("SET STATEMENT wsrep_sync_wait = 1 FOR SELECT 1"))) {
            *why = QStringLiteral("查找失败：") + sqlLookupErrorText(caughtUp.lastError());
            done = tryAgainAfter(caughtUp.lastError()) ? Round::Again : Round::Fail;
        } else {
            done = attempt(db, why);
        }
        if (done == Round::Done)
            return true;
        if (done == Round::Fail || time.elapsed() + 500 >= limitMs)
            return false;
        if (!DbWait::pause(qMin(1000, 100 * round))) {
            *why = QStringLiteral("已停止等待。");
            return false;
        }
    }
}

bool BusinessWriter::lookUp(QSqlDatabase db, const SqlStatement &read, QSqlQuery *query, QString *why, int seconds,
                            int readWaitSeconds, const QString &savedData)
{
    QElapsedTimer time;
    time.start();
    const qint64 limitMs = qint64(qMax(1, seconds)) * 1000;
    return inRounds(db, seconds, savedData, why, [&](QSqlDatabase &session, QString *failed) {
        // Each read waits for the old transaction's rows a while (they stay locked until the
        // server has committed or rolled it back); the look-up reads again until its time is up.
        const int wait = int(qBound<qint64>(1, (limitMs - time.elapsed()) / 1000, qMax(1, readWaitSeconds)));
        QSqlQuery q(session);
        if (execBound(q, QStringLiteral("SET STATEMENT innodb_lock_wait_timeout = %1 FOR ").arg(wait) + read.sql, read.values)) {
            *query = q;
            return Round::Done;
        }
        *failed = QStringLiteral("查找失败：") + sqlLookupErrorText(q.lastError());
        return tryAgainAfter(q.lastError()) ? Round::Again : Round::Fail;
    });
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
