// Company creation, rename and deletion against the real server: database, tables, display
// name, log row and the company's connection account, and what is left after a failure.
#include <QtTest>

#include "admin/adminnames.h"
#include "admin/companyadmin.h"
#include "foundation/ddlsteps.h"
#include "foundation/installsettings.h"
#include "connection/sqlnames.h"
#include "adminsupport.h"
#include "fixtures.h"
#include "testdb.h"
#include "testenv.h"
#include "killpoint.h"
#include "connection/dbsession.h"
#include "connection/transactionrunner.h"
#include "foundation/sitenames.h"

namespace tst_companyadmin {
using namespace AdminTest;

class TestCompanyAdmin : public QObject
{
    Q_OBJECT

    QStringList m_databases;   // dropped at the end
    QStringList m_accounts;    // dropped at the end

    QString newCompanyDb(const QString &prefix = QStringLiteral("c"))
    {
        const QString db = SiteNames::companyDbFor(TestDb::uniqueCode(prefix));
        m_databases << db;
        m_accounts << db;
        return db;
    }

private slots:
    void initTestCase()
    {
        QString err;
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        useAccountPrefix(QStringLiteral("Px9"));
    }

    void cleanup()
    {
        QString err;
        QVERIFY2(reopenDefault(QString(), QString(), QString(), &err), qPrintable(err));
    }

    void cleanupTestCase()
    {
        for (const QString &db : qAsConst(m_databases))
            TestDb::dropCompany(db);
        for (const QString &a : qAsConst(m_accounts))
            CompanyAdmin::dropAccount(a);
    }

    void codes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("trimmed and lower-cased") << " AbC1 " << "abc1" << true;
        QTest::newRow("six characters") << "abcdef" << "abcdef" << true;
        QTest::newRow("seven characters") << "abcdefg" << "abcdefg" << false;
        QTest::newRow("empty") << "   " << "" << false;
        QTest::newRow("underscore") << "a_b" << "a_b" << true;
        QTest::newRow("percent") << "ab%" << "ab%" << false;
        QTest::newRow("separator") << "ab!c" << "ab!c" << false;
        QTest::newRow("backquote") << "a`b" << "a`b" << false;
        QTest::newRow("Chinese") << "公司" << "公司" << false;
    }
    void codes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        QCOMPARE(SiteNames::normalizeCode(typed), code);
        QCOMPARE(CompanyAdmin::checkCode(code).isEmpty(), accepted);
    }

    void names()
    {
        QCOMPARE(SiteNames::companyDbFor(QStringLiteral("ab")), QStringLiteral("varnek!ab"));
        QCOMPARE(SiteNames::siteDbFor(QStringLiteral("varnek!ab"), QStringLiteral("s1")), QStringLiteral("varnek!ab!s1"));
        QCOMPARE(SiteNames::companyCodeOf(QStringLiteral("varnek!ab")), QStringLiteral("ab"));
        QCOMPARE(SiteNames::siteCodeOf(QStringLiteral("varnek!ab!s1")), QStringLiteral("s1"));
        QCOMPARE(SiteNames::siteCodeOf(QStringLiteral("!!所有小区")), QStringLiteral("所有小区"));
        QCOMPARE(SiteNames::siteCodeOf(QStringLiteral("varnek!ab")), QString());
    }

    // The account password's stored form is made in the program, exactly as the server makes it
    // (compared with the server's own function here, in the test only).
    void nativePasswordHash_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("letters and digits") << "Qz7varnek!ab";
        QTest::newRow("one character") << "x";
        QTest::newRow("quotes and backslash") << "a'b\\c\"d";
        QTest::newRow("Chinese") << "密码😀1";
    }
    void nativePasswordHash()
    {
        QFETCH(QString, password);
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT PASSWORD(?)"));
        q.addBindValue(password);
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        QCOMPARE(AdminNames::nativePasswordHash(password), q.value(0).toString());
    }

    // The whole company comes into being and its users can log in through its account, to the
    // company database and to its sites.
    void createAndLogIn()
    {
        const QString db = newCompanyDb();
        const CompanyAdmin::Result r = CompanyAdmin::createCompany(db, QStringLiteral(" 阳光'物业 "),
                                                                   CompanyAdmin::Existing::Recreate,
                                                                   QStringLiteral("root"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(r.databaseCreated);
        QVERIFY(r.accountCreated);

        QCOMPARE(rows(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = ? ORDER BY TABLE_NAME"), {db}),
                 QStringList({"log", "name", "user"}));
        QCOMPARE(rows(QStringLiteral("SELECT name FROM %1").arg(sqlIdent(db, "name"))), QStringList({"阳光'物业"}));
        QCOMPARE(rows(QStringLiteral("SELECT `用户`, `模块`, `描述` FROM %1").arg(sqlIdent(db, "log"))),
                 QStringList({"root|<null>|本公司建立"}));
        QCOMPARE(accountHosts(db), QStringList({"%", "localhost"}));

        // The site databases of the company are covered by the account's rights too.
        QString err;
        const QString site = TestDb::createSite(db, QStringLiteral("s1"), &err);
        QVERIFY2(!site.isEmpty(), qPrintable(err));

        const QString password = companyAccountPassword(db);
        QCOMPARE(password, QStringLiteral("Px9") + db);
        QVERIFY2(reopenDefault(db, password, db, &err), qPrintable(err));
        QVERIFY(!rows(QStringLiteral("SELECT COUNT(*) FROM `user`")).first().startsWith("<error>"));
        QCOMPARE(scalar(QStringLiteral("SELECT `变量值` FROM %1 WHERE `变量名` = '小区名称'").arg(sqlIdent(site, "variable"))),
                 QStringLiteral("无名小区"));
        QVERIFY(!canLogIn(db, QStringLiteral("wrong")));
        // No other company's database is reachable through this account.
        QVERIFY(rows(QStringLiteral("SELECT COUNT(*) FROM mysql.user")).first().startsWith("<error>"));
    }

    // The answer to the name row's COMMIT lost: the creation removes on a new session the
    // database it made (the rows with it) and the account, and says the company is not created.
    void createWithItsCommitAnswerLost()
    {
        const QString db = newCompanyDb();
        CompanyAdmin::Result r;
        {
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            r = CompanyAdmin::createCompany(db, QStringLiteral("失联公司"), CompanyAdmin::Existing::Recreate,
                                            QStringLiteral("root"));
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY(!r.ok && !r.outcomeUnknown);
        QVERIFY2(r.error.contains(QStringLiteral("公司没有建立")), qPrintable(r.error));
        QVERIFY(DbSession::ensure(QSqlDatabase::database()) != DbSession::Check::Lost);
        QVERIFY(!databaseThere(db));
        QCOMPARE(accountHosts(db), QStringList());
    }

    // The name row's COMMIT meets a lost connection and no new session can be opened, so
    // nothing can be removed: every step before it stands, so the company stands, and the message
    // says so, with what is there and whether its name was saved; never that it was not created.
    void lostAtItsNameWithNoServerToCleanUp_data()
    {
        LostCommitAnswer::addRows();
    }
    void lostAtItsNameWithNoServerToCleanUp()
    {
        QFETCH(bool, committed);
        const QString db = newCompanyDb(QStringLiteral("n"));
        CompanyAdmin::Result r;
        {
            LostCommitAnswer lose(committed);
            lose.noServerAfterwards();
            r = CompanyAdmin::createCompany(db, QStringLiteral("断线公司"), CompanyAdmin::Existing::Recreate,
                                            QStringLiteral("root"));
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY2(!r.error.contains(QStringLiteral("没有建立")), qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("公司已经建立")), qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("数据库“") + db + QStringLiteral("”")), qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("连接用户“") + db + QStringLiteral("”")), qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("公司名称和日志记录是否已经保存无法确定")), qPrintable(r.error));
        QVERIFY(!r.ok && r.stands && r.outcomeUnknown);

        QString err;
        QVERIFY2(reopenDefault(QString(), QString(), QString(), &err), qPrintable(err));
        // It does stand: its database with its tables, its account; the name as the server kept it.
        QVERIFY(databaseThere(db));
        QCOMPARE(accountHosts(db), QStringList({"%", "localhost"}));
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdent(db, QStringLiteral("name")))),
                 QStringList{committed ? "1" : "0"});
    }

    // A statement that commits on its own (DDL) meets a lost connection: its outcome is not
    // known, and the message says so instead of "没有完成".
    void lostConnectionOnDdl()
    {
        QSqlDatabase root = TestDb::openNamed(QStringLiteral("killer"));
        QSqlQuery id(QStringLiteral("SELECT CONNECTION_ID()"));
        QVERIFY(id.next());
        QVERIFY(QSqlQuery(root).exec(QStringLiteral("KILL CONNECTION %1").arg(id.value(0).toLongLong())));
        QString error;
        QVERIFY(!AdminNames::dropDatabase(newCompanyDb(), &error));
        QVERIFY2(error.contains(QStringLiteral("无法确定")) && !error.contains(QStringLiteral("没有完成")), qPrintable(error));
        QVERIFY(DbSession::ensure(QSqlDatabase::database()) == DbSession::Check::Reconnected);
    }

    void refusedWithoutPrefix()
    {
        const QString db = newCompanyDb();
        setInstallSettings(InstallSettings());
        const CompanyAdmin::Result r = CompanyAdmin::createCompany(db, QStringLiteral("无前缀"),
                                                                   CompanyAdmin::Existing::Recreate,
                                                                   QStringLiteral("root"));
        useAccountPrefix(QStringLiteral("Px9"));
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(!databaseThere(db));
        QVERIFY(accountHosts(db).isEmpty());
    }

    // "No" keeps the existing database with its users and leaves one display-name row;
    // "Yes" recreates the company database but leaves its sites alone.
    void existingDatabase()
    {
        const QString db = newCompanyDb();
        QString err;
        QVERIFY2(!TestDb::createCompany(SiteNames::companyCodeOf(db), QStringLiteral("旧名"), &err).isEmpty(), qPrintable(err));
        QVERIFY2(TestDb::exec(QStringLiteral("INSERT INTO %1 (`小区`,`姓名`,`权限`) VALUES ('所有小区','张三',1)").arg(sqlIdent(db, "user")), &err), qPrintable(err));
        const QString site = TestDb::createSite(db, QStringLiteral("s1"), &err);
        QVERIFY2(!site.isEmpty(), qPrintable(err));

        CompanyAdmin::Result r = CompanyAdmin::createCompany(db, QStringLiteral("新名"), CompanyAdmin::Existing::Keep,
                                                             QStringLiteral("root"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!r.databaseCreated);
        QCOMPARE(rows(QStringLiteral("SELECT `姓名` FROM %1").arg(sqlIdent(db, "user"))), QStringList({"张三"}));
        QCOMPARE(rows(QStringLiteral("SELECT name FROM %1").arg(sqlIdent(db, "name"))), QStringList({"新名"}));
        QCOMPARE(accountHosts(db), QStringList({"%", "localhost"}));

        r = CompanyAdmin::createCompany(db, QStringLiteral("再建"), CompanyAdmin::Existing::Recreate, QStringLiteral("root"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!r.accountCreated);   // the account was there already
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdent(db, "user"))), QStringList({"0"}));
        QCOMPARE(rows(QStringLiteral("SELECT name FROM %1").arg(sqlIdent(db, "name"))), QStringList({"再建"}));
        QVERIFY(databaseThere(site));
    }

    // An account that exists (for any host) is neither made again nor given a new password.
    void existingAccountKept()
    {
        const QString db = newCompanyDb();
        QString err;
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE USER %1@'%' IDENTIFIED BY 'own'").arg(sqlLiteral(db)), &err), qPrintable(err));
        const CompanyAdmin::Result r = CompanyAdmin::createCompany(db, QStringLiteral("已有账户"),
                                                                   CompanyAdmin::Existing::Recreate,
                                                                   QStringLiteral("root"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!r.accountCreated);
        QCOMPARE(accountHosts(db), QStringList({"%"}));
        QVERIFY(canLogIn(db, QStringLiteral("own")));
    }

    // A creation whose account cannot be made leaves neither the database nor an account.
    void failedAccountLeavesNothing_data()
    {
        QTest::addColumn<QStringList>("rights");
        QTest::newRow("no right to create accounts") << QStringList{QStringLiteral("SELECT ON mysql.user")};
        QTest::newRow("accounts made, grant refused")
            << QStringList{QStringLiteral("SELECT ON mysql.user"), QStringLiteral("CREATE USER ON *.*")};
        QTest::newRow("accounts unreadable") << QStringList();
    }
    void failedAccountLeavesNothing()
    {
        QFETCH(QStringList, rights);
        const QString code = TestDb::uniqueCode(QStringLiteral("f"));
        const QString db = SiteNames::companyDbFor(code);
        m_databases << db;
        m_accounts << db;
        const QString admin = TestDb::uniqueCode(QStringLiteral("lim"));
        const QString adminAccount = sqlLiteral(admin) + QStringLiteral("@'%'");
        QString err;
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE USER %1 IDENTIFIED BY 'lim'").arg(adminAccount), &err), qPrintable(err));
        QVERIFY2(TestDb::exec(QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO %2")
                                  .arg(sqlIdent(likeEscape(db) + QLatin1Char('%')), adminAccount), &err), qPrintable(err));
        for (const QString &right : rights)
            QVERIFY2(TestDb::exec(QStringLiteral("GRANT %1 TO %2").arg(right, adminAccount), &err), qPrintable(err));

        QVERIFY2(reopenDefault(admin, QStringLiteral("lim"), QString(), &err), qPrintable(err));
        const CompanyAdmin::Result r = CompanyAdmin::createCompany(db, QStringLiteral("受限"),
                                                                   CompanyAdmin::Existing::Recreate,
                                                                   QStringLiteral("root"));
        QVERIFY2(reopenDefault(QString(), QString(), QString(), &err), qPrintable(err));
        TestDb::exec(QStringLiteral("DROP USER %1").arg(adminAccount));

        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith(QStringLiteral("建立系统用缺省连接用户中发生错误：")), qPrintable(r.error));
        QVERIFY(!r.error.contains(QStringLiteral("Px9")));
        QVERIFY(!databaseThere(db));
        QCOMPARE(accountHosts(db), QStringList());
    }

    // The session is killed half-way through the accounts and no new one can be opened (the
    // server refuses the login): nothing can be removed, and the message says what is left.
    void lostConnectionLeftoversNamed()
    {
        const QString db = newCompanyDb(QStringLiteral("k"));
        QSqlDatabase killer = TestDb::openNamed(QStringLiteral("killer"));
        QString killError;
        bool killed = false;
        DdlSteps::statementHook() = [&](int, const QSqlDatabase &conn) {
            if (killed)
                return;
            QSqlQuery there(killer);
            there.prepare(QStringLiteral("SELECT COUNT(*) FROM mysql.user WHERE User = ? AND Host = '%'"));
            there.addBindValue(db);
            if (!there.exec() || !there.next() || there.value(0).toInt() == 0)
                return;
            QSqlQuery id(conn);
            QSqlQuery kill(killer);
            if (!id.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !id.next()
                || !kill.exec(QStringLiteral("KILL CONNECTION %1").arg(id.value(0).toLongLong()))) {
                killError = id.lastError().text() + kill.lastError().text();
                return;
            }
            QSqlDatabase(conn).setPassword(QStringLiteral("not the password"));
            killed = true;
        };
        const CompanyAdmin::Result r = CompanyAdmin::createCompany(db, QStringLiteral("断线"), CompanyAdmin::Existing::Recreate,
                                                                   QStringLiteral("root"));
        DdlSteps::statementHook() = nullptr;
        QVERIFY2(killError.isEmpty(), qPrintable(killError));
        QVERIFY(killed);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith(QStringLiteral("与服务器的连接已断开，公司没有建立。")), qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("没有能删除")), qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("数据库“") + db + QStringLiteral("”")), qPrintable(r.error));
        QVERIFY2(r.error.contains(QStringLiteral("连接用户“") + db + QStringLiteral("”")), qPrintable(r.error));

        QString err;
        QVERIFY2(reopenDefault(QString(), QString(), QString(), &err), qPrintable(err));
        // What the message names is indeed there.
        QVERIFY(databaseThere(db));
        QCOMPARE(accountHosts(db), QStringList({"%"}));
    }

    void rename()
    {
        const QString db = newCompanyDb();
        QString err;
        QVERIFY2(!TestDb::createCompany(SiteNames::companyCodeOf(db), QStringLiteral("旧名"), &err).isEmpty(), qPrintable(err));
        CompanyAdmin::Result r = CompanyAdmin::renameCompany(db, QStringLiteral("旧名"), QStringLiteral(" 新'名 "), QStringLiteral("VKADMIN"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(rows(QStringLiteral("SELECT name FROM %1").arg(sqlIdent(db, "name"))), QStringList({"新'名"}));
        QCOMPARE(rows(QStringLiteral("SELECT `用户`, `描述` FROM %1").arg(sqlIdent(db, "log"))),
                 QStringList({"VKADM|本公司名称信息修改"}));

        r = CompanyAdmin::renameCompany(db, QStringLiteral("新'名"), QStringLiteral("  "), QStringLiteral("root"));
        QVERIFY(!r.ok);
        QCOMPARE(rows(QStringLiteral("SELECT name FROM %1").arg(sqlIdent(db, "name"))), QStringList({"新'名"}));
    }

    // Another desk renamed the company after this screen read its name 甲名: the rename typed
    // here stores nothing and says what it is called now, unless the other desk chose the very
    // name typed (or went back to the name shown).
    void renamedAtAnotherDesk_data()
    {
        QTest::addColumn<QStringList>("otherDesk");   // the names the other desk saves, in turn
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");          // after this desk's save
        QTest::addColumn<QString>("storedName");      // what the refusal names; empty: saved
        QTest::newRow("no other rename") << QStringList() << "丙名" << "丙名" << "";
        QTest::newRow("renamed since") << QStringList{"乙名"} << "丙名" << "乙名" << "乙名";
        QTest::newRow("renamed to the name typed") << QStringList{"丙名"} << "丙名" << "丙名" << "";
        QTest::newRow("renamed and back") << QStringList{"乙名", "甲名"} << "丙名" << "丙名" << "";
    }
    void renamedAtAnotherDesk()
    {
        QFETCH(QStringList, otherDesk);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, storedName);
        const QString db = newCompanyDb(QStringLiteral("n"));
        QString err;
        QVERIFY2(!TestDb::createCompany(SiteNames::companyCodeOf(db), QStringLiteral("甲名"), &err).isEmpty(), qPrintable(err));
        const QString names = sqlIdent(db, "name");
        const QString log = QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlIdent(db, "log"));
        QSqlDatabase other = TestDb::openNamed(QStringLiteral("other desk"), db);
        QVERIFY(other.isOpen());
        for (const QString &name : otherDesk) {
            QSqlQuery q(other);
            q.prepare(QStringLiteral("UPDATE %1 SET `name` = ?").arg(names));
            q.addBindValue(name);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        const QString logged = scalar(log);

        const CompanyAdmin::Result r = CompanyAdmin::renameCompany(db, QStringLiteral("甲名"), typed, QStringLiteral("root"));
        QCOMPARE(rows(QStringLiteral("SELECT name FROM %1").arg(names)), QStringList{stored});
        QCOMPARE(r.storedName, storedName);
        if (storedName.isEmpty()) {
            QVERIFY2(r.ok, qPrintable(r.error));
            // Renamed to the very name typed: nothing changed here, and nothing is logged.
            const bool alreadySo = !otherDesk.isEmpty() && otherDesk.last() == typed;
            QCOMPARE(scalar(log).toInt(), logged.toInt() + (alreadySo ? 0 : 1));
        } else {
            QVERIFY(!r.ok);
            QCOMPARE(r.error, QStringLiteral("物业公司“甲名”在读取之后已被其他用户改名为“乙名”，本次没有保存。"
                                             "列表中已显示现在的名称；仍要改为“丙名”，请再点“修改保存”，否则请点“放弃”。"));
            QCOMPARE(scalar(log), logged);
            // Told, the user saves again over the name now shown.
            const CompanyAdmin::Result again = CompanyAdmin::renameCompany(db, r.storedName, typed, QStringLiteral("root"));
            QVERIFY2(again.ok, qPrintable(again.error));
            QCOMPARE(rows(QStringLiteral("SELECT name FROM %1").arg(names)), QStringList{typed});
        }
    }

    // Deleting company c drops its database and its sites', not those of company c+"x", and
    // drops its accounts.
    void deleteDropsOnlyItsOwn()
    {
        const QString code = TestDb::uniqueCode(QStringLiteral("d"));
        const QString db = SiteNames::companyDbFor(code);
        const QString other = db + QStringLiteral("x");
        m_databases << db << other;
        m_accounts << db;
        QString err;
        CompanyAdmin::Result r = CompanyAdmin::createCompany(db, QStringLiteral("甲"), CompanyAdmin::Existing::Recreate, QStringLiteral("root"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY2(!TestDb::createCompany(code + QStringLiteral("x"), QStringLiteral("乙"), &err).isEmpty(), qPrintable(err));
        const QString site1 = TestDb::createSite(db, QStringLiteral("s1"), &err);
        const QString site2 = TestDb::createSite(db, QStringLiteral("s2"), &err);
        const QString otherSite = TestDb::createSite(other, QStringLiteral("s1"), &err);
        QVERIFY2(!otherSite.isEmpty(), qPrintable(err));

        QCOMPARE(CompanyAdmin::companyDatabases(db), QStringList({db, site1, site2}));
        r = CompanyAdmin::deleteCompany(db);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!databaseThere(db));
        QVERIFY(!databaseThere(site1));
        QVERIFY(!databaseThere(site2));
        QVERIFY(databaseThere(other));
        QVERIFY(databaseThere(otherSite));
        QCOMPARE(accountHosts(db), QStringList());
    }

    // The wildcard characters of the company part are escaped in the pattern.
    void deletePatternEscaped()
    {
        const QString code = TestDb::uniqueCode(QStringLiteral("e"));
        const QString db = QStringLiteral("varnek!") + code + QStringLiteral("_z");
        const QString lookalike = QStringLiteral("varnek!") + code + QStringLiteral("xz!s1");
        m_databases << db << lookalike;
        QString err;
        for (const QString &name : {db, db + QStringLiteral("!s1"), lookalike})
            QVERIFY2(TestDb::exec(QStringLiteral("CREATE DATABASE %1").arg(sqlIdent(name)), &err), qPrintable(err));
        QCOMPARE(CompanyAdmin::companyDatabases(db), QStringList({db, db + QStringLiteral("!s1")}));
        const CompanyAdmin::Result r = CompanyAdmin::deleteCompany(db);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!databaseThere(db + QStringLiteral("!s1")));
        QVERIFY(databaseThere(lookalike));
        TestDb::dropDatabase(lookalike);
    }
};

} // namespace tst_companyadmin

VARNEK_TEST_MAIN(tst_companyadmin::TestCompanyAdmin)
#include "tst_companyadmin.moc"
