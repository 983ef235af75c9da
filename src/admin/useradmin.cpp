/*
 * Checks and writes the company's user rows for the user-management screen. checkChange runs first
 * and rejects a change before any transaction opens. save then runs the write in one transaction.
 * An edit or delete re-reads the row with FOR UPDATE, uses movedTo to say where a vanished user
 * went, and compares the stored values with what the list showed. The change and its log row then
 * commit together. listQuery builds the SQL and bind values that the list reads with.
 */
#include "admin/useradmin.h"


#include "admin/adminnames.h"
#include "foundation/logrow.h"
#include "foundation/ranks.h"
#include "foundation/shownrows.h"
#include "foundation/sitenames.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace UserAdmin {

QString allSites()
{
    return QStringLiteral("所有小区");
}

QString allSitesItemData()
{
    return QStringLiteral("!!所有小区");
}

// Only a non-null value that converts to 1, 2 or 3 gets a named rank. For example, "2" gives
// 小区管理员, while 4, NULL or "x" (toInt fails) all give 小区浏览员.
QString rankName(const QVariant &stored)
{
    if (!stored.isNull()) {
        bool ok = false;
        const int rank = stored.toInt(&ok);
        if (ok) {
            switch (rank) {
            case 1: return QStringLiteral("公司管理员");
            case 2: return QStringLiteral("小区管理员");
            case 3: return QStringLiteral("小区收费员");
            default: break;
            }
        }
    }
    return QStringLiteral("小区浏览员");
}

bool isSiteLogin(int loginRank)
{
    return isSiteRank(loginRank);
}

QString loginSiteCode(const QString &siteDb)
{
    return SiteNames::siteCodeOf(siteDb);
}

// The caller must bind values in order. For a company login the list is empty and the SQL has no
// placeholder; a site login adds one `?` and its own site code.
Query listQuery(const QString &companyDb, int loginRank, const QString &siteDb)
{
    Query q;
    q.sql = QStringLiteral("SELECT `小区`, `姓名`, `权限`, `暂停` FROM %1")
                .arg(sqlIdent(companyDb, QStringLiteral("user")));
    if (isSiteLogin(loginRank)) {
        q.sql += QStringLiteral(" WHERE `小区` = ?");
        q.values << loginSiteCode(siteDb);
    }
    return q;
}

// Any action that is neither Add nor Edit gets the word 删除.
QString logText(Action action, const QString &name, const QString &siteText, const QString &rankText,
                bool suspended)
{
    const QString word = action == Action::Add ? QStringLiteral("增加")
                       : action == Action::Edit ? QStringLiteral("修改")
                                                : QStringLiteral("删除");
    return word + QStringLiteral("用户：") + name + QStringLiteral("，小区:") + siteText
         + QStringLiteral("，权限：") + rankText + QStringLiteral("，暂停：")
         + (suspended ? QStringLiteral("是") : QStringLiteral("否"));
}

// The first failing rule wins, so a site login adding rank 1 at its own site gets the 小区用户 message
// before the 所有小区 rule. A Delete skips every rank rule.
QString checkChange(const Change &change, int loginRank, const QString &siteDb)
{
    if (change.action == Action::Add && change.name.isEmpty())
        return QStringLiteral("保存失败，用户姓名不能空！");
    if (change.site.isEmpty())
        return QStringLiteral("保存失败，没有选择小区！");
    if (change.action != Action::Delete && (change.rank < 1 || change.rank > 4))
        return QStringLiteral("保存失败，权限不正确！");
    if (isSiteLogin(loginRank)) {
        if (change.site != loginSiteCode(siteDb))
            return QStringLiteral("保存失败，只能管理本小区的用户！");
        if (change.action != Action::Delete && change.rank == 1)
            return QStringLiteral("保存失败，小区用户不能设置公司管理员！");
    }
    if (change.action != Action::Delete) {
        if (change.rank == 1 && change.site != allSites())
            return QStringLiteral("保存失败，公司管理员只能属于“所有小区”！");
        if (change.rank == 2 && change.site == allSites())
            return QStringLiteral("保存失败，小区管理员必须属于一个小区！");
    }
    return QString();
}

// An empty result also comes back when the read fails, so the caller must ask tx.failed() before
// it reads empty as deleted. Sites are joined with 、, for example 小区“a2”、“所有小区”.
QString movedTo(TxContext &tx, const QString &usersTable, const QString &name)
{
    QStringList sites;
    if (!tx.exec(QStringLiteral("SELECT `小区` FROM %1 WHERE `姓名` = ? ORDER BY `小区`").arg(usersTable), {name}))
        return QString();
    while (tx.query().next()) {
        const QString site = tx.query().value(0).toString();
        sites << (site == allSites() ? QStringLiteral("“%1”").arg(site) : QStringLiteral("小区“%1”").arg(site));
    }
    return sites.join(QStringLiteral("、"));
}

Result save(const Change &change, const QString &initialPasswordHash, const QString &companyDb,
            int loginRank, const QString &siteDb, const QString &user, const QString &module,
            const QString &logDescription)
{
    Result r;
    r.error = checkChange(change, loginRank, siteDb);
    if (!r.error.isEmpty())
        return r;

    const QString table = sqlIdent(companyDb, QStringLiteral("user"));
    QSqlDatabase db = QSqlDatabase::database();
    // Every read sits inside the body, so a run made again after a conflict sees fresh rows rather
    // than stale ones.
    const TxResult tr = TransactionRunner(db).runAgainOnConflict([&](TxContext &tx) {
        if (change.action != Action::Add) {
            // Still the user the list showed, and kept so until the save ends.
            if (!tx.exec(QStringLiteral("SELECT `权限`, `暂停` FROM %1 WHERE `小区` = ? AND `姓名` = ? FOR UPDATE").arg(table),
                         {change.site, change.name}))
                return false;
            // With no row at the shown site, the same name elsewhere means the user was moved; no
            // row anywhere means deleted.
            if (!tx.query().next()) {
                const QString now = movedTo(tx, table, change.name);
                if (tx.failed())
                    return false;
                tx.fail(now.isEmpty() ? QStringLiteral("用户“%1”在读取之后已被其他用户删除，本次没有保存。").arg(change.name)
                                      : QStringLiteral("用户“%1”在读取之后已被其他用户改到%2，本次没有保存。")
                                            .arg(change.name, now));
                return false;
            }
            // Already as the edit would make it (the edit made again after its outcome was not
            // known): nothing is written, and no log row tells a change twice.
            const bool storedSuspended = tx.query().value(1).toString() == QLatin1String("Yes");
            // This check comes before the comparison with the shown values, so repeating an edit
            // whose first commit went through succeeds instead of reporting a conflict. A Delete
            // never takes this shortcut.
            if (change.action == Action::Edit && tx.query().value(0).toInt() == change.rank
                && storedSuspended == change.suspended)
                return true;
            if (!ShownRows::sameValue(tx.query().value(0), change.shownRank)
                || !ShownRows::sameValue(tx.query().value(1), change.shownPause)) {
                tx.fail(QStringLiteral("用户“%1”的权限或暂停在读取之后已被其他用户修改，本次没有保存。"
                                       "请放弃后重新选择这位用户，再行修改。")
                            .arg(change.name));
                return false;
            }
        }
        bool ok = false;
        switch (change.action) {
        case Action::Add:
            // When the user is not suspended, 暂停 is left out and takes whatever the table gives
            // it.
            ok = tx.exec(change.suspended
                             ? QStringLiteral("INSERT INTO %1 (`小区`, `姓名`, `权限`, `密码`, `暂停`) VALUES (?, ?, ?, ?, 'Yes')").arg(table)
                             : QStringLiteral("INSERT INTO %1 (`小区`, `姓名`, `权限`, `密码`) VALUES (?, ?, ?, ?)").arg(table),
                         {change.site, change.name, change.rank, initialPasswordHash});
            break;
        case Action::Edit:
            // Clearing the suspension writes an empty string, not NULL.
            ok = tx.exec(QStringLiteral("UPDATE %1 SET `权限` = ?, `暂停` = ? WHERE `小区` = ? AND `姓名` = ?").arg(table),
                         {change.rank, change.suspended ? QStringLiteral("Yes") : QString(QLatin1String("")),
                          change.site, change.name});
            break;
        case Action::Delete:
            ok = tx.exec(QStringLiteral("DELETE FROM %1 WHERE `小区` = ? AND `姓名` = ?").arg(table),
                         {change.site, change.name});
            break;
        }
        if (!ok)
            return false;
        // A site-level login logs into its site database, so the log row lands beside that site's
        // own records.
        const QString logDb = isSiteLogin(loginRank) ? siteDb : companyDb;
        return LogRow::write(tx, logDb, user, module, logDescription);
    });
    if (!tr.ok) {
        // A lost COMMIT answer is no failure that can be named: its message says what to check.
        r.error = tr.outcomeUnknown ? tr.message : QStringLiteral("保存失败。错误情况：") + tr.message;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace UserAdmin
