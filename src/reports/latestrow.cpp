#include "reports/latestrow.h"

#include "foundation/sqlnames.h"

QString latestRowsSql(const QString &table, const QStringList &partitionColumns,
                      const QStringList &columns, const QString &where, const QString &database)
{
    QStringList keys;
    for (const QString &c : partitionColumns)
        keys << sqlIdent(c);
    QStringList cols;
    for (const QString &c : columns)
        cols << sqlIdent(c);
    const QString list = cols.join(QLatin1Char(','));
    QString inner = QStringLiteral("SELECT %1,ROW_NUMBER() OVER (PARTITION BY %2 ORDER BY `收取日期` DESC,`流水号` DESC) AS `latest_rank` FROM %3")
                        .arg(list, keys.join(QLatin1Char(',')),
                                 database.isEmpty() ? sqlIdent(table) : sqlIdent(database, table));
    if (!where.isEmpty())
        inner += QStringLiteral(" WHERE ") + where;
    return QStringLiteral("SELECT %1 FROM (%2) AS `ranked` WHERE `latest_rank`=1").arg(list, inner);
}
