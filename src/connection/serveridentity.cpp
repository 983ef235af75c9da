#include "connection/serveridentity.h"

#include <QSqlQuery>
#include <QVariant>

namespace ServerIdentity {

QString query()
{
    // The start is the statement's own time less the server's uptime, both read at the
    // statement's start: the same second however often it is read. @@server_uid is read through
    // the table of variables, so that a server without it still answers (with NULL, left out).
    return QStringLiteral(
        "SELECT CONCAT_WS('|', @@hostname, @@port, @@socket, @@datadir, "
        "(SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_VARIABLES WHERE VARIABLE_NAME = 'SERVER_UID'), "
        "UNIX_TIMESTAMP() - (SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'UPTIME'))");
}

QString of(const QSqlDatabase &db, QSqlError *error)
{
    QSqlQuery q(db);
    if (!q.exec(query()) || !q.next()) {
        if (error)
            *error = q.lastError();
        return QString();
    }
    return q.value(0).toString();
}

bool sessionIsOnServer(const QSqlDatabase &db, const QString &identity)
{
    return !identity.isEmpty() && of(db) == identity;
}

} // namespace ServerIdentity
