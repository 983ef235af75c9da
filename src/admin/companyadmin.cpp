#include "admin/companyadmin.h"

#include "admin/adminnames.h"
#include "foundation/companyschema.h"
#include "foundation/ddlsteps.h"
#include "foundation/installsettings.h"
#include "foundation/logrow.h"
#include "foundation/shownrows.h"
#include "foundation/sitenames.h"
#include "connection/dbwait.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"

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

QString databaseWhat(const QString &database)
{
    return QStringLiteral("数据库“") + database + QStringLiteral("”");
}

QString accountWhat(const QString &account)
{
    return QStringLiteral("连接用户“") + account + QStringLiteral("”");
}

// The display-name row and the log row, in one transaction. check (a rename) runs first in it,
// and may find the name as it is to be already (*alreadySo): then nothing is written.
TxResult writeRows(const QString &companyDb, const QString &displayName, const QString &user, const QString &logText,
                   const std::function<bool(TxContext &, bool *alreadySo)> &check = nullptr)
{
    const QString table = sqlIdent(companyDb, QStringLiteral("name"));
    return TransactionRunner().runAgainOnConflict([&](TxContext &tx) {
        bool alreadySo = false;
        if (check && !check(tx, &alreadySo))
            return false;
        if (alreadySo)
            return true;
        return tx.exec(QStringLiteral("DELETE FROM %1").arg(table))
               && tx.exec(QStringLiteral("INSERT INTO %1 (`name`) VALUES (?)").arg(table), {displayName})
               && LogRow::write(tx, companyDb, user, QString(), logText);
    });
}

// The account for both hosts with its rights, as steps whose undo drops the account again.
bool accountSteps(DdlSteps &steps, const QString &account, QString *error)
{
    const QString password = companyAccountPassword(account);
    if (password.isEmpty()) {
        *error = QStringLiteral("安装设置中没有公司连接用户的密码前缀。");
        return false;
    }
    // The statements carry the stored hash only, made here: the password never reaches the
    // server (nor its query log).
    const QString hash = AdminNames::nativePasswordHash(password);
    auto fail = [&]() {
        QString text = sqlErrorText(steps.lastError());
        text.replace(hash, QStringLiteral("***"));
        *error = text;
        return false;
    };

    QStringList made;
    for (const char *host : accountHosts) {
        const QString name = accountName(account, host);
        if (!steps.exec(QStringLiteral("CREATE USER %1 IDENTIFIED BY PASSWORD %2").arg(name, sqlLiteral(hash)), {},
                        {QStringLiteral("DROP USER IF EXISTS %1").arg(name)}, accountWhat(account)))
            return fail();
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
        if (!steps.exec(sql))
            return fail();
    }
    return true;
}

// What the user can do about what is left: once the connection is back, or now (the server
// answers: the user stopped waiting for the clean-up as well, or the stopped statement could not
// be ended).
const QString leftAdvice = QStringLiteral("请在连接恢复后重新登录，在“管理物业公司”中删除此公司后再建立。");
const QString reachableAdvice = QStringLiteral("服务器仍然可以连接，请在“管理物业公司”中删除此公司后再建立。");

// Removes what a failed creation made and says so after the reason of the failure.
QString undoneMessage(DdlSteps &steps, const QString &reason, const TxResult *rows = nullptr)
{
    return AdminNames::sentences(reason, steps.undo(rows).describe(leftAdvice, reachableAdvice));
}

const QString lostText = QStringLiteral("与服务器的连接已断开，公司没有建立。");
QString stoppedText()
{
    return DbWait::stoppedText() + QStringLiteral("公司没有建立。");
}

// The creation ended at the name and log rows, after everything else was made, and nothing of it
// could be removed: the company stands.
QString standsText(const DdlSteps::Undone &undone, bool rowsUnknown, bool stopped)
{
    const QString lead = stopped ? DbWait::stoppedText() + QStringLiteral("建立的内容没有能清除：")
                                 : QStringLiteral("与服务器的连接已断开，也没有能重新连接，建立的内容没有能清除：");
    return lead + QStringLiteral("公司已经建立，服务器上有") + undone.left.join(QStringLiteral("、")) + QStringLiteral("。")
           + undone.why
           + (rowsUnknown ? QStringLiteral("公司名称和日志记录是否已经保存无法确定。")
                          : QStringLiteral("公司名称和日志记录没有保存。"))
           + (undone.serverReached ? QStringLiteral("服务器仍然可以连接，请")
                                   : QStringLiteral("请在连接恢复后重新登录，"))
           + QStringLiteral("在“管理物业公司”中查看此公司：要用它就修改好名称，不用就删除它。");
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

    // Every statement that the server commits at once is a step whose undo is recorded; a
    // failure anywhere removes what was made (on a new session when the connection was lost).
    DdlSteps steps;
    QString oldDropped;
    auto failed = [&](const QString &reason) {
        const QString why = steps.stopped() ? stoppedText() : steps.connectionLost() ? lostText : reason;
        r.error = AdminNames::sentences(undoneMessage(steps, why), oldDropped);
        r.ok = false;
        return r;
    };

    bool exists = false;
    if (!AdminNames::databaseExists(steps, companyDb, &exists))
        return failed(sqlErrorText(steps.lastError()));

    if (!exists || existing == Existing::Recreate) {
        if (exists) {
            if (!steps.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(sqlIdent(companyDb))))
                return failed(sqlErrorText(steps.lastError()));
            oldDropped = QStringLiteral("原有的") + databaseWhat(companyDb) + QStringLiteral("已经删除。");
        }
        if (!steps.exec(QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET utf8mb4").arg(sqlIdent(companyDb)), {},
                        {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(sqlIdent(companyDb))}, databaseWhat(companyDb)))
            return failed(sqlErrorKind(steps.lastError()) == SqlErrorKind::AccessDenied
                              ? QStringLiteral("当前登录用户无建立数据库权限！")
                              : sqlErrorText(steps.lastError()));
        r.databaseCreated = true;
        for (const QString &sql : CompanySchema::tableStatements(companyDb)) {
            if (!steps.exec(sql))
                return failed(sqlErrorText(steps.lastError()));
        }
    }

    if (!steps.exec(QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE User = ?"), {companyDb}) || !steps.query().next())
        return failed(QStringLiteral("建立系统用缺省连接用户中发生错误：") + sqlErrorText(steps.lastError()));
    if (steps.query().value(0).toInt() == 0) {
        QString error;
        if (!accountSteps(steps, companyDb, &error))
            return failed(QStringLiteral("建立系统用缺省连接用户中发生错误：") + error);
        r.accountCreated = true;
    }

    const TxResult rows = writeRows(companyDb, displayName.trimmed(), user, QStringLiteral("本公司建立"));
    if (!rows.ok) {
        // Rows whose COMMIT answer was lost go with a database this creation made (the undo drops
        // it); in a database that was kept they may stand.
        r.outcomeUnknown = rows.outcomeUnknown && !r.databaseCreated;
        const bool stopped = steps.stopped(&rows);
        const DdlSteps::Undone undone = steps.undo(&rows);
        if (rows.connectionLost() && undone.removed.isEmpty() && !undone.left.isEmpty()) {
            // Every step before the rows was done and nothing of it could be removed: the
            // company stands, with or without its name.
            r.stands = true;
            r.outcomeUnknown = rows.outcomeUnknown;
            r.error = AdminNames::sentences(standsText(undone, rows.outcomeUnknown, stopped), oldDropped);
            return r;
        }
        const QString why = r.outcomeUnknown ? rows.message
                            : stopped        ? stoppedText()
                            : rows.connectionLost() ? lostText
                                                    : rows.message;
        r.error = AdminNames::sentences(AdminNames::sentences(why, undone.describe(leftAdvice, reachableAdvice)), oldDropped);
        return r;
    }
    r.ok = true;
    return r;
}

Result renameCompany(const QString &companyDb, const QString &shownName, const QString &displayName,
                     const QString &user)
{
    Result r;
    const QString name = displayName.trimmed();
    if (name.isEmpty()) {
        r.error = QStringLiteral("公司简称不能空！");
        return r;
    }
    // Still the name the screen showed, locked until the save ends (the row every rename
    // deletes); or renamed since to the very name typed, which is no conflict. Already called so
    // and nothing else (the rename made again after its outcome was not known, or to the name it
    // has): nothing is written, and no log row tells a change twice.
    const auto check = [&](TxContext &tx, bool *alreadySo) {
        r.storedName.clear();
        ShownRows::Row shown;
        shown.key = {{QStringLiteral("name"), shownName}};
        shown.columns = shown.key;
        const QString changed = ShownRows::recheck(tx, companyDb + QStringLiteral(".name"), shown);
        if (tx.failed())
            return false;
        if (!tx.exec(QStringLiteral("SELECT `name` FROM %1 ORDER BY `name` FOR UPDATE")
                         .arg(sqlIdent(companyDb, QStringLiteral("name")))))
            return false;
        QStringList stored;
        while (tx.query().next())
            stored << tx.query().value(0).toString();
        *alreadySo = stored == QStringList{name};
        if (changed.isEmpty())
            return true;
        if (stored.contains(name))
            return true;
        if (stored.isEmpty()) {
            tx.fail(QStringLiteral("物业公司“%1”的名称在读取之后已被其他用户删除，本次没有保存。").arg(shownName));
            return false;
        }
        r.storedName = stored.first();
        tx.fail(QStringLiteral("物业公司“%1”在读取之后已被其他用户改名为“%2”，本次没有保存。"
                               "列表中已显示现在的名称；仍要改为“%3”，请再点“修改保存”，否则请点“放弃”。")
                    .arg(shownName, r.storedName, name));
        return false;
    };
    const TxResult rows = writeRows(companyDb, name, user, QStringLiteral("本公司名称信息修改"), check);
    r.ok = rows.ok;
    r.error = rows.message;
    r.outcomeUnknown = rows.outcomeUnknown;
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

void dropAccount(const QString &account)
{
    for (const char *host : accountHosts)
        AdminNames::run(QStringLiteral("DROP USER IF EXISTS %1").arg(accountName(account, host)), nullptr);
}

} // namespace CompanyAdmin
