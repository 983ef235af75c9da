// What property registration writes: the meter rows taken from the table, the checks before a
// save, the save in add, edit and delete mode on a seeded site (also when the connection dies or
// a lock cannot be had), what an edit keeps, and the business check guarding Edit and Delete.
#include "killpoint.h"
#include "seededsite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "connection/transactionrunner.h"
#include "property/realtyregistsave.h"

#include <QSqlQuery>

Q_DECLARE_METATYPE(QList<RealtyRegist::MeterRow>)

namespace tst_realtyregistsave {
using namespace RealtyRegist;

namespace {

MeterRow meterRow(const QString &kind, const QString &reading, const QString &date, const QVariant &balance = QVariant(),
                  const QString &location = QString())
{
    MeterRow r;
    r.kind = kind;
    r.location = location;
    r.reading = reading;
    r.date = date;
    r.hasBalance = balance.isValid();
    r.balance = balance.toString();
    return r;
}

// "kind|location|reading|date|balance cents or -"
QStringList describe(const QList<MeterWrite> &writes)
{
    QStringList out;
    for (const MeterWrite &w : writes)
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(w.kind, w.location)
                   .arg(w.reading)
                   .arg(w.date.toString(QStringLiteral("yyyy-MM-dd")),
                        w.writeBalance ? QString::number(w.balanceCents) : QStringLiteral("-"));
    return out;
}

// The input of a save with these table rows; the rows that loadMeters() read (registered) are
// also what the look-up loaded, as the screen keeps them for an edit.
SaveInput addInput(const QString &code, const QList<MeterRow> &meters)
{
    SaveInput in;
    in.mode = Add;
    in.code = code;
    in.type = Seed::flatType;
    in.rule = Seed::flatRule;
    in.separator = codeSeparator;
    in.realtyFields = {{"楼层", 8}, {"计费面积", "1,234.50"}, {"起费日期", QVariant(QVariant::String)},
                       {"登记员工", curUser}, {"银行代收", "关"}};
    in.customerFields = {{"客户姓名", "赵六"}, {"证件类型", "身份证"}, {"电话号码", "139"}};
    in.meters = meters;
    for (const MeterRow &m : meters)
        if (m.registered)
            in.loadedMeters << m;
    in.user = curUser;
    in.workDate = workDate;
    in.meterFeeMap = meterFeeMap;
    in.module = QStringLiteral("房产入住登记");
    return in;
}

QStringList allTables(SiteFixture &site)
{
    QStringList all;
    for (const char *t : {"realty", "customer", "meter", "meterbalance", "precharge", "log"})
        all << site.snapshot(QString::fromLatin1(t));
    return all;
}

} // namespace

class TestRealtyRegistSave : public QObject
{
    Q_OBJECT
private slots:
    void init() { TransactionRunner::statementHook() = nullptr; }
    void cleanup() { TransactionRunner::statementHook() = nullptr; }

    void meterRowsWritten_data()
    {
        QTest::addColumn<QList<MeterRow>>("rows");
        QTest::addColumn<QStringList>("written");
        const QString d = QStringLiteral("2026-02-01");
        QTest::newRow("kind and date only: meter, no reading, no balance")
            << QList<MeterRow>{meterRow("水表", "", d)} << QStringList{"水表||0|2026-02-01|-"};
        QTest::newRow("reading 0 and 1234567 with all digits")
            << QList<MeterRow>{meterRow("水表", "0", d), meterRow("电表", "1234567", d)}
            << QStringList{"水表||0|2026-02-01|-", "电表||1234567|2026-02-01|-"};
        QTest::newRow("grouped reading") << QList<MeterRow>{meterRow("电表", "1,234", d)} << QStringList{"电表||1234|2026-02-01|-"};
        QTest::newRow("balances 12.34 and 1,000")
            << QList<MeterRow>{meterRow("水表", "5", d, "12.34"), meterRow("电表", "5", d, "1,000")}
            << QStringList{"水表||5|2026-02-01|1234", "电表||5|2026-02-01|100000"};
        QTest::newRow("emptied balance cell writes 0") << QList<MeterRow>{meterRow("水表", "5", d, "")}
                                                       << QStringList{"水表||5|2026-02-01|0"};
        QTest::newRow("full-width balance") << QList<MeterRow>{meterRow("水表", "5", d, "５０．５")}
                                            << QStringList{"水表||5|2026-02-01|5050"};
        QTest::newRow("full-width readings, as an input method types them")
            << QList<MeterRow>{meterRow("水表", "５０", d), meterRow("电表", "１，２３４", d)}
            << QStringList{"水表||50|2026-02-01|-", "电表||1234|2026-02-01|-"};
        // Only a row left empty is passed over; blanks are nothing typed.
        MeterRow blanks = meterRow("  ", " ", "", QString(QLatin1String("  ")), QStringLiteral(" "));
        blanks.group = QStringLiteral("  ");
        QTest::newRow("empty rows passed over") << QList<MeterRow>{meterRow("", "", ""), blanks, meterRow("", "", "", "")}
                                                << QStringList();
        // A meter without an opening reading needs no date: it is stored alone, with its balance.
        QTest::newRow("kind without a reading or a date")
            << QList<MeterRow>{meterRow("水表", "", "", "5"), meterRow("电表", "0", "")}
            << QStringList{"水表||0||500", "电表||0||-"};
        QTest::newRow("table order kept") << QList<MeterRow>{meterRow("电表", "1", d, QVariant(), "B"), meterRow("水表", "2", d)}
                                          << QStringList{"电表|B|1|2026-02-01|-", "水表||2|2026-02-01|-"};
        MeterRow registered = meterRow("电表", "", "", QVariant(), "车库");
        registered.registered = true;
        QTest::newRow("a registered meter without opening reading is kept")
            << QList<MeterRow>{registered} << QStringList{"电表|车库|0||-"};
        QTest::newRow("one fee: the typed amount wins over an empty cell")
            << QList<MeterRow>{meterRow("水表", "1", d, "", "A"), meterRow("水表", "1", d, "20", "B")}
            << QStringList{"水表|A|1|2026-02-01|-", "水表|B|1|2026-02-01|2000"};
    }
    void meterRowsWritten()
    {
        QFETCH(QList<MeterRow>, rows);
        QFETCH(QStringList, written);
        const QMap<QString, QString> fees{{"水表", "水费"}, {"电表", "电费"}};
        QString error;
        QCOMPARE(describe(meterWrites(rows, fees, &error)), written);
        QVERIFY(error.isEmpty());
    }

    // A row with anything typed in it is written whole or refused, naming the row and what it
    // lacks: every column typed without a meter name, a reading without its date, a date that is
    // none; the rows after an empty one keep their numbers.
    void meterRowsRefused_data()
    {
        QTest::addColumn<QList<MeterRow>>("rows");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("fault");
        const QString d = QStringLiteral("2026-02-01");
        const QString noKind = QStringLiteral("第%1行填写了%2，但没有选择仪表名称：请选择仪表名称，或清空这一行，然后再保存！");
        const int none = int(MeterFault::NoKind);
        MeterRow group = meterRow("", "", "");
        group.group = QStringLiteral("A");
        QTest::newRow("安装位置 alone") << QList<MeterRow>{meterRow("", "", "", QVariant(), "楼道")} << noKind.arg(1).arg("安装位置") << none;
        QTest::newRow("抄表分组 alone") << QList<MeterRow>{group} << noKind.arg(1).arg("抄表分组") << none;
        QTest::newRow("抄表数字 alone") << QList<MeterRow>{meterRow("", "500", "")} << noKind.arg(1).arg("抄表数字") << none;
        QTest::newRow("起费日期 alone") << QList<MeterRow>{meterRow("", "", d)} << noKind.arg(1).arg("起费日期") << none;
        QTest::newRow("预存余额 alone") << QList<MeterRow>{meterRow("", "", "", "50")} << noKind.arg(1).arg("预存余额") << none;
        QTest::newRow("location, reading and balance, after an empty row")
            << QList<MeterRow>{meterRow("水表", "1", d), meterRow("", "", ""), meterRow("", "500", "", "50", "楼道")}
            << noKind.arg(3).arg("安装位置、抄表数字、预存余额") << none;
        QTest::newRow("a reading without its date")
            << QList<MeterRow>{meterRow("水表", "500", "", QVariant(), "楼道")}
            << "第1行“水表（楼道）”的抄表数字500没有起费日期（期初读数的日期），请填写后再保存！" << int(MeterFault::Date);
        MeterRow registered = meterRow("电表", "800", "", QVariant(), "车库");
        registered.registered = true;
        QTest::newRow("a reading typed into a registered meter without one")
            << QList<MeterRow>{registered} << "第1行“电表（车库）”的抄表数字800没有起费日期（期初读数的日期），请填写后再保存！"
            << int(MeterFault::Date);
        QTest::newRow("a date that is none") << QList<MeterRow>{meterRow("水表", "5", "2026-13-01")}
                                             << "第1行起费日期“2026-13-01”不是有效的日期（如2026-02-01），请改正后再保存！"
                                             << int(MeterFault::Date);
    }
    void meterRowsRefused()
    {
        QFETCH(QList<MeterRow>, rows);
        QFETCH(QString, message);
        QFETCH(int, fault);
        const QMap<QString, QString> fees{{"水表", "水费"}, {"电表", "电费"}};
        QString error;
        MeterFault why = MeterFault::None;
        QVERIFY(meterWrites(rows, fees, &error, &why).isEmpty());
        QCOMPARE(error, message);
        QCOMPARE(int(why), fault);
    }

    // A row with 安装位置 楼道, 抄表数字 500, 预存余额 50 and no meter name, where the type offers
    // none (its meter fee has no 费用性质, say): refused with why the list is empty, and nothing is
    // written. Given a name, every column of the row is stored.
    void meterRowWithoutNameNotDropped()
    {
        SeededSite site(QStringLiteral("rm"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MeterRow typed = meterRow("", "500", "", "50", "楼道");
        typed.group = QStringLiteral("B");
        SaveInput in = addInput("3-1-0801", {typed});
        const Check c = checkBeforeSave(in);
        QVERIFY(!c.ok);
        QVERIFY(c.focus == Focus::Meters);
        QCOMPARE(c.message, QStringLiteral("第1行填写了安装位置、抄表分组、抄表数字、预存余额，但没有选择仪表名称：请选择仪表名称，"
                                           "或清空这一行，然后再保存！\n")
                                + noMeterKindsText(Seed::flatType));
        QVERIFY(noMeterKindsText(Seed::flatType).contains(QStringLiteral("费用性质为“常规”")));
        const TxResult refused = save(in);
        QVERIFY(!refused.ok);
        for (const char *table : {"realty", "customer", "meter", "meterbalance", "precharge"})
            QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 房产编号='3-1-0801'").arg(table)).toInt(), 0);
        QCOMPARE(site.value("SELECT COUNT(*) FROM log").toInt(), 0);
        // Offered kinds: the refusal says no more than the row.
        in.meterKinds = QStringList{"水表", "电表"};
        QVERIFY(!checkBeforeSave(in).message.contains(QLatin1Char('\n')));

        in.meters[0].kind = QStringLiteral("水表");
        in.meters[0].date = QStringLiteral("2026-02-01");
        QVERIFY(checkBeforeSave(in).ok);
        const TxResult saved = save(in);
        QVERIFY2(saved.ok, qPrintable(saved.message));
        QCOMPARE(site.rows("SELECT 仪表名称,安装位置,抄表分组 FROM meter WHERE 房产编号='3-1-0801'"), QStringList{"水表|楼道|B"});
        QCOMPARE(site.rows("SELECT 安装位置,抄表日期,表显数字 FROM meterbalance WHERE 房产编号='3-1-0801'"),
                 QStringList{"楼道|2026-02-01|500"});
        QCOMPARE(site.rows("SELECT 费用名称,余额 FROM precharge WHERE 房产编号='3-1-0801'"), QStringList{"水费|5000"});
    }

    void checksBeforeSave()
    {
        SeededSite site(QStringLiteral("rc"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        SaveInput in = addInput("3-1-0801", {});
        QVERIFY(checkBeforeSave(in).ok);

        SaveInput registered = in;
        registered.exists = true;
        QCOMPARE(checkBeforeSave(registered).message, QStringLiteral("已经有此房产编号，不能增加保存！"));

        // Each refusal of the area says what is wrong with it.
        const QList<QPair<QString, QString>> areas{{"0", "面积须大于0，请改正！"},
                                                   {"-5", "面积须大于0，请改正！"},
                                                   {"abc", "面积“abc”不是数字，请改正！"},
                                                   {"12,5", "面积“12,5”不是数字，请改正！"},
                                                   {"", "请输入面积！"},
                                                   {"1e12", "面积“1e12”太大，面积最大为99999999.99，请改正！"},
                                                   {"123456789", "面积“123456789”太大，面积最大为99999999.99，请改正！"},
                                                   {"8.5e1", "面积“8.5e1”用了科学计数法，请写成普通的小数（如1234.5）！"},
                                                   {"80.125", "面积“80.125”多于两位小数（面积只到0.01平方米），请改正！"},
                                                   {"0.005", "面积“0.005”多于两位小数（面积只到0.01平方米），请改正！"}};
        for (const auto &area : areas) {
            SaveInput a = in;
            a.realtyFields[1].second = area.first;
            const Check c = checkBeforeSave(a);
            QCOMPARE(c.message, area.second);
            QVERIFY(c.focus == Focus::Area);
        }
        // Digits and separators as every typed number reads them.
        for (const QString &area : {QStringLiteral("1,234.5"), QStringLiteral("１２３．５"), QStringLiteral("80.120")}) {
            SaveInput a = in;
            a.realtyFields[1].second = area;
            QVERIFY2(checkBeforeSave(a).ok, qPrintable(checkBeforeSave(a).message));
        }
        // Zeros beyond the cents, however many, are the area they follow, checked and stored.
        SaveInput zeros = addInput("3-1-0809", {});
        zeros.realtyFields[1].second = QStringLiteral("80.1200000000000");
        QVERIFY(checkBeforeSave(zeros).ok);
        const TxResult zerosSaved = save(zeros);
        QVERIFY2(zerosSaved.ok, qPrintable(zerosSaved.message));
        QCOMPARE(site.value("SELECT CAST(计费面积 AS CHAR) FROM realty WHERE 房产编号='3-1-0809'").toString(), QStringLiteral("80.12"));
        SaveInput floor = in;
        floor.realtyFields[0].second = 0;   // a section such as B1 gives floor 0
        QVERIFY(checkBeforeSave(floor).focus == Focus::Floor);

        SaveInput shortCode = in;
        shortCode.code = QStringLiteral("3-1");
        QCOMPARE(checkBeforeSave(shortCode).message, QStringLiteral("房产编号不符合规则，请改正后再试保存！"));

        // A pasted line feed, tab or NUL is refused in a new code; a stored one can still be edited.
        for (const QString &code : {QStringLiteral("3-1-\n0801"), QStringLiteral("3-1\t-0801"),
                                    QStringLiteral("3-1-08") + QChar(0) + QStringLiteral("01")}) {
            SaveInput pasted = in;
            pasted.code = code;
            const Check c = checkBeforeSave(pasted);
            QCOMPARE(c.message, QStringLiteral("房产编号中有换行、制表符等控制字符，请改正后再试保存！"));
            QVERIFY(c.focus == Focus::Code);
            pasted.mode = Edit;
            pasted.exists = true;
            QVERIFY(checkBeforeSave(pasted).ok);
        }

        // The prompt with a code typed into it is never a new property's code.
        for (const QString &code : {QStringLiteral("请输入房产3-1-0801编号"), QStringLiteral("请输入房3-1-0801产编号"),
                                    QStringLiteral("3-1-0801请输入房产编号X")}) {
            SaveInput prompted = in;
            prompted.code = code;
            const Check c = checkBeforeSave(prompted);
            QCOMPARE(c.message, QStringLiteral("房产编号“%1”中夹着提示文字“请输入房产编号”，请改正后再试保存！").arg(code));
            QVERIFY(c.focus == Focus::Code);
        }

        SaveInput twoBalances = in;
        twoBalances.meters = {meterRow("水表", "1", "2026-02-01", "10", "A"), meterRow("水表", "1", "2026-02-01", "20", "B")};
        const Check c = checkBeforeSave(twoBalances);
        QVERIFY(!c.ok);
        QVERIFY2(c.message.contains(QStringLiteral("水费")), qPrintable(c.message));

        // A typed balance that is no amount, or a reading that is no reading, is refused naming
        // its row: never written as 0, never dropped with its meter.
        const QString d = QStringLiteral("2026-02-01");
        struct Typed { QList<MeterRow> meters; QString message; };
        QList<Typed> typedCases;
        for (const QString &text : {QStringLiteral("50元"), QStringLiteral("¥50"), QStringLiteral("1e3"), QStringLiteral("五十"),
                                    QStringLiteral("50,5"), QStringLiteral("50，00")})
            typedCases << Typed{{meterRow("水表", "1", d, "10"), meterRow("电表", "1", d, text)},
                                QStringLiteral("第2行预存余额不是金额：“%1”").arg(text)};
        // Money is counted in cents: a third decimal is refused, not rounded to 10051 cents.
        for (const QString &text : {QStringLiteral("100.505"), QStringLiteral("１００．５０５"), QStringLiteral("0.001")})
            typedCases << Typed{{meterRow("水表", "1", d, "10"), meterRow("电表", "1", d, text)},
                                QStringLiteral("第2行预存余额多于两位小数（金额只到分）：“%1”").arg(text)};
        for (const QString &text : {QStringLiteral("abc"), QStringLiteral("-1"), QStringLiteral("５０度"), QStringLiteral("1e3"),
                                    QStringLiteral("12.5"), QStringLiteral("12,5")})
            typedCases << Typed{{meterRow("水表", "1", d), meterRow("", "", ""), meterRow("电表", text, d)},
                                QStringLiteral("第3行抄表数字不是有效的读数：“%1”").arg(text)};
        for (const Typed &t : typedCases) {
            SaveInput typed = in;
            typed.meters = t.meters;
            const Check check = checkBeforeSave(typed);
            QVERIFY(!check.ok);
            QCOMPARE(check.message, t.message);
            QVERIFY(check.focus == Focus::Meters);
            const TxResult saved = save(typed);
            QVERIFY(!saved.ok);
            QCOMPARE(saved.message, check.message);
        }
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty WHERE 房产编号='3-1-0801'").toInt(), 0);

        SaveInput deletion = in;
        deletion.mode = Delete;
        deletion.realtyFields.clear();
        QVERIFY(checkBeforeSave(deletion).ok);
    }

    void addWritesEveryRow()
    {
        SeededSite site(QStringLiteral("ra"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QString d = QStringLiteral("2026-02-01");
        const TxResult r = save(addInput("3-1-0801", {meterRow("水表", "1234567", d, "12.34"), meterRow("", "", ""),
                                                      meterRow("电表", "0", d, "1,000")}));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(site.rows("SELECT 房产类型,楼层,CAST(计费面积 AS CHAR),IFNULL(起费日期,'null'),登记日期 FROM realty WHERE 房产编号='3-1-0801'"),
                 QStringList{"住宅|8|1234.50|null|2026-03-15"});
        QCOMPARE(site.rows("SELECT 客户姓名,证件类型 FROM customer WHERE 房产编号='3-1-0801'"), QStringList{"赵六|身份证"});
        QCOMPARE(site.rows("SELECT 仪表名称,安装位置,IFNULL(抄表分组,'null') FROM meter WHERE 房产编号='3-1-0801' ORDER BY 仪表名称"),
                 QStringList({"水表||", "电表||"}));
        QCOMPARE(site.rows("SELECT 仪表名称,抄表日期,表显数字,抄表员工,抄表方式,收取日期,流水号 FROM meterbalance WHERE 房产编号='3-1-0801'"),
                 QStringList{"水表|2026-02-01|1234567|测试员|登记|2026-02-01|0"});
        QCOMPARE(site.rows("SELECT 费用名称,收取日期,流水号,收取金额,扣费金额,余额 FROM precharge WHERE 房产编号='3-1-0801' ORDER BY 费用名称"),
                 QStringList({"水费|2026-03-15|0|1234|0|1234", "电费|2026-03-15|0|100000|0|100000"}));
        QCOMPARE(site.rows("SELECT 用户,模块,描述 FROM log"), QStringList{"测试员|房产入住登记|增加3-1-0801"});
    }

    // The edit rewrites what the screen shows and keeps what it does not: a meter without an
    // opening reading, the fee-less opening balance of the import, later prepayments.
    void editKeepsWhatTheScreenNeverShowed()
    {
        SeededSite site(QStringLiteral("re"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QString code = Seed::flatWithMeters;
        QVERIFY(site.insert("meter", {{"房产编号", code}, {"仪表名称", "电表"}, {"安装位置", "车库"}, {"启用", ""}, {"排序编号", "07"}}));
        QVERIFY(site.insert("precharge", {{"房产编号", code}, {"费用名称", ""}, {"收取日期", "2025-12-01"}, {"流水号", 0},
                                          {"收取金额", 700}, {"余额", 700}}));
        QVERIFY(site.insert("precharge", {{"房产编号", code}, {"费用名称", "水费"}, {"收取日期", "2026-01-05"}, {"流水号", 3},
                                          {"收取金额", 2000}, {"余额", 7000}}));

        QList<MeterRow> rows;
        QSqlError error;
        QVERIFY(loadMeters(code, meterFeeMap, &rows, &error));
        QStringList shown;
        for (const MeterRow &m : rows)
            shown << QStringLiteral("%1|%2|%3|%4|%5").arg(m.kind, m.location, m.reading, m.date,
                                                          m.hasBalance ? m.balance : QStringLiteral("-"));
        // reverse order of kind, location; the balance of 水费 in the first (only) 水表 row
        QCOMPARE(shown, QStringList({"电表|车库|||-", "电表||2000|2025-12-31|-", "水表||100|2025-12-31|50.00"}));

        SaveInput in = addInput(code, rows);
        in.mode = Edit;
        in.realtyFields = {{"楼层", 3}, {"计费面积", "90"}, {"起费日期", "2026-01-01"}, {"登记员工", curUser}, {"银行代收", "关"}};
        in.meters[2].balance = QStringLiteral("60");
        workDate = QDate(2026, 3, 20);
        in.workDate = workDate;
        const TxResult r = save(in);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(site.rows("SELECT 仪表名称,安装位置,启用,IFNULL(排序编号,'null') FROM meter WHERE 房产编号=? ORDER BY 仪表名称,安装位置", {code}),
                 QStringList({"水表||Y|null", "电表||Y|null", "电表|车库||07"}));
        QCOMPARE(site.rows("SELECT 仪表名称,表显数字 FROM meterbalance WHERE 房产编号=? ORDER BY 仪表名称", {code}),
                 QStringList({"水表|100", "电表|2000"}));
        QCOMPARE(site.rows("SELECT 费用名称,收取日期,流水号,余额 FROM precharge WHERE 房产编号=? ORDER BY 费用名称,收取日期", {code}),
                 QStringList({"|2025-12-01|0|700", "水费|2026-01-05|3|7000", "水费|2026-03-20|0|6000"}));
        QCOMPARE(site.rows("SELECT CAST(计费面积 AS CHAR),登记日期 FROM realty WHERE 房产编号=?", {code}), QStringList{"90.00|2026-03-20"});
        QCOMPARE(site.rows("SELECT 客户姓名 FROM customer WHERE 房产编号=?", {code}), QStringList{"赵六"});
        QCOMPARE(site.rows("SELECT 描述 FROM log"), QStringList{"修改1-1-0301"});
    }

    // The meter import gave 水费 a second opening balance that the screen never shows (it
    // shows the first): an edit without a change replaces the one it shows and keeps the
    // other, so the opening balances still add up to 80.00.
    void editKeepsAnOpeningBalanceItNeverShowed()
    {
        SeededSite site(QStringLiteral("rv"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QString code = Seed::flatWithMeters;
        QVERIFY(site.insert("precharge", {{"房产编号", code}, {"费用名称", "水费"}, {"收取日期", "2026-02-28"}, {"流水号", 0},
                                          {"收取金额", 3000}, {"余额", 3000}}));
        QList<MeterRow> rows;
        QSqlError error;
        QVERIFY(loadMeters(code, meterFeeMap, &rows, &error));
        SaveInput in = addInput(code, rows);
        in.mode = Edit;
        workDate = QDate(2026, 3, 20);
        in.workDate = workDate;
        const TxResult r = save(in);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(site.rows("SELECT 费用名称,收取日期,流水号,余额 FROM precharge WHERE 房产编号=? ORDER BY 收取日期", {code}),
                 QStringList({"水费|2026-02-28|0|3000", "水费|2026-03-20|0|5000"}));
    }

    // Another desk (a second connection) changed or removed the opening balance the screen
    // showed, or added, changed or removed one of the property's meters after the look-up: the
    // edit, which deletes and re-creates them from its table, is refused naming the fee or the
    // meter, and the other desk's change stays.
    void editRefusedWhenWhatItShowedChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("named");
        QTest::newRow("balance changed") << "UPDATE precharge SET 余额=4000, 收取金额=4000 WHERE 房产编号=? AND 流水号=0"
                                         << "“水费”的期初预存余额在读取之后已被修改或删除";
        QTest::newRow("balance removed") << "DELETE FROM precharge WHERE 房产编号=? AND 流水号=0"
                                         << "“水费”的期初预存余额在读取之后已被修改或删除";
        QTest::newRow("meter added") << "INSERT INTO meter (房产编号,仪表名称,安装位置) VALUES (?,'电表','车库')"
                                     << "的仪表“电表（车库）”在读取之后由其他操作新增";
        QTest::newRow("reading group changed") << "UPDATE meter SET 抄表分组='二组' WHERE 房产编号=? AND 仪表名称='水表'"
                                               << "的仪表“水表”在读取之后已被修改";
        QTest::newRow("switched off") << "UPDATE meter SET 启用='' WHERE 房产编号=? AND 仪表名称='电表'"
                                      << "的仪表“电表”在读取之后已被修改";
        QTest::newRow("opening reading changed")
            << "UPDATE meterbalance SET 表显数字=150 WHERE 房产编号=? AND 仪表名称='水表' AND 抄表方式='登记'"
            << "的仪表“水表”在读取之后已被修改";
        QTest::newRow("later opening reading")
            << "INSERT INTO meterbalance (房产编号,仪表名称,安装位置,抄表日期,表显数字,抄表方式,收取日期,流水号) "
               "VALUES (?,'电表','','2026-01-31',2100,'登记','2026-01-31',0)"
            << "的仪表“电表”在读取之后已被修改";
        QTest::newRow("meter removed") << "DELETE FROM meter WHERE 房产编号=? AND 仪表名称='电表'"
                                       << "的仪表“电表”在读取之后已被删除";
    }
    void editRefusedWhenWhatItShowedChanged()
    {
        QFETCH(QString, change);
        QFETCH(QString, named);
        SeededSite site(QStringLiteral("rm"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QString code = Seed::flatWithMeters;
        QList<MeterRow> rows;
        QSqlError error;
        QVERIFY(loadMeters(code, meterFeeMap, &rows, &error));
        QVERIFY(site.exec(change, {code}));
        const QStringList before = allTables(site);
        SaveInput in = addInput(code, rows);
        in.mode = Edit;
        const TxResult r = save(in);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.startsWith(QStringLiteral("房产1-1-0301") + named) && r.message.endsWith(QStringLiteral("本次没有保存。")),
                 qPrintable(r.message));
        QCOMPARE(allTables(site), before);

        // Looked up again, the edit saves and keeps the meters as the other desk left them (no
        // group is stored as the empty text).
        auto meterRows = [&] {
            return site.rows("SELECT 仪表名称, 安装位置, IFNULL(抄表分组, ''), 启用, IFNULL(排序编号, '') FROM meter "
                             "WHERE 房产编号=? ORDER BY 仪表名称, 安装位置", {code});
        };
        const QStringList meters = meterRows();
        QVERIFY(loadMeters(code, meterFeeMap, &rows, &error));
        in = addInput(code, rows);
        in.mode = Edit;
        const TxResult again = save(in);
        QVERIFY2(again.ok, qPrintable(again.message));
        QCOMPARE(meterRows(), meters);
    }

    // Once the edit has read the meters, another desk's change of one of them waits for the save
    // (here it gives up after a second): the edit never writes back over a change it did not see.
    // (A new meter waits anyway, for the property's row that the edit locked first.)
    void meterFromAnotherDeskWaitsForTheEdit()
    {
        SeededSite site(QStringLiteral("rq"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY(site.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        const QString code = Seed::flatWithMeters;
        QList<MeterRow> rows;
        QSqlError error;
        QVERIFY(loadMeters(code, meterFeeMap, &rows, &error));
        SaveInput in = addInput(code, rows);
        in.mode = Edit;
        bool waited = false;
        TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &) {
            // 0 the property's guard row, 1 the property, 2 its businesses, 3 its readings (none
            // found, so none locked), 4 its meters found, 5 locked by key, 6 their opening readings
            // found: tried right after the meters were locked
            if (k == 6)
                waited = !site.exec(QStringLiteral("UPDATE meter SET 抄表分组='二组' WHERE 房产编号=? AND 仪表名称='水表'"), {code})
                         && site.error().contains(QStringLiteral("Lock wait timeout"));
        };
        const TxResult r = save(in);
        TransactionRunner::statementHook() = nullptr;
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY2(waited, qPrintable(site.error()));
        QCOMPARE(site.rows("SELECT 仪表名称, 抄表分组 FROM meter WHERE 房产编号=? ORDER BY 仪表名称", {code}),
                 QStringList({"水表|", "电表|"}));
    }

    void refusedSavesChangeNothing()
    {
        SeededSite site(QStringLiteral("rd"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QStringList before = allTables(site);
        const QString d = QStringLiteral("2026-02-01");

        SaveInput dup = addInput("3-1-0801", {meterRow("水表", "1", d), meterRow("水表", "2", d)});
        TxResult r = save(dup);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, duplicateMeterMessage());
        QCOMPARE(allTables(site), before);

        SaveInput twoBalances = addInput("3-1-0801", {meterRow("水表", "1", d, "10", "A"), meterRow("水表", "1", d, "20", "B")});
        r = save(twoBalances);
        QVERIFY(!r.ok);
        QVERIFY(r.message.contains(QStringLiteral("水费")));
        QCOMPARE(allTables(site), before);

        // An edit whose new meter repeats another row: the deletes before it are undone too.
        QList<MeterRow> rows;
        QSqlError error;
        QVERIFY(loadMeters(Seed::flatWithMeters, meterFeeMap, &rows, &error));
        SaveInput edit = addInput(Seed::flatWithMeters, rows << meterRow("水表", "3", d));
        edit.mode = Edit;
        r = save(edit);
        QCOMPARE(r.message, duplicateMeterMessage());
        QCOMPARE(allTables(site), before);

        // An ordinary failure is recorded, the run goes on and everything is rolled back.
        SaveInput tooLong = addInput("3-1-0801", {meterRow("水表", "1", d)});
        tooLong.customerFields = {{"客户姓名", "一二三四五六七八"}};
        r = save(tooLong);
        QVERIFY(!r.ok);
        QVERIFY(!r.message.isEmpty());
        QCOMPARE(allTables(site), before);
    }

    // The save runs on after an ordinary failure; the rows that refer to a row that was not
    // written fail after it. The message names the field at fault, not the foreign key that
    // failed last.
    void runOnNamesTheFieldAtFault_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("checked");   // what the check before the save says (empty: passed)
        QTest::addColumn<QString>("message");
        QTest::newRow("area too large") << "123456789012" << "" << "面积“123456789012”太大，面积最大为99999999.99，请改正！"
                                        << "【失败】“计费面积”数据超出取值范围。";
        QTest::newRow("group too long") << "90" << "一二三四五六七八九十一" << "" << "【失败】“抄表分组”数据太长，超过了允许的长度。";
    }
    void runOnNamesTheFieldAtFault()
    {
        QFETCH(QString, area);
        QFETCH(QString, group);
        QFETCH(QString, checked);
        QFETCH(QString, message);
        SeededSite site(QStringLiteral("rf"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QStringList before = allTables(site);
        const QString d = QStringLiteral("2026-02-01");
        MeterRow meter = meterRow("水表", "5", d, "10");
        meter.group = group;
        SaveInput in = addInput("3-1-0802", {meter});
        in.realtyFields = {{"楼层", 8}, {"计费面积", area}, {"登记员工", curUser}, {"银行代收", "关"}};
        QCOMPARE(checkBeforeSave(in).message, checked);
        // Saved all the same, the server refuses it, and the message names the field.
        const TxResult r = save(in);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, message);
        QCOMPARE(allTables(site), before);
    }

    void deleteRemovesEverything()
    {
        SeededSite site(QStringLiteral("rx"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        SaveInput in = addInput(Seed::flatWithMeters, {});
        in.mode = Delete;
        const TxResult r = save(in);
        QVERIFY2(r.ok, qPrintable(r.message));
        for (const char *t : {"realty", "customer", "meter", "meterbalance", "precharge"})
            QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 房产编号=?").arg(QLatin1String(t)),
                                {Seed::flatWithMeters}).toInt(), 0);
        QCOMPARE(site.rows("SELECT 描述 FROM log"), QStringList{"删除1-1-0301"});
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty").toInt(), 3);
    }

    void killedConnectionWritesNothing_data()
    {
        QTest::addColumn<int>("at");
        for (int k : {0, 3, 5, 8})
            QTest::addRow("before statement %d", k) << k;
    }
    void killedConnectionWritesNothing()
    {
        QFETCH(int, at);
        SeededSite site(QStringLiteral("rk"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QStringList before = allTables(site);
        QList<MeterRow> rows;
        QSqlError error;
        QVERIFY(loadMeters(Seed::flatWithMeters, meterFeeMap, &rows, &error));
        SaveInput in = addInput(Seed::flatWithMeters, rows);
        in.mode = Edit;
        QSqlQuery idq(QStringLiteral("SELECT CONNECTION_ID()"));
        QVERIFY(idq.next());
        const qint64 session = idq.value(0).toLongLong();
        TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &) {
            if (k == at)
                site.exec(QStringLiteral("KILL CONNECTION %1").arg(session));
        };
        const TxResult r = save(in);
        TransactionRunner::statementHook() = nullptr;
        QVERIFY(!r.ok);
        QVERIFY2(r.kind == SqlErrorKind::ConnectionLost, qPrintable(sqlErrorKindName(r.kind) + QLatin1Char(' ') + r.message));
        QVERIFY(site.reopenDefault());
        QCOMPARE(allTables(site), before);
    }

    // The answer to the save's COMMIT lost: the result says that the outcome is not known.
    void lostCommitAnswer_data() { LostCommitAnswer::addRows(); }
    void lostCommitAnswer()
    {
        QFETCH(bool, committed);
        SeededSite site(QStringLiteral("rc"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QStringList before = allTables(site);
        TxResult r;
        {
            LostCommitAnswer lose(committed);
            r = save(addInput("3-1-0801", {}));
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY(!r.ok && r.outcomeUnknown);
        QCOMPARE(r.message, txUnknownOutcomeMessage());
        QVERIFY(site.reopenDefault());
        QCOMPARE(allTables(site) != before, committed);
    }

    void lockTimeoutWritesNothing()
    {
        SeededSite site(QStringLiteral("rl"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QStringList before = allTables(site);
        QSqlQuery wait;
        QVERIFY(wait.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        // A second desk holds the customer row that the edit must delete.
        QVERIFY(site.exec(QStringLiteral("START TRANSACTION")));
        QVERIFY(site.exec(QStringLiteral("SELECT * FROM customer WHERE 房产编号=? FOR UPDATE"), {Seed::flatWithMeters}));
        QList<MeterRow> rows;
        QSqlError error;
        QVERIFY(loadMeters(Seed::flatWithMeters, meterFeeMap, &rows, &error));
        SaveInput in = addInput(Seed::flatWithMeters, rows);
        in.mode = Edit;
        const TxResult r = save(in);
        QVERIFY(site.exec(QStringLiteral("ROLLBACK")));
        QVERIFY(!r.ok);
        QCOMPARE(r.kind, SqlErrorKind::Deadlock);
        // the property's guard row, the property locked, its business looked for (two reads that
        // find nothing to lock), its meters and opening readings found and locked by key (four
        // reads), two deletes, then the locked row
        QCOMPARE(r.failedIndex, 10);
        QCOMPARE(r.statementsRun, 10);   // nothing ran after the lock time-out
        QCOMPARE(allTables(site), before);
    }

    // Business done at another desk between the look-up and the save: nothing is changed.
    void businessSinceTheLookUpRefusesTheSave()
    {
        SeededSite site(QStringLiteral("rn"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QList<MeterRow> rows;
        QSqlError error;
        QVERIFY(loadMeters(Seed::flatWithMeters, meterFeeMap, &rows, &error));
        QVERIFY(site.insert("meterbalance", {{"房产编号", Seed::flatWithMeters}, {"仪表名称", "水表"}, {"抄表日期", "2026-02-28"},
                                             {"表显数字", 130}, {"抄表方式", "抄表"}}));
        const QStringList before = allTables(site);
        for (int mode : {int(Edit), int(Delete)}) {
            SaveInput in = addInput(Seed::flatWithMeters, rows);
            in.mode = mode;
            const TxResult r = save(in);
            QVERIFY(!r.ok);
            QVERIFY2(r.message.endsWith(businessMessage()), qPrintable(r.message));
            QVERIFY2(r.message.contains(QStringLiteral("2026-02-28")), qPrintable(r.message));
            QCOMPARE(allTables(site), before);
        }
    }

    // Another desk commits a reading or a business of the property while the edit or delete
    // runs, before its check: the check reads it and refuses, naming it, and the desk's rows
    // stay. Once the save runs, the desk's reading or business, which changes the property's
    // guard row first as every such save does, waits for it (here it gives up after a second),
    // so nothing the save deletes can have been written meanwhile.
    void businessFromAnotherDeskDuringTheSave_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("named");
        for (int mode : {int(Edit), int(Delete)}) {
            const QString m = actionWord(mode);
            QTest::addRow("%s, a reading", qPrintable(m)) << mode << "meterbalance" << "2026-03-20的水表“抄表”记录";
            QTest::addRow("%s, a business", qPrintable(m)) << mode << "money" << "2026-03-20的“收费”业务（流水号901）";
        }
    }
    void businessFromAnotherDeskDuringTheSave()
    {
        QFETCH(int, mode);
        QFETCH(QString, table);
        QFETCH(QString, named);
        SeededSite site(QStringLiteral("rd"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY(site.exec(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1")));
        QList<MeterRow> rows;
        QSqlError error;
        QVERIFY(loadMeters(Seed::flatWithMeters, meterFeeMap, &rows, &error));
        QVERIFY(!hasBusiness(Seed::flatWithMeters, &error));
        SaveInput in = addInput(Seed::flatWithMeters, rows);
        in.mode = mode;
        auto desk = [&](bool guardFirst = false) {
            if (guardFirst && !site.exec(QStringLiteral("INSERT INTO realtyguard (`房产编号`, `版本`) VALUES (?, 1) "
                                                        "ON DUPLICATE KEY UPDATE `版本` = `版本` + 1"),
                                         {Seed::flatWithMeters}))
                return false;
            return table == QStringLiteral("money")
                       ? site.insert("money", {{"收取日期", "2026-03-20"}, {"流水号", 901}, {"金额", 100}, {"业务类型", "收费"},
                                               {"房产编号", Seed::flatWithMeters}, {"收取人", "测试员"}})
                       : site.insert("meterbalance", {{"房产编号", Seed::flatWithMeters}, {"仪表名称", "水表"},
                                                      {"抄表日期", "2026-03-20"}, {"表显数字", 130}, {"抄表方式", "抄表"}});
        };
        const QString dateColumn = table == QStringLiteral("money") ? QStringLiteral("收取日期") : QStringLiteral("抄表日期");
        auto deskRows = [&] {
            return site.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE `房产编号` = ? AND `%2` = '2026-03-20'")
                                  .arg(table, dateColumn),
                              {Seed::flatWithMeters})
                .toInt();
        };
        const QStringList before = allTables(site);

        // committed after the property was locked, before the business was read: refused
        bool committed = false;
        TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &) {
            if (k == 2)
                committed = desk();
        };
        TxResult r = save(in);
        TransactionRunner::statementHook() = nullptr;
        QVERIFY2(committed, qPrintable(site.error()));
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains(named) && r.message.endsWith(businessMessage()), qPrintable(r.message));
        // the desk's row stays, and nothing of the property was changed
        QCOMPARE(deskRows(), 1);
        QVERIFY(site.exec(QStringLiteral("DELETE FROM %1 WHERE `房产编号` = ? AND `%2` = '2026-03-20'").arg(table, dateColumn),
                          {Seed::flatWithMeters}));
        QCOMPARE(allTables(site), before);

        // tried after the business was read: waits for the save, which goes through; a
        // business of another property meanwhile does not wait (the save locked only this
        // property's rows)
        bool waited = false;
        bool otherWent = false;
        QString otherError;
        TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &) {
            // 0 the property's guard row, 1 the property, 2 its businesses, 3 its readings, 4 (an
            // edit) its meters or (a delete) the first delete
            if (k != 4)
                return;
            otherWent = table == QStringLiteral("money")
                            ? site.insert("money", {{"收取日期", "2026-03-21"}, {"流水号", 902}, {"金额", 100}, {"业务类型", "收费"},
                                                    {"房产编号", Seed::shop}, {"收取人", "测试员"}})
                            : site.insert("meterbalance", {{"房产编号", Seed::shop}, {"仪表名称", "电表"},
                                                           {"抄表日期", "2026-03-21"}, {"表显数字", 90}, {"抄表方式", "抄表"}});
            otherError = site.error();
            waited = !desk(true) && site.error().contains(QStringLiteral("Lock wait timeout"));
        };
        r = save(in);
        TransactionRunner::statementHook() = nullptr;
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY2(waited, qPrintable(site.error()));
        QVERIFY2(otherWent, qPrintable(otherError));
        QCOMPARE(deskRows(), 0);
    }

    void businessGuardsEditAndDelete()
    {
        SeededSite site(QStringLiteral("rb"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QSqlError error;
        QVERIFY(!hasBusiness(Seed::flatWithMeters, &error));   // only a deleted money row
        QVERIFY(!error.isValid());
        QVERIFY(hasBusiness(Seed::flatWithBusiness, &error));
        QVERIFY(!hasBusiness(Seed::shop, &error));
        QVERIFY(site.insert("money", {{"收取日期", "2026-03-03"}, {"流水号", 1}, {"金额", 100}, {"业务类型", "收费"},
                                      {"房产编号", Seed::shop}, {"收取人", "测试员"}}));
        QVERIFY(hasBusiness(Seed::shop, &error));
        QVERIFY(!hasBusiness(Seed::flatNoCustomer, &error));
        QVERIFY(site.insert("meter", {{"房产编号", Seed::flatNoCustomer}, {"仪表名称", "水表"}}));
        QVERIFY(site.insert("meterbalance", {{"房产编号", Seed::flatNoCustomer}, {"仪表名称", "水表"}, {"抄表日期", "2026-02-28"},
                                             {"表显数字", 5}, {"抄表方式", "抄表"}}));
        QVERIFY(hasBusiness(Seed::flatNoCustomer, &error));

        QVERIFY(site.exec(QStringLiteral("RENAME TABLE money TO money_gone")));
        const bool failing = hasBusiness(Seed::flatWithMeters, &error);
        QVERIFY(site.exec(QStringLiteral("RENAME TABLE money_gone TO money")));
        QVERIFY2(failing, "a failed check must count as business");
        QVERIFY(error.isValid());
    }
};

} // namespace tst_realtyregistsave

VARNEK_TEST_MAIN(tst_realtyregistsave::TestRealtyRegistSave)
#include "tst_realtyregistsave.moc"
