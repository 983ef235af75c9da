#include "admin/cleardataplan.h"

#include "foundation/logrow.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

const QString Module = QStringLiteral("清理数据");

} // namespace

namespace ClearData {

QList<Step> deletions(Kind kind, const QString &database, const QDate &date)
{
    auto table = [&database](const char *name) { return sqlIdent(database, QLatin1String(name)); };
    QList<Step> steps;
    auto add = [&steps](const QString &sql, const QVariantList &values, int progress) {
        Step s;
        s.statement = SqlStatement(sql, values);
        s.progress = progress;
        steps << s;
    };

    switch (kind) {
    case Kind::All: {
        const char *tables[] = {"deposit", "feelist", "money", "businesstoken", "meterbalance", "meter", "precharge",
                                "customer", "realty"};
        for (const char *t : tables)
            add(QStringLiteral("DELETE FROM ") + table(t), {}, 0);
        steps.last().progress = 60;
        break;
    }
    case Kind::Part:
        add(QStringLiteral("DELETE FROM %1 WHERE `退还日期` IS NOT NULL AND `退还日期`<=?").arg(table("deposit")),
            {date}, 15);
        // Each fee of a property keeps every row of its latest charge.
        add(QStringLiteral("DELETE f FROM %1 AS f JOIN (SELECT `房产编号`,`费用名称`,MAX(`收取日期`) AS `最近`"
                           " FROM %1 WHERE `收取日期` IS NOT NULL GROUP BY `房产编号`,`费用名称`) AS g"
                           " ON f.`房产编号`=g.`房产编号` AND f.`费用名称`=g.`费用名称`"
                           " WHERE f.`收取日期`<g.`最近` AND f.`收取日期`<=?")
                .arg(table("feelist")),
            {date}, 35);
        // Each meter keeps its latest charged reading; uncharged readings (收取日期 NULL) stay.
        add(QStringLiteral("DELETE b FROM %1 AS b JOIN (SELECT `房产编号`,`仪表名称`,`安装位置`,MAX(`收取日期`) AS `最近`"
                           " FROM %1 WHERE `收取日期` IS NOT NULL GROUP BY `房产编号`,`仪表名称`,`安装位置`) AS g"
                           " ON b.`房产编号`=g.`房产编号` AND b.`仪表名称`=g.`仪表名称` AND b.`安装位置`=g.`安装位置`"
                           " WHERE b.`收取日期`<g.`最近` AND b.`收取日期`<=?")
                .arg(table("meterbalance")),
            {date}, 55);
        // Each prepaid fee keeps all rows of its latest date on or before the chosen day (the
        // balance) and everything after it.
        add(QStringLiteral("DELETE p FROM %1 AS p JOIN (SELECT `房产编号`,`费用名称`,MAX(`收取日期`) AS `最近`"
                           " FROM %1 WHERE `收取日期`<=? GROUP BY `房产编号`,`费用名称`) AS g"
                           " ON p.`房产编号`=g.`房产编号` AND p.`费用名称`=g.`费用名称`"
                           " WHERE p.`收取日期`<g.`最近`")
                .arg(table("precharge")),
            {date}, 70);
        add(QStringLiteral("DELETE FROM %1 WHERE `收取日期`<=?").arg(table("money")), {date}, 80);
        // The tokens of the businesses that went (BusinessWriter looks a business up by its token).
        add(QStringLiteral("DELETE FROM %1 WHERE `收取日期`<=?").arg(table("businesstoken")), {date}, 0);
        break;
    case Kind::Log:
        // Up to 23:59:59 of the chosen day: everything before the next midnight.
        add(QStringLiteral("DELETE FROM %1 WHERE `日期`<?").arg(table("log")),
            {QDateTime(date.addDays(1), QTime(0, 0))}, 50);
        break;
    }
    return steps;
}

QString logText(Kind kind, const QDate &date)
{
    const QString d = date.toString(QStringLiteral("yyyy-MM-dd"));
    switch (kind) {
    case Kind::All:
        return QStringLiteral("删除所有数据");
    case Kind::Part:
        return QStringLiteral("删除") + d + QStringLiteral("以前数据");
    case Kind::Log:
        return QStringLiteral("删除") + d + QStringLiteral("以前日志");
    }
    return QString();
}

int progressAfterLog(Kind kind)
{
    return kind == Kind::Part ? 85 : 70;
}

QDate defaultDate(const QDate &today)
{
    return QDate(today.year() - 3, 12, 31);
}

Result run(Kind kind, const QString &database, const QDate &date, const QString &user,
           const std::function<void(int)> &progress)
{
    Result result;
    if (database.isEmpty()) {
        result.error = QStringLiteral("目前尚没有选择小区，无法清理数据！");
        return result;
    }
    QSqlDatabase db = QSqlDatabase::database();
    if (!db.isOpen()) {
        result.error = QStringLiteral("数据库连接没有打开，清理中止！");
        return result;
    }
    // One transaction: every deletion and the log row, or nothing. An ordinary failure lets
    // the other deletions still run (the error reported is the first one's); a lost connection
    // or a deadlock ends it at once, and nothing runs after it.
    const QList<Step> steps = deletions(kind, database, date);
    const TxResult r = TransactionRunner(db).runAgainOnConflict([&](TxContext &tx) {
        for (const Step &step : steps) {
            if (!tx.exec(step.statement) && tx.ended())
                return false;
            if (progress && step.progress > 0)
                progress(step.progress);
        }
        if (tx.failed())
            return false;
        if (!LogRow::write(tx, database, user, Module, logText(kind, date)))
            return false;
        if (progress)
            progress(progressAfterLog(kind));
        if (progress)
            progress(90);
        return true;
    }, TxMode::RunOn);
    if (r.ok) {
        if (progress)
            progress(100);
        result.ok = true;
        return result;
    }
    result.error = r.message.isEmpty() ? QStringLiteral("清理数据失败，已全部撤销。") : r.message;
    if (!r.connectionLost() && !result.error.contains(QStringLiteral("撤销")))
        result.error += QStringLiteral("（已全部撤销）");
    return result;
}

} // namespace ClearData
