// User rows of a company with their log rows, and what company-level and site-level logins
// may see and change, against the real server.
#include <QSqlQuery>
#include <QtTest>

#include "admin/useradmin.h"
#include "connection/sqlnames.h"
#include "adminsupport.h"
#include "fixtures.h"
#include "testdb.h"
#include "testenv.h"

namespace tst_useradmin {
using namespace AdminTest;
using UserAdmin::Action;
using UserAdmin::Change;

namespace {

// A fixed 32-character value passed as the password hash to every save, so each stored user row's
// `密码` column can be compared against it.
const QString hash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// Defaults to rank 4, not suspended. `shownRank` and `shownPause` are left unset so the `save`
// wrapper below fills them from the current row.
Change change(Action action, const QString &site, const QString &name, int rank = 4, bool suspended = false)
{
    Change c;
    c.action = action;
    c.site = site;
    c.name = name;
    c.rank = rank;
    c.suspended = suspended;
    return c;
}

} // namespace

// Each test runs against one company with two sites made once in `initTestCase`. `init` empties
// the user table and all three logs first, so row and log counts start at zero.
class TestUserAdmin : public QObject
{
    Q_OBJECT

    QString m_company;
    // The database name `createSite` returned for site "a1". It is passed as the login's own site,
    // so a rank-102 login may work at "a1" but not at "a2".
    QString m_site1;
    QString m_site2;

    QStringList users() const
    {
        // Rows come back ordered by site, then name, so list comparisons are stable. Judging by
        // the expected strings, columns are joined by "|", NULL reads "<null>", and an empty value
        // reads as nothing.
        return rows(QStringLiteral("SELECT `小区`, `姓名`, `权限`, `密码`, `暂停` FROM %1 ORDER BY `小区`, `姓名`")
                        .arg(sqlIdent(m_company, "user")));
    }
    QStringList log(const QString &db) const
    {
        // Ordered by date, then description. The tests mostly count these rows or look one up, and
        // compare against the exact list only when there is a single row.
        return rows(QStringLiteral("SELECT `用户`, `模块`, `描述` FROM %1 ORDER BY `日期`, `描述`").arg(sqlIdent(db, "log")));
    }
    // An edit or deletion is made on the user as the list shows it now, unless the case says
    // what was shown.
    UserAdmin::Result save(Change c, int loginRank, const QString &siteDb = QString())
    {
        // Only edits and deletions need the shown state, and a case that set `shownRank` itself
        // keeps it. This is how `changedSinceShownRefused` can claim a state the row no longer
        // has.
        if (c.action != Action::Add && !c.shownRank.isValid()) {
            QSqlQuery q;
            q.prepare(QStringLiteral("SELECT `权限`, `暂停` FROM %1 WHERE `小区` = ? AND `姓名` = ?").arg(sqlIdent(m_company, "user")));
            q.addBindValue(c.site);
            q.addBindValue(c.name);
            // When the user is not found, both shown values stay invalid. The second deletion in
            // `addEditDelete` relies on `save` then refusing rather than succeeding.
            if (q.exec() && q.next()) {
                c.shownRank = q.value(0);
                c.shownPause = q.value(1);
            }
        }
        // The login user "管理员", module "管理用户" and description "描述"+name are fixed. That is why log
        // rows are expected as, for example, "管理员|管理用户|描述O'张".
        return UserAdmin::save(c, hash, m_company, loginRank, siteDb, QStringLiteral("管理员"), QStringLiteral("管理用户"),
                               QStringLiteral("描述") + c.name);
    }

private slots:
    void initTestCase()
    {
        QString err;
        // A failed connection stops the whole test case here, before any company is created.
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        // The company gets a fresh code from `uniqueCode` with prefix "u" and is dropped again in
        // `cleanupTestCase`.
        m_company = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("u")), QStringLiteral("用户测试"), &err);
        QVERIFY2(!m_company.isEmpty(), qPrintable(err));
        m_site1 = TestDb::createSite(m_company, QStringLiteral("a1"), &err);
        m_site2 = TestDb::createSite(m_company, QStringLiteral("a2"), &err);
        QVERIFY2(!m_site2.isEmpty(), qPrintable(err));
    }

    void cleanupTestCase()
    {
        TestDb::dropCompany(m_company);
    }

    void init()
    {
        // Users live only in the company database, but logs are cleared in the company and both
        // site databases, since a site login writes its log row to its site.
        TestDb::exec(QStringLiteral("DELETE FROM %1").arg(sqlIdent(m_company, "user")));
        for (const QString &db : {m_company, m_site1, m_site2})
            TestDb::exec(QStringLiteral("DELETE FROM %1").arg(sqlIdent(db, "log")));
    }

    void rankNames_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << QVariant(1) << "公司管理员";
        QTest::newRow("2") << QVariant(2) << "小区管理员";
        QTest::newRow("3") << QVariant(3) << "小区收费员";
        QTest::newRow("4") << QVariant(4) << "小区浏览员";
        // Rank 0 and a NULL rank both fall back to "小区浏览员", the same name as rank 4. A rank stored
        // as the text "2" is read as the number 2.
        QTest::newRow("0") << QVariant(0) << "小区浏览员";
        QTest::newRow("NULL") << QVariant(QVariant::Int) << "小区浏览员";
        QTest::newRow("text 2") << QVariant(QStringLiteral("2")) << "小区管理员";
    }
    void rankNames()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, name);
        QCOMPARE(UserAdmin::rankName(stored), name);
    }

    // What each login may do; refused changes write nothing.
    void rules_data()
    {
        QTest::addColumn<int>("loginRank");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rank");
        QTest::addColumn<bool>("allowed");
        // Actions are carried as ints because the data table holds plain columns. `rules` turns
        // them back with `Action(action)`.
        const int add = int(Action::Add), edit = int(Action::Edit), del = int(Action::Delete);
        // Logins 0, 1 and 2 are company-level and 102 is site-level. In these rows rank 1 is
        // accepted only at "所有小区", rank 2 is refused there, rank 3 is accepted there, and rank 5
        // is out of range.
        QTest::newRow("company manager at all sites") << 1 << add << "所有小区" << "甲" << 1 << true;
        QTest::newRow("company manager at a site") << 1 << add << "a1" << "甲" << 1 << false;
        QTest::newRow("site manager at all sites") << 0 << add << "所有小区" << "甲" << 2 << false;
        QTest::newRow("company cashier") << 2 << add << "所有小区" << "甲" << 3 << true;
        QTest::newRow("empty name") << 1 << add << "a1" << "" << 4 << false;
        QTest::newRow("site login, own site") << 102 << add << "a1" << "甲" << 2 << true;
        QTest::newRow("site login, other site") << 102 << add << "a2" << "甲" << 4 << false;
        QTest::newRow("site login, all sites") << 102 << add << "所有小区" << "甲" << 4 << false;
        QTest::newRow("site login, company manager") << 102 << add << "所有小区" << "甲" << 1 << false;
        QTest::newRow("site login edits other site") << 102 << edit << "a2" << "甲" << 3 << false;
        QTest::newRow("site login deletes other site") << 102 << del << "a2" << "甲" << 3 << false;
        QTest::newRow("site login deletes own site") << 102 << del << "a1" << "甲" << 3 << true;
        QTest::newRow("rank out of range") << 1 << add << "a1" << "甲" << 5 << false;
    }
    void rules()
    {
        QFETCH(int, loginRank);
        QFETCH(int, action);
        QFETCH(QString, site);
        QFETCH(QString, name);
        QFETCH(int, rank);
        QFETCH(bool, allowed);
        const Change c = change(Action(action), site, name, rank);
        // `checkChange` returns an empty text exactly when the change is allowed, without touching
        // the database.
        QCOMPARE(UserAdmin::checkChange(c, loginRank, m_site1).isEmpty(), allowed);
        // Only refused cases go on to save. The checks after it expect an empty user table and
        // empty company and site logs, which an allowed save would fill.
        if (!allowed) {
            const UserAdmin::Result r = save(c, loginRank, m_site1);
            QVERIFY(!r.ok);
            QVERIFY(users().isEmpty());
            QVERIFY(log(m_company).isEmpty() && log(m_site1).isEmpty());
        }
    }

    // Add, edit and delete by a company-level login, each with its log row in the company log.
    void addEditDelete()
    {
        // The apostrophe in "O'张" must survive unchanged into the stored row and into the log
        // description.
        UserAdmin::Result r = save(change(Action::Add, QStringLiteral("a1"), QStringLiteral("O'张"), 3), 0);
        QVERIFY2(r.ok, qPrintable(r.error));
        r = save(change(Action::Add, QStringLiteral("所有小区"), QStringLiteral("李四"), 1, true), 0);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(users(), QStringList({"a1|O'张|3|" + hash + "|<null>", "所有小区|李四|1|" + hash + "|Yes"}));

        r = save(change(Action::Edit, QStringLiteral("a1"), QStringLiteral("O'张"), 2, false), 0);
        QVERIFY2(r.ok, qPrintable(r.error));
        r = save(change(Action::Edit, QStringLiteral("所有小区"), QStringLiteral("李四"), 1, false), 0);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(users(), QStringList({"a1|O'张|2|" + hash + "|", "所有小区|李四|1|" + hash + "|"}));
        // Saving the same values again is no failure, and logs nothing: nothing changed.
        r = save(change(Action::Edit, QStringLiteral("所有小区"), QStringLiteral("李四"), 1, false), 0);
        QVERIFY2(r.ok, qPrintable(r.error));
        // Two adds and two edits give four rows. The identical repeat edit adds none.
        QCOMPARE(log(m_company).size(), 4);

        r = save(change(Action::Delete, QStringLiteral("a1"), QStringLiteral("O'张")), 0);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(users(), QStringList({"所有小区|李四|1|" + hash + "|"}));
        // A company-level login logs the deletion in the company log even though the user was at
        // site "a1", so the "a1" site log stays empty.
        QCOMPARE(log(m_company).size(), 5);
        QVERIFY(log(m_company).contains(QStringLiteral("管理员|管理用户|描述O'张")));
        QVERIFY(log(m_site1).isEmpty());

        // A user that is no longer there is reported, not silently "saved".
        r = save(change(Action::Delete, QStringLiteral("a1"), QStringLiteral("O'张")), 0);
        QVERIFY(!r.ok);
        QCOMPARE(log(m_company).size(), 5);
    }

    // Another desk changed, deleted or moved the user since the list showed it: the edit or
    // deletion stores nothing and says which user it is about and what became of it.
    void changedSinceShownRefused_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("otherDesk");
        QTest::addColumn<QString>("message");
        // These fragments are looked up inside `r.error`, so any text around them is allowed. The
        // moved cases give their whole sentence including the new site.
        const QString changed = QStringLiteral("用户“甲”的权限或暂停在读取之后已被其他用户修改");
        const QString deleted = QStringLiteral("用户“甲”在读取之后已被其他用户删除");
        QTest::newRow("edit, rank changed") << int(Action::Edit) << "UPDATE %1 SET `权限` = 2" << changed;
        QTest::newRow("edit, suspended") << int(Action::Edit) << "UPDATE %1 SET `暂停` = 'Yes'" << changed;
        QTest::newRow("edit, deleted") << int(Action::Edit) << "DELETE FROM %1" << deleted;
        QTest::newRow("edit, moved to another site") << int(Action::Edit) << "UPDATE %1 SET `小区` = 'a2'"
                                                     << QStringLiteral("用户“甲”在读取之后已被其他用户改到小区“a2”，本次没有保存。");
        QTest::newRow("delete, moved to all sites") << int(Action::Delete) << "UPDATE %1 SET `小区` = '所有小区'"
                                                    << QStringLiteral("用户“甲”在读取之后已被其他用户改到“所有小区”，本次没有保存。");
        QTest::newRow("delete, rank changed") << int(Action::Delete) << "UPDATE %1 SET `权限` = 4" << changed;
        QTest::newRow("delete, deleted") << int(Action::Delete) << "DELETE FROM %1" << deleted;
    }
    void changedSinceShownRefused()
    {
        QFETCH(int, action);
        QFETCH(QString, otherDesk);
        QFETCH(QString, message);
        // The add stores rank 3 with a NULL pause, which is exactly the shown state set just
        // below.
        QVERIFY(save(change(Action::Add, QStringLiteral("a1"), QStringLiteral("甲"), 3), 0).ok);
        // An edit to what no other desk made (one that finds the user as it would make it has
        // nothing to save, and succeeds).
        Change c = change(Action(action), QStringLiteral("a1"), QStringLiteral("甲"), action == int(Action::Edit) ? 2 : 3, true);
        // Declaring the shown state here skips the wrapper's own reading, so it still describes
        // the row as it was before the other desk's change.
        c.shownRank = 3;
        c.shownPause = QVariant(QVariant::String);
        QString error;
        // A second named connection plays the other desk. Its statement runs and is applied before
        // this desk saves.
        QVERIFY(TestDb::openNamed(QStringLiteral("other desk"), m_company).isOpen());
        QVERIFY2(TestDb::exec(otherDesk.arg(sqlIdent(m_company, "user")), &error, QStringLiteral("other desk")), qPrintable(error));
        // The rows are taken after the other desk's change, so any write by the refused save would
        // show as a difference.
        const QStringList before = users();
        const UserAdmin::Result r = save(c, 0);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(message), qPrintable(r.error));
        QCOMPARE(users(), before);
        // The only log row is the one from the initial add.
        QCOMPARE(log(m_company).size(), 1);
        // As shown it is saved (where the user is still at its site).
        if (!before.filter(QStringLiteral("a1|甲|")).isEmpty()) {
            Change again = c;
            // Clearing `shownRank` makes the wrapper read the current rank and pause again,
            // overwriting `shownPause` too, so the save now matches the row as it stands.
            again.shownRank = QVariant();
            QVERIFY(save(again, 0).ok);
        }
    }

    void duplicateRefused()
    {
        QVERIFY(save(change(Action::Add, QStringLiteral("a1"), QStringLiteral("王五")), 0).ok);
        const UserAdmin::Result r = save(change(Action::Add, QStringLiteral("a1"), QStringLiteral("王五"), 3), 0);
        QVERIFY(!r.ok);
        // The server's duplicate-key error is passed on after this fixed prefix, and no log row is
        // written for it.
        QVERIFY2(r.error.startsWith(QStringLiteral("保存失败。错误情况：")), qPrintable(r.error));
        QCOMPARE(log(m_company).size(), 1);
        // Too long for the name column: refused by the server, nothing written.
        QVERIFY(!save(change(Action::Add, QStringLiteral("a1"), QStringLiteral("一二三四五六")), 0).ok);
        QCOMPARE(users().size(), 1);
    }

    // A site-level login sees only its site's users and logs into its site's log.
    void siteLogin()
    {
        QVERIFY(save(change(Action::Add, QStringLiteral("a2"), QStringLiteral("别人")), 0).ok);
        QVERIFY(save(change(Action::Add, QStringLiteral("所有小区"), QStringLiteral("公司人"), 3), 0).ok);
        // The company log is cleared so that only what the site login writes afterwards is
        // counted.
        TestDb::exec(QStringLiteral("DELETE FROM %1").arg(sqlIdent(m_company, "log")));

        // Rank 102 together with `m_site1` makes this a site-level save. Its log row goes to the
        // site database instead of the company's.
        UserAdmin::Result r = save(change(Action::Add, QStringLiteral("a1"), QStringLiteral("本站"), 3), 102, m_site1);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(log(m_site1), QStringList({"管理员|管理用户|描述本站"}));
        QVERIFY(log(m_company).isEmpty());

        // `listQuery` returns SQL plus bound values. For the site login it yields only the "a1"
        // user, as four columns; the rank-1 login sees all three users.
        const UserAdmin::Query siteQuery = UserAdmin::listQuery(m_company, 102, m_site1);
        QCOMPARE(rows(siteQuery.sql, siteQuery.values), QStringList({"a1|本站|3|<null>"}));
        const UserAdmin::Query companyQuery = UserAdmin::listQuery(m_company, 1, m_site1);
        QCOMPARE(rows(companyQuery.sql, companyQuery.values).size(), 3);

        // The other site's user stays out of reach.
        r = save(change(Action::Edit, QStringLiteral("a2"), QStringLiteral("别人"), 2), 102, m_site1);
        QVERIFY(!r.ok);
        r = save(change(Action::Delete, QStringLiteral("a2"), QStringLiteral("别人")), 102, m_site1);
        QVERIFY(!r.ok);
        QCOMPARE(users().size(), 3);
    }

    void logText()
    {
        // The site label uses an ASCII colon while the other labels use the full-width one. A
        // suspended flag of false gives "否" and true gives "是". The rank text is used as given, so
        // "公司查询员" passes through unchecked.
        QCOMPARE(UserAdmin::logText(Action::Add, QStringLiteral("张三"), QStringLiteral("一号小区"), QStringLiteral("小区收费员"), false),
                 QStringLiteral("增加用户：张三，小区:一号小区，权限：小区收费员，暂停：否"));
        QCOMPARE(UserAdmin::logText(Action::Delete, QStringLiteral("张三"), QStringLiteral("所有小区"), QStringLiteral("公司查询员"), true),
                 QStringLiteral("删除用户：张三，小区:所有小区，权限：公司查询员，暂停：是"));
    }
};

} // namespace tst_useradmin

VARNEK_TEST_MAIN(tst_useradmin::TestUserAdmin)
#include "tst_useradmin.moc"
