// The plain rules of meter readings: typed readings, the usage check, the rate look-up, the
// amounts in cents, the deposit rule, the reading date, sort codes and the change dates.
#include "testenv.h"

#include "meters/meterimport.h"
#include "meters/metermanage.h"
#include "meters/meterrules.h"
#include "meters/readingbook.h"
#include "property/realtyimportrules.h"
#include "property/realtyregistsave.h"

namespace tst_meterrules {
using namespace MeterRules;

class TestMeterRules : public QObject
{
    Q_OBJECT

    static Decimal dec(const char *text) { return decimalFromText(QString::fromLatin1(text)); }

    // Rate table for the look-ups. 住宅 has tier 0 from 2025-01-01 at 3.000, then 3.500 from
    // 2025-07-01, plus tier 7 from 2025-07-01 at 4.000 and a 2027 version at 9.900. 车库 has only
    // tier 1. The last decimal is the one surchargeCents is computed from, as amounts() shows.
    static QList<RateRow> rates()
    {
        const QString home = QStringLiteral("住宅");
        return {
            {home, 0, QDate(2025, 1, 1), dec("3.000"), dec("0.500")},
            {home, 0, QDate(2025, 7, 1), dec("3.500"), dec("0.500")},
            {home, 7, QDate(2025, 7, 1), dec("4.000"), dec("0.600")},
            {home, 0, QDate(2027, 1, 1), dec("9.900"), dec("0.900")},
            {QStringLiteral("车库"), 1, QDate(2025, 1, 1), dec("5.000"), dec("0")},
        };
    }

private slots:
    void typedReadings_data()
    {
        // kind holds a ReadingInput value as int; value is what parseReading must write.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("value");
        QTest::newRow("whole") << "150" << int(ReadingInput::Whole) << qint64(150);
        QTest::newRow("blanks and commas") << " 1,250 " << int(ReadingInput::Whole) << qint64(1250);
        QTest::newRow("zero") << "0" << int(ReadingInput::Whole) << qint64(0);
        // Blanks only is Empty, not Invalid, so a cleared cell is no error.
        QTest::newRow("cleared") << "  " << int(ReadingInput::Empty) << qint64(0);
        QTest::newRow("decimals refused") << "12.5" << int(ReadingInput::Invalid) << qint64(0);
        QTest::newRow("decimal zero refused") << "150.0" << int(ReadingInput::Invalid) << qint64(0);
        QTest::newRow("negative refused") << "-3" << int(ReadingInput::Invalid) << qint64(0);
        QTest::newRow("letters refused") << "1O0" << int(ReadingInput::Invalid) << qint64(0);
        // A comma that is no thousands separator: refused, never read as another number.
        QTest::newRow("decimal comma refused") << "12,5" << int(ReadingInput::Invalid) << qint64(0);
        // A leading zero group is no thousands group, so "0,500" is refused rather than read as
        // 500.
        QTest::newRow("comma after a zero refused") << "0,500" << int(ReadingInput::Invalid) << qint64(0);
        // Every group after a comma must have exactly three digits.
        QTest::newRow("group of four refused") << "1,2500" << int(ReadingInput::Invalid) << qint64(0);
        QTest::newRow("millions") << "1,250,000" << int(ReadingInput::Whole) << qint64(1250000);
        // Full-width digits and comma, as a Chinese input method types them, are digits and comma.
        QTest::newRow("full-width") << "１２５０" << int(ReadingInput::Whole) << qint64(1250);
        QTest::newRow("full-width comma") << "１，２５０" << int(ReadingInput::Whole) << qint64(1250);
        QTest::newRow("full-width decimal comma refused") << "１２，５" << int(ReadingInput::Invalid) << qint64(0);
        // U+3000 ideographic spaces are trimmed like ordinary blanks.
        QTest::newRow("ideographic blanks") << "\u3000１５０\u3000" << int(ReadingInput::Whole) << qint64(150);
    }
    void typedReadings()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(qint64, value);
        // v starts at -1, so the expected 0 for Empty and Invalid proves parseReading writes the
        // value on every outcome.
        qint64 v = -1;
        QCOMPARE(int(parseReading(text, &v)), kind);
        QCOMPARE(v, value);
    }

    // One rule for a typed whole number wherever one is typed or read from a cell: reading entry,
    // the meter import, the registration's opening readings and the property import's floors
    // read the same texts alike.
    void oneRuleForWholeNumbers_data() { typedReadings_data(); }
    void oneRuleForWholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(qint64, value);
        const bool refused = kind == int(ReadingInput::Invalid);

        MeterImport::Row row;
        row.code = QStringLiteral("1-1-101");
        row.meter = QStringLiteral("水表");
        row.reading = text;
        // No fee map, so only the reading's own rule can produce a check.
        const MeterImport::RowPlan plan = MeterImport::planRow(row, {}, QDate(2026, 3, 1));
        QCOMPARE(plan.check.isEmpty(), !refused);
        // A reading of 0 is valid but plans no reading row.
        QCOMPARE(plan.hasReading, !refused && value != 0);
        if (plan.hasReading)
            QCOMPARE(plan.reading.values.at(4).toLongLong(), value);

        RealtyRegist::MeterRow meter;
        meter.kind = QStringLiteral("水表");
        meter.reading = text;
        meter.date = QStringLiteral("2026-03-01");
        QString error;
        // The registration's opening readings must refuse the same texts and keep the same value.
        const QList<RealtyRegist::MeterWrite> writes = RealtyRegist::meterWrites({meter}, {}, &error);
        QCOMPARE(error.isEmpty(), !refused);
        if (!refused)
            QCOMPARE(writes.value(0).reading, value);

        // Only whole values from 1 to 999 are fed to the property import's floor column. Each must
        // then come back as that floor.
        if (kind == int(ReadingInput::Whole) && value > 0 && value < 1000) {
            const QStringList titles{QStringLiteral("房产编号"), QStringLiteral("房产类型"), QStringLiteral("楼层"),
                                     QStringLiteral("计费面积")};
            // The four titles are located by Columns::find, and type 住宅 is given a code pattern
            // with "-" as separator, so code 1-101 passes.
            const RealtyImport::RowCheck check =
                RealtyImport::checkRow({QStringLiteral("1-101"), QStringLiteral("住宅"), text, QStringLiteral("90")},
                                       RealtyImport::Columns::find(titles), {{QStringLiteral("住宅"), QStringLiteral("楼号-房号")}},
                                       QStringLiteral("-"));
            QVERIFY2(check.ok, qPrintable(check.reason(2)));
            QCOMPARE(check.floor, int(value));
        }
    }

    void usageCheck_data()
    {
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("previousUsage");
        QTest::addColumn<qint64>("usage");
        QTest::addColumn<bool>("abnormal");
        // usage is current minus previous, and a negative usage is abnormal.
        QTest::newRow("ordinary") << qint64(120) << qint64(150) << qint64(0) << qint64(30) << false;
        QTest::newRow("negative") << qint64(120) << qint64(100) << qint64(0) << qint64(-20) << true;
        // Around previous usage 40 the limit falls between 200 and 201.
        QTest::newRow("200 over usage 40 is fine") << qint64(1000) << qint64(1200) << qint64(40) << qint64(200) << false;
        QTest::newRow("201 over usage 40") << qint64(1000) << qint64(1201) << qint64(40) << qint64(201) << true;
        QTest::newRow("180 over usage 40") << qint64(1000) << qint64(1180) << qint64(40) << qint64(180) << false;
        // With no previous usage the previous reading 80 is the reference, and the limit falls
        // between 320 and 321.
        QTest::newRow("reference is the reading 80: 320") << qint64(80) << qint64(400) << qint64(0) << qint64(320) << false;
        QTest::newRow("reference is the reading 80: 321") << qint64(80) << qint64(401) << qint64(0) << qint64(321) << true;
        // A previous reading of 0 never makes a usage abnormal.
        QTest::newRow("no previous reading") << qint64(0) << qint64(5000) << qint64(0) << qint64(5000) << false;
        // A cleared current reading gives usage 0, not -120, and no warning.
        QTest::newRow("cleared reading") << qint64(120) << qint64(0) << qint64(30) << qint64(0) << false;
    }
    void usageCheck()
    {
        QFETCH(qint64, previous);
        QFETCH(qint64, current);
        QFETCH(qint64, previousUsage);
        QFETCH(qint64, usage);
        QFETCH(bool, abnormal);
        const UsageCheck c = checkUsage(previous, current, previousUsage);
        QCOMPARE(c.usage, usage);
        QCOMPARE(c.abnormal, abnormal);
    }

    void rateLookup_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("floor");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("rate");   // empty: none applies
        // The applicable row has the type, the highest tier not above the floor, and the latest
        // date not after the date. Floor 7 reaches tier 7, and floor 6 stays on tier 0.
        QTest::newRow("floor 7 takes tier 7") << "住宅" << 7 << QDate(2026, 3, 1) << "4.000";
        QTest::newRow("floor 6 takes tier 0") << "住宅" << 6 << QDate(2026, 3, 1) << "3.500";
        QTest::newRow("latest date of the tier") << "住宅" << 1 << QDate(2025, 8, 1) << "3.500";
        QTest::newRow("before the newer version") << "住宅" << 1 << QDate(2025, 6, 30) << "3.000";
        // Tier 7 has no version before 2025-07-01, so floor 7 falls back to tier 0's 3.000.
        QTest::newRow("tier 7 not yet in force") << "住宅" << 7 << QDate(2025, 6, 30) << "3.000";
        // Floor 9 on 2026-12-31 takes tier 7, since the 2027 row is not yet in force.
        QTest::newRow("future rate ignored") << "住宅" << 9 << QDate(2026, 12, 31) << "4.000";
        QTest::newRow("future rate once in force") << "住宅" << 1 << QDate(2027, 1, 1) << "9.900";
        QTest::newRow("tier equal to the floor") << "车库" << 1 << QDate(2026, 3, 1) << "5.000";
        // 车库's only tier is 1, so floor 0 has no rate at all.
        QTest::newRow("floor below every tier") << "车库" << 0 << QDate(2026, 3, 1) << "";
        QTest::newRow("other type") << "商铺" << 3 << QDate(2026, 3, 1) << "";
        QTest::newRow("before any rate") << "住宅" << 3 << QDate(2024, 12, 31) << "";
    }
    void rateLookup()
    {
        QFETCH(QString, type);
        QFETCH(int, floor);
        QFETCH(QDate, date);
        QFETCH(QString, rate);
        const QList<RateRow> rows = rates();
        // A negative index means no rate applies, which the expected empty text stands for.
        const int i = findRate(rows, type, floor, date);
        QCOMPARE(i < 0 ? QString() : rows.at(i).rate.toString(), rate);
    }

    void amounts_data()
    {
        QTest::addColumn<qint64>("usage");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("shown");
        // cents is usage times rate rounded at the given decimals: 17 × 3.500 = 59.50 → 5950, and
        // 1 × 0.005 = 0.005 → 0.01 → 1 cent.
        QTest::newRow("3.5 x 17") << qint64(17) << "3.500" << 2 << qint64(5950) << "59.50";
        QTest::newRow("0.29 yuan is 29 cents") << qint64(1) << "0.290" << 2 << qint64(29) << "0.29";
        QTest::newRow("half a cent rounds up") << qint64(1) << "0.005" << 2 << qint64(1) << "0.01";
        QTest::newRow("12.5 x 1.15 is whole usage 13") << qint64(13) << "1.150" << 2 << qint64(1495) << "14.95";
        // With 0 decimals, 7 × 0.250 = 1.75 rounds to 2 yuan, held as 200 cents and shown as "2".
        QTest::newRow("whole yuan fee") << qint64(7) << "0.250" << 0 << qint64(200) << "2";
        // Halves round away from zero, so -0.005 becomes -0.01.
        QTest::newRow("negative usage half away from zero") << qint64(-1) << "0.005" << 2 << qint64(-1) << "-0.01";
        // No usage shows as empty text, not as "0.00".
        QTest::newRow("no usage") << qint64(0) << "3.500" << 2 << qint64(0) << "";
    }
    void amounts()
    {
        QFETCH(qint64, usage);
        QFETCH(QString, rate);
        QFETCH(int, decimals);
        QFETCH(qint64, cents);
        QFETCH(QString, shown);
        // The same decimal serves as rate and surcharge rate, so both amounts must equal cents.
        // The row's tier 0 from 2025 covers floor 1 on 2026-01-01.
        const QList<RateRow> rows = {{QStringLiteral("住宅"), 0, QDate(2025, 1, 1), decimalFromText(rate), decimalFromText(rate)}};
        const Amounts a = amountsFor(rows, QStringLiteral("住宅"), 1, QDate(2026, 1, 1), usage, decimals);
        QVERIFY(a.rateFound);
        QCOMPARE(a.amountCents, cents);
        QCOMPARE(a.surchargeCents, cents);
        QCOMPARE(amountText(usage, decimalFromText(rate), decimals), shown);
    }
    void noRateCostsNothing()
    {
        // 车库 on floor 0 finds no rate, so usage 30 costs nothing and rateFound is false.
        const Amounts a = amountsFor(rates(), QStringLiteral("车库"), 0, QDate(2026, 1, 1), 30, 2);
        QVERIFY(!a.rateFound);
        QCOMPARE(a.amountCents, qint64(0));
        QCOMPARE(a.surchargeCents, qint64(0));
    }

    void depositRule()
    {
        // The rule holds here only for second argument "gzf" exactly and fee 二次加压. Upper case,
        // empty or another fee turns it off.
        QVERIFY(depositRuleOn(QStringLiteral("varnek!c!gzf"), QStringLiteral("gzf"), QStringLiteral("二次加压")));
        QVERIFY(!depositRuleOn(QStringLiteral("varnek!c!gzf"), QString(), QStringLiteral("二次加压")));
        QVERIFY(!depositRuleOn(QStringLiteral("varnek!c!gzf"), QStringLiteral("GZF"), QStringLiteral("二次加压")));
        QVERIFY(!depositRuleOn(QStringLiteral("varnek!c!gzf"), QStringLiteral("gzf"), QStringLiteral("排污")));
        const Decimal half = decimalFromText(QStringLiteral("0.5"));
        // Deposit 300.00: 500 x 0.5 = 250 stays below it, 600 x 0.5 = 300 does not.
        QCOMPARE(depositSurchargeCents(half, 500, 30000, 2, 1234), qint64(0));
        QCOMPARE(depositSurchargeCents(half, 600, 30000, 2, 1234), qint64(30000));
        // With no deposit (0) the last argument, 1234, comes back as the surcharge.
        QCOMPARE(depositSurchargeCents(half, 600, 0, 2, 1234), qint64(1234));
    }

    void readingDate_data()
    {
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("work");
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QDate>("minimum");
        QTest::addColumn<QDate>("date");
        // The proposal is last reading's day of month in the work month (20 → 2026-03-20), and the
        // minimum is the last reading date.
        QTest::newRow("same day this month") << QDate(2026, 2, 20) << QDate(2026, 3, 15) << QDate(2026, 3, 15)
                                             << QDate(2026, 2, 20) << QDate(2026, 3, 20);
        // April has no 31st, so the shown date 2026-04-10 is kept.
        QTest::newRow("31st in a 30-day month keeps the date") << QDate(2026, 3, 31) << QDate(2026, 4, 10)
                                                               << QDate(2026, 4, 10) << QDate(2026, 3, 31)
                                                               << QDate(2026, 4, 10);
        // A kept date earlier than the minimum is raised to it.
        QTest::newRow("kept date raised to the minimum") << QDate(2026, 3, 31) << QDate(2026, 4, 10)
                                                         << QDate(2026, 3, 1) << QDate(2026, 3, 31)
                                                         << QDate(2026, 3, 31);
        QTest::newRow("last reading later this month") << QDate(2026, 3, 28) << QDate(2026, 3, 15)
                                                       << QDate(2026, 3, 15) << QDate(2026, 3, 28)
                                                       << QDate(2026, 3, 28);
        // With no last reading the minimum lies ten years before the work date and the date is the
        // 6th of the work month.
        QTest::newRow("first reading on the 6th") << QDate() << QDate(2026, 3, 15) << QDate(2026, 3, 15)
                                                  << QDate(2016, 3, 15) << QDate(2026, 3, 6);
    }
    void readingDate()
    {
        QFETCH(QDate, last);
        QFETCH(QDate, work);
        QFETCH(QDate, shown);
        QFETCH(QDate, minimum);
        QFETCH(QDate, date);
        const ReadingBook::DateProposal p = ReadingBook::proposeDate(last, work, shown);
        QCOMPARE(p.minimum, minimum);
        QCOMPARE(p.date, date);
        // The tooltip opens with the last reading date when there is one, and with the
        // first-reading text otherwise.
        QVERIFY(p.toolTip.startsWith(last.isValid() ? QStringLiteral("上次抄表日期：") : QStringLiteral("本次为第一次抄表")));
    }

    void sortCodes()
    {
        // The expected order fits shorter codes first and equal lengths by character: "" (0), "9"
        // (1), then "09", "10", "A1" (2), then "100" (3).
        QStringList codes = {QStringLiteral("10"), QStringLiteral("9"), QString(), QStringLiteral("A1"),
                             QStringLiteral("100"), QStringLiteral("09")};
        std::sort(codes.begin(), codes.end(), ReadingBook::sortCodeLess);
        QCOMPARE(codes, QStringList({QString(), QStringLiteral("9"), QStringLiteral("09"), QStringLiteral("10"),
                                     QStringLiteral("A1"), QStringLiteral("100")}));
    }

    void changeDates_data()
    {
        QTest::addColumn<QDate>("latest");
        QTest::addColumn<QDate>("work");
        QTest::addColumn<QDate>("minimum");
        QTest::addColumn<QDate>("proposed");
        // The minimum is the day after the latest reading. The proposal is the work date unless
        // that falls below the minimum, which then wins: 03-15 latest gives 03-16.
        QTest::newRow("latest before workDate") << QDate(2026, 2, 28) << QDate(2026, 3, 15) << QDate(2026, 3, 1)
                                                << QDate(2026, 3, 15);
        QTest::newRow("latest on workDate") << QDate(2026, 3, 15) << QDate(2026, 3, 15) << QDate(2026, 3, 16)
                                            << QDate(2026, 3, 16);
        QTest::newRow("latest after workDate") << QDate(2026, 3, 20) << QDate(2026, 3, 15) << QDate(2026, 3, 21)
                                               << QDate(2026, 3, 21);
        // With no reading there is no minimum and the work date is proposed.
        QTest::newRow("no reading") << QDate() << QDate(2026, 3, 15) << QDate() << QDate(2026, 3, 15);
    }
    void changeDates()
    {
        QFETCH(QDate, latest);
        QFETCH(QDate, work);
        QFETCH(QDate, minimum);
        QFETCH(QDate, proposed);
        const MeterManage::ChangeBounds b = MeterManage::changeBounds(latest, work);
        QCOMPARE(b.minimum, minimum);
        QCOMPARE(b.proposed, proposed);
    }

    void openingDateAndRefusal()
    {
        // One month back clamped to the month's end: 2026 is no leap year, so 03-31 gives 02-28,
        // while 2024 gives 02-29.
        QCOMPARE(MeterManage::openingReadingDate(QDate(2026, 3, 31)), QDate(2026, 2, 28));
        QCOMPARE(MeterManage::openingReadingDate(QDate(2024, 3, 31)), QDate(2024, 2, 29));
        // The refusal names the serial built from the date as yymmdd plus the number in four
        // digits: 2026-03-05 and 7 give 2603050007.
        QCOMPARE(MeterManage::undoRefusal(QDate(2026, 3, 5), 7),
                 QStringLiteral("此仪表更换产生费用已经收取，流水号:2603050007，不能删除！"));
    }

    void changeRowOfTierEqualToFloor()
    {
        // A garage on floor 1 whose only tier is 1 is charged (the old rule charged it 0).
        const MeterManage::ChangeRow row = MeterManage::changeRow(
            {QStringLiteral("C-1-001"), QStringLiteral("水表"), QString()}, QDate(2026, 3, 15), 130, 100, 0, rates(),
            QStringLiteral("车库"), 1, 2);
        // Readings 130 over 100 give usage 30. Tier 1 on floor 1 gives 5.000, so 30 × 5.000 =
        // 150.00 → 15000 cents.
        QCOMPARE(row.usage, qint64(30));
        QCOMPARE(row.amounts.rate.toString(), QStringLiteral("5.000"));
        QCOMPARE(row.amounts.amountCents, qint64(15000));
        const MeterManage::ChangeRow none = MeterManage::changeRow(
            {QStringLiteral("1-1-101"), QStringLiteral("水表"), QString()}, QDate(2026, 3, 15), 100, 100, 0, rates(),
            QStringLiteral("住宅"), 1, 2);
        // Equal readings give usage 0 and no amount. The rate is still looked up: 住宅 floor 1 on
        // 2026-03-15 takes the 2025-07-01 version, 3.500.
        QCOMPARE(none.usage, qint64(0));
        QCOMPARE(none.amounts.amountCents, qint64(0));
        QCOMPARE(none.amounts.rate.toString(), QStringLiteral("3.500"));
    }
};

} // namespace tst_meterrules

VARNEK_TEST_MAIN(tst_meterrules::TestMeterRules)
#include "tst_meterrules.moc"
