#include "reports/attentionquery.h"

#include "charging/feecalc.h"
#include "connection/sqlnames.h"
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
    QStringList columns{QStringLiteral("d.`房产编号`"), QStringLiteral("c.`客户姓名`"),
                        QStringLiteral("c.`电话号码`"), QStringLiteral("c.`备用电话`")};
    // d: one row per property with its latest charge of each other fee and its balance of each
    // meter fee, each one probe of an index (feelist by fee and property, precharge by
    // property and fee). It is grouped by its key so that the server materializes it: merged
    // into the statement, a probe would run again wherever its column is used.
    QStringList latest{QStringLiteral("r.`房产编号`"), QStringLiteral("r.`房产类型`")};
    QVariantList columnValues, latestValues, joinValues, whereValues;
    QStringList joins, keep;
    const bool single = isSingleMeter(r.fees, r.meterFeeMap);
    const QPair<QString, QString> property{QStringLiteral("房产编号"), QStringLiteral("r.`房产编号`")};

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
            joins << QStringLiteral("LEFT JOIN (%1) AS u%2 ON u%2.`房产编号`=d.`房产编号`").arg(uncharged, n);
            latest << QStringLiteral("%1 AS `b%2`")
                          .arg(latestValueProbe(QStringLiteral("precharge"), QStringLiteral("余额"),
                                                {property, {QStringLiteral("费用名称"), QStringLiteral("?")}}), n);
            latestValues << fee;
            const QString rest = QStringLiteral("(IFNULL(d.`b%1`,0)-IFNULL(u%1.`amt`,0))").arg(n);
            if (single) {
                result.moneyColumns << qint16(columns.size()) << qint16(columns.size() + 1)
                                    << qint16(columns.size() + 2);
                columns << QStringLiteral("u%1.`amt` AS %2").arg(n, sqlIdent(fee))
                        << QStringLiteral("d.`b%1` AS `预存`").arg(n)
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
            latest << QStringLiteral("%1 AS `l%2`")
                          .arg(latestValueProbe(QStringLiteral("feelist"), QStringLiteral("计费日期"),
                                                {{QStringLiteral("费用名称"), QStringLiteral("?")}, property}), n);
            latestValues << fee;
            joinValues << fee;
            joins << QStringLiteral("LEFT JOIN (SELECT DISTINCT `房产类型` FROM `feerate` WHERE `费用名称`=?) AS t%1 "
                                    "ON t%1.`房产类型`=d.`房产类型`").arg(n);
            // A charge without a period (an agency or temporary fee) stores FeeCalc::noPeriodDate as its
            // next start: such a fee is owed only while the property was never charged for it.
            result.centredColumns << qint16(columns.size());
            columns << QStringLiteral("CASE WHEN d.`l%1` IS NULL THEN IF(t%1.`房产类型` IS NULL,'--','无记录') "
                                      "WHEN d.`l%1`<? AND d.`l%1`<>'%3' THEN DATE_FORMAT(d.`l%1`,'%Y-%m-%d') "
                                      "ELSE '' END AS %2").arg(n, sqlIdent(fee), FeeCalc::noPeriodDate);
            columnValues << r.endDate;
            keep << QStringLiteral("(d.`l%1` IS NULL AND t%1.`房产类型` IS NOT NULL) OR (d.`l%1`<? AND d.`l%1`<>'%2')")
                        .arg(n, FeeCalc::noPeriodDate);
            whereValues << r.endDate;
        }
    }

    QString properties = QStringLiteral("SELECT %1 FROM `realty` r").arg(latest.join(QLatin1Char(',')));
    const QString cond = AccountViewSql::patternCondition(QStringLiteral("r.`房产编号`"), r.pattern, latestValues);
    if (!cond.isEmpty())
        properties += QStringLiteral(" WHERE ") + cond;
    properties += QStringLiteral(" GROUP BY r.`房产编号`");

    QVariantList values = columnValues + latestValues + joinValues;
    const QString where = keptRowsWhere(QString(), keep, values);
    values += whereValues;

    QString sql = QStringLiteral("SELECT %1 FROM (%2) AS d LEFT JOIN `customer` c ON c.`房产编号`=d.`房产编号`")
                      .arg(columns.join(QLatin1Char(',')), properties);
    if (!joins.isEmpty())
        sql += QLatin1Char(' ') + joins.join(QLatin1Char(' '));
    sql += where + QStringLiteral(" ORDER BY d.`房产编号`");
    result.statement = SqlStatement(sql, values);
    return result;
}

} // namespace AttentionQuery
