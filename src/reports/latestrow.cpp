#include "reports/latestrow.h"

#include "charging/latestrow.h"
#include "connection/sqlnames.h"

QString latestRowsSql(const QString &table, const QStringList &keyColumns,
                      const QStringList &columns, const QString &where, const QString &database,
                      bool asOf)
{
    LatestRowForm form;
    form.alias = QStringLiteral("latest");
    form.table = table;
    form.keyColumns = keyColumns;
    form.asOf = asOf;
    QStringList cols;
    for (const QString &c : columns)
        cols << QStringLiteral("`latest`.") + sqlIdent(c);
    QString sql = QStringLiteral("SELECT %1 FROM %2 AS `latest` WHERE ")
                      .arg(cols.join(QLatin1Char(',')),
                           database.isEmpty() ? sqlIdent(table) : sqlIdent(database, table));
    if (!where.isEmpty())
        sql += QStringLiteral("(") + where + QStringLiteral(") AND ");
    return sql + latestRowCondition(form);
}

QString latestOrderText(const QString &qualifier)
{
    return QStringLiteral("CONCAT(%1`收取日期`,LPAD(%1`流水号`+2147483648,10,'0'))").arg(qualifier);
}

QString latestValueSql(const QString &table, const QStringList &keyColumns, const QString &valueColumn,
                       const QString &alias, const QString &castType, const QString &where,
                       const QString &database)
{
    QStringList keys;
    for (const QString &k : keyColumns)
        keys << sqlIdent(k);
    // The order text, then the value (never NULL, or the row would drop out of MAX()).
    QString value = QStringLiteral("SUBSTRING(MAX(CONCAT(%1,%2)),21)").arg(latestOrderText(), sqlIdent(valueColumn));
    if (!castType.isEmpty())
        value = QStringLiteral("CAST(%1 AS %2)").arg(value, castType);
    QString sql = QStringLiteral("SELECT %1,%2 AS %3 FROM %4")
                      .arg(keys.join(QLatin1Char(',')), value, sqlIdent(alias),
                           database.isEmpty() ? sqlIdent(table) : sqlIdent(database, table));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return sql + QStringLiteral(" GROUP BY ") + keys.join(QLatin1Char(','));
}

QString latestValueProbe(const QString &table, const QString &valueColumn,
                         const QList<QPair<QString, QString>> &match, const QString &database)
{
    QStringList same;
    for (const auto &m : match)
        same << QStringLiteral("`x`.%1=%2").arg(sqlIdent(m.first), m.second);
    return QStringLiteral("(SELECT `x`.%1 FROM %2 `x` WHERE %3 ORDER BY `x`.`收取日期` DESC,`x`.`流水号` DESC LIMIT 1)")
        .arg(sqlIdent(valueColumn), database.isEmpty() ? sqlIdent(table) : sqlIdent(database, table),
             same.join(QStringLiteral(" AND ")));
}
