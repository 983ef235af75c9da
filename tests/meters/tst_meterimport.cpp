// The meter import's rows and save on the real server: what each grid row writes, its check
// text, and that one failing row keeps the whole grid out of the database.
#include "seededsite.h"
#include "testdb.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "connection/multirowinsert.h"
#include "meters/meterimport.h"

#include <QSqlQuery>

namespace tst_meterimport {
using namespace MeterImport;

namespace {
// A grid row as "code|meter|position|group|reading|prepayment|sort code".
Row rowOf(const QString &text)
{
    // The text is split on every bar and empty pieces are kept, so "a|b||" gives four cells; a
    // trailing bar supplies an empty last cell, here the sort code.
    return rowFromTexts(text.split(QLatin1Char('|')));
}
// Rows keep the order of the texts, so row i of the grid lines up with entry i of a result's
// checks.
QList<Row> gridOf(const QStringList &texts)
{
    QList<Row> rows;
    for (const QString &t : texts)
        rows << rowOf(t);
    return rows;
}
} // namespace

// Each test function gets a fresh SeededSite from init() and loses it in cleanup(), so no test
// sees rows written by another.
class TestMeterImport : public QObject
{
    Q_OBJECT

    SeededSite *site = nullptr;

    // Reads back everything an import can leave for property 2-1-0502: meter rows first, then
    // opening readings, then prepayments. Each table is ordered on its own so the list compares
    // deterministically, and each row comes back as bar-joined text with <null> for NULL, as the
    // expected lists show.
    QStringList written()
    {
        QStringList all;
        all << site->rows(QStringLiteral("SELECT `房产编号`, `仪表名称`, `安装位置`, `抄表分组`, `排序编号` FROM `meter`"
                                         " WHERE `房产编号` = '2-1-0502' ORDER BY `仪表名称`, `安装位置`"));
        all << site->rows(QStringLiteral("SELECT `仪表名称`, `安装位置`, `抄表日期`, `表显数字`, `抄表方式`, `收取日期`"
                                         " FROM `meterbalance` WHERE `房产编号` = '2-1-0502' ORDER BY `仪表名称`, `安装位置`"));
        all << site->rows(QStringLiteral("SELECT `费用名称`, `收取日期`, `流水号`, `收取金额`, `扣费金额`, `余额`"
                                         " FROM `precharge` WHERE `房产编号` = '2-1-0502' ORDER BY `费用名称`"));
        return all;
    }
    // Every import here uses work date 2024-03-31. Opening rows therefore land one month back on
    // 2024-02-29 (leap year), which is the date the expected rows carry.
    Result saveGrid(const QStringList &grid)
    {
        return save(QSqlDatabase::database(), gridOf(grid), meterFeeMap, QDate(2024, 3, 31), curUser,
                    QStringLiteral("仪表初始批量导入"));
    }

private slots:
    void init()
    {
        site = new SeededSite(QStringLiteral("mi"));
        // Stops the test at once with the fixture's own error, so later checks never run against a
        // site that failed to seed.
        QVERIFY2(site->ok(), qPrintable(site->error()));
        // A meter kind whose fee is switched off: it exists but is not in meterFeeMap.
        QVERIFY(site->insert(QStringLiteral("feetype"),
                             {{QStringLiteral("费用名称"), QStringLiteral("燃气费")}, {QStringLiteral("计费方式"), QStringLiteral("仪表")},
                              {QStringLiteral("仪表名称"), QStringLiteral("燃气表")}, {QStringLiteral("启用"), QStringLiteral("")},
                              {QStringLiteral("顺序"), 9}}));
    }
    void cleanup()
    {
        // The hook is cleared before the site is deleted. A hook set by a test
        // (lostConnectionKeepsNothing captures this and calls site) must not outlive it and reach
        // a deleted site in the next test.
        TransactionRunner::statementHook() = nullptr;
        delete site;
        site = nullptr;
    }

    void rowsAndChecks_data()
    {
        // Columns: the grid texts, whether the save succeeds, one check text per row (empty means
        // the row is fine) and the rows written() should return afterwards.
        QTest::addColumn<QStringList>("grid");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("checks");
        QTest::addColumn<QStringList>("written");   // meter rows, then readings, then prepayments
        const QString none;
        // Traced: "1,234" is read as 1234, and 12345.67 is stored as 1234567 cents under fee 水费.
        // The 电表 row has no reading and a zero prepayment, so it writes only its meter row. "
        // 1234567 " is trimmed to a reading. Meter rows come back sorted by name, and empty group
        // and sort code are NULL.
        QTest::newRow("openings one month back, commas, cents")
            << QStringList({QStringLiteral("2-1-0502|水表|厨房|东区|1,234|12345.67|5"),
                            QStringLiteral("2-1-0502|电表||||0|"), QStringLiteral("2-1-0502|燃气表||| 1234567 ||")})
            << true << QStringList({none, none, none})
            << QStringList({QStringLiteral("2-1-0502|水表|厨房|东区|5"), QStringLiteral("2-1-0502|燃气表||<null>|<null>"),
                            QStringLiteral("2-1-0502|电表||<null>|<null>"),
                            QStringLiteral("水表|厨房|2024-02-29|1234|登记|2024-02-29"),
                            QStringLiteral("燃气表||2024-02-29|1234567|登记|2024-02-29"),
                            QStringLiteral("水费|2024-02-29|0|1234567|0|1234567")});
        // The second row repeats the first within one grid. Only the later row is flagged, yet the
        // whole grid is refused, so not even the first meter is written.
        QTest::newRow("two identical meters: only the second is flagged")
            << QStringList({QStringLiteral("2-1-0502|水表|||10||"), QStringLiteral("2-1-0502|水表|||20||")}) << false
            << QStringList({none, duplicateMeterText()}) << QStringList();
        // The property 9-9-9999 is not seeded and 煤气表 is no known meter kind, so both get the
        // missing-key text. Every row is still checked, and the sound third row is not written.
        QTest::newRow("a failing meter writes nothing of its row; later rows are tried")
            << QStringList({QStringLiteral("9-9-9999|水表||||100|"), QStringLiteral("2-1-0502|煤气表|||5||"),
                            QStringLiteral("2-1-0502|水表|||5|10|")})
            << false << QStringList({missingKeyText(), missingKeyText(), none}) << QStringList();
        // An empty code skips its row. A code of only spaces is not treated as empty: it is looked
        // up and not found, and that refusal fails the save.
        QTest::newRow("empty code skipped, a code of spaces is no property")
            << QStringList({QStringLiteral("|水表|||1||"), QStringLiteral("   |水表|||1||")}) << false
            << QStringList({skippedText(), missingKeyText()}) << QStringList();
        // A grid of skipped rows reports success. The else branch of rowsAndChecks still expects
        // one log row for it, even though no meter is written.
        QTest::newRow("only skipped rows save nothing but succeed")
            << QStringList({QStringLiteral("|水表|||1||")}) << true << QStringList({skippedText()}) << QStringList();
        // 燃气表 has a fee row whose enabled flag is empty, so it is missing from meterFeeMap and its
        // prepayment has nowhere to go. The sound second row is held back with it.
        QTest::newRow("prepayment for a kind without an enabled fee is refused")
            << QStringList({QStringLiteral("2-1-0502|燃气表|||10|50|"), QStringLiteral("2-1-0502|水表|||5||")}) << false
            << QStringList({QStringLiteral("仪表“燃气表”没有启用的仪表计费项目，预存余额无处可记。"), none})
            << QStringList();
        // Both problems of one row are joined in one check with "；". A comma that is no thousands
        // separator ("0,5") makes no amount, and a third decimal place is refused because amounts
        // stop at cents.
        QTest::newRow("readings are whole numbers, amounts are amounts")
            << QStringList({QStringLiteral("2-1-0502|水表|||12.5||"), QStringLiteral("2-1-0502|电表|||-3||"),
                            QStringLiteral("2-1-0502|电表|楼道||abc|十元|"), QStringLiteral("2-1-0502|水表|楼道||5|0,5|"),
                            QStringLiteral("2-1-0502|水表|阳台||5|100.505|")})
            << false
            << QStringList({QStringLiteral("抄表数字“12.5”不是整数。"), QStringLiteral("抄表数字“-3”不是整数。"),
                            QStringLiteral("抄表数字“abc”不是整数；预存余额“十元”不是金额。"),
                            QStringLiteral("预存余额“0,5”不是金额。"),
                            QStringLiteral("预存余额“100.505”多于两位小数（金额只到分）。")})
            << QStringList();
    }
    void rowsAndChecks()
    {
        QFETCH(QStringList, grid);
        QFETCH(bool, ok);
        QFETCH(QStringList, checks);
        QFETCH(QStringList, written);
        // Whole-table snapshots are taken before the save. A refused grid must leave log and
        // precharge exactly as they were, including rows of other properties.
        const QStringList logBefore = site->snapshot(QStringLiteral("log"));
        const QStringList precharge = site->snapshot(QStringLiteral("precharge"));
        const Result r = saveGrid(grid);
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.checks, checks);
        QCOMPARE(this->written(), written);
        if (!ok) {
            QCOMPARE(site->snapshot(QStringLiteral("log")), logBefore);
            QCOMPARE(site->snapshot(QStringLiteral("precharge")), precharge);
        } else {
            // A successful save writes exactly one log row for curUser, whatever number of rows
            // the grid had.
            QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `log` WHERE `描述` = '批量导入仪表信息'"
                                                " AND `用户` = ?"),
                                 {curUser})
                         .toInt(),
                     1);
        }
    }

    // A grid larger than the rows written together: every row lands, and a fault in each group
    // still reaches its own row while nothing is written.
    void largeGrid_data()
    {
        QTest::addColumn<bool>("faults");
        QTest::newRow("every row good") << false;
        QTest::newRow("a fault in each group") << true;
    }
    // 2500 rows with distinct positions P0 to P2499, each with a reading i+1, so none is zero and
    // every row writes a reading. Only row 0 carries a prepayment (5), so a good grid leaves one
    // 水费 precharge row.
    void largeGrid()
    {
        QFETCH(bool, faults);
        QStringList grid, checks;
        for (int i = 0; i < 2500; ++i) {
            grid << QStringLiteral("2-1-0502|水表|P%1||%2|%3|").arg(i).arg(i + 1).arg(i == 0 ? QStringLiteral("5") : QString());
            checks << QString();
        }
        if (faults) {
            // Three faults spread over the grid: row 700 names an unseeded property, row 1500
            // reuses position P100 of row 100, and row 2300 adds a second 水费 prepayment for the
            // property after row 0's. Each check must appear at its own index.
            grid[700] = QStringLiteral("9-9-9999|水表|P700||1||");
            grid[1500] = QStringLiteral("2-1-0502|水表|P100||1||");
            grid[2300] = QStringLiteral("2-1-0502|水表|P2300||1|5|");
            checks[700] = missingKeyText();
            checks[1500] = duplicateMeterText();
            checks[2300] = duplicatePrepayText();
        }
        const Result r = saveGrid(grid);
        QCOMPARE(r.ok, !faults);
        QCOMPARE(r.checks, checks);
        // A refused grid leaves every count at zero, which includes the rows of groups that held
        // no fault.
        const int rows = faults ? 0 : 2500;
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `meter` WHERE `房产编号` = '2-1-0502' AND `安装位置` LIKE 'P%'"))
                     .toInt(),
                 rows);
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*), SUM(`表显数字`) FROM `meterbalance` WHERE `房产编号` = '2-1-0502'"
                                            " AND `安装位置` LIKE 'P%' AND `抄表日期` = '2024-02-29'"))
                     .toInt(),
                 rows);
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `precharge` WHERE `房产编号` = '2-1-0502' AND `费用名称` = '水费'"
                                            " AND `收取日期` = '2024-02-29'"))
                     .toInt(),
                 faults ? 0 : 1);
    }

    // Rows written as a group (each text's rows from one bound document) store exactly what the
    // same rows written one by one store: texts with quotes, backslashes, escapes, CJK and
    // characters beyond the BMP, an empty location ('' in a NOT NULL column) beside empty
    // groups and sort codes (NULL), readings with commas and blanks, amounts in cents.
    void groupStoresWhatRowByRowStores()
    {
        const QList<Row> grid = gridOf({QStringLiteral("2-1-0502|水表|厨房'\"\\😀|东区\\|1,234|12345.67|'x'"),
                                        QStringLiteral("2-1-0502|电表||||0|"),
                                        QStringLiteral("2-1-0502|燃气表| 阳台 |储| 1234567 ||001"),
                                        QStringLiteral("2-1-0502|水表|X\\u0041%_||99||"),
                                        QStringLiteral("2-1-0502|电表|');DROP TABLE m;--||5|0.01|")});
        const QDate workDate(2024, 3, 31);
        QList<RowPlan> plans;
        for (const Row &row : grid) {
            // Plans use the same opening date save() derives from workDate, so the
            // single-statement run and the import write identical values.
            plans << planRow(row, meterFeeMap, openingDate(workDate));
            // A row that plans with a check would make the later comparisons meaningless, so each
            // must plan clean.
            QVERIFY2(plans.last().check.isEmpty(), qPrintable(plans.last().check));
            // each goes in bulk, and in a document where the server takes no bulk
            SqlStatementList statements{plans.last().meter};
            if (plans.last().hasReading)
                statements << plans.last().reading;
            if (plans.last().hasPrepay)
                statements << plans.last().prepay;
            for (const SqlStatement &s : qAsConst(statements)) {
                SqlStatement one;
                // Each statement must convert to the JSON-document form and also form a bulk group
                // of one step holding exactly one row. Both forms of every statement are exercised
                // here, apart from the real save.
                QVERIFY2(MultiRowInsert::jsonRows({s}, &one), qPrintable(s.sql));
                const MultiRowInsert::PreparedGroup bulk = MultiRowInsert::prepareGroup({s}, 1 << 20, true);
                QVERIFY2(bulk.steps.size() == 1 && bulk.steps.front().bulk.rowCount() == 1, qPrintable(s.sql));
            }
        }
        auto stored = [&] {
            QStringList all;
            // HEX makes the comparison byte-exact. It tells an empty string from NULL and shows
            // the emoji's bytes rather than how they print.
            all << site->rows(QStringLiteral("SELECT `仪表名称`, HEX(`安装位置`), HEX(`抄表分组`), `启用`, HEX(`排序编号`) FROM `meter`"
                                             " WHERE `房产编号` = '2-1-0502' ORDER BY 1, 2"));
            all << site->rows(QStringLiteral("SELECT * FROM `meterbalance` WHERE `房产编号` = '2-1-0502' ORDER BY 2, 3"));
            all << site->rows(QStringLiteral("SELECT * FROM `precharge` WHERE `房产编号` = '2-1-0502' ORDER BY 2"));
            return all;
        };
        const QStringList before = stored();
        // Writes the plans one statement at a time in one transaction. The lambda stops at the
        // first failing statement and returns false.
        const TxResult single = TransactionRunner(QSqlDatabase::database()).run([&](TxContext &tx) {
            for (const RowPlan &plan : qAsConst(plans))
                if (!tx.exec(plan.meter) || (plan.hasReading && !tx.exec(plan.reading)) || (plan.hasPrepay && !tx.exec(plan.prepay)))
                    return false;
            return true;
        });
        QVERIFY2(single.ok, qPrintable(single.message));
        const QStringList oneByOne = stored();
        // 5 meter rows; 4 readings, because the 电表 row with no reading writes none; 2 prepayments,
        // 12345.67 and 0.01, because the zero one writes none.
        QCOMPARE(oneByOne.size(), before.size() + 5 + 4 + 2);
        QVERIFY(site->exec(QStringLiteral("DELETE FROM `meter` WHERE `房产编号` = '2-1-0502'")));
        QVERIFY(site->exec(QStringLiteral("DELETE FROM `precharge` WHERE `房产编号` = '2-1-0502'")));
        // Only meter and precharge are deleted, yet the whole stored state must match before. The
        // comparison therefore also requires the meterbalance rows to be gone.
        QCOMPARE(stored(), before);

        const Result r = save(QSqlDatabase::database(), grid, meterFeeMap, workDate, curUser, QStringLiteral("仪表初始批量导入"));
        QVERIFY2(r.ok, qPrintable(r.tx.message));
        // The grouped import must store byte for byte what the single statements stored.
        QCOMPARE(stored(), oneByOne);
        // …and what both store is what the sheet says.
        QCOMPARE(site->rows(QStringLiteral("SELECT `仪表名称`, `安装位置`, `抄表分组`, `排序编号` FROM `meter`"
                                           " WHERE `房产编号` = '2-1-0502' ORDER BY 1, 2")),
                 (QStringList{"水表|X\\u0041%_|<null>|<null>", "水表|厨房'\"\\😀|东区\\|'x'", "燃气表| 阳台 |储|001",
                              "电表||<null>|<null>", "电表|');DROP TABLE m;--|<null>|<null>"}));
        // Only the reading is trimmed, so " 1234567 " is stored as 1234567. The empty-position 电表
        // row has no reading and is absent.
        QCOMPARE(site->rows(QStringLiteral("SELECT `安装位置`, `表显数字` FROM `meterbalance` WHERE `房产编号` = '2-1-0502' ORDER BY 1")),
                 (QStringList{" 阳台 |1234567", "');DROP TABLE m;--|5", "X\\u0041%_|99", "厨房'\"\\😀|1234"}));
        // Amounts are stored in cents: 12345.67 as 1234567 and 0.01 as 1.
        QCOMPARE(site->rows(QStringLiteral("SELECT `费用名称`, `余额` FROM `precharge` WHERE `房产编号` = '2-1-0502' ORDER BY 1")),
                 (QStringList{"水费|1234567", "电费|1"}));
    }

    void savingTwiceFlagsEveryRow()
    {
        const QStringList grid{QStringLiteral("2-1-0502|水表|||10|5|"), QStringLiteral("2-1-0502|电表|||20||")};
        QVERIFY(saveGrid(grid).ok);
        const QStringList before = written();
        const Result again = saveGrid(grid);
        QVERIFY(!again.ok);
        // On the second save each row meets the meter the first save wrote. Both rows are flagged,
        // and the prepayment of 5 is not added a second time.
        QCOMPARE(again.checks, QStringList({duplicateMeterText(), duplicateMeterText()}));
        QCOMPARE(written(), before);
    }

    void secondImportInTheSameSecondIsKept()
    {
        // Two imports in one second write the same log text; the second must not fail on the
        // log table's key.
        QVERIFY(saveGrid({QStringLiteral("2-1-0502|水表|||10|5|")}).ok);
        const Result second = saveGrid({QStringLiteral("2-1-0502|电表|||20||")});
        QVERIFY2(second.ok, qPrintable(second.tx.message));
        // The count uses a prefix match, so both imports' log rows are counted even if their
        // descriptions differ after the common text.
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `log` WHERE `描述` LIKE '批量导入仪表信息%'")).toInt(), 2);
    }

    // A property holds one prepayment balance per fee (the desk reads its latest row): an
    // opening prepayment for a fee that already has a prepayment row, on any date, whether an
    // opening one or one taken at the desk, is refused; nothing of the import is written.
    void existingPrepaymentIsNamed_data()
    {
        // The date and serial of the prepayment row that already exists. fromAnotherDesk inserts
        // it through the statement hook instead of before the save.
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("serial");
        QTest::addColumn<bool>("fromAnotherDesk");   // written once the import's transaction has begun
        QTest::newRow("opening balance on the same date") << "2024-02-29" << 0 << false;
        QTest::newRow("opening balance on another date") << "2023-12-01" << 0 << false;
        QTest::newRow("prepayment taken at the desk") << "2024-03-10" << 5 << false;
        QTest::newRow("desk prepayment during the import") << "2024-03-30" << 6 << true;
    }
    void existingPrepaymentIsNamed()
    {
        QFETCH(QString, date);
        QFETCH(int, serial);
        QFETCH(bool, fromAnotherDesk);
        // Inserts a 水费 prepayment of 100 for the property, received and balance both 100, dated
        // and numbered from the data row.
        auto prepay = [&] {
            return site->insert(QStringLiteral("precharge"),
                                {{QStringLiteral("房产编号"), QStringLiteral("2-1-0502")}, {QStringLiteral("费用名称"), QStringLiteral("水费")},
                                 {QStringLiteral("收取日期"), date}, {QStringLiteral("流水号"), serial},
                                 {QStringLiteral("收取金额"), 100}, {QStringLiteral("余额"), 100}});
        };
        bool inserted = false;
        if (fromAnotherDesk)
            TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &) {
                // The hook runs before each statement of the import's transaction with its index.
                // At index 0 the row is inserted from the fixture's own connection after the
                // transaction has begun and before anything of the import is sent.
                if (k == 0)
                    inserted = prepay();
            };
        else
            inserted = prepay();
        // The 电表 row carries no prepayment and stays unflagged. The 水表 row's prepayment of 5 lands
        // on fee 水费, which already has a row.
        const Result r = saveGrid({QStringLiteral("2-1-0502|电表|||20||"), QStringLiteral("2-1-0502|水表|||10|5|")});
        // Cleared at once so the later saveGrid in this test runs without the hook.
        TransactionRunner::statementHook() = nullptr;
        QVERIFY(inserted);
        QVERIFY(!r.ok);
        // rowErrors is set when the failure belongs to a row. lostConnectionKeepsNothing shows the
        // opposite case.
        QVERIFY(r.rowErrors);
        QCOMPARE(r.checks, QStringList({QString(), duplicatePrepayText()}));
        // Only the prepayment that was there stays.
        QCOMPARE(written(), QStringList({QStringLiteral("水费|%1|%2|100|0|100").arg(date).arg(serial)}));
        // Another fee of the same property, or the same fee of another property, is imported.
        const Result other = saveGrid({QStringLiteral("2-1-0502|电表|||20|7|")});
        QVERIFY2(other.ok, qPrintable(other.checks.join(QLatin1Char(';')) + other.tx.message));
    }

    void lostConnectionKeepsNothing()
    {
        // The session is killed from the fixture's connection before the k-th statement: the
        // rows already sent go with it, nothing is written and the failure is no row's fault.
        const QStringList grid{QStringLiteral("2-1-0502|水表|||10|5|"), QStringLiteral("2-1-0502|电表|||20||")};
        // Asks the default connection for its server session id. The lambda runs only when that
        // connection is open, so an empty id fails the next check.
        const QString id = QSqlDatabase::database().isOpen()
            ? [] { QSqlQuery q; q.exec(QStringLiteral("SELECT CONNECTION_ID()")); q.next(); return q.value(0).toString(); }()
            : QString();
        QVERIFY(!id.isEmpty());
        TransactionRunner::statementHook() = [this, id](int k, const QSqlDatabase &) {
            // The fixture's connection kills the import's session before statement 3, so some
            // statements have already been sent when the session dies.
            if (k == 3)
                site->exec(QStringLiteral("KILL CONNECTION ") + id);
        };
        const Result r = saveGrid(grid);
        TransactionRunner::statementHook() = nullptr;
        QVERIFY(!r.ok);
        QVERIFY(r.tx.connectionLost());
        QVERIFY(!r.tx.message.isEmpty());
        // No row is blamed: rowErrors stays false and every check is empty, while the lost
        // connection and its message are reported on tx.
        QVERIFY(!r.rowErrors);
        QCOMPARE(r.checks, QStringList({QString(), QString()}));
        // The default connection was killed, so it is reopened before the tables can be read back.
        QVERIFY(site->reopenDefault());
        QCOMPARE(written(), QStringList());
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `log` WHERE `描述` = '批量导入仪表信息'")).toInt(), 0);
    }

    void planAndTemplate()
    {
        // One month back, clamped to the end of a shorter month: 2024-03-31 gives 2024-02-29, and
        // 2024-01-15 crosses the year to 2023-12-15.
        QCOMPARE(openingDate(QDate(2024, 3, 31)), QDate(2024, 2, 29));
        QCOMPARE(openingDate(QDate(2024, 1, 15)), QDate(2023, 12, 15));
        QCOMPARE(templateTitles().size(), int(ColumnCount));
        // Sheets of 8 or 9 columns are accepted, while 7 or none are refused with a problem text.
        QVERIFY(columnsProblem(8).isEmpty());
        QVERIFY(columnsProblem(9).isEmpty());
        QVERIFY(!columnsProblem(7).isEmpty());
        QVERIFY(!columnsProblem(0).isEmpty());
        // A row of fewer cells reads the missing ones as empty.
        const Row r = rowFromTexts({QStringLiteral("1-1-0301"), QStringLiteral("水表")});
        QVERIFY(r.position.isEmpty() && r.reading.isEmpty() && r.sortCode.isEmpty());
        // A reading of " 0 " and a prepayment of " 0.00 " are valid. Being zero, they plan neither
        // a reading nor a prepayment.
        const RowPlan plan = planRow(rowOf(QStringLiteral("1-1-0301|水表||| 0 | 0.00 |")), meterFeeMap, QDate(2024, 2, 29));
        QVERIFY(plan.check.isEmpty() && !plan.hasReading && !plan.hasPrepay);
    }
};

} // namespace tst_meterimport

VARNEK_TEST_MAIN(tst_meterimport::TestMeterImport)
#include "tst_meterimport.moc"
