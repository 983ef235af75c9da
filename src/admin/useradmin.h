#pragma once
// The rules and statements behind user management, without widgets: rank names, the site of a
// user row, the user list of a login, and adding, changing and deleting a user together with
// its log row in one transaction.
//
// What a login may do is checked here, not only by the screen: a site-level login (rank 100
// and more) reads and changes only the users of its own site and never creates a company
// manager; rank 1 belongs to the whole company ('所有小区'), rank 2 never does.
#include <QString>
#include <QVariant>
#include <QVariantList>

class TxContext;

namespace UserAdmin {

// The site value of company-wide users, and the data of its item in the site choice.
QString allSites();
QString allSitesItemData();

// The name shown in the list for a stored rank: 1 公司管理员, 2 小区管理员, 3 小区收费员,
// anything else (NULL included) 小区浏览员.
QString rankName(const QVariant &stored);

// Whether a login of this rank is a site-level login.
bool isSiteLogin(int loginRank);
// The site code of a site-level login (the part of siteDb after the second "!").
QString loginSiteCode(const QString &siteDb);

// The user list of a login: all users of the company, or only those of the login's site.
struct Query {
    QString sql;
    QVariantList values;
};
Query listQuery(const QString &companyDb, int loginRank, const QString &siteDb);

enum class Action { Add, Edit, Delete };

struct Change {
    Action action = Action::Add;
    QString site;        // site code, or allSites()
    QString name;        // as typed
    int rank = 4;        // 1..4
    bool suspended = false;
    // Edit and delete: the user's 权限 and 暂停 as the list showed them (as read, NULL kept). The
    // save refuses when the user is no longer stored so: another desk changed or deleted it.
    QVariant shownRank;
    QVariant shownPause;
};

// The log text: action word + "用户：" + name + "，小区:" + site text + "，权限：" + rank text +
// "，暂停：" + 是/否.
QString logText(Action action, const QString &name, const QString &siteText, const QString &rankText,
                bool suspended);

// The message when the login may not make this change (or the input is incomplete); empty when
// it may.
QString checkChange(const Change &change, int loginRank, const QString &siteDb);

struct Result {
    bool ok = false;
    QString error;   // message for the user
};

// What became of a user whose row at its site is gone (read inside the transaction tx on the
// company's user table): the sites that hold a user of that name now, as a message names them
// (小区“a2”, or “所有小区”); empty when none does (the user was deleted). Whether the read
// failed, tx says.
QString movedTo(TxContext &tx, const QString &usersTable, const QString &name);

// Writes the change and its log row (into the site's log for a site-level login, else the
// company's) in one transaction; a new user gets the hash of the initial password. An edit or a
// deletion first reads the user again with a locking read: gone, or not as shown, nothing is
// saved and the message says so. An edit that finds the user as it would make it (made again
// after its outcome was not known) writes nothing, no log row either, and succeeds.
Result save(const Change &change, const QString &initialPasswordHash, const QString &companyDb,
            int loginRank, const QString &siteDb, const QString &user, const QString &module,
            const QString &logDescription);

} // namespace UserAdmin
