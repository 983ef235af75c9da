#include "admin/passwordchange.h"

#include "admin/adminnames.h"
#include "connection/transactionrunner.h"
#include "admin/useradmin.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/dbtools.h"
#include "foundation/installsettings.h"
#include "foundation/logrow.h"
#include "foundation/sitenames.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"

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

namespace {

// The server's message about a failed SET PASSWORD, without the hash it quotes.
QString failureText(const QSqlQuery &q, const QString &hash)
{
    QString text = sqlErrorText(q.lastError());
    text.replace(hash, QStringLiteral("***"));
    return text;
}

bool failed(const QSqlQuery &q, const QString &hash, QString *error)
{
    if (error)
        *error = failureText(q, hash);
    return false;
}

} // namespace

bool changeSuperuserPassword(const QString &newPassword, QString *error, QString *notice)
{
    if (notice)
        notice->clear();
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

    // Every account of this name gets the password, the one connected first: the server's
    // installer makes root for localhost, 127.0.0.1, ::1 and the machine's name, and which of
    // them a TCP login from this machine becomes depends on whether the server resolves names.
    // An account left with the old password would still let that password in, and after a
    // change of the server's name resolution the new one would no longer log in.
    QStringList hosts{host};
    q.prepare(QStringLiteral("SELECT `Host` FROM `mysql`.`user` WHERE `User` = ? AND `is_role` = 'N' ORDER BY `Host`"));
    q.addBindValue(userName);
    if (!q.exec()) {
        if (sqlErrorKind(q.lastError()) == SqlErrorKind::ConnectionLost)
            return settleLostChange(db, newPassword, error);
        if (error)
            *error = sqlErrorText(q.lastError());
        return false;
    }
    while (q.next())
        if (!hosts.contains(q.value(0).toString()))
            hosts << q.value(0).toString();

    // SET PASSWORD takes no bound value: the statement carries only the stored hash, made here,
    // so the password never reaches the server's query log. It keeps each account's other ways
    // of logging in (a socket login of the system's root, for one).
    const QString hash = AdminNames::nativePasswordHash(newPassword);
    auto named = [&userName](const QStringList &list) {
        QStringList accounts;
        for (const QString &h : list)
            accounts << userName + QLatin1Char('@') + h;
        return accounts.join(QStringLiteral("、"));
    };
    QStringList unused;
    for (int i = 0; i < hosts.size(); ++i) {
        if (q.exec(QStringLiteral("SET PASSWORD FOR %1@%2 = %3")
                       .arg(sqlLiteral(userName), sqlLiteral(hosts.at(i)), sqlLiteral(hash))))
            continue;
        // A server that does not resolve host names leaves the accounts for a host name out
        // (1133, no such account): nobody logs in with them while it runs so.
        if (i > 0 && q.lastError().nativeErrorCode() == QLatin1String("1133")) {
            unused << hosts.at(i);
            continue;
        }
        const bool lost = sqlErrorKind(q.lastError()) == SqlErrorKind::ConnectionLost;
        if (i == 0)   // nothing changed yet, unless the connection went during this very one
            return lost ? settleLostChange(db, newPassword, error) : failed(q, hash, error);
        // The account this session logs in with has the new password by now.
        db.setPassword(newPassword);
        if (error) {
            const QString done = named(hosts.mid(0, i)), failing = named({hosts.at(i)}),
                          rest = named(hosts.mid(i + 1));
            QString text = QStringLiteral("账户%1已改用新密码；").arg(done);
            if (lost)
                text += QStringLiteral("与服务器的连接在修改账户%1时断开，它是否已改用新密码无法确定").arg(failing);
            else
                text += QStringLiteral("账户%1修改失败，仍用原密码（%2）").arg(failing, failureText(q, hash));
            if (!rest.isEmpty())
                text += QStringLiteral("；账户%1没有修改，仍用原密码").arg(rest);
            *error = text + QStringLiteral("。");
        }
        return false;
    }
    db.setPassword(newPassword);
    if (notice && !unused.isEmpty())
        *notice = QStringLiteral("服务器现在不解析主机名，不使用账户%1，它的密码没有修改；"
                                 "服务器改为解析主机名后，它仍用原密码，请再修改一次密码或删除该账户。")
                      .arg(named(unused));
    return true;
}

bool changeUserPassword(const QString &oldPassword, const QString &newPassword, const QString &module,
                        QString *error, bool *checkAgain)
{
    const QString site = userSite(userRank, siteDb);
    const QString logDb = site == UserAdmin::allSites() ? companyDb : siteDb;
    const QString users = sqlIdent(companyDb, QStringLiteral("user"));
    bool stale = false;
    const TxResult r = TransactionRunner().runAgainOnConflict([&](TxContext &tx) {
        stale = false;
        // Still the user whose old password was checked, and kept so until the change ends.
        if (!tx.exec(QStringLiteral("SELECT `密码` FROM %1 WHERE `姓名` = ? AND `小区` = ? FOR UPDATE").arg(users),
                     {curUser, site}))
            return false;
        if (!tx.query().next()) {
            stale = true;
            const QString now = UserAdmin::movedTo(tx, users, curUser);
            if (tx.failed())
                return false;
            tx.fail(now.isEmpty() ? QStringLiteral("用户“%1”在验证原密码之后已被其他用户删除，密码没有修改。").arg(curUser)
                                  : QStringLiteral("用户“%1”在验证原密码之后已被其他用户改到%2，密码没有修改。").arg(curUser, now));
            return false;
        }
        // Changed elsewhere meanwhile, unless to the very password being set: that is no conflict.
        const QString stored = tx.query().value(0).toString();
        if (stored != md5Hex(oldPassword) && stored != md5Hex(newPassword)) {
            stale = true;
            tx.fail(QStringLiteral("用户“%1”的密码在验证原密码之后已在别处修改，本次没有修改。请重新输入原密码。").arg(curUser));
            return false;
        }
        // Already the new password (a change made again after its outcome was not known, or to
        // the password it has): nothing is written, and no log row tells a change twice.
        if (stored == md5Hex(newPassword))
            return true;
        return tx.exec(QStringLiteral("UPDATE %1 SET `密码` = ? WHERE `姓名` = ? AND `小区` = ?").arg(users),
                       {md5Hex(newPassword), curUser, site})
               && LogRow::write(tx, logDb, curUser, module,
                                site + QStringLiteral("小区，") + curUser + QStringLiteral("修改密码"));
    });
    if (!r.ok && error)
        *error = r.message;
    if (checkAgain)
        *checkAgain = !r.ok && stale;
    return r.ok;
}

} // namespace PasswordChange
