// The centre's plain rules (opening a business, a receivable of zero, the suspension status, the
// code tree), the latest-row form on the server and a window's own work table.
#include "chargingseed.h"
#include "sitefixture.h"
#include "testdb.h"
#include "testenv.h"

#include "charging/latestrow.h"
#include "charging/moneycenterrules.h"
#include "charging/worktable.h"

#include <QSqlQuery>

namespace tst_chargingrules {
using namespace MoneyCenterRules;

namespace {
// Renders a tree as each node's level digit followed by its text, with children in parentheses
// after their parent and siblings separated by spaces, so a whole tree compares as one string; a
// root A with child A-1 holding leaf A-1-101 becomes 1A(2A-1(3A-1-101)).
QString flatten(const QList<TreeNode> &nodes)
{
    QStringList out;
    for (const TreeNode &n : nodes)
        out << QStringLiteral("%1%2%3").arg(n.level).arg(n.text).arg(n.children.isEmpty() ? QString() : "(" + flatten(n.children) + ")");
    return out.join(' ');
}
} // namespace

class TestChargingRules : public QObject
{
    Q_OBJECT

private slots:
    void openChecks_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("codeValid");
        QTest::addColumn<QString>("pause");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("focus");
        // This one message is shared by the 收费, 代收 and 预存 rows whose code look-up failed.
        const QString invalid = "输入房产编号无效或不存在，请正确输入然后办理！";
        // An empty code with no valid look-up gets the invalid-code message, not the empty-code
        // one of the last row, so validity is reported ahead of emptiness.
        QTest::newRow("no look-up 收费") << "收费" << "" << false << "" << invalid << int(OpenFocus::SelectCode);
        QTest::newRow("not found 代收") << "代收" << "X-9" << false << "" << invalid << int(OpenFocus::SelectCode);
        QTest::newRow("not found 预存") << "预存" << "X-9" << false << "" << invalid << int(OpenFocus::SelectCode);
        // Deposit modes skip the code checks: 押退 passes even with an unknown code and a paused
        // status.
        QTest::newRow("押收 passes") << "押收" << "" << false << "" << "" << int(OpenFocus::None);
        QTest::newRow("押退 passes") << "押退" << "随便" << false << "暂停，2026-01-01" << "" << int(OpenFocus::None);
        // A status starting with 暂停 blocks opening but leaves focus alone, while the 恢复 row below
        // shows that a resumed status goes on.
        QTest::newRow("suspended") << "收费" << "A-1-101" << true << "暂停，2026-03-01"
                                   << "尚在暂停中，请先恢复之后才能取取费用！" << int(OpenFocus::None);
        QTest::newRow("resumed goes on") << "收费" << "A-1-101" << true << "恢复，2026-03-01" << "" << int(OpenFocus::None);
        // Only a valid but empty code moves focus to the code field rather than to the selector.
        QTest::newRow("empty code") << "收费" << "" << true << "" << "请输入或者选择一个房产编号，然后办理！" << int(OpenFocus::FocusCode);
    }
    void openChecks()
    {
        QFETCH(QString, mode);
        QFETCH(QString, code);
        QFETCH(bool, codeValid);
        QFETCH(QString, pause);
        QFETCH(QString, text);
        QFETCH(int, focus);
        // Only text and focus are compared, so the notice kind is not checked by these rows.
        const OpenCheck c = checkOpen(mode, code, codeValid, pause);
        QCOMPARE(c.notice.text, text);
        QCOMPARE(int(c.focus), focus);
    }

    void zeroReceivable_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("items");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("unlisted");
        // Amounts are in hundredths with thousands separators: 110000 prints as 1,100.00 and
        // 123450 as 1,234.50.
        QTest::newRow("收费 nothing chosen") << "FrmFeeCharge" << 0 << qint64(0) << int(Notice::Information) << "没有收款，也没有选择收费项目，不能保存！" << QString();
        // Money typed is named as such, and the fees the frame left out follow with why.
        QTest::newRow("收费 nothing chosen, money typed") << "FrmFeeCharge" << 0 << qint64(110000) << int(Notice::Information)
                                                     << "收取金额1,100.00元，但没有选择收费项目，不能保存！" << QString();
        // A non-empty unlisted text is appended to the notice after a newline.
        QTest::newRow("收费 nothing listed, money typed") << "FrmFeeCharge" << 0 << qint64(110000) << int(Notice::Information)
                                                     << "收取金额1,100.00元，但没有选择收费项目，不能保存！\n“物业费”没有生效的收费标准"
                                                     << "“物业费”没有生效的收费标准";
        // Information rows refuse to save, while Question rows ask whether to go on.
        QTest::newRow("收费 items chosen") << "FrmFeeCharge" << 2 << qint64(0) << int(Notice::Question) << "没有收款，是否继续保存？" << QString();
        QTest::newRow("预存") << "FrmPreCharge" << 0 << qint64(0) << int(Notice::Question) << "没有收款，是否继续保存？" << QString();
        // Money received with nothing due is no business without money.
        QTest::newRow("预存 money received") << "FrmPreCharge" << 0 << qint64(123450) << int(Notice::Question)
                                           << "没有应收的费用，收取的1,234.50元全部存入预存，是否继续保存？" << QString();
        // A negative amount is a refund and prints without its sign, so -5000 becomes 50.00.
        QTest::newRow("预存 refunded") << "FrmPreCharge" << 0 << qint64(-5000) << int(Notice::Question)
                                     << "没有应收的费用，退还预存50.00元，是否继续保存？" << QString();
        // For 代收, 押收 and 押退 the same refusal comes in these rows whatever the item count or
        // amount, even with 3 items and 100 received.
        QTest::newRow("代收") << "frmAgentFeeCharge" << 3 << qint64(100) << int(Notice::Information) << "没有收款，不能保存！" << QString();
        QTest::newRow("押收") << "FrmDepositCharge" << 0 << qint64(0) << int(Notice::Information) << "没有收款，不能保存！" << QString();
        QTest::newRow("押退") << "FrmDepositOut" << 0 << qint64(0) << int(Notice::Information) << "没有收款，不能保存！" << QString();
    }
    void zeroReceivable()
    {
        QFETCH(QString, frame);
        QFETCH(int, items);
        QFETCH(qint64, received);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, unlisted);
        const Notice n = MoneyCenterRules::zeroReceivable(frame, items, received, unlisted);
        QCOMPARE(int(n.kind), kind);
        QCOMPARE(n.text, text);
    }

    void pauseStatus_data()
    {
        QTest::addColumn<QDate>("paused");
        QTest::addColumn<QDate>("resumed");
        QTest::addColumn<bool>("charged");
        QTest::addColumn<QString>("status");
        // The status shows the resume date when one is set and the pause date otherwise; with both
        // dates set, a charge after resuming clears it.
        QTest::newRow("never") << QDate() << QDate() << false << "";
        QTest::newRow("suspended") << QDate(2026, 1, 5) << QDate() << false << "暂停，2026-01-05";
        QTest::newRow("resumed") << QDate(2026, 1, 5) << QDate(2026, 2, 1) << false << "恢复，2026-02-01";
        QTest::newRow("resumed and charged") << QDate(2026, 1, 5) << QDate(2026, 2, 1) << true << "";
    }
    void pauseStatus()
    {
        QFETCH(QDate, paused);
        QFETCH(QDate, resumed);
        QFETCH(bool, charged);
        QFETCH(QString, status);
        QCOMPARE(MoneyCenterRules::pauseStatus(paused, resumed, charged), status);
    }

    void codeTree_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("tree");
        // Codes split on the separator: the first section is level 1, the first two sections level
        // 2, and the first three level 3.
        QTest::newRow("three sections") << QStringList{"A-1-101", "A-1-102", "A-2-201"}
                                        << "1A(2A-1(3A-1-101 3A-1-102) 2A-2(3A-2-201))";
        // A one-section code becomes a childless root, and roots keep the order of the input.
        QTest::newRow("one and two sections") << QStringList{"B", "C-1", "C-2-5"} << "1B 1C(2C-1 2C-2(3C-2-5))";
        // Grouping ignores case: the group nodes take the spelling of the first code seen, while
        // each leaf keeps its own.
        QTest::newRow("case differs") << QStringList{"a-1-101", "A-1-102", "A-1-103"} << "1a(2a-1(3a-1-101 3A-1-102 3A-1-103))";
        // A code whose first section is empty is dropped entirely.
        QTest::newRow("empty first section") << QStringList{"-1-2", "D-1-1"} << "1D(2D-1(3D-1-1))";
        // Sections past the third are cut, so the leaf is the three-section prefix.
        QTest::newRow("four sections cut") << QStringList{"E-1-2-3"} << "1E(2E-1(3E-1-2))";
    }
    void codeTree()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, tree);
        QCOMPARE(flatten(MoneyCenterRules::codeTree(codes, "-")), tree);
    }

    // The latest row per key, as numbers: 2026-03-15 serial 10 is later than serial 9 of that
    // day (as text "10" < "9"), and the as-of form stops at the date.
    void latestRowPerKey()
    {
        SeededSite site(QStringLiteral("lr"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        // Seeding adds a precharge row for 1-1-0301 besides the five inserted below, which is why
        // that row leads the expected list.
        QVERIFY2(seedChargingSite(site), qPrintable(site.error()));
        // Each row holds house code, fee name, date, serial and balance.
        const QList<QList<QVariant>> rows{{"A-1-101", "水费", "2026-03-15", 9, 900},
                                          {"A-1-101", "水费", "2026-03-15", 10, 1000},
                                          {"A-1-101", "水费", "2026-02-01", 99, 200},
                                          {"A-1-101", "电费", "2026-03-20", 1, 300},
                                          {"A-1-102", "水费", "2026-01-01", 0, 50}};
        for (const auto &r : rows)
            QVERIFY(site.insert("precharge", {{"房产编号", r[0]}, {"费用名称", r[1]}, {"收取日期", r[2]}, {"流水号", r[3]}, {"余额", r[4]}}));
        // The form gives the alias used in the queries, the table and the key columns, so one row
        // is kept per distinct 房产编号 and 费用名称 pair.
        LatestRowForm form{"p", "precharge", {"房产编号", "费用名称"}};
        QCOMPARE(site.rows("SELECT p.房产编号, p.费用名称, p.余额 FROM precharge p WHERE " + latestRowCondition(form)
                           + " ORDER BY 1, 2"),
                 (QStringList{"1-1-0301|水费|5000", "A-1-101|水费|1000", "A-1-101|电费|300", "A-1-102|水费|50"}));
        form.asOf = true;
        // In as-of form the condition carries placeholders bound by these values; they must come
        // first, ahead of the house code appended for the query's extra placeholder.
        QVariantList values = latestRowValues(form, QDate(2026, 3, 1));
        values << "A-1-101";
        // With the cut-off before both mid-month water rows, the earlier water row with balance
        // 200 is latest, and the electricity row dated after the cut-off drops out instead of
        // falling back.
        QCOMPARE(site.rows("SELECT p.费用名称, p.余额 FROM precharge p WHERE " + latestRowCondition(form)
                               + " AND p.房产编号 = ? ORDER BY 1",
                           values),
                 (QStringList{"水费|200"}));
    }

    // Two windows never share a work table, and a window's table goes with it.
    void workTables()
    {
        SeededSite site(QStringLiteral("wt"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QString firstName;
        {
            // The inner block ends both objects' lifetimes before the final check, and the same
            // base name still yields distinct names.
            WindowWorkTable a(QStringLiteral("mytmp"));
            WindowWorkTable b(QStringLiteral("mytmp"));
            QVERIFY(a.name() != b.name());
            firstName = a.name();
            QSqlQuery q;
            // Tables are created through ident(), the form used in SQL text, while name() is kept
            // for comparison and the later lookup.
            QVERIFY(q.exec("CREATE TEMPORARY TABLE " + a.ident() + " (x INT)"));
            QVERIFY(q.exec("CREATE TEMPORARY TABLE " + b.ident() + " (x INT)"));
            QVERIFY(q.exec("INSERT INTO " + a.ident() + " VALUES (1)"));
            // The row inserted into a must not show up in b.
            QVERIFY(q.exec("SELECT COUNT(*) FROM " + b.ident()) && q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
        QSqlQuery q;
        // Once the windows are destroyed the first table no longer exists, so selecting from its
        // name fails.
        QVERIFY(!q.exec("SELECT * FROM " + firstName));
    }
};

} // namespace tst_chargingrules

// The test class is declared in this source file with Q_OBJECT, so the generated moc file is
// included after it.
VARNEK_TEST_MAIN(tst_chargingrules::TestChargingRules)
#include "tst_chargingrules.moc"
