// The statements of the account report views, run on a small real site: the latest row per key
// by date and serial as numbers, fee applicability by exact rate rows, the threshold rules, the
// yearly grid's months and the progress counts.
#include "reportsite.h"
#include "testenv.h"
#include "killpoint.h"
#include "connection/dbsession.h"
#include "connection/transactionrunner.h"

#include "charging/businessdeletion.h"
#include "foundation/appstate.h"
#include "reports/accountviewsql.h"
#include "reports/attentionquery.h"
#include "reports/depositquery.h"
#include "reports/feeinfoquery.h"
#include "reports/logquery.h"
#include "reports/prechargequery.h"
#include "reports/progressquery.h"
#include "reports/publicityquery.h"
#include "reports/thresholdsetting.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QtTest>

using Q = QStringList;

class TestAccountQueries : public QObject
{
    Q_OBJECT

private:
    ReportSite *site = nullptr;

    // The rows of a fee progress statement without the side each fee was read from.
    static Q progressRows(const SqlStatement &statement)
    {
        Q rows;
        for (const QString &row : ReportSite::run(statement))
            rows << row.section('|', 0, 2);
        return rows;
    }

private slots:
    void initTestCase()
    {
        site = new ReportSite;
        QVERIFY2(site->built(), qPrintable(site->error() + site->buildError()));
    }
    void cleanupTestCase() { delete site; }

    void prechargeBalances_data()
    {
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<Q>("rows");
        // Two rows on 2026-03-01: serial 4 holds the balance.
        QTest::newRow("as of the working date") << "水费" << QDate(2026, 3, 15) << ""
            << Q{"1-1-101|张三|2026-03-01|6000", "2-1-101|王五|2026-02-01|5000", "2-1-102|赵六|2026-03-10|2000"};
        QTest::newRow("before the second rows") << "水费" << QDate(2026, 2, 28) << ""
            << Q{"1-1-101|张三|2026-01-05|8000", "2-1-101|王五|2026-02-01|5000", "2-1-102|赵六|2026-02-10|3000"};
        QTest::newRow("rows only after the date are absent") << "电费" << QDate(2026, 3, 15) << "" << Q{};
        QTest::newRow("over a thousand yuan") << "电费" << QDate(2026, 4, 1) << "" << Q{"1-1-101|张三|2026-04-01|123456"};
        QTest::newRow("pattern") << "水费" << QDate(2026, 3, 15) << "2-" << Q{"2-1-101|王五|2026-02-01|5000", "2-1-102|赵六|2026-03-10|2000"};
    }
    void prechargeBalances()
    {
        QFETCH(QString, fee);
        QFETCH(QDate, to);
        QFETCH(QString, pattern);
        QFETCH(Q, rows);
        QCOMPARE(ReportSite::run(PrechargeQuery::balances(fee, to, pattern)), rows);
    }

    void prechargeRecordsAndFees()
    {
        const Q rows = ReportSite::run(PrechargeQuery::records(QStringLiteral("水费"), QDate(2026, 3, 1), QDate(2026, 3, 15), QString()));
        QCOMPARE(rows, (Q{"1-1-101|张三|2000|0|0|10000|2026-03-01|3", "1-1-101|张三|0|0|4000|6000|2026-03-01|4",
                          "2-1-102|赵六|0|1000|0|2000|2026-03-10|2"}));
        QCOMPARE(ReportSite::run(PrechargeQuery::feeNames()), (Q{"水费|4", "电费|5"}));
    }

    void deposits_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("refunded");
        QTest::addColumn<QStringList>("items");   // empty: every item
        QTest::addColumn<Q>("serials");
        QTest::newRow("held only") << true << false << Q{} << Q{"2026-03-01|1|123450"};
        QTest::newRow("both") << true << true << Q{} << Q{"2026-03-01|1|123450", "2026-03-02|2|10000"};
        QTest::newRow("refunded only") << false << true << Q{} << Q{"2026-03-02|2|10000"};
        QTest::newRow("neither") << false << false << Q{} << Q{};
        QTest::newRow("one item") << true << true << Q{"钥匙押金"} << Q{"2026-03-02|2|10000"};
        QTest::newRow("no item checked") << true << true << Q{""} << Q{};
    }
    void deposits()
    {
        QFETCH(bool, held);
        QFETCH(bool, refunded);
        QFETCH(QStringList, items);
        QFETCH(Q, serials);
        DepositQuery::Filter f;
        f.from = QDate(2026, 3, 1);   // the deposit taken in February and refunded in March is out
        f.to = QDate(2026, 3, 15);
        f.held = held;
        f.refunded = refunded;
        f.allItems = items.isEmpty();
        for (const QString &i : items)
            if (!i.isEmpty())
                f.items << i;
        Q got;
        for (const QString &row : ReportSite::run(DepositQuery::list(f))) {
            const QStringList cells = row.split('|');
            got << QStringList{cells[0], cells[1], cells[4]}.join('|');
        }
        QCOMPARE(got, serials);
    }

    void reminders_data()
    {
        QTest::addColumn<Q>("fees");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<Q>("rows");
        // 1-1-101: uncharged 55.00 against 60.00 (serial 4 of 2026-03-01); 1-1-102: 15.00 and no
        // prepayment; 1-1-103: nothing at all; 2-1-101: 50.00 and nothing uncharged; 2-1-102: 20.00.
        QTest::newRow("one meter fee, threshold 50") << Q{"水费"} << QDate(2026, 3, 31) << 50 << ""
            << Q{"1-1-101|5500|6000|500", "1-1-102|1500|<null>|-1500", "1-1-103|<null>|<null>|0",
                 "2-1-102|<null>|2000|2000"};
        QTest::newRow("one meter fee, compared with 0") << Q{"水费"} << QDate(2026, 3, 31) << 0 << ""
            << Q{"1-1-102|1500|<null>|-1500"};
        QTest::newRow("readings after the end date are out") << Q{"水费"} << QDate(2026, 2, 28) << 50 << "1-1-10"
            << Q{"1-1-101|3000|6000|3000", "1-1-102|<null>|<null>|0", "1-1-103|<null>|<null>|0"};
        // Serial 10 paid 物业费 to 2026-07-01; text ranking would take serial 9 (2026-01-01).
        QTest::newRow("latest charge by serial as a number") << Q{"物业费"} << QDate(2026, 3, 31) << 0 << ""
            << Q{"1-1-103|无记录", "2-1-102|无记录"};
        QTest::newRow("paid to exactly the end date") << Q{"物业费"} << QDate(2026, 6, 1) << 0 << "1-1-102" << Q{};
        QTest::newRow("one day later") << Q{"物业费"} << QDate(2026, 6, 2) << 0 << "1-1-102" << Q{"1-1-102|2026-06-01"};
        // 卫生费 is named inside 商铺卫生费, which the shops carry: they still do not carry 卫生费.
        QTest::newRow("contained name") << Q{"卫生费"} << QDate(2026, 3, 31) << 0 << ""
            << Q{"1-1-101|2026-02-01", "1-1-102|无记录", "1-1-103|无记录"};
        QTest::newRow("meter plus other fee") << Q{"水费", "卫生费"} << QDate(2026, 3, 31) << 50 << ""
            << Q{"1-1-101|500|2026-02-01", "1-1-102|-1500|无记录", "1-1-103|0|无记录"};
        QTest::newRow("pattern") << Q{"卫生费", "商铺卫生费"} << QDate(2026, 3, 31) << 0 << "2-"
            << Q{"2-1-101|--|无记录", "2-1-102|--|无记录"};
        // Both meter fees: each balance is the account's latest row, also one dated after the
        // end date (1-1-101's 电费 of April); a property without a row or a meter has 0.
        QTest::newRow("two meter fees") << Q{"水费", "电费"} << QDate(2026, 3, 31) << 50 << ""
            << Q{"1-1-102|-1500|0"};
        QTest::newRow("two meter fees, one owes") << Q{"电费", "水费"} << QDate(2026, 3, 31) << 50 << "1-1-10"
            << Q{"1-1-102|0|-1500"};
        QTest::newRow("no fee") << Q{} << QDate(2026, 3, 31) << 0 << "" << Q{};
    }
    void reminders()
    {
        QFETCH(Q, fees);
        QFETCH(QDate, end);
        QFETCH(int, threshold);
        QFETCH(QString, pattern);
        QFETCH(Q, rows);
        AttentionQuery::Request r;
        r.fees = fees;
        r.meterFeeMap = meterFeeMap;
        r.endDate = end;
        r.thresholdYuan = threshold;
        r.pattern = pattern;
        const AttentionQuery::Result built = AttentionQuery::build(r);
        Q got;
        for (const QString &row : ReportSite::run(built.statement)) {
            QStringList cells = row.split('|');
            if (cells.size() > 4)
                cells = QStringList{cells[0]} + cells.mid(4);
            got << cells.join('|');
        }
        QCOMPARE(got, rows);
    }

    void reminderLayout()
    {
        AttentionQuery::Request r;
        r.meterFeeMap = meterFeeMap;
        r.endDate = QDate(2026, 3, 31);
        r.fees = Q{"水费"};
        QVERIFY(AttentionQuery::isSingleMeter(r.fees, meterFeeMap));
        QCOMPARE(AttentionQuery::build(r).moneyColumns, (QList<qint16>{4, 5, 6}));
        r.fees = Q{"卫生费", "水费"};
        QVERIFY(!AttentionQuery::isSingleMeter(r.fees, meterFeeMap));
        const AttentionQuery::Result both = AttentionQuery::build(r);
        QCOMPARE(both.centredColumns, (QList<qint16>{4}));
        QCOMPARE(both.moneyColumns, (QList<qint16>{5}));
        QVERIFY(!AttentionQuery::isSingleMeter(Q{""}, meterFeeMap));
        // Several meters of one fee: the first in key order.
        QMap<QString, QString> map{{"B表", "甲"}, {"A表", "甲"}};
        QCOMPARE(AttentionQuery::meterOf("甲", map), QString("A表"));
    }

    void notice_data()
    {
        QTest::addColumn<Q>("fees");
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<Q>("rows");
        // February's uncharged 30.00 of 1-1-101 lowers its remainder, not March's column.
        QTest::newRow("water, March, threshold 50") << Q{"水费"} << QDate(2026, 3, 10) << 50
            << Q{"1-1-101|2500|500", "1-1-102|1500|-1500", "1-1-103|<null>|0", "2-1-102|<null>|2000"};
        QTest::newRow("compared with 0") << Q{"水费"} << QDate(2026, 3, 10) << 0 << Q{"1-1-102|1500|-1500"};
        QTest::newRow("February") << Q{"水费"} << QDate(2026, 2, 1) << 10 << Q{"1-1-101|3000|500", "1-1-102|<null>|-1500", "1-1-103|<null>|0"};
        // Listed for one fee, the other fee's columns show too; the 电费 balance is the current one.
        QTest::newRow("two fees") << Q{"水费", "电费"} << QDate(2026, 3, 10) << 0
            << Q{"1-1-102|1500|-1500|<null>|0"};
        QTest::newRow("fee without a meter") << Q{"燃气费"} << QDate(2026, 3, 10) << 1
            << Q{"1-1-101|<null>|0", "1-1-102|<null>|0", "1-1-103|<null>|0", "2-1-101|<null>|0", "2-1-102|<null>|0"};
    }
    void notice()
    {
        QFETCH(Q, fees);
        QFETCH(QDate, month);
        QFETCH(int, threshold);
        QFETCH(Q, rows);
        PublicityQuery::Request r;
        r.fees = fees;
        r.meterFeeMap = meterFeeMap;
        r.month = month;
        r.thresholdYuan = threshold;
        QCOMPARE(ReportSite::run(PublicityQuery::build(r).statement), rows);
    }

    void noticeTitle()
    {
        QCOMPARE(PublicityQuery::printTitle(QDate(2026, 5, 29), QStringLiteral("当月水电费公示")),
                 QStringLiteral("   (2026年5月)当月水电费公示   "));
    }

    void feeGridRows()
    {
        const Q rows = ReportSite::run(FeeInfoQuery::grid(QStringLiteral("物业费"), 2026, QString()));
        QCOMPARE(rows, (Q{"1-1-101|张三|13800011101|<null>|202507|202606|1_2026-01-10_10",
                          "1-1-102|李四|13800011102|<null>|202603|202605|3_2026-03-05_1",
                          "2-1-101|王五|13800021101|<null>|202512|202612|12_2026-03-06_2"}));
        QCOMPARE(ReportSite::run(FeeInfoQuery::grid(QStringLiteral("物业费"), 2026, QStringLiteral("2-"))).size(), 1);
        QCOMPARE(ReportSite::run(FeeInfoQuery::feeNames()), (Q{"物业费", "卫生费", "商铺卫生费"}));

        // Periods of different lengths: the first month comes from the row of the earliest
        // 计费日期 (February, one month), not from the longest period.
        QVERIFY(site->charge("1-1-102", "物业费", QDate(2026, 2, 1), 7, QDate(2026, 3, 1), 1));
        const Q again = ReportSite::run(FeeInfoQuery::grid(QStringLiteral("物业费"), 2026, QStringLiteral("1-1-102")));
        QCOMPARE(again, Q{"1-1-102|李四|13800011102|<null>|202602|202605|2_2026-02-01_7,3_2026-03-05_1"});
        QVERIFY(site->exec("DELETE FROM `feelist` WHERE `收取日期`='2026-02-01' AND `流水号`=7"));
    }

    void quotedFeeNames()
    {
        // A fee name is data: as a column title it is quoted, as a value it is bound.
        const QString odd = QStringLiteral("特`殊'费");
        QVERIFY(site->insert("feetype", {{"费用名称", odd}, {"计费方式", "按户"}, {"启用", "Y"}, {"费用性质", "常规"}}));
        QVERIFY(site->insert("feerate", {{"房产类型", "商铺"}, {"费用名称", odd}, {"要求楼层", 0},
                                         {"日期", QDate(2024, 1, 1)}, {"费率", 1}}));
        AttentionQuery::Request r;
        r.fees = Q{odd};
        r.endDate = QDate(2026, 3, 31);
        QCOMPARE(ReportSite::run(AttentionQuery::build(r).statement),
                 (Q{"2-1-101|王五|13800021101|<null>|无记录", "2-1-102|赵六|13800021102|<null>|无记录"}));
        Q progress = progressRows(ProgressQuery::feeProgress(siteDb, Q{odd}, QDate(2026, 3, 15), true, Q{}));
        QCOMPARE(progress, Q{odd + "|1|0"});
        QVERIFY(site->exec("DELETE FROM `feetype` WHERE `费用名称`=?", {odd}));
    }

    void feeGridMarks_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("fir");
        QTest::addColumn<int>("end");
        QTest::addColumn<QDate>("work");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("marks");   // one character per month: - o X . and # for a start
        QTest::addColumn<bool>("owes");
        QTest::newRow("paid to June, working September") << 2026 << 202507 << 202606 << QDate(2026, 9, 15) << "1_2026-01-10_10" << "#oooooXXX..." << true;
        QTest::newRow("first period in March") << 2026 << 202603 << 202605 << QDate(2026, 9, 15) << "3_2026-03-05_1" << "--#ooXXXX..." << true;
        QTest::newRow("December start") << 2026 << 202512 << 202612 << QDate(2026, 9, 15) << "12_2026-03-06_2" << "ooooooooooo#" << false;
        QTest::newRow("month 0 means December") << 2026 << 202512 << 202612 << QDate(2026, 9, 15) << "0_2026-03-06_2" << "ooooooooooo#" << false;
        QTest::newRow("later year owes nothing") << 2027 << 202507 << 202606 << QDate(2026, 9, 15) << "" << "............" << false;
    }
    void feeGridMarks()
    {
        QFETCH(int, year);
        QFETCH(int, fir);
        QFETCH(int, end);
        QFETCH(QDate, work);
        QFETCH(QString, info);
        QFETCH(QString, marks);
        QFETCH(bool, owes);
        const FeeInfoQuery::Row row = FeeInfoQuery::row(year, fir, end, work, info);
        QString got;
        for (int m = 0; m < 12; ++m) {
            if (row.starts[m]) {
                got += '#';
                continue;
            }
            switch (row.marks[m]) {
            case FeeInfoQuery::Mark::BeforeFirst: got += '-'; break;
            case FeeInfoQuery::Mark::Paid: got += 'o'; break;
            case FeeInfoQuery::Mark::Owed: got += 'X'; break;
            case FeeInfoQuery::Mark::None: got += '.'; break;
            }
        }
        QCOMPARE(got, marks);
        QCOMPARE(row.owes, owes);
        if (!info.isEmpty())
            QVERIFY(row.tips[got.indexOf('#')].startsWith(QStringLiteral("流水号:2026-")));
    }

    void progress_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("allTypes");
        QTest::addColumn<Q>("types");
        QTest::addColumn<Q>("rows");
        // Target: properties of a type with a rate for the fee and 起费日期 on or before the date
        // (1-1-103 has none, 2-1-102 starts in April); done: latest 计费日期 on or after the date.
        QTest::newRow("all types") << QDate(2026, 3, 15) << true << Q{}
            << Q{"卫生费|2|0", "商铺卫生费|1|0", "物业费|3|3"};
        // 1-1-102 is paid to 2026-06-01: not done on 2026-06-15 (adding its 3 months would).
        // In June 2-1-102's fees have started as well.
        QTest::newRow("June") << QDate(2026, 6, 15) << true << Q{} << Q{"卫生费|2|0", "商铺卫生费|2|0", "物业费|4|2"};
        // Done counts only the target's properties: never more than the target.
        QTest::newRow("homes only") << QDate(2026, 3, 15) << false << Q{"住宅"} << Q{"卫生费|2|0", "物业费|2|2"};
        // No charge of any fee reaches the date: nothing done, for a large target as for a small one.
        QTest::newRow("no charge reaches") << QDate(2030, 1, 1) << true << Q{} << Q{"卫生费|2|0", "商铺卫生费|2|0", "物业费|4|0"};
    }
    void progress()
    {
        QFETCH(QDate, date);
        QFETCH(bool, allTypes);
        QFETCH(Q, types);
        QFETCH(Q, rows);
        Q got = progressRows(ProgressQuery::feeProgress(siteDb, Q{"物业费", "卫生费", "商铺卫生费"}, date, allTypes, types));
        got.sort();
        Q want = rows;
        want.sort();
        QCOMPARE(got, want);
    }

    // Each property's latest charge of a fee decides the reminders, whatever the charges before
    // it: a later business that shortened the period, two businesses of one day whose serials
    // would order the other way as text (3 and 11), and the latest business deleted, which hands
    // the decision back to the one before. Collection progress counts a property with any
    // charge whose period reaches the date: the earlier charge to June still reaches May.
    void latestChargeDecides()
    {
        const QDate day(2026, 3, 14), asked(2026, 5, 1);
        const Q fees{"物业费", "卫生费", "商铺卫生费"};
        auto reminder = [&] {
            AttentionQuery::Request r;
            r.fees = Q{"物业费"};
            r.meterFeeMap = meterFeeMap;
            r.endDate = asked;
            r.pattern = QStringLiteral("1-1-102");
            Q got;
            for (const QString &row : ReportSite::run(AttentionQuery::build(r).statement))
                got << row.section('|', 0, 0) + '|' + row.section('|', 4);
            return got;
        };
        auto progress = [&](const QDate &date) {
            Q got = progressRows(ProgressQuery::feeProgress(siteDb, fees, date, true, Q{}));
            got.sort();
            return got;
        };
        const Q reached{"卫生费|2|0", "商铺卫生费|2|0", "物业费|4|3"};
        const Q notReached{"卫生费|2|0", "商铺卫生费|2|0", "物业费|4|2"};
        // Before: 1-1-102 is paid to 2026-06-01.
        QCOMPARE(reminder(), Q{});
        QCOMPARE(progress(asked), reached);

        QVERIFY(site->charge("1-1-102", "物业费", day, 3, QDate(2026, 4, 1), 1));
        QCOMPARE(reminder(), Q{"1-1-102|2026-04-01"});
        QCOMPARE(progress(asked), reached);
        // The day the earlier period ends still counts; the day after, neither charge reaches.
        QCOMPARE(progress(QDate(2026, 6, 1)), reached);
        QCOMPARE(progress(QDate(2026, 6, 2)), notReached);

        QVERIFY(site->charge("1-1-102", "物业费", day, 11, QDate(2026, 9, 1), 5));
        QCOMPARE(reminder(), Q{});
        QCOMPARE(progress(QDate(2026, 6, 2)), reached);

        const BusinessDeletion deletion(QSqlDatabase::database(), lshDateFormat);
        const BusinessDeletion::Outcome removed =
            deletion.remove(day.toString(QStringLiteral("yyMMdd")), QStringLiteral("11"), QStringLiteral("错误收取"), curUser);
        QVERIFY2(removed.ok, qPrintable(removed.message));
        QCOMPARE(reminder(), Q{"1-1-102|2026-04-01"});
        QCOMPARE(progress(asked), reached);
        QCOMPARE(progress(QDate(2026, 6, 2)), notReached);

        QVERIFY(site->exec("DELETE FROM `feelist` WHERE `收取日期`=?", {day}));
        QVERIFY(site->exec("DELETE FROM `money` WHERE `收取日期`=?", {day}));
        QVERIFY(site->exec("DELETE FROM `log` WHERE `描述` LIKE '删除№%'"));
    }

    // Charges of properties outside a fee's target leave its done count alone: a property not
    // started by the date (no start date, or a later one), of a type without a rate of the fee,
    // or of a type not checked; one that has started by the date counts.
    void progressCountsTheTargetOnly_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<Q>("types");   // empty: every type
        QTest::addColumn<Q>("rows");
        // 1-1-103 has no start date, 2-1-102 starts in April, 商铺 has no rate of 卫生费.
        QTest::newRow("March, every type") << QDate(2026, 3, 15) << Q{} << Q{"卫生费|2|0", "商铺卫生费|1|0", "物业费|3|3"};
        // 2-1-102 has started; 1-1-102's period ended on June 1st.
        QTest::newRow("June, every type") << QDate(2026, 6, 15) << Q{} << Q{"卫生费|2|0", "商铺卫生费|2|0", "物业费|4|3"};
        QTest::newRow("June, shops") << QDate(2026, 6, 15) << Q{"商铺"} << Q{"商铺卫生费|2|0", "物业费|2|2"};
        QTest::newRow("June, homes") << QDate(2026, 6, 15) << Q{"住宅"} << Q{"卫生费|2|0", "物业费|2|1"};
    }
    void progressCountsTheTargetOnly()
    {
        QFETCH(QDate, date);
        QFETCH(Q, types);
        QFETCH(Q, rows);
        const QDate day(2026, 3, 16);
        QVERIFY(site->charge("1-1-103", "物业费", day, 21, QDate(2027, 1, 1), 12));
        QVERIFY(site->charge("2-1-102", "物业费", day, 22, QDate(2027, 1, 1), 12));
        QVERIFY(site->charge("2-1-101", "卫生费", day, 23, QDate(2027, 1, 1), 12));
        Q got = progressRows(ProgressQuery::feeProgress(siteDb, Q{"物业费", "卫生费", "商铺卫生费"}, date, types.isEmpty(), types));
        QVERIFY(site->exec("DELETE FROM `feelist` WHERE `收取日期`=?", {day}));
        QVERIFY(site->exec("DELETE FROM `money` WHERE `收取日期`=?", {day}));
        got.sort();
        Q want = rows;
        want.sort();
        QCOMPARE(got, want);
    }

    // The side a fee's households done are read from: the one that reads least, by the target's
    // size, the rest of the site and the charges that reach the date (counted no further than
    // they could choose the reaching side: three times the target, five times the rest).
    void progressSide_data()
    {
        QTest::addColumn<qint64>("target");
        QTest::addColumn<qint64>("site");
        QTest::addColumn<qint64>("reaching");   // as counted
        QTest::addColumn<qint64>("counted");    // how far they were counted
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<int>("side");
        const int target = int(ProgressQuery::DoneSide::Target), charged = int(ProgressQuery::DoneSide::Charged),
                  reaching = int(ProgressQuery::DoneSide::Reaching);
        // A twentieth of the site checked, early in a period: a few charges reach the date.
        QTest::newRow("small target, few charges reach") << qint64(1000) << qint64(20000) << qint64(6) << qint64(3000) << qint64(3000) << reaching;
        // Most of the site, few charges: fewer than five times the rest's properties as well.
        QTest::newRow("large target, few charges reach") << qint64(19000) << qint64(20000) << qint64(6) << qint64(5000) << qint64(5000) << reaching;
        // Late in a period nearly every property has paid: the count stops at the cap.
        QTest::newRow("small target, many charges reach") << qint64(1000) << qint64(20000) << qint64(3000) << qint64(3000) << qint64(3000) << target;
        QTest::newRow("large target, many charges reach") << qint64(19000) << qint64(20000) << qint64(5000) << qint64(5000) << qint64(5000) << charged;
        QTest::newRow("one charge below the cap") << qint64(1000) << qint64(20000) << qint64(2999) << qint64(3000) << qint64(3000) << reaching;
        QTest::newRow("more charges than the target, fewer than its cap") << qint64(1000) << qint64(20000) << qint64(1500) << qint64(3000) << qint64(3000) << reaching;
        QTest::newRow("one charge below the rest's cap") << qint64(19900) << qint64(20000) << qint64(499) << qint64(500) << qint64(500) << reaching;
        // Counted no further than a lower limit (the window's estimate of the target): a count that
        // reached it says nothing of the rest.
        QTest::newRow("count stopped below the cap") << qint64(1000) << qint64(20000) << qint64(500) << qint64(500) << qint64(3000) << target;
        QTest::newRow("count below its limit") << qint64(1000) << qint64(20000) << qint64(499) << qint64(500) << qint64(3000) << reaching;
        QTest::newRow("not counted") << qint64(1000) << qint64(20000) << qint64(0) << qint64(0) << qint64(3000) << target;
        QTest::newRow("halves") << qint64(10000) << qint64(20000) << qint64(30000) << qint64(30000) << qint64(30000) << target;
        // Every property is of the target: nothing to probe outside it, nothing worth counting.
        QTest::newRow("the whole site") << qint64(20000) << qint64(20000) << qint64(0) << qint64(0) << qint64(0) << charged;
        // The server's estimate of the site's size below the target (statistics behind): the same.
        QTest::newRow("estimate below the target") << qint64(2100) << qint64(2000) << qint64(0) << qint64(0) << qint64(0) << charged;
        QTest::newRow("no target") << qint64(0) << qint64(20000) << qint64(0) << qint64(0) << qint64(0) << target;
        QTest::newRow("empty site") << qint64(0) << qint64(0) << qint64(0) << qint64(0) << qint64(0) << target;
    }
    void progressSide()
    {
        QFETCH(qint64, target);
        QFETCH(qint64, site);
        QFETCH(qint64, reaching);
        QFETCH(qint64, counted);
        QFETCH(qint64, cap);
        QFETCH(int, side);
        QCOMPARE(ProgressQuery::reachingCap(target, site), cap);
        ProgressQuery::SideCounts counts;
        counts.target = target;
        counts.site = site;
        counts.reaching = reaching;
        counts.counted = counted;
        QCOMPARE(int(ProgressQuery::doneSide(counts)), side);
    }

    // Each fee's side from the site's shape as the window read it when it opened: the side its
    // target calls for (as if every charge counted reached the date), and how far the statement
    // counts the charges that reach it (the cap of the checked types with a rate of the fee).
    void progressSideChoice()
    {
        ProgressQuery::SiteShape shape;
        shape.properties = {{"住宅", 17000}, {"商铺", 2000}, {"车位", 1000}};
        for (const char *type : {"住宅", "商铺", "车位"})
            shape.rated.insert("物业费", type);
        shape.rated.insert("卫生费", "住宅");
        shape.rated.insert("商铺卫生费", "商铺");
        const Q fees{"物业费", "卫生费", "商铺卫生费"};
        using Limits = QMap<QString, qint64>;
        using Side = ProgressQuery::DoneSide;
        using Sides = ProgressQuery::Sides;
        ProgressQuery::SideChoice c = ProgressQuery::sideChoice(shape, fees, false, Q{"车位"});
        QCOMPARE(c.sides, (Sides{{"物业费", Side::Target}, {"卫生费", Side::Target}, {"商铺卫生费", Side::Target}}));
        QCOMPARE(c.limits, (Limits{{"物业费", 3000}}));
        // Every type: 物业费 reaches every property (nothing to count: its charged side), the others
        // a part.
        c = ProgressQuery::sideChoice(shape, fees, true, Q{});
        QCOMPARE(c.sides, (Sides{{"物业费", Side::Charged}, {"卫生费", Side::Charged}, {"商铺卫生费", Side::Target}}));
        QCOMPARE(c.limits, (Limits{{"卫生费", 15000}, {"商铺卫生费", 6000}}));
        c = ProgressQuery::sideChoice(shape, fees, false, Q{"住宅", "车位"});
        QCOMPARE(c.sides, (Sides{{"物业费", Side::Charged}, {"卫生费", Side::Charged}, {"商铺卫生费", Side::Target}}));
        QCOMPARE(c.limits, (Limits{{"物业费", 10000}, {"卫生费", 15000}}));
        c = ProgressQuery::sideChoice(ProgressQuery::SiteShape(), fees, true, Q{});
        QCOMPARE(c.sides, (Sides{{"物业费", Side::Target}, {"卫生费", Side::Target}, {"商铺卫生费", Side::Target}}));
        QCOMPARE(c.limits, Limits());
    }

    // Some property types checked, on a site with a third type of six parking spaces (11
    // properties in all): every selection of one or two types, and every type, on three dates,
    // each fee read from every side and from the side chosen, against a count made here from the
    // rows themselves. Charged properties lie outside the target by each of its conditions: no
    // start date, a later start, a type without a rate, a type not checked. The side the
    // statement takes is the one doneSide() calls for from the site's shape and the charges
    // counted here; also with a count limited to one charge, or none (so that each side is
    // taken somewhere: on so small a site few charges reach any date).
    void progressPartialSelections()
    {
        const Q fees{"物业费", "卫生费", "商铺卫生费"};
        const Q allTypes{"住宅", "商铺", "车位"};
        QVERIFY(site->insert("realtype", {{"房产类型", "车位"}, {"编码规则", "区-号"}, {"序号", 3}}));
        QVERIFY(site->insert("feerate", {{"房产类型", "车位"}, {"费用名称", "物业费"}, {"要求楼层", 0},
                                         {"日期", QDate(2024, 1, 1)}, {"费率", 1}}));
        const QDate started(2025, 1, 1);
        const QList<QPair<QString, QDate>> spaces{{"P-01", started}, {"P-02", started}, {"P-03", started},
                                                  {"P-04", started}, {"P-05", QDate(2026, 5, 1)}, {"P-06", QDate()}};
        for (const auto &p : spaces)
            QVERIFY(site->insert("realty", {{"房产编号", p.first}, {"房产类型", "车位"}, {"楼层", 1}, {"计费面积", 12},
                                            {"起费日期", p.second.isValid() ? QVariant(p.second) : QVariant()}}));
        const QDate day(2026, 3, 16);
        const QDate paidOn(2027, 1, 1);
        QVERIFY(site->charge("P-01", "物业费", day, 31, paidOn, 12));
        QVERIFY(site->charge("P-02", "物业费", day, 32, QDate(2026, 4, 1), 1));
        QVERIFY(site->charge("P-04", "卫生费", day, 33, paidOn, 12));
        QVERIFY(site->charge("P-05", "物业费", day, 34, paidOn, 12));
        QVERIFY(site->charge("P-06", "物业费", day, 35, paidOn, 12));
        QVERIFY(site->charge("1-1-103", "物业费", day, 36, paidOn, 12));
        QVERIFY(site->charge("2-1-102", "物业费", day, 37, paidOn, 12));
        QVERIFY(site->charge("2-1-101", "卫生费", day, 38, paidOn, 12));
        // The side is chosen by the server's estimate of the site's size: brought up to date.
        QVERIFY(site->exec("ANALYZE TABLE `realty`"));
        // The count made here: per fee, the properties of a checked type with a rate of it,
        // started by the date (target), those of them with a charge of it whose 计费日期 is on
        // or after the date (done); a fee is listed when a checked type with a rate has any
        // property. And per fee its charges that reach the date.
        QMultiMap<QString, QString> feesOfType;
        for (const QString &row : ReportSite::run(SqlStatement(QStringLiteral("SELECT DISTINCT `房产类型`,`费用名称` FROM `feerate`"))))
            feesOfType.insert(row.section('|', 0, 0), row.section('|', 1));
        const Q charges = ReportSite::run(SqlStatement(QStringLiteral("SELECT `房产编号`,`费用名称`,`计费日期` FROM `feelist`")));
        const Q realties = ReportSite::run(SqlStatement(QStringLiteral("SELECT `房产编号`,`房产类型`,`起费日期` FROM `realty`")));
        QCOMPARE(realties.size(), 11);
        const auto counted = [&](const QDate &date, const Q &types) {
            QMap<QString, QPair<int, int>> byFee;
            for (const QString &realty : realties) {
                const QString code = realty.section('|', 0, 0), type = realty.section('|', 1, 1);
                const QDate start = QDate::fromString(realty.section('|', 2, 2), Qt::ISODate);
                if (!types.contains(type))
                    continue;
                for (const QString &fee : feesOfType.values(type)) {
                    if (!fees.contains(fee))
                        continue;
                    QPair<int, int> &c = byFee[fee];
                    if (!start.isValid() || start > date)
                        continue;
                    ++c.first;
                    for (const QString &charge : charges)
                        if (charge.startsWith(code + '|' + fee + '|')
                            && QDate::fromString(charge.section('|', 2, 2), Qt::ISODate) >= date) {
                            ++c.second;
                            break;
                        }
                }
            }
            Q rows;
            for (auto it = byFee.cbegin(); it != byFee.cend(); ++it)
                rows << QStringLiteral("%1|%2|%3").arg(it.key()).arg(it.value().first).arg(it.value().second);
            return rows;
        };
        const auto reachingCharges = [&](const QString &fee, const QDate &date) {
            qint64 n = 0;
            for (const QString &charge : charges)
                n += charge.section('|', 1, 1) == fee && QDate::fromString(charge.section('|', 2, 2), Qt::ISODate) >= date;
            return n;
        };
        // The site's shape as the window reads it when it opens.
        ProgressQuery::SiteShape shape;
        for (const QString &row : ReportSite::run(ProgressQuery::typeNames(siteDb)))
            shape.properties.insert(row.section('|', 0, 0), row.section('|', 1).toLongLong());
        for (const QString &row : ReportSite::run(ProgressQuery::ratedTypes(siteDb)))
            shape.rated.insert(row.section('|', 0, 0), row.section('|', 1));
        QCOMPARE(shape.properties, (QMap<QString, qint64>{{"住宅", 3}, {"商铺", 2}, {"车位", 6}}));

        using Side = ProgressQuery::DoneSide;
        const QList<QPair<QString, Side>> everySide{{"target", Side::Target}, {"charged", Side::Charged}, {"reaching", Side::Reaching}};
        Q failures;
        int cases = 0;
        QSet<int> sidesChosen;
        for (const QDate &date : {QDate(2026, 3, 15), QDate(2026, 6, 15), QDate(2028, 1, 1)}) {
            for (int mask = 1; mask < 8; ++mask) {
                Q types;
                for (int i = 0; i < allTypes.size(); ++i)
                    if (mask & (1 << i))
                        types << allTypes.at(i);
                const bool every = types.size() == allTypes.size();
                const Q want = counted(date, types);
                const ProgressQuery::SideChoice chosen = ProgressQuery::sideChoice(shape, fees, every, every ? Q{} : types);
                const auto run = [&](const QString &way, const ProgressQuery::SideChoice &choice) {
                    const Q got = ReportSite::run(ProgressQuery::feeProgress(siteDb, fees, date, every, every ? Q{} : types, choice));
                    Q rows;
                    for (const QString &row : got) {
                        rows << row.section('|', 0, 2);
                        // the side taken: the reaching side when fewer charges reach the date than
                        // the limit, else the fee's side
                        const QString fee = row.section('|', 0, 0);
                        const qint64 limit = choice.limits.value(fee), reaching = reachingCharges(fee, date);
                        const int side = row.section('|', 3, 3).toInt();
                        const int expected = int(limit > 0 && reaching < limit ? Side::Reaching : choice.sides.value(fee, Side::Target));
                        if (way.startsWith(QLatin1String("chosen")))
                            sidesChosen << side;
                        if (side != expected)
                            failures << QStringLiteral("%1 %2, %3: %4 read from side %5, not %6")
                                            .arg(date.toString(Qt::ISODate), types.join('+'), way, fee)
                                            .arg(side)
                                            .arg(expected);
                        // as chosen: the side the counts call for
                        if (way == QLatin1String("chosen")) {
                            ProgressQuery::SideCounts c;
                            for (const QString &type : shape.rated.values(fee))
                                if (types.contains(type))
                                    c.target += shape.properties.value(type);
                            c.site = 11;
                            c.counted = limit;
                            c.reaching = qMin(reaching, limit);
                            if (side != int(ProgressQuery::doneSide(c)))
                                failures << QStringLiteral("%1 %2: %3 read from side %4, its counts call for %5")
                                                .arg(date.toString(Qt::ISODate), types.join('+'), fee)
                                                .arg(side)
                                                .arg(int(ProgressQuery::doneSide(c)));
                        }
                    }
                    rows.sort();
                    ++cases;
                    if (rows != want)
                        failures << QStringLiteral("%1 %2, %3: %4, counted %5").arg(date.toString(Qt::ISODate), types.join('+'), way,
                                                                                   rows.join(' '), want.join(' '));
                };
                for (const auto &side : everySide) {
                    ProgressQuery::SideChoice all;
                    for (const QString &fee : fees)
                        all.sides.insert(fee, side.second);
                    run(side.first, all);
                }
                // one fee on each side at once
                ProgressQuery::SideChoice mixed;
                mixed.sides = {{fees.at(0), Side::Reaching}, {fees.at(1), Side::Charged}, {fees.at(2), Side::Target}};
                run(QStringLiteral("mixed"), mixed);
                run(QStringLiteral("chosen"), chosen);
                ProgressQuery::SideChoice one = chosen;
                for (const QString &fee : fees)
                    one.limits.insert(fee, 1);
                run(QStringLiteral("chosen, one charge counted"), one);
                ProgressQuery::SideChoice none = chosen;
                none.limits.clear();
                run(QStringLiteral("chosen, none counted"), none);
            }
        }
        // One selection written out, so that the count made here is checked as well; and the sides
        // in June: 车位 alone (6 of 11 properties for 物业费, 8 of its charges reach the date,
        // fewer than three times 6) by its charges, or with one charge counted by the charged
        // properties less the rest (6 of 11 is the larger side); 住宅 (3 of 11) by its
        // properties.
        const auto parking = ReportSite::run(ProgressQuery::feeProgress(siteDb, fees, QDate(2026, 6, 15), false, Q{"车位"},
                                                                        ProgressQuery::sideChoice(shape, fees, false, Q{"车位"})));
        ProgressQuery::SideChoice oneCounted = ProgressQuery::sideChoice(shape, fees, false, Q{"车位"});
        oneCounted.limits = {{"物业费", 1}};
        const auto parkingOne = ReportSite::run(ProgressQuery::feeProgress(siteDb, fees, QDate(2026, 6, 15), false, Q{"车位"}, oneCounted));
        ProgressQuery::SideChoice homesOneCounted = ProgressQuery::sideChoice(shape, fees, false, Q{"住宅"});
        homesOneCounted.limits = {{"物业费", 1}};
        const auto homes = ReportSite::run(ProgressQuery::feeProgress(siteDb, fees, QDate(2026, 6, 15), false, Q{"住宅"}, homesOneCounted));

        QVERIFY(site->exec("DELETE FROM `feelist` WHERE `收取日期`=?", {day}));
        QVERIFY(site->exec("DELETE FROM `money` WHERE `收取日期`=?", {day}));
        QVERIFY(site->exec("DELETE FROM `realty` WHERE `房产类型`='车位'"));
        QVERIFY(site->exec("DELETE FROM `feerate` WHERE `房产类型`='车位'"));
        QVERIFY(site->exec("DELETE FROM `realtype` WHERE `房产类型`='车位'"));
        QVERIFY(site->exec("ANALYZE TABLE `realty`"));
        QCOMPARE(cases, 3 * 7 * 7);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QCOMPARE(sidesChosen, (QSet<int>{int(Side::Target), int(Side::Charged), int(Side::Reaching)}));
        // P-01 to P-05 have started by June; P-01 and P-05 are paid past it.
        QCOMPARE(parking, Q{QStringLiteral("物业费|5|2|%1").arg(int(Side::Reaching))});
        QCOMPARE(parkingOne, Q{QStringLiteral("物业费|5|2|%1").arg(int(Side::Charged))});
        QVERIFY2(homes.contains(QStringLiteral("物业费|2|1|%1").arg(int(Side::Target))), qPrintable(homes.join(' ')));
    }

    // Meters and fees in one statement, each row led by its kind.
    void progressCounts()
    {
        const QDate date(2026, 3, 15);
        Q got = ReportSite::run(ProgressQuery::counts(siteDb, Q{"水表", "电表"}, Q{"物业费"}, date, true, Q{}));
        got.sort();
        QCOMPARE(got, (Q{"0|水表|3|1|123500|120000", "0|电表|1|0|1000|<null>", "1|物业费|3|3|<null>|<null>"}));
        QCOMPARE(ReportSite::run(ProgressQuery::counts(siteDb, Q{}, Q{"物业费"}, date, false, Q{"商铺"})),
                 Q{"1|物业费|1|1|<null>|<null>"});
        // No type checked: the fees are left out; nothing at all to count: no statement.
        QCOMPARE(ReportSite::run(ProgressQuery::counts(siteDb, Q{"电表"}, Q{"物业费"}, date, false, Q{})),
                 Q{"0|电表|1|0|1000|<null>"});
        QVERIFY(ProgressQuery::counts(siteDb, Q{}, Q{"物业费"}, date, false, Q{}).sql.isEmpty());
    }

    void meterProgress()
    {
        QCOMPARE(ReportSite::run(ProgressQuery::meterProgress(siteDb, Q{"水表", "电表"}, QDate(2026, 3, 15))),
                 (Q{"水表|3|1|123500|120000", "电表|1|0|1000|<null>"}));
        QCOMPARE(ReportSite::run(ProgressQuery::meterProgress(siteDb, Q{"电表"}, QDate(2026, 2, 15))), Q{});
        double p = 0;
        QVERIFY(!ProgressQuery::percentage({false, 0, 0}, &p));
        QVERIFY(!ProgressQuery::percentage({true, 0, 0}, &p));
        QVERIFY(ProgressQuery::percentage({true, 123500, 120000}, &p));
        QCOMPARE(QString::number(p, 'f', 2), QStringLiteral("97.17"));
        QCOMPARE(ReportSite::run(ProgressQuery::typeNames(siteDb)), (Q{"住宅|3", "商铺|2"}));
        QCOMPARE(ReportSite::run(ProgressQuery::feeNames(siteDb)).first(), QStringLiteral("水费|水表"));
    }

    void logRows_data()
    {
        QTest::addColumn<bool>("company");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<Q>("texts");
        QTest::newRow("end of day in, next day out") << false << QDate(2026, 3, 1) << QDate(2026, 3, 15) << ""
            << Q{"预存 2-1-102 退款 50%", "收费 1-1-101 流水号10"};
        QTest::newRow("blank keyword") << false << QDate(2026, 3, 1) << QDate(2026, 3, 16) << "   "
            << Q{"预存 2-1-102 退款 50%", "收费 1-1-101 流水号10", "收费 1-1-102 次日"};
        QTest::newRow("keyword") << false << QDate(2025, 3, 14) << QDate(2026, 3, 16) << " 1-1-10 "
            << Q{"收费 1-1-101 流水号10", "收费 1-1-102 次日"};
        QTest::newRow("from after to") << false << QDate(2026, 3, 16) << QDate(2026, 3, 1) << "" << Q{};
        QTest::newRow("company log") << true << QDate(2026, 3, 1) << QDate(2026, 3, 15) << "" << Q{"登录 公司"};
    }
    void logRows()
    {
        QFETCH(bool, company);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, keyword);
        QFETCH(Q, texts);
        Q got;
        for (const QString &row : ReportSite::run(LogQuery::rows(company ? companyDb : siteDb, from, to, keyword)))
            got << row.section('|', 3);
        QCOMPARE(got, texts);
        QCOMPARE(LogQuery::defaultFrom(QDate(2024, 2, 29)), QDate(2023, 2, 28));
    }

    void threshold()
    {
        QCOMPARE(ThresholdSetting::read(), 50);
        QString error;
        QVERIFY2(ThresholdSetting::store(-5000, &error), qPrintable(error));
        QCOMPARE(ThresholdSetting::read(), -5000);
        // The setting's own description stays.
        QCOMPARE(site->value("SELECT `备注说明` FROM `variable` WHERE `变量名`='预存提醒阀值'").toString().isEmpty(), false);
        QVERIFY(!ThresholdSetting::store(10000, &error));
        QCOMPARE(ThresholdSetting::read(), -5000);
        {
            // The answer to the save's COMMIT lost: the outcome is not known, and it says so.
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            QVERIFY(!ThresholdSetting::store(-4000, &error));
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
            QCOMPARE(error, txUnknownOutcomeMessage());
        }
        QVERIFY(DbSession::ensure(QSqlDatabase::database()) != DbSession::Check::Lost);
        QCOMPARE(ThresholdSetting::read(), -4000);
        QVERIFY(site->setVariable(QStringLiteral("预存提醒阀值"), QStringLiteral("abc")));
        QCOMPARE(ThresholdSetting::read(), 0);
        QVERIFY(site->setVariable(QStringLiteral("预存提醒阀值"), QStringLiteral("50")));
        for (int rank : {0, 1, 2, 3, 102, 103})
            QVERIFY2(ThresholdSetting::mayStore(rank), qPrintable(QString::number(rank)));
        for (int rank : {4, 104, 6})
            QVERIFY2(!ThresholdSetting::mayStore(rank), qPrintable(QString::number(rank)));
    }

    // A view's statement that fails says so in Chinese, recognised by the error's number even
    // where its wording is not known (the server signals each error here as it would send it).
    void viewErrorsByTheirNumber_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("wording");
        QTest::addColumn<QString>("message");
        const QString lost = QStringLiteral("与服务器的连接已断开，本次操作没有完成。");
        QTest::newRow("server shutting down (1053)") << 1053 << "Server shutdown in progress" << lost;
        QTest::newRow("connection killed (1927)") << 1927 << "Connection was killed" << lost;
        QTest::newRow("lock wait (1205)") << 1205 << "Lock wait timeout exceeded; try restarting transaction"
                                          << "数据正由其他用户保存，等待超时，本次操作没有完成，数据没有改变，请稍后重试。";
    }
    void viewErrorsByTheirNumber()
    {
        QFETCH(int, code);
        QFETCH(QString, wording);
        QFETCH(QString, message);
        const SqlStatement failing(
            QStringLiteral("SIGNAL SQLSTATE 'HY000' SET MYSQL_ERRNO = %1, MESSAGE_TEXT = '%2'").arg(code).arg(wording));
        QString error;
        QSqlQuery q(QSqlDatabase::database());
        QVERIFY(!AccountViewSql::exec(q, failing, &error));
        QCOMPARE(q.lastError().nativeErrorCode(), QString::number(code));
        QCOMPARE(error, message);
        QSqlQueryModel model;
        error.clear();
        QVERIFY(!AccountViewSql::setModelQuery(&model, failing, &error));
        QCOMPARE(error, message);
    }

    // An agency fee (代收) marked for reminders: its charges store no period (the 计费日期 mark
    // 1000-01-01), which is no unpaid period. A property that paid it, today or long ago, is not
    // listed; one of a type that carries it and never paid it is ("无记录").
    void agencyFeeReminders()
    {
        QVERIFY(site->exec("INSERT INTO feetype (`费用名称`,`计费方式`,`启用`,`顺序`,`欠费提醒`,`费用性质`,`保留小数`,`计量单位`) "
                           "VALUES ('有线电视','按户','Y',6,'Y','代收',2,'次')"));
        QVERIFY(site->exec("INSERT INTO feerate (`房产类型`,`费用名称`,`要求楼层`,`日期`,`费率`) VALUES ('住宅','有线电视',0,'2024-01-01',50)"));
        QVERIFY(site->charge("1-1-101", "有线电视", QDate(2026, 3, 15), 31, QDate(1000, 1, 1), 0, 5000));
        QVERIFY(site->charge("1-1-102", "有线电视", QDate(2025, 6, 2), 31, QDate(1000, 1, 1), 0, 5000));
        AttentionQuery::Request r;
        r.fees = Q{"有线电视"};
        r.meterFeeMap = meterFeeMap;
        r.endDate = QDate(2026, 3, 15);
        Q got;
        for (const QString &row : ReportSite::run(AttentionQuery::build(r).statement))
            got << row.section('|', 0, 0) + '|' + row.section('|', 4);
        QVERIFY(site->exec("DELETE FROM feelist WHERE `费用名称`='有线电视'"));
        QVERIFY(site->exec("DELETE FROM money WHERE `流水号`=31"));
        QVERIFY(site->exec("DELETE FROM feerate WHERE `费用名称`='有线电视'"));
        QVERIFY(site->exec("DELETE FROM feetype WHERE `费用名称`='有线电视'"));
        QCOMPARE(got, (Q{"1-1-103|无记录"}));
    }
};

VARNEK_TEST_MAIN(TestAccountQueries)
#include "tst_accountqueries.moc"
