#include "admin/companyadmin.h"

#include "admin/adminnames.h"
#include "foundation/transactionrunner.h"
#include "foundation/companyschema.h"
#include "foundation/installsettings.h"
#include "foundation/logrow.h"
#include "foundation/sitenames.h"
#include "foundation/sqlerrortext.h"
#include "foundation/sqlerrorkind.h"
#include "foundation/sqlnames.h"
#include "foundation/transactionrunner.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace CompanyAdmin {

namespace {

const char *const accountHosts[] = {"%", "localhost"};

QString accountName(const QString &account, const char *host)
{
    return sqlLiteral(account) + QLatin1Char('@') + sqlLiteral(QString::fromLatin1(host));
}

bool isAccessDenied(const QSqlError &e)
{
    return sqlErrorKind(e) == SqlErrorKind::AccessDenied;
}

// Removes what a failed creation made.
void undo(const Result &r, const QString &companyDb)
{
    if (r.accountCreated)
        dropAccount(companyDb);
    if (r.databaseCreated)
        AdminNames::dropDatabase(companyDb);
}

// The display-name row and the log row, in one transaction.
bool writeRows(const QString &companyDb, const QString &displayName, const QString &user,
               const QString &logText, QString *error, bool *outcomeUnknown)
{
    const QString table = sqlIdent(companyDb, QStringLiteral("name"));
    const TxResult r = TransactionRunner().run([&](TxContext &tx) {
        return tx.exec(QStringLiteral("DELETE FROM %1").arg(table))
               && tx.exec(QStringLiteral("INSERT INTO %1 (`name`) VALUES (?)").arg(table), {displayName})
               && LogRow::write(tx, companyDb, user, QString(), logText);
    });
    if (!r.ok)
        *error = r.message;
    *outcomeUnknown = r.outcomeUnknown;
    return r.ok;
}

} // namespace

QString checkCode(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("公司编码不能空！");
    if (code.size() > maxCodeLength)
        return QStringLiteral("公司编码最多%1个字符！").arg(maxCodeLength);
    if (!SiteNames::isValidCode(code))
        return QStringLiteral("公司编码只能由字母、数字和下划线组成！");
    return QString();
}

Result createCompany(const QString &companyDb, const QString &displayName, Existing existing,
                     const QString &user)
{
    Result r;
    if (displayName.trimmed().isEmpty()) {
        r.error = QStringLiteral("公司简称不能空！");
        return r;
    }
    if (companyAccountPassword(companyDb).isEmpty()) {
        r.error = QStringLiteral("安装设置中没有公司连接用户的密码前缀，不能建立公司。");
        if (!installSettings().problem.isEmpty())
            r.error += installSettings().problem;
        return r;
    }

    QString error;
    const bool exists = AdminNames::databaseExists(companyDb, &error);
    if (!error.isEmpty()) {
        r.error = error;
        return r;
    }

    if (!exists || existing == Existing::Recreate) {
        if (exists && !AdminNames::dropDatabase(companyDb, &r.error))
            return r;
        QSqlQuery q(QSqlDatabase::database());
        if (!q.exec(QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET utf8mb4").arg(sqlIdent(companyDb)))) {
            r.error = isAccessDenied(q.lastError()) ? QStringLiteral("当前登录用户无建立数据库权限！")
                                                    : AdminNames::writeErrorText(q.lastError());
            return r;
        }
        r.databaseCreated = true;
        for (const QString &sql : CompanySchema::tableStatements(companyDb)) {
            if (!AdminNames::run(sql, &r.error)) {
                undo(r, companyDb);
                return r;
            }
        }
    }

    bool accountThere = false;
    if (!accountExists(companyDb, &accountThere, &error)) {
        r.error = QStringLiteral("建立系统用缺省连接用户中发生错误：") + error;
        undo(r, companyDb);
        return r;
    }
    if (!accountThere) {
        if (!createDefaultAccount(companyDb, &error)) {
            r.error = QStringLiteral("建立系统用缺省连接用户中发生错误：") + error;
            undo(r, companyDb);
            return r;
        }
        r.accountCreated = true;
    }

    if (!writeRows(companyDb, displayName.trimmed(), user, QStringLiteral("本公司建立"), &r.error,
                   &r.outcomeUnknown)) {
        // Rows that may be committed keep what they belong to.
        if (!r.outcomeUnknown)
            undo(r, companyDb);
        return r;
    }
    r.ok = true;
    return r;
}

Result renameCompany(const QString &companyDb, const QString &displayName, const QString &user)
{
    Result r;
    if (displayName.trimmed().isEmpty()) {
        r.error = QStringLiteral("公司简称不能空！");
        return r;
    }
    r.ok = writeRows(companyDb, displayName.trimmed(), user, QStringLiteral("本公司名称信息修改"), &r.error,
                     &r.outcomeUnknown);
    return r;
}

Result deleteCompany(const QString &companyDb)
{
    Result r;
    QString error;
    QStringList databases = companyDatabases(companyDb, &error);
    if (!error.isEmpty()) {
        r.error = error;
        return r;
    }
    // Sites first: a failure then leaves the company itself in place, to be deleted again.
    if (!databases.isEmpty() && databases.first() == companyDb)
        databases.append(databases.takeFirst());
    bool ok = true;
    for (const QString &database : qAsConst(databases)) {
        if (!AdminNames::dropDatabase(database, &error)) {
            r.error = error;
            ok = false;
            break;
        }
    }
    dropAccount(companyDb);
    r.ok = ok;
    return r;
}

QStringList companyDatabases(const QString &companyDb, QString *error)
{
    QSqlQuery q(QSqlDatabase::database());
    q.prepare(QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA "
                             "WHERE SCHEMA_NAME = ? OR SCHEMA_NAME LIKE ? ORDER BY SCHEMA_NAME"));
    q.addBindValue(companyDb);
    q.addBindValue(likeEscape(companyDb + QLatin1Char('!')) + QLatin1Char('%'));
    if (!q.exec()) {
        if (error)
            *error = sqlErrorText(q.lastError());
        return {};
    }
    // The schema table compares without regard to case: keep the exact matches only.
    const QString sitePrefix = companyDb + QLatin1Char('!');
    bool hasCompany = false;
    QStringList sites;
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (name == companyDb)
            hasCompany = true;
        else if (name.startsWith(sitePrefix) && name.size() > sitePrefix.size())
            sites << name;
    }
    if (hasCompany)
        sites.prepend(companyDb);
    return sites;
}

bool accountExists(const QString &account, bool *exists, QString *error)
{
    QSqlQuery q(QSqlDatabase::database());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE User = ?"));
    q.addBindValue(account);
    if (!q.exec() || !q.next()) {
        if (error)
            *error = sqlErrorText(q.lastError());
        return false;
    }
    *exists = q.value(0).toInt() > 0;
    return true;
}

bool createDefaultAccount(const QString &account, QString *error)
{
    const QString password = companyAccountPassword(account);
    if (password.isEmpty()) {
        if (error)
            *error = QStringLiteral("安装设置中没有公司连接用户的密码前缀。");
        return false;
    }
    QSqlQuery q(QSqlDatabase::database());
    // The statements carry the stored hash only, made here: the password never reaches the
    // server (nor its query log).
    const QString hash = AdminNames::nativePasswordHash(password);

    QStringList made;
    auto fail = [&](const QSqlError &e) {
        if (error) {
            QString text = AdminNames::writeErrorText(e);
            text.replace(hash, QStringLiteral("***"));
            *error = text;
        }
        for (const QString &name : qAsConst(made))
            AdminNames::run(QStringLiteral("DROP USER IF EXISTS %1").arg(name), nullptr);
        return false;
    };

    for (const char *host : accountHosts) {
        const QString name = accountName(account, host);
        if (!q.exec(QStringLiteral("CREATE USER %1 IDENTIFIED BY PASSWORD %2").arg(name, sqlLiteral(hash))))
            return fail(q.lastError());
        made << name;
    }
    const QString to = made.join(QStringLiteral(", "));
    const QStringList grants = {
        QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO %2").arg(sqlIdent(likeEscape(account)), to),
        QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO %2")
            .arg(sqlIdent(likeEscape(account + QLatin1Char('!')) + QLatin1Char('%')), to),
        QStringLiteral("FLUSH PRIVILEGES"),
    };
    for (const QString &sql : grants) {
        if (!q.exec(sql))
            return fail(q.lastError());
    }
    return true;
}

void dropAccount(const QString &account)
{
    for (const char *host : accountHosts)
        AdminNames::run(QStringLiteral("DROP USER IF EXISTS %1").arg(accountName(account, host)), nullptr);
}

} // namespace CompanyAdmin
