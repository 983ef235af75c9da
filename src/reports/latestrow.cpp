#include "reports/latestrow.h"

#include "charging/latestrow.h"
#include "foundation/sqlnames.h"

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
