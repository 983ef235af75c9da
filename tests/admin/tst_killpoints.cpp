// Every save of the program, with its session killed from a second connection before each of
// its statements in turn and before its COMMIT: afterwards the database holds either nothing of
// the save or all of it, and the result says which. The connection never reconnects on its own;
// the next save opens a new session outside any transaction. With the answer to COMMIT lost,
// the result says that the outcome is not known. Company and site creation commit their
// databases, accounts and grants statement by statement: they are killed before every one of
// those and of their transaction, and must leave no database, account or grant behind (a lost
// COMMIT answer included). The same saves are stopped by the user (停止等待) at each statement
// they send: each says that the user stopped waiting and leaves nothing of itself, a creation
// included (removed on a session of its own). A change made again once it is so logs nothing.
#include "adminsupport.h"
#include "killpoint.h"
#include "linkproxy.h"
#include "sitefixture.h"
#include "testdb.h"
#include "testenv.h"

#include "admin/cleardataplan.h"
#include "foundation/dbmaintenance.h"
#include "foundation/sitenames.h"
#include "admin/companyadmin.h"
#include "admin/passwordchange.h"
#include "admin/siteadmin.h"
#include "admin/useradmin.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/edittablemodel.h"
#include "foundation/mytools.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"

#include <QScopeGuard>

#include <functional>

namespace {

struct Outcome {
    bool ok = false;
    QString error;
};

// One save: how to put the database into its starting state (on the fixture's connection),
// the save itself (on the program's connection), and the rows it may change.
struct Save {
    QString name;
    QStringList reset;                       // statements that give the starting state
    std::function<Outcome()> run;
    QStringList watched;                     // SELECTs whose rows make up the state
    KillPoint::Count count = KillPoint::Count::PerRun;
};

// A setting written without a check of what a form showed.
SiteAdmin::Setting plainSetting(const QString &name, const QString &value)
{
    SiteAdmin::Setting s;
    s.name = name;
    s.value = value;
    return s;
}

} // namespace

class TestKillPoints : public QObject
{
    Q_OBJECT

    SiteFixture *m_site = nullptr;
    QList<Save> m_saves;
    TempWorkDir *m_work = nullptr;   // holds the site template
    QString m_newCompany;            // the company that company creation makes
    StopLink *m_stopLink = nullptr;  // while saves are stopped: the link the connection passes

    QString company() const { return m_site->companyDb(); }
    QString site() const { return m_site->siteDb(); }
    QString table(const QString &db, const char *name) const { return sqlIdent(db, QLatin1String(name)); }

    QStringList state(const Save &s)
    {
        QStringList out;
        for (const QString &sql : s.watched)
            out << sql << m_site->rows(sql);
        return out;
    }
    bool reset(const Save &s)
    {
        for (const QString &sql : s.reset)
            if (!m_site->exec(sql)) {
                qWarning("%s: %s", qPrintable(sql), qPrintable(m_site->error()));
                return false;
            }
        return true;
    }

    void buildSaves()
    {
        const QString users = table(company(), "user");
        const QString companyLog = QStringLiteral("SELECT `用户`,`模块`,`描述` FROM %1 ORDER BY `描述`").arg(table(company(), "log"));
        const QString siteLog = QStringLiteral("SELECT `用户`,`模块`,`描述` FROM %1 ORDER BY `描述`").arg(table(site(), "log"));
        const QString userRows = QStringLiteral("SELECT `小区`,`姓名`,`权限`,`密码`,`暂停` FROM %1 ORDER BY `小区`,`姓名`").arg(users);
        const QString clearLogs = QStringLiteral("DELETE FROM %1").arg(table(company(), "log"));
        const QString clearSiteLogs = QStringLiteral("DELETE FROM %1").arg(table(site(), "log"));
        const QString code = m_site->siteCode();

        auto userSave = [=](UserAdmin::Action action, int rank) {
            return [=]() {
                UserAdmin::Change c;
                c.action = action;
                c.site = code;
                c.name = QStringLiteral("钱七");
                c.rank = rank;
                c.shownRank = 4;   // as withUser stores it
                c.shownPause = QVariant(QVariant::String);
                const UserAdmin::Result r = UserAdmin::save(c, MyTools().md5Hex(QStringLiteral("802413")), company(), 1,
                                                            site(), QStringLiteral("管理员"), QStringLiteral("用户管理"),
                                                            QStringLiteral("用户钱七"));
                return Outcome{r.ok, r.error};
            };
        };
        const QStringList noUser{clearLogs, clearSiteLogs,
                                 QStringLiteral("DELETE FROM %1 WHERE `姓名`='钱七'").arg(users)};
        QStringList withUser = noUser;
        withUser << QStringLiteral("INSERT INTO %1 (`小区`,`姓名`,`权限`,`密码`) VALUES ('%2','钱七',4,'%3')")
                        .arg(users, code, MyTools().md5Hex(QStringLiteral("802413")));

        m_saves << Save{QStringLiteral("user add"), noUser, userSave(UserAdmin::Action::Add, 3), {userRows, companyLog}}
                << Save{QStringLiteral("user edit"), withUser, userSave(UserAdmin::Action::Edit, 2), {userRows, companyLog}}
                << Save{QStringLiteral("user delete"), withUser, userSave(UserAdmin::Action::Delete, 4), {userRows, companyLog}};

        m_saves << Save{QStringLiteral("password change"), withUser, [=]() {
                            curUser = QStringLiteral("钱七");
                            loginUserSite = code;
                            QString error;
                            const bool ok = PasswordChange::changeUserPassword(QStringLiteral("802413"), QStringLiteral("新的1"),
                                                                                QStringLiteral("用户修改密码"), &error);
                            curUser = QStringLiteral("测试员");
                            loginUserSite.clear();
                            return Outcome{ok, error};
                        },
                        {userRows, siteLog}};

        m_saves << Save{QStringLiteral("company rename"),
                        {clearLogs, QStringLiteral("DELETE FROM %1").arg(table(company(), "name")),
                         QStringLiteral("INSERT INTO %1 (`name`) VALUES ('旧名')").arg(table(company(), "name"))},
                        [=]() {
                            const CompanyAdmin::Result r = CompanyAdmin::renameCompany(company(), QStringLiteral("旧名"), QStringLiteral("新名"),
                                                                                       QStringLiteral("管理员"));
                            return Outcome{r.ok, r.error};
                        },
                        {QStringLiteral("SELECT `name` FROM %1").arg(table(company(), "name")), companyLog}};

        const QString variables = QStringLiteral("SELECT `变量名`,`变量值` FROM %1 WHERE `类别`='物业' AND `变量名` IN ('小区名称','联系电话') ORDER BY `变量名`")
                                      .arg(table(site(), "variable"));
        m_saves << Save{QStringLiteral("site settings"),
                        {clearLogs,
                         QStringLiteral("DELETE FROM %1 WHERE `类别`='物业' AND `变量名` IN ('小区名称','联系电话')").arg(table(site(), "variable")),
                         QStringLiteral("INSERT INTO %1 (`类别`,`变量名`,`变量值`) VALUES ('物业','小区名称','旧小区')").arg(table(site(), "variable"))},
                        [=]() {
                            const SiteAdmin::Result r = SiteAdmin::saveSite(company(), code,
                                                                            {plainSetting(QStringLiteral("小区名称"), QStringLiteral("新小区")),
                                                                             plainSetting(QStringLiteral("联系电话"), QStringLiteral("12345"))},
                                                                            SiteAdmin::Pause::Unchanged, QStringLiteral("管理员"));
                            return Outcome{r.ok, r.error};
                        },
                        {variables, companyLog}};

        // The same with the suspension table switched on: the table is made first (committed at
        // once) and dropped again when the settings are not saved.
        const QString pauseTable = QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = %1 "
                                                  "AND TABLE_NAME = 'pauselist'")
                                       .arg(sqlLiteral(site()));
        m_saves << Save{QStringLiteral("site settings, suspensions switched on"),
                        {clearLogs, QStringLiteral("DROP TABLE IF EXISTS %1").arg(table(site(), "pauselist")),
                         QStringLiteral("DELETE FROM %1 WHERE `类别`='物业' AND `变量名` IN ('小区名称','联系电话')").arg(table(site(), "variable")),
                         QStringLiteral("INSERT INTO %1 (`类别`,`变量名`,`变量值`) VALUES ('物业','小区名称','旧小区')").arg(table(site(), "variable"))},
                        [=]() {
                            const SiteAdmin::Result r = SiteAdmin::saveSite(company(), code,
                                                                            {plainSetting(QStringLiteral("小区名称"), QStringLiteral("新小区"))},
                                                                            SiteAdmin::Pause::On, QStringLiteral("管理员"));
                            return Outcome{r.ok, r.error};
                        },
                        {variables, companyLog, pauseTable}, KillPoint::Count::Sequence};

        // The table editors: two edits, one new row and one deletion, written together.
        const QString realtypes = QStringLiteral("SELECT `房产类型`,`编码规则`,`序号` FROM %1 ORDER BY `房产类型`").arg(table(site(), "realtype"));
        m_saves << Save{QStringLiteral("table editor"),
                        {QStringLiteral("DELETE FROM %1").arg(table(site(), "realtype")),
                         QStringLiteral("INSERT INTO %1 (`房产类型`,`编码规则`,`序号`) VALUES ('住宅','楼号-单元-房号',1),"
                                        "('商铺','楼号-房号',2),('车位','区-号',3)").arg(table(site(), "realtype"))},
                        [=]() {
                            // The editor is opened from a menu, which checks the session first.
                            DbSession::ensure(QSqlDatabase::database());
                            EditTableModel model;
                            model.setTable(QStringLiteral("realtype"));
                            model.setSort(0, Qt::AscendingOrder);
                            if (!model.select())
                                return Outcome{false, sqlErrorText(model.lastError())};
                            // Sorted: 住宅, 商铺, 车位 by the server's collation; find them by name.
                            for (int r = 0; r < model.rowCount(); ++r) {
                                const QString name = model.data(model.index(r, 0)).toString();
                                if (name == QStringLiteral("住宅") || name == QStringLiteral("商铺"))
                                    model.setData(model.index(r, 4), r + 10);
                                else
                                    model.removeRows(r, 1);
                            }
                            const int row = model.rowCount();
                            model.insertRows(row, 1);
                            model.setData(model.index(row, 0), QStringLiteral("仓库"));
                            model.setData(model.index(row, 1), QStringLiteral("号"));
                            EditTableModel::Failure failure;
                            const bool ok = model.submitAllInOneTransaction(&failure);
                            // Saved, the rows read again or not (the editor says which).
                            return Outcome{ok, ok ? sqlErrorText(failure.error)
                                                  : failure.outcomeUnknown ? failure.message
                                                                           : txErrorMessage(sqlErrorKind(failure.error), failure.error)};
                        },
                        {realtypes}};

        const QString deposits = QStringLiteral("SELECT `收取日期`,`流水号收`,`退还日期` FROM %1 ORDER BY `流水号收`").arg(table(site(), "deposit"));
        const QStringList depositRows{clearSiteLogs,
                                      QStringLiteral("DELETE FROM %1").arg(table(site(), "deposit")),
                                      QStringLiteral("INSERT INTO %1 (`收取日期`,`流水号收`,`项目名称`,`押金金额`,`退还日期`) VALUES"
                                                     " ('2015-01-01',1,'装修押金',50000,NULL),('2016-01-01',2,'装修押金',50000,'2019-12-31')")
                                          .arg(table(site(), "deposit")),
                                      QStringLiteral("INSERT INTO %1 (`日期`,`用户`,`模块`,`描述`) VALUES ('2019-01-01 10:00:00','王五',NULL,'早先')")
                                          .arg(table(site(), "log"))};
        auto clear = [=](ClearData::Kind kind) {
            return [=]() {
                const ClearData::Result r = ClearData::run(kind, site(), QDate(2020, 12, 31), QStringLiteral("管理员"));
                return Outcome{r.ok, r.error};
            };
        };
        // Company creation: database, tables, two accounts, their grants, then the name and
        // log rows in one transaction.
        const QString created = m_newCompany;
        const QStringList noCompany{
            QStringLiteral("DROP DATABASE IF EXISTS %1").arg(sqlIdent(created)),
            QStringLiteral("DROP USER IF EXISTS %1@'%'").arg(sqlLiteral(created)),
            QStringLiteral("DROP USER IF EXISTS %1@'localhost'").arg(sqlLiteral(created))};
        const QStringList companyState{
            QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE %1 ORDER BY 1")
                .arg(sqlLiteral(likeEscape(created) + QLatin1Char('%'))),
            QStringLiteral("SELECT TABLE_SCHEMA, TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = %1 ORDER BY 2")
                .arg(sqlLiteral(created)),
            QStringLiteral("SELECT User, Host FROM mysql.user WHERE User = %1 ORDER BY Host").arg(sqlLiteral(created)),
            QStringLiteral("SELECT User, Host, Db FROM mysql.db WHERE User = %1 ORDER BY Host, Db").arg(sqlLiteral(created)),
            QStringLiteral("SELECT `name` FROM %1").arg(table(created, "name"))};
        m_saves << Save{QStringLiteral("company creation"), noCompany, [=]() {
                            const CompanyAdmin::Result r = CompanyAdmin::createCompany(
                                created, QStringLiteral("新公司"), CompanyAdmin::Existing::Recreate, QStringLiteral("root"));
                            return Outcome{r.ok, r.error};
                        },
                        companyState, KillPoint::Count::Sequence};

        // Site creation: the database, the template (run by the SQL client on a session of its
        // own), the suspension table, then the settings and the company log row in one
        // transaction.
        const QString newSite = SiteNames::siteDbFor(company(), QStringLiteral("kpn"));
        const QStringList siteState{
            QStringLiteral("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = %1").arg(sqlLiteral(newSite)),
            QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = %1").arg(sqlLiteral(newSite)),
            companyLog};
        m_saves << Save{QStringLiteral("site creation"),
                        {clearLogs, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(sqlIdent(newSite))},
                        [=]() {
                            const SiteAdmin::Result r = SiteAdmin::createSite(
                                company(), QStringLiteral("kpn"), {plainSetting(QStringLiteral("小区名称"), QStringLiteral("新小区"))},
                                SiteAdmin::Pause::On, QStringLiteral("root"),
                                [this](const QString &file, const QString &database, QString *error) {
                                    // The template runs in a client program of its own, which
                                    // the user does not wait for in the wait window: while
                                    // saves are stopped, its statements pass the link uncounted.
                                    if (!m_stopLink)
                                        return AdminTest::runTemplate(file, database, error);
                                    const int left = m_stopLink->link().statementsBeforeHold();
                                    m_stopLink->link().release();
                                    const bool ok = AdminTest::runTemplate(file, database, error);
                                    if (left >= 0)
                                        m_stopLink->link().holdAfterStatements(left);
                                    return ok;
                                });
                            return Outcome{r.ok, r.ok ? r.notice : r.error};
                        },
                        siteState, KillPoint::Count::Sequence};

        m_saves << Save{QStringLiteral("clean-up: all"), depositRows, clear(ClearData::Kind::All), {deposits, siteLog}}
                << Save{QStringLiteral("clean-up: part"), depositRows, clear(ClearData::Kind::Part), {deposits, siteLog}}
                << Save{QStringLiteral("clean-up: log"), depositRows, clear(ClearData::Kind::Log), {deposits, siteLog}};
    }

private slots:
    void initTestCase()
    {
        m_site = new SiteFixture(QStringLiteral("kp"));
        QVERIFY2(m_site->ok(), qPrintable(m_site->error()));
        AdminTest::useAccountPrefix(QStringLiteral("Kp7"));
        m_work = new TempWorkDir;
        QVERIFY(AdminTest::placeTemplate(m_work->path()));
        m_newCompany = SiteNames::companyDbFor(TestDb::uniqueCode(QStringLiteral("kq")));
        buildSaves();
    }
    void cleanupTestCase()
    {
        TransactionRunner::statementHook() = nullptr;
        for (const Save &s : qAsConst(m_saves))
            if (s.count == KillPoint::Count::Sequence)
                reset(s);
        delete m_work;
        delete m_site;
    }

    void everySaveAtEveryKillPoint_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < m_saves.size(); ++i)
            QTest::newRow(qPrintable(m_saves.at(i).name)) << i;
    }
    void everySaveAtEveryKillPoint()
    {
        QFETCH(int, index);
        const Save &s = m_saves.at(index);

        // The state before and after a whole save.
        QVERIFY(reset(s));
        const QStringList before = state(s);
        int points = 0;
        {
            KillPoint none(-1, s.count);
            const Outcome whole = s.run();
            QVERIFY2(whole.ok, qPrintable(whole.error));
            points = none.pointsSeen();
        }
        const QStringList after = state(s);
        QVERIFY2(after != before, "the save changes nothing that is watched");
        QVERIFY2(points >= 2, "the save does not run on the transaction runner");

        for (int k = 0; k < points; ++k) {
            QVERIFY(reset(s));
            QCOMPARE(state(s), before);
            KillPoint kill(k, s.count);
            const Outcome o = s.run();
            QVERIFY2(kill.error().isEmpty(), qPrintable(kill.error()));
            QVERIFY2(kill.fired(), qPrintable(QStringLiteral("kill point %1 not reached").arg(k)));
            const QStringList now = state(s);
            const QString where = QStringLiteral("%1, killed before point %2 of %3: %4").arg(s.name).arg(k).arg(points).arg(o.error);
            // A session killed inside the transaction leaves nothing, and the result says so.
            QVERIFY2(!o.ok, qPrintable(where));
            QVERIFY2(o.error.contains(QStringLiteral("与服务器的连接已断开")), qPrintable(where));
            QVERIFY2(now == before, qPrintable(where + QStringLiteral("\n") + now.join(QLatin1Char('\n'))));
        }

        // The next save reconnects outside any transaction with the same login and runs whole.
        QVERIFY(reset(s));
        const Outcome again = s.run();
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(state(s), after);
    }

    // Every save with 停止等待 pressed at each statement it sends in turn (its session's check, every
    // statement, every step of its transaction, COMMIT): the action ends there and says that the
    // user stopped waiting. Nothing of it stays: a creation removes what it made, on a session of
    // its own (the stopped one is given up, and the stop forbids the action a new one for its
    // work, not for its clean-up). Only a COMMIT that reached the server may have saved it all:
    // then the message says that the outcome is not known, or (a site, which looks itself up)
    // that it stands. The next action renews the session, and the save runs whole.
    void everySaveAtEveryStopPoint_data() { everySaveAtEveryKillPoint_data(); }
    void everySaveAtEveryStopPoint()
    {
        QFETCH(int, index);
        const Save &s = m_saves.at(index);
        QVERIFY(reset(s));
        const QStringList before = state(s);
        {
            const Outcome whole = s.run();
            QVERIFY2(whole.ok, qPrintable(whole.error));
        }
        const QStringList after = state(s);
        StopLink stopLink;
        QVERIFY2(stopLink.ok(), qPrintable(stopLink.error()));
        m_stopLink = &stopLink;
        const auto done = qScopeGuard([this]() { m_stopLink = nullptr; });
        // Every stop point is tried; what each did wrong is listed at the end.
        QStringList halfMade, untold;
        int n = 0;
        for (;; ++n) {
            QVERIFY(reset(s));
            QCOMPARE(state(s), before);
            DbSession::ensure(QSqlDatabase::database());
            Outcome o;
            bool fired = false;
            {
                StopPoint stop(stopLink.link(), n);
                o = s.run();
                fired = stop.fired();
            }
            const QStringList now = state(s);
            if (!fired) {
                QVERIFY2(o.ok, qPrintable(o.error));
                QCOMPARE(now, after);
                break;
            }
            const QString where = QStringLiteral("%1, stopped at statement %2: %3").arg(s.name).arg(n).arg(o.error);
            // Nothing of it stays; or all of it: by a COMMIT that reached the server (said to be
            // unknown, or looked up and said to stand), or stopped after it (a table editor
            // reading its rows again).
            if (now == before ? o.ok : now != after || !(o.ok || o.error.contains(QStringLiteral("无法确定"))))
                halfMade << where + QStringLiteral("\n  ") + now.join(QStringLiteral("\n  "));
            if (!saysStopped(o.error))
                untold << where;
        }
        qInfo("%s: stopped at %d statements, %lld left something, %lld did not say so", qPrintable(s.name), n,
              qlonglong(halfMade.size()), qlonglong(untold.size()));
        QVERIFY2(halfMade.isEmpty(), qPrintable(halfMade.join(QLatin1Char('\n'))));
        QVERIFY2(untold.isEmpty(), qPrintable(untold.join(QLatin1Char('\n'))));
        QVERIFY(n >= 3);
    }

    // A change made again once it is so already (the user was told that its outcome is not
    // known, or did it twice) writes nothing and logs nothing new: after it succeeded, after its
    // COMMIT's answer was lost (the server committed it), and after the user stopped waiting for
    // its COMMIT (which reached the server).
    void aRedoLogsOnce_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("first");
        for (int i = 0; i < m_saves.size(); ++i) {
            const QString name = m_saves.at(i).name;
            if (!QStringList{"password change", "company rename", "user edit", "site settings"}.contains(name))
                continue;
            for (const char *first : {"saved", "COMMIT answer lost", "stopped at COMMIT"})
                QTest::newRow(qPrintable(name + QStringLiteral(", ") + QLatin1String(first))) << i << QString::fromLatin1(first);
        }
    }
    void aRedoLogsOnce()
    {
        QFETCH(int, index);
        QFETCH(QString, first);
        const Save &s = m_saves.at(index);
        QVERIFY(reset(s));
        {
            const Outcome whole = s.run();
            QVERIFY2(whole.ok, qPrintable(whole.error));
        }
        const QStringList once = state(s);

        QVERIFY(reset(s));
        Outcome stopped;
        if (first == QLatin1String("saved")) {
            const Outcome o = s.run();
            QVERIFY2(o.ok, qPrintable(o.error));
        } else if (first == QLatin1String("COMMIT answer lost")) {
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            const Outcome o = s.run();
            QVERIFY(lose.fired() && !o.ok);
        } else {
            StopLink stopLink;
            QVERIFY2(stopLink.ok(), qPrintable(stopLink.error()));
            // How many statements the save sends (COMMIT the last), on a state it changes alike.
            const int all = 1000;
            stopLink.link().holdAfterStatements(all);
            const Outcome whole = s.run();
            const int sent = all - stopLink.link().statementsBeforeHold();
            stopLink.link().release();
            QVERIFY2(whole.ok, qPrintable(whole.error));
            QVERIFY(reset(s));
            DbSession::ensure(QSqlDatabase::database());
            {
                StopPoint stop(stopLink.link(), sent - 1);
                stopped = s.run();
                QVERIFY(stop.fired());
            }
        }
        DbSession::ensure(QSqlDatabase::database());
        QCOMPARE(state(s), once);
        const Outcome again = s.run();
        QVERIFY2(again.ok, qPrintable(again.error));
        QCOMPARE(state(s), once);
        // The stopped COMMIT was told as such: stopped, and not known.
        if (first == QLatin1String("stopped at COMMIT"))
            QVERIFY2(!stopped.ok && saysStopped(stopped.error) && stopped.error.contains(QStringLiteral("无法确定")),
                     qPrintable(stopped.error));
    }

    // The same saves with the answer to their COMMIT lost: the server committed all of it, or
    // nothing. The result says that the outcome is not known, never that nothing changed.
    void everySaveWithItsCommitAnswerLost_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("committed");
        for (int i = 0; i < m_saves.size(); ++i)
            for (bool committed : {true, false}) {
                // The suspension table stays with settings that may be saved.
                if (m_saves.at(i).name == QLatin1String("site settings, suspensions switched on"))
                    continue;
                QTest::newRow(qPrintable(m_saves.at(i).name + (committed ? QStringLiteral(", committed")
                                                                         : QStringLiteral(", rolled back"))))
                    << i << committed;
            }
    }
    void everySaveWithItsCommitAnswerLost()
    {
        QFETCH(int, index);
        QFETCH(bool, committed);
        const Save &s = m_saves.at(index);
        QVERIFY(reset(s));
        const QStringList before = state(s);
        {
            const Outcome whole = s.run();
            QVERIFY2(whole.ok, qPrintable(whole.error));
        }
        const QStringList after = state(s);
        QVERIFY(reset(s));
        Outcome o;
        {
            LostCommitAnswer lose(committed);
            o = s.run();
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        DbSession::ensure(QSqlDatabase::database());
        if (s.count == KillPoint::Count::Sequence) {
            if (committed && s.name == QLatin1String("site creation")) {
                // The site creation looks its company log row up on a new session and finds it:
                // the site stands, and the user is told so.
                QVERIFY2(o.ok && o.error.contains(QStringLiteral("已经建立")), qPrintable(o.error));
                QCOMPARE(state(s), after);
                return;
            }
            // Otherwise a creation removes on a new session what it made, its rows with its
            // database (the company's own log lies in it), and no log row claims it.
            QVERIFY(!o.ok);
            QVERIFY2(o.error.contains(QStringLiteral("没有建立")), qPrintable(o.error));
            QCOMPARE(state(s), before);
            return;
        }
        QVERIFY(!o.ok);
        QVERIFY2(o.error.contains(txUnknownOutcomeMessage()), qPrintable(o.error));
        for (const char *untrue : {"没有改变", "撤销", "失败"})
            QVERIFY2(!o.error.contains(QString::fromUtf8(untrue)), qPrintable(o.error));
        QCOMPARE(state(s), committed ? after : before);
    }
};

VARNEK_TEST_MAIN(TestKillPoints)
#include "tst_killpoints.moc"
