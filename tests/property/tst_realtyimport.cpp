// The import screen: its template, the marks of a checked grid, the refusals, and one round trip
// through a small .xlsx and .xls workbook whose columns were moved and partly deleted.
#include "seededsite.h"
#include "smallbook.h"
#include "testenv.h"
#include "testpaths.h"

#include "foundation/appstate.h"
#include "foundation/importgridmodel.h"
#include "property/wgtrealtyimport.h"

#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(VARNEK_SOURCE_DIR "/tests/property/data/") + name;
}

// The grid's rows as typed (below the template's row) or as read from a workbook (the cells
// as the reader hands them over).
void fill(ImportGridModel *t, const QList<QStringList> &rows, bool read = false)
{
    if (read) {
        Workbook::Sheet sheet;
        sheet.rowCount = rows.size();
        sheet.columnCount = t->columnCount();
        sheet.cells.resize(sheet.rowCount * sheet.columnCount);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows.at(r).size(); ++c)
                sheet.cells[r * sheet.columnCount + c].text = rows.at(r).at(c);
        t->setRowCount(0);
        t->appendSheet(std::move(sheet), 0, t->columnCount());
        return;
    }
    t->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            t->setData(t->index(r, c), rows.at(r).at(c));
}

// The cell's background as the grid shows it.
bool red(const QAbstractItemModel *t, int r, int c)
{
    const QVariant background = t->data(t->index(r, c), Qt::BackgroundRole);
    return background.value<QBrush>().color() == QColor(Qt::red);
}

QColor background(const QAbstractItemModel *t, int r, int c)
{
    return t->data(t->index(r, c), Qt::BackgroundRole).value<QBrush>().color();
}

QString toolTip(const QAbstractItemModel *t, int r, int c)
{
    return t->data(t->index(r, c), Qt::ToolTipRole).toString();
}

} // namespace

Q_DECLARE_METATYPE(SmallBook::Cell)

class TestRealtyImport : public QObject
{
    Q_OBJECT
private slots:
    void templateAndMarks_data()
    {
        QTest::addColumn<bool>("read");
        QTest::newRow("cells typed") << false;
        QTest::newRow("cells read from a workbook") << true;
    }
    void templateAndMarks()
    {
        QFETCH(bool, read);
        SeededSite site(QStringLiteral("rt"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtRealtyImport w(nullptr);
        ImportGridModel *t = w.model();
        QCOMPARE(t->titles().first(), QStringLiteral("房产编号"));
        QCOMPARE(t->titles().last(), QStringLiteral("预存余额"));
        QVERIFY(!t->titles().contains(QStringLiteral("登记日期")));
        QCOMPARE(t->rowCount(), 1);
        QCOMPARE(w.grid()->columnWidth(w.columns.floor), 40);
        QCOMPARE(w.typeRules.size(), 3);
        QVERIFY(w.grid()->itemDelegateForColumn(w.columns.type) != nullptr);

        // code, type, floor, area, start ...
        const int n = t->columnCount();
        auto row = [n](const QStringList &first) {
            QStringList r = first;
            while (r.size() < n)
                r << QString();
            return r;
        };
        // rows without a code above and between the others (the empty row under titles merged
        // over two rows)
        fill(t,
             {row({}), row({"A-1101", "住宅", "3", "50", "abc"}), row({" ", "x"}),
              row({"Z-9", "商铺", "1", "20", ""})},
             read);
        QSignalSpy told(t, &QAbstractItemModel::dataChanged);
        w.findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
        // the first bad cell named: its row in the grid as it stands now
        QCOMPARE(boxes.last().text, QStringLiteral("数据检查发现错误，已经用红色标注，导入中止!\n第1行房产编号“A-1101”位数错误"));
        QCOMPARE(t->rowCount(), 2);   // the row without a code is gone
        QVERIFY(red(t, 0, w.columns.code) && red(t, 0, w.columns.type) && red(t, 0, w.columns.start));
        QCOMPARE(toolTip(t, 0, w.columns.code), QStringLiteral("房产编号位数错误"));
        QCOMPARE(t->text(0, w.columns.code), QStringLiteral("A-1101"));
        QVERIFY(!red(t, 1, w.columns.code));
        QCOMPARE(background(t, 1, w.columns.code), QColor(Qt::white));
        QCOMPARE(t->text(1, w.columns.code), QStringLiteral("Z-9"));
        // the grid is told of the marks once, for every cell marked
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.last().at(0).toModelIndex(), t->index(0, 0));
        QCOMPARE(told.last().at(1).toModelIndex(), t->index(1, t->columnCount() - 1));
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty WHERE `房产编号`='Z-9'").toInt(), 0);

        // Corrected: both cells turn white again and the rows are saved.
        t->setData(t->index(0, w.columns.code), QStringLiteral("1-1-1101"));
        t->setData(t->index(0, w.columns.start), QString());
        w.findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
        QCOMPARE(boxes.last().text, QStringLiteral("批量导入保存成功!"));
        QVERIFY(!red(t, 0, w.columns.code) && !red(t, 0, w.columns.type));
        QCOMPARE(toolTip(t, 0, w.columns.code), QString());
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty WHERE `房产编号` IN ('1-1-1101','Z-9')").toInt(), 2);

        // Saving again fails on the duplicate, with the row's code cell current.
        w.findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
        QCOMPARE(boxes.last().text, QStringLiteral("'1-1-1101' 已经存在，不能保存！"));
        QCOMPARE(w.grid()->currentIndex(), t->index(0, w.columns.code));
    }

    // A code that is there already is named as the sheet has it, not as the server quotes the
    // stored one (upper-cased, spaces removed, "?" for a character beyond the BMP).
    void duplicateNamedAsTheSheetHasIt_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("lower case and spaces") << "Z-9" << " z -9 ";
        QTest::newRow("beyond the BMP") << QStringLiteral("𠀀-1") << QStringLiteral("𠀀-1");
        QTest::newRow("markup") << "<B>Q</B>-1" << "<b>q</b>-1";
    }
    void duplicateNamedAsTheSheetHasIt()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        SeededSite site(QStringLiteral("rd"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY(site.insert("realty", {{"房产编号", stored}, {"房产类型", "商铺"}, {"楼层", 1}, {"计费面积", 10}}));
        MsgBoxRecorder boxes;
        WgtRealtyImport w(nullptr);
        ImportGridModel *t = w.model();
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << QString();
        QStringList other = cells;
        other[w.columns.code] = QStringLiteral("Y-1");
        other[w.columns.type] = cells[w.columns.type] = QStringLiteral("商铺");
        other[w.columns.floor] = cells[w.columns.floor] = QStringLiteral("1");
        other[w.columns.area] = cells[w.columns.area] = QStringLiteral("10");
        cells[w.columns.code] = typed;
        fill(t, {other, cells});
        const QStringList before = site.snapshot("realty");
        w.findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
        QCOMPARE(boxes.last().text, QStringLiteral("'%1' 已经存在，不能保存！").arg(typed.trimmed()));
        QCOMPARE(w.grid()->currentIndex(), t->index(1, w.columns.code));
        QCOMPARE(site.snapshot("realty"), before);
    }

    void missingRequiredTitle()
    {
        SeededSite site(QStringLiteral("rm"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtRealtyImport w(nullptr);
        ImportGridModel *t = w.model();
        t->removeColumns(w.columns.floor, 1);
        fill(t, {QStringList{"Q-1", "商铺", "20"}});
        w.findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
        QVERIFY2(boxes.last().text.contains(QStringLiteral("楼层")), qPrintable(boxes.last().text));
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty WHERE `房产编号`='Q-1'").toInt(), 0);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "realtyimport.xlsx";
        QTest::newRow("xls") << "realtyimport.xls";
    }
    void roundTrip()
    {
        QFETCH(QString, file);
        SeededSite site(QStringLiteral("rr"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        FileAnswers files(fixture(file));
        WgtRealtyImport w(nullptr);
        w.setWindowTitle(QStringLiteral("房产信息批量导入"));
        w.findChild<QPushButton *>(QStringLiteral("pbFile"))->click();
        QCOMPARE(w.model()->rowCount(), 2);
        w.findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
        QVERIFY2(boxes.count() == 1 && boxes.last().text == QStringLiteral("批量导入保存成功!"), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(site.rows("SELECT r.`房产编号`, r.`楼层`, CAST(r.`计费面积` AS CHAR), r.`起费日期`, r.`登记日期`, "
                           "c.`客户姓名`, c.`电话号码`, p.`收取日期`, p.`收取金额`, p.`余额` FROM realty r "
                           "JOIN customer c USING (`房产编号`) JOIN precharge p USING (`房产编号`) "
                           "WHERE r.`房产编号` LIKE 'F-%' ORDER BY 1"),
                 (QStringList{"F-1|1|20.50|2015-03-01|2026-03-15|张三|13800000009|2026-03-15|1234|1234",
                              "F-2|2|30.00|<null>|2026-03-15|<null>|<null>|2026-03-15|0|0"}));
        QCOMPARE(site.rows("SELECT `模块`, `描述` FROM log"), QStringList{"房产信息批量导入|批量导入房产及客户信息"});
    }

    // A sheet as a spreadsheet program saves it, floors, areas, dates and prepayments number
    // cells under number formats ("3.00", "1,234.50", "2024年3月5日", "¥100.50", the accounting
    // "-" of zero): each is checked and saved as the number or date its cell shows.
    void numberCellsAsTheyShow()
    {
        SeededSite site(QStringLiteral("rn"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        FileAnswers files(fixture(QStringLiteral("numbers.xlsx")));
        WgtRealtyImport w(nullptr);
        w.findChild<QPushButton *>(QStringLiteral("pbFile"))->click();
        const ImportGridModel *t = w.model();
        QCOMPARE(t->rowCount(), 2);
        QCOMPARE(t->text(0, 2) + QLatin1Char('|') + t->text(0, 4) + QLatin1Char('|') + t->text(0, 5)
                     + QLatin1Char('|') + t->text(0, 6),
                 QStringLiteral("3.00|1,234.50|2024年3月5日|¥100.50"));
        w.findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
        QVERIFY2(boxes.count() == 1 && boxes.last().text == QStringLiteral("批量导入保存成功!"), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(site.rows("SELECT r.`房产编号`, r.`楼层`, CAST(r.`计费面积` AS CHAR), r.`起费日期`, p.`收取金额`, p.`余额` "
                           "FROM realty r JOIN precharge p USING (`房产编号`) WHERE r.`房产编号` LIKE 'G-%' ORDER BY 1"),
                 (QStringList{"G-1|3|1234.50|2024-03-05|10050|10050", "G-2|2|30.00|2024-03-05|0|0"}));
    }

    // A prepayment of three decimals is refused, naming its row, its text and why, and nothing
    // is written, the good row beside it neither: as a number cell, as text, and as a number
    // cell whose format shows it rounded to the cent ("100.51"), taken neither as shown nor as
    // stored.
    void threeDecimalsRefused_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        const QString decimals = QStringLiteral("数据检查发现错误，已经用红色标注，导入中止!\n"
                                                "第2行预存余额“100.505”多于两位小数（金额只到分）");
        const QString shown = QStringLiteral("第2行“预存余额”的单元格存的数是 100.505，显示的却是“100.51”："
                                             "金额、读数和面积不能按显示的数导入，请在表格软件中让它显示完整的数（或改成显示的数）"
                                             "后再读取。导入中止!");
        for (const QString &kind : {QStringLiteral("xlsx"), QStringLiteral("xls")}) {
            QTest::newRow(qPrintable(kind + QStringLiteral(" number"))) << QStringLiteral("cents_number.") + kind << decimals;
            QTest::newRow(qPrintable(kind + QStringLiteral(" text"))) << QStringLiteral("cents_text.") + kind << decimals;
            QTest::newRow(qPrintable(kind + QStringLiteral(" shown rounded"))) << QStringLiteral("cents_shown.") + kind << shown;
        }
    }
    void threeDecimalsRefused()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        SeededSite site(QStringLiteral("rc"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        FileAnswers files(fixture(file));
        WgtRealtyImport w(nullptr);
        w.findChild<QPushButton *>(QStringLiteral("pbFile"))->click();
        QCOMPARE(w.model()->rowCount(), 2);
        w.findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
        QCOMPARE(boxes.texts(), QStringList{text});
        QCOMPARE(w.grid()->currentIndex().row(), 1);
        for (const char *table : {"realty", "customer", "precharge"})
            QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE `房产编号` LIKE 'K-%'").arg(table)).toInt(), 0);
        QCOMPARE(site.value("SELECT COUNT(*) FROM log").toInt(), 0);
    }

    // A sheet of a workbook that counts its dates from 1904 and holds the extension elements
    // current spreadsheet programs write beside that setting: every 起费日期 is stored as the
    // sheet shows it, in both formats.
    void startDatesOf1904Workbook()
    {
        SeededSite site(QStringLiteral("r4"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QTemporaryDir dir;
        const QList<QDate> dates{QDate(2016, 1, 1), QDate(2024, 3, 5), QDate(2023, 12, 31)};
        for (const char *ext : {"xlsx", "xls"}) {
            using namespace SmallBook;
            const QString prefix = QStringLiteral("H%1").arg(QLatin1String(ext).size());
            Rows rows{{text("房产编号"), text("房产类型"), text("楼层"), text("计费面积"), text("起费日期")}};
            for (int i = 0; i < dates.size(); ++i)
                rows << QList<Cell>{text(QStringLiteral("%1-%2").arg(prefix).arg(i + 1)), text("商铺"), number(1), number(20),
                                    number(QDate(1904, 1, 1).daysTo(dates.at(i)), 14)};
            const QString file = dir.filePath(QStringLiteral("dates.") + QLatin1String(ext));
            QVERIFY(write(file, rows, true));
            FileAnswers files(file);
            WgtRealtyImport w(nullptr);
            w.findChild<QPushButton *>(QStringLiteral("pbFile"))->click();
            boxes.clear();
            w.findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
            QCOMPARE(boxes.texts(), QStringList{"批量导入保存成功!"});
            QCOMPARE(site.rows(QStringLiteral("SELECT `起费日期` FROM realty WHERE `房产编号` LIKE '%1-%' ORDER BY 1").arg(prefix)),
                     (QStringList{"2016-01-01", "2023-12-31", "2024-03-05"}));
        }
    }

    // A boolean or an error value in an .xls number column is shown as its text and refused,
    // naming its row and text: never taken as the number 1 or 0.
    void booleansAndErrorValuesRefused()
    {
        SeededSite site(QStringLiteral("rb"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QTemporaryDir dir;
        using namespace SmallBook;
        QList<Cell> values;
        for (const QString &e : errorValues())
            values << error(e);
        values << boolean(true) << boolean(false);
        for (const Cell &value : values) {
            const QString shown = value.kind == Cell::Error ? value.text : value.number ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            const QString file = dir.filePath(QStringLiteral("boolerr.xls"));
            QVERIFY(write(file, {{text("房产编号"), text("房产类型"), text("楼层"), text("计费面积"), text("预存余额")},
                                 {text("B-1"), text("商铺"), number(1), number(20), number(12.34)},
                                 {text("B-2"), text("商铺"), number(2), number(30), value}}));
            FileAnswers files(file);
            WgtRealtyImport w(nullptr);
            w.findChild<QPushButton *>(QStringLiteral("pbFile"))->click();
            QCOMPARE(w.model()->text(1, w.model()->titles().indexOf(QStringLiteral("预存余额"))), shown);
            boxes.clear();
            w.findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
            QCOMPARE(boxes.texts(),
                     QStringList{QStringLiteral("数据检查发现错误，已经用红色标注，导入中止!\n第2行预存余额“%1”不是金额").arg(shown)});
            QCOMPARE(w.grid()->currentIndex(), w.model()->index(1, w.columns.prepay));
            for (const char *table : {"realty", "customer", "precharge"})
                QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE `房产编号` LIKE 'B-%'").arg(table)).toInt(), 0);
            QCOMPARE(site.value("SELECT COUNT(*) FROM log").toInt(), 0);
        }
    }

    // An area of more than two decimals is refused, naming its row and text, and nothing is
    // written, the good row beside it neither: as a number cell and as text, in both formats;
    // and a number cell whose format shows it rounded ("80.13") is taken neither as shown nor
    // as stored.
    void areaOfThreeDecimalsRefused_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<SmallBook::Cell>("area");
        QTest::addColumn<QString>("text");
        const QString decimals = QStringLiteral("数据检查发现错误，已经用红色标注，导入中止!\n第2行计费面积“%1”多于两位小数");
        const QString shown = QStringLiteral("第2行“计费面积”的单元格存的数是 80.125，显示的却是“80.13”：金额、读数和面积不能按显示的数导入，"
                                             "请在表格软件中让它显示完整的数（或改成显示的数）后再读取。导入中止!");
        for (const QString &ext : {QStringLiteral("xlsx"), QStringLiteral("xls")}) {
            QTest::addRow("%s number", qPrintable(ext)) << ext << SmallBook::number(80.125) << decimals.arg("80.125");
            QTest::addRow("%s text", qPrintable(ext)) << ext << SmallBook::text("80.125") << decimals.arg("80.125");
            QTest::addRow("%s half a hundredth", qPrintable(ext)) << ext << SmallBook::number(0.005) << decimals.arg("0.005");
            QTest::addRow("%s shown rounded", qPrintable(ext)) << ext << SmallBook::number(80.125, 2) << shown;
        }
    }
    void areaOfThreeDecimalsRefused()
    {
        QFETCH(QString, ext);
        QFETCH(SmallBook::Cell, area);
        QFETCH(QString, text);
        SeededSite site(QStringLiteral("ra"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QTemporaryDir dir;
        using namespace SmallBook;
        const QString file = dir.filePath(QStringLiteral("areas.") + ext);
        QVERIFY(write(file, {{SmallBook::text("房产编号"), SmallBook::text("房产类型"), SmallBook::text("楼层"), SmallBook::text("计费面积")},
                             {SmallBook::text("L-1"), SmallBook::text("商铺"), number(1), number(20.5, 2)},
                             {SmallBook::text("L-2"), SmallBook::text("商铺"), number(2), area}}));
        FileAnswers files(file);
        WgtRealtyImport w(nullptr);
        w.findChild<QPushButton *>(QStringLiteral("pbFile"))->click();
        QCOMPARE(w.model()->rowCount(), 2);
        w.findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
        QCOMPARE(boxes.texts(), QStringList{text});
        QCOMPARE(w.grid()->currentIndex(), w.model()->index(1, w.columns.area));
        for (const char *table : {"realty", "customer"})
            QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE `房产编号` LIKE 'L-%'").arg(table)).toInt(), 0);
        QCOMPARE(site.value("SELECT COUNT(*) FROM log").toInt(), 0);
    }

    // Every refused cell of a sheet of texts, as a spreadsheet keeps what was typed as text, is
    // named with its row, its text and what is wrong, like a number cell; the cell becomes the
    // current one without being selected, so that its red shows on the screen; nothing is
    // written.
    void textCellsRefusedByName_data()
    {
        QTest::addColumn<QStringList>("bad");   // 房产编号, 房产类型, 楼层, 计费面积, 起费日期 of the second row
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("named");
        QTest::newRow("area 80.125") << QStringList{"L-2", "商铺", "2", "80.125", ""} << 3 << "第2行计费面积“80.125”多于两位小数";
        QTest::newRow("area 0.005") << QStringList{"L-2", "商铺", "2", "0.005", ""} << 3 << "第2行计费面积“0.005”多于两位小数";
        QTest::newRow("area full-width") << QStringList{"L-2", "商铺", "2", "８０．１２５", ""} << 3
                                         << "第2行计费面积“８０．１２５”多于两位小数";
        QTest::newRow("area 90平米") << QStringList{"L-2", "商铺", "2", "90平米", ""} << 3 << "第2行计费面积“90平米”不是数字";
        QTest::newRow("area empty") << QStringList{"L-2", "商铺", "2", "", ""} << 3 << "第2行计费面积为空";
        QTest::newRow("floor 2.5") << QStringList{"L-2", "商铺", "2.5", "20", ""} << 2 << "第2行楼层“2.5”不是整数";
        QTest::newRow("floor 0") << QStringList{"L-2", "商铺", "0", "20", ""} << 2 << "第2行楼层“0”不大于0";
        QTest::newRow("start 2016-13-01") << QStringList{"L-2", "商铺", "2", "20", "2016-13-01"} << 4
                                          << "第2行起费日期“2016-13-01”不是日期（如2016-01-01）";
        QTest::newRow("unknown type") << QStringList{"L-2", "别墅", "2", "20", ""} << 1 << "第2行房产类型“别墅”不是已有的房产类型";
        QTest::newRow("code against its type's rule") << QStringList{"L2", "商铺", "2", "20", ""} << 0
                                                      << "第2行房产编号“L2”位数错误";
    }
    void textCellsRefusedByName()
    {
        QFETCH(QStringList, bad);
        QFETCH(int, column);
        QFETCH(QString, named);
        SeededSite site(QStringLiteral("rx"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("texts.xlsx"));
        SmallBook::Rows rows{{}, {}, {}};
        for (const char *title : {"房产编号", "房产类型", "楼层", "计费面积", "起费日期"})
            rows[0] << SmallBook::text(QString::fromUtf8(title));
        for (const QString &good : {"L-1", "商铺", "1", "20.5", "2016-01-01"})
            rows[1] << SmallBook::text(good);
        for (const QString &cell : bad)
            rows[2] << (cell.isEmpty() ? SmallBook::Cell() : SmallBook::text(cell));
        QVERIFY(SmallBook::write(file, rows));
        FileAnswers files(file);
        WgtRealtyImport w(nullptr);
        w.resize(900, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.findChild<QPushButton *>(QStringLiteral("pbFile"))->click();
        QCOMPARE(w.model()->rowCount(), 2);
        w.findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("数据检查发现错误，已经用红色标注，导入中止!\n") + named});
        for (const char *table : {"realty", "customer"})
            QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE `房产编号` LIKE 'L%'").arg(table)).toInt(), 0);

        // The named cell is the current one, red and not selected: most of it shows red (a selected
        // one shows the selection's colour instead).
        const QModelIndex index = w.model()->index(1, column);
        QCOMPARE(w.grid()->currentIndex(), index);
        QVERIFY(red(w.model(), 1, column));
        QVERIFY(!w.grid()->selectionModel()->isSelected(index));
        QApplication::processEvents();
        const QImage shown = w.grid()->viewport()->grab().toImage();
        const QRect cell = w.grid()->visualRect(index).intersected(shown.rect());
        QVERIFY(!cell.isEmpty());
        int redPixels = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
            {
                const QColor c = shown.pixelColor(x, y);   // red, under the current cell's shade
                redPixels += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        QVERIFY2(redPixels * 2 > cell.width() * cell.height(),
                 qPrintable(QStringLiteral("%1 of %2 pixels red").arg(redPixels).arg(cell.width() * cell.height())));
    }

    // The status bar and a failed read's warning name what the screen reads: properties.
    void readingNamesProperties()
    {
        SeededSite site(QStringLiteral("rs"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QStatusBar bar;
        mainStatusBar = &bar;
        MsgBoxRecorder boxes;
        const QString file = fixture(QStringLiteral("gone.xlsx"));
        FileAnswers files(file);
        WgtRealtyImport w(nullptr);
        w.findChild<QPushButton *>(QStringLiteral("pbFile"))->click();
        mainStatusBar = nullptr;
        QCOMPARE(bar.currentMessage(), QStringLiteral(" 信息：正在读取房产信息数据……"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("读取房产信息有误:打开文件“%1”失败！").arg(file)});
    }
};

VARNEK_TEST_MAIN(TestRealtyImport)
#include "tst_realtyimport.moc"
