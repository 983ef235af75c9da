#include "reports/attentionquery.h"

#include "foundation/sqlnames.h"
#include "reports/accountviewsql.h"
#include "reports/latestrow.h"

namespace AttentionQuery {

QString meterOf(const QString &fee, const QMap<QString, QString> &meterFeeMap)
{
    for (auto it = meterFeeMap.constBegin(); it != meterFeeMap.constEnd(); ++it)
        if (it.value() == fee)
            return it.key();
    return QString();
}

bool isSingleMeter(const QStringList &fees, const QMap<QString, QString> &meterFeeMap)
{
    return fees.size() == 1 && !fees.first().isEmpty() && !meterOf(fees.first(), meterFeeMap).isEmpty();
}

QString latestBalanceJoin(const QString &n)
{
    return QStringLiteral("LEFT JOIN (%1) AS b%2 ON b%2.`房产编号`=r.`房产编号`")
        .arg(latestValueSql(QStringLiteral("precharge"), {QStringLiteral("房产编号")}, QStringLiteral("余额"),
                            QStringLiteral("余额"), QStringLiteral("SIGNED"), QStringLiteral("`费用名称`=?")),
             n);
}

QString keptRowsWhere(const QString &pattern, const QStringList &keep, QVariantList &values)
{
    QStringList where;
    const QString cond = AccountViewSql::patternCondition(QStringLiteral("r.`房产编号`"), pattern, values);
    if (!cond.isEmpty())
        where << cond;
    if (keep.isEmpty())
        where << QStringLiteral("0=1");
    else
        where << QStringLiteral("(") + keep.join(QStringLiteral(") OR (")) + QStringLiteral(")");
    return QStringLiteral(" WHERE (") + where.join(QStringLiteral(") AND (")) + QStringLiteral(")");
}

Result build(const Request &r)
{
    Result result;
    QStringList columns{QStringLiteral("r.`房产编号`"), QStringLiteral("c.`客户姓名`"),
                        QStringLiteral("c.`电话号码`"), QStringLiteral("c.`备用电话`")};
    QVariantList columnValues, joinValues, whereValues;
    QStringList joins, keep;
    const bool single = isSingleMeter(r.fees, r.meterFeeMap);

    int k = 0;
    for (const QString &fee : r.fees) {
        if (fee.isEmpty())
            continue;
        const QString meter = meterOf(fee, r.meterFeeMap);
        const QString n = QString::number(k++);
        if (!meter.isEmpty()) {
            // Uncharged meter amounts read up to the end date, and the current balance.
            QString uncharged = QStringLiteral(
                "SELECT `房产编号`,SUM(IFNULL(`费用金额`,0)+IFNULL(`附加金额`,0)) AS `amt` FROM `meterbalance` "
                "WHERE `仪表名称`=? AND `收取日期` IS NULL AND `抄表日期`<=?");
            joinValues << meter << r.endDate;
            const QString cond = AccountViewSql::patternCondition(QStringLiteral("`房产编号`"), r.pattern, joinValues);
            if (!cond.isEmpty())
                uncharged += QStringLiteral(" AND ") + cond;
            uncharged += QStringLiteral(" GROUP BY `房产编号`");
            joins << QStringLiteral("LEFT JOIN (%1) AS u%2 ON u%2.`房产编号`=r.`房产编号`").arg(uncharged, n);
            joinValues << fee;
            joins << latestBalanceJoin(n);
            const QString rest = QStringLiteral("(IFNULL(b%1.`余额`,0)-IFNULL(u%1.`amt`,0))").arg(n);
            if (single) {
                result.moneyColumns << qint16(columns.size()) << qint16(columns.size() + 1)
                                    << qint16(columns.size() + 2);
                columns << QStringLiteral("u%1.`amt` AS %2").arg(n, sqlIdent(fee))
                        << QStringLiteral("b%1.`余额` AS `预存`").arg(n)
                        << QStringLiteral("%1 AS `扣后预存`").arg(rest);
                keep << QStringLiteral("%1<?").arg(rest);
                whereValues << qint64(r.thresholdYuan) * 100;
            } else {
                result.moneyColumns << qint16(columns.size());
                columns << QStringLiteral("%1 AS %2").arg(rest, sqlIdent(QStringLiteral("预存") + fee));
                keep << QStringLiteral("%1<0").arg(rest);
            }
        } else {
            // The latest charge of the fee, and whether the property's type has a rate for it.
            QString where = QStringLiteral("`费用名称`=?");
            joinValues << fee;
            const QString cond = AccountViewSql::patternCondition(QStringLiteral("`房产编号`"), r.pattern, joinValues);
            if (!cond.isEmpty())
                where += QStringLiteral(" AND ") + cond;
            joins << QStringLiteral("LEFT JOIN (%1) AS l%2 ON l%2.`房产编号`=r.`房产编号`")
                         .arg(latestValueSql(QStringLiteral("feelist"), {QStringLiteral("房产编号")},
                                             QStringLiteral("计费日期"), QStringLiteral("计费日期"),
                                             QStringLiteral("DATE"), where), n);
            joinValues << fee;
            joins << QStringLiteral("LEFT JOIN (SELECT DISTINCT `房产类型` FROM `feerate` WHERE `费用名称`=?) AS t%1 "
                                    "ON t%1.`房产类型`=r.`房产类型`").arg(n);
            result.centredColumns << qint16(columns.size());
            columns << QStringLiteral("CASE WHEN l%1.`房产编号` IS NULL THEN IF(t%1.`房产类型` IS NULL,'--','无记录') "
                                      "WHEN l%1.`计费日期`<? THEN DATE_FORMAT(l%1.`计费日期`,'%Y-%m-%d') "
                                      "ELSE '' END AS %2").arg(n, sqlIdent(fee));
            columnValues << r.endDate;
            keep << QStringLiteral("(l%1.`房产编号` IS NULL AND t%1.`房产类型` IS NOT NULL) "
                                   "OR l%1.`计费日期`<?").arg(n);
            whereValues << r.endDate;
        }
    }

    QVariantList values = columnValues + joinValues;
    const QString where = keptRowsWhere(r.pattern, keep, values);
    values += whereValues;

    QString sql = QStringLiteral("SELECT %1 FROM `realty` r LEFT JOIN `customer` c ON c.`房产编号`=r.`房产编号`")
                      .arg(columns.join(QLatin1Char(',')));
    if (!joins.isEmpty())
        sql += QLatin1Char(' ') + joins.join(QLatin1Char(' '));
    sql += where + QStringLiteral(" ORDER BY r.`房产编号`");
    result.statement = SqlStatement(sql, values);
    return result;
}

} // namespace AttentionQuery
