// The statements of the meter views on the real server: the reading book, the usage summary,
// the reading list, the year grid and the replacement list, each one statement.
#include "meterviewseed.h"
#include "testdb.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "meters/meterviews.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tst_meterviews {
using namespace MeterViews;

class TestMeterViews : public QObject
{
    Q_OBJECT

    SeededSite *site = nullptr;

    // The rows of a statement on the default connection as "a|b|c" (NULL as empty).
    static QStringList run(const SqlStatement &s, QString *error = nullptr, int columns = -1)
    {
        QSqlQuery q;
        if (!execStatement(&q, s)) {
            if (error)
                *error = q.lastError().text();
            return {QStringLiteral("<failed>")};
        }
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            const int n = columns < 0 ? q.record().count() : columns;
            for (int c = 0; c < n; ++c)
                cells << q.value(c).toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

private slots:
    void initTestCase()
    {
        site = new SeededSite(QStringLiteral("mv"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        QVERIFY2(ViewSeed::extend(*site), qPrintable(site->error()));
    }
    void cleanupTestCase()
    {
        delete site;
        site = nullptr;
    }

    void bookChoicesKeepNameAndGroupApart()
    {
        QList<BookChoice> choices;
        QVERIFY(bookChoices(QSqlDatabase::database(), &choices));
        QStringList texts, keys;
        for (const BookChoice &c : choices) {
            texts << c.text;
            keys << c.meter + QLatin1Char('/') + c.group;
        }
        // Fee type order (水费, 电费, 热水费); a name and a group with parentheses stay whole.
        QCOMPARE(texts, QStringList({QStringLiteral("水表"), QStringLiteral("电表"), QStringLiteral("电表(车库)"),
                                     QStringLiteral("热水(高)"), QStringLiteral("热水(高)(东(1))")}));
        QCOMPARE(keys.last(), ViewSeed::hotMeter + QLatin1Char('/') + ViewSeed::hotGroup);
    }

    void bookListsOpeningReadingsBySortCode()
    {
        const auto book = [](const QString &meter, const QString &group, const QDate &end) {
            return run(bookStatement(meter, group, end), nullptr, 4);
        };
        // Sort codes: none first (by code), then 9, then 10; the disabled P00/9 is absent; 期初 is
        // the latest reading of any kind on or before the end date (a '更换' or a '登记' one too).
        QCOMPARE(book(QStringLiteral("水表"), QString(), QDate(2026, 2, 28)),
                 QStringList({QStringLiteral("1-1-0301|张三||100"), QStringLiteral("1-1-1201|李四||530"),
                              QStringLiteral("1-7-0701|李七||3"), QStringLiteral("1-7-0702|赵二||5"),
                              QStringLiteral("P00|孙库|1|"), QStringLiteral("P00|孙库|2|"),
                              QStringLiteral("P00|孙库|3|2"), QStringLiteral("P001|钱库||100"),
                              QStringLiteral("1-6-0601|王六||150"), QStringLiteral("1-1-0101|张一||160")}));
        // An end date before every reading of a meter leaves its 期初 empty.
        QCOMPARE(book(QStringLiteral("电表"), QStringLiteral("车库"), QDate(2025, 12, 1)),
                 QStringList({QStringLiteral("P001|钱库||")}));
        QCOMPARE(book(QStringLiteral("电表"), QStringLiteral("车库"), QDate(2026, 3, 1)),
                 QStringList({QStringLiteral("P001|钱库||70")}));
        // Grouped and ungrouped items of a name with parentheses.
        QCOMPARE(book(ViewSeed::hotMeter, ViewSeed::hotGroup, QDate(2026, 3, 1)),
                 QStringList({QStringLiteral("1-1-0101|张一||"), QStringLiteral("1-6-0601|王六||")}));
        QCOMPARE(book(ViewSeed::hotMeter, QString(), QDate(2026, 3, 1)), QStringList({QStringLiteral("1-7-0701|李七||42")}));
        // Sixteen columns, the months empty.
        QCOMPARE(run(bookStatement(ViewSeed::hotMeter, QString(), QDate(2026, 3, 1))).first().count(QLatin1Char('|')), 15);
    }

    void summaryRangesAndTypes_data()
    {
        QTest::addColumn<bool>("allTypes");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("expected");   // opening|closing|usage|amount|surcharge
        const QStringList allTypes{QStringLiteral("住宅"), QStringLiteral("商铺"), QStringLiteral("车位")};
        QTest::newRow("all") << true << allTypes << "3230|3380|250|19000|500";
        QTest::newRow("without shops") << false << QStringList({QStringLiteral("住宅"), QStringLiteral("车位")})
                                       << "3150|3200|150|9000|500";
        QTest::newRow("shops only") << false << QStringList({QStringLiteral("商铺")}) << "80|180|100|10000|0";
        QTest::newRow("none ticked") << false << QStringList() << "0|0|0|0|0";
    }
    void summaryRangesAndTypes()
    {
        QFETCH(bool, allTypes);
        QFETCH(QStringList, types);
        QFETCH(QString, expected);
        // January: the reading on date1 counts in the usage and is also its meter's opening
        // reading; P001's February reading is in neither.
        SummaryRequest r;
        r.meter = QStringLiteral("电表");
        r.date1 = QDate(2026, 1, 1);
        r.date2 = QDate(2026, 1, 31);
        r.allTypes = allTypes;
        r.types = types;
        Summary s;
        QSqlError error;
        QVERIFY2(summarize(QSqlDatabase::database(), r, &s, &error), qPrintable(error.text()));
        QCOMPARE(QStringList({QString::number(s.opening), QString::number(s.closing), QString::number(s.usage),
                              QString::number(s.amountCents), QString::number(s.surchargeCents)})
                     .join(QLatin1Char('|')),
                 expected);
    }

    void summaryDefaultsAndFigures()
    {
        QCOMPARE(summaryDefaultStart(QDate(2026, 1, 15)), QDate(2025, 12, 1));
        QCOMPARE(summaryDefaultEnd(QDate(2026, 1, 15)), QDate(2025, 12, 31));
        QCOMPARE(summaryDefaultStart(QDate(2026, 3, 31)), QDate(2026, 2, 1));
        QCOMPARE(summaryDefaultEnd(QDate(2026, 3, 31)), QDate(2026, 2, 28));
        QCOMPARE(summaryNumber(1234), QStringLiteral("1,234.00"));
        QCOMPARE(summaryNumber(0), QStringLiteral("0.00"));
        // Changes in the range count like regular readings: 1-7-0702's '更换' of February.
        SummaryRequest r;
        r.meter = QStringLiteral("水表");
        r.date1 = QDate(2026, 2, 28);
        r.date2 = QDate(2026, 2, 28);
        Summary s;
        QSqlError error;
        QVERIFY(summarize(QSqlDatabase::database(), r, &s, &error));
        QCOMPARE(s.usage, qint64(40 + 20 + 30 + 12));
        QCOMPARE(s.amountCents, qint64(7000 + 10500));
    }

    void dataListOrderBoundsAndPattern()
    {
        DataRequest r;
        r.meter = QStringLiteral("水表");
        r.pattern = QStringLiteral("P00");
        r.useDates = true;
        r.date1 = QDate(2026, 3, 10);
        r.date2 = QDate(2026, 4, 1);
        // Bounds included; ordered by code, position and date; the pattern is anchored.
        QCOMPARE(run(dataStatement(r), nullptr, 4),
                 QStringList({QStringLiteral("P00|水表|1|2026-03-10"), QStringLiteral("P00|水表|2|2026-03-25"),
                              QStringLiteral("P001|水表||2026-04-01")}));
        r.useDates = false;
        QCOMPARE(run(dataStatement(r)).size(), 8);
        r.pattern = QStringLiteral("00");
        QCOMPARE(run(dataStatement(r)).size(), 0);
        r.pattern = QStringLiteral("P(0");
        QString error;
        QCOMPARE(run(dataStatement(r), &error), QStringList({QStringLiteral("<failed>")}));
        QSqlQuery q;
        QVERIFY(!execStatement(&q, dataStatement(r)));
        QCOMPARE(queryErrorText(q.lastError()), QStringLiteral("房号模板输入错误，请修改后再试！"));
        // An empty meter name lists nothing.
        r.meter.clear();
        r.pattern.clear();
        QCOMPARE(run(dataStatement(r)).size(), 0);
    }

    void yearGridMonthsLampsAndRows()
    {
        QSqlQuery q;
        QVERIFY(execStatement(&q, yearStatement(QStringLiteral("水表"), 2026, QStringLiteral("P00"))));
        QList<YearCell> cells;
        while (q.next()) {
            YearCell c;
            c.code = q.value(0).toString();
            c.customer = q.value(1).toString();
            c.position = q.value(2).toString();
            c.month = q.value(3).toInt();
            c.reading = q.value(4);
            c.chargeDate = q.value(5).toDate();
            c.serial = q.value(6);
            c.group = q.value(7).toString();
            cells << c;
        }
        const QList<YearRow> rows = yearRows(cells);
        // Two positions of P00 (the disabled one's reading too: the view lists readings) and P001
        // apart from P00 though "P00" + "1" reads like "P001" + "".
        QStringList keys;
        for (const YearRow &r : rows)
            keys << r.code + QLatin1Char('/') + r.position;
        QCOMPARE(keys, QStringList({QStringLiteral("P00/1"), QStringLiteral("P00/2"), QStringLiteral("P00/3"),
                                    QStringLiteral("P00/9"), QStringLiteral("P001/")}));
        // March and May only; March uncollected lights the lamp though May is collected.
        const YearRow &first = rows.at(0);
        for (int m = 0; m < 12; ++m)
            QCOMPARE(first.readings[m].isValid(), m == 2 || m == 4);
        QCOMPARE(first.readings[4].toInt(), 30);
        QVERIFY(first.collected[4] && !first.collected[2]);
        QCOMPARE(first.toolTips[4], QStringLiteral("收取流水号：2605207"));
        QVERIFY(first.owing);
        // Two readings in March: the later one, uncollected, with no tooltip.
        const YearRow &second = rows.at(1);
        QCOMPARE(second.readings[2].toInt(), 8);
        QVERIFY(!second.collected[2]);
        QVERIFY(second.toolTips[2].isEmpty());
        QVERIFY(second.owing);
        // Collected in April with an unpadded serial; no lamp.
        QCOMPARE(rows.at(4).toolTips[3], QStringLiteral("收取流水号：26040212"));
        QVERIFY(!rows.at(4).owing);
        QCOMPARE(rows.at(4).customer, QStringLiteral("钱库"));

        // Another year is empty; a bad pattern is refused.
        QCOMPARE(run(yearStatement(QStringLiteral("水表"), 2024, QString())).size(), 0);
        QString error;
        QCOMPARE(run(yearStatement(QStringLiteral("水表"), 2026, QStringLiteral("[")), &error),
                 QStringList({QStringLiteral("<failed>")}));
        QCOMPARE(yearFor(QDate(2026, 3, 1)), 2026);
        QCOMPARE(yearFor(QDate(2009, 3, 1)), 2010);
        QCOMPARE(yearFor(QDate(2060, 3, 1)), 2050);
        QCOMPARE(collectionNumber(QDate(2026, 1, 2), 0), QStringLiteral("2601020"));
        QStringList groups;
        QVERIFY(meterGroups(QSqlDatabase::database(), QStringLiteral("电表"), &groups));
        QCOMPARE(groups, QStringList({QString(), QStringLiteral("车库")}));
    }

    void changeListPairsLastReplacement_data()
    {
        QTest::addColumn<QDate>("d1");
        QTest::addColumn<QDate>("d2");
        QTest::addColumn<QStringList>("expected");
        // 1-7-0701 replaced twice: the last replacement with the reading before it, which is the
        // first replacement's row; P00/3's replacement has no earlier reading and is not listed.
        QTest::newRow("whole year") << QDate(2026, 1, 1) << QDate(2026, 12, 31)
                                    << QStringList({QStringLiteral("1-7-0701|水表||2026-02-10|3|2026-03-01|1"),
                                                    QStringLiteral("1-7-0702|水表||2025-12-20|100|2026-02-28|5")});
        QTest::newRow("replacement on d2") << QDate(2026, 1, 1) << QDate(2026, 2, 28)
                                           << QStringList({QStringLiteral("1-7-0701|水表||2026-01-31|110|2026-02-10|3"),
                                                           QStringLiteral("1-7-0702|水表||2025-12-20|100|2026-02-28|5")});
        QTest::newRow("replacement on d1") << QDate(2026, 2, 28) << QDate(2026, 3, 1)
                                           << QStringList({QStringLiteral("1-7-0701|水表||2026-02-10|3|2026-03-01|1"),
                                                           QStringLiteral("1-7-0702|水表||2025-12-20|100|2026-02-28|5")});
        QTest::newRow("none") << QDate(2026, 4, 1) << QDate(2026, 12, 31) << QStringList();
    }
    void changeListPairsLastReplacement()
    {
        QFETCH(QDate, d1);
        QFETCH(QDate, d2);
        QFETCH(QStringList, expected);
        QCOMPARE(run(changeStatement(QStringLiteral("水表"), d1, d2)), expected);
    }
    void changeListOfUnknownMeterIsEmpty()
    {
        QCOMPARE(run(changeStatement(QString(), QDate(2020, 1, 1), QDate(2030, 1, 1))), QStringList());
        QCOMPARE(changeDefaultStart(QDate(2026, 3, 15)), QDate(2025, 1, 1));
    }
};

} // namespace tst_meterviews

VARNEK_TEST_MAIN(tst_meterviews::TestMeterViews)
#include "tst_meterviews.moc"
