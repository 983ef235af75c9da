#include "admin/adminnames.h"

#include "foundation/mytools.h"
#include "foundation/sqlnames.h"

#include <QCryptographicHash>
#include <QRegularExpression>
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

QString normalizeCode(const QString &typed)
{
    return typed.trimmed().toLower();
}

bool isValidCode(const QString &code, int maxLength)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (maxLength > 0 && code.size() > maxLength)
        return false;
    return re.match(code).hasMatch();
}

QString companyDbFor(const QString &companyCode)
{
    return QStringLiteral("varnek!") + companyCode;
}

QString siteDbFor(const QString &companyDb, const QString &siteCode)
{
    return companyDb + QLatin1Char('!') + siteCode;
}

QString companyCodeOf(const QString &database)
{
    const int first = database.indexOf(QLatin1Char('!'));
    return first < 0 ? QString() : database.mid(first + 1);
}

QString siteCodeOf(const QString &database)
{
    const int first = database.indexOf(QLatin1Char('!'));
    if (first < 0)
        return QString();
    const int second = database.indexOf(QLatin1Char('!'), first + 1);
    return second < 0 ? QString() : database.mid(second + 1);
}

bool databaseExists(const QString &name, QString *error)
{
    // The schema table compares without regard to case; the exact comparison is made here.
    QSqlQuery q(QSqlDatabase::database());
    q.prepare(QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = ?"));
    q.addBindValue(name);
    if (!q.exec()) {
        if (error)
            *error = errorText(q.lastError());
        return false;
    }
    while (q.next()) {
        if (q.value(0).toString() == name)
            return true;
    }
    return false;
}

QString errorText(const QSqlError &error)
{
    return MyTools::translateSqlError(error.text());
}

bool run(const QString &sql, QString *error)
{
    QSqlQuery q(QSqlDatabase::database());
    if (q.exec(sql))
        return true;
    if (error)
        *error = errorText(q.lastError());
    return false;
}

bool dropDatabase(const QString &name, QString *error)
{
    return run(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(sqlIdent(name)), error);
}

} // namespace AdminNames
