// Cents to yuan text and back: exactly two decimals, the locale's grouping, rounding half away
// from zero, no floating-point noise, full-width digits as typed; and amounts in capitals as the
// receipts have always written them.
#include "testenv.h"

#include "foundation/money.h"

#include <QRandomGenerator>

namespace {

// The amount in capitals step by step as the receipts of old wrote it. `mendEmptyWan` adds the
// one step the old form lacked: after 亿, an empty 万 group leaves its 零 and no 万.
QString capitalsOfOld(double amount, bool mendEmptyWan)
{
    // Zero, NaN (the negated comparison is true for it) and magnitudes of 1e16 or more all give an
    // empty string.
    if (amount == 0 || !(qAbs(amount) < 1e16))
        return QString();
    // Each whole digit is followed by units[k], where k counts digits to the left of the point
    // starting from 0. Letters and digits are later swapped for the character at the same position
    // in chinese.
    const QString units = QStringLiteral(".sbqwsbqysbqwsbq");
    const QString symbols = QStringLiteral("0123456789sbqwy.zjf");
    const QString chinese = QStringLiteral("零壹贰叁肆伍陆柒捌玖拾佰仟万亿元整角分");
    // The text always has two decimals, so n-4 indexes the last whole digit: for 10.00, n is 5 and
    // positions 0 and 1 are the whole part.
    const QString text = QString::number(qAbs(amount), 'f', 2);
    const int n = text.size();
    QString r = amount < 0 ? QStringLiteral("负") : QString();
    // For 10.00 the loop yields 1 with units[1] and 0 with units[0], giving 1s0. The ending z and
    // the steps below turn that into 拾元整.
    for (int i = 0; i <= n - 4; ++i)
        r += QString(text.at(i)) + units.at(n - 4 - i);
    // A whole amount gets z; otherwise only non-zero decimals are written, so 1.05 gives 1.5f,
    // which maps to 壹元伍分.
    if (text.endsWith(QLatin1String(".00"))) {
        r += QLatin1Char('z');
    } else {
        if (text.at(n - 2) != QLatin1Char('0'))
            r += text.at(n - 2) + QStringLiteral("j");
        if (text.at(n - 1) != QLatin1Char('0'))
            r += text.at(n - 1) + QStringLiteral("f");
    }
    // A zero digit drops its small unit, leaving only the zero to mark the gap.
    for (const char *unit : {"0q", "0b", "0s"})
        r.replace(QLatin1String(unit), QStringLiteral("0"));
    // Runs of zeros collapse into one.
    while (r.contains(QLatin1String("00")))
        r.replace(QLatin1String("00"), QStringLiteral("0"));
    // The mend works on the already collapsed text so that y0w is contiguous, then collapses again
    // in case dropping w joined two zeros.
    if (mendEmptyWan) {
        r.replace(QLatin1String("y0w"), QStringLiteral("y0"));
        while (r.contains(QLatin1String("00")))
            r.replace(QLatin1String("00"), QStringLiteral("0"));
    }
    // A zero just before y or w vanishes, so the group unit stays.
    r.replace(QLatin1String("0y"), QStringLiteral("y"));
    r.replace(QLatin1String("0w"), QStringLiteral("w"));
    // n is 5 only for 10 to 99.99 yuan; a leading 1 there is dropped, so 10.00 gives 拾元整 rather
    // than 壹拾元整.
    if (n == 5 && r.startsWith(QLatin1Char('1')))
        r.remove(0, 1);
    // With one whole digit (n is 4), a zero before the point can only be the whole part of an
    // amount under one yuan, and it goes entirely: 0.57 becomes 5j7f, that is 伍角柒分. Otherwise only
    // the zero goes and the point stays.
    r.replace(QLatin1String("0."), n == 4 ? QString() : QStringLiteral("."));
    for (QChar &c : r) {
        const int i = symbols.indexOf(c);
        if (i >= 0)
            c = chinese.at(i);
    }
    return r;
}

} // namespace

class TestMoney : public QObject
{
    Q_OBJECT
private slots:
    void centsToText_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("grouping");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << true << "0.00";
        QTest::newRow("one cent") << qint64(1) << true << "0.01";
        QTest::newRow("57 cents") << qint64(57) << true << "0.57";
        QTest::newRow("ten yuan") << qint64(1000) << false << "10.00";
        QTest::newRow("grouped") << qint64(123456) << true << "1,234.56";
        QTest::newRow("ungrouped") << qint64(123456) << false << "1234.56";
        QTest::newRow("millions") << qint64(123456789012) << true << "1,234,567,890.12";
        QTest::newRow("negative cents") << qint64(-5) << true << "-0.05";
        QTest::newRow("negative grouped") << qint64(-123456) << true << "-1,234.56";
        // This is the largest 18-digit count of cents, 16 whole-yuan digits, the same bound
        // yuanTextToCents accepts.
        QTest::newRow("large") << qint64(999999999999999999) << false << "9999999999999999.99";
        // The lowest qint64 has no positive qint64 of the same magnitude; the row checks that its
        // text still comes out exact.
        QTest::newRow("minimum") << std::numeric_limits<qint64>::min() << false
                                 << "-92233720368547758.08";
    }
    void centsToText()
    {
        QFETCH(qint64, cents);
        QFETCH(bool, grouping);
        QFETCH(QString, text);
        QCOMPARE(centsToYuanText(cents, grouping), text);
    }

    void textToCents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("why");   // of a refusal
        // The two refusal reasons are compared exactly, and a success expects an empty reason.
        const QString none = QStringLiteral("不是金额");
        const QString cents = QStringLiteral("多于两位小数（金额只到分）");
        // Fewer than two decimals are filled up: 12 is 1200 cents and 12.5 is 1250.
        QTest::newRow("whole") << "12" << qint64(1200) << true << "";
        QTest::newRow("one decimal") << "12.5" << qint64(1250) << true << "";
        QTest::newRow("two decimals") << "0.57" << qint64(57) << true << "";
        QTest::newRow("grouped") << "1,234.56" << qint64(123456) << true << "";
        QTest::newRow("blanks") << "  3.10 " << qint64(310) << true << "";
        QTest::newRow("no whole part") << ".5" << qint64(50) << true << "";
        QTest::newRow("trailing point") << "7." << qint64(700) << true << "";
        QTest::newRow("plus sign") << "+2" << qint64(200) << true << "";
        QTest::newRow("empty") << "" << qint64(0) << false << none;
        QTest::newRow("only sign") << "-" << qint64(0) << false << none;
        QTest::newRow("letters") << "12a" << qint64(0) << false << none;
        QTest::newRow("two points") << "1.2.3" << qint64(0) << false << none;
        QTest::newRow("exponent") << "1e3" << qint64(0) << false << none;
        // Seventeen whole digits are refused for range, not as malformed text; sixteen digits with
        // two decimals is the largest accepted.
        QTest::newRow("too long") << "12345678901234567" << qint64(0) << false << "超出金额的范围";
        QTest::newRow("most whole yuan") << "9999999999999999.99" << qint64(999999999999999999) << true << "";
        // Money is counted in cents: a third decimal is refused, never rounded in either
        // direction; zeros beyond the cents are the same amount.
        QTest::newRow("third decimal, would round up") << "100.505" << qint64(0) << false << cents;
        QTest::newRow("third decimal, would round down") << "100.504" << qint64(0) << false << cents;
        QTest::newRow("half a cent") << "0.005" << qint64(0) << false << cents;
        QTest::newRow("far decimal") << "12.3400001" << qint64(0) << false << cents;
        QTest::newRow("negative third decimal") << "-1.235" << qint64(0) << false << cents;
        QTest::newRow("grouped third decimal") << "1,234.505" << qint64(0) << false << cents;
        // The reason shows the full-width characters were read as digits and a point before the
        // decimals were counted.
        QTest::newRow("full-width third decimal") << "１００．５０５" << qint64(0) << false << cents;
        QTest::newRow("blanks and third decimal") << " 0.285 " << qint64(0) << false << cents;
        // Zeros past the cents do not change the amount and are accepted.
        QTest::newRow("zeros beyond the cents") << "12.500" << qint64(1250) << true << "";
        QTest::newRow("many zeros beyond the cents") << "-1,234.5600000" << qint64(-123456) << true << "";
        QTest::newRow("zero with three decimals") << "0.000" << qint64(0) << true << "";
        // Typed with a Chinese input method: full-width digits, point, comma and sign.
        QTest::newRow("full-width digits") << "５０" << qint64(5000) << true << "";
        QTest::newRow("full-width point and comma") << "１，２３４．５" << qint64(123450) << true << "";
        QTest::newRow("full-width minus, ideographic blank") << "　－１２" << qint64(-1200) << true << "";
        QTest::newRow("mixed widths") << "1２.５0" << qint64(1250) << true << "";
        // Currency signs and units are not part of an amount.
        QTest::newRow("with 元") << "50元" << qint64(0) << false << none;
        QTest::newRow("with ¥") << "¥50" << qint64(0) << false << none;
        QTest::newRow("full-width ¥") << "￥50" << qint64(0) << false << none;
        QTest::newRow("full-width exponent") << "１ｅ３" << qint64(0) << false << none;
        // Only plain and full-width digits count, so a circled digit is refused.
        QTest::newRow("circled digit") << "①" << qint64(0) << false << none;
        // A comma is a thousands separator only where one stands; anywhere else the text is
        // refused, never read as another amount.
        QTest::newRow("thousands") << "1,234" << qint64(123400) << true << "";
        QTest::newRow("millions") << "12,345,678.9" << qint64(1234567890) << true << "";
        QTest::newRow("negative grouped") << "-1,234.50" << qint64(-123450) << true << "";
        QTest::newRow("full-width grouped whole") << "１，２３４" << qint64(123400) << true << "";
        QTest::newRow("decimal comma") << "0,5" << qint64(0) << false << none;
        QTest::newRow("comma inside") << "50,5" << qint64(0) << false << none;
        QTest::newRow("full-width comma as decimal") << "50，00" << qint64(0) << false << none;
        QTest::newRow("group of two") << "1,23" << qint64(0) << false << none;
        QTest::newRow("group of four") << "1,2345" << qint64(0) << false << none;
        QTest::newRow("first group too long") << "1234,567" << qint64(0) << false << none;
        QTest::newRow("first group zero") << "0,500" << qint64(0) << false << none;
        QTest::newRow("leading comma") << ",500" << qint64(0) << false << none;
        QTest::newRow("trailing comma") << "1,234," << qint64(0) << false << none;
        QTest::newRow("two commas together") << "1,,234" << qint64(0) << false << none;
        QTest::newRow("comma in the decimals") << "1.234,5" << qint64(0) << false << none;
        QTest::newRow("comma before the point") << "1,.5" << qint64(0) << false << none;
    }
    void textToCents()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QFETCH(bool, ok);
        QFETCH(QString, why);
        // parsed starts as the opposite of the expectation and reason as a leftover text, so the
        // test fails unless both are written on every path, with reason cleared on success.
        bool parsed = !ok;
        QString reason = QStringLiteral("left from before");
        QCOMPARE(yuanTextToCents(text, &parsed, &reason), cents);
        QCOMPARE(parsed, ok);
        QCOMPARE(reason, why);
        // The same with the text's digits read at once and through every rule (blank in front).
        QCOMPARE(yuanTextToCents(QLatin1Char(' ') + text, &parsed, &reason), cents);
        QCOMPARE(parsed, ok);
        QCOMPARE(reason, why);
    }

    void doubleToCents_data()
    {
        QTest::addColumn<double>("yuan");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("0.57") << 0.57 << qint64(57);
        // These doubles lie just below the half in binary (1.005 is 1.00499…), yet the expected
        // cents round as the decimal reads; -2.675 rounds away from zero to -268.
        QTest::newRow("0.285") << 0.285 << qint64(29);
        QTest::newRow("1.005") << 1.005 << qint64(101);
        QTest::newRow("-2.675") << -2.675 << qint64(-268);
        // 0.1 + 0.2 is 0.30000000000000004 as a double and must still give 30 cents.
        QTest::newRow("sum noise") << (0.1 + 0.2) << qint64(30);
        QTest::newRow("1234.5") << 1234.5 << qint64(123450);
        // Under half a cent rounds to zero.
        QTest::newRow("below half") << 0.0049 << qint64(0);
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    }
    void doubleToCents()
    {
        QFETCH(double, yuan);
        QFETCH(qint64, cents);
        QCOMPARE(yuanToCents(yuan), cents);
    }

    void roundTrip()
    {
        // Grouped text from centsToYuanText reads back to the same cents for zero, one cent, a
        // negative and a nine-digit amount.
        for (qint64 c : {qint64(0), qint64(1), qint64(99), qint64(100), qint64(-1), qint64(123456789)}) {
            bool ok = false;
            QCOMPARE(yuanTextToCents(centsToYuanText(c, true), &ok), c);
            QVERIFY(ok);
        }
    }
    // Exact decimals: values a double cannot hold, halves at every rounding step, the order of
    // the two roundings (fee decimals, then cents).
    void decimalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("units");
        QTest::addColumn<int>("scale");
        QTest::newRow("whole") << "12" << true << qint64(12) << 0;
        // Trailing zeros stay in the scale: 1.150 is 1150 units at scale 3.
        QTest::newRow("rate") << "1.150" << true << qint64(1150) << 3;
        QTest::newRow("negative") << "-0.5" << true << qint64(-5) << 1;
        // Blanks, a plus sign and grouping are all accepted, as for money text.
        QTest::newRow("plus and grouping") << " +1,234.50 " << true << qint64(123450) << 2;
        QTest::newRow("leading point") << ".25" << true << qint64(25) << 2;
        // Refusals also expect units and scale of zero.
        QTest::newRow("empty") << "" << false << qint64(0) << 0;
        QTest::newRow("exponent") << "1e3" << false << qint64(0) << 0;
        QTest::newRow("letters") << "12a" << false << qint64(0) << 0;
        // Nineteen digits are refused.
        QTest::newRow("too many digits") << "1234567890123456789" << false << qint64(0) << 0;
        QTest::newRow("decimal comma") << "1,5" << false << qint64(0) << 0;
        // 12,34 is not a group of three, so the comma is refused.
        QTest::newRow("misplaced comma") << "12,34.5" << false << qint64(0) << 0;
    }
    void decimalText()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qint64, units);
        QFETCH(int, scale);
        bool parsed = !ok;
        const Decimal d = decimalFromText(text, &parsed);
        QCOMPARE(parsed, ok);
        QCOMPARE(d.units, units);
        QCOMPARE(d.scale, scale);
    }

    void amount_data()
    {
        QTest::addColumn<QStringList>("factors");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<qint64>("cents");
        // 1.005 is 1.00499999999999989… as a double; exactly it is a half.
        QTest::newRow("half a cent up") << QStringList{"1.005"} << 2 << qint64(101);
        QTest::newRow("negative half away") << QStringList{"-1.005"} << 2 << qint64(-101);
        // 88.35 × 1.150 is exactly 101.6025. To two decimals that is 101.60, or 10160 cents; with
        // decimals 0 it is 102 yuan, or 10200 cents.
        QTest::newRow("area x rate") << QStringList{"88.35", "1.150"} << 2 << qint64(10160);
        QTest::newRow("whole yuan") << QStringList{"88.35", "1.150"} << 0 << qint64(10200);
        // 0.25 to one decimal is a half, rounded away from zero to 0.3, which is 30 cents.
        QTest::newRow("one decimal half") << QStringList{"0.25", "1"} << 1 << qint64(30);
        // 0.0045 rounds first to three decimals, 0.005, then to cents, 0.01, giving 1 cent where a
        // single rounding to cents would give 0.
        QTest::newRow("three decimals then cents") << QStringList{"0.0045", "1"} << 3 << qint64(1);
        // 3 × 120.50 × 0.850 is exactly 307.275, which rounds to 307.28.
        QTest::newRow("months x area x rate") << QStringList{"3", "120.50", "0.850"} << 2 << qint64(30728);
        QTest::newRow("usage x rate") << QStringList{"37", "2.350"} << 2 << qint64(8695);
        // The exact product is 9999999899000.00001, more digits than a double holds; in cents it
        // is 999999989900000.
        QTest::newRow("beyond a double's digits") << QStringList{"99999999.99", "99999.999"} << 2
                                                  << qint64(999999989900000LL);
        QTest::newRow("zero factor") << QStringList{"0", "5.5"} << 2 << qint64(0);
    }
    void amount()
    {
        QFETCH(QStringList, factors);
        QFETCH(int, decimals);
        QFETCH(qint64, cents);
        QList<Decimal> list;
        for (const QString &f : factors) {
            bool ok = false;
            list << decimalFromText(f, &ok);
            QVERIFY(ok);
        }
        // overflow starts true so the test sees it cleared on success.
        bool overflow = true;
        QCOMPARE(amountCents(list, decimals, &overflow), cents);
        QVERIFY(!overflow);
    }
    void amountOverflow()
    {
        // Three factors near 10^12 multiply to about 10^36, far past a qint64; overflow starts
        // false and must end up set.
        bool overflow = false;
        const Decimal big = decimalFromText(QStringLiteral("999999999999.999999"));
        amountCents({big, big, big}, 2, &overflow);
        QVERIFY(overflow);
    }
    void decimalHelpers()
    {
        // rescaled rounds half away from zero, 2.5 to 3 and -2.5 to -3, and pads zeros when the
        // scale goes up.
        QCOMPARE(decimalFromText(QStringLiteral("2.5")).rescaled(0).units, qint64(3));
        QCOMPARE(decimalFromText(QStringLiteral("-2.5")).rescaled(0).units, qint64(-3));
        QCOMPARE(decimalFromText(QStringLiteral("1.2")).rescaled(3).toString(), QStringLiteral("1.200"));
        QCOMPARE(decimalFromText(QStringLiteral("-0.05")).toString(), QStringLiteral("-0.05"));
        // A string variant keeps its written scale, so 12.340 is 12340 units; an invalid variant
        // gives 0.
        QCOMPARE(decimalFromVariant(QVariant(QStringLiteral("12.340"))).units, qint64(12340));
        QCOMPARE(decimalFromVariant(QVariant(7)).units, qint64(7));
        QCOMPARE(decimalFromVariant(QVariant()).units, qint64(0));
        // 1001 × 0.5 is 500.5 cents, rounded away from zero to 501, and -1001 gives -501.
        QCOMPARE(centsTimes(1001, decimalFromText(QStringLiteral("0.5"))), qint64(501));
        QCOMPARE(centsTimes(-1001, decimalFromText(QStringLiteral("0.5"))), qint64(-501));
    }

    // Texts of digits with a point somewhere or none, as cells hold numbers, are read at once;
    // the same text with a blank in front goes the whole way of the rules. Both must give the
    // same: amounts, decimals and whole numbers, at the bounds of their digits and decimals too.
    void digitTextsReadAsTheRulesRead()
    {
        // A fixed seed makes every run test the same texts, so a failure reproduces.
        QRandomGenerator random(20261216);
        // The fixed texts cover edges: 16 and 17 whole digits, 18 and 19 digits, nine to eleven
        // decimals, leading zeros and misplaced points.
        const QStringList fixed = {".", "5.", ".5", "0", "00", "0012.50", "1.005", "0.285", "12.345", "12.3449",
                                   "9999999999999999", "99999999999999999", "9999999999999999.995",
                                   "123456789012345678", "1234567890123456789", "1.123456789", "1.1234567890",
                                   "1.12345678901", "0.0000000001", "999999999999", "9999999999999", "1..2", "1.2."};
        QStringList texts = fixed;
        for (int i = 0; i < 20000; ++i) {
            QString t;
            const int length = 1 + random.bounded(20);
            // point ranges from -1 to length+1, but only 0 to length-1 places one; for length 1
            // the text is a lone point one time in four.
            const int point = random.bounded(length + 3) - 1;   // often none
            for (int k = 0; k < length; ++k)
                t += k == point ? QLatin1Char('.') : QLatin1Char(char('0' + random.bounded(10)));
            texts << t;
        }
        for (const QString &t : qAsConst(texts)) {
            const QString general = QLatin1Char(' ') + t;
            bool okFast = false, okRule = false;
            const qint64 cents = yuanTextToCents(t, &okFast);
            QVERIFY2(cents == yuanTextToCents(general, &okRule) && okFast == okRule, qPrintable(QStringLiteral("cents of ") + t));
            const Decimal d = decimalFromText(t, &okFast), e = decimalFromText(general, &okRule);
            QVERIFY2(d.units == e.units && d.scale == e.scale && okFast == okRule, qPrintable(QStringLiteral("decimal of ") + t));
            // Whole numbers are compared at limits of 9, 12 and 18 digits, including whether the
            // text counted as empty.
            for (int digits : {9, 12, 18}) {
                bool emptyFast = true, emptyRule = true;
                const qint64 whole = wholeNumberFromText(t, &okFast, &emptyFast, digits);
                QVERIFY2(whole == wholeNumberFromText(general, &okRule, &emptyRule, digits) && okFast == okRule
                             && emptyFast == emptyRule,
                         qPrintable(QStringLiteral("whole number of ") + t));
            }
            // For accepted texts, toString must write the number at its scale: units 1250 at scale
            // 3 split into 1 and 250 and are written 1.250. The texts carry no sign, so units are
            // not negative here.
            if (okFast) {
                // written as the number and its decimals, padded to the scale
                quint64 p = 1;
                for (int k = 0; k < d.scale; ++k)
                    p *= 10;
                const quint64 m = quint64(d.units);
                const QString written = d.scale == 0 ? QString::number(m)
                                                     : QStringLiteral("%1.%2").arg(m / p).arg(m % p, d.scale, 10, QLatin1Char('0'));
                QCOMPARE(d.toString(), written);
                // Zero has no negative text, so only non-zero values are also checked with a
                // minus.
                if (d.units != 0)
                    QCOMPARE((Decimal{-d.units, d.scale}).toString(), QLatin1Char('-') + written);
            }
        }
    }

    // The capitals as the receipts have always written them: three fixed strings and a few
    // replacements, done literally, against the arithmetic of moneyToChinese. The two agree on
    // every amount, except that the replacements wrote 万 after 亿 for an empty 万 group
    // (壹亿万元整, 壹亿万零伍元整); there the old form was wrong and the mended one is expected.
    void chineseCapitalsAsOfOld()
    {
        QRandomGenerator random(20260103);
        int mended = 0;
        // Sixty thousand random amounts are checked against the arithmetic version.
        for (int n = 0; n < 60000; ++n) {
            // up to 18 digits of cents, half of them zeros, so that runs of zeros fall everywhere
            const int length = 1 + int(random.bounded(18));
            qint64 cents = 0;
            for (int i = 0; i < length; ++i)
                cents = cents * 10 + (random.bounded(2) ? 0 : 1 + int(random.bounded(9)));
            // One amount in eight is negative.
            const double amount = (random.bounded(8) == 0 ? -1 : 1) * double(cents) / 100.0;
            // An all-zero draw gives an empty text from the old form, which moneyToChinese must
            // then also return.
            const QString old = capitalsOfOld(amount, false);
            // Only texts containing 亿万 take the mended form; every other amount must match the old
            // form exactly.
            const QString expected = old.contains(QStringLiteral("亿万")) ? capitalsOfOld(amount, true) : old;
            mended += old != expected;
            QCOMPARE(moneyToChinese(amount), expected);
        }
        QVERIFY(mended > 100);   // the wrong old form was met, and mended
    }
};

VARNEK_TEST_MAIN(TestMoney)
#include "tst_money.moc"
