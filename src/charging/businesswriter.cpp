#include "charging/businesswriter.h"

#include "foundation/logrow.h"

#include <QSqlQuery>

namespace {

QString lockName()
{
    return QStringLiteral("CONCAT('varnek_lsh_', MD5(DATABASE()))");
}

} // namespace

BusinessWriter::BusinessWriter(const QSqlDatabase &db) : m_db(db) {}

QString BusinessWriter::lockNameSql()
{
    return lockName();
}

TxResult BusinessWriter::run(const std::function<bool(TxContext &)> &body, TxMode mode)
{
    return TransactionRunner(m_db).run(body, mode);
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

    bool locked = false;
    result.tx = TransactionRunner(m_db).run([&](TxContext &tx) {
        // 1. The site's numbering lock, held until after COMMIT.
        if (!tx.exec(QStringLiteral("SELECT GET_LOCK(%1, ?)").arg(lockName()), {lockWaitSeconds}))
            return false;
        QSqlQuery &q = tx.query();
        if (!q.next() || q.isNull(0)) {
            tx.fail(QStringLiteral("不能取得业务流水号，请检查数据库连接后重试。"));
            return false;
        }
        if (q.value(0).toInt() != 1) {
            tx.fail(QStringLiteral("其他收费台正在保存业务，等待超时，本次业务没有保存，请重试。"));
            return false;
        }
        locked = true;
        // 2. The largest serial of the period, deleted businesses counting.
        if (!tx.exec(QStringLiteral("SELECT IFNULL(MAX(`流水号`), 0) FROM `money` "
                                    "WHERE `收取日期` BETWEEN ? AND ? LOCK IN SHARE MODE"),
                     {period.first, period.last}))
            return false;
        if (!q.next()) {
            tx.fail(QStringLiteral("不能取得业务流水号，本次业务没有保存。"));
            return false;
        }
        const int next = q.value(0).toInt() + 1;
        if (next > BusinessNumber::maxSerial) {
            tx.fail(QStringLiteral("本%1的业务已满%2笔，流水号已用完，不能再保存新业务。")
                        .arg(BusinessNumber::isMonthly(format) ? QStringLiteral("月")
                                                               : QStringLiteral("日"))
                        .arg(BusinessNumber::maxSerial));
            return false;
        }
        result.number.serial = next;
        // 3. The business itself.
        return body(tx, result.number);
    }, mode);

    if (locked && m_db.isOpen()) {
        QSqlQuery release(m_db);
        release.exec(QStringLiteral("SELECT RELEASE_LOCK(%1)").arg(lockName()));
    }
    result.ok = result.tx.ok;
    result.message = result.tx.message;
    return result;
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
    return SqlStatement(QStringLiteral("INSERT INTO `money` (`收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人`) "
                                       "VALUES (?,?,?,?,?,?)"),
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
