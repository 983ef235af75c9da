/*
 * Opens MySQL connections, prepares each session with the utf8mb4 character set and a strict
 * sql_mode, and checks whether a connection's session still answers. When the session is lost,
 * ensure closes the connection and opens it once more with its existing login; connections whose
 * reopening failed are remembered by name so that a later check tries again instead of treating
 * them as closed by the program. The installed notifier hears of each reopening attempt, and
 * ensureQuietly holds it back for one check.
 */
#include "dbsession.h"

#include "sqlerrorkind.h"

#include <QSet>
#include <QSqlQuery>

namespace DbSession {

QString sqlMode()
{
    return QStringLiteral("STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION");
}

// Runs both SET statements in order on one query and stops at the first that fails, passing its
// error on.
bool prepare(QSqlDatabase &db, QSqlError *error)
{
    QSqlQuery q(db);
    const QString steps[] = {QStringLiteral("SET NAMES utf8mb4"),
                             QStringLiteral("SET SESSION sql_mode = '%1'").arg(sqlMode())};
    for (const QString &sql : steps) {
        if (!q.exec(sql)) {
            if (error)
                *error = q.lastError();
            return false;
        }
    }
    return true;
}

bool open(QSqlDatabase &db, QSqlError *error)
{
    // No MYSQL_OPT_RECONNECT, on purpose (see the header).
    db.setConnectOptions(QString());
    if (!db.open()) {
        if (error)
            *error = db.lastError();
        return false;
    }
    // A session without these settings is not left open: the connection is closed and open reports
    // failure.
    if (!prepare(db, error)) {
        db.close();
        return false;
    }
    return true;
}

bool alive(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen())
        return false;
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT 1"));
}

namespace {
// Connections whose session was lost and could not be opened again: the next check tries again.
QSet<QString> &lostConnections()
{
    static QSet<QString> names;
    return names;
}
} // namespace

Check ensure(QSqlDatabase db, QSqlError *error)
{
    // Outcomes, traced: open and answering gives Alive; open with an ordinary error gives Alive
    // plus that error; open with a lost connection, or closed but remembered as lost, is reopened
    // and gives Reconnected or Lost.
    if (!db.isValid())
        return Check::Lost;
    // A connection the program closed (or never opened) is not opened here: that is a login.
    const bool retry = !db.isOpen() && lostConnections().contains(db.connectionName());
    if (!db.isOpen() && !retry)
        return Check::Lost;
    if (!retry) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT 1")))
            return Check::Alive;
        // An ordinary error is no lost session.
        if (sqlErrorKind(q.lastError()) != SqlErrorKind::ConnectionLost) {
            if (error)
                *error = q.lastError();
            return Check::Alive;
        }
    }
    db.close();
    const Check c = open(db, error) ? Check::Reconnected : Check::Lost;
    // Remembering the failure is what lets the next check retry a connection that is now closed.
    if (c == Check::Lost)
        lostConnections().insert(db.connectionName());
    else
        lostConnections().remove(db.connectionName());
    // Only reached after a reopening attempt, so a live session never notifies.
    if (notifier())
        notifier()(c);
    return c;
}

Check ensureQuietly(QSqlDatabase db, QSqlError *error)
{
    Notifier told = notifier();
    notifier() = nullptr;
    const Check c = ensure(db, error);
    notifier() = told;
    return c;
}

Check ensureDefault()
{
    if (!QSqlDatabase::contains(QSqlDatabase::defaultConnection))
        return Check::Lost;
    // Fetched without opening, so a closed default connection that is not remembered as lost stays
    // closed and gives Lost.
    return ensure(QSqlDatabase::database(QSqlDatabase::defaultConnection, false));
}

Notifier &notifier()
{
    static Notifier n;
    return n;
}

QString reconnectedMessage()
{
    return QStringLiteral("与服务器的连接已断开，已用原来的登录重新连接。断开时进行的操作没有完成，"
                          "数据没有改变，请重新操作。");
}

QString lostMessage()
{
    return QStringLiteral("与服务器的连接已断开，重新连接失败。断开时进行的操作没有完成，请检查网络和服务器后重新登录。");
}

} // namespace DbSession
