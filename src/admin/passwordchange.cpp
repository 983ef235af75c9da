#include "admin/passwordchange.h"

#include "admin/adminnames.h"
#include "foundation/transactionrunner.h"
#include "admin/useradmin.h"
#include "foundation/appstate.h"
#include "foundation/dbsession.h"
#include "foundation/dbtools.h"
#include "foundation/installsettings.h"
#include "foundation/logrow.h"
#include "foundation/sitenames.h"
#include "foundation/sqlerrorkind.h"
#include "foundation/sqlerrortext.h"
#include "foundation/sqlnames.h"
#include "foundation/transactionrunner.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace PasswordChange {

bool isSuperuser(const QString &user)
{
    return SiteNames::isSuperuserName(user, installSettings().adminLoginName);
}

QString userSite(int loginRank, const QString &siteDb)
{
    // The row the login took: a company-wide row may have let the user into a site.
    if (!loginUserSite.isEmpty())
        return loginUserSite;
    return UserAdmin::isSiteLogin(loginRank) ? UserAdmin::loginSiteCode(siteDb) : UserAdmin::allSites();
}

Check checkOldPassword(const QString &typed, QString *error)
{
    if (isSuperuser(curUser))
        return typed == QSqlDatabase::database().password() ? Check::Passed : Check::Wrong;

    QSqlQuery q(QSqlDatabase::database());
    q.prepare(QStringLiteral("SELECT `密码` FROM %1 WHERE `姓名` = ? AND `小区` = ?")
                  .arg(sqlIdent(companyDb, QStringLiteral("user"))));
    q.addBindValue(curUser);
    q.addBindValue(userSite(userRank, siteDb));
    if (!q.exec()) {
        if (error)
            *error = sqlErrorText(q.lastError());
        return Check::Failed;
    }
    if (!q.next())
        return Check::NoUser;
    return q.value(0).toString() == md5Hex(typed) ? Check::Passed : Check::Wrong;
}

QString checkNewPassword(const QString &newPassword, const QString &confirmation)
{
    if (newPassword != confirmation)
        return QStringLiteral("两次密码不一致，请重新输入！");
    if (newPassword.isEmpty())
        return QStringLiteral("新密码不能空，请重新输入！");
    return QString();
}

bool settleLostChange(QSqlDatabase db, const QString &newPassword, QString *error)
{
    // Whether the server changed the password before the connection ended is not known: a new
    // session tells, with the new password first.
    const QString old = db.password();
    db.setPassword(newPassword);
    if (DbSession::ensureQuietly(db) == DbSession::Check::Reconnected)
        return true;
    db.setPassword(old);
    const bool oldHolds = DbSession::ensureQuietly(db) == DbSession::Check::Reconnected;
    if (error)
        *error = oldHolds ? QStringLiteral("与服务器的连接在修改密码时断开，重新连接后查明：新密码没有生效，原密码不变。")
                          : QStringLiteral("与服务器的连接在修改密码时断开，无法确定新密码是否已经生效。"
                                           "请退出后用新密码登录，不能登录再用原密码。");
    return false;
}

bool changeSuperuserPassword(const QString &newPassword, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT CURRENT_USER()")) || !q.next()) {
        if (error)
            *error = sqlErrorText(q.lastError());
        return false;
    }
    const QString account = q.value(0).toString();
    const int at = account.lastIndexOf(QLatin1Char('@'));
    const QString userName = at < 0 ? account : account.left(at);
    const QString host = at < 0 ? QStringLiteral("%") : account.mid(at + 1);

    // SET PASSWORD takes no bound value: the statement carries only the stored hash, made here,
    // so the password never reaches the server's query log.
    const QString hash = AdminNames::nativePasswordHash(newPassword);
    if (!q.exec(QStringLiteral("SET PASSWORD FOR %1@%2 = %3")
                    .arg(sqlLiteral(userName), sqlLiteral(host), sqlLiteral(hash)))) {
        if (sqlErrorKind(q.lastError()) == SqlErrorKind::ConnectionLost)
            return settleLostChange(db, newPassword, error);
        if (error) {
            QString text = sqlErrorText(q.lastError());
            text.replace(hash, QStringLiteral("***"));
            *error = text;
        }
        return false;
    }
    db.setPassword(newPassword);
    return true;
}

bool changeUserPassword(const QString &newPassword, const QString &module, QString *error)
{
    const QString site = userSite(userRank, siteDb);
    const QString logDb = site == UserAdmin::allSites() ? companyDb : siteDb;
    const TxResult r = TransactionRunner().runAgainOnConflict([&](TxContext &tx) {
        return tx.exec(QStringLiteral("UPDATE %1 SET `密码` = ? WHERE `姓名` = ? AND `小区` = ?")
                           .arg(sqlIdent(companyDb, QStringLiteral("user"))),
                       {md5Hex(newPassword), curUser, site})
               && LogRow::write(tx, logDb, curUser, module,
                                site + QStringLiteral("小区，") + curUser + QStringLiteral("修改密码"));
    });
    if (!r.ok && error)
        *error = r.message;
    return r.ok;
}

} // namespace PasswordChange
