// The meter import and the meter views driven as a user would: a workbook read and saved, the
// reading book made, the summary summed and handed to the change list, the reading list, the
// year grid with its group filter, and the change list.
#include "meterviewseed.h"
#include "smallbook.h"
#include "testenv.h"
#include "killpoint.h"
#include "linkproxy.h"
#include "waitwatch.h"
#include "connection/dbsession.h"
#include "connection/transactionrunner.h"
#include "testpaths.h"

#include "foundation/appstate.h"
#include "foundation/frmlistcheck.h"
#include "foundation/importgridmodel.h"
#include "foundation/mysqlquerymodel.h"
#include "meters/meterimport.h"
#include "meters/wgtmeterbook.h"
#include "meters/wgtmetersimport.h"
#include "meters/wgtsummetersused.h"
#include "meters/wgtviewmeterbalanceyear.h"
#include "meters/wgtviewmeterchanged.h"
#include "meters/wgtviewmeterdata.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

// Test fixture for the meter screens. Qt Test calls init before and cleanup after every test slot
// and every data row, so each test gets a fresh working directory and a newly seeded site, and no
// database state carries over.
class TestMeterScreens : public QObject
{
    Q_OBJECT

    TempWorkDir *dir = nullptr;
    // Seeded database the tests query through rows(), value() and snapshot(). init checks ok()
    // before extending it with the view seed, so extend never runs on a site that failed to seed.
    SeededSite *site = nullptr;

    // Joins the compile-time source directory with the data folder and the name:
    // fixture("meters.xlsx") gives "<source>/tests/meters/data/meters.xlsx".
    static QString fixture(const char *name)
    {
        return QStringLiteral(VARNEK_SOURCE_DIR "/tests/meters/data/") + QLatin1String(name);
    }
    // Flattens each model row into one string of its first `columns` display texts joined by '|'.
    // A null cell becomes an empty field, so "1-1-0101|张一||" has two blank cells, and columns past
    // `columns` are ignored.
    static QStringList viewRows(QAbstractItemModel *model, int columns)
    {
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < columns; ++c)
                cells << model->index(r, c).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

private slots:
    // A failing QVERIFY2 returns from init with the site's error text as the message.
    void init()
    {
        dir = new TempWorkDir;
        site = new SeededSite(QStringLiteral("ms"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        QVERIFY2(ViewSeed::extend(*site), qPrintable(site->error()));
    }
    // The site is deleted before the directory, the reverse of creation. Nulling both pointers
    // keeps a later delete from freeing them twice.
    void cleanup()
    {
        delete site;
        site = nullptr;
        delete dir;
        dir = nullptr;
    }

    // Two rows run the same checks on an .xlsx and an .xls copy of one sheet, so both readers must
    // give identical grids and writes.
    void importReadsAndSavesAWorkbook_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << fixture("meters.xlsx");
        QTest::newRow("xls") << fixture("meters.xls");
    }
    void importReadsAndSavesAWorkbook()
    {
        QFETCH(QString, file);
        // With workDate 2024-03-31, the readings are saved with 抄表日期 2024-02-29, as the assertions
        // below expect.
        workDate = QDate(2024, 3, 31);
        WgtMetersImport screen(nullptr);
        screen.setWindowTitle(QStringLiteral("仪表初始批量导入"));
        // The grid is the model of the screen's first QTableView. qobject_cast yields null for any
        // other model type, which the next QVERIFY catches.
        auto *grid = qobject_cast<ImportGridModel *>(screen.findChild<QTableView *>()->model());
        QVERIFY(grid);
        // Eight template columns are expected. Column 4 holds the reading, column 5 the
        // prepayment, and column 7 the 数据检查 text that the save fills in.
        QCOMPARE(grid->columnCount(), 8);
        QCOMPARE(grid->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString(),
                 MeterImport::positionToolTip());
        // Before a file is read, the grid holds a single empty row.
        QCOMPARE(grid->rowCount(), 1);

        FileAnswers files(file);
        // MsgBoxRecorder collects the message boxes shown while it lives; the tests read them
        // through last(), texts(), count() and clear().
        MsgBoxRecorder boxes;
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbFile")), Qt::LeftButton);
        // The reading shows with a thousands separator ("1,234") in the grid but is stored as 1234
        // below.
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->text(0, 4), QStringLiteral("1,234"));
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbSave")), Qt::LeftButton);
        QCOMPARE(boxes.last().text, QStringLiteral("批量导入保存成功!"));
        QCOMPARE(site->rows(QStringLiteral("SELECT `仪表名称`, `安装位置`, `排序编号` FROM `meter` WHERE `房产编号` = '2-1-0502'"
                                           " ORDER BY `仪表名称`")),
                 QStringList({QStringLiteral("水表|厨房|<null>"), QStringLiteral("电表||3")}));
        QCOMPARE(site->rows(QStringLiteral("SELECT `表显数字`, `抄表日期` FROM `meterbalance` WHERE `房产编号` = '2-1-0502'"
                                           " ORDER BY `表显数字`")),
                 QStringList({QStringLiteral("56|2024-02-29"), QStringLiteral("1234|2024-02-29")}));
        // Amounts are stored in cents, so 1234567 is a balance of 12,345.67.
        QCOMPARE(site->rows(QStringLiteral("SELECT `费用名称`, `余额` FROM `precharge` WHERE `房产编号` = '2-1-0502'")),
                 QStringList({QStringLiteral("水费|1234567")}));

        // Saved again: every row is flagged in the grid and nothing more is written.
        boxes.clear();
        // The same two meters now exist, so the save is refused and each row gets
        // duplicateMeterText in column 7.
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbSave")), Qt::LeftButton);
        QCOMPARE(boxes.last().text, QStringLiteral("数据有错误，不能保存。请看数据检查列错误内容"));
        QCOMPARE(grid->text(0, 7), MeterImport::duplicateMeterText());
        QCOMPARE(grid->text(1, 7), MeterImport::duplicateMeterText());
    }

    // A sheet as a spreadsheet program saves it, its readings and prepayments number cells under
    // number formats: each imports as the number its cell shows ("520.00" a reading of 520,
    // "¥100.50" a prepayment of 100.50, the accounting "-" of zero no prepayment), while the grid
    // shows the cells as the workbook does. A cell edited in the grid is read as typed.
    void importTakesNumberCellsAsTheyShow()
    {
        workDate = QDate(2024, 3, 31);
        WgtMetersImport screen(nullptr);
        auto *grid = qobject_cast<ImportGridModel *>(screen.findChild<QTableView *>()->model());
        FileAnswers files(fixture("numbers.xlsx"));
        MsgBoxRecorder boxes;
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbFile")), Qt::LeftButton);
        QCOMPARE(grid->rowCount(), 2);
        QStringList shown;
        for (int r = 0; r < 2; ++r)
            shown << grid->text(r, 4) + QLatin1Char('|') + grid->text(r, 5);
        // The second row's prepayment shows as the accounting zero " -   " and writes no precharge
        // row, which is why only 水费 appears in the table at the end.
        QCOMPARE(shown, (QStringList{QStringLiteral("520.00|¥100.50"), QStringLiteral("1,234| -   ")}));

        // typed over in the grid: the typed text counts, and a reading is whole
        const QString read = grid->text(0, 4);
        // Typed text is judged as text: "520.5" is not whole, so the save refuses the row.
        grid->setData(grid->index(0, 4), QStringLiteral("520.5"));
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbSave")), Qt::LeftButton);
        QCOMPARE(boxes.last().text, QStringLiteral("数据有错误，不能保存。请看数据检查列错误内容"));
        QCOMPARE(grid->text(0, 7), QStringLiteral("抄表数字“520.5”不是整数。"));
        // Only the row with the bad value gets a check text; the good row's 数据检查 stays empty.
        QCOMPARE(grid->text(1, 7), QString());
        // Putting back the shown text "520.00" as typed input is accepted as the whole reading 520
        // on the next save.
        grid->setData(grid->index(0, 4), read);

        // Clearing the recorded boxes makes last() refer to the second save only.
        boxes.clear();
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbSave")), Qt::LeftButton);
        QCOMPARE(boxes.last().text, QStringLiteral("批量导入保存成功!"));
        QCOMPARE(site->rows(QStringLiteral("SELECT `仪表名称`, `表显数字`, `抄表日期` FROM `meterbalance` WHERE `房产编号` = '2-1-0502'"
                                           " ORDER BY `表显数字`")),
                 QStringList({QStringLiteral("水表|520|2024-02-29"), QStringLiteral("电表|1234|2024-02-29")}));
        // ¥100.50 is stored as 10050 cents, in both 收取金额 and 余额.
        QCOMPARE(site->rows(QStringLiteral("SELECT `费用名称`, `收取金额`, `余额` FROM `precharge` WHERE `房产编号` = '2-1-0502'")),
                 QStringList({QStringLiteral("水费|10050|10050")}));
        QCOMPARE(site->rows(QStringLiteral("SELECT `仪表名称`, `排序编号` FROM `meter` WHERE `房产编号` = '2-1-0502' ORDER BY 1")),
                 QStringList({QStringLiteral("水表|<null>"), QStringLiteral("电表|3")}));
    }

    // A prepayment of three decimals is refused in its row's 数据检查, naming its text and why,
    // and nothing is written, the good row above it neither: as a number cell, as text, and as
    // a number cell whose format shows it rounded to the cent ("100.51"), taken neither as shown
    // nor as stored.
    void importRefusesAThirdDecimal_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("check");
        const QString decimals = QStringLiteral("预存余额“100.505”多于两位小数（金额只到分）。");
        const QString shown = QStringLiteral("第2行“预存余额”的单元格存的数是 100.505，显示的却是“100.51”："
                                             "金额、读数和面积不能按显示的数导入，请在表格软件中让它显示完整的数（或改成显示的数）"
                                             "后再读取。");
        // Three sheets per format, six rows in all. The number and text cells get the plain
        // three-decimal message; the cell whose format rounds 100.505 to "100.51" gets the message
        // naming both the stored and the shown number.
        for (const char *kind : {"xlsx", "xls"}) {
            // The name becomes e.g. "xlsx number", and the path e.g. ".../cents_number.xlsx".
            QTest::newRow(qPrintable(QStringLiteral("%1 number").arg(kind))) << fixture("cents_number.") + kind << decimals;
            QTest::newRow(qPrintable(QStringLiteral("%1 text").arg(kind))) << fixture("cents_text.") + kind << decimals;
            QTest::newRow(qPrintable(QStringLiteral("%1 shown rounded").arg(kind))) << fixture("cents_shown.") + kind << shown;
        }
    }
    void importRefusesAThirdDecimal()
    {
        QFETCH(QString, file);
        QFETCH(QString, check);
        workDate = QDate(2024, 3, 31);
        WgtMetersImport screen(nullptr);
        auto *grid = qobject_cast<ImportGridModel *>(screen.findChild<QTableView *>()->model());
        FileAnswers files(file);
        MsgBoxRecorder boxes;
        // Snapshots of the four tables are taken before the file is read and compared after the
        // refused save, to show that neither row was written.
        QStringList before;
        for (const char *table : {"meter", "meterbalance", "precharge", "log"})
            before << site->snapshot(QLatin1String(table));
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbFile")), Qt::LeftButton);
        QCOMPARE(grid->rowCount(), 2);
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbSave")), Qt::LeftButton);
        // texts() must hold exactly this one box, so no success or other message may appear
        // alongside it.
        QCOMPARE(boxes.texts(), QStringList{"数据有错误，不能保存。请看数据检查列错误内容"});
        QCOMPARE(grid->text(0, 7), QString());
        // The good first row is left unflagged yet unsaved: the whole import is refused when any
        // row fails.
        QCOMPARE(grid->text(1, 7), check);
        QStringList after;
        for (const char *table : {"meter", "meterbalance", "precharge", "log"})
            after << site->snapshot(QLatin1String(table));
        QCOMPARE(after, before);
    }

    // The answer to the import's COMMIT lost: the screen says that the outcome is not known,
    // never that nothing was imported.
    // Booleans and error values of an .xls in the opening reading and the prepayment are shown as
    // their texts and refused in their rows' 数据检查, never taken as the number 1 or 0: nothing
    // is written.
    void importRefusesBooleansAndErrorValues()
    {
        using namespace SmallBook;
        // Every error value comes first, then TRUE and FALSE, in the order the expected texts are
        // built.
        QList<Cell> values;
        for (const QString &e : errorValues())
            values << error(e);
        values << boolean(true) << boolean(false);
        // The list starts with one empty row, which is filled with the template titles as the
        // header.
        Rows rows{{}};
        for (const QString &title : MeterImport::templateTitles())
            rows[0] << text(title);
        QStringList shown, checks;
        for (int i = 0; i < values.size(); ++i) {
            const Cell &v = values.at(i);
            // An error cell shows its own text; a boolean shows TRUE or FALSE, chosen by its
            // number being nonzero.
            shown << (v.kind == Cell::Error ? v.text : v.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            // Each value gives two rows. The first has the value as the reading in column 4
            // (position R<i>). The second has the reading 5 and the value as the prepayment in
            // column 5 (position P<i>).
            rows << QList<Cell>{text("2-1-0502"), text("水表"), text(QStringLiteral("R%1").arg(i)), Cell(), v}
                 << QList<Cell>{text("2-1-0502"), text("水表"), text(QStringLiteral("P%1").arg(i)), Cell(), number(5), v};
            checks << QStringLiteral("抄表数字“%1”不是整数。").arg(shown.last())
                   << QStringLiteral("预存余额“%1”不是金额。").arg(shown.last());
        }
        // The temporary directory and the written .xls are removed when `files` goes out of scope
        // at the end of the test.
        QTemporaryDir files;
        const QString file = files.filePath(QStringLiteral("boolerr.xls"));
        QVERIFY(write(file, rows));
        workDate = QDate(2024, 3, 31);
        WgtMetersImport screen(nullptr);
        auto *grid = qobject_cast<ImportGridModel *>(screen.findChild<QTableView *>()->model());
        FileAnswers answer(file);
        MsgBoxRecorder boxes;
        QStringList before;
        for (const char *table : {"meter", "meterbalance", "precharge", "log"})
            before << site->snapshot(QLatin1String(table));
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbFile")), Qt::LeftButton);
        // The header is not a grid row, so there are two grid rows per value.
        QCOMPARE(grid->rowCount(), 2 * values.size());
        QStringList read, checked;
        for (int r = 0; r < grid->rowCount(); ++r)
            read << grid->text(r, r % 2 ? 5 : 4);
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbSave")), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"数据有错误，不能保存。请看数据检查列错误内容"});
        for (int r = 0; r < grid->rowCount(); ++r)
            checked << grid->text(r, 7);
        // Each shown text is doubled to match the two grid rows built from its value.
        QStringList twice;
        for (const QString &t : shown)
            twice << t << t;
        QCOMPARE(read, twice);
        QCOMPARE(checked, checks);
        QStringList after;
        for (const char *table : {"meter", "meterbalance", "precharge", "log"})
            after << site->snapshot(QLatin1String(table));
        QCOMPARE(after, before);
    }

    void importWithItsCommitAnswerLost()
    {
        workDate = QDate(2024, 3, 31);
        WgtMetersImport screen(nullptr);
        FileAnswers files(fixture("meters.xlsx"));
        MsgBoxRecorder boxes;
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbFile")), Qt::LeftButton);
        {
            // The server commits, but its answer to COMMIT never arrives.
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbSave")), Qt::LeftButton);
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QCOMPARE(boxes.last().text, txUnknownOutcomeMessage());
        // After the lost answer, the session must not be left in the Lost state.
        QVERIFY(DbSession::ensure(QSqlDatabase::database()) != DbSession::Check::Lost);
        // Both meters of meters.xlsx were committed on the server side.
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `meter` WHERE `房产编号` = '2-1-0502'")).toInt(), 2);
    }

    // The save of a large sheet, and of a small one over a link with 120 ms round trips, is one
    // operation: the GUI thread keeps handling events while its statements run, and once it has
    // run a second the window says that the import is being saved. The gaps and the window's time
    // count the GUI thread's own time (waitwatch.h): on a busy machine the thread also waits for a
    // processor, which no program can help.
    void importSaveKeepsTheDeskAlive_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("40 000 rows") << 40000 << 0;
        // The first row has no delay and many rows; the second has few rows and a delayed link.
        QTest::newRow("1 000 rows over a slow link") << 1000 << 60;
    }
    void importSaveKeepsTheDeskAlive()
    {
        QFETCH(int, rows);
        QFETCH(int, delayMs);
        workDate = QDate(2024, 3, 31);
        // The proxy starts in both rows, but only the delayed row routes the connection through
        // it.
        LinkProxy link(TestDb::facts().host, TestDb::facts().port);
        QVERIFY(link.start());
        // The default connection is fetched without opening it, and its port is kept so the direct
        // link can be restored afterwards.
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        const int port = db.port();
        if (delayMs > 0) {
            db.close();
            db.setPort(link.port());
            QVERIFY(DbSession::open(db));
        }
        WgtMetersImport screen(nullptr);
        screen.setWindowTitle(QStringLiteral("仪表初始批量导入"));
        auto *grid = qobject_cast<ImportGridModel *>(screen.findChild<QTableView *>()->model());
        // Every row has a distinct position P<r> and a reading r+1. The final LIKE 'P%' count
        // relies on these positions.
        grid->setRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            const QStringList cells{QStringLiteral("2-1-0502"), QStringLiteral("水表"), QStringLiteral("P%1").arg(r), QString(),
                                    QString::number(r + 1), QString(), QString()};
            for (int c = 0; c < cells.size(); ++c)
                grid->setText(r, c, cells.at(c));
        }
        // The delay is set only after the session has been opened through the proxy, so only the
        // save pays it.
        link.setDelayMs(delayMs);
        MsgBoxRecorder boxes;
        // The wait window is installed just for the save and uninstalled straight after it.
        WaitWindow::install();
        GuiStallProbe stall;
        WaitWindowWatch window;
        ThreadClock t;
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbSave")), Qt::LeftButton);
        // mouseClick returns once the save has finished, so these times cover the whole save.
        const qint64 took = t.wallMs(), tookOwn = t.ownMs();
        const qint64 longest = stall.longestMs();
        // Uninstalling, clearing the delay and restoring the port happen before any assertion, so
        // a failing check cannot leave later tests on the proxy.
        WaitWindow::uninstall();
        link.setDelayMs(0);
        if (delayMs > 0) {
            db.close();
            db.setPort(port);
            QVERIFY(DbSession::open(db));
        }
        qInfo("the import's save of %d rows: %lld ms (%lld ms of its own), longest GUI stall %lld ms (%lld ms on the wall "
              "clock), window first shown at %lld ms (%lld ms of its own)",
              rows, took, tookOwn, longest, stall.longestWallMs(), window.firstShownMs, window.firstShownOwnMs);
        QCOMPARE(boxes.last().text, QStringLiteral("批量导入保存成功!"));
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `meter` WHERE `房产编号` = '2-1-0502' AND `安装位置` LIKE 'P%'"))
                     .toInt(),
                 rows);
        // No single stretch of the GUI thread's own time may reach 600 ms.
        QVERIFY2(longest < 600, qPrintable(QString::number(longest)));
        // The window is required only when the save used at least 1500 ms of the thread's own
        // time. A save of 900 ms own time asserts nothing about it.
        if (tookOwn >= 1500) {
            QVERIFY(window.wasShown());
            QVERIFY2(window.firstShownOwnMs < 1500, qPrintable(QString::number(window.firstShownOwnMs)));
            // The window names the screen by the title set above, which is why the test sets that
            // title.
            QVERIFY2(window.text.contains(QStringLiteral("保存导入“仪表初始批量导入”")), qPrintable(window.text));
        }
    }

    void importRefusesASheetWithoutTheTemplateColumns()
    {
        WgtMetersImport screen(nullptr);
        auto *grid = qobject_cast<ImportGridModel *>(screen.findChild<QTableView *>()->model());
        // With five columns the sheet is short of the eight template columns.
        grid->setColumnCount(5);
        grid->setText(0, 0, QStringLiteral("2-1-0502"));
        grid->setText(0, 1, QStringLiteral("水表"));
        MsgBoxRecorder boxes;
        const QStringList before = site->snapshot(QStringLiteral("meter"));
        QTest::mouseClick(screen.findChild<QPushButton *>(QStringLiteral("pbSave")), Qt::LeftButton);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.contains(QStringLiteral("少于模板的8列")));
        QCOMPARE(site->snapshot(QStringLiteral("meter")), before);
        // The refused save does not widen the grid back to eight columns.
        QCOMPARE(grid->columnCount(), 5);
    }

    void bookUsesTheItemsNameAndGroup()
    {
        WgtMeterBook book(nullptr);
        // The seed offers five meters here. Entries combine the meter name with its group, as in
        // "热水(高)(东(1))".
        QCOMPARE(book.cbxMeters->count(), 5);
        book.cbxMeters->setCurrentIndex(book.cbxMeters->findText(QStringLiteral("热水(高)(东(1))")));
        book.dateEnd->setDate(QDate(2026, 3, 1));
        QTest::mouseClick(book.pbMake, Qt::LeftButton);
        QCOMPARE(viewRows(book.tableView->model(), 4),
                 QStringList({QStringLiteral("1-1-0101|张一||"), QStringLiteral("1-6-0601|王六||")}));
        // There are four leading columns plus twelve month columns, 16 in all, the last headed
        // 12月.
        QCOMPARE(book.tableView->model()->columnCount(), 16);
        QCOMPARE(book.tableView->model()->headerData(15, Qt::Horizontal).toString(), QStringLiteral("12月"));
    }

    void summarySumsAndOpensTheChangeList()
    {
        // On 2026-02-15 the default range is the whole previous month, 2026-01-01 to 2026-01-31.
        workDate = QDate(2026, 2, 15);
        WgtSumMetersUsed screen(nullptr);
        QCOMPARE(screen.date1->date(), QDate(2026, 1, 1));
        QCOMPARE(screen.date2->date(), QDate(2026, 1, 31));
        screen.cbxMeter->setCurrentText(QStringLiteral("电表"));
        QTest::mouseClick(screen.pbSum, Qt::LeftButton);
        QCOMPARE(QStringList({screen.lineYu1->text(), screen.lineYu2->text(), screen.lineSum->text(),
                              screen.lineFee->text(), screen.lineExtra->text()}),
                 QStringList({QStringLiteral("3,230.00"), QStringLiteral("3,380.00"), QStringLiteral("250.00"),
                              QStringLiteral("190.00"), QStringLiteral("5.00")}));
        // Unticking 商铺 removes A-01 from all five figures; unticking all gives zeros.
        for (QCheckBox *box : screen.frmFeeName->findChildren<QCheckBox *>())
            if (box->text() == QStringLiteral("商铺"))
                box->click();
        QTest::mouseClick(screen.pbSum, Qt::LeftButton);
        QCOMPARE(screen.lineYu1->text(), QStringLiteral("3,150.00"));
        QCOMPARE(screen.lineFee->text(), QStringLiteral("90.00"));
        // With every fee name unticked, all the figures are zero.
        screen.frmFeeName->setAllChecked(false);
        QTest::mouseClick(screen.pbSum, Qt::LeftButton);
        QCOMPARE(screen.lineYu2->text(), QStringLiteral("0.00"));
        QCOMPARE(screen.lineSum->text(), QStringLiteral("0.00"));

        QSignalSpy spy(&screen, SIGNAL(signalViewMeterChanged(QString, QString, QString)));
        // lineSum is cleared and still empty after the click, showing that 查看 emits the signal
        // without summing again.
        screen.lineSum->clear();
        QTest::mouseClick(screen.pbViewChanged, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        // The signal carries the meter name and both range ends as ISO date strings.
        QCOMPARE(spy.first(), QVariantList({QStringLiteral("电表"), QStringLiteral("2026-01-01"), QStringLiteral("2026-01-31")}));
        QVERIFY(screen.lineSum->text().isEmpty());

        // In January the default range is December of the year before.
        workDate = QDate(2026, 1, 10);
        WgtSumMetersUsed january(nullptr);
        QCOMPARE(january.date1->date(), QDate(2025, 12, 1));
        QCOMPARE(january.date2->date(), QDate(2025, 12, 31));
    }

    void dataViewFormatsAndReports()
    {
        workDate = QDate(2026, 3, 15);
        WgtViewMeterData screen(nullptr);
        QCOMPARE(screen.cbxMeterName->count(), 3);
        screen.cbxMeterName->setCurrentText(QStringLiteral("电表"));
        // With the date filter off, every 电表 reading is listed: eight rows.
        screen.chbDate->setChecked(false);
        QTest::mouseClick(screen.pbView, Qt::LeftButton);
        QAbstractItemModel *m = screen.tableView->model();
        QCOMPARE(m->rowCount(), 8);
        // Ordered by code: 1-1-0101's readings first; amounts in yuan, zeros and NULLs blank.
        QCOMPARE(m->index(1, 3).data().toString(), QStringLiteral("2026-01-01"));
        // The amount is shown in yuan with two decimals and aligned right.
        QCOMPARE(m->index(1, 8).data().toString(), QStringLiteral("60.00"));
        QCOMPARE(m->index(1, 8).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
        // Blank: a view shows nothing for a null display value (a NULL usage, a serial of 0).
        QVERIFY(m->index(0, 5).data().isNull());
        // The stored value is 0, but the display value is null, so the cell shows blank.
        QCOMPARE(m->index(0, 14).data(Qt::EditRole).toInt(), 0);
        QVERIFY(m->index(0, 14).data().isNull());
        // Bounds included.
        screen.chbDate->setChecked(true);
        // Both range ends are included, leaving the three January readings.
        screen.dateEdit1->setDate(QDate(2026, 1, 1));
        screen.dateEdit2->setDate(QDate(2026, 1, 31));
        QTest::mouseClick(screen.pbView, Qt::LeftButton);
        QCOMPARE(screen.tableView->model()->rowCount(), 3);
        // A bad pattern is reported and lists nothing.
        MsgBoxRecorder boxes;
        // The invalid pattern gives exactly one box and an empty table, not the previous three
        // rows.
        screen.linePattern->setText(QStringLiteral("1-("));
        QTest::mouseClick(screen.pbView, Qt::LeftButton);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("房号模板输入错误，请修改后再试！"));
        QCOMPARE(screen.tableView->model()->rowCount(), 0);
    }

    void yearGridFillsMonthsAndFiltersGroups()
    {
        workDate = QDate(2026, 3, 15);
        WgtViewMeterBalanceYear screen(nullptr);
        // The screen must be shown, since isVisible on the group frame is false for any widget
        // whose window is hidden.
        screen.show();
        // The year comes from workDate, and the first meter, 水表, is preselected.
        QCOMPARE(screen.sbxYear->value(), 2026);
        QCOMPARE(screen.cbxMeterName->currentText(), QStringLiteral("水表"));
        // The pattern P00 matches five rows; the first and last both read P001 in columns 0 and 2.
        screen.linePattern->setText(QStringLiteral("P00"));
        QTest::mouseClick(screen.pbView, Qt::LeftButton);
        QTableWidget *grid = screen.tableWgt;
        QCOMPARE(grid->rowCount(), 5);
        QCOMPARE(grid->item(0, 0)->text() + grid->item(0, 2)->text(), QStringLiteral("P001"));
        QCOMPARE(grid->item(4, 0)->text() + grid->item(4, 2)->text(), QStringLiteral("P001"));
        // Months without a reading are blank. A month whose reading carries a 收取流水号 is dark green
        // with the number as its tooltip; the red reading in row 1 has no tooltip.
        QCOMPARE(grid->item(0, 6)->text(), QStringLiteral("10"));
        QCOMPARE(grid->item(0, 7)->text(), QString());
        QCOMPARE(grid->item(0, 8)->text(), QStringLiteral("30"));
        QCOMPARE(grid->item(0, 8)->foreground().color(), QColor(Qt::darkGreen));
        QCOMPARE(grid->item(0, 8)->toolTip(), QStringLiteral("收取流水号：2605207"));
        QCOMPARE(grid->item(1, 6)->text(), QStringLiteral("8"));
        QCOMPARE(grid->item(1, 6)->foreground().color(), QColor(Qt::red));
        QVERIFY(grid->item(1, 6)->toolTip().isEmpty());
        // Row 0 has an icon in column 3 and row 4 does not.
        QVERIFY(!grid->item(0, 3)->icon().isNull());
        QVERIFY(grid->item(4, 3)->icon().isNull());

        // 电表 has two groups: its frame shows with the meter; an unticked group stays hidden.
        auto frames = screen.findChildren<QFrame *>(QStringLiteral("frameGroup"));
        // There is one group frame, hidden while 水表, which has no groups, is selected.
        QCOMPARE(frames.size(), 1);
        QVERIFY(!frames.first()->isVisible());
        // Changing the meter empties the grid and shows the frame before any new 查看.
        screen.cbxMeterName->setCurrentText(QStringLiteral("电表"));
        QCOMPARE(grid->rowCount(), 0);
        QVERIFY(frames.first()->isVisible());
        screen.linePattern->clear();
        QTest::mouseClick(screen.pbView, Qt::LeftButton);
        QCOMPARE(grid->rowCount(), 3);
        // The group checkboxes are found by object name, here "chb:车库".
        auto *garage = screen.findChild<QCheckBox *>(QStringLiteral("chb:车库"));
        QVERIFY(garage);
        // Unticking a group hides its rows at once, without running the query again.
        garage->click();
        int hidden = 0;
        for (int r = 0; r < grid->rowCount(); ++r)
            hidden += grid->isRowHidden(r) ? 1 : 0;
        QCOMPARE(hidden, 1);
        // After a new 查看, the unticked group stays hidden: one row, P001.
        QTest::mouseClick(screen.pbView, Qt::LeftButton);
        hidden = 0;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->isRowHidden(r)) {
                ++hidden;
                QCOMPARE(grid->item(r, 0)->text(), QStringLiteral("P001"));
            }
        QCOMPARE(hidden, 1);

        // Opened on a meter with groups, its frame shows at once.
        meterFeeMap.remove(QStringLiteral("水表"));
        WgtViewMeterBalanceYear power(nullptr);
        power.show();
        // The frame is visible right after show, without a meter change or 查看.
        QVERIFY(power.findChild<QFrame *>(QStringLiteral("frameGroup"))->isVisible());
    }

    // The reading book's 生成 and the change list's 查询 after a lost connection: a new session
    // first, the list as always, the reconnect reported once each.
    void listsAfterLostConnection()
    {
        workDate = QDate(2026, 3, 15);
        MsgBoxRecorder boxes;
        QList<DbSession::Check> told;
        // The notifier captures `told` by reference, so it is reset to null at the end, before
        // `told` goes out of scope.
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        const QList<DbSession::Check> once{DbSession::Check::Reconnected};
        QString error;

        WgtMeterBook book(nullptr);
        book.cbxMeters->setCurrentIndex(book.cbxMeters->findText(QStringLiteral("热水(高)(东(1))")));
        book.dateEnd->setDate(QDate(2026, 3, 1));
        // The session is killed after the screen is set up, so the killed connection is met only
        // by 生成's query.
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        QTest::mouseClick(book.pbMake, Qt::LeftButton);
        QCOMPARE(book.tableView->model()->rowCount(), 2);
        // Exactly one Reconnected notice is expected, with no repeat and no other check result.
        QCOMPARE(told, once);

        // `told` is cleared so the second screen's notices are counted on their own.
        told.clear();
        WgtViewMeterChanged screen(nullptr);
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        QTest::mouseClick(screen.pbViewChanged, Qt::LeftButton);
        QCOMPARE(screen.tableView->model()->rowCount(), 2);
        QCOMPARE(told, once);
        // Neither reconnect may show a message box.
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
        DbSession::notifier() = nullptr;
    }

    void changeListListsOnRequestOnly()
    {
        workDate = QDate(2026, 3, 15);
        WgtViewMeterChanged screen(nullptr);
        // The default range runs from 1 January of the year before workDate to workDate itself.
        QCOMPARE(screen.date1->date(), QDate(2025, 1, 1));
        QCOMPARE(screen.date2->date(), QDate(2026, 3, 15));
        QCOMPARE(screen.cbxMeter->currentText(), QStringLiteral("水表"));
        // Nothing is listed until 查询 is clicked; the table may have no model at all yet.
        QVERIFY(!screen.tableView->model() || screen.tableView->model()->rowCount() == 0);
        QTest::mouseClick(screen.pbViewChanged, Qt::LeftButton);
        QCOMPARE(viewRows(screen.tableView->model(), 7),
                 QStringList({QStringLiteral("1-7-0701|水表||2026-02-10|3|2026-03-01|1"),
                              QStringLiteral("1-7-0702|水表||2025-12-20|100|2026-02-28|5")}));
        // Column 4 of the first row is drawn in dark gray.
        QCOMPARE(screen.tableView->model()->index(0, 4).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::darkGray));
        // A preset meter that is not in the list selects nothing and lists nothing.
        screen.cbxMeter->setCurrentIndex(screen.cbxMeter->findText(QStringLiteral("煤气表")));
        QTest::mouseClick(screen.pbViewChanged, Qt::LeftButton);
        QCOMPARE(screen.tableView->model()->rowCount(), 0);
    }
};

VARNEK_TEST_MAIN(TestMeterScreens)
#include "tst_meterscreens.moc"
