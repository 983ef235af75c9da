// The billed area as typed or read from a sheet: what is stored, and what a refusal says, by
// the column's width (checked against the site template's column on the server).
#include "sitefixture.h"
#include "testenv.h"

#include "property/realtyarea.h"

Q_DECLARE_METATYPE(RealtyArea::Fault)

namespace tst_realtyarea {
using RealtyArea::Fault;

class TestRealtyArea : public QObject
{
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("value");
        QTest::newRow("whole") << "90" << Fault::None << "90.00";
        QTest::newRow("grouped, blanks around") << " 1,234.5 " << Fault::None << "1234.50";
        QTest::newRow("full-width") << "１２３．４５" << Fault::None << "123.45";
        QTest::newRow("zeros beyond the cents") << "80.120" << Fault::None << "80.12";
        QTest::newRow("many zeros beyond the cents") << "80.1200000000000" << Fault::None << "80.12";
        QTest::newRow("smallest") << "0.01" << Fault::None << "0.01";
        QTest::newRow("largest") << "99999999.99" << Fault::None << "99999999.99";
        QTest::newRow("largest grouped") << "99,999,999.990" << Fault::None << "99999999.99";
        QTest::newRow("empty") << "  " << Fault::Empty << "";
        QTest::newRow("words") << "90平米" << Fault::NotNumber << "";
        QTest::newRow("decimal comma") << "12,5" << Fault::NotNumber << "";
        QTest::newRow("exponent without digits") << "e5" << Fault::NotNumber << "";
        QTest::newRow("zero") << "0" << Fault::NotPositive << "";
        QTest::newRow("negative") << "-5" << Fault::NotPositive << "";
        QTest::newRow("negative exponent form") << "-1e12" << Fault::NotPositive << "";
        QTest::newRow("zero exponent form") << "0.0E+9" << Fault::NotPositive << "";
        QTest::newRow("nine digits") << "100000000" << Fault::TooLarge << "";
        QTest::newRow("exponent") << "1e12" << Fault::TooLarge << "";
        QTest::newRow("exponent as a sheet shows it") << "1.23457E+11" << Fault::TooLarge << "";
        QTest::newRow("exponent of nine digits") << "1E8" << Fault::TooLarge << "";
        QTest::newRow("huge exponent") << "1e99999999999999999999" << Fault::TooLarge << "";
        QTest::newRow("twenty digits") << "12345678901234567890" << Fault::TooLarge << "";
        QTest::newRow("exponent that fits") << "8.5e1" << Fault::Exponent << "";
        QTest::newRow("largest with an exponent") << "9.999999999e7" << Fault::Exponent << "";
        QTest::newRow("small with an exponent") << "5E-1" << Fault::Exponent << "";
        // An area multiplies into every area fee: a third decimal is refused, never rounded.
        QTest::newRow("three decimals") << "80.125" << Fault::TooManyDecimals << "";
        QTest::newRow("half a hundredth") << "0.005" << Fault::TooManyDecimals << "";
        QTest::newRow("below a hundredth") << "0.004" << Fault::TooManyDecimals << "";
        QTest::newRow("three decimals, grouped") << "99,999,999.994" << Fault::TooManyDecimals << "";
        QTest::newRow("three decimals, full-width") << "８０．１２５" << Fault::TooManyDecimals << "";
        QTest::newRow("a third decimal after zeros") << "80.1200001" << Fault::TooManyDecimals << "";
        QTest::newRow("ten decimals") << "12.0000000001" << Fault::TooManyDecimals << "";
    }
    void read()
    {
        QFETCH(QString, typed);
        QFETCH(Fault, fault);
        QFETCH(QString, value);
        const RealtyArea::Area a = RealtyArea::read(typed);
        QCOMPARE(a.fault, fault);
        QCOMPARE(a.value, value);
    }

    // What the registration form says: the same words for the refusals it had, the truth for the
    // others.
    void formMessages()
    {
        QCOMPARE(RealtyArea::formMessage(Fault::Empty, ""), QStringLiteral("请输入面积！"));
        QCOMPARE(RealtyArea::formMessage(Fault::NotNumber, "abc"), QStringLiteral("面积“abc”不是数字，请改正！"));
        QCOMPARE(RealtyArea::formMessage(Fault::NotPositive, "0"), QStringLiteral("面积须大于0，请改正！"));
        QCOMPARE(RealtyArea::formMessage(Fault::TooLarge, "1e12"),
                 QStringLiteral("面积“1e12”太大，面积最大为99999999.99，请改正！"));
        QCOMPARE(RealtyArea::formMessage(Fault::Exponent, "8.5e1"),
                 QStringLiteral("面积“8.5e1”用了科学计数法，请写成普通的小数（如1234.5）！"));
        QCOMPARE(RealtyArea::formMessage(Fault::TooManyDecimals, "80.125"),
                 QStringLiteral("面积“80.125”多于两位小数（面积只到0.01平方米），请改正！"));
        QCOMPARE(RealtyArea::cellMark(Fault::TooManyDecimals), QStringLiteral("计费面积多于两位小数"));
        QCOMPARE(RealtyArea::formMessage(Fault::None, "90"), QString());
    }

    // The width is the column's: the largest area is stored, one hundredth more is not.
    void widthIsTheColumns()
    {
        SiteFixture site(QStringLiteral("ar"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QCOMPARE(site.value(QStringLiteral("SELECT NUMERIC_PRECISION - NUMERIC_SCALE FROM information_schema.COLUMNS "
                                           "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'realty' AND COLUMN_NAME = '计费面积'"))
                     .toInt(),
                 RealtyArea::wholeDigits);
        QVERIFY(site.insert(QStringLiteral("realtype"), {{"房产类型", "住宅"}, {"编码规则", "号"}, {"序号", 1}}));
        QVERIFY(site.exec(QStringLiteral("INSERT INTO realty (`房产编号`, `房产类型`, `楼层`, `计费面积`) VALUES ('1', '住宅', 1, ?)"),
                          {RealtyArea::largest()}));
        QCOMPARE(site.value(QStringLiteral("SELECT CAST(`计费面积` AS CHAR) FROM realty")).toString(), RealtyArea::largest());
        QVERIFY(!site.exec(QStringLiteral("INSERT INTO realty (`房产编号`, `房产类型`, `楼层`, `计费面积`) VALUES ('2', '住宅', 1, ?)"),
                           {QStringLiteral("100000000.00")}));
    }
};

} // namespace tst_realtyarea

VARNEK_TEST_MAIN(tst_realtyarea::TestRealtyArea)
#include "tst_realtyarea.moc"
