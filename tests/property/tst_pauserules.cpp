// Suspension and resumption without the screen: the state, the operation table, the checks
// made before a save, the log texts, and the whole cycle against the server.
#include "killpoint.h"
#include "seededsite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "property/pauserules.h"

namespace tst_pauserules {
using namespace Pause;

namespace {

Lookup shown(int state, const QDate &pauseDate = QDate(), const QDate &resumeDate = QDate())
{
    Lookup l;
    l.state = state;
    l.code = state == NoProperty ? QString() : QStringLiteral("A-01");
    l.customer = {QStringLiteral("王五"), QStringLiteral("身份证"), QStringLiteral("1"), QStringLiteral("139")};
    l.latest.exists = state >= Suspended;
    l.latest.pauseDate = pauseDate;
    l.latest.resumeDate = resumeDate;
    l.latest.customer = l.customer;
    return l;
}

Request request(int mode, const Lookup &l, const QDate &date)
{
    Request r;
    r.mode = mode;
    r.stateAtStart = l.state;
    r.current = l;
    r.date = date;
    r.user = QStringLiteral("测试员");
    r.module = QStringLiteral("暂停与恢复");
    return r;
}

const QDate d10(2026, 3, 10), d12(2026, 3, 12), d15(2026, 3, 15), d20(2026, 3, 20);

} // namespace

class TestPauseRules : public QObject
{
    Q_OBJECT
private slots:
    void stateAndOperationTables()
    {
        LatestRow none, suspended, resumed;
        suspended.exists = resumed.exists = true;
        suspended.pauseDate = resumed.pauseDate = d10;
        resumed.resumeDate = d12;
        QCOMPARE(stateOf(false, resumed), int(NoProperty));
        QCOMPARE(stateOf(true, none), int(NoRecord));
        QCOMPARE(stateOf(true, suspended), int(Suspended));
        QCOMPARE(stateOf(true, resumed), int(Resumed));
        QCOMPARE(statusText(NoProperty), QStringLiteral("无此房产"));
        QCOMPARE(statusText(Resumed), QStringLiteral("已经恢复"));

        const struct { int mode, state; Operation op; } table[] = {
            {ModeAdd, NoProperty, Operation::None}, {ModeAdd, NoRecord, Operation::Suspend},
            {ModeAdd, Suspended, Operation::Resume}, {ModeAdd, Resumed, Operation::Suspend},
            {ModeDelete, NoProperty, Operation::None}, {ModeDelete, NoRecord, Operation::None},
            {ModeDelete, Suspended, Operation::DeleteSuspension}, {ModeDelete, Resumed, Operation::DeleteResumption},
            {0, Suspended, Operation::None}, {2, Resumed, Operation::None},
        };
        for (const auto &row : table)
            QVERIFY2(operationFor(row.mode, row.state) == row.op, qPrintable(QStringLiteral("%1/%2").arg(row.mode).arg(row.state)));
    }

    void refusalsBeforeWriting_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("stateAtStart");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("expected");   // a part of the refusal, empty: allowed
        // The property was suspended on the 10th and (states 3) resumed on the 15th.
        QTest::newRow("state 0 never runs") << ModeAdd << int(NoProperty) << int(NoProperty) << d20 << "请先输入一个有效房产编号";
        QTest::newRow("resume on the suspension day") << ModeAdd << int(Suspended) << int(Suspended) << d10 << "与暂停日期相同";
        QTest::newRow("resume before it") << ModeAdd << int(Suspended) << int(Suspended) << QDate(2026, 3, 9) << "恢复日期应变大于暂停日期";
        QTest::newRow("resume later") << ModeAdd << int(Suspended) << int(Suspended) << d12 << "";
        QTest::newRow("suspend before the latest resumption") << ModeAdd << int(Resumed) << int(Resumed) << d12 << "不能早于最近的恢复日期";
        QTest::newRow("suspend on the resumption day") << ModeAdd << int(Resumed) << int(Resumed) << d15 << "";
        QTest::newRow("suspend a fresh property anywhere") << ModeAdd << int(NoRecord) << int(NoRecord) << QDate(2001, 1, 1) << "";
        QTest::newRow("code changed: suspension became resumption") << ModeAdd << int(Suspended) << int(NoRecord) << d20 << "房产状态已经改变";
        QTest::newRow("code changed to no property") << ModeAdd << int(NoProperty) << int(Resumed) << d20 << "请先输入一个有效房产编号";
        QTest::newRow("delete suspension") << ModeDelete << int(Suspended) << int(Suspended) << d20 << "";
        QTest::newRow("delete in state 1") << ModeDelete << int(NoRecord) << int(NoRecord) << d20 << "请先输入一个有效房产编号";
    }
    void refusalsBeforeWriting()
    {
        QFETCH(int, mode);
        QFETCH(int, state);
        QFETCH(int, stateAtStart);
        QFETCH(QDate, date);
        QFETCH(QString, expected);
        Request r = request(mode, shown(state, d10, state == Resumed ? d15 : QDate()), date);
        r.stateAtStart = stateAtStart;
        const QString refused = refusal(r);
        if (expected.isEmpty())
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
        else
            QVERIFY2(refused.contains(expected), qPrintable(refused));
    }

    void logTextsAndStatements()
    {
        Request suspend = request(ModeAdd, shown(NoRecord), d20);
        QCOMPARE(logText(suspend), QStringLiteral("2026-03-20暂停A-01，客户：王五"));
        QCOMPARE(statements(suspend).size(), 1);

        Request resume = request(ModeAdd, shown(Suspended, d10), d12);
        QCOMPARE(logText(resume), QStringLiteral("2026-03-12恢复A-01，原客户：王五,新客户："));
        QCOMPARE(statements(resume).size(), 1);   // no new name: only the date
        resume.newCustomer = {QStringLiteral(" 赵六 "), QStringLiteral("护照"), QString(), QString()};
        QCOMPARE(logText(resume), QStringLiteral("2026-03-12恢复A-01，原客户：王五,新客户：赵六"));
        const SqlStatementList withCustomer = statements(resume);
        QCOMPARE(withCustomer.size(), 2);
        QCOMPARE(withCustomer.at(1).values.first().toString(), QStringLiteral("赵六"));

        Request delSuspension = request(ModeDelete, shown(Suspended, d10), d20);
        QCOMPARE(logText(delSuspension), QStringLiteral("删除A-01，2026-03-10的暂停记录"));

        Request delResumption = request(ModeDelete, shown(Resumed, d10, d15), d20);
        QCOMPARE(logText(delResumption), QStringLiteral("删除“A-01，2026-03-15恢复记录”"));
        QCOMPARE(statements(delResumption).size(), 1);   // customer as copied: untouched
        delResumption.current.customer.idType = QStringLiteral("护照");
        QCOMPARE(statements(delResumption).size(), 1);   // the identity type alone is no change
        delResumption.current.customer.tel = QStringLiteral("000");
        QCOMPARE(statements(delResumption).size(), 2);   // the copy is put back
    }

    // 1 -> 2 -> 3 -> 2 -> 1 on one property, with a new customer on resumption.
    void cycleOnTheServer()
    {
        SeededSite site(QStringLiteral("pc"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(site.addPauseList(), qPrintable(site.error()));
        const QString code = Seed::shop;
        auto run = [&](int mode, const QDate &date, const Customer &fresh = Customer()) {
            Request r = request(mode, lookup(code), date);
            r.newCustomer = fresh;
            return save(r);
        };
        auto logs = [&] { return site.rows(QStringLiteral("SELECT `模块`, `描述` FROM log ORDER BY `日期`, `描述`")); };

        Lookup l = lookup(QStringLiteral("a-01"));   // found as stored
        QCOMPARE(l.state, int(NoRecord));
        QCOMPARE(l.code, code);
        QCOMPARE(lookup(Seed::flatNoCustomer).state, int(NoProperty));

        TxResult r = run(ModeAdd, d10);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(lookup(code).state, int(Suspended));
        QCOMPARE(site.rows("SELECT `房产编号`,`暂停日期`,`暂停经办`,`恢复日期`,`客户姓名`,`电话号码` FROM pauselist"),
                 QStringList{"A-01|2026-03-10|测试员|<null>|王五|13800000003"});

        r = run(ModeAdd, d15, {QStringLiteral("赵六"), QStringLiteral("护照"), QStringLiteral("X1"), QStringLiteral("1")});
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(lookup(code).state, int(Resumed));
        QCOMPARE(site.rows("SELECT `客户姓名`,`证件类型`,`证件号码`,`电话号码` FROM customer WHERE `房产编号`='A-01'"),
                 QStringList{"赵六|护照|X1|1"});

        // A suspension before the latest resumption is refused; nothing written.
        const QStringList before = site.snapshot(QStringLiteral("pauselist"));
        r = run(ModeAdd, d12);
        QVERIFY(!r.ok);
        QVERIFY(r.message.contains(QStringLiteral("不能早于最近的恢复日期")));
        QCOMPARE(site.snapshot(QStringLiteral("pauselist")), before);

        r = run(ModeDelete, d20);   // delete the resumption: the copied customer comes back
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(lookup(code).state, int(Suspended));
        QCOMPARE(site.rows("SELECT `客户姓名`,`证件类型`,`电话号码` FROM customer WHERE `房产编号`='A-01'"),
                 QStringList{"王五|身份证|13800000003"});

        r = run(ModeDelete, d20);   // delete the suspension
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(lookup(code).state, int(NoRecord));
        QCOMPARE(site.value("SELECT COUNT(*) FROM pauselist").toInt(), 0);

        QStringList expected{
            "暂停与恢复|2026-03-10暂停A-01，客户：王五",
            "暂停与恢复|2026-03-15恢复A-01，原客户：王五,新客户：赵六",
            "暂停与恢复|删除“A-01，2026-03-15恢复记录”",
            "暂停与恢复|删除A-01，2026-03-10的暂停记录"};
        QStringList got = logs();
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    void keyErrorRollsBackTheLogRow()
    {
        SeededSite site(QStringLiteral("pk"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(site.addPauseList(), qPrintable(site.error()));
        // Another desk suspended the property on the same day after this form looked it up.
        Request r = request(ModeAdd, lookup(Seed::shop), d10);
        QVERIFY(site.insert("pauselist", {{"房产编号", Seed::shop}, {"暂停日期", "2026-03-10"}, {"暂停经办", "别人"}}));
        const TxResult result = save(r);
        QVERIFY(!result.ok);
        QVERIFY(!result.message.isEmpty());
        QCOMPARE(site.value("SELECT COUNT(*) FROM log").toInt(), 0);
        QCOMPARE(site.value("SELECT COUNT(*) FROM pauselist").toInt(), 1);

        // A row that changed under the form is not reported as saved.
        Request del = request(ModeDelete, lookup(Seed::shop), d20);
        QVERIFY(site.exec("DELETE FROM pauselist"));
        const TxResult gone = save(del);
        QVERIFY(!gone.ok);
        QCOMPARE(site.value("SELECT COUNT(*) FROM log").toInt(), 0);
    }

    // A resumption with a new customer killed at any point leaves the row and the customer as
    // they were.
    void killedResumptionWritesNothing()
    {
        SeededSite site(QStringLiteral("pz"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(site.addPauseList(), qPrintable(site.error()));
        QVERIFY(site.insert("pauselist", {{"房产编号", Seed::shop}, {"暂停日期", "2026-03-10"}, {"暂停经办", "x"}}));
        auto state = [&] {
            return site.snapshot(QStringLiteral("pauselist")) + site.snapshot(QStringLiteral("customer"))
                   + site.rows("SELECT COUNT(*) FROM log");
        };
        const QStringList before = state();
        int k = 0;
        for (;; ++k) {
            Request r = request(ModeAdd, lookup(Seed::shop), d15);
            r.newCustomer = {QStringLiteral("赵六"), QStringLiteral("身份证"), QString(), QString()};
            TxResult result;
            {
                KillPoint kill(k);
                result = save(r);
                QVERIFY2(kill.error().isEmpty(), qPrintable(kill.error()));
                if (!kill.fired()) {
                    QVERIFY2(result.ok, qPrintable(result.message));
                    break;
                }
            }
            QVERIFY(!result.ok && result.connectionLost());
            QCOMPARE(state(), before);
            QVERIFY2(site.reopenDefault(), qPrintable(site.error()));
        }
        QVERIFY(k >= 3);   // two statements and the commit
        QCOMPARE(lookup(Seed::shop).state, int(Resumed));
    }

    // The answer to a resumption's COMMIT lost: the result says that the outcome is not known.
    void lostCommitAnswer_data() { LostCommitAnswer::addRows(); }
    void lostCommitAnswer()
    {
        QFETCH(bool, committed);
        SeededSite site(QStringLiteral("pc"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(site.addPauseList(), qPrintable(site.error()));
        QVERIFY(site.insert("pauselist", {{"房产编号", Seed::shop}, {"暂停日期", "2026-03-10"}, {"暂停经办", "x"}}));
        TxResult result;
        {
            LostCommitAnswer lose(committed);
            result = save(request(ModeAdd, lookup(Seed::shop), d15));
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY(!result.ok && result.outcomeUnknown);
        QCOMPARE(result.message, txUnknownOutcomeMessage());
        QVERIFY2(site.reopenDefault(), qPrintable(site.error()));
        QCOMPARE(lookup(Seed::shop).state, committed ? int(Resumed) : int(Suspended));
    }

    void missingTableReports()
    {
        SeededSite site(QStringLiteral("pm"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const Lookup l = lookup(Seed::shop);
        QVERIFY(l.queryFailed);
        QVERIFY(!l.error.isEmpty());
    }
};

} // namespace tst_pauserules

VARNEK_TEST_MAIN(tst_pauserules::TestPauseRules)
#include "tst_pauserules.moc"
