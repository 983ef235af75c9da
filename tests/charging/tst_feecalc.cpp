// Periods, rate versions, amounts and discounts of fee rows: tables of cases.
#include "testenv.h"

#include "charging/feecalc.h"

namespace tst_feecalc {
using namespace FeeCalc;

namespace {
// Parses UTF-8 text into a Decimal, so the tests can write exact decimal literals instead of
// doubles.
Decimal dec(const char *text) { return decimalFromText(QString::fromUtf8(text)); }
}

class TestFeeCalc : public QObject
{
    Q_OBJECT
private slots:
    void nextStart_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QDate>("next");
        // The whole month comes first and the fraction is then added as days at 30 per month. Here
        // a month from the 31st clamps to the end of February, and 0.5 × 30 adds 15 days.
        QTest::newRow("1.5 from month end") << isoDate("2024-01-31") << "1.5" << isoDate("2024-03-15");
        // 0.7 × 30 = 21 days added after the whole month. The rows below follow the same rule: 0.3
        // gives 9, 0.2 gives 6, 0.4 gives 12 and 0.9 gives 27.
        QTest::newRow("1.7 gives 21 days") << isoDate("2024-01-01") << "1.7" << isoDate("2024-02-22");
        QTest::newRow("1.3 gives 9 days") << isoDate("2024-01-01") << "1.3" << isoDate("2024-02-10");
        QTest::newRow("1.2 gives 6 days") << isoDate("2024-01-01") << "1.2" << isoDate("2024-02-07");
        QTest::newRow("1.4 gives 12 days") << isoDate("2024-01-01") << "1.4" << isoDate("2024-02-13");
        QTest::newRow("1.9 gives 27 days") << isoDate("2024-01-01") << "1.9" << isoDate("2024-02-28");
        QTest::newRow("a year") << isoDate("2024-03-01") << "12" << isoDate("2025-03-01");
        // Text with trailing zeros, as a decimal column returns it, reads the same as the plain
        // number.
        QTest::newRow("decimal column text") << isoDate("2024-03-01") << "12.00" << isoDate("2025-03-01");
        QTest::newRow("clamped to Feb 28") << isoDate("2023-01-31") << "1" << isoDate("2023-02-28");
        QTest::newRow("clamped to Feb 29") << isoDate("2024-01-31") << "1" << isoDate("2024-02-29");
        QTest::newRow("zero") << isoDate("2024-05-10") << "0" << isoDate("2024-05-10");
        QTest::newRow("half a month only") << isoDate("2024-02-10") << "0.5" << isoDate("2024-02-25");
        // 0.01 × 30 is 0.3 of a day, which adds no day.
        QTest::newRow("0.01 is no day") << isoDate("2024-02-10") << "0.01" << isoDate("2024-02-10");
        // A negative quantity moves the date back by whole months.
        QTest::newRow("negative steps back") << isoDate("2024-05-10") << "-1" << isoDate("2024-04-10");
        QTest::newRow("no start") << QDate() << "3" << QDate();
        // A start that is invalid, or a quantity too large to step, gives an invalid date rather
        // than a wrapped one.
        QTest::newRow("absurd quantity") << isoDate("2024-01-01") << "99999999.99" << QDate();
    }
    void nextStart()
    {
        QFETCH(QDate, start);
        QFETCH(QString, quantity);
        QFETCH(QDate, next);
        QCOMPARE(nextPeriodStart(start, decimalFromText(quantity)), next);
    }

    void shownEndAndBack()
    {
        // 1.5 months from 2024-01-31: the next start 03-15; 止 shows 03-14 with the setting "Yes".
        const QDate next = nextPeriodStart(isoDate("2024-01-31"), dec("1.5"));
        // shownEnd moves one day back only when the setting asks for it.
        QCOMPARE(shownEnd(next, endDayMinusOneFromSetting(QStringLiteral("Yes"))), isoDate("2024-03-14"));
        QCOMPARE(shownEnd(next, endDayMinusOneFromSetting(QStringLiteral("No"))), isoDate("2024-03-15"));
        // A null variant, and a null string variant, read as "no". The empty string literal in the
        // next check reads as "yes".
        QCOMPARE(shownEnd(next, endDayMinusOneFromSetting(QVariant())), isoDate("2024-03-15"));
        QCOMPARE(shownEnd(next, endDayMinusOneFromSetting(QVariant(QVariant::String))), isoDate("2024-03-15"));
        QCOMPARE(shownEnd(next, endDayMinusOneFromSetting(QStringLiteral(""))), isoDate("2024-03-14"));
        // 12 months: what 止 shows never changes the next start.
        for (bool minusOne : {false, true}) {
            const QDate n = nextPeriodStart(isoDate("2024-03-01"), dec("12"));
            // nextStartFromShownEnd undoes shownEnd for either setting, so the round trip returns
            // the computed next start.
            QCOMPARE(nextStartFromShownEnd(shownEnd(n, minusOne), minusOne), isoDate("2025-03-01"));
        }
        // 止 typed as 2024-03-31 with minus one: the next period starts 04-01.
        QCOMPARE(nextStartFromShownEnd(isoDate("2024-03-31"), true), isoDate("2024-04-01"));
        // Without minus one the shown end is itself the next start.
        QCOMPARE(nextStartFromShownEnd(isoDate("2024-03-31"), false), isoDate("2024-03-31"));
        // 止 cleared: no next start.
        QVERIFY(!nextStartFromShownEnd(QDate(), true).isValid());
    }

    void periodStartRule_data()
    {
        QTest::addColumn<QDate>("lastNext");
        QTest::addColumn<QString>("pause");
        QTest::addColumn<QDate>("realtyStart");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<bool>("editable");
        const QDate none;
        // With history the last next start wins and the start is locked. The realty's start date
        // is ignored.
        QTest::newRow("history") << isoDate("2024-03-01") << "" << isoDate("2020-01-01") << isoDate("2024-03-01") << false;
        // Only a resumption status moves the start, and only when its date is later than the last
        // next start.
        QTest::newRow("resumed later") << isoDate("2024-03-01") << "恢复，2024-05-10" << none << isoDate("2024-05-10") << false;
        QTest::newRow("resumed earlier") << isoDate("2024-06-01") << "恢复，2024-05-10" << none << isoDate("2024-06-01") << false;
        // A suspension status leaves the history start unchanged.
        QTest::newRow("suspended status ignored") << isoDate("2024-03-01") << "暂停，2024-05-10" << none << isoDate("2024-03-01") << false;
        // Without history the start falls back to the realty's start date, and then to the working
        // date passed to periodStart. Either way it stays editable.
        QTest::newRow("no history, 起费日期") << none << "" << isoDate("2023-07-01") << isoDate("2023-07-01") << true;
        QTest::newRow("no history, no 起费日期") << none << "" << none << isoDate("2026-03-15") << true;
        // A resumption status counts only when there is history.
        QTest::newRow("no history, resumption ignored") << none << "恢复，2024-05-10" << none << isoDate("2026-03-15") << true;
    }
    void periodStartRule()
    {
        QFETCH(QDate, lastNext);
        QFETCH(QString, pause);
        QFETCH(QDate, realtyStart);
        QFETCH(QDate, start);
        QFETCH(bool, editable);
        const PeriodStart p = periodStart(lastNext, pause, realtyStart, isoDate("2026-03-15"));
        QCOMPARE(p.start, start);
        QCOMPARE(p.editable, editable);
    }

    void unreadableStart()
    {
        // An invalid start falls back to the first day of the reference date's month. A valid
        // start is returned unchanged.
        QCOMPARE(effectiveStart(QDate(), isoDate("2026-03-15")), isoDate("2026-03-01"));
        QCOMPARE(effectiveStart(isoDate("2024-02-10"), isoDate("2026-03-15")), isoDate("2024-02-10"));
    }

    void temporaryEnds_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QDate>("end");
        QTest::newRow("3 months") << "3" << "月" << isoDate("2024-08-10");
        QTest::newRow("3.00 months") << "3.00" << "月" << isoDate("2024-08-10");
        // A quantity that is not whole gives an end on the start date itself. Whole months or
        // years are added to the start.
        QTest::newRow("1.5 months ends on start") << "1.5" << "月" << isoDate("2024-05-10");
        QTest::newRow("2 years") << "2" << "年" << isoDate("2026-05-10");
        // Units other than month and year, including an empty unit, give no end.
        QTest::newRow("days have no end") << "3" << "日" << QDate();
        QTest::newRow("empty unit") << "3" << "" << QDate();
    }
    void temporaryEnds()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, unit);
        QFETCH(QDate, end);
        QCOMPARE(temporaryEnd(isoDate("2024-05-10"), decimalFromText(quantity), unit), end);
    }

    void wholeUnitCounts()
    {
        bool whole = false;
        // whole is set only when the quantity has no fraction. The result for 1.5 is 0, not the
        // integer part.
        QCOMPARE(wholeUnits(dec("3.00"), &whole), 3);
        QVERIFY(whole);
        QCOMPARE(wholeUnits(dec("2"), &whole), 2);
        QCOMPARE(wholeUnits(dec("1.5"), &whole), 0);
        QVERIFY(!whole);
        // Negative whole quantities keep their sign. whole is not rechecked after the 2 and -2.00
        // calls.
        QCOMPARE(wholeUnits(dec("-2.00"), &whole), -2);
    }

    void versions_data()
    {
        QTest::addColumn<QList<QDate>>("dates");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QList<int>>("kept");
        const QList<QDate> two{isoDate("2020-01-01"), isoDate("2024-07-01")};
        // The kept versions are the latest one dated at or before the start plus every later one,
        // by index into the dates list.
        QTest::newRow("start between: both") << two << isoDate("2024-03-01") << QList<int>{0, 1};
        QTest::newRow("start after the later: one") << two << isoDate("2024-08-01") << QList<int>{1};
        // A version dated on the start day counts as being in force, so the earlier one is
        // dropped.
        QTest::newRow("start on the later date") << two << isoDate("2024-07-01") << QList<int>{1};
        // When no version is dated at or before the start, nothing is kept, even though later
        // versions exist.
        QTest::newRow("single later version: none") << QList<QDate>{isoDate("2024-07-01")} << isoDate("2024-03-01") << QList<int>{};
        QTest::newRow("every version later: none") << two << isoDate("2019-05-01") << QList<int>{};
        QTest::newRow("three, start in the middle")
            << QList<QDate>{isoDate("2020-01-01"), isoDate("2022-01-01"), isoDate("2024-07-01")} << isoDate("2023-01-01") << QList<int>{1, 2};
    }
    void versions()
    {
        QFETCH(QList<QDate>, dates);
        QFETCH(QDate, start);
        QFETCH(QList<int>, kept);
        QCOMPARE(keptVersions(dates, start), kept);
    }

    void versionSelections()
    {
        // With the first flag false the dates are not looked at and the selection stands.
        QCOMPARE(versionSelection(false, false, QDate(), QDate()), VersionSelection::Stands);
        // A false second flag is refused before any date comparison, even when the two dates are
        // equal.
        QCOMPARE(versionSelection(true, false, isoDate("2024-07-01"), isoDate("2024-07-01")), VersionSelection::UpperNotSelected);
        QCOMPARE(versionSelection(true, true, isoDate("2024-06-01"), isoDate("2024-07-01")), VersionSelection::StartBeforeVersion);
        QCOMPARE(versionSelection(true, true, isoDate("2024-07-01"), isoDate("2024-07-01")), VersionSelection::Stands);
        // An invalid start counts as earlier than the version date.
        QCOMPARE(versionSelection(true, true, QDate(), isoDate("2024-07-01")), VersionSelection::StartBeforeVersion);
        QCOMPARE(versionSelectionMessage(VersionSelection::UpperNotSelected, QDate()),
                 QStringLiteral("选择无效，请先选择收取上一行！"));
        QCOMPARE(versionSelectionMessage(VersionSelection::StartBeforeVersion, isoDate("2024-07-01")),
                 QStringLiteral("选择无效，本行“起”日在2024-07-01调整费率之前！"));
        QCOMPARE(chainAdvice(isoDate("2024-06-01"), isoDate("2024-07-01")),
                 QStringLiteral("建议修改数量。2024-07-01进行了费率变更，建议以此为“止”日，重新输入数量，以免工作麻烦。"));
        // No advice is given when the start is already on the rate change date.
        QVERIFY(chainAdvice(isoDate("2024-07-01"), isoDate("2024-07-01")).isEmpty());
    }

    // A periodic fee without a rate in force at its start is named with the start and its first
    // rate; 起费日期 is named as a way out only for a fee never charged.
    void unratedFees()
    {
        // An empty fee list gives an empty note.
        QCOMPARE(unratedFeesNote({}, QStringLiteral("住宅")), QString());
        // Several fees are joined into one sentence with 、. With these flags set, the note ends by
        // also naming the realty's start date as a remedy.
        QCOMPARE(unratedFeesNote({UnratedFee{QStringLiteral("物业费"), isoDate("2016-01-01"), isoDate("2026-01-01"), true},
                                  UnratedFee{QStringLiteral("垃圾费"), isoDate("2016-01-01"), isoDate("2026-01-01"), true}},
                                 QStringLiteral("住宅")),
                 QStringLiteral("“物业费”（应收起日2016-01-01，收费标准2026-01-01起生效）、“垃圾费”（应收起日2016-01-01，"
                                "收费标准2026-01-01起生效）在应收起日没有生效的收费标准，没有列出，本次不能收取。"
                                "请在收费标准管理中为“住宅”增加生效日不晚于起日的标准，或改正房产的起费日期。"));
        // With the flag false, the realty start date remedy is left out.
        QCOMPARE(unratedFeesNote({UnratedFee{QStringLiteral("物业费"), isoDate("2025-06-01"), isoDate("2026-01-01"), false}},
                                 QStringLiteral("商铺")),
                 QStringLiteral("“物业费”（应收起日2025-06-01，收费标准2026-01-01起生效）在应收起日没有生效的收费标准，没有列出，"
                                "本次不能收取。请在收费标准管理中为“商铺”增加生效日不晚于起日的标准。"));
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        // The area method multiplies by the given area: 12 × 1.2 × 85.5 = 1231.20, or 123120
        // cents.
        QTest::newRow("area fee") << "12" << "1.2" << "面积" << 2 << qint64(123120) << "1231.20";
        // Per household ignores the area: 12 × 1.2 = 14.40.
        QTest::newRow("per household ignores area") << "12" << "1.2" << "按户" << 2 << qint64(1440) << "14.40";
        // Only the number before the slash is the price: 3 × 25 = 75.00.
        QTest::newRow("price before slash") << "3" << "25/月" << "按户" << 2 << qint64(7500) << "75.00";
        // 1.235 × 85.5 = 105.5925, shown as 106 with no decimals. Cents are taken from that
        // rounded text, giving 10600.
        QTest::newRow("no decimals") << "1" << "1.235" << "面积" << 0 << qint64(10600) << "106";
        // 0.013 × 85.5 = 1.1115, which rounds to 1.112. Cents then keep only whole cents, giving
        // 111.
        QTest::newRow("three decimals") << "1" << "0.013" << "面积" << 3 << qint64(111) << "1.112";
        QTest::newRow("decimal column quantity") << "3.00" << "100" << "按户" << 2 << qint64(30000) << "300.00";
        // Quantity text that cannot be read counts as zero.
        QTest::newRow("unreadable quantity") << "abc" << "100" << "按户" << 2 << qint64(0) << "0.00";
    }
    void amounts()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, rate);
        QFETCH(QString, method);
        QFETCH(int, decimals);
        QFETCH(qint64, cents);
        QFETCH(QString, text);
        const RowAmount a = rowAmount(decimalFromCell(quantity), priceFromText(rate),
                                      methodFactor(method, dec("85.5")), decimals);
        QVERIFY(!a.overflow);
        QCOMPARE(a.cents, cents);
        QCOMPARE(a.text, text);
        // Reading the shown text back must give the same cents, so the text and the cents never
        // disagree.
        QCOMPARE(centsFromCell(a.text), cents);
    }

    void activities_data()
    {
        QTest::addColumn<QString>("activity");
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("show");
        QTest::addColumn<QString>("quantity");
        // "-" for a cell left alone
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("remark");
        // With activity 1/12, a rate of 100 and a factor of 1, twelve units are worth 1200.00 and
        // one unit is given free. 不显 takes the 100.00 off the amount, while 半显 and other modes put
        // it in the discount.
        QTest::newRow("不显 hides it in the amount") << "1/12" << true << "不显" << "12" << "1100.00" << "-" << "-";
        QTest::newRow("半显 shows the discount") << "1/12" << true << "半显" << "12" << "-" << "100.00" << "-";
        QTest::newRow("other also writes the remark") << "1/12" << true << "全显" << "12" << "-" << "100.00" << "优惠100.00";
        // Below twelve units there is no free unit: 半显 clears the discount and remark, and 不显
        // touches nothing.
        QTest::newRow("below M, 半显 clears") << "1/12" << true << "半显" << "6" << "-" << "" << "";
        QTest::newRow("below M, 不显 unchanged") << "1/12" << true << "不显" << "6" << "-" << "-" << "-";
        // A negative count before the slash is treated as its absolute value.
        QTest::newRow("N = -1 is N = 1") << "-1/12" << true << "不显" << "12" << "1100.00" << "-" << "-";
        // Unchecking undoes the effect: 不显 writes back the full 1200.00 and other modes clear
        // their cells.
        QTest::newRow("unchecked 不显 restores") << "1/12" << false << "不显" << "12" << "1200.00" << "-" << "-";
        QTest::newRow("unchecked other clears") << "1/12" << false << "全显" << "12" << "-" << "" << "";
        // 13 units with 2/12 give a discount of 2 × 100.00 = 200.00.
        QTest::newRow("more than M") << "2/12" << true << "半显" << "13" << "-" << "200.00" << "-";
    }
    void activities()
    {
        QFETCH(QString, activity);
        QFETCH(bool, active);
        QFETCH(QString, show);
        QFETCH(QString, quantity);
        QFETCH(QString, amount);
        QFETCH(QString, discount);
        QFETCH(QString, remark);
        const ActivityEffect e = activityEffect(activity, active, show, dec(qPrintable(quantity)), dec("100"),
                                                Decimal{1, 0}, 2);
        // A dash stands for a cell the effect leaves alone, so a cleared cell, which is empty, is
        // told apart from one left unchanged.
        QCOMPARE(e.setAmount ? e.amount : QStringLiteral("-"), amount);
        QCOMPARE(e.setDiscount ? e.discount : QStringLiteral("-"), discount);
        QCOMPARE(e.setRemark ? e.remark : QStringLiteral("-"), remark);
    }

    void typedDiscounts()
    {
        // Thousands separators are dropped and the number is padded to the given decimals.
        QCOMPARE(discountText(QStringLiteral("1,200.5"), 2), QStringLiteral("1200.50"));
        QCOMPARE(discountRemark(discountText(QStringLiteral("1,200.5"), 2)), QStringLiteral("优惠1200.50"));
        // 5.5 rounds to 6 at zero decimals. A zero discount gives empty text, and an empty
        // discount gives no remark.
        QCOMPARE(discountText(QStringLiteral("5.5"), 0), QStringLiteral("6"));
        QCOMPARE(discountText(QStringLiteral("0"), 2), QString());
        QCOMPARE(discountRemark(QString()), QString());
        // What is an amount is the rule of every typed amount: full-width digits are digits,
        // and text that is none is refused (never read as 0 without a word).
        struct Case { const char *typed; int decimals; const char *text; bool ok; };
        // Full-width digits, commas, points and spaces are read like ASCII ones. Blank and zero
        // input give empty text and are accepted. Units, currency signs, exponents and a comma
        // that is not a thousands separator are refused. 1.23 at three decimals becomes 1.230,
        // while 1.235 and 1.2345 at three decimals are refused.
        for (const Case &c : {Case{"５０", 2, "50.00", true}, Case{"１，２００．５", 2, "1200.50", true},
                              Case{"　１２　", 0, "12", true}, Case{"1.2345", 3, "", false},
                              Case{"1.235", 3, "", false}, Case{"1.23", 3, "1.230", true}, Case{"1.500", 2, "1.50", true},
                              Case{"", 2, "", true}, Case{"  ", 2, "", true}, Case{"0.00", 2, "", true},
                              Case{"abc", 2, "", false}, Case{"50元", 2, "", false}, Case{"¥50", 2, "", false},
                              Case{"1e3", 2, "", false}, Case{"５０．", 2, "50.00", true},
                              Case{"0,5", 2, "", false}, Case{"50，00", 2, "", false}}) {
            // ok starts as the opposite of the expected value, so the check fails unless
            // discountText sets it.
            bool ok = !c.ok;
            QCOMPARE(discountText(QString::fromUtf8(c.typed), c.decimals, &ok), QString::fromUtf8(c.text));
            QVERIFY2(ok == c.ok, c.typed);
        }
    }

    void totals()
    {
        // 0.1 + 0.2 yuan is 30 cents, not 30.000000000000004 of anything.
        QCOMPARE(rowNetCents(QStringLiteral("0.1"), QString(), QString())
                     + rowNetCents(QStringLiteral("0.2"), QString(), QString()),
                 qint64(30));
        QCOMPARE(rowNetCents(QStringLiteral("12,345.67"), QString(), QString()), qint64(1234567));
        // area fee + meter amount with surcharge − a discount
        QCOMPARE(rowNetCents(QStringLiteral("1,231.20"), QString(), QString())
                     + rowNetCents(QStringLiteral("175.00"), QStringLiteral("40.00"), QStringLiteral("5.50")),
                 qint64(144070));
        // The money column holds a signed 32-bit value, so both ends of that range fit and one
        // past the top does not.
        QVERIFY(fitsMoneyColumn(2147483647));
        QVERIFY(!fitsMoneyColumn(2147483648LL));
        QVERIFY(fitsMoneyColumn(-2147483648LL));
    }

    void reprintPrices()
    {
        // The price is found by dividing back: 123120 cents ÷ (12 × 85.5) = 1.20.
        QCOMPARE(reprintPriceText(123120, dec("12.00"), dec("85.50")), QStringLiteral("1.20"));
        QCOMPARE(reprintPriceText(30000, dec("3.00"), Decimal{1, 0}), QStringLiteral("100.00"));
        // 10.00 ÷ 3 is shown rounded as 3.33. A zero quantity gives empty text instead of dividing
        // by zero.
        QCOMPARE(reprintPriceText(1000, dec("3"), Decimal{1, 0}), QStringLiteral("3.33"));
        QCOMPARE(reprintPriceText(1000, dec("0"), Decimal{1, 0}), QString());
        // periodStartBefore undoes nextPeriodStart. Going back 1.70 months from the 22nd takes off
        // 21 days and then a month.
        QCOMPARE(periodStartBefore(isoDate("2025-03-01"), dec("12.00")), isoDate("2024-03-01"));
        QCOMPARE(periodStartBefore(isoDate("2024-02-22"), dec("1.70")), isoDate("2024-01-01"));
    }
};

} // namespace tst_feecalc

VARNEK_TEST_MAIN(tst_feecalc::TestFeeCalc)
#include "tst_feecalc.moc"
