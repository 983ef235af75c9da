// Password change of a company user (through the company's account) and of the database
// superuser (its own server account), then logging in with the new password.
#include <QtTest>

#include "admin/companyadmin.h"
#include "admin/adminnames.h"
#include "admin/passwordchange.h"
#include "connection/dbsession.h"
#include "foundation/appstate.h"
#include "foundation/mytools.h"
#include "connection/sqlnames.h"
#include "adminsupport.h"
#include "fixtures.h"
#include "privateserver.h"
#include "testdb.h"
#include "testenv.h"

namespace tst_passwordchange {
using namespace AdminTest;
using PasswordChange::Check;

class TestPasswordChange : public QObject
{
    Q_OBJECT

    QString m_company;
    QString m_site;

    // Logs in as the company's account, the way a company user's login connects.
    void loginAs(const QString &user, int rank, const QString &site, const QString &rowSite = QString())
    {
        loginUserSite = rowSite;
        QString err;
        QVERIFY2(reopenDefault(m_company, companyAccountPassword(m_company), site.isEmpty() ? m_company : site, &err),
                 qPrintable(err));
        curUser = user;
        userRank = rank;
        companyDb = m_company;
        siteDb = site;
    }
    QString storedHash(const QString &site, const QString &name)
    {
        return scalar(QStringLiteral("SELECT `密码` FROM %1 WHERE `小区` = ? AND `姓名` = ?").arg(sqlIdent(m_company, "user")),
                      {site, name});
    }
    QStringList log(const QString &db)
    {
        return rows(QStringLiteral("SELECT `用户`, `模块`, `描述` FROM %1 ORDER BY `日期`, `描述`").arg(sqlIdent(db, "log")));
    }

private slots:
    void initTestCase()
    {
        QString err;
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        useAccountPrefix(QStringLiteral("Qz7"));
        m_company = QStringLiteral("varnek!") + TestDb::uniqueCode(QStringLiteral("w"));
        const CompanyAdmin::Result r = CompanyAdmin::createCompany(m_company, QStringLiteral("密码测试"),
                                                                   CompanyAdmin::Existing::Recreate, QStringLiteral("root"));
        QVERIFY2(r.ok, qPrintable(r.error));
        m_site = TestDb::createSite(m_company, QStringLiteral("b1"), &err);
        QVERIFY2(!m_site.isEmpty(), qPrintable(err));
        const QString users = sqlIdent(m_company, "user");
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 VALUES ('所有小区','张三',3,'%2',NULL,NULL)").arg(users, md5("802413"))));
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 VALUES ('b1','李四',3,'%2',NULL,NULL)").arg(users, md5("802413"))));
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 VALUES ('所有小区','王五',4,'%2',NULL,NULL)").arg(users, md5("802413"))));
    }

    void cleanup()
    {
        QString err;
        QVERIFY2(reopenDefault(QString(), QString(), QString(), &err), qPrintable(err));
        curUser.clear();
        siteDb.clear();
        loginUserSite.clear();
    }

    void cleanupTestCase()
    {
        TestDb::dropCompany(m_company);
        CompanyAdmin::dropAccount(m_company);
    }

    void newPasswordRules_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("same") << "abc" << "abc" << true;
        QTest::newRow("Chinese") << "密码1" << "密码1" << true;
        QTest::newRow("differ") << "abc" << "abd" << false;
        QTest::newRow("both empty") << "" << "" << false;
        QTest::newRow("one empty") << "abc" << "" << false;
    }
    void newPasswordRules()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, accepted);
        QCOMPARE(PasswordChange::checkNewPassword(first, second).isEmpty(), accepted);
    }

    void siteOfUser()
    {
        QCOMPARE(PasswordChange::userSite(3, QStringLiteral("varnek!a!b1")), QStringLiteral("所有小区"));
        QCOMPARE(PasswordChange::userSite(103, QStringLiteral("varnek!a!b1")), QStringLiteral("b1"));
        QVERIFY(PasswordChange::isSuperuser(QStringLiteral("root")));
        QVERIFY(PasswordChange::isSuperuser(QStringLiteral("vkAdmin")));
        QVERIFY(!PasswordChange::isSuperuser(QStringLiteral("Root")));
    }

    // A company-level cashier: the row at '所有小区', the log row in the company's log.
    void companyUser()
    {
        loginAs(QStringLiteral("张三"), 3, m_site);
        QCOMPARE(PasswordChange::checkOldPassword(QStringLiteral("wrong")), Check::Wrong);
        QCOMPARE(PasswordChange::checkOldPassword(QStringLiteral("802413")), Check::Passed);
        QString err;
        QVERIFY2(PasswordChange::changeUserPassword(QStringLiteral("802413"), QStringLiteral("新密码1"), QStringLiteral("用户修改密码"), &err), qPrintable(err));
        QCOMPARE(storedHash(QStringLiteral("所有小区"), QStringLiteral("张三")), md5(QStringLiteral("新密码1")));
        QCOMPARE(log(m_company).size(), 2);   // with the company's own creation row
        QVERIFY(log(m_company).contains(QStringLiteral("张三|用户修改密码|所有小区小区，张三修改密码")));
        QVERIFY(log(m_site).isEmpty());
        // The next check (as the next login does) takes the new password only.
        QCOMPARE(PasswordChange::checkOldPassword(QStringLiteral("新密码1")), Check::Passed);
        QCOMPARE(PasswordChange::checkOldPassword(QStringLiteral("802413")), Check::Wrong);
        QCOMPARE(storedHash(QStringLiteral("所有小区"), QStringLiteral("王五")), md5(QStringLiteral("802413")));
    }

    // A site cashier changes its row at its site and logs into the site's log.
    void siteUser()
    {
        loginAs(QStringLiteral("李四"), 103, m_site);
        QCOMPARE(PasswordChange::checkOldPassword(QStringLiteral("802413")), Check::Passed);
        QString err;
        QVERIFY2(PasswordChange::changeUserPassword(QStringLiteral("802413"), QStringLiteral("x1"), QStringLiteral("缺省密码强制修改"), &err), qPrintable(err));
        QCOMPARE(storedHash(QStringLiteral("b1"), QStringLiteral("李四")), md5(QStringLiteral("x1")));
        QCOMPARE(log(m_site), QStringList({"李四|缺省密码强制修改|b1小区，李四修改密码"}));
    }

    // Without the login's row, a company user logged in to one site has no row there.
    void noRowAtSite()
    {
        loginAs(QStringLiteral("王五"), 104, m_site);
        QCOMPARE(PasswordChange::checkOldPassword(QStringLiteral("802413")), Check::NoUser);
    }

    // A user with a company-wide row and a site row who logged in to the site through the
    // company-wide row: the change updates exactly that row, the site row stays.
    void changeUpdatesTheLoginsRow()
    {
        const QString users = sqlIdent(m_company, "user");
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 VALUES ('所有小区','赵六',3,'%2',NULL,NULL)").arg(users, md5("802413"))));
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 VALUES ('b1','赵六',4,'%2',NULL,NULL)").arg(users, md5("802413"))));
        loginAs(QStringLiteral("赵六"), 103, m_site, QStringLiteral("所有小区"));
        QCOMPARE(PasswordChange::checkOldPassword(QStringLiteral("802413")), Check::Passed);
        QString err;
        QVERIFY2(PasswordChange::changeUserPassword(QStringLiteral("802413"), QStringLiteral("n3"), QStringLiteral("缺省密码强制修改"), &err), qPrintable(err));
        QCOMPARE(storedHash(QStringLiteral("所有小区"), QStringLiteral("赵六")), md5(QStringLiteral("n3")));
        QCOMPARE(storedHash(QStringLiteral("b1"), QStringLiteral("赵六")), md5(QStringLiteral("802413")));
        QCOMPARE(PasswordChange::checkOldPassword(QStringLiteral("n3")), Check::Passed);
    }

    // Between the old password's check and 确认 another desk deleted the user, moved it to
    // another site, or its password was changed elsewhere: nothing is stored, no log row is
    // written, and the dialog is told what changed and to check again. Untouched, or changed
    // elsewhere to the very password being set (no conflict), the change goes through.
    void userChangedAtAnotherDesk_data()
    {
        QTest::addColumn<QString>("otherDesk");   // %1: the user table; the user is 孙七 at b1
        QTest::addColumn<QString>("message");     // empty: changed
        QTest::newRow("untouched") << "" << "";
        QTest::newRow("deleted") << "DELETE FROM %1 WHERE `姓名` = '孙七'"
                                 << "用户“孙七”在验证原密码之后已被其他用户删除，密码没有修改。";
        QTest::newRow("password changed") << "UPDATE %1 SET `密码` = MD5('别处的') WHERE `姓名` = '孙七'"
                                          << "用户“孙七”的密码在验证原密码之后已在别处修改，本次没有修改。请重新输入原密码。";
        QTest::newRow("password set elsewhere to the new one")
            << QStringLiteral("UPDATE %1 SET `密码` = '%2' WHERE `姓名` = '孙七'").arg(QStringLiteral("%1"), md5(QStringLiteral("新的")))
            << "";
        QTest::newRow("moved to another site") << "UPDATE %1 SET `小区` = 'b2' WHERE `姓名` = '孙七'"
                                               << "用户“孙七”在验证原密码之后已被其他用户改到小区“b2”，密码没有修改。";
        QTest::newRow("rank changed") << "UPDATE %1 SET `权限` = 4 WHERE `姓名` = '孙七'" << "";
    }
    void userChangedAtAnotherDesk()
    {
        QFETCH(QString, otherDesk);
        QFETCH(QString, message);
        const QString users = sqlIdent(m_company, "user");
        QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM %1 WHERE `姓名` = '孙七'").arg(users)));
        QVERIFY(TestDb::exec(QStringLiteral("INSERT INTO %1 VALUES ('b1','孙七',3,'%2',NULL,NULL)").arg(users, md5("802413"))));
        loginAs(QStringLiteral("孙七"), 103, m_site);
        QCOMPARE(PasswordChange::checkOldPassword(QStringLiteral("802413")), Check::Passed);
        QString err;
        if (!otherDesk.isEmpty()) {
            QVERIFY(TestDb::openNamed(QStringLiteral("other desk"), m_company).isOpen());
            QVERIFY2(TestDb::exec(otherDesk.arg(users), &err, QStringLiteral("other desk")), qPrintable(err));
        }
        const QStringList userRow = rows(QStringLiteral("SELECT * FROM %1 WHERE `姓名` = '孙七'").arg(users));
        const QStringList siteLog = log(m_site);

        bool checkAgain = true;
        const bool changed = PasswordChange::changeUserPassword(QStringLiteral("802413"), QStringLiteral("新的"),
                                                                QStringLiteral("用户修改密码"), &err, &checkAgain);
        if (message.isEmpty()) {
            QVERIFY2(changed, qPrintable(err));
            QVERIFY(!checkAgain);
            QCOMPARE(storedHash(QStringLiteral("b1"), QStringLiteral("孙七")), md5(QStringLiteral("新的")));
            // Set to the new one elsewhere already: nothing changed here, and nothing is logged.
            const bool alreadySo = otherDesk.contains(md5(QStringLiteral("新的")));
            QCOMPARE(log(m_site).size(), siteLog.size() + (alreadySo ? 0 : 1));
        } else {
            QVERIFY(!changed);
            QVERIFY(checkAgain);
            QCOMPARE(err, message);
            QCOMPARE(rows(QStringLiteral("SELECT * FROM %1 WHERE `姓名` = '孙七'").arg(users)), userRow);
            QCOMPARE(log(m_site), siteLog);
        }
    }

    // The superuser changes the password of the server account it is connected as; the open
    // connection keeps working with it and the next login takes it.
    void superuser()
    {
        const QString account = TestDb::uniqueCode(QStringLiteral("su"));
        const QString quoted = sqlLiteral(account) + QStringLiteral("@'%'");
        QString err;
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE USER %1 IDENTIFIED BY 'old1'").arg(quoted), &err), qPrintable(err));
        QVERIFY2(TestDb::exec(QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO %1").arg(quoted), &err), qPrintable(err));
        QVERIFY2(reopenDefault(account, QStringLiteral("old1"), QString(), &err), qPrintable(err));
        curUser = QStringLiteral("VKADMIN");
        userRank = 0;

        QCOMPARE(PasswordChange::checkOldPassword(QStringLiteral("old2")), Check::Wrong);
        QCOMPARE(PasswordChange::checkOldPassword(QStringLiteral("old1")), Check::Passed);
        const bool changed = PasswordChange::changeSuperuserPassword(QStringLiteral("n'ew\\1"), &err);
        const QString connectionPassword = QSqlDatabase::database().password();
        QSqlDatabase db = QSqlDatabase::database();
        db.close();
        const bool reopened = db.open();
        const bool newLogin = canLogIn(account, QStringLiteral("n'ew\\1"));
        const bool oldLogin = canLogIn(account, QStringLiteral("old1"));
        QVERIFY2(reopenDefault(QString(), QString(), QString(), &err), qPrintable(err));
        TestDb::exec(QStringLiteral("DROP USER %1").arg(quoted));

        QVERIFY2(changed, qPrintable(err));
        QCOMPARE(connectionPassword, QStringLiteral("n'ew\\1"));
        QVERIFY(reopened);
        QVERIFY(newLogin);
        QVERIFY(!oldLogin);
    }

    // Root's change reaches every root account the server's installer made (localhost,
    // 127.0.0.1, ::1, the machine's name): a TCP login from this machine is root@localhost while
    // the server resolves names and root@127.0.0.1 when it does not (--skip-name-resolve), and
    // the new password holds, and the old one is refused, both ways, whichever way the change
    // was made. On a server of the test's own, which it restarts.
    void superuserEveryRootAccount()
    {
        PrivateServer server;
        QVERIFY2(server.start(), qPrintable(server.message()));
        const TestDb::Facts &f = server.facts();
        // A fresh TCP login as root: the account it became, or empty when refused.
        auto login = [&f](const QString &password) {
            const QString name = QStringLiteral("root-check");
            QString account;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
                db.setHostName(f.host);
                db.setPort(f.port);
                db.setUserName(QStringLiteral("root"));
                db.setPassword(password);
                QSqlQuery q(db);
                if (db.open() && q.exec(QStringLiteral("SELECT CURRENT_USER()")) && q.next())
                    account = q.value(0).toString();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
            return account;
        };
        // The program's session as root, and its change.
        QString notice;
        auto change = [&f, &notice](const QString &old, const QString &password, QString *account, QString *error) {
            QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
            db.close();
            db.setHostName(f.host);
            db.setPort(f.port);
            db.setUserName(QStringLiteral("root"));
            db.setPassword(old);
            db.setDatabaseName(QString());
            QSqlError e;
            if (!DbSession::open(db, &e)) {
                *error = e.text();
                return false;
            }
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT CURRENT_USER()")) && q.next())
                *account = q.value(0).toString();
            curUser = QStringLiteral("root");
            userRank = 0;
            return PasswordChange::changeSuperuserPassword(password, error, &notice);
        };
        auto rootHashes = [] {
            QStringList hashes;
            QSqlQuery q;
            if (q.exec(QStringLiteral("SELECT DISTINCT CONCAT(`Host`, '=', `authentication_string`) FROM `mysql`.`user` "
                                      "WHERE `User` = 'root' ORDER BY `Host`")))
                while (q.next())
                    hashes << q.value(0).toString();
            return hashes;
        };
        auto expected = [](const QString &password) {
            QStringList hashes;
            for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("::1"), QStringLiteral("localhost")})
                hashes << host + QLatin1Char('=') + AdminNames::nativePasswordHash(password);
            return hashes;
        };

        QString account, error;
        QVERIFY2(change(f.password, QStringLiteral("n'ew\\1"), &account, &error), qPrintable(error));
        QCOMPARE(account, QStringLiteral("root@localhost"));
        QCOMPARE(notice, QString());
        const QStringList afterFirst = rootHashes();
        QCOMPARE(login(QStringLiteral("n'ew\\1")), QStringLiteral("root@localhost"));
        QCOMPARE(login(f.password), QString());

        QVERIFY2(server.restart({QStringLiteral("--skip-name-resolve")}), qPrintable(server.message()));
        QCOMPARE(login(QStringLiteral("n'ew\\1")), QStringLiteral("root@127.0.0.1"));
        QCOMPARE(login(f.password), QString());
        QVERIFY2(change(QStringLiteral("n'ew\\1"), QStringLiteral("new2"), &account, &error), qPrintable(error));
        QCOMPARE(account, QStringLiteral("root@127.0.0.1"));
        const QStringList afterSecond = rootHashes();
        // Not resolving names, the server does not use root for the machine's name (when the
        // installer made one): it keeps its password, and the notice says so.
        QStringList kept;
        for (const QString &h : afterSecond)
            if (!h.startsWith(QStringLiteral("127.0.0.1=")) && !h.startsWith(QStringLiteral("::1="))
                && !h.startsWith(QStringLiteral("localhost=")))
                kept << h.section(QLatin1Char('='), 0, 0);
        for (const QString &host : kept)
            QVERIFY2(notice.contains(QStringLiteral("root@") + host), qPrintable(notice));
        QVERIFY2(kept.isEmpty() == notice.isEmpty(), qPrintable(notice));

        QVERIFY2(server.restart(), qPrintable(server.message()));
        QCOMPARE(login(QStringLiteral("new2")), QStringLiteral("root@localhost"));
        QCOMPARE(login(QStringLiteral("n'ew\\1")), QString());
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).close();

        // Every root account the installer made, whatever its host (the machine's name as well,
        // as far as the server uses it).
        for (const auto &seen : {qMakePair(afterFirst, QStringLiteral("n'ew\\1")), qMakePair(afterSecond, QStringLiteral("new2"))}) {
            QVERIFY2(seen.first.size() >= 3, qPrintable(seen.first.join(QLatin1Char(' '))));
            for (const QString &h : seen.first) {
                const bool unused = seen.second == QStringLiteral("new2") && kept.contains(h.section(QLatin1Char('='), 0, 0));
                const QString password = unused ? QStringLiteral("n'ew\\1") : seen.second;
                QVERIFY2(h.endsWith(QLatin1Char('=') + AdminNames::nativePasswordHash(password)), qPrintable(h));
            }
            for (const QString &e : expected(seen.second))
                QVERIFY2(seen.first.contains(e), qPrintable(e));
        }
    }

    // The connection ends while the superuser's password is being changed: a new session finds
    // out whether the server had changed it (here: changed from another session, or not), and
    // the connection goes on with the password that holds.
    void superuserConnectionLost_data()
    {
        QTest::addColumn<bool>("changedOnServer");
        QTest::newRow("the server changed it") << true;
        QTest::newRow("the server did not") << false;
    }
    void superuserConnectionLost()
    {
        QFETCH(bool, changedOnServer);
        const QString account = TestDb::uniqueCode(QStringLiteral("sl"));
        const QString quoted = sqlLiteral(account) + QStringLiteral("@'%'");
        QString err;
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE USER %1 IDENTIFIED BY 'old1'").arg(quoted), &err), qPrintable(err));
        QVERIFY2(TestDb::exec(QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO %1").arg(quoted), &err), qPrintable(err));
        QSqlDatabase root = TestDb::openNamed(QStringLiteral("root"));
        QVERIFY2(reopenDefault(account, QStringLiteral("old1"), QString(), &err), qPrintable(err));
        curUser = QStringLiteral("VKADMIN");
        userRank = 0;
        QSqlQuery id(QStringLiteral("SELECT CONNECTION_ID()"));
        QVERIFY(id.next());
        QSqlQuery admin(root);
        if (changedOnServer)   // as if SET PASSWORD ran and only its answer was lost
            QVERIFY(admin.exec(QStringLiteral("SET PASSWORD FOR %1 = PASSWORD('new2')").arg(quoted)));
        QVERIFY(admin.exec(QStringLiteral("KILL CONNECTION %1").arg(id.value(0).toLongLong())));

        const bool changed = PasswordChange::settleLostChange(QSqlDatabase::database(), QStringLiteral("new2"), &err);
        const QString connectionPassword = QSqlDatabase::database().password();
        const bool alive = QSqlQuery().exec(QStringLiteral("SELECT 1"));
        QVERIFY2(reopenDefault(QString(), QString(), QString(), &err), qPrintable(err));
        TestDb::exec(QStringLiteral("DROP USER %1").arg(quoted));

        QCOMPARE(changed, changedOnServer);
        QVERIFY(alive);
        QCOMPARE(connectionPassword, changedOnServer ? QStringLiteral("new2") : QStringLiteral("old1"));
        if (!changedOnServer)
            QCOMPARE(err, QStringLiteral("与服务器的连接在修改密码时断开，重新连接后查明：新密码没有生效，原密码不变。"));
    }
};

} // namespace tst_passwordchange

VARNEK_TEST_MAIN(tst_passwordchange::TestPasswordChange)
#include "tst_passwordchange.moc"
