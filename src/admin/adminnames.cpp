#include "admin/adminnames.h"

#include "foundation/ddlsteps.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace AdminNames {

QString nativePasswordHash(const QString &password)
{
    const QByteArray once = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1);
    const QByteArray twice = QCryptographicHash::hash(once, QCryptographicHash::Sha1);
    return QLatin1Char('*') + QString::fromLatin1(twice.toHex().toUpper());
}

namespace {

const QString schemaLookup = QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = ?");

// The schema table compares without regard to case; the exact comparison is made here.
bool namedExactly(QSqlQuery &q, const QString &name)
{
    while (q.next()) {
        if (q.value(0).toString() == name)
            return true;
    }
    return false;
}

} // namespace

bool databaseExists(const QString &name, QString *error)
{
    QSqlQuery q(QSqlDatabase::database());
    q.prepare(schemaLookup);
    q.addBindValue(name);
    if (!q.exec()) {
        if (error)
            *error = sqlErrorText(q.lastError());
        return false;
    }
    return namedExactly(q, name);
}

bool databaseExists(DdlSteps &steps, const QString &name, bool *exists)
{
    if (!steps.exec(schemaLookup, {name}))
        return false;
    *exists = namedExactly(steps.query(), name);
    return true;
}

QString writeErrorText(const QSqlError &error)
{
    if (sqlErrorKind(error) == SqlErrorKind::ConnectionLost)
        return QStringLiteral("与服务器的连接在执行时断开，无法确定这一步是否已经完成。请重新打开本窗口，"
                              "查看公司、小区和用户的现状后再决定是否重做。");
    return sqlErrorText(error);
}

bool run(const QString &sql, QString *error)
{
    QSqlQuery q(QSqlDatabase::database());
    if (q.exec(sql))
        return true;
    if (error)
        *error = writeErrorText(q.lastError());
    return false;
}

bool dropDatabase(const QString &name, QString *error)
{
    return run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(sqlIdent(name)), error);
}

QString sentences(const QString &first, const QString &second)
{
    if (second.isEmpty())
        return first;
    if (first.isEmpty() || first.endsWith(QStringLiteral("。")) || first.endsWith(QStringLiteral("！")))
        return first + second;
    return first + QLatin1Char('\n') + second;
}

} // namespace AdminNames
