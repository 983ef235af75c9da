#include "foundation/siteidentity.h"

#include "connection/dbsession.h"
#include "connection/sqlerrorkind.h"

#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QThread>

namespace SiteIdentity {

namespace {

QHash<QString, QString> &known()
{
    static QHash<QString, QString> ids;
    return ids;
}

QMutex &knownGuard()
{
    static QMutex m;
    return m;
}

// What a remembered id is kept under: the connection and its database. A login to another
// server selects the site again, which reads the id again.
QString knownKey(const QSqlDatabase &db)
{
    return db.connectionName() + QLatin1Char('/') + db.databaseName();
}

QString newId()
{
    QRandomGenerator *source = QRandomGenerator::system();
    return QStringLiteral("%1%2").arg(source->generate64(), 16, 16, QLatin1Char('0'))
        .arg(source->generate64(), 16, 16, QLatin1Char('0'));
}

// The id the table holds; empty when it has none. False with *error when the read failed
// (a missing table is no failure: the site has no id yet, and *tableMissing says so).
bool stored(QSqlDatabase db, QString *id, bool *tableMissing, QSqlError *error)
{
    *tableMissing = false;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT `标识` FROM `siteidentity` WHERE `编号` = 1"))) {
        if (sqlErrorKind(q.lastError()) == SqlErrorKind::NoSuchTable) {
            *tableMissing = true;
            return true;
        }
        *error = q.lastError();
        return false;
    }
    if (q.next())
        *id = q.value(0).toString();
    return true;
}

} // namespace

QString createStatement()
{
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS `siteidentity` ("
        "`编号` tinyint(4) NOT NULL COMMENT '总是1：每个小区数据库只有一行', "
        "`标识` char(32) NOT NULL COMMENT '小区数据库第一次使用时随机取得', "
        "`创建时间` datetime NOT NULL DEFAULT current_timestamp(), "
        "PRIMARY KEY (`编号`)"
        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci "
        "COMMENT='小区标识：程序在本机记下的与小区有关的内容（如收费台未查明的业务）按它认出小区，"
        "不论服务器地址怎样写、连接的是集群中哪台服务器'");
}

bool isId(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    return form.match(text).hasMatch();
}

QString read(QSqlDatabase db, QSqlError *error)
{
    QSqlError e;
    QString id;
    // A conflict with another node that made the row at the same moment ends the insert (1213):
    // the row is then read again.
    for (int attempt = 1; attempt <= 8 && id.isEmpty(); ++attempt) {
        bool tableMissing = false;
        if (!stored(db, &id, &tableMissing, &e))
            break;
        if (!id.isEmpty())
            break;
        // The table only where it is missing: on a cluster every schema statement is a step of
        // the whole cluster, even one that changes nothing, and a node that lost the others
        // cannot take it. What such a node cannot do is told as its state.
        QSqlQuery q(db);
        if (tableMissing && !q.exec(createStatement())) {
            e = DbSession::nodeStateError(db, q.lastError());
            break;
        }
        q.prepare(QStringLiteral("INSERT IGNORE INTO `siteidentity` (`编号`, `标识`) VALUES (1, ?)"));
        q.addBindValue(newId());
        if (!q.exec()) {
            // A conflict with another node's insert is tried again, unless this node cannot serve.
            // One that lost the others while it replicated the row (1180) cannot serve either:
            // whether the row reached them matters to nobody (the next selection reads it, or
            // makes it).
            e = q.lastError();
            e = e.nativeErrorCode().trimmed() == QLatin1String("1180") ? DbSession::nodeCannotServeError()
                                                                        : DbSession::nodeStateError(db, e);
            if (sqlErrorKind(e) != SqlErrorKind::Deadlock)
                break;
            QThread::msleep(50 * attempt);
        }
    }
    if (!id.isEmpty() && !isId(id)) {
        e = QSqlError(QStringLiteral("小区数据库中的小区标识“%1”格式不对。").arg(id), QString(),
                      QSqlError::UnknownError);
        id.clear();
    }
    if (id.isEmpty()) {
        if (e.type() == QSqlError::NoError)
            e = QSqlError(QStringLiteral("没能取得小区数据库的标识。"), QString(), QSqlError::UnknownError);
        if (error)
            *error = e;
        return QString();
    }
    QMutexLocker lock(&knownGuard());
    known().insert(knownKey(db), id);
    return id;
}

QString current(QSqlDatabase db, QSqlError *error)
{
    {
        QMutexLocker lock(&knownGuard());
        const QString id = known().value(knownKey(db));
        if (!id.isEmpty())
            return id;
    }
    return read(db, error);
}

} // namespace SiteIdentity
