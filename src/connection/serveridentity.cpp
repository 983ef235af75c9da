#include "connection/serveridentity.h"

#include "connection/dbwait.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlerrortext.h"

#include <QElapsedTimer>
#include <QSqlQuery>

namespace {

const QString uidMark = QStringLiteral(" uid=");

// A name of data or of a process split into what every version read and the server's unique id
// (empty when it was read without one).
void splitUid(const QString &name, QString *base, QString *uid)
{
    const int at = name.lastIndexOf(uidMark);
    *base = at < 0 ? name : name.left(at);
    *uid = at < 0 ? QString() : name.mid(at + uidMark.size());
}

ServerIdentity::DataMatch matchNames(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return ServerIdentity::DataMatch::Other;
    if (a == b)
        return ServerIdentity::DataMatch::Same;
    QString baseA, uidA, baseB, uidB;
    splitUid(a, &baseA, &uidA);
    splitUid(b, &baseB, &uidB);
    if (baseA != baseB || (!uidA.isEmpty() && !uidB.isEmpty()))
        return ServerIdentity::DataMatch::Other;
    return ServerIdentity::DataMatch::Unsure;
}

// The server's answer to KILL of a session that is not (or no longer) there, and to one of
// another account that this login may not end.
const QString unknownThread = QStringLiteral("1094");
const QString notOwner = QStringLiteral("1095");

} // namespace

bool ServerIdentity::sameProcess(const ServerIdentity &other) const
{
    return !node.isEmpty() && node == other.node && startedSecs != 0 && startedSecs == other.startedSecs;
}

ServerIdentity::DataMatch ServerIdentity::matchData(const QString &saved, const QString &here)
{
    return matchNames(saved, here);
}

bool ServerIdentity::restartedSince(const ServerIdentity &saved, const ServerIdentity &here)
{
    return matchNames(saved.node, here.node) == DataMatch::Same && saved.startedSecs > 0 && here.startPlausible
           && here.startedSecs > saved.startedSecs;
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
                          "WHERE `VARIABLE_NAME` IN ('UPTIME', 'WSREP_CLUSTER_STATE_UUID')), "
                          "(SELECT `VARIABLE_VALUE` FROM `information_schema`.`GLOBAL_VARIABLES` "
                          "WHERE `VARIABLE_NAME` = 'SERVER_UID')");
}

ServerIdentity ServerIdentity::fromValues(const QVariantList &v)
{
    ServerIdentity id;
    if (v.size() < columnCount || v.at(1).toString().isEmpty())
        return id;
    id.session = v.at(0).toLongLong();
    const QString uid = v.at(6).toString().trimmed();
    id.node = QStringLiteral("%1:%2 %3").arg(v.at(1).toString().toLower(), v.at(2).toString(), v.at(3).toString())
              + (uid.isEmpty() ? QString() : uidMark + uid);
    QString uuid;
    bool uptimeRead = false;
    qint64 uptime = 0;
    for (const QString &pair : v.at(5).toString().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = pair.section(QLatin1Char('='), 0, 0).toUpper();
        const QString value = pair.section(QLatin1Char('='), 1).trimmed();
        if (name == QLatin1String("UPTIME")) {
            // The server counts its uptime in an unsigned 64-bit number: a clock set back below
            // its start makes it wrap. Read as the signed number it is, the start stays the same.
            const quint64 raw = value.toULongLong(&uptimeRead);
            uptime = qint64(raw);
        } else if (name == QLatin1String("WSREP_CLUSTER_STATE_UUID")) {
            uuid = value;
        }
    }
    if (uptimeRead) {
        id.startedSecs = v.at(4).toLongLong() - uptime;
        id.startPlausible = uptime >= 0;
    }
    // A server that is no node of a running cluster says no state id (or one of zeros).
    const bool cluster = !uuid.isEmpty() && uuid != QLatin1String("00000000-0000-0000-0000-000000000000");
    id.data = cluster ? QStringLiteral("cluster ") + uuid : QStringLiteral("server ") + id.node;
    if (id.startedSecs == 0)
        id.startPlausible = false;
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
    if (ServerIdentity::matchData(target.node, here.node) != ServerIdentity::DataMatch::Same) {
        *why = ServerIdentity::matchData(target.node, here.node) == ServerIdentity::DataMatch::Unsure
                   ? QStringLiteral("不能确认现在连接的%1就是它保存时的那台服务器（本收费台记下它时没有记下服务器的唯一标识）。")
                         .arg(here.describe())
                   : QStringLiteral("现在连接的是%1，不是它保存时的%2。").arg(here.describe(), target.describe());
        return End::OtherServer;
    }
    if (!here.sameProcess(target)) {
        if (ServerIdentity::restartedSince(target, here)) {
            // Started again since: every session it had then is gone.
            *why = QStringLiteral("%1在它保存之后重新启动过，它保存时的会话已经结束。").arg(target.describe());
            return End::Gone;
        }
        *why = QStringLiteral("不能确认%1是否在它保存之后重新启动过（服务器报告的运行时间与它的时钟不符），"
                              "也就不能确认它保存时的会话已经结束。").arg(target.describe());
        return End::Failed;
    }
    // The session that sends the KILL is the one checked above: a lost connection fails the
    // statement rather than send it on another session. The server's answer, not its process
    // list (which shows an account only its own sessions), says whether the session is there.
    QSqlQuery q(db);
    QElapsedTimer waited;
    waited.start();
    for (int round = 1;; ++round) {
        if (!q.exec(QStringLiteral("KILL CONNECTION %1").arg(target.session))) {
            const QString code = q.lastError().nativeErrorCode().trimmed();
            if (code == unknownThread) {
                *why = round == 1 ? QStringLiteral("它保存时的会话（%1上的%2号）已经结束。").arg(target.describe()).arg(target.session)
                                  : QStringLiteral("已结束它保存时的会话（%1上的%2号）。").arg(target.describe()).arg(target.session);
                return End::Gone;
            }
            *why = code == notOwner
                       ? QStringLiteral("它保存时的会话（%1上的%2号）属于另一个数据库账户，现在的登录无权结束它，"
                                        "也看不到它是否还在；请用保存它时的登录（或数据库管理员）再核对。")
                             .arg(target.describe()).arg(target.session)
                       : QStringLiteral("没能结束它保存时的会话（%1上的%2号）：").arg(target.describe()).arg(target.session)
                             + sqlErrorText(q.lastError());
            return End::Failed;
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
