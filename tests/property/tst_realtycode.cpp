// The code rules shared by registration, customer change, the import and charging: sections at
// the site's separator, the section check, the floor, the address; and the property look-up.
#include "sitefixture.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "property/realtycode.h"
#include "property/realtylookup.h"

#include <QSqlQuery>

namespace tst_realtycode {
using namespace RealtyCode;

// The rule text always splits at "-", while a code splits at the site's separator. An empty
// separator counts as "-", and a longer separator such as "--" is matched whole.
class TestRealtyCode : public QObject
{
    Q_OBJECT
private slots:
    // Example: the rule 栋-单元-室 with the code 5-2-301-A shows only the first three sections, yet
    // passes and is stored whole. Passing needs as many non-empty sections as the rule has labels,
    // so 5--301 and 5-2- fail.
    void sections_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("passes");

        const QStringList three{"栋", "单元", "室"};
        QTest::newRow("three of three") << "栋-单元-室" << "-" << "5-2-301" << three << QStringList{"5", "2", "301"} << true;
        QTest::newRow("two of three") << "栋-单元-室" << "-" << "5-2" << three << QStringList{"5", "2"} << false;
        QTest::newRow("four of three, stored whole") << "栋-单元-室" << "-" << "5-2-301-A" << three
                                                     << QStringList{"5", "2", "301"} << true;
        QTest::newRow("empty second section") << "栋-单元-室" << "-" << "5--301" << three << QStringList{"5", "", "301"} << false;
        QTest::newRow("empty last section") << "栋-单元-室" << "-" << "5-2-" << three << QStringList{"5", "2", ""} << false;
        // An empty rule has one empty label. Any non-empty first section passes, so 1-2 shows only
        // "1"; an empty code fails.
        QTest::newRow("empty rule, any code") << "" << "-" << "X7" << QStringList{""} << QStringList{"X7"} << true;
        QTest::newRow("empty rule, code with separators") << "" << "-" << "1-2" << QStringList{""} << QStringList{"1"} << true;
        QTest::newRow("empty rule, empty code") << "" << "-" << "" << QStringList{""} << QStringList{""} << false;
        // A rule of five labels yields only its first four, so a code of four sections passes and
        // one of three fails.
        QTest::newRow("five labels: four checked") << "区-栋-单元-层-室" << "-" << "A-1-2-3"
                                                   << QStringList{"区", "栋", "单元", "层"} << QStringList{"A", "1", "2", "3"} << true;
        QTest::newRow("five labels: three sections") << "区-栋-单元-层-室" << "-" << "A-1-2"
                                                     << QStringList{"区", "栋", "单元", "层"} << QStringList{"A", "1", "2"} << false;
        QTest::newRow("site separator #") << "栋-单元-室" << "#" << "5#2#301" << three << QStringList{"5", "2", "301"} << true;
        // On a # site a code written with "-" is a single section and fails a three-section rule.
        // The separator match is case-sensitive, so "x" does not split AXB.
        QTest::newRow("# site, code with -") << "栋-单元-室" << "#" << "5-2-301" << three << QStringList{"5-2-301"} << false;
        QTest::newRow("empty separator counts as -") << "栋-单元-室" << "" << "5-2-301" << three << QStringList{"5", "2", "301"} << true;
        QTest::newRow("empty separator, no split per character") << "栋-单元-室" << "" << "521" << three << QStringList{"521"} << false;
        QTest::newRow("longer separator used whole") << "栋-单元-室" << "--" << "5--2--301" << three << QStringList{"5", "2", "301"} << true;
        QTest::newRow("case-sensitive separator") << "区-号" << "x" << "AXB" << QStringList{"区", "号"} << QStringList{"AXB"} << false;
    }
    void sections()
    {
        QFETCH(QString, rule);
        QFETCH(QString, separator);
        QFETCH(QString, code);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, shown);
        QFETCH(bool, passes);
        QCOMPARE(ruleLabels(rule), labels);
        QCOMPARE(sectionCount(rule), labels.size());
        QCOMPARE(shownSections(code, rule, separator), shown);
        QCOMPARE(satisfiesRule(code, rule, separator), passes);
    }

    // pos is the section's position in the code, counted from 1, and left is how many leading
    // characters of that section form the floor. For example, 5-2-1203 with pos 3 and left 2 reads
    // "12". A negative left, or one longer than the section, reads the whole section, and left 0
    // reads nothing, giving 0.
    void floor_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("floor");
        QTest::addColumn<bool>("valid");
        QTest::newRow("two leading digits") << "栋-单元-室" << "5-2-1203" << 3 << 2 << 12 << true;
        QTest::newRow("one leading digit") << "栋-单元-室" << "5-2-1203" << 3 << 1 << 1 << true;
        QTest::newRow("whole section (negative left)") << "栋-层" << "5-7" << 2 << -1 << 7 << true;
        QTest::newRow("left beyond length") << "栋-层" << "5-7" << 2 << 5 << 7 << true;
        QTest::newRow("left 0 reads nothing") << "栋-单元-室" << "5-2-1203" << 3 << 0 << 0 << false;
        // A pos of 0, or one past the rule's sections, means the code holds no floor, and the
        // floor is 1. A section missing from the code, or beyond a shorter rule, gives 0.
        QTest::newRow("pos 0: no floor in the code") << "栋-单元-室" << "5-2-1203" << 0 << 2 << 1 << true;
        QTest::newRow("pos 5: no floor in the code") << "栋-单元-室" << "5-2-1203" << 5 << 2 << 1 << true;
        QTest::newRow("section missing in the code") << "栋-单元-室" << "5" << 2 << 2 << 0 << false;
        QTest::newRow("section beyond the rule") << "栋-单元" << "5-2-1203" << 3 << 2 << 0 << false;
        QTest::newRow("B1 is no floor") << "栋-单元-室" << "5-2-B1" << 3 << 2 << 0 << false;
        // "0301" with left 2 reads "03", giving 3. "0001" reads "00", giving 0, which floorIsValid
        // refuses; only the positive floors in these rows are valid.
        QTest::newRow("leading zero") << "栋-单元-室" << "5-2-0301" << 3 << 2 << 3 << true;
        QTest::newRow("ground zero refused") << "栋-单元-室" << "5-2-0001" << 3 << 2 << 0 << false;
    }
    void floor()
    {
        QFETCH(QString, rule);
        QFETCH(QString, code);
        QFETCH(int, pos);
        QFETCH(int, left);
        QFETCH(int, floor);
        QFETCH(bool, valid);
        // Every floor case uses the "-" separator; separators are covered in sections.
        const int got = floorFromCode(code, rule, QStringLiteral("-"), pos, left);
        QCOMPARE(got, floor);
        QCOMPARE(floorIsValid(got), valid);
    }

    void typedCodeAndAddress()
    {
        // normalizeTypedCode upper-cases the code and removes the whole prompt wherever it stands.
        // The prompt alone leaves a null string.
        QCOMPARE(normalizeTypedCode(QStringLiteral("a-1")), QStringLiteral("A-1"));
        QCOMPARE(normalizeTypedCode(QStringLiteral("请输入房产编号b-2")), QStringLiteral("B-2"));
        QCOMPARE(normalizeTypedCode(QStringLiteral("c-请输入房产编号3")), QStringLiteral("C-3"));
        QCOMPARE(normalizeTypedCode(QStringLiteral("请输入房产编号")), QString());
        // The prompt's characters in their order, whatever stands between them.
        QVERIFY(holdsPrompt(QStringLiteral("请输入房产1-1-301编号")));
        QVERIFY(holdsPrompt(QStringLiteral("请输入房1-2-201产编号")));
        QVERIFY(holdsPrompt(QStringLiteral("请输入房产编号")));
        QVERIFY(!holdsPrompt(QStringLiteral("房产1-1-301")));
        QVERIFY(!holdsPrompt(QStringLiteral("编号请输入房产")));
        QVERIFY(!holdsPrompt(QString()));
        // Full-width forms, as a Chinese input method types them, are the ASCII code.
        QCOMPARE(normalizeTypedCode(QStringLiteral("ａ－１０１")), QStringLiteral("A-101"));
        // typedCode turns the full-width digits and dash into ASCII but keeps 栋.
        QCOMPARE(typedCode(QStringLiteral("３栋－１")), QStringLiteral("3栋-1"));

        // addressText joins each section with its label: 5-2-301 gives 5栋2单元301室. A fourth section
        // is dropped, and a missing third section drops 室. An empty separator again counts as "-".
        QCOMPARE(addressText("5-2-301", "栋-单元-室", "-"), QStringLiteral("5栋2单元301室"));
        QCOMPARE(addressText("5#2#301", "栋-单元-室", "#"), QStringLiteral("5栋2单元301室"));
        QCOMPARE(addressText("5-2-301-9", "栋-单元-室", "-"), QStringLiteral("5栋2单元301室"));
        QCOMPARE(addressText("5-2", "栋-单元-室", "-"), QStringLiteral("5栋2单元"));
        QCOMPARE(addressText("5-2", "栋-单元-室", ""), QStringLiteral("5栋2单元"));
    }

    // The one rule of the code fields: the whole prompt goes wherever it stands, blanks around
    // go; what is left is a code or named as no code.
    void typedCodeRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        // The fault is kept as an int so it fits a data column; each row compares int(t.fault).
        const int none = int(CodeFault::None);
        QTest::newRow("code") << "3-2-1603" << "3-2-1603" << none << "";
        QTest::newRow("prompt before") << "请输入房产编号3-2-1603" << "3-2-1603" << none << "";
        QTest::newRow("prompt after") << "3-2-1603请输入房产编号" << "3-2-1603" << none << "";
        QTest::newRow("blanks and lower case") << " 请输入房产编号 a-1 " << "A-1" << none << "";
        // Empty input and blanks both give Empty, and PromptOnly comes only from the prompt alone.
        // Both have messages of their own, without the "，请改正！" suffix passed below.
        QTest::newRow("nothing") << "" << "" << int(CodeFault::Empty) << "房产编号为空，请输入房产编号！";
        QTest::newRow("blanks") << "  " << "" << int(CodeFault::Empty) << "房产编号为空，请输入房产编号！";
        QTest::newRow("the prompt alone") << "请输入房产编号" << "" << int(CodeFault::PromptOnly)
                                          << "房产编号为空：“请输入房产编号”是提示文字，不是房产编号。请输入房产编号！";
        // With HoldsPrompt or ControlCharacters the code stays as typed, and the message ends with
        // the given suffix. With no fault the message is empty.
        QTest::newRow("typed into the prompt") << "请输入房产1-1编号" << "请输入房产1-1编号" << int(CodeFault::HoldsPrompt)
                                               << "房产编号“请输入房产1-1编号”中夹着提示文字“请输入房产编号”，请改正！";
        QTest::newRow("a tab inside") << "1-\t1" << "1-\t1" << int(CodeFault::ControlCharacters)
                                      << "房产编号中有换行、制表符等控制字符，请改正！";
    }
    void typedCodeRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, code);
        QFETCH(int, fault);
        QFETCH(QString, message);
        const TypedCode t = readTypedCode(typed);
        QCOMPARE(t.code, code);
        QCOMPARE(int(t.fault), fault);
        QCOMPARE(codeFaultMessage(t, QStringLiteral("，请改正！")), message);
    }

    // found -> unknown (fields reset) -> found -> empty code (message kept)
    void lookup()
    {
        // The realtype row is inserted first, so the realty rows can use the 住宅 type.
        SiteFixture site(QStringLiteral("rc"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(site.insert("realtype", {{"房产类型", "住宅"}, {"编码规则", "栋-单元-室"}, {"序号", 1}}), qPrintable(site.error()));
        // The area is given as the text "89.55", which areaExact reproduces exactly.
        QVERIFY2(site.insert("realty", {{"房产编号", "A-1"}, {"房产类型", "住宅"}, {"楼层", 3}, {"计费面积", "89.55"}}),
                 qPrintable(site.error()));
        QVERIFY2(site.insert("customer", {{"房产编号", "A-1"}, {"客户姓名", "张三"}}), qPrintable(site.error()));
        QVERIFY2(site.insert("realty", {{"房产编号", "B-2"}, {"房产类型", "住宅"}, {"楼层", 12}, {"计费面积", "120.10"}}),
                 qPrintable(site.error()));

        // A lookup built with an empty code is invalid with no message, and its fields are at
        // their zero values.
        RealtyLookup fresh(this, QString());
        QVERIFY(fresh.invalid);
        QVERIFY(fresh.message.isEmpty());
        QVERIFY(fresh.code.isEmpty());
        QCOMPARE(fresh.floor, 0);
        QCOMPARE(fresh.area, 0.0);

        RealtyLookup r(this, QStringLiteral("A-1"));
        QVERIFY(!r.invalid);
        QCOMPARE(r.code, QStringLiteral("A-1"));
        QCOMPARE(r.realtyType, QStringLiteral("住宅"));
        QCOMPARE(r.customerName, QStringLiteral("张三"));
        QCOMPARE(r.floor, 3);
        // QCOMPARE on doubles is a fuzzy comparison; the exact text is checked through areaExact
        // on the next line.
        QCOMPARE(r.area, 89.55);
        QCOMPARE(r.areaExact.toString(), QStringLiteral("89.55"));

        // A failed look-up clears the code and every field, so nothing from A-1 is left over.
        r.load(QStringLiteral("Z-9"));
        QVERIFY(r.invalid);
        QCOMPARE(r.message, QStringLiteral("没有登记该房产编号"));
        QVERIFY(r.code.isEmpty());
        QVERIFY2(r.realtyType.isEmpty() && r.customerName.isEmpty() && r.floor == 0 && r.area == 0.0,
                 "a failed look-up must not leave the previous property's fields");

        r.load(QStringLiteral("Ａ－１"));   // typed in full-width forms: the ASCII code is found
        QVERIFY(!r.invalid);
        QCOMPARE(r.code, QStringLiteral("A-1"));

        // The code matches in another case and the stored B-2 comes back. Its customer name is
        // empty because no customer row was inserted for B-2.
        r.load(QStringLiteral("b-2"));   // found in another case; the stored code comes back
        QVERIFY(!r.invalid);
        QVERIFY(r.message.isEmpty());
        QCOMPARE(r.code, QStringLiteral("B-2"));
        QCOMPARE(r.customerName, QString());
        QCOMPARE(r.floor, 12);

        // Loading an empty code right after a failure keeps that failure's message instead of
        // clearing it.
        r.load(QStringLiteral("Z-9"));
        r.load(QString());
        QVERIFY(r.invalid);
        QCOMPARE(r.message, QStringLiteral("没有登记该房产编号"));

        // A failing query counts as not registered, with the fields reset.
        r.load(QStringLiteral("A-1"));
        QVERIFY(!r.invalid);
        // The customer table is renamed back before the assertions, so the site is restored even
        // if a check below fails.
        QVERIFY(site.exec(QStringLiteral("RENAME TABLE customer TO customer_gone")));
        r.load(QStringLiteral("A-1"));
        QVERIFY(site.exec(QStringLiteral("RENAME TABLE customer_gone TO customer")));
        QVERIFY(r.invalid);
        QCOMPARE(r.message, QStringLiteral("没有登记该房产编号"));
        QVERIFY(r.realtyType.isEmpty() && r.floor == 0 && r.area == 0.0);
    }
};

} // namespace tst_realtycode

VARNEK_TEST_MAIN(tst_realtycode::TestRealtyCode)
#include "tst_realtycode.moc"
