#include "charging/latestrow.h"

#include "connection/sqlnames.h"

QString latestRowCondition(const LatestRowForm &form)
{
    const QString a = sqlIdent(form.alias);
    const QString b = sqlIdent(form.alias + QStringLiteral("_later"));
    const QString d = sqlIdent(form.dateColumn);
    const QString s = sqlIdent(form.serialColumn);
    QStringList same;
    for (const QString &k : form.keyColumns)
        same << QStringLiteral("%1.%3 = %2.%3").arg(b, a, sqlIdent(k));
    QString outerLimit;
    QString innerLimit;
    if (form.asOf) {
        outerLimit = QStringLiteral("%1.%2 <= ? AND ").arg(a, d);
        innerLimit = QStringLiteral(" AND %1.%2 <= ?").arg(b, d);
    }
    return QStringLiteral("%1NOT EXISTS (SELECT 1 FROM %2 %3 WHERE %4%5 AND (%3.%6 > %7.%6 OR (%3.%6 = %7.%6 AND %3.%8 > %7.%8)))")
        .arg(outerLimit, sqlIdent(form.table), b, same.join(QStringLiteral(" AND ")), innerLimit, d, a, s);
}

QVariantList latestRowValues(const LatestRowForm &form, const QDate &asOf)
{
    if (!form.asOf)
        return {};
    return {asOf, asOf};
}
