// The spreadsheet import base: a workbook's first worksheet read into the grid with its first
// row as titles, the failure boxes, the emptying and exit buttons, and the reader's own steps.
#include "foundation/appstate.h"
#include "foundation/clsimportdatas.h"
#include "foundation/filedialog.h"
#include "foundation/importgridmodel.h"
#include "foundation/spreadsheetreader.h"
#include "platform/workbookprocess.h"
#include "testenv.h"
#include "testpaths.h"
#include "waitwatch.h"
#include "zipparts.h"


#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include <time.h>

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(VARNEK_SOURCE_DIR "/tests/platform/data/") + name;
}

const QString kReading = QStringLiteral(" 信息：正在读取仪表信息数据……");

// An import screen that shows the base's members and counts its two virtual slots.
class ImportScreen : public ClsImportDatas
{
public:
    using ClsImportDatas::ClsImportDatas;
    using ClsImportDatas::gridModel;
    using ClsImportDatas::labHint;
    using ClsImportDatas::pbCancel;
    using ClsImportDatas::pbExit;
    using ClsImportDatas::pbFile;
    using ClsImportDatas::pbModel;
    using ClsImportDatas::pbSave;
    using ClsImportDatas::tableWgt;
    int saves = 0;
    int models = 0;

private:
    void pbSaveClicked() override { ++saves; }
    void pbModelClicked() override { ++models; }
};

QStringList headerTitles(const QAbstractItemModel *t)
{
    QStringList titles;
    for (int c = 0; c < t->columnCount(); ++c)
        titles << t->headerData(c, Qt::Horizontal).toString();
    return titles;
}

QStringList rowTexts(const ImportGridModel *t, int row)
{
    QStringList texts;
    for (int c = 0; c < t->columnCount(); ++c)
        texts << t->text(row, c);
    return texts;
}

// A grid whose given row holds the given texts.
void fillRow(ImportGridModel &t, int row, const QStringList &texts)
{
    t.setColumnCount(qMax(t.columnCount(), texts.size()));
    if (t.rowCount() <= row)
        t.setRowCount(row + 1);
    for (int c = 0; c < texts.size(); ++c)
        t.setText(row, c, texts.at(c));
}

// A grid as the import screens have it: a table view of the cells.
struct Grid
{
    QTableView view;
    ImportGridModel *cells = new ImportGridModel(&view);
    Grid() { view.setModel(cells); }
};

// A workbook of one worksheet whose sheetData holds `rows`.
bool writeSheet(const QString &path, const QByteArray &rows)
{
    const QList<QPair<QString, QByteArray>> parts = {
        {"xl/workbook.xml",
         "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\"/>"
         "</Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows
             + "</sheetData></worksheet>"},
    };
    return writeZipParts(path, parts);
}

} // namespace

class TestClsImportDatas : public QObject
{
    Q_OBJECT
private:
    QStatusBar *statusBar = nullptr;

private slots:
    void init()
    {
        statusBar = new QStatusBar;
        mainStatusBar = statusBar;
    }
    void cleanup()
    {
        mainStatusBar = nullptr;
        delete statusBar;
        statusBar = nullptr;
    }

    void buildsGridHintAndButtons()
    {
        ImportScreen form(nullptr);
        QVERIFY(form.labHint->text().isEmpty());
        QVERIFY(!form.labHint->isEnabled());
        QVERIFY(form.labHint->wordWrap());
        QVERIFY(form.tableWgt->alternatingRowColors());
        QVERIFY(form.tableWgt->horizontalHeader()->stretchLastSection());
        QCOMPARE(form.tableWgt->model(), form.gridModel);
        QCOMPARE(form.gridModel->rowCount(), 0);

        auto *layout = qobject_cast<QBoxLayout *>(form.layout());
        QVERIFY(layout);
        QCOMPARE(layout->direction(), QBoxLayout::TopToBottom);
        QCOMPARE(layout->itemAt(0)->widget(), form.tableWgt);
        QCOMPARE(layout->itemAt(1)->widget(), form.labHint);
        auto *row = qobject_cast<QBoxLayout *>(layout->itemAt(2)->layout());
        QVERIFY(row);
        const QList<QPair<QString, QString>> expected = {
            {"pbFile", "读取文件(&F)"}, {"pbSave", "保存导入(&S)"}, {"pbCancel", "放  弃(&C)"},
            {"pbModel", "生成模板(&M)"}, {"pbExit", "退  出(&E)"}};
        QCOMPARE(row->count(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            auto *b = qobject_cast<QPushButton *>(row->itemAt(i)->widget());
            QVERIFY(b);
            QCOMPARE(b->objectName(), expected.at(i).first);
            QCOMPARE(b->text(), expected.at(i).second);
        }
        QCOMPARE(form.pbFile->toolTip(), QStringLiteral("读取Excel 97 - Excel 2003 工作表(*.xls）"));
        QCOMPARE(form.pbModel->toolTip(), QStringLiteral("初始化生成模板表格，以供复制、粘贴到Excel、WPS表格工具软件。"));
    }

    // The import sheet: range from C3, a blank title in the middle kept, the blank and the
    // missing title at the right end dropped with their data, apostrophe removed, formats and
    // alignment as the spreadsheet shows them. Both formats give the same grid.
    void readsFirstSheet_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "import.xlsx";
        QTest::newRow("xls") << "import.xls";
    }
    void readsFirstSheet()
    {
        QFETCH(QString, file);
        MsgBoxRecorder boxes;
        FileAnswers answer(fixture(file));
        ImportScreen form(nullptr);
        form.gridModel->setHorizontalHeaderLabels({"a", "b", "c"});
        form.gridModel->setRowCount(4);

        QTest::mouseClick(form.pbFile, Qt::LeftButton);

        QCOMPARE(answer.requests.size(), 1);
        QCOMPARE(answer.requests.at(0).caption, QStringLiteral("打开导入数据文件："));
        QCOMPARE(answer.requests.at(0).directory, QStringLiteral("."));
        QCOMPARE(answer.requests.at(0).filter, QStringLiteral("Excel 工作表 (*.xlsx *.xls)"));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(statusBar->currentMessage(), QStringLiteral(" 信息：读取文件OK"));
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);

        const ImportGridModel *t = form.gridModel;
        QCOMPARE(headerTitles(t), QStringList({"房产编号", "  ", "计费面积", "比例", "起费日期", "证件号码", "备注"}));
        QCOMPARE(t->rowCount(), 5);
        QCOMPARE(rowTexts(t, 0), QStringList({"1-1-101", "中", "1,234.50", "12.50%", "2024-03-05", "110101199003071234", "0571"}));
        QCOMPARE(rowTexts(t, 1), QStringList({"1-1-102", "", "88", "100%", "2024/12/31 18:30", "33010619851225001X", "it's"}));
        QCOMPARE(rowTexts(t, 2), QStringList({"1-1-103", "", "3.1415926536", "-50%", "2023年1月9日", "1.23457E+14", "1,234,567"}));
        QCOMPARE(rowTexts(t, 3), QVector<QString>(7).toList());   // empty rows of the range stay
        QCOMPARE(rowTexts(t, 4), QVector<QString>(7).toList());
        const auto alignment = [t](int row, int column) {
            return t->data(t->index(row, column), Qt::TextAlignmentRole).toInt();
        };
        QCOMPARE(alignment(0, 0), 132);
        QCOMPARE(alignment(0, 2), 130);
        QCOMPARE(alignment(1, 3), 132);
        QCOMPARE(alignment(2, 3), 130);
        QCOMPARE(alignment(0, 1), 0);
        QCOMPARE(alignment(4, 0), 132);
    }

    // One row or none: no titles, no message, the reading message stays.
    void singleRowSheets_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("empty first sheet, xlsx") << "emptyfirst.xlsx" << 0 << QStringList();
        QTest::newRow("empty first sheet, xls") << "emptyfirst.xls" << 0 << QStringList();
        QTest::newRow("title row only, xlsx") << "titleonly.xlsx" << 2 << QStringList({"房产编号", "楼层"});
        QTest::newRow("title row only, xls") << "titleonly.xls" << 2 << QStringList({"房产编号", "楼层"});
    }
    void singleRowSheets()
    {
        QFETCH(QString, file);
        QFETCH(int, columns);
        QFETCH(QStringList, row);
        MsgBoxRecorder boxes;
        FileAnswers answer(fixture(file));
        ImportScreen form(nullptr);
        QTest::mouseClick(form.pbFile, Qt::LeftButton);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(statusBar->currentMessage(), kReading);
        QCOMPARE(form.gridModel->rowCount(), 1);
        QCOMPARE(form.gridModel->columnCount(), columns);
        QCOMPARE(rowTexts(form.gridModel, 0), row);
        for (int c = 0; c < columns; ++c)   // default numbered headers
            QCOMPARE(form.gridModel->headerData(c, Qt::Horizontal).toString(), QString::number(c + 1));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("truncated xlsx") << fixture("damaged.xlsx");
        QTest::newRow("truncated xls") << fixture("damaged.xls");
        QTest::newRow("not a workbook") << fixture("notaworkbook.xlsx");
        QTest::newRow("missing") << fixture("gone.xls");
    }
    void failures()
    {
        QFETCH(QString, file);
        MsgBoxRecorder boxes;
        FileAnswers answer(file);
        ImportScreen form(nullptr);
        form.setCursor(Qt::CrossCursor);
        fillRow(*form.gridModel, 0, {"old", "grid"});
        QTest::mouseClick(form.pbFile, Qt::LeftButton);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, QMessageBox::Warning);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text, QStringLiteral("读取仪表信息有误:打开文件“%1”失败！").arg(file));
        QCOMPARE(form.gridModel->rowCount(), 0);
        QCOMPARE(form.gridModel->columnCount(), 0);
        QCOMPARE(statusBar->currentMessage(), kReading);
        QCOMPARE(form.cursor().shape(), Qt::CrossCursor);
    }

    // A sheet over the cell limit, and a helper that is not there, cannot be run or is cut short
    // (it ends before it says it is ready): the box says what is true, the limit (and where it
    // is written) or the program's broken file, not that the file could not be opened or is
    // damaged.
    void failuresSayWhatIsTrue_data()
    {
        QTest::addColumn<QString>("helper");   // empty: the build's own
        QTest::addColumn<QString>("reason");   // "%1": the file read, "%2": the helper
        const QString tooLarge = QStringLiteral(
            "文件“%1”的工作表太大：它的使用区域（从第一个到最后一个有数据或格式的单元格，行数×列数）"
            "超过了读取的上限 1,000,000 个单元格，这一上限写在本程序的说明（README）中。"
            "请删去多余的行和列（也包括只有格式的空行、空列）后再读取。");
        const QString incomplete = QStringLiteral("程序不完整：读取表格文件所需的程序“%2”不存在或无法运行，文件“%1”没有读取。"
                                                  "请重新安装本程序。");
        QTest::newRow("a sheet over the cell limit") << QString() << tooLarge;
        QTest::newRow("the helper missing") << "gone" << incomplete;
        QTest::newRow("the helper not executable") << "notexecutable" << incomplete;
        QTest::newRow("the helper cut short") << "cutshort" << incomplete;
    }
    void failuresSayWhatIsTrue()
    {
        QFETCH(QString, helper);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // A1 and the sheet's last cell: a range of 1048576 x 16384 cells
        const QString file = dir.filePath(QStringLiteral("large.xlsx"));
        QVERIFY(writeSheet(file, "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>房产编号</t></is></c></row>"
                                 "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>"));
        const QString program = Workbook::readerProgram();
        const QString path = helper.isEmpty() ? program : dir.filePath(helper);
        if (helper == QLatin1String("notexecutable")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nexit 0\n");
        } else if (helper == QLatin1String("cutshort")) {
            QFile whole(program);
            QVERIFY(whole.open(QIODevice::ReadOnly));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(whole.read(65536));
            f.close();
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        Workbook::setReaderProgram(path);
        MsgBoxRecorder boxes;
        FileAnswers answer(file);
        ImportScreen form(nullptr);
        fillRow(*form.gridModel, 0, {"old", "grid"});
        QTest::mouseClick(form.pbFile, Qt::LeftButton);
        Workbook::setReaderProgram(program);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text, QStringLiteral("读取仪表信息有误:") + reason.arg(file, path));
        QCOMPARE(form.gridModel->rowCount(), 0);
    }

    // The helper that reads the workbook crashes or never ends: the form says the file cannot
    // be read, or the box shown while it reads cancels the read; the grid stays empty and the
    // program goes on.
    void readerHelperFails_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("cancel");
        // (each says first that it is ready, as the helper does before it reads)
        QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << false;
        QTest::newRow("never ends, cancelled") << QByteArray("exec sleep 60") << true;
    }
    void readerHelperFails()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, cancel);
        QTemporaryDir dir;
        const QString helper = dir.filePath(QStringLiteral("helper"));
        {
            QFile f(helper);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nprintf 'S\\0\\0\\0\\0'\n" + script + "\n");
            f.close();
            QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        const QString program = Workbook::readerProgram();
        Workbook::setReaderProgram(helper);
        MsgBoxRecorder boxes;
        const QString file = fixture(QStringLiteral("import.xlsx"));
        FileAnswers answer(file);
        ImportScreen form(nullptr);
        fillRow(*form.gridModel, 0, {"old", "grid"});
        // the box appears once the read has taken a moment; its button is pressed
        bool pressed = false;
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = w->isVisible() ? w->findChild<QPushButton *>(QStringLiteral("pbCancelRead")) : nullptr) {
                    pressed = true;
                    press.stop();
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
        });
        if (cancel)
            press.start(50);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(form.pbFile, Qt::LeftButton);
        Workbook::setReaderProgram(program);
        QVERIFY2(clock.elapsed() < 20000, "the read was not ended");
        QCOMPARE(pressed, cancel);
        QCOMPARE(form.gridModel->rowCount(), 0);
        if (cancel) {
            QCOMPARE(boxes.count(), 0);
            QCOMPARE(statusBar->currentMessage(), QStringLiteral(" 信息：已取消读取文件"));
        } else {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().text, QStringLiteral("读取仪表信息有误:文件“%1”无法读取：读取它的程序异常结束，"
                                                       "或超出了允许的内存或时间。文件可能已损坏。").arg(file));
        }
    }

    void cancelledDialogChangesNothing()
    {
        MsgBoxRecorder boxes;
        FileAnswers answer{QString()};
        ImportScreen form(nullptr);
        fillRow(*form.gridModel, 0, {"kept"});
        statusBar->showMessage(QStringLiteral("before"));
        QTest::mouseClick(form.pbFile, Qt::LeftButton);
        QCOMPARE(answer.requests.size(), 1);
        QCOMPARE(statusBar->currentMessage(), QStringLiteral("before"));
        QCOMPARE(rowTexts(form.gridModel, 0), QStringList({"kept"}));
        QCOMPARE(boxes.count(), 0);
    }

    void cancelEmptiesRowsOnly()
    {
        ImportScreen form(nullptr);
        form.gridModel->setColumnCount(2);
        form.gridModel->setHorizontalHeaderLabels({"房产编号", "楼层"});
        fillRow(*form.gridModel, 1, {"1-1-101", "1"});
        QTest::mouseClick(form.pbCancel, Qt::LeftButton);
        QCOMPARE(form.gridModel->rowCount(), 0);
        QCOMPARE(headerTitles(form.gridModel), QStringList({"房产编号", "楼层"}));
    }

    void exitClosesTheHolder()
    {
        QWidget holder;
        auto *form = new ImportScreen(&holder);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        QTest::mouseClick(form->pbExit, Qt::LeftButton);
        QVERIFY(!holder.isVisible());

        ImportScreen alone(nullptr);
        alone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        QTest::mouseClick(alone.pbExit, Qt::LeftButton);
        QVERIFY(!alone.isVisible());
    }

    void saveAndTemplateAreTheScreensOwn()
    {
        ImportScreen form(nullptr);
        QTest::mouseClick(form.pbSave, Qt::LeftButton);
        QTest::mouseClick(form.pbModel, Qt::LeftButton);
        QTest::mouseClick(form.pbModel, Qt::LeftButton);
        QCOMPARE(form.saves, 1);
        QCOMPARE(form.models, 2);
    }

    // ---- the reader on its own ----

    void readerSheetErrors()
    {
        QTemporaryDir dir;
        const QString noSheets = dir.filePath(QStringLiteral("nosheets.xlsx"));
        QVERIFY(writeZipParts(noSheets, {{"xl/workbook.xml", "<workbook><sheets/></workbook>"},
                                         {"xl/_rels/workbook.xml.rels", "<Relationships/>"}}));
        Grid table;
        {
            SpreadsheetReader reader(noSheets, QString());
            reader.readSheet(&table.view);
            QCOMPARE(reader.errorText, QStringLiteral("打开第1张工作簿失败"));
        }
        for (const QString ext : {"xlsx", "xls"}) {
            SpreadsheetReader reader(fixture(QStringLiteral("import.") + ext), QStringLiteral("其它"));
            reader.readSheet(&table.view);
            QCOMPARE(reader.errorText, QStringLiteral("打开“其它”工作簿失败"));
        }
        QCOMPARE(table.cells->columnCount(), 0);
        QCOMPARE(table.cells->rowCount(), 0);

        // a named sheet is found, and the error of a previous read does not linger
        SpreadsheetReader reader(fixture(QStringLiteral("import.xls")), QStringLiteral("SECOND"));
        reader.errorText = QStringLiteral("old");
        reader.readSheet(&table.view);
        QVERIFY(reader.errorText.isEmpty());
        QCOMPARE(rowTexts(table.cells, 1), QStringList({"甲", "5"}));
    }

    // The grid's rows are the cells as read: a range that does not begin at A1, a cell written
    // twice (the later one holds), cells in columns left out after the last title, an empty
    // cell among them.
    void readerPlacesCellsAsTheSheetHasThem()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("placed.xlsx"));
        QVERIFY(writeSheet(file, "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>编号</t></is></c>"
                                 "<c r=\"C2\" t=\"inlineStr\"><is><t>名称</t></is></c></row>"
                                 "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>a</t></is></c>"
                                 "<c r=\"C3\"><v>5</v></c><c r=\"E3\" t=\"inlineStr\"><is><t>beyond</t></is></c></row>"
                                 "<row r=\"4\"><c r=\"B4\" t=\"inlineStr\"><is><t>first</t></is></c>"
                                 "<c r=\"B4\" t=\"inlineStr\"><is><t>second</t></is></c></row>"));
        Grid table;
        SpreadsheetReader reader(file, QString());
        QVERIFY2(reader.readSheetUnderTitles(&table.view), qPrintable(reader.errorText));
        QCOMPARE(headerTitles(table.cells), QStringList({"编号", "名称"}));
        QCOMPARE(table.cells->rowCount(), 2);
        QCOMPARE(rowTexts(table.cells, 0), QStringList({"a", "5"}));
        QCOMPARE(rowTexts(table.cells, 1), QStringList({"second", ""}));
        QCOMPARE(table.cells->valueText(0, 1), QStringLiteral("5"));

        // the same sheet whole, below a row already there
        Grid whole;
        fillRow(*whole.cells, 0, {"x"});
        SpreadsheetReader again(file, QString());
        again.readSheet(&whole.view);
        QCOMPARE(whole.cells->rowCount(), 4);
        QCOMPARE(whole.cells->columnCount(), 4);
        QCOMPARE(rowTexts(whole.cells, 0), QStringList({"x", "", "", ""}));
        QCOMPARE(rowTexts(whole.cells, 1), QStringList({"编号", "名称", "", ""}));
        QCOMPARE(rowTexts(whole.cells, 2), QStringList({"a", "5", "", "beyond"}));
        QCOMPARE(rowTexts(whole.cells, 3), QStringList({"second", "", "", ""}));
    }

    void readerAppendsBelowExistingRows()
    {
        Grid table;
        fillRow(*table.cells, 0, {"x", "y", "z"});
        SpreadsheetReader reader(fixture(QStringLiteral("titleonly.xlsx")), QString());
        reader.readSheet(&table.view);
        QCOMPARE(table.cells->rowCount(), 2);
        QCOMPARE(table.cells->columnCount(), 2);
        QCOMPARE(rowTexts(table.cells, 1), QStringList({"房产编号", "楼层"}));
    }

    void readerProgressBar()
    {
        Grid table;
        table.view.resize(800, 400);
        QPointer<QProgressBar> bar;
        {
            SpreadsheetReader reader(fixture(QStringLiteral("import.xlsx")), QString());
            bar = reader.progressBar;
            QVERIFY(bar);
            QVERIFY(!bar->isTextVisible());
            reader.readSheet(&table.view);
            QCOMPARE(bar->parentWidget(), &table.view);
            QCOMPARE(bar->width(), 300);
            QCOMPARE(bar->pos(), QPoint(250, 200));
            QCOMPARE(bar->maximum(), 6);
            QCOMPARE(bar->value(), 6);
        }
        QVERIFY(bar);   // deleted later, by the event loop
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!bar);

        // the table may go first; the reader's end must not touch a deleted bar
        auto *gone = new Grid;
        {
            SpreadsheetReader reader(fixture(QStringLiteral("titleonly.xls")), QString());
            reader.readSheet(&gone->view);
            delete gone;
            reader.dropEmptyTrailingColumns();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void dropEmptyTrailingColumns_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("kept");
        QTest::newRow("nothing to drop") << QStringList({"a", "b"}) << 2;
        QTest::newRow("empty and blank at the end") << QStringList({"a", "", "  "}) << 1;
        QTest::newRow("blank in the middle kept") << QStringList({"a", " ", "c", ""}) << 3;
        QTest::newRow("full-width blank is text") << QStringList({"a", "　"}) << 2;
        QTest::newRow("all blank") << QStringList({" ", "", ""}) << 0;
    }
    void dropEmptyTrailingColumns()
    {
        QFETCH(QStringList, titles);
        QFETCH(int, kept);
        Grid table;
        fillRow(*table.cells, 0, titles);
        fillRow(*table.cells, 1, QVector<QString>(titles.size(), QStringLiteral("data")).toList());
        SpreadsheetReader reader{QString(), QString()};
        reader.readSheet(&table.view); // fails (no file) but remembers the table
        QVERIFY(!reader.errorText.isEmpty());
        reader.dropEmptyTrailingColumns();
        QCOMPARE(table.cells->columnCount(), kept);
        QCOMPARE(table.cells->rowCount(), 2);
    }

    void dropEmptyTrailingRows()
    {
        Grid table;
        fillRow(*table.cells, 0, {"a", "b"});
        fillRow(*table.cells, 1, {"", " "});
        fillRow(*table.cells, 2, {"", "x"});
        fillRow(*table.cells, 3, {" ", ""});
        fillRow(*table.cells, 4, {"", ""});
        SpreadsheetReader reader{QString(), QString()};
        reader.readSheet(&table.view);
        reader.dropEmptyTrailingRows();
        QCOMPARE(table.cells->rowCount(), 3); // stops at the row holding "x"; the blank row above stays
        QCOMPARE(table.cells->columnCount(), 2);
    }

    // ---- the grid's cells ----

    // A check's marks stay on the cells they were made on while rows and columns around them
    // go and come, and rows added later are new, empty and unmarked; the views are told of a
    // batch of marks once, over the rows marked.
    void gridKeepsCellsAndMarksTogether()
    {
        Grid grid;
        ImportGridModel &g = *grid.cells;
        Workbook::Sheet sheet;
        sheet.rowCount = 6;
        sheet.columnCount = 4; // the sheet's last column is not shown
        sheet.cells.resize(24);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 4; ++c)
                sheet.cells[r * 4 + c].text = QStringLiteral("%1%2").arg(QChar('a' + c)).arg(r);
        g.setHorizontalHeaderLabels({"A", "B", "C"});
        g.appendSheet(std::move(sheet), 1, 3); // the first row was the titles
        QCOMPARE(g.rowCount(), 5);
        QCOMPARE(headerTitles(&g), QStringList({"A", "B", "C"}));
        QCOMPARE(rowTexts(&g, 0), QStringList({"a1", "b1", "c1"}));

        QSignalSpy told(&g, &QAbstractItemModel::dataChanged);
        g.setMarks({{1, 0, true, QStringLiteral("错一")},
                    {3, 2, true, QString()},
                    {4, 1, false, QString()},
                    {2, 1, true, QStringLiteral("错二")}});
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.at(0).at(0).toModelIndex(), g.index(1, 0));
        QCOMPARE(told.at(0).at(1).toModelIndex(), g.index(4, 2));

        // what each cell shows: "text", "text red reason", "text white"
        const auto shown = [&g](int row) {
            QStringList cells;
            for (int c = 0; c < g.columnCount(); ++c) {
                const QModelIndex at = g.index(row, c);
                QString cell = at.data().toString();
                const QVariant background = at.data(Qt::BackgroundRole);
                if (background.isValid())
                    cell += background.value<QBrush>().color() == QColor(Qt::red) ? " red" : " white";
                if (at.data(Qt::ToolTipRole).isValid())
                    cell += ' ' + at.data(Qt::ToolTipRole).toString();
                cells << cell;
            }
            return cells.join('|');
        };
        g.removeRows(0, 1); // rows above the marks
        g.removeRows(1, 1); // between them
        QCOMPARE(shown(0), QStringLiteral("a2 red 错一|b2|c2"));
        QCOMPARE(shown(1), QStringLiteral("a4|b4|c4 red"));
        QCOMPARE(shown(2), QStringLiteral("a5|b5 white|c5"));

        g.insertColumns(1, 1);
        g.removeColumns(0, 1);
        QCOMPARE(headerTitles(&g), QStringList({"1", "B", "C"})); // a new column is numbered
        QCOMPARE(g.title(0), QString());
        QCOMPARE(shown(0), QStringLiteral("|b2|c2"));
        QCOMPARE(shown(1), QStringLiteral("|b4|c4 red"));

        // marked again: good drops the reason; a typed text keeps the mark
        g.setMarks({{1, 2, false, QString()}, {0, 1, true, QStringLiteral("错三")}});
        g.setData(g.index(0, 1), QStringLiteral("typed"));
        QCOMPARE(shown(0), QStringLiteral("|typed red 错三|c2"));
        QCOMPARE(shown(1), QStringLiteral("|b4|c4 white"));

        // rows added are empty and unmarked, in the middle as at the end
        g.insertRows(1, 1);
        g.setRowCount(5);
        QCOMPARE(shown(1), QStringLiteral("||"));
        QCOMPARE(shown(2), QStringLiteral("|b4|c4 white"));
        QCOMPARE(shown(4), QStringLiteral("||"));
        g.setRowCount(0);
        g.setRowCount(2);
        QCOMPARE(shown(0) + '/' + shown(1), QStringLiteral("||/||"));
        QCOMPARE(headerTitles(&g), QStringList({"1", "B", "C"})); // the titles stay
    }

    // A number cell read from a workbook is read as the number it shows until it is typed over;
    // one whose stored number differs from the shown one is refused, naming the cell, until
    // then. Typing the text it shows changes nothing; typed back to it, it is the cell read.
    void gridReadsNumbersAsShownUntilTyped()
    {
        Grid grid;
        ImportGridModel &g = *grid.cells;
        Workbook::Sheet sheet;
        sheet.rowCount = 1;
        sheet.columnCount = 3;
        sheet.cells = {
            {QStringLiteral("¥100.50"), Workbook::HAlign::Right, QStringLiteral("100.5"), QString()},
            {QStringLiteral("1,235"), Workbook::HAlign::Right, QStringLiteral("1235"),
             QStringLiteral("1234.5")},
            {QStringLiteral("text"), Workbook::HAlign::Unset, QString(), QString()}};
        g.appendSheet(std::move(sheet), 0, 3);
        const auto place = [] { return QStringLiteral("第1行“读数”"); };
        QCOMPARE(g.valueText(0, 0), QStringLiteral("100.5"));
        QCOMPARE(g.valueText(0, 2), QStringLiteral("text"));
        QVERIFY(g.notAsShown(0, 0, place).isEmpty());
        QCOMPARE(g.notAsShown(0, 1, place),
                 QStringLiteral(
                     "第1行“读数”的单元格存的数是 1234.5，显示的却是“1,235”：金额、读数和面积不能按显示的数导入，"
                     "请在表格软件中让它显示完整的数（或改成显示的数）后再读取。"));

        QSignalSpy told(&g, &QAbstractItemModel::dataChanged);
        g.setData(g.index(0, 1), QStringLiteral("1,235"));
        QCOMPARE(told.size(), 0);
        QVERIFY(!g.notAsShown(0, 1, place).isEmpty());

        g.setData(g.index(0, 0), QStringLiteral("100.75"));
        g.setData(g.index(0, 1), QStringLiteral("1234.5"));
        QCOMPARE(told.size(), 2);
        QCOMPARE(g.valueText(0, 0), QStringLiteral("100.75"));
        QCOMPARE(g.valueText(0, 1), QStringLiteral("1234.5"));
        QVERIFY(g.notAsShown(0, 1, place).isEmpty());
        QCOMPARE(g.index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));

        g.setData(g.index(0, 0), QStringLiteral("¥100.50"));
        g.setText(0, 1, QStringLiteral("1,235"));
        QCOMPARE(told.size(), 4);
        QCOMPARE(g.valueText(0, 0), QStringLiteral("100.5"));
        QVERIFY(!g.notAsShown(0, 1, place).isEmpty());
    }

    // A sheet of 1 500 rows of the longest texts a cell holds (32 767 characters) is shown
    // without the window standing still: the grid lays out the beginning of a long text, what a
    // cell can show of it, not all of it. The cell still holds the whole text and edits it. The
    // bound is on the processor time of the GUI thread, which the other work of a busy machine
    // does not stretch (the longest stall it saw is told beside it).
    void longTextsShowWithoutStall()
    {
        ImportScreen form(nullptr);
        form.resize(1200, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString words = QStringLiteral("房产编号 1-1-0301 住宅 张三 13800000001 备注 ");
        const QString longest = words.repeated(Workbook::kMaxCellText / words.size() + 1).left(Workbook::kMaxCellText);
        Workbook::Sheet sheet;
        sheet.rowCount = 1500;
        sheet.columnCount = 6;
        sheet.cells = QVector<Workbook::Cell>(sheet.rowCount * sheet.columnCount, {longest, Workbook::HAlign::Unset, {}, {}});
        const auto threadMs = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        };
        GuiStallProbe stall;
        const qint64 before = threadMs();
        form.gridModel->appendSheet(std::move(sheet), 0, 6);
        QTest::qWait(1500);   // the grid shows the rows (and the stall, if any, is over)
        const qint64 busy = threadMs() - before;
        const qint64 longestStall = stall.longestMs();
        qInfo("the grid first showed 1 500 rows of %d-character texts in %lld ms of the GUI thread's processor time, "
              "its longest stall %lld ms", longest.size(), busy, longestStall);
        QVERIFY2(busy < 250, qPrintable(QString::number(busy)));
        const QModelIndex cell = form.gridModel->index(1499, 5);
        QCOMPARE(form.gridModel->text(1499, 5), longest);
        QCOMPARE(cell.data(Qt::EditRole).toString(), longest);
        const QString shown = cell.data(Qt::DisplayRole).toString();
        QCOMPARE(shown, longest.left(ImportGridModel::kShownCharacters) + QChar(0x2026));
        QCOMPARE(form.gridModel->index(0, 0).data(Qt::DisplayRole).toString().size(), ImportGridModel::kShownCharacters + 1);
        form.gridModel->setData(cell, QStringLiteral("短"));
        QCOMPARE(cell.data(Qt::DisplayRole).toString(), QStringLiteral("短"));
    }
};

VARNEK_TEST_MAIN(TestClsImportDatas)
#include "tst_clsimportdatas.moc"
