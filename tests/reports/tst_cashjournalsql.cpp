// The statements of the cash journal and the business ledger on a real site with one business
// of each kind: journal by channel and mode, the summary, the four checks, the ledger's six
// sources and its summary; and the small rules of reprint and deletion.
#include "journalsite.h"
#include "reportsite.h"
#include "testenv.h"

#include "charging/worktable.h"
#include "foundation/appstate.h"
#include "reports/cashjournalsql.h"
#include "reports/workledgersql.h"

#include <QtTest>
#include <QSqlError>
#include <QSqlQuery>

using Q = QStringList;
namespace tst_cashjournalsql {
using namespace CashJournalSql;

namespace {
const QDate from(2026, 3, 1);
const QDate to(2026, 3, 15);

// The chosen columns of every row.
Q columns(const Q &rows, const QList<int> &cols)
{
    Q out;
    for (const QString &r : rows) {
        const Q cells = r.split(QLatin1Char('|'));
        Q picked;
        for (int c : cols)
            picked << cells.value(c);
        out << picked.join(QLatin1Char('|'));
    }
    return out;
}

bool runAll(const SqlStatementList &list, QString *error)
{
    for (const SqlStatement &s : list) {
        const Q r = ReportSite::run(s);
        if (!r.isEmpty() && r.first().startsWith(QStringLiteral("ERROR"))) {
            *error = r.first();
            return false;
        }
    }
    return true;
}
} // namespace

class TestCashJournalSql : public QObject
{
    Q_OBJECT

private:
    JournalSite *site = nullptr;

private slots:
    void initTestCase()
    {
        site = new JournalSite;
        QVERIFY2(site->built(), qPrintable(site->error() + site->buildError()));
    }
    void cleanupTestCase() { delete site; }

    void journal_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<Q>("expected");   // 日期|流水号|类型|收取金额|退付金额|其中扣划|代收流水
        const Q desk{"2026-03-02|1|收费|12300|0|<null>|<null>", "2026-03-03|2|收费|0|1200|<null>|<null>",
                     "2026-03-04|1|预存|50000|0|3000|<null>", "2026-03-05|1|押金|30000|0|<null>|<null>",
                     "2026-03-06|1|代收|5000|0|<null>|<null>", "2026-03-10|1|押金|0|30000|<null>|<null>"};
        const QString online = QStringLiteral("2026-03-07|1|收费|8000|0|<null>|B123");
        Q both = desk;
        both.insert(5, online);
        QTest::newRow("both") << true << true << QString() << both;
        QTest::newRow("线上") << true << false << QString() << Q{online};
        QTest::newRow("线下") << false << true << QString() << desk;
        QTest::newRow("none") << false << false << QString() << Q{};
        QTest::newRow("pattern 2-1") << true << true << QStringLiteral("2-1")
                                     << Q{both[3], both[5], both[6]};
        QTest::newRow("pattern anchored") << true << true << QStringLiteral("1-101") << Q{};
    }
    void journal()
    {
        QFETCH(bool, online);
        QFETCH(bool, desk);
        QFETCH(QString, pattern);
        QFETCH(Q, expected);
        const Q rows = ReportSite::run(CashJournalSql::journal(from, to, {online, desk}, pattern));
        QCOMPARE(columns(rows, {0, 1, 4, 5, 6, 7, 9}), expected);
    }

    void deletedJournalByDeletionTime()
    {
        const Q rows = ReportSite::run(deletedJournal(from, to, QString()));
        // Deleted in the range (one taken long before); not the one deleted after it.
        QCOMPARE(columns(rows, {0, 1, 5, 6, 7, 8}),
                 (Q{"2025-12-01|1|7000|错误收取|管理员|2026-03-12T23:59:59.000",
                    "2026-03-08|1|2000|错误收取|管理员|2026-03-09T10:00:00.000"}));
    }

    void badPatternIsAnError()
    {
        const Q rows = ReportSite::run(CashJournalSql::journal(from, to, {}, QStringLiteral("(")));
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first().startsWith(QStringLiteral("ERROR")));
    }

    // 收费 100, 预存 500 of which 120 paid fees: 220/-120/100, 380/120/500, 合计 600.
    void summaryWorkedExample()
    {
        WindowWorkTable first(QStringLiteral("cashlist"));
        WindowWorkTable second(QStringLiteral("cashlist"));
        QString error;
        QVERIFY2(runAll({createTable(first.ident(), CashJournalSql::journal(QDate(2026, 2, 1), QDate(2026, 2, 28), {}, QString()))}, &error), qPrintable(error));
        const Q expected{"收费|22000|-12000|0|10000", "预存|38000|12000|0|50000", "合计|60000|0|0|60000"};
        QCOMPARE(ReportSite::run(summary(first.ident())), expected);
        // Again: the same figures.
        QCOMPARE(ReportSite::run(summary(first.ident())), expected);
        // A query in a second journal leaves the first one's table alone.
        QVERIFY2(runAll({createTable(second.ident(), CashJournalSql::journal(from, to, {}, QString()))}, &error), qPrintable(error));
        QCOMPARE(ReportSite::run(summary(first.ident())), expected);
        // The refund lowers the deposit line; the transfer moves 30.00 onto 收费.
        QCOMPARE(ReportSite::run(summary(second.ident())),
                 (Q{"代收|5000|0|0|5000", "押金|30000|0|30000|0", "收费|23300|-3000|1200|19100",
                    "预存|47000|3000|0|50000", "合计|105300|0|31200|74100"}));
    }

    // The window keeps the journal's sums by type, not its rows: the summary over them is the
    // summary over the rows, for every range, channel and pattern.
    void summaryFromTypeTotals_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("desk");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("February") << QDate(2026, 2, 1) << QDate(2026, 2, 28) << true << true << QString();
        QTest::newRow("March") << from << to << true << true << QString();
        QTest::newRow("March, desk") << from << to << false << true << QString();
        QTest::newRow("March, 1-1") << from << to << true << true << QStringLiteral("1-1");
        QTest::newRow("nothing") << from << to << false << false << QString();
    }
    void summaryFromTypeTotals()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(bool, online);
        QFETCH(bool, desk);
        QFETCH(QString, pattern);
        const SqlStatement select = CashJournalSql::journal(first, last, {online, desk}, pattern);
        WindowWorkTable rows(QStringLiteral("cashlist"));
        WindowWorkTable sums(QStringLiteral("cashlist"));
        QString error;
        QVERIFY2(runAll({createTable(rows.ident(), select)}, &error), qPrintable(error));
        TypeTotals totals;
        for (const QString &row : ReportSite::run(select)) {
            const Q cells = row.split(QLatin1Char('|'));
            totals.add(cells.at(4), cells.at(5).toLongLong(), cells.at(6).toLongLong(), cells.at(7).toLongLong());
        }
        QVERIFY2(runAll(totals.fill(sums.ident()), &error), qPrintable(error));
        const Q expected = ReportSite::run(summary(rows.ident()));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ReportSite::run(summary(sums.ident())), expected);
        // Filled again (a second 统计): the same.
        QVERIFY2(runAll(totals.fill(sums.ident()), &error), qPrintable(error));
        QCOMPARE(ReportSite::run(summary(sums.ident())), expected);
        // The window deletes the businesses one by one: each time the summary of those left,
        // a type without rows gone from it.
        for (const QString &row : ReportSite::run(select)) {
            const Q cells = row.split(QLatin1Char('|'));
            totals.remove(cells.at(4), cells.at(5).toLongLong(), cells.at(6).toLongLong(), cells.at(7).toLongLong());
            const SqlStatement gone(QStringLiteral("DELETE FROM %1 WHERE `日期`=? AND `流水号`=?").arg(rows.ident()),
                                    {cells.at(0), cells.at(1)});
            QVERIFY2(runAll(SqlStatementList{gone} + totals.fill(sums.ident()), &error), qPrintable(error));
            QCOMPARE(ReportSite::run(summary(sums.ident())), ReportSite::run(summary(rows.ident())));
        }
    }

    void balanceCheck()
    {
        const Q sums = ReportSite::run(CashJournalSql::balanceCheck(from, to, QString()));
        QCOMPARE(sums, Q{"74100|30000|-30000|32500|1600|0|40000"});
        QList<qint64> values;
        for (const QString &v : sums.first().split('|'))
            values << v.toLongLong();
        QCOMPARE(balanceMessage(values), QStringLiteral("现金流水账：741.00元，收费总额：741.00元，\t\n核对一致。"));
        QCOMPARE(balanceMessage({100000, 99000}),
                 QStringLiteral("现金流水账：1,000.00元，收费总额：990.00元，\t\n差额：10.00元。"));
        // The pattern limits the money rows and their detail rows.
        QCOMPARE(ReportSite::run(CashJournalSql::balanceCheck(from, to, QStringLiteral("2-1"))),
                 Q{"8000|30000|-30000|8000|0|0|0"});
    }

    void checksOfAConsistentSite()
    {
        QCOMPARE(ReportSite::run(mismatch(from, to)), Q{});
        QCOMPARE(ReportSite::run(prepaymentCheck(from, to)), Q{});
        QCOMPARE(ReportSite::run(noMoneyCheck(from, to)), Q{});
    }

    void checksFindFaults()
    {
        // A fee line without a business, a 收费 business short of its lines, a 代收 that does not
        // add up either, and a prepayment whose balance jumps.
        QVERIFY(site->add(QStringLiteral("feelist"), {{"房产编号", "1-1-103"}, {"费用名称", "物业费"}, {"费用金额", 4400},
                                                      {"收取日期", QDate(2026, 3, 12)}, {"流水号", 7}}));
        QVERIFY(site->money(QDate(2026, 3, 13), 1, 999, QStringLiteral("收费"), QStringLiteral("1-1-103")));
        QVERIFY(site->money(QDate(2026, 3, 13), 2, 777, QStringLiteral("代收"), QStringLiteral("1-1-103")));
        QVERIFY(site->add(QStringLiteral("precharge"), {{"房产编号", "1-1-101"}, {"费用名称", "水费"},
                                                        {"收取日期", QDate(2026, 3, 14)}, {"流水号", 0},
                                                        {"收取金额", 100}, {"余额", 99999}}));
        QCOMPARE(columns(ReportSite::run(noMoneyCheck(from, to)), {0, 1, 2, 3, 4, 5, 6}),
                 Q{"非表|1-1-103|物业费|2026-03-12|7|4400|0"});
        QCOMPARE(columns(ReportSite::run(mismatch(from, to)), {0, 1, 2, 3, 4, 5}),
                 Q{"1-1-103|2026-03-13|1|收费|999|999"});
        // Opening balance row (serial 0) in the range enters the movements but never the no-money list.
        QCOMPARE(ReportSite::run(prepaymentCheck(from, to)), Q{"1-1-101|水费|<null>|40100|0|3000|99999|-62899"});
        // The orphan line is not counted by the balance check; the money rows are.
        QCOMPARE(ReportSite::run(CashJournalSql::balanceCheck(from, to, QString())),
                 Q{"75876|30000|-30000|32500|1600|0|40000"});
        QVERIFY(site->exec(QStringLiteral("DELETE FROM `feelist` WHERE `流水号`=7")));
        QVERIFY(site->exec(QStringLiteral("DELETE FROM `money` WHERE `收取日期`='2026-03-13'")));
        QVERIFY(site->exec(QStringLiteral("DELETE FROM `precharge` WHERE `收取日期`='2026-03-14'")));
    }

    void reprintRules_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("refunded");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("mode");
        QTest::newRow("预存") << "预存" << qint64(100) << qint64(0) << int(ReprintKind::Prepayment) << "预存";
        QTest::newRow("收费") << "收费" << qint64(0) << qint64(100) << int(ReprintKind::Fee) << "收费";
        QTest::newRow("代收") << "代收" << qint64(100) << qint64(0) << int(ReprintKind::Fee) << "代收";
        QTest::newRow("押收") << "押金" << qint64(100) << qint64(0) << int(ReprintKind::DepositTaken) << "押收";
        QTest::newRow("押退") << "押金" << qint64(0) << qint64(100) << int(ReprintKind::DepositRefunded) << "押退";
        QTest::newRow("押金 0") << "押金" << qint64(0) << qint64(0) << int(ReprintKind::DepositBothZero) << "";
        QTest::newRow("other") << "押收" << qint64(1) << qint64(0) << int(ReprintKind::Unknown) << "";
    }
    void reprintRules()
    {
        QFETCH(QString, type);
        QFETCH(qint64, received);
        QFETCH(qint64, refunded);
        QFETCH(int, kind);
        QFETCH(QString, mode);
        const Reprint r = reprintFor(type, received, refunded);
        QCOMPARE(int(r.kind), kind);
        QCOMPARE(r.modeName, mode);
        QCOMPARE(r.refusal.isEmpty(), !mode.isEmpty());
        QCOMPARE(reprintNumber(QDate(2026, 3, 5), 12), QStringLiteral("2603050012"));
    }

    void deletionRight_data()
    {
        QTest::addColumn<QDate>("business");
        QTest::addColumn<int>("rank");
        QTest::addColumn<bool>("allowed");
        for (int rank : {103, 3}) {
            QTest::addRow("%d 1 March", rank) << QDate(2026, 3, 1) << rank << true;
            QTest::addRow("%d 28 February", rank) << QDate(2026, 2, 28) << rank << false;
            QTest::addRow("%d after today", rank) << QDate(2026, 3, 20) << rank << true;
        }
        for (int rank : {102, 101, 100, 2, 0}) {
            QTest::addRow("%d 1 March", rank) << QDate(2026, 3, 1) << rank << true;
            QTest::addRow("%d 28 February", rank) << QDate(2026, 2, 28) << rank << true;
        }
        QTest::newRow("104") << QDate(2026, 3, 1) << 104 << false;
        QTest::newRow("4") << QDate(2026, 3, 1) << 4 << false;
        QTest::newRow("no row") << QDate() << 103 << false;
    }
    void deletionRight()
    {
        QFETCH(QDate, business);
        QFETCH(int, rank);
        QFETCH(bool, allowed);
        QCOMPARE(mayDelete(business, QDate(2026, 3, 10), rank), allowed);
        QCOMPARE(mayUseActions(rank), rank % 100 <= 3);
    }

    void ledgerSources()
    {
        WindowWorkTable t(QStringLiteral("worklist"));
        WorkLedgerSql::Filter filter{from, to, QString(), false, {}};
        QString error;
        QVERIFY2(runAll(SqlStatementList{WorkLedgerSql::createTable(t.ident())} + WorkLedgerSql::sources(t.ident(), filter), &error),
                 qPrintable(error));
        // 流水号|房产编号|费用名称|项目|内部扣划|优惠|收款|退款|备注|经办人|类型
        const Q rows = columns(ReportSite::run(WorkLedgerSql::ledger(t.ident(), QStringLiteral("yyMMdd"), true, {})),
                               {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 12});
        QCOMPARE(rows, (Q{"2603020001|1-1-101|水费|3000|0|200|2800|0|2026-02-20,10|测试员|收费",
                          "2603020001|1-1-101|物业费|9500|0|0|10000|500|2026-04-01,2|测试员|收费",
                          "2603030002|1-1-102|水费|-1000|0|200|0|1200|2026-02-20,10|测试员|收费",
                          "2603040001|1-1-101|卫生费|12000|0|2000|10000|0|2026-04-01,1|测试员|收费",
                          "2603040001|1-1-101|水费|3000|-3000|0|0|0|2026-03-01,10|测试员|收费",
                          "2603040001|1-1-101|预存水费|37000|3000|0|40000|0||测试员|预存",
                          "2603050001|2-1-101|装修押金|30000|0|0|30000|0||测试员|押金",
                          "2603060001|1-1-102|有线电视|5000|0|0|5000|0||测试员|代收",
                          "2603070001|2-1-101|物业费|8000|0|0|8000|0|2026-05-01,2|收银乙|收费",
                          "2603100001|2-1-101|装修押金|0|0|0|0|30000||测试员|押金"}));
        // Each line is received or refunded on its own: the adjustment of -5.00 shows as refunded.
        // Monthly numbers, the cashier filter and the pattern.
        QCOMPARE(columns(ReportSite::run(WorkLedgerSql::ledger(t.ident(), QStringLiteral("yyyyMM"), true, {})), {0}).first(),
                 QStringLiteral("2026030001"));
        WindowWorkTable u(QStringLiteral("worklist"));
        filter.byCashier = true;
        filter.cashiers = Q{"收银乙"};
        QVERIFY2(runAll(SqlStatementList{WorkLedgerSql::createTable(u.ident())} + WorkLedgerSql::sources(u.ident(), filter), &error),
                 qPrintable(error));
        QCOMPARE(columns(ReportSite::run(WorkLedgerSql::ledger(u.ident(), QString(), true, {})), {0}), Q{"2603070001"});
        QCOMPARE(ReportSite::run(WorkLedgerSql::cashiers(from, to, true, false)), Q{"收银乙"});
        QCOMPARE(ReportSite::run(WorkLedgerSql::cashiers(from, to, false, true)), Q{"测试员"});
        QCOMPARE(ReportSite::run(WorkLedgerSql::cashiers(from, to, false, false)), Q{});
        // The item filter.
        QCOMPARE(columns(ReportSite::run(WorkLedgerSql::ledger(t.ident(), QString(), false, {"押金-装修押金", "代收-有线电视"})), {0}),
                 (Q{"2603050001", "2603060001", "2603100001"}));
    }

    // The ledger numbered into a table of its own and read back a page at a time: the pages,
    // whatever their size, give the ledger's rows in its order, with or without the item filter;
    // a page past the end is empty.
    void ledgerPages_data()
    {
        QTest::addColumn<bool>("allItems");
        QTest::addColumn<Q>("items");
        QTest::addColumn<int>("page");
        QTest::newRow("every item, pages of 3") << true << Q{} << 3;
        QTest::newRow("every item, pages of 1") << true << Q{} << 1;
        QTest::newRow("every item, one page") << true << Q{} << 20;
        QTest::newRow("two items, pages of 2") << false << Q{"押金-装修押金", "代收-有线电视"} << 2;
        QTest::newRow("no item") << false << Q{} << 2;
    }
    void ledgerPages()
    {
        QFETCH(bool, allItems);
        QFETCH(Q, items);
        QFETCH(int, page);
        WindowWorkTable t(QStringLiteral("worklist")), rows(QStringLiteral("worklistrows"));
        QString error;
        SqlStatementList fill{WorkLedgerSql::createTable(t.ident())};
        fill << WorkLedgerSql::sources(t.ident(), {from, to, QString(), false, {}})
             << WorkLedgerSql::numberRows(rows.ident(), t.ident(), QStringLiteral("yyMMdd"), allItems, items);
        QVERIFY2(runAll(fill, &error), qPrintable(error));
        const Q ledger = ReportSite::run(WorkLedgerSql::ledger(t.ident(), QStringLiteral("yyMMdd"), allItems, items));
        QCOMPARE(ReportSite::run(WorkLedgerSql::rowCount(rows.ident())), Q{QString::number(ledger.size())});
        Q paged;
        for (int first = 0; first < ledger.size(); first += page)
            paged << ReportSite::run(WorkLedgerSql::page(rows.ident(), first, page));
        QCOMPARE(paged, ledger);
        QCOMPARE(ReportSite::run(WorkLedgerSql::page(rows.ident(), ledger.size(), page)), Q{});
    }

    void ledgerSummary()
    {
        WindowWorkTable t(QStringLiteral("worklist"));
        QString error;
        QVERIFY2(runAll(SqlStatementList{WorkLedgerSql::createTable(t.ident())}
                            + WorkLedgerSql::sources(t.ident(), {from, to, QString(), false, {}}), &error),
                 qPrintable(error));
        // One item: no 小计, no 总计.
        QCOMPARE(ReportSite::run(WorkLedgerSql::summary(t.ident(), false, {"代收-有线电视"})),
                 Q{"代收|有线电视|5000|0|0|5000|0|5000|1"});
        // Two types: two rows and 总计.
        QCOMPARE(ReportSite::run(WorkLedgerSql::summary(t.ident(), false, {"代收-有线电视", "押金-装修押金"})),
                 (Q{"代收|有线电视|5000|0|0|5000|0|5000|1", "押金|装修押金|30000|0|0|30000|30000|0|1",
                    "总计||35000|0|0|35000|30000|5000|<null>"}));
        // Three items of one type: 小计 after them, 总计 last.
        const Q all = ReportSite::run(WorkLedgerSql::summary(t.ident(), true, {}));
        const Q fees = all.filter(QRegularExpression(QStringLiteral("^收费")));
        QCOMPARE(fees, (Q{"收费|卫生费|12000|0|2000|10000|0|10000|1", "收费|水费|5000|-3000|400|2800|1200|1600|2",
                          "收费|物业费|17500|0|0|18000|500|17500|2", "收费|小计|34500|-3000|2400|30800|1700|29100|<null>"}));
        QCOMPARE(all.last(), QStringLiteral("总计||106500|0|2400|105800|31700|74100|<null>"));
        // The totals agree with the cash journal's.
        const Q balance = ReportSite::run(CashJournalSql::balanceCheck(from, to, QString()));
        QCOMPARE(balance.first().section('|', 0, 0), QStringLiteral("74100"));
    }

    // The ledger sums a business's readings of one meter into one line per item; what each
    // reading received and what it refunded stay apart (a correction with a negative amount is
    // refunded, not netted against the others), and the surcharge line's date and usage come
    // from the readings that carry a surcharge only.
    void ledgerReadingsOfOneBusiness()
    {
        const QDate day(2026, 4, 2);
        auto reading = [&](const QDate &read, int used, int cents, QVariant extra, QVariant disc) {
            return site->insert(QStringLiteral("meterbalance"),
                                {{QStringLiteral("房产编号"), QStringLiteral("1-1-103")}, {QStringLiteral("仪表名称"), QStringLiteral("水表")},
                                 {QStringLiteral("抄表日期"), read}, {QStringLiteral("用量"), used},
                                 {QStringLiteral("费用金额"), cents}, {QStringLiteral("附加金额"), extra},
                                 {QStringLiteral("优惠金额"), disc}, {QStringLiteral("收取日期"), day}, {QStringLiteral("流水号"), 1}});
        };
        QVERIFY(site->money(day, 1, 3700, QStringLiteral("收费"), QStringLiteral("1-1-103")));
        QVERIFY(reading(QDate(2026, 3, 20), 10, 3000, 500, -200));
        QVERIFY(reading(QDate(2026, 2, 20), 5, -1000, QVariant(), QVariant()));
        QVERIFY(reading(QDate(2026, 1, 20), 8, 1500, -100, QVariant()));
        WindowWorkTable t(QStringLiteral("worklist"));
        QString error;
        QVERIFY2(runAll(SqlStatementList{WorkLedgerSql::createTable(t.ident())}
                            + WorkLedgerSql::sources(t.ident(), {day, day, QString(), false, {}}), &error),
                 qPrintable(error));
        // 流水号|房产编号|客户姓名|费用名称|项目|内部扣划|优惠|收款|退款|备注|经办人|类型
        QCOMPARE(columns(ReportSite::run(WorkLedgerSql::ledger(t.ident(), QStringLiteral("yyMMdd"), true, {})),
                         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}),
                 (Q{"2604020001|1-1-103|钱七|水费|3500|0|200|4300|1000|2026-03-20,23|测试员|收费",
                    "2604020001|1-1-103|钱七|污水费|400|0|0|500|100|2026-03-20,18|测试员|收费"}));
        QCOMPARE(ReportSite::run(WorkLedgerSql::summary(t.ident(), true, {})),
                 (Q{"收费|水费|3500|0|200|4300|1000|3300|1", "收费|污水费|400|0|0|500|100|400|1",
                    "收费|小计|3900|0|200|4800|1100|3700|<null>", "总计||3900|0|200|4800|1100|3700|<null>"}));
        QVERIFY(site->exec(QStringLiteral("DELETE FROM `meterbalance` WHERE `收取日期` = ?"), {day}));
        QVERIFY(site->exec(QStringLiteral("DELETE FROM `money` WHERE `收取日期` = ?"), {day}));
    }

    // The statements of a period read its businesses by their date, never by walking every
    // undeleted business of all years through the index on 删除时间 (which the server takes for
    // `删除时间` IS NULL when a year is a good part of the table). Five years of businesses,
    // a few of them deleted, and one year asked for.
    void periodReadByItsDate()
    {
        QVERIFY(site->exec("SET SESSION max_recursive_iterations = 100000"));
        QVERIFY(site->exec(
            "INSERT INTO money (收取日期,流水号,金额,业务类型,房产编号,收取人,删除时间) "
            "WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n < 29999) "
            "SELECT DATE_ADD('2015-01-01', INTERVAL n DIV 16 DAY), n MOD 16 + 1, 100, '收费', '1-1-101', '测试员', "
            "IF(n MOD 100 = 0, '2019-06-01 10:00:00', NULL) FROM s"));
        QVERIFY(site->exec(
            "INSERT INTO feelist (房产编号,费用名称,费用金额,收取日期,流水号,计费日期) "
            "SELECT 房产编号,'物业费',金额,收取日期,流水号,'2020-01-01' FROM money WHERE 收取日期 < '2021-01-01'"));
        QVERIFY(site->exec("ANALYZE TABLE money, feelist"));
        const QDate first(2017, 1, 1), last(2017, 12, 31);
        WindowWorkTable t(QStringLiteral("worklist"));
        QString error;
        QVERIFY2(runAll({WorkLedgerSql::createTable(t.ident())}, &error), qPrintable(error));
        QList<QPair<QString, SqlStatement>> statements{
            qMakePair(QStringLiteral("journal"), CashJournalSql::journal(first, last, {}, QString())),
            qMakePair(QStringLiteral("balance check"), CashJournalSql::balanceCheck(first, last, QString())),
            qMakePair(QStringLiteral("amounts check"), CashJournalSql::mismatch(first, last))};
        int source = 0;
        for (const SqlStatement &s : WorkLedgerSql::sources(t.ident(), {first, last, QString(), false, {}}))
            statements << qMakePair(QStringLiteral("ledger source %1").arg(++source), s);
        QStringList byDeletion;
        for (const auto &named : statements) {
            QSqlQuery q(QSqlDatabase::database());
            QVERIFY2(q.prepare(QStringLiteral("EXPLAIN ") + named.second.sql), qPrintable(named.first));
            for (const QVariant &v : named.second.values)
                q.addBindValue(v);
            QVERIFY2(q.exec(), qPrintable(named.first + QStringLiteral(": ") + q.lastError().text()));
            while (q.next())
                if (q.value(QStringLiteral("key")).toString() == QStringLiteral("删除时间"))
                    byDeletion << named.first + QStringLiteral(" (") + q.value(QStringLiteral("table")).toString() + QLatin1Char(')');
        }
        // The journal of that year still lists exactly its standing businesses.
        const int listed = ReportSite::run(CashJournalSql::journal(first, last, {}, QString())).size();
        QVERIFY(site->exec("DELETE FROM feelist WHERE 收取日期 < '2021-01-01'"));
        QVERIFY(site->exec("DELETE FROM money WHERE 收取日期 < '2021-01-01'"));
        QVERIFY2(byDeletion.isEmpty(), qPrintable(byDeletion.join(QStringLiteral(", "))));
        QCOMPARE(listed, 365 * 16 - 59);
    }
};

} // namespace tst_cashjournalsql

VARNEK_TEST_MAIN(tst_cashjournalsql::TestCashJournalSql)
#include "tst_cashjournalsql.moc"
