#pragma once
// The rules and statements behind the password change, without widgets. The database
// superuser changes the password of its own server account; every other user changes the
// stored hash of its row in the company's `user` table, with a log row.
#include <QSqlDatabase>
#include <QString>

namespace PasswordChange {

// "root" exactly, or the installation's administrator login name in any case.
bool isSuperuser(const QString &user);

// The site part of the user's row: the login's site code for a site-level login, else
// '所有小区'.
QString userSite(int loginRank, const QString &siteDb);

enum class Check {
    Passed,
    Wrong,     // the typed old password is not the user's
    NoUser,    // the user has no row at its site
    Failed,    // the server could not be asked
};

// Checks the typed old password of the logged-in user (curUser, userRank, companyDb, siteDb):
// the superuser against the password the connection was opened with, others against the
// stored hash.
Check checkOldPassword(const QString &typed, QString *error = nullptr);

// The message for a new password that cannot be used (empty, or the two entries differ);
// empty when it is fine.
QString checkNewPassword(const QString &newPassword, const QString &confirmation);

// Changes the superuser's server password: that of every account of its user name (root for
// localhost, 127.0.0.1, ::1 and the machine's name alike), the one it is connected as first.
// The password reaches the server as a hash only. On success the open connection keeps the new
// password for its reopenings and for the client programs. When the connection is lost on the
// way, settleLostChange() finds out which password holds; a change that stopped after the
// first account says which accounts have which password. An account the server does not use
// now (one for a host name, while the server does not resolve names) is left as it is, and
// *notice names it.
bool changeSuperuserPassword(const QString &newPassword, QString *error = nullptr, QString *notice = nullptr);
// After the connection was lost during the change: a new session with the new password (true:
// the connection keeps it), else with the old one (false, *error says the change did not take);
// when neither opens, *error says that it is not known which one holds.
bool settleLostChange(QSqlDatabase db, const QString &newPassword, QString *error = nullptr);

// Changes an application user's password and writes the log row (into the company's log for
// a company-wide user, else the site's), in one transaction. `module` is the dialog's title.
// The user's row is read again in it with a locking read: when another desk deleted the user
// since the old password was checked, or changed its password (the stored one is no longer
// that of oldPassword), nothing is written, *error says which and *checkAgain is true. A row that
// has the new password already (the change made again after its outcome was not known) is left
// as it is, without a log row: true.
bool changeUserPassword(const QString &oldPassword, const QString &newPassword, const QString &module,
                        QString *error = nullptr, bool *checkAgain = nullptr);

} // namespace PasswordChange
