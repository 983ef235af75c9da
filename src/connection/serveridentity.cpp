#include "connection/serveridentity.h"

#include "connection/dbwait.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlerrortext.h"

#include <QElapsedTimer>
#include <QSqlQuery>

namespace {

// Whether the session `id` is in the process list that the session of `q` sees (its own
// account's sessions, every session with the PROCESS privilege). False with *error when the
// list could not be read.
bool listed(QSqlQuery &q, qint64 id, QSqlError *error)
{
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM `information_schema`.`PROCESSLIST` WHERE `ID` = ?"));
    q.addBindValue(id);
    if (!q.exec() || !q.next()) {
        *error = q.lastError();
        return false;
    }
    return q.value(0).toLongLong() > 0;
}

} // namespace

bool ServerIdentity::sameProcess(const ServerIdentity &other) const
{
    return !node.isEmpty() && node == other.node && startedSecs > 0 && startedSecs == other.startedSecs;
}

bool ServerIdentity::sessionIsOn(QSqlDatabase db, const ServerIdentity &server)
{
    const ServerIdentity here = read(db);
    return here.isValid() && server.isValid() && here.sameProcess(server);
}

QString ServerIdentity::selectList()
{
    return QStringLiteral("CONNECTION_ID(), @@hostname, @@port, @@datadir, UNIX_TIMESTAMP(), "
                          "(SELECT GROUP_CONCAT(`VARIABLE_NAME`, '=', `VARIABLE_VALUE` SEPARATOR ';') "
                          "FROM `information_schema`.`GLOBAL_STATUS` "
                          "WHERE `VARIABLE_NAME` IN ('UPTIME', 'WSREP_CLUSTER_STATE_UUID'))");
}

ServerIdentity ServerIdentity::fromValues(const QVariantList &v)
{
    ServerIdentity id;
    if (v.size() < columnCount || v.at(1).toString().isEmpty())
        return id;
    id.session = v.at(0).toLongLong();
    id.node = QStringLiteral("%1:%2 %3").arg(v.at(1).toString().toLower(), v.at(2).toString(), v.at(3).toString());
    QString uuid;
    qint64 uptime = -1;
    for (const QString &pair : v.at(5).toString().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = pair.section(QLatin1Char('='), 0, 0).toUpper();
        const QString value = pair.section(QLatin1Char('='), 1).trimmed();
        if (name == QLatin1String("UPTIME"))
            uptime = value.toLongLong();
        else if (name == QLatin1String("WSREP_CLUSTER_STATE_UUID"))
            uuid = value;
    }
    if (uptime >= 0)
        id.startedSecs = v.at(4).toLongLong() - uptime;
    // A server that is no node of a running cluster says no state id (or one of zeros).
    const bool cluster = !uuid.isEmpty() && uuid != QLatin1String("00000000-0000-0000-0000-000000000000");
    id.data = cluster ? QStringLiteral("cluster ") + uuid : QStringLiteral("server ") + id.node;
    return id;
}

ServerIdentity ServerIdentity::read(QSqlDatabase db, QSqlError *error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT ") + selectList()) || !q.next()) {
        if (error)
            *error = q.lastError();
        return ServerIdentity();
    }
    QVariantList values;
    for (int i = 0; i < columnCount; ++i)
        values << q.value(i);
    return fromValues(values);
}

QString ServerIdentity::describe() const
{
    const QString hostPort = node.section(QLatin1Char(' '), 0, 0);
    if (hostPort.isEmpty())
        return QStringLiteral("（不详的服务器）");
    return (isCluster() ? QStringLiteral("数据库集群中的服务器") : QStringLiteral("服务器")) + hostPort;
}

namespace ServerSessions {

End endSession(QSqlDatabase db, const ServerIdentity &target, int waitSeconds, QString *why)
{
    QSqlError error;
    const ServerIdentity here = ServerIdentity::read(db, &error);
    if (!here.isValid()) {
        *why = QStringLiteral("无法读取所连接的服务器：") + sqlErrorText(error);
        return End::Failed;
    }
    if (here.node != target.node) {
        *why = QStringLiteral("现在连接的是%1，不是它保存时的%2。").arg(here.describe(), target.describe());
        return End::OtherServer;
    }
    if (!here.sameProcess(target)) {
        // Started again since: every session it had then is gone.
        *why = QStringLiteral("%1在它保存之后重新启动过，它保存时的会话已经结束。").arg(target.describe());
        return End::Gone;
    }
    QSqlQuery q(db);
    const bool there = listed(q, target.session, &error);
    if (error.isValid()) {
        *why = QStringLiteral("无法读取服务器的会话列表：") + sqlErrorText(error);
        return End::Failed;
    }
    if (!there) {
        *why = QStringLiteral("它保存时的会话（%1上的%2号）已经结束。").arg(target.describe()).arg(target.session);
        return End::Gone;
    }
    // The session that sends the KILL is the one checked above: a lost connection fails the
    // statement rather than send it on another session.
    if (!q.exec(QStringLiteral("KILL CONNECTION %1").arg(target.session))
        && q.lastError().nativeErrorCode().trimmed() != QLatin1String("1094")) {   // ended meanwhile
        *why = QStringLiteral("没能结束它保存时的会话（%1上的%2号）：").arg(target.describe()).arg(target.session)
               + sqlErrorText(q.lastError());
        return End::Failed;
    }
    QElapsedTimer waited;
    waited.start();
    for (int round = 1;; ++round) {
        error = QSqlError();
        if (!listed(q, target.session, &error)) {
            if (error.isValid()) {
                *why = QStringLiteral("无法读取服务器的会话列表：") + sqlErrorText(error);
                return End::Failed;
            }
            *why = QStringLiteral("已结束它保存时的会话（%1上的%2号）。").arg(target.describe()).arg(target.session);
            return End::Gone;
        }
        if (waited.elapsed() >= qint64(qMax(1, waitSeconds)) * 1000) {
            *why = QStringLiteral("已通知%1结束它保存时的会话（%2号），但%3秒后它仍然存在。")
                       .arg(target.describe()).arg(target.session).arg(waitSeconds);
            return End::StillThere;
        }
        if (!DbWait::pause(qMin(500, 50 * round))) {
            *why = QStringLiteral("已停止等待。");
            return End::Failed;
        }
    }
}

} // namespace ServerSessions
