// The statements that fill the fee item table, on the real server: floor tiers, the order of
// versions (fees of equal 顺序 do not interleave), the latest paid period of every fee in one
// query, the meter rows of a reading group, the meter grouping column check and the rows a
// reprint reads back.
#include "testenv.h"
#include "feesite.h"

#include "charging/feeloadsql.h"
#include "foundation/appstate.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace tst_feeloadsql {
using namespace FeeLoad;

namespace {

// Rows of a statement on the default connection, the given columns joined by "|".
QStringList run(const SqlStatement &s, const QList<int> &columns, QString *error = nullptr)
{
    QSqlQuery q;
    q.prepare(s.sql);
    for (const QVariant &v : s.values)
        q.addBindValue(v);
    QStringList rows;
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return rows;
    }
    while (q.next()) {
        QStringList cells;
        for (int c : columns)
            cells << (q.value(c).isNull() ? QStringLiteral("<null>") : q.value(c).toString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

class TestFeeLoadSql : public QObject
{
    Q_OBJECT
private slots:
    void feeRowsByFloorAndMode()
    {
        FeeSite site(QStringLiteral("fls"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        // 物业费 and 管理费 share 顺序 1: their versions must not interleave, and the adjustment
        // follows its base directly.
        QString error;
        const QStringList floor3 = run(feeRowsStatement(QStringLiteral("收费"), QStringLiteral("住宅"), 3),
                                       {0, 3, 4, 10, 12, 14, 20}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(floor3, QStringList({QStringLiteral("物业费|1.2|<null>|<null>|常规|2026-01-01|<null>"),
                                      QStringLiteral("管理费|1.2|12.00|1/12|常规|2020-01-01|半显"),
                                      QStringLiteral("管理费|1.5|12.00|1/12|常规|2024-07-01|半显"),
                                      QStringLiteral("管理费[调整]|0.3|12.00|<null>|常规|2020-01-01|<null>"),
                                      QStringLiteral("垃圾费|10|1.00|<null>|常规|2026-01-01|<null>"),
                                      QStringLiteral("电梯费|10|1.00|<null>|常规|2020-01-01|<null>"),
                                      QStringLiteral("装修管理费|100|3.00|<null>|临时|2020-01-01|<null>")}));
        // Floor 12: the highest tier at or below the floor, exactly one row.
        const QStringList floor12 = run(feeRowsStatement(QStringLiteral("收费"), QStringLiteral("住宅"), 12), {0, 3});
        QCOMPARE(floor12.filter(QStringLiteral("电梯费")), QStringList{QStringLiteral("电梯费|30")});
        QCOMPARE(floor12.filter(QStringLiteral("物业费")), QStringList{QStringLiteral("物业费|1.5")});
        const QStringList floor5 = run(feeRowsStatement(QStringLiteral("收费"), QStringLiteral("住宅"), 5), {0, 3});
        QCOMPARE(floor5.filter(QStringLiteral("电梯费")), QStringList{QStringLiteral("电梯费|20")});
        // Agent fees only under 代收; the result has the 21 columns of the item table.
        QSqlQuery q;
        const SqlStatement agent = feeRowsStatement(QStringLiteral("代收"), QStringLiteral("住宅"), 3);
        q.prepare(agent.sql);
        for (const QVariant &v : agent.values)
            q.addBindValue(v);
        QVERIFY(q.exec());
        QCOMPARE(q.record().count(), 21);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("有线电视"));
        QVERIFY(!q.next());
    }

    void latestPeriodOfEveryFee()
    {
        FeeSite site(QStringLiteral("flh"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const auto feelist = [&](const char *name, const char *date, int serial, const char *next) {
            return site.insert(QStringLiteral("feelist"), {{"房产编号", "1-1-0301"}, {"费用名称", name}, {"费用金额", 100},
                                                           {"收取日期", date}, {"流水号", serial}, {"计费日期", next},
                                                           {"数量", "1.00"}});
        };
        QVERIFY(feelist("物业费", "2024-01-05", 3, "2024-03-01"));
        QVERIFY(feelist("物业费", "2024-02-01", 1, "2024-06-01"));
        QVERIFY(feelist("物业费", "2024-02-01", 2, "2024-09-01"));   // same day, later serial wins
        QVERIFY(feelist("电梯费", "1999-12-31", 1, "2000-01-01"));   // before 2000: not history
        QSqlError error;
        const QMap<QString, LastCharge> charges = lastCharges(QStringLiteral("1-1-0301"), &error);
        QVERIFY2(!error.isValid(), qPrintable(error.text()));
        QCOMPARE(charges.size(), 1);
        QCOMPARE(charges.value(QStringLiteral("物业费")).next, QDate(2024, 9, 1));
        QCOMPARE(charges.value(QStringLiteral("物业费")).date, QDate(2024, 2, 1));
        QCOMPARE(charges.value(QStringLiteral("物业费")).serial, 2);
    }

    void meterRowsOfAGroup()
    {
        FeeSite site(QStringLiteral("flm"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY(isMeterColumn(QStringLiteral("抄表分组")));
        QVERIFY(!isMeterColumn(QStringLiteral("抄表分组`; DROP TABLE meter; --")));
        QVERIFY(!isMeterColumn(QStringLiteral("用量")));   // a column of meterbalance, not of meter
        QVERIFY(!isMeterColumn(QString()));
        QString error;
        QStringList rows = run(meterRowsStatement(QStringLiteral("1-1-0301"), QStringLiteral("抄表分组")),
                               {0, 1, 3, 4, 5, 7, 8, 10, 11, 14, 15, 16}, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first(), QStringLiteral("电费#A||3.500|50|175|0.800|40|2026-02-20|仪表|2026-02-20|电表|公摊费"));
        // A meter change in the group shows "更换" in 起.
        QVERIFY(site.exec(QStringLiteral("UPDATE `meterbalance` SET `抄表方式` = '更换' WHERE `安装位置` = '二楼' "
                                         "AND `抄表日期` = '2026-02-20'")));
        rows = run(meterRowsStatement(QStringLiteral("1-1-0301"), QStringLiteral("抄表分组")), {1});
        QCOMPARE(rows, QStringList{QStringLiteral("更换")});
        // The end reading of the group at its latest date: 2030 + 220.
        rows = run(endReadingStatement(QStringLiteral("1-1-0301"), QStringLiteral("电表"), QStringLiteral("A"),
                                       QDate(2026, 2, 20), QStringLiteral("抄表分组")),
                   {0});
        QCOMPARE(rows, QStringList{QStringLiteral("2250")});
        // Readings of a prepaid fee are no counter rows.
        QVERIFY(site.exec(QStringLiteral("UPDATE `feetype` SET `收取方式` = '预存' WHERE `费用名称` = '电费'")));
        QCOMPARE(run(meterRowsStatement(QStringLiteral("1-1-0301"), QStringLiteral("抄表分组")), {0}), QStringList());
    }

    void endDaySetting()
    {
        SiteFixture site(QStringLiteral("fle"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY(site.setVariable(QStringLiteral("收据止日自动减一"), QStringLiteral("Yes")));
        QCOMPARE(run(endDayMinusOneStatement(site.siteDb()), {0}), QStringList{QStringLiteral("Yes")});
    }

    void businessRowsForReprint()
    {
        FeeSite site(QStringLiteral("flr"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY(site.insert(QStringLiteral("money"), {{"收取日期", "2026-03-15"}, {"流水号", 7}, {"金额", 128250},
                                                      {"业务类型", "收费"}, {"房产编号", "1-1-0301"}, {"收取人", "王五"}}));
        QVERIFY(site.insert(QStringLiteral("feelist"), {{"房产编号", "1-1-0301"}, {"费用名称", "物业费"}, {"费用金额", 123120},
                                                        {"优惠金额", -550}, {"收取日期", "2026-03-15"}, {"流水号", 7},
                                                        {"计费日期", "2025-03-01"}, {"数量", "12.00"}}));
        QVERIFY(site.exec(QStringLiteral("UPDATE `meterbalance` SET `收取日期` = '2026-03-15', `流水号` = 7 "
                                         "WHERE `收取日期` IS NULL AND `房产编号` = '1-1-0301'")));
        QVERIFY(site.exec(QStringLiteral("UPDATE `meterbalance` SET `优惠金额` = -550 WHERE `流水号` = 7 AND `安装位置` = '二楼'")));
        QCOMPARE(run(businessHeadStatement(QStringLiteral("20260315"), 7), {0, 1}),
                 QStringList{QStringLiteral("1-1-0301|王五")});
        QString error;
        QCOMPARE(run(businessFeeRowsStatement(QStringLiteral("20260315"), 7), {0, 2, 4, 5, 9, 11, 12}, &error),
                 QStringList{QStringLiteral("物业费|2025-03-01|12|1231.2|5.5|面积|常规")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(run(businessMeterRowsStatement(QStringLiteral("20260315"), 7, QStringLiteral("抄表分组")),
                     {0, 4, 5, 8, 9}, &error),
                 QStringList{QStringLiteral("电费#A|50|175|40|5.5")});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
};

} // namespace tst_feeloadsql

VARNEK_TEST_MAIN(tst_feeloadsql::TestFeeLoadSql)
#include "tst_feeloadsql.moc"
