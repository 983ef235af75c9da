#include "connection/dbsession.h"

#include "connection/dbwait.h"
#include "connection/sqlerrorkind.h"
#include "connection/threadedmysql.h"

#include <QMutex>
#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace DbSession {

QString sqlMode()
{
    return QStringLiteral("STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION");
}

namespace {

QString connectOptions()
{
    // No MYSQL_OPT_RECONNECT, on purpose (see the header). A server that takes the connection
    // but does not answer it (frozen) holds an open, and so a reconnect, no longer than this.
    // No read or write time-out: a statement of a server that answers is never cut short (a long
    // report, an upgrade's ALTER TABLE); on the program's connection the user sees the wait and
    // may stop it (threadedmysql.h).
    return QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(connectTimeoutSeconds);
}

} // namespace

QSqlDatabase addConnection(const QString &name)
{
    ThreadedMysql::registerDriver();
    QSqlDatabase db = QSqlDatabase::addDatabase(ThreadedMysql::driverName(), name);
    // Also for an open that Qt makes by itself.
    db.setConnectOptions(connectOptions());
    return db;
}

bool prepare(QSqlDatabase &db, QSqlError *error)
{
    QSqlQuery q(db);
    const QString steps[] = {QStringLiteral("SET NAMES utf8mb4"),
                             QStringLiteral("SET SESSION sql_mode = '%1'").arg(sqlMode()),
                             QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1").arg(lockWaitSeconds)};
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
    db.setConnectOptions(connectOptions());
    if (!db.open()) {
        if (error)
            *error = db.lastError();
        return false;
    }
    // The program's connection sets its sessions up as it opens them.
    if (!ThreadedMysql::isThreaded(db) && !prepare(db, error)) {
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
// Guarded: connections of other threads (the soak's desks) are checked at the same time.
QSet<QString> lostConnections;
QMutex lostConnectionsGuard;

bool wasLost(const QString &name)
{
    QMutexLocker lock(&lostConnectionsGuard);
    return lostConnections.contains(name);
}

// Connections whose last renewal replaced a session given up because the user stopped waiting
// (or whose opening the user stopped): told once, by the renewal's notice.
QSet<QString> stoppedRenewals;

void noteStoppedRenewal(const QString &name, bool stopped)
{
    QMutexLocker lock(&lostConnectionsGuard);
    if (stopped)
        stoppedRenewals.insert(name);
    else
        stoppedRenewals.remove(name);
}

void noteLost(const QString &name, bool lost)
{
    QMutexLocker lock(&lostConnectionsGuard);
    if (lost)
        lostConnections.insert(name);
    else
        lostConnections.remove(name);
}

Check ensureTelling(QSqlDatabase db, QSqlError *error, bool tell)
{
    if (!db.isValid())
        return Check::Lost;
    // The user stopped waiting in the action under way: it ends there. The session given up is
    // replaced by the next action (whose notice says why), never by a later step of this one,
    // which would go on as if nothing had been stopped.
    if (DbWait::actionStopped()) {
        if (error)
            *error = DbWait::stoppedError();
        return Check::Lost;
    }
    // A connection the program closed (or never opened) is not opened here: that is a login.
    const bool retry = !db.isOpen() && wasLost(db.connectionName());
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
        // This very check was stopped: so is the action that made it.
        if (DbWait::actionStopped()) {
            if (error)
                *error = q.lastError();
            return Check::Lost;
        }
    }
    // Whether the session replaced now was given up because the user stopped waiting: the
    // renewal's notice says so, and only this renewal's.
    bool stopped = ThreadedMysql::takeStopped(db);
    // Statements of the old session are let go of first: the close frees them.
    emit DbSessionEvents::instance()->releasing(db.connectionName());
    db.close();
    const Check c = open(db, error) ? Check::Reconnected : Check::Lost;
    stopped = ThreadedMysql::takeStopped(db) || stopped;
    noteStoppedRenewal(db.connectionName(), stopped);
    // The program's connection does not stay closed: Qt would open it again by itself at the
    // next QSqlDatabase::database(), telling nobody. It stays lost until the next check.
    if (c == Check::Lost)
        ThreadedMysql::markLost(db);
    noteLost(db.connectionName(), c == Check::Lost);
    emit DbSessionEvents::instance()->renewed(db.connectionName(), c == Check::Reconnected);
    if (tell && notifier())
        notifier()(c);
    return c;
}

} // namespace

bool rollBack(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (db.rollback() && q.exec(QStringLiteral("SELECT @@in_transaction")) && q.next() && q.value(0).toInt() == 0)
        return true;
    giveUp(db);
    return false;
}

void giveUp(QSqlDatabase &db)
{
    if (ThreadedMysql::isThreaded(db)) {
        ThreadedMysql::markLost(db);
        return;
    }
    if (!db.isOpen())
        return;
    // Statements of the session are let go of first: the close frees them.
    emit DbSessionEvents::instance()->releasing(db.connectionName());
    db.close();
    noteLost(db.connectionName(), true);
}

Check ensure(QSqlDatabase db, QSqlError *error)
{
    return ensureTelling(db, error, true);
}

// Leaves the notifier alone (no swapping it out): desks of the soak run this on threads of their own.
Check ensureQuietly(QSqlDatabase db, QSqlError *error)
{
    return ensureTelling(db, error, false);
}

Check ensureDefault()
{
    if (!QSqlDatabase::contains(QSqlDatabase::defaultConnection))
        return Check::Lost;
    return ensure(QSqlDatabase::database(QSqlDatabase::defaultConnection, false));
}

bool takeRenewalAfterStop(const QString &name)
{
    DbWait::takeStopped();
    bool stopped = false;
    {
        QMutexLocker lock(&lostConnectionsGuard);
        stopped = stoppedRenewals.remove(name);
    }
    // A check stopped before it could renew anything gave its session up: told now, and not
    // again by the renewal that replaces it.
    if (QSqlDatabase::contains(name) && ThreadedMysql::takeStopped(QSqlDatabase::database(name, false)))
        stopped = true;
    return stopped;
}

QSqlError nodeStateError(QSqlDatabase db, const QSqlError &error)
{
    const SqlErrorKind kind = sqlErrorKind(error);
    if (kind == SqlErrorKind::None || kind == SqlErrorKind::ConnectionLost || kind == SqlErrorKind::NodeUnavailable)
        return error;
    // A node that lost the others says so in its status (a server without a cluster has no rows).
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_ready', 'wsrep_cluster_status')")))
        return error;
    bool cluster = false, serves = true;
    while (q.next()) {
        cluster = true;
        const QString name = q.value(0).toString().toLower();
        const QString value = q.value(1).toString();
        if (name == QLatin1String("wsrep_ready"))
            serves = serves && value.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
        else
            serves = serves && value.compare(QLatin1String("Primary"), Qt::CaseInsensitive) == 0;
    }
    return !cluster || serves ? error : nodeCannotServeError();
}

QSqlError nodeCannotServeError()
{
    return QSqlError(QStringLiteral("this node of the cluster cannot serve now"),
                     QStringLiteral("WSREP has not yet prepared node for application use"), QSqlError::StatementError,
                     QStringLiteral("1047"));
}

Notifier &notifier()
{
    static Notifier n;
    return n;
}

QString reconnectedMessage()
{
    // A save that met the loss has said how it ended (nothing changed, saved, or not known):
    // this notice must not contradict it.
    return QStringLiteral("与服务器的连接已断开，已用原来的登录重新连接。断开时正在进行的操作，"
                          "其结果以当时的提示为准。");
}

QString lostMessage()
{
    // What happens next: the next action (and, while nobody acts, the keep-alive) tries again
    // with the same login; nobody needs to log in again.
    return QStringLiteral("与服务器的连接已断开，重新连接失败。断开时正在进行的操作，其结果以当时的提示为准。"
                          "下一次操作时（无人操作时约每四分钟一次）程序会用原来的登录自动再次连接，无须重新登录；"
                          "请检查网络和服务器是否正常。");
}

} // namespace DbSession

DbSessionEvents *DbSessionEvents::instance()
{
    static DbSessionEvents events;
    return &events;
}
