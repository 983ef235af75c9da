// Numbers and dates shown the way a spreadsheet shows them under a number format.
#include "testenv.h"
#include "platform/cellformat.h"

#include <QDate>

#include <cmath>

class TestCellFormat : public QObject
{
    Q_OBJECT
private slots:
    // Rows pin General at no more than 11 significant digits in fixed notation. A number whose
    // integer part needs 12 digits, or that is as small as 1E-10, is written in scientific form
    // with the mantissa's trailing zeros dropped.
    void general_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("integer") << 42.0 << "42";
        QTest::newRow("negative") << -7.5 << "-7.5";
        QTest::newRow("no trailing zeros") << 2.50 << "2.5";
        // 0.1 + 0.2 is the double 0.30000000000000004, and the cut to 11 significant digits
        // removes that binary noise.
        QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
        QTest::newRow("eleven digits") << 12345678901.0 << "12345678901";
        QTest::newRow("eleven significant") << 1.0 / 3.0 << "0.33333333333";
        QTest::newRow("rounded up") << 2.0 / 3.0 << "0.66666666667";
        // Rounding at the 11th significant digit turns 9.999999999999 into 10.000000000, and
        // dropping the zeros leaves "10".
        QTest::newRow("carry through nines") << 9.999999999999 << "10";
        QTest::newRow("small fraction") << 0.000123456789012 << "0.00012345678901";
        // 123456789012 has 12 integer digits, so it goes scientific: 1.23456789012 rounded at the
        // sixth significant digit gives 1.23457.
        QTest::newRow("12 digits scientific") << 123456789012.0 << "1.23457E+11";
        QTest::newRow("power of ten") << 1e11 << "1E+11";
        QTest::newRow("tiny") << 1e-10 << "1E-10";
        QTest::newRow("negative tiny") << -2.5e-12 << "-2.5E-12";
        QTest::newRow("phone-like") << 13800138000.0 << "13800138000";
    }
    void general()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(CellFormat::general(value), text);
    }

    // Each row gives a value, a format code and the exact text expected under that code with the
    // 1900 date system.
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << 1234.5 << "0" << "1235";
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, not the even neighbour.
        QTest::newRow("half away from zero") << 2.5 << "0" << "3";
        QTest::newRow("negative half") << -2.5 << "0" << "-3";
        // The double nearest 2.675 lies just below it, so "2.68" shows the rounding is not done on
        // the exact binary value.
        QTest::newRow("stored 2.675") << 2.675 << "0.00" << "2.68";
        QTest::newRow("fixed pads") << 3.0 << "0.00" << "3.00";
        QTest::newRow("below one") << 0.5 << "0.00" << "0.50";
        // '#' writes no digit for a zero integer part, so 0.5 loses its leading zero.
        QTest::newRow("hash drops zero") << 0.5 << "#.##" << ".5";
        QTest::newRow("hash fraction") << 2.1 << "0.##" << "2.1";
        QTest::newRow("thousands") << 1234567.891 << "#,##0.00" << "1,234,567.89";
        QTest::newRow("thousands small") << 12.0 << "#,##0" << "12";
        QTest::newRow("thousands zero") << 0.0 << "#,##0" << "0";
        QTest::newRow("thousands negative") << -1234.0 << "#,##0" << "-1,234";
        // Each comma after the last digit placeholder divides by 1000: 1234567 / 1000000 =
        // 1.234567, shown as 1.2 under "0.0".
        QTest::newRow("scaled by comma") << 1234567.0 << "0.0,," << "1.2";
        // '%' multiplies by 100: 12.5 rounds half away from zero to 13.
        QTest::newRow("percent") << 0.125 << "0%" << "13%";
        QTest::newRow("percent decimals") << 0.125 << "0.00%" << "12.50%";
        QTest::newRow("percent builtin 10") << 0.0375 << CellFormat::builtinCode(10) << "3.75%";
        QTest::newRow("scientific") << 12345.0 << "0.00E+00" << "1.23E+04";
        QTest::newRow("scientific small") << 0.00012 << "0.00E+00" << "1.20E-04";
        // 99999 is 9.9999E+04, and rounding the mantissa to two decimals gives 10.00, which
        // carries into 1.00E+05.
        QTest::newRow("scientific carry") << 99999.0 << "0.00E+00" << "1.00E+05";
        // With "##0" before the point, the exponent is a multiple of three: 12345 = 12.345E+3,
        // shown as 12.3E+3.
        QTest::newRow("engineering") << 12345.0 << "##0.0E+0" << "12.3E+3";
        QTest::newRow("literal suffix") << 12.5 << "0.00\"元\"" << "12.50元";
        QTest::newRow("escaped literal") << 5.0 << "0\\k" << "5k";
        QTest::newRow("currency tag") << 5.0 << "[$¥-804]#,##0.00" << "¥5.00";
        // "_)" leaves a space as wide as ')' and no ')' itself.
        QTest::newRow("padding underscore") << 5.0 << "0_)" << "5 ";
        // The colour tag writes nothing. The second section carries its own '-', so a negative
        // value is written without its sign there, as the parentheses row confirms.
        QTest::newRow("colour ignored") << -3.0 << "0;[Red]-0" << "-3";
        QTest::newRow("negative section") << -1234.0 << "#,##0;(#,##0)" << "(1,234)";
        // With three sections, the third is used for zero and here shows only its literal text.
        QTest::newRow("zero section") << 0.0 << "0.0;-0.0;\"-\"" << "-";
        // Digits fill the placeholders on both sides of the literal '-' from the right: 1234567
        // becomes 123-4567.
        QTest::newRow("digits into literals") << 1234567.0 << "000-0000" << "123-4567";
        QTest::newRow("zero padding") << 42.0 << "00000" << "00042";
        QTest::newRow("general keyword") << 3.5 << "General\"米\"" << "3.5米";
        QTest::newRow("text format shows general") << 12.0 << "@" << "12";
        // A fraction code is not rendered as a fraction; 0.5 comes out as General writes it.
        QTest::newRow("fraction falls back") << 0.5 << "# ?/?" << "0.5";
        QTest::newRow("empty code") << 7.25 << "" << "7.25";
        // the spreadsheet programs write codes of at most 255 characters; a longer one is not
        // applied (nor read again for every cell)
        QTest::newRow("longest code applied") << 7.0 << QString(255, QLatin1Char('0')) << QString(254, QLatin1Char('0')) + "7";
        QTest::newRow("longer code shown General") << 7.0 << QString(256, QLatin1Char('0')) << "7";
    }
    // Each code also read once and applied twice, as the readers do for the cells of a style.
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, code);
        QFETCH(QString, text);
        // The static call must agree with a Format parsed once from the same code.
        QCOMPARE(CellFormat::format(value, code), text);
        const CellFormat::Format once(code);
        QCOMPARE(once.format(value), text);
        // A second call catches any state the first call leaves in the parsed format.
        QCOMPARE(once.format(value), text);
    }

    void dates_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QString>("text");
        // 45356 is 2024-03-05 in the 1900 date system
        QTest::newRow("builtin date") << 45356.0 << CellFormat::builtinCode(14) << false << "2024/3/5";
        QTest::newRow("iso-like") << 45356.0 << "yyyy-mm-dd" << false << "2024-03-05";
        QTest::newRow("two-digit year") << 45356.0 << "yy/m/d" << false << "24/3/5";
        QTest::newRow("chinese") << 45356.0 << CellFormat::builtinCode(31) << false << "2024年3月5日";
        QTest::newRow("month name") << 45356.0 << "d-mmm-yy" << false << "5-Mar-24";
        QTest::newRow("weekday") << 45356.0 << "dddd" << false << "Tuesday";
        QTest::newRow("chinese weekday") << 45356.0 << "aaaa" << false << "星期二";
        // 0.75 of a day is 18 hours, so 45356.75 shows 18:00.
        QTest::newRow("date and time") << 45356.75 << CellFormat::builtinCode(22) << false << "2024/3/5 18:00";
        // 0.5 + 7/1440 is noon plus 7 minutes; "mm" right after "hh" means minutes, not the month.
        QTest::newRow("minutes not months") << 0.5 + 7.0 / 1440 << "hh:mm" << false << "12:07";
        // 125 seconds is 2 minutes 5 seconds; an "m" followed by ":ss" means minutes as well.
        QTest::newRow("minutes before seconds") << 125.0 / 86400 << "m:ss" << false << "2:05";
        QTest::newRow("am pm") << 0.75 << "h:mm AM/PM" << false << "6:00 PM";
        // 0.0001 of a day is about 8.6 seconds, so the hour is 0, which the 12-hour clock writes
        // as 12 AM.
        QTest::newRow("midnight twelve") << 0.0001 << "h AM/PM" << false << "12 AM";
        QTest::newRow("chinese am pm") << 0.25 << "上午/下午h\"时\"mm\"分\"" << false << "上午6时00分";
        // 0.99999999 of a day is 86399.999136 seconds, which rounds to 86400 and wraps to
        // 00:00:00.
        QTest::newRow("seconds round") << 0.99999999 << "hh:mm:ss" << false << "00:00:00";
        // 1.5 seconds under "ss.0" keeps a tenth: 01.5.
        QTest::newRow("subseconds") << 1.5 / 86400 << "ss.0" << false << "01.5";
        // "[h]" counts elapsed hours without wrapping at 24: 1.5 days is 36 hours.
        QTest::newRow("elapsed hours") << 1.5 << "[h]:mm" << false << "36:00";
        // The 1900 date system counts a 29 February 1900 as serial 60, so 59 and 61 land on the
        // days around it.
        QTest::newRow("leap bug day") << 60.0 << "yyyy-mm-dd" << false << "1900-02-29";
        QTest::newRow("before leap bug") << 59.0 << "yyyy-mm-dd" << false << "1900-02-28";
        QTest::newRow("after leap bug") << 61.0 << "yyyy-mm-dd" << false << "1900-03-01";
        // In the 1904 date system, serial 0 is the first day of 1904.
        QTest::newRow("1904 system") << 0.0 << "yyyy-mm-dd" << true << "1904-01-01";
        // A negative serial has no date and is written as a number.
        QTest::newRow("negative date stays a number") << -1.0 << "yyyy-mm-dd" << false << "-1";
        // A text section after the date section does not change how a number is shown.
        QTest::newRow("date with text section") << 45356.0 << "yyyy/m/d;@" << false << "2024/3/5";
    }
    void dates()
    {
        QFETCH(double, value);
        QFETCH(QString, code);
        QFETCH(bool, date1904);
        QFETCH(QString, text);
        QCOMPARE(CellFormat::format(value, code, date1904), text);
        const CellFormat::Format once(code);
        QCOMPARE(once.format(value, date1904), text);
        QCOMPARE(once.format(value, date1904), text);
    }

    // The number a cell shows, written plainly, for the imports that read numbers and dates:
    // rounded as shown, without grouping, currency or other text; nothing for what is not shown
    // as a plain number or date.
    void plain_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("plain");
        QTest::newRow("general") << 520.0 << "General" << "520";
        QTest::newRow("general noise") << 0.1 + 0.2 << "General" << "0.3";
        // The plain value keeps all 12 digits even though General would switch to scientific for
        // this number.
        QTest::newRow("general twelve digits") << 123456789012.0 << "General" << "123456789012";
        // Above the 1E+15 bound, the plain value is empty.
        QTest::newRow("general beyond 1E+15") << 1e20 << "General" << "";
        // Trailing zeros of a fixed code are dropped: 520.00 is given as 520.
        QTest::newRow("fixed decimals") << 520.0 << "0.00" << "520";
        QTest::newRow("rounded as shown") << 519.6 << "0" << "520";
        QTest::newRow("rounded to cents") << 2.675 << "0.00" << "2.68";
        QTest::newRow("thousands") << 1234.5 << "#,##0.00" << "1234.5";
        QTest::newRow("currency") << 100.5 << CellFormat::builtinCode(8) << "100.5";
        // The parentheses of the negative section become a leading minus sign.
        QTest::newRow("negative in parentheses") << -1234.5 << "#,##0.00;(#,##0.00)" << "-1234.5";
        QTest::newRow("padding") << 30.0 << "0.00_ " << "30";
        QTest::newRow("literal suffix") << 12.5 << "0.00\"元\"" << "12.5";
        // The four sections are positive, negative, zero ("-" with padding) and text. The zero
        // section's "-" still gives the plain value 0.
        const QString accounting = QStringLiteral("_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ");
        QTest::newRow("accounting") << -100.5 << accounting << "-100.5";
        QTest::newRow("accounting zero") << 0.0 << accounting << "0";
        QTest::newRow("text format") << 42.0 << "@" << "42";
        // Percent, scientific and comma-scaled codes show a number different from the value, so
        // they give nothing.
        QTest::newRow("percent") << 0.125 << "0.00%" << "";
        QTest::newRow("scientific") << 12345.0 << "0.00E+00" << "";
        QTest::newRow("scaled by comma") << 1234567.0 << "0.0,," << "";
        // Dates are written as yyyy-MM-dd whatever the code's own layout is.
        QTest::newRow("chinese date") << 45356.0 << CellFormat::builtinCode(31) << "2024-03-05";
        QTest::newRow("builtin date") << 45356.0 << CellFormat::builtinCode(14) << "2024-03-05";
        // A date with a time, a bare time, and serial 60 (a day that does not exist) give nothing.
        QTest::newRow("date and time") << 45356.75 << CellFormat::builtinCode(22) << "";
        QTest::newRow("time") << 0.5 << "h:mm" << "";
        QTest::newRow("leap bug day") << 60.0 << "yyyy-mm-dd" << "";
        QTest::newRow("first day") << 1.0 << "yyyy-mm-dd" << "1900-01-01";
        // Serial 2958465 is the last day of 9999 in the 1900 system.
        QTest::newRow("last day") << 2958465.0 << "yyyy-mm-dd" << "9999-12-31";
        // A date-only code drops the time part of 45356.75 and gives its day.
        QTest::newRow("day of a date and time shown as a date") << 45356.75 << "yyyy/m/d" << "2024-03-05";
    }
    // A workbook of the 1904 date system counts its days from 1904: its last day lies beyond
    // the year 9999.
    void plainDateOf1904Workbook()
    {
        const CellFormat::Format date(QStringLiteral("yyyy-mm-dd"));
        QCOMPARE(date.plain(0.0 + 1, true), QStringLiteral("1904-01-02"));
        // The two date systems are 1462 days apart, so 45356 - 1462 in the 1904 system is the same
        // day as 45356 in the 1900 system.
        QCOMPARE(date.plain(45356.0 - 1462, true), QStringLiteral("2024-03-05"));
        // The expected text comes from QDate rather than a literal, so plain must count and write
        // a year beyond 9999 as QDate does.
        QCOMPARE(date.plain(2958465.0, true), QDate(1904, 1, 1).addDays(2958465).toString(QStringLiteral("yyyy-MM-dd")));
    }
    void plain()
    {
        QFETCH(double, value);
        QFETCH(QString, code);
        QFETCH(QString, plain);
        QCOMPARE(CellFormat::Format(code).plain(value), plain);
    }

    // A decimal as a workbook stores it, shown under General without reading it as a double:
    // the same text and plain value as the double gives, or null where only the double can say.
    void generalOfDecimal_data()
    {
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("shown");   // null: left to the double
        QTest::newRow("integer") << "42" << "42";
        QTest::newRow("decimal") << "60.79" << "60.79";
        QTest::newRow("negative") << "-7.5" << "-7.5";
        QTest::newRow("zero") << "0" << "0";
        // A negative zero is written without its sign.
        QTest::newRow("negative zero") << "-0" << "0";
        QTest::newRow("zeros after the point") << "0.000" << "0";
        QTest::newRow("trailing zeros") << "2.50" << "2.5";
        QTest::newRow("whole with a point") << "12.00" << "12";
        QTest::newRow("leading zeros") << "007.5" << "7.5";
        QTest::newRow("fraction below one") << "0.5" << "0.5";
        QTest::newRow("fraction with leading zero dropped") << "00.25" << "0.25";
        QTest::newRow("eleven digits") << "12345678901" << "12345678901";
        QTest::newRow("eleven significant with a fraction") << "1234567.8901" << "1234567.8901";
        QTest::newRow("trailing integer zeros") << "12000000000" << "12000000000";
        // Twelve significant digits are left to the double because General would round or go
        // scientific there.
        QTest::newRow("twelve digits") << "123456789012" << QString();
        QTest::newRow("twelve significant") << "1.23456789012" << QString();
        QTest::newRow("small but shown") << "0.000000001" << "0.000000001";
        // A value below 1E-9 falls outside the range decided from the text.
        QTest::newRow("below 1E-9") << "0.0000000009" << QString();
        // Any shape other than an optional '-', digits, and optionally a point followed by digits
        // gives null.
        QTest::newRow("exponent") << "1E+3" << QString();
        QTest::newRow("point without digits") << "5." << QString();
        QTest::newRow("point first") << ".5" << QString();
        QTest::newRow("plus sign") << "+5" << QString();
        QTest::newRow("blank around") << " 5" << QString();
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("sign alone") << "-" << QString();
        QTest::newRow("text") << "abc" << QString();
        QTest::newRow("full-width digits") << "１２" << QString();
    }
    void generalOfDecimal()
    {
        QFETCH(QString, literal);
        QFETCH(QString, shown);
        const QString got = CellFormat::generalOfDecimal(literal);
        QCOMPARE(got, shown);
        // QCOMPARE treats an empty string and a null string alike, so nullness is checked
        // separately.
        QCOMPARE(got.isNull(), shown.isNull());
        if (!shown.isNull()) {
            // Where a text is given, it must match both paths that go through the double.
            QCOMPARE(CellFormat::general(literal.toDouble()), shown);
            QCOMPARE(CellFormat::Format().plain(literal.toDouble()), shown);
        }
    }
    // Decimals of every shape around the bounds: where a text is given, it is what the double
    // shows, as General and as the plain value.
    void generalOfDecimalAgreesWithTheDouble()
    {
        quint32 seed = 12345;
        // A fixed seed makes every run test the same 200000 literals.
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        int given = 0;
        for (int i = 0; i < 200000; ++i) {
            // One literal in four is negative.
            QString literal = next() % 4 == 0 ? QStringLiteral("-") : QString();
            const int intDigits = int(next() % 14);
            for (int k = 0; k < intDigits; ++k)
                literal += QLatin1Char(char('0' + (k == 0 && next() % 2 ? 0 : next() % 10)));
            // A literal with no integer digits gets "0", so it never starts with a point, which
            // would give null.
            if (intDigits == 0)
                literal += QLatin1Char('0');
            // Two literals in three get a fraction of 1 to 13 digits, one digit in three forced to
            // zero.
            if (next() % 3) {
                literal += QLatin1Char('.');
                const int fracDigits = 1 + int(next() % 13);
                for (int k = 0; k < fracDigits; ++k)
                    literal += QLatin1Char(char('0' + (next() % 3 == 0 ? 0 : next() % 10)));
            }
            const QString shown = CellFormat::generalOfDecimal(literal);
            if (shown.isNull())
                continue;
            ++given;
            const double value = literal.toDouble();
            if (shown != CellFormat::general(value) || shown != CellFormat::Format().plain(value))
                QFAIL(qPrintable(QStringLiteral("%1 gave %2, the double %3 and %4")
                                     .arg(literal, shown, CellFormat::general(value), CellFormat::Format().plain(value))));
        }
        // At least 50000 literals must give a text, so the comparison is never nearly empty.
        QVERIFY(given > 50000);
    }

    // A number's plain value under General: its 15 significant digits (those of its 15-digit
    // scientific text) written as a decimal, also for numbers of 16 and 17 digits, exact halves
    // at the 16th digit and numbers that were typed with a few digits, of either sign.
    void plainGivesFifteenDigits()
    {
        const CellFormat::Format general;
        auto check = [&general](double value) {
            // Values outside [1e-9, 1e15) are skipped, and so is NaN, since the condition is
            // negated.
            if (!(std::fabs(value) >= 1e-9 && std::fabs(value) < 1e15))
                return;
            // "-1.23450000000000e+02" -> "-123.45"
            const QString e = QString::number(value, 'e', 14);
            const int at = e.indexOf(QLatin1Char('e'));
            const bool negative = e.startsWith(QLatin1Char('-'));
            QString digits = e.left(at).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
            // The exponent plus one is the count of integer digits; "e+02" gives 3.
            const int point = e.mid(at + 1).toInt() + 1;   // digits before the point
            // Padding matters only when rounding carries into a new digit: 999999999999999.5 gives
            // 1.00000000000000e+15, point 16, and 15 digits padded to 16.
            digits = digits.leftJustified(point, QLatin1Char('0'));
            // When the point is zero or negative, zeros go after "0.": 0.000123 has point -3 and
            // becomes 0.000123 followed by zeros until they are trimmed.
            QString expected = point <= 0 ? QStringLiteral("0.") + QString(-point, QLatin1Char('0')) + digits
                                          : digits.left(point) + QLatin1Char('.') + digits.mid(point);
            // Zeros are trimmed only while a point remains, so an integer's trailing zeros stay.
            while (expected.contains(QLatin1Char('.')) && (expected.endsWith(QLatin1Char('0')) || expected.endsWith(QLatin1Char('.'))))
                expected.chop(1);
            if (negative)
                expected.prepend(QLatin1Char('-'));
            const QString plain = general.plain(value);
            if (plain != expected)
                QFAIL(qPrintable(QStringLiteral("%1 gave %2, not %3").arg(QString::number(value, 'g', 17), plain, expected)));
        };
        // These include halves at the 16th significant digit, such as 12345678901234.25, and
        // 17-digit doubles such as 0.30000000000000004.
        const double values[] = {0.1, 0.1 + 0.2, 1.0 / 3, 2.675, 1234.5, 60.79, 0.000123, 1e-9, 2e-9 / 3,
                                 12345678901234.25, 12345678901234.75, 99999999999999.95, 999999999999999.5,
                                 0.5, 83.270562160539953, 0.30000000000000004, 4503599627370495.5 / 8};
        for (double v : values) {
            check(v);
            check(-v);
        }
        quint64 seed = 987654321;
        auto next = [&seed] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
        for (int i = 0; i < 100000; ++i) {
            // numbers of 17 digits in the range, and decimals of a few digits
            check(double(next() >> 11) / double(1ull << 53) * std::pow(10.0, int(next() % 24) - 9));
            // An integer below 1e8 divided by 10^0 to 10^11 gives a decimal typed with a few
            // digits.
            check(double(qint64(next() % 100000000)) / std::pow(10.0, int(next() % 12)));
        }
    }

    // The number a cell stores, given where it is not the number the cell shows.
    void storedIfNotShown_data()
    {
        // An empty stored text means the plain text already gives the cell's number.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("stored");
        QTest::newRow("shown as stored") << 1234.5 << "1234.5" << "";
        QTest::newRow("rounded when shown") << 1234.5 << "1235" << "1234.5";
        QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3" << "";
        // Both texts read as the same double, but the plain text has more digits than the 15
        // significant digits of the stored "0.3", so the stored text is given.
        QTest::newRow("more digits than are stored") << 0.1 + 0.2 << "0.30000000000000004" << "0.3";
        // A 16-digit number is stored with 15 significant digits in exponent form.
        QTest::newRow("sixteen digits shown") << 1234567890123456.0 << "1234567890123456" << "1.23456789012346e+15";
        // A date's plain text is not a number, so the serial is given.
        QTest::newRow("a date") << 45356.0 << "2024-03-05" << "45356";
        QTest::newRow("a date with a time") << 45356.75 << "2024-03-05" << "45356.75";
        QTest::newRow("negative shown as stored") << -0.5 << "-0.5" << "";
        // Leading and trailing zeros alone do not make the shown number differ from the stored
        // one.
        QTest::newRow("shown with leading zeros") << 12.5 << "0012.50" << "";
        QTest::newRow("nothing shown") << 45356.0 << "" << "";
    }
    void storedIfNotShown()
    {
        QFETCH(double, value);
        QFETCH(QString, plain);
        QFETCH(QString, stored);
        QCOMPARE(CellFormat::storedIfNotShown(value, plain), stored);
    }

    void dateCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("isDate");
        QTest::newRow("general") << "General" << false;
        QTest::newRow("number") << "#,##0.00" << false;
        QTest::newRow("scientific") << "0.00E+00" << false;
        // Date letters inside quotes are literal text and do not make a date code.
        QTest::newRow("quoted letters") << "0\"days\"" << false;
        QTest::newRow("date") << "yyyy/m/d" << true;
        QTest::newRow("time") << "h:mm" << true;
        QTest::newRow("elapsed") << "[h]:mm:ss" << true;
        // A locale tag in brackets does not hide the date letters after it.
        QTest::newRow("locale tag") << "[$-804]yyyy\"年\"m\"月\"" << true;
        QTest::newRow("colour is not a date") << "[Red]0" << false;
        // A code longer than 255 characters is not read, so even 256 'y's do not make a date code.
        QTest::newRow("longer than a code may be") << QString(256, QLatin1Char('y')) << false;
    }
    void dateCodes()
    {
        QFETCH(QString, code);
        QFETCH(bool, isDate);
        QCOMPARE(CellFormat::isDateCode(code), isDate);
    }
};

VARNEK_TEST_MAIN(TestCellFormat)
#include "tst_cellformat.moc"
