#include "reports/accountviewsql.h"

#include "connection/sqlerrortext.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QStringList>

namespace AccountViewSql {

QString patternCondition(const QString &column, const QString &pattern, QVariantList &values)
{
    if (pattern.isEmpty())
        return QString();
    values << (QLatin1Char('^') + pattern);
    return column + QStringLiteral(" RLIKE ?");
}

QString placeholders(int n)
{
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

QString standingBusiness(const QString &alias)
{
    // COALESCE of one value is the value, but no index answers it.
    return QStringLiteral("COALESCE(%1.`删除时间`) IS NULL").arg(alias);
}

bool exec(QSqlQuery &query, const SqlStatement &statement, QString *error)
{
    bool ok = query.prepare(statement.sql);
    if (ok) {
        for (const QVariant &v : statement.values)
            query.addBindValue(v);
        ok = query.exec();
    }
    if (!ok && error)
        *error = sqlErrorText(query.lastError());
    return ok;
}

bool setModelQuery(QSqlQueryModel *model, const SqlStatement &statement, QString *error)
{
    QSqlQuery query(QSqlDatabase::database());
    if (!exec(query, statement, error)) {
        model->setQuery(QSqlQuery());
        model->clear();
        return false;
    }
    return setModelQuery(model, query, error);
}

bool setModelQuery(QSqlQueryModel *model, const QSqlQuery &query, QString *error)
{
    model->setQuery(query);
    if (model->lastError().isValid()) {
        if (error)
            *error = sqlErrorText(model->lastError());
        return false;
    }
    return true;
}

} // namespace AccountViewSql
