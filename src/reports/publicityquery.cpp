/*
 * Builds the monthly meter-fee notice as one statement over `realty`. Each chosen fee adds three
 * left joins: its uncharged amounts read in the month, all its uncharged amounts, and its latest
 * balance. It also adds two cent columns computed from them. Placeholder values are gathered in
 * the order their ? marks appear in the text: the join values first, then those of the WHERE
 * clause built by AttentionQuery::keptRowsWhere.
 */
#include "reports/publicityquery.h"

#include "connection/sqlnames.h"
#include "reports/accountviewsql.h"
#include "reports/attentionquery.h"

namespace PublicityQuery {

SqlStatement feeNames()
{
    return SqlStatement(QStringLiteral(
        "SELECT `费用名称`,`计费方式` FROM `feetype` WHERE `费用性质`='常规' AND `启用`='Y' "
        "AND `计费方式`='仪表' ORDER BY `计费方式`,`顺序`"));
}

Result build(const Request &r)
{
    Result result;
    QStringList columns{QStringLiteral("r.`房产编号`")};
    QStringList joins, keep;
    QVariantList joinValues, whereValues;
    // A half-open month: any day of a month gives its first day and the first day of the next, so
    // readings on the month's last day are still kept.
    const QDate first(r.month.year(), r.month.month(), 1);
    const QDate next = first.addMonths(1);

    // Only non-empty fees are counted, so the aliases m, u and b of each fee are numbered 0, 1, 2
    // without gaps.
    int k = 0;
    for (const QString &fee : r.fees) {
        if (fee.isEmpty())
            continue;
        const QString n = QString::number(k++);
        const QString meter = AttentionQuery::meterOf(fee, r.meterFeeMap);
        const QString sum = QStringLiteral(
            "SELECT `房产编号`,SUM(IFNULL(`费用金额`,0)+IFNULL(`附加金额`,0)) AS `amt` FROM `meterbalance` "
            "WHERE `仪表名称`=? AND `收取日期` IS NULL");
        QString month = sum + QStringLiteral(" AND `抄表日期`>=? AND `抄表日期`<?");
        joinValues << meter << first << next;
        QString cond = AccountViewSql::patternCondition(QStringLiteral("`房产编号`"), r.pattern, joinValues);
        if (!cond.isEmpty())
            month += QStringLiteral(" AND ") + cond;
        month += QStringLiteral(" GROUP BY `房产编号`");
        QString all = sum;
        joinValues << meter;
        cond = AccountViewSql::patternCondition(QStringLiteral("`房产编号`"), r.pattern, joinValues);
        if (!cond.isEmpty())
            all += QStringLiteral(" AND ") + cond;
        all += QStringLiteral(" GROUP BY `房产编号`");
        // The fee's value comes after both subqueries' values, in step with the placeholders of
        // the joins as they follow one another in the text.
        joinValues << fee;
        joins << QStringLiteral("LEFT JOIN (%1) AS m%2 ON m%2.`房产编号`=r.`房产编号`").arg(month, n)
              << QStringLiteral("LEFT JOIN (%1) AS u%2 ON u%2.`房产编号`=r.`房产编号`").arg(all, n)
              << AttentionQuery::latestBalanceJoin(n);
        // The prepayment left after every uncharged amount of the fee; a missing balance or sum
        // counts as 0.
        const QString rest = QStringLiteral("(IFNULL(b%1.`余额`,0)-IFNULL(u%1.`amt`,0))").arg(n);
        // Indexes of the two columns about to be added: column 0 is 房产编号, so the first fee gets 1
        // and 2, the second 3 and 4.
        result.moneyColumns << qint16(columns.size()) << qint16(columns.size() + 1);
        columns << QStringLiteral("m%1.`amt` AS %2").arg(n, sqlIdent(QStringLiteral("当月") + fee))
                << QStringLiteral("%1 AS %2").arg(rest, sqlIdent(QStringLiteral("扣") + fee + QStringLiteral("后预存")));
        keep << QStringLiteral("%1<?").arg(rest);
        // Converts yuan to cents, the unit of the amounts: a threshold of 50 is compared as 5000.
        whereValues << qint64(r.thresholdYuan) * 100;
    }

    QVariantList values = joinValues;
    const QString where = AttentionQuery::keptRowsWhere(r.pattern, keep, values);
    values += whereValues;
    QString sql = QStringLiteral("SELECT %1 FROM `realty` r").arg(columns.join(QLatin1Char(',')));
    if (!joins.isEmpty())
        sql += QLatin1Char(' ') + joins.join(QLatin1Char(' '));
    sql += where + QStringLiteral(" ORDER BY r.`房产编号`");
    result.statement = SqlStatement(sql, values);
    return result;
}

QString printTitle(const QDate &month, const QString &windowTitle)
{
    const QString spaces = QStringLiteral("   ");
    return spaces + month.toString(QStringLiteral("(yyyy年M月)")) + windowTitle + spaces;
}

} // namespace PublicityQuery
