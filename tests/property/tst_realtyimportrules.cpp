// The property import on grid texts: title checks, the row check's cell marks, and rows
// written (or nothing written) on the server.
#include "killpoint.h"
#include "seededsite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "connection/multirowinsert.h"
#include "property/realtyimportrules.h"

namespace tst_realtyimportrules {
using namespace RealtyImport;

namespace {

const QStringList titles = {"房产编号", "房产类型", "楼层", "计费面积", "起费日期", "银行代收", "客户姓名", "电话号码", "预存余额"};

TypeRules seededTypes()
{
    return {{QStringLiteral("住宅"), QStringLiteral("栋-单元-室")}, {QStringLiteral("商铺"), QStringLiteral("区-号")},
            {QStringLiteral("车位"), QString()}};
}

QList<RowCheck> checkAll(const QStringList &t, const QList<QStringList> &rows)
{
    QList<RowCheck> checks;
    for (const QStringList &r : rows)
        checks << checkRow(r, Columns::find(t), seededTypes(), QStringLiteral("-"));
    return checks;
}

} // namespace

class TestRealtyImportRules : public QObject
{
    Q_OBJECT
private slots:
    void rowCheck_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("marks");   // "column:reason" of every bad cell, "|"-joined; "-" no code
        QTest::addColumn<QString>("code");
        auto row = [](const QString &code, const QString &type, const QString &floor, const QString &area,
                      const QString &start, const QString &prepay = QString()) {
            return QStringList{code, type, floor, area, start, "", "", "", prepay};
        };
        QTest::newRow("good") << row("1-1-101", "住宅", "1", "50", "") << "" << "1-1-101";
        QTest::newRow("spaces only") << row("   ", "x", "0", "0", "abc") << "-" << "";
        QTest::newRow("spaced lower case") << row(" a-1 ", "商铺", "1", "9.5", "2015/3/1") << "" << "A-1";
        QTest::newRow("too few sections") << row("A-1101", "住宅", "1", "50", "") << "1:|0:房产编号位数错误" << "A-1101";
        QTest::newRow("empty section") << row("A--1", "住宅", "1", "50", "") << "1:|0:房产编号位数错误" << "A--1";
        QTest::newRow("one-section type") << row("P1", "车位", "1", "12", "") << "" << "P1";
        QTest::newRow("unknown type, code not examined") << row("A1", "住宅 ", "1", "50", "") << "1:无此类型" << "A1";
        QTest::newRow("type in other case") << row("1-1-1", "商舖", "1", "50", "") << "1:无此类型" << "1-1-1";
        QTest::newRow("floor 0") << row("A-1", "商铺", "0", "50", "") << "2:楼层<=0" << "A-1";
        QTest::newRow("floor -3") << row("A-1", "商铺", "-3", "50", "") << "2:楼层<=0" << "A-1";
        QTest::newRow("floor 二") << row("A-1", "商铺", "二", "50", "") << "2:楼层不是整数" << "A-1";
        QTest::newRow("floor 2.5") << row("A-1", "商铺", "2.5", "50", "") << "2:楼层不是整数" << "A-1";
        QTest::newRow("floor empty, area empty") << row("A-1", "商铺", "", "", "") << "2:楼层为空|3:计费面积为空" << "A-1";
        QTest::newRow("area 0") << row("A-1", "商铺", "2", "0", "") << "3:计费面积<=0" << "A-1";
        QTest::newRow("area -5") << row("A-1", "商铺", "2", "-5", "") << "3:计费面积<=0" << "A-1";
        QTest::newRow("area 90平米") << row("A-1", "商铺", "2", "90平米", "") << "3:计费面积不是数字" << "A-1";
        // Digits and separators under the one rule of typed numbers: full-width forms, a comma
        // between groups of three.
        QTest::newRow("area grouped") << row("A-1", "商铺", "2", "1,234.5", "") << "" << "A-1";
        QTest::newRow("area decimal comma") << row("A-1", "商铺", "2", "12,5", "") << "3:计费面积不是数字" << "A-1";
        // Too large for the column, however it is written (a sheet shows a large number with an
        // exponent); a number that fits, written with an exponent, is named as such.
        QTest::newRow("area 1E+12") << row("A-1", "商铺", "2", "1E+12", "") << "3:计费面积太大（最大99999999.99）" << "A-1";
        QTest::newRow("area 123456789") << row("A-1", "商铺", "2", "123456789", "") << "3:计费面积太大（最大99999999.99）" << "A-1";
        QTest::newRow("area 8.5E+01") << row("A-1", "商铺", "2", "8.5E+01", "") << "3:计费面积为科学计数法" << "A-1";
        QTest::newRow("area 0.004") << row("A-1", "商铺", "2", "0.004", "") << "3:计费面积多于两位小数" << "A-1";
        QTest::newRow("area 80.125") << row("A-1", "商铺", "2", "80.125", "") << "3:计费面积多于两位小数" << "A-1";
        QTest::newRow("area 0.005") << row("A-1", "商铺", "2", "0.005", "") << "3:计费面积多于两位小数" << "A-1";
        QTest::newRow("full-width floor and area") << row("A-1", "商铺", "１２", "１，２３４．５", "") << "" << "A-1";
        QTest::newRow("full-width code") << row("ａ－１", "商铺", "1", "9", "") << "" << "A-1";
        QTest::newRow("start 2015-03-01") << row("A-1", "商铺", "2", "1", "2015-03-01") << "" << "A-1";
        QTest::newRow("start 1999-12-31") << row("A-1", "商铺", "2", "1", "1999-12-31") << "4:起费日期早于2000-01-01" << "A-1";
        QTest::newRow("start 2015.3.1") << row("A-1", "商铺", "2", "1", "2015.3.1") << "4:起费日期不是日期（如2016-01-01）" << "A-1";
        QTest::newRow("start abc") << row("A-1", "商铺", "2", "1", "abc") << "4:起费日期不是日期（如2016-01-01）" << "A-1";
        QTest::newRow("start 2016-2-29") << row("A-1", "商铺", "2", "1", "2016-2-29") << "" << "A-1";
        QTest::newRow("start 2015-2-29") << row("A-1", "商铺", "2", "1", "2015-2-29") << "4:起费日期不是日期（如2016-01-01）" << "A-1";
        QTest::newRow("start 2015-13-1") << row("A-1", "商铺", "2", "1", "2015-13-1") << "4:起费日期不是日期（如2016-01-01）" << "A-1";
        QTest::newRow("start 2015-3-001") << row("A-1", "商铺", "2", "1", "2015-3-001") << "4:起费日期不是日期（如2016-01-01）" << "A-1";
        QTest::newRow("start 2015-3-1-1") << row("A-1", "商铺", "2", "1", "2015-3-1-1") << "4:起费日期不是日期（如2016-01-01）" << "A-1";
        QTest::newRow("start full-width digits") << row("A-1", "商铺", "2", "1", "２０１５-3-1") << "4:起费日期不是日期（如2016-01-01）" << "A-1";
        QTest::newRow("prepay not an amount") << row("A-1", "商铺", "2", "1", "", "十元") << "8:预存余额不是金额" << "A-1";
        // the one rule of typed amounts, as at registration
        QTest::newRow("prepay 50元") << row("A-1", "商铺", "2", "1", "", "50元") << "8:预存余额不是金额" << "A-1";
        QTest::newRow("prepay full-width") << row("A-1", "商铺", "2", "1", "", "５０") << "" << "A-1";
        // A line feed, tab or NUL inside a code from a cell is refused (around it, it is a blank).
        const QString control = QStringLiteral("0:房产编号中有换行、制表符等控制字符");
        QTest::newRow("line feed in the code") << row("A-1\n01", "商铺", "1", "9", "") << control << "A-1\n01";
        QTest::newRow("tab in the code") << row("A\t-1", "商铺", "1", "9", "") << control << "A\t-1";
        QTest::newRow("NUL in the code") << row(QStringLiteral("A-1") + QChar(0) + "2", "商铺", "1", "9", "") << control
                                         << QStringLiteral("A-1") + QChar(0) + "2";
        QTest::newRow("line separator in the code") << row(QStringLiteral("A-1") + QChar(0x2028) + "2", "商铺", "1", "9", "")
                                                    << control << QStringLiteral("A-1") + QChar(0x2028) + "2";
        QTest::newRow("line feed, unknown type") << row("A-1\n01", "别墅", "1", "9", "") << "1:无此类型|" + control
                                                 << "A-1\n01";
        QTest::newRow("line feed and tab around") << row("\tA-1\n", "商铺", "1", "9", "") << "" << "A-1";
        QTest::newRow("prepay grouped") << row("A-1", "商铺", "2", "1", "", "1,234.50") << "" << "A-1";
        QTest::newRow("prepay decimal comma") << row("A-1", "商铺", "2", "1", "", "0,5") << "8:预存余额不是金额" << "A-1";
        // Money is counted in cents: a third decimal is refused, never rounded.
        QTest::newRow("prepay third decimal") << row("A-1", "商铺", "2", "1", "", "100.505")
                                              << "8:预存余额多于两位小数（金额只到分）" << "A-1";
        QTest::newRow("prepay zeros beyond the cents") << row("A-1", "商铺", "2", "1", "", "100.500") << "" << "A-1";
    }
    void rowCheck()
    {
        QFETCH(QStringList, row);
        QFETCH(QString, marks);
        QFETCH(QString, code);
        const RowCheck c = checkRow(row, Columns::find(titles), seededTypes(), QStringLiteral("-"));
        if (marks == QLatin1String("-")) {
            QVERIFY(c.noCode);
            return;
        }
        QStringList bad;
        for (const CellMark &m : c.marks) {
            if (m.bad)
                bad << QStringLiteral("%1:%2").arg(m.column).arg(m.reason);
        }
        QCOMPARE(bad.join(QLatin1Char('|')), marks);
        QCOMPARE(c.ok, marks.isEmpty());
        QCOMPARE(c.code, code);
        if (c.ok)   // every examined cell is marked good again
            QVERIFY(c.marks.size() >= 4);
    }

    // A sheet large enough to be checked on several threads: every row's check is the one it
    // gets alone, in its place (rows good, bad and without a code mixed through every share).
    void checkRowsAsEachAlone()
    {
        const QStringList types = {"商铺", "住宅", "车位", "无此类", ""};
        QList<QStringList> rows;
        for (int i = 0; i < 4321; ++i) {
            const QString code = i % 97 == 0 ? QStringLiteral(" ") : i % 5 == 1 ? QStringLiteral("B%1").arg(i)
                                                                         : QStringLiteral("a-%1").arg(i);
            rows << QStringList{code, types.at(i % types.size()), QString::number(i % 13 - 1), i % 7 ? "20.5" : "x",
                                i % 11 ? QString() : QStringLiteral("2015-02-%1").arg(i % 31), "", "甲",
                                "", i % 3 ? QString::number(i % 900, 'f', 2) : QStringLiteral("一")};
        }
        const QList<RowCheck> together = checkRows(rows, Columns::find(titles), seededTypes(), QStringLiteral("-"));
        const QList<RowCheck> alone = checkAll(titles, rows);
        QCOMPARE(together.size(), alone.size());
        auto text = [](const RowCheck &c) {
            QStringList marks;
            for (const CellMark &m : c.marks)
                marks << QStringLiteral("%1%2%3").arg(m.column).arg(m.bad ? "x" : "").arg(m.reason);
            return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                .arg(c.noCode).arg(c.ok).arg(c.code, c.start.toString(Qt::ISODate)).arg(c.floor).arg(c.area, marks.join(','));
        };
        int bad = 0;
        for (int i = 0; i < alone.size(); ++i) {
            QCOMPARE(text(together.at(i)), text(alone.at(i)));
            bad += alone.at(i).ok ? 0 : 1;
        }
        QVERIFY(bad > 1000 && bad < 4000);   // both kinds in every share
    }

    void titlesChecked()
    {
        SeededSite site(QStringLiteral("it"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QList<ColumnInfo> realty = tableColumns(QStringLiteral("realty"));
        const QList<ColumnInfo> customer = tableColumns(QStringLiteral("customer"));
        const QStringList tmpl = templateTitles(realty, customer);
        QCOMPARE(tmpl, (QStringList{"房产编号", "房产类型", "楼层", "计费面积", "起费日期", "银行代收", "客户姓名", "证件类型",
                                    "证件号码", "电话号码", "备用电话", "开户银行", "预存余额"}));
        QVERIFY(titleProblem(tmpl, realty, customer).isEmpty());
        QVERIFY(titleProblem(titles, realty, customer).isEmpty());

        QString p = titleProblem(QStringList(titles) << "邮箱" << "x`; DROP TABLE realty; --", realty, customer);
        QVERIFY2(p.contains("邮箱") && p.contains("x`; DROP TABLE realty; --"), qPrintable(p));
        p = titleProblem({"房产编号", "房产类型", "计费面积"}, realty, customer);
        QVERIFY2(p.contains("楼层"), qPrintable(p));
        p = titleProblem(QStringList(titles) << "客户姓名", realty, customer);
        QVERIFY2(p.contains("重复"), qPrintable(p));
    }

    void rowsWritten()
    {
        SeededSite site(QStringLiteral("iw"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        workDate = QDate(2026, 2, 1);   // set back: the prepayment takes it, not today
        const QList<QStringList> rows = {
            {" a-1 ", "商铺", "1", "20.5", "2015/3/1", "", "赵六", "", "12.34"},   // blank 银行代收
            {"  ", "", "", "", "", "", "", "", ""},                               // dropped
            {"B-2", "商铺", "2", "30", "", "开", "", "139", ""},
        };
        const QList<RowCheck> checks = checkAll(titles, rows);
        const SaveResult r = save(titles, rows, checks, curUser, QStringLiteral("房产信息批量导入"), workDate);
        QVERIFY2(r.tx.ok, qPrintable(r.message));
        QCOMPARE(site.rows("SELECT `房产编号`,`房产类型`,`楼层`,CAST(`计费面积` AS CHAR),`起费日期`,`登记日期`,`登记员工`,`银行代收` "
                           "FROM realty WHERE `房产编号` IN ('A-1','B-2') ORDER BY 1"),
                 (QStringList{"A-1|商铺|1|20.50|2015-03-01|2026-02-01|测试员|关", "B-2|商铺|2|30.00|<null>|2026-02-01|测试员|开"}));
        QCOMPARE(site.rows("SELECT `房产编号`,`客户姓名`,`电话号码` FROM customer WHERE `房产编号` IN ('A-1','B-2') ORDER BY 1"),
                 (QStringList{"A-1|赵六|<null>", "B-2|<null>|139"}));
        QCOMPARE(site.rows("SELECT `房产编号`,`费用名称`,`收取日期`,`流水号`,`收取金额`,`扣费金额`,`余额` FROM precharge "
                           "WHERE `房产编号` IN ('A-1','B-2') ORDER BY 1"),
                 (QStringList{"A-1||2026-02-01|0|1234|0|1234", "B-2||2026-02-01|0|0|0|0"}));
        QCOMPARE(site.rows("SELECT `模块`,`描述` FROM log"), QStringList{"房产信息批量导入|批量导入房产及客户信息"});

        // The same rows again: the duplicate names the code as the sheet has it, nothing more
        // is written.
        const QStringList before = site.snapshot(QStringLiteral("realty"));
        const SaveResult again = save(titles, rows, checks, curUser, QStringLiteral("房产信息批量导入"), workDate);
        QVERIFY(!again.tx.ok);
        QCOMPARE(again.message, QStringLiteral("'a-1' 已经存在，不能保存！"));
        QCOMPARE(again.failedRow, 0);
        QCOMPARE(site.snapshot(QStringLiteral("realty")), before);
    }

    // A code with Chinese characters is named as typed (the server's message of a prepared
    // statement reaches the program decoded as Latin-1).
    void duplicateChineseCodeAsTyped()
    {
        SeededSite site(QStringLiteral("ic"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QStringList noPrepay = titles.mid(0, titles.size() - 1);
        const QList<QStringList> rows = {{"东区-1", "商铺", "1", "20", "", "", "", ""}};
        const SaveResult first = save(noPrepay, rows, checkAll(noPrepay, rows), curUser, QStringLiteral("导入"), workDate);
        QVERIFY2(first.tx.ok, qPrintable(first.message));
        const SaveResult again = save(noPrepay, rows, checkAll(noPrepay, rows), curUser, QStringLiteral("导入"), workDate);
        QVERIFY(!again.tx.ok);
        QCOMPARE(again.message, QStringLiteral("'东区-1' 已经存在，不能保存！"));
    }

    void duplicateInTheMiddleWritesNothing()
    {
        SeededSite site(QStringLiteral("id"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QStringList noPrepay = titles.mid(0, titles.size() - 1);
        const QList<QStringList> rows = {
            {"C-1", "商铺", "1", "20", "", "", "", ""},
            {Seed::shop, "商铺", "1", "20", "", "", "", ""},
            {"C-3", "商铺", "1", "20", "", "", "", ""},
        };
        const QStringList realtyBefore = site.snapshot(QStringLiteral("realty"));
        const QStringList prechargeBefore = site.snapshot(QStringLiteral("precharge"));
        const SaveResult r = save(noPrepay, rows, checkAll(noPrepay, rows), curUser, QStringLiteral("导入"), workDate);
        QVERIFY(!r.tx.ok);
        QCOMPARE(r.failedRow, 1);
        QCOMPARE(r.message, QStringLiteral("'A-01' 已经存在，不能保存！"));
        QCOMPARE(site.snapshot(QStringLiteral("realty")), realtyBefore);
        QCOMPARE(site.snapshot(QStringLiteral("precharge")), prechargeBefore);
        QCOMPARE(site.value("SELECT COUNT(*) FROM log").toInt(), 0);
    }

    void refusedTitlesAndServerRefusals()
    {
        SeededSite site(QStringLiteral("iu"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QStringList bad = QStringList(titles) << "x`y";
        QList<QStringList> rows = {QStringList{"D-1", "商铺", "1", "20", "", "", "", "", "", "1"}};
        SaveResult r = save(bad, rows, checkAll(bad, rows), curUser, QStringLiteral("导入"), workDate);
        QVERIFY(!r.tx.ok);
        QVERIFY2(r.message.contains("x`y"), qPrintable(r.message));
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty WHERE `房产编号`='D-1'").toInt(), 0);

        // A value the server refuses (no such 银行代收) stops with its translated error on that row.
        rows = {QStringList{"D-1", "商铺", "1", "20", "", "", "", "", ""}, QStringList{"D-2", "商铺", "1", "20", "", "也许", "", "", ""}};
        r = save(titles, rows, checkAll(titles, rows), curUser, QStringLiteral("导入"), workDate);
        QVERIFY(!r.tx.ok);
        QCOMPARE(r.failedRow, 1);
        QVERIFY(!r.message.isEmpty());
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty WHERE `房产编号` LIKE 'D-%'").toInt(), 0);

        // Rows all without a code: only the log row.
        rows = {QStringList{" ", "", "", "", "", "", "", "", ""}};
        r = save(titles, rows, checkAll(titles, rows), curUser, QStringLiteral("导入"), workDate);
        QVERIFY2(r.tx.ok, qPrintable(r.message));
        QCOMPARE(site.value("SELECT COUNT(*) FROM log").toInt(), 1);
    }

    // Rows written as a group (each text's rows from one bound document) store exactly what the
    // same rows written one by one store: texts with quotes, backslashes, escapes, CJK and
    // characters beyond the BMP, cells left empty (NULL, the column's default, or left out),
    // numbers as the checks read them (grouped, full-width, zeros beyond the cents), dates and
    // amounts.
    void groupStoresWhatRowByRowStores()
    {
        SeededSite site(QStringLiteral("ig"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QList<ColumnInfo> realty = tableColumns(QStringLiteral("realty"));
        const QList<ColumnInfo> customer = tableColumns(QStringLiteral("customer"));
        const QStringList all = templateTitles(realty, customer);
        QCOMPARE(all.size(), 13);   // 房产编号 … 开户银行, 预存余额
        const QList<QStringList> rows = {
            {"东'区-1", "商铺", "3", "85.550", "2016-2-29", "开", "O'的\"\\", "身份证", "11010\\n'\"%_", "139\t0000", "  ",
             "中国银行（\\分行）'一'😀", "12.34"},
            {"东区-2", "商铺", "２", "1,000", "", "", "", "", "", "", "", "", ""},
            {"东区-3", "商铺", "12", ".5", "2015/3/1", "关", "😀😀😀😀😀", "护照", "X\\u0041", "+86 139", "0",
             "'); DROP TABLE realty; --", "0.10"},
            {"东区-4", "商铺", " 7 ", " 20 ", "", "开", "张三", "", "", "", "", "", "99999.99"},
            {"东区-5", "商铺", "1", "0.01", "", "开", "李四", "", "", "", "", "", "-5"},
        };
        const QList<RowCheck> checks = checkAll(all, rows);
        for (const RowCheck &c : checks)
            QVERIFY2(c.ok, qPrintable(c.code));
        // Each statement can go in bulk, and in a document where the server takes no bulk (none
        // falls back to bound rows unnoticed), and rows that write the same columns share one
        // text.
        QList<RowStatements> statements;
        for (int i = 0; i < rows.size(); ++i) {
            statements << rowStatements(all, rows.at(i), checks.at(i), realty, customer, curUser, workDate);
            SqlStatement one;
            for (const SqlStatement &s : {statements.last().realty, statements.last().customer, statements.last().prepay}) {
                QVERIFY2(MultiRowInsert::jsonRows({s}, &one), qPrintable(s.sql));
                const MultiRowInsert::PreparedGroup bulk = MultiRowInsert::prepareGroup({s}, 1 << 20, true);
                QVERIFY2(bulk.steps.size() == 1 && bulk.steps.front().bulk.rowCount() == 1, qPrintable(s.sql));
            }
        }
        QCOMPARE(statements.at(3).realty.sql, statements.at(4).realty.sql);

        const QString codes = QStringLiteral("'东''区-1','东区-2','东区-3','东区-4','东区-5'");
        auto stored = [&] {
            return site.rows(QStringLiteral("SELECT r.`房产编号`, r.`房产类型`, r.`楼层`, CAST(r.`计费面积` AS CHAR), r.`起费日期`,"
                                            " r.`登记日期`, r.`登记员工`, r.`打印分页`, r.`银行代收`, HEX(c.`客户姓名`),"
                                            " c.`证件类型`, HEX(c.`证件号码`), HEX(c.`电话号码`), c.`备用电话`, HEX(c.`开户银行`),"
                                            " p.`费用名称`, p.`收取日期`, p.`流水号`, p.`收取金额`, p.`扣费金额`, p.`余额`"
                                            " FROM realty r JOIN customer c USING (`房产编号`) JOIN precharge p USING (`房产编号`)"
                                            " WHERE r.`房产编号` IN (%1) ORDER BY r.`房产编号`").arg(codes));
        };
        const TxResult single = TransactionRunner(QSqlDatabase::database()).run([&](TxContext &tx) {
            for (const RowStatements &s : qAsConst(statements))
                if (!tx.exec(s.realty) || !tx.exec(s.customer) || !tx.exec(s.prepay))
                    return false;
            return true;
        });
        QVERIFY2(single.ok, qPrintable(single.message));
        const QStringList oneByOne = stored();
        QCOMPARE(oneByOne.size(), rows.size());
        QVERIFY(site.exec(QStringLiteral("DELETE FROM realty WHERE `房产编号` IN (%1)").arg(codes)));
        QVERIFY(stored().isEmpty());

        const SaveResult r = save(all, rows, checks, curUser, QStringLiteral("导入"), workDate);
        QVERIFY2(r.tx.ok, qPrintable(r.message));
        QCOMPARE(stored(), oneByOne);
        // …and what both store is what the sheet says.
        QCOMPARE(site.rows(QStringLiteral("SELECT `客户姓名`, `开户银行`, `证件号码`, `备用电话` FROM customer WHERE `房产编号` IN (%1)"
                                          " ORDER BY `房产编号`").arg(codes)),
                 (QStringList{"O'的\"\\|中国银行（\\分行）'一'😀|11010\\n'\"%_|<null>", "<null>|<null>|<null>|<null>",
                              "😀😀😀😀😀|'); DROP TABLE realty; --|X\\u0041|0", "张三|<null>|<null>|<null>",
                              "李四|<null>|<null>|<null>"}));
        QCOMPARE(site.rows(QStringLiteral("SELECT `楼层`, CAST(`计费面积` AS CHAR), `起费日期`, `银行代收` FROM realty"
                                          " WHERE `房产编号` IN (%1) ORDER BY `房产编号`").arg(codes)),
                 (QStringList{"3|85.55|2016-02-29|开", "2|1000.00|<null>|关", "12|0.50|2015-03-01|关", "7|20.00|<null>|开",
                              "1|0.01|<null>|开"}));
        QCOMPARE(site.rows(QStringLiteral("SELECT `余额` FROM precharge WHERE `房产编号` IN (%1) ORDER BY `房产编号`").arg(codes)),
                 (QStringList{"1234", "0", "10", "9999999", "-500"}));
    }

    // A grid larger than the rows written together: every row lands, in both shapes of realty
    // insert, and a row at fault in a later group is still the one named, with nothing written.
    void largeGrid_data()
    {
        QTest::addColumn<int>("badRow");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("failedRow");
        QTest::addColumn<QString>("message");   // empty: any message
        QTest::newRow("every row good") << -1 << 0 << "" << -1 << "";
        QTest::newRow("code repeated in a later group") << 1700 << 0 << "L-300" << 1700 << "'L-300' 已经存在，不能保存！";
        QTest::newRow("customer refused by the server") << 1200 << 6 << "名字太长了呀" << 1200 << "";
        QTest::newRow("prepayment refused by the server") << 2100 << 8 << "99999999999" << -1 << "";
    }
    void largeGrid()
    {
        QFETCH(int, badRow);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(int, failedRow);
        QFETCH(QString, message);
        SeededSite site(QStringLiteral("il"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QList<QStringList> rows;
        for (int i = 0; i < 2500; ++i)
            rows << QStringList{QStringLiteral("L-%1").arg(i), "商铺", "1", "20", "", i % 3 ? "开" : "", "甲", "", "1.00"};
        if (badRow >= 0)
            rows[badRow][column] = text;
        const SaveResult r = save(titles, rows, checkAll(titles, rows), curUser, QStringLiteral("导入"), workDate);
        QCOMPARE(r.tx.ok, badRow < 0);
        QCOMPARE(r.failedRow, failedRow);
        if (!message.isEmpty())
            QCOMPARE(r.message, message);
        QCOMPARE(r.message.isEmpty(), badRow < 0);
        const QString written = badRow < 0 ? "2500|1666|2500|2500|2500" : "0|<null>|0|0|0";
        QCOMPARE(site.rows("SELECT COUNT(*), SUM(`银行代收` = '开'), (SELECT COUNT(*) FROM customer WHERE `房产编号` LIKE 'L-%'),"
                           " (SELECT COUNT(*) FROM precharge WHERE `房产编号` LIKE 'L-%' AND `余额` = 100),"
                           " (SELECT COUNT(*) FROM realty r JOIN customer c USING (`房产编号`) WHERE r.`房产编号` LIKE 'L-%'"
                           "  AND c.`客户姓名` = '甲')"
                           " FROM realty WHERE `房产编号` LIKE 'L-%'"),
                 QStringList{written});
        QCOMPARE(site.value("SELECT COUNT(*) FROM log").toInt(), badRow < 0 ? 1 : 0);
    }

    // The answer to the import's COMMIT lost: the message says that the outcome is not known.
    void lostCommitAnswer_data() { LostCommitAnswer::addRows(); }
    void lostCommitAnswer()
    {
        QFETCH(bool, committed);
        SeededSite site(QStringLiteral("il"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QList<QStringList> rows = {{"L-1", "商铺", "1", "20", "", "", "甲", "", "1.00"}};
        SaveResult r;
        {
            LostCommitAnswer lose(committed);
            r = save(titles, rows, checkAll(titles, rows), curUser, QStringLiteral("导入"), workDate);
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY(!r.tx.ok && r.tx.outcomeUnknown);
        QCOMPARE(r.message, txUnknownOutcomeMessage());
        QVERIFY2(site.reopenDefault(), qPrintable(site.error()));
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty WHERE `房产编号` = 'L-1'").toInt(), committed ? 1 : 0);
    }

    // A session killed before any statement or before COMMIT leaves nothing of the import.
    void killedSessionWritesNothing()
    {
        SeededSite site(QStringLiteral("ik"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QList<QStringList> rows = {
            {"K-1", "商铺", "1", "20", "", "", "甲", "", "1.00"},
            {"K-2", "商铺", "1", "20", "", "", "乙", "", "2.00"},
        };
        const QList<RowCheck> checks = checkAll(titles, rows);
        auto state = [&] {
            return site.rows("SELECT COUNT(*) FROM realty") + site.rows("SELECT COUNT(*) FROM customer")
                   + site.rows("SELECT COUNT(*) FROM precharge") + site.rows("SELECT COUNT(*) FROM log");
        };
        const QStringList before = state();
        int k = 0;
        for (;; ++k) {
            SaveResult r;
            {
                KillPoint kill(k);
                r = save(titles, rows, checks, curUser, QStringLiteral("导入"), workDate);
                QVERIFY2(kill.error().isEmpty(), qPrintable(kill.error()));
                if (!kill.fired())
                    break;
            }
            QVERIFY2(!r.tx.ok, qPrintable(QString::number(k)));
            QVERIFY2(r.tx.connectionLost(), qPrintable(r.message));
            QCOMPARE(state(), before);
            QVERIFY2(site.reopenDefault(), qPrintable(site.error()));
        }
        QVERIFY(k >= 5);   // the savepoint, one insert per table and the commit
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty WHERE `房产编号` LIKE 'K-%'").toInt(), 2);
    }
};

} // namespace tst_realtyimportrules

VARNEK_TEST_MAIN(tst_realtyimportrules::TestRealtyImportRules)
#include "tst_realtyimportrules.moc"
