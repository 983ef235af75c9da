#include "reports/logquery.h"

#include "connection/sqlnames.h"

namespace LogQuery {

SqlStatement rows(const QString &database, const QDate &from, const QDate &to, const QString &keyword)
{
    QVariantList values{QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))};
    QString sql = QStringLiteral("SELECT * FROM %1 WHERE `日期`>=? AND `日期`<?")
                      .arg(sqlIdent(database, QStringLiteral("log")));
    const QString word = keyword.trimmed();
    if (!word.isEmpty()) {
        sql += QStringLiteral(" AND `描述` LIKE ?");
        values << (QLatin1Char('%') + word + QLatin1Char('%'));
    }
    sql += QStringLiteral(" ORDER BY `日期`,`描述`");
    return SqlStatement(sql, values);
}

QDate defaultFrom(const QDate &workDate)
{
    return workDate.addYears(-1);
}

} // namespace LogQuery
