// The table-view tools: layout kept in the INI file (gb2312) per table group, copy and paste
// as tab-separated text, the context menu and its dialogs.
#include "testenv.h"

#include "foundation/inisettings.h"
#include "foundation/mytabletools.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <functional>

// Lets QTableWidgetSelectionRange be a data column, so copyTableWidget_data can pass ranges
// through QFETCH.
Q_DECLARE_METATYPE(QTableWidgetSelectionRange)

namespace {
// A table widget of rows x columns whose cells read "r<row>c<column>" and headers "H<column>".
QTableWidget *makeTable(int rows, int columns, QWidget *parent = nullptr)
{
    // The caller owns the widget unless a parent is given; every cell text names its own row and
    // column, so an assertion can tell exactly which cell landed where.
    auto *t = new QTableWidget(rows, columns, parent);
    for (int c = 0; c < columns; ++c)
        t->setHorizontalHeaderItem(c, new QTableWidgetItem(QStringLiteral("H%1").arg(c)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            t->setItem(r, c, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
    return t;
}

QString iniValue(const QString &key)
{
    // An absent key reads as an empty string here, which the tests use to show that nothing was
    // written.
    IniSettings ini;
    return ini.value(key).toString();
}

// Answers the next modal dialog of type D once the caller's exec() is running.
template <typename D>
void whenDialogShows(std::function<void(D *)> act)
{
    // A zero-time single shot runs only once the event loop spins, which first happens inside the
    // dialog's exec() that the caller starts right after, so the active modal widget is then that
    // dialog; a failing QVERIFY leaves only the lambda, not the test.
    QTimer::singleShot(0, [act] {
        D *d = qobject_cast<D *>(QApplication::activeModalWidget());
        QVERIFY(d);
        act(d);
    });
}

QStringList menuTexts(QWidget *view)
{
    QStringList out;
    // Separators come out as "-", so menu_data can write a whole expected menu as one string list.
    for (QAction *a : view->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}
} // namespace

class TestMyTableTools : public QObject
{
    Q_OBJECT
private slots:
    void iniRoundTrip()
    {
        TempWorkDir dir;
        QVERIFY(dir.isValid());
        {
            QScopedPointer<QTableWidget> table(makeTable(2, 3));
            // The group name prefixes every key, as "<group>/Table/...".
            MyTableTools tools(table.data(), nullptr, QStringLiteral("ViewRealties"));
            tools.initTools();
            // Resizing a column after initTools writes all widths at once as a comma list; column
            // 1 keeps its default width, so the expected value reads it from the table rather than
            // a fixed number.
            table->setColumnWidth(0, 111);
            table->setColumnWidth(2, 133);
            QCOMPARE(iniValue(QStringLiteral("ViewRealties/Table/ColumnsWidth")),
                     QStringLiteral("111,%1,133").arg(table->columnWidth(1)));
        }
        // The settings file is created in the temporary directory, so the test reads and writes no
        // other settings.
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Varnek.ini"))));
        {
            IniSettings ini;
            ini.setValue(QStringLiteral("ViewRealties/Table/PrintFont"), QStringLiteral("宋体,12,-1,5,50,0,0,0,0,0"));
            ini.setValue(QStringLiteral("ViewRealties/Table/RowHeight"), 33);
            // The weight field 75 is what the check below reads back as QFont::Bold.
            ini.setValue(QStringLiteral("ViewRealties/Table/ViewFont"), QStringLiteral("Sans,15,-1,5,75,0,0,0,0,0"));
        }
        // The file is written in gb2312: 宋体 is the bytes CB CE CC E5.
        QFile file(dir.filePath(QStringLiteral("Varnek.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(QByteArray("\xcb\xce\xcc\xe5")));

        QScopedPointer<QTableWidget> table(makeTable(2, 3));
        MyTableTools tools(table.data(), nullptr, QStringLiteral("ViewRealties"));
        tools.initTools();
        // Font and row height take effect inside initTools; the saved widths are only loaded into
        // columnWidths and wait for mySetColumnsWidth.
        QCOMPARE(tools.printFont, QStringLiteral("宋体,12,-1,5,50,0,0,0,0,0"));
        QCOMPARE(table->verticalHeader()->defaultSectionSize(), 33);
        QCOMPARE(table->font().pointSize(), 15);
        QCOMPARE(table->font().weight(), int(QFont::Bold));
        QCOMPARE(tools.columnWidths.size(), 3);
        tools.mySetColumnsWidth();
        QCOMPARE(table->columnWidth(0), 111);
        QCOMPARE(table->columnWidth(2), 133);
        // Restoring does not write back; a later drag does.
        QCOMPARE(iniValue(QStringLiteral("ViewRealties/Table/ColumnsWidth")).section(QLatin1Char(','), 0, 0),
                 QStringLiteral("111"));
        // The first restored width is still 111 in the file; only a resize made afterwards saves,
        // here 90.
        table->setColumnWidth(0, 90);
        QCOMPARE(iniValue(QStringLiteral("ViewRealties/Table/ColumnsWidth")).section(QLatin1Char(','), 0, 0),
                 QStringLiteral("90"));
    }

    void noGroupLoadsNothing()
    {
        TempWorkDir dir;
        {
            IniSettings ini;
            ini.setValue(QStringLiteral("Table/RowHeight"), 44);
        }
        QScopedPointer<QTableWidget> table(makeTable(1, 2));
        const int rowHeight = table->verticalHeader()->defaultSectionSize();
        // An empty group name turns off loading and saving: the unprefixed "Table/RowHeight" is
        // ignored, and a resize writes nothing, yet the context menu is still installed.
        MyTableTools tools(table.data(), nullptr, QString());
        tools.initTools();
        table->setColumnWidth(0, 150);
        QCOMPARE(table->verticalHeader()->defaultSectionSize(), rowHeight);
        QVERIFY(iniValue(QStringLiteral("Table/ColumnsWidth")).isEmpty());
        QVERIFY(!table->actions().isEmpty());
    }

    // Each row gives a saved list and a column count; -1 in expected means the column keeps the
    // width it had, e.g. "150,0,70" on three columns gives 150, unchanged, 70, because a zero or
    // non-number entry is skipped and saved entries beyond the last column are dropped.
    void savedWidths_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("expected");   // -1: the column's width stays as it was
        // One saved entry is not applied, even to a single column.
        QTest::newRow("single entry ignored") << "150" << 1 << QList<int>{-1};
        QTest::newRow("two entries") << "150,60" << 2 << QList<int>{150, 60};
        QTest::newRow("fewer columns than saved") << "150,60,70" << 2 << QList<int>{150, 60};
        QTest::newRow("more columns than saved") << "150,60" << 3 << QList<int>{150, 60, -1};
        QTest::newRow("saved while hidden") << "150,0,70" << 3 << QList<int>{150, -1, 70};
        QTest::newRow("junk entry") << "150,x,70" << 3 << QList<int>{150, -1, 70};
    }
    void savedWidths()
    {
        QFETCH(QString, saved);
        QFETCH(int, columns);
        QFETCH(QList<int>, expected);
        TempWorkDir dir;
        {
            IniSettings ini;
            ini.setValue(QStringLiteral("G/Table/ColumnsWidth"), saved);
        }
        QScopedPointer<QTableWidget> table(makeTable(1, columns));
        // A fresh column's default width, the width every column that is skipped must keep.
        const int before = table->columnWidth(0);
        MyTableTools tools(table.data(), nullptr, QStringLiteral("G"));
        tools.initTools();
        tools.mySetColumnsWidth();
        for (int c = 0; c < columns; ++c)
            QCOMPARE(table->columnWidth(c), expected.at(c) < 0 ? before : expected.at(c));
    }

    // A column hidden while widths are saved keeps a real width, so it does not come back at 0;
    // hiding a column before the widths are restored does not overwrite the saved ones.
    void hiddenColumns()
    {
        TempWorkDir dir;
        {
            QScopedPointer<QTableWidget> table(makeTable(1, 3));
            MyTableTools tools(table.data(), nullptr, QStringLiteral("G"));
            tools.initTools();
            table->setColumnWidth(1, 120);
            // Column 1 is hidden after getting 120; the resize of column 0 that follows still
            // saves 120 for it, not 0.
            table->setColumnHidden(1, true);
            table->setColumnWidth(0, 80);
            QCOMPARE(iniValue(QStringLiteral("G/Table/ColumnsWidth")).section(QLatin1Char(','), 0, 1),
                     QStringLiteral("80,120"));
        }
        QScopedPointer<QTableWidget> table(makeTable(1, 3));
        MyTableTools tools(table.data(), nullptr, QStringLiteral("G"));
        tools.initTools();
        // Hiding a column before mySetColumnsWidth must not save a width for it; the check below
        // shows the saved list is unchanged.
        table->setColumnHidden(2, true);
        tools.mySetColumnsWidth();
        QCOMPARE(table->columnWidth(0), 80);
        QCOMPARE(table->columnWidth(1), 120);
        QVERIFY(table->isColumnHidden(2));
        QCOMPARE(iniValue(QStringLiteral("G/Table/ColumnsWidth")).section(QLatin1Char(','), 0, 1),
                 QStringLiteral("80,120"));
    }

    void columnCountChangeReapplies()
    {
        TempWorkDir dir;
        {
            IniSettings ini;
            ini.setValue(QStringLiteral("G/Table/ColumnsWidth"), QStringLiteral("101,102,103"));
        }
        QTableView view;
        QStandardItemModel model(1, 1);
        view.setModel(&model);
        MyTableTools tools(&view, nullptr, QStringLiteral("G"));
        tools.initTools();
        // Adding columns after initTools applies the saved widths to the new ones as well, and
        // does not write the defaults back over the saved list.
        model.setColumnCount(3);
        QCOMPARE(view.columnWidth(2), 103);
        QCOMPARE(iniValue(QStringLiteral("G/Table/ColumnsWidth")), QStringLiteral("101,102,103"));
    }

    void copyTableWidget_data()
    {
        // The ranges are top, left, bottom, right; a selection of several cells that starts at row
        // 0 begins with a line of column titles, a single cell does not, and cells are joined by
        // tabs and rows by line breaks, with none after the last row.
        QTest::addColumn<QTableWidgetSelectionRange>("range");
        QTest::addColumn<QString>("text");
        QTest::newRow("from row 0, several cells")
            << QTableWidgetSelectionRange(0, 0, 1, 1) << "H0\tH1\nr0c0\tr0c1\nr1c0\tr1c1";
        QTest::newRow("one row from row 0")
            << QTableWidgetSelectionRange(0, 1, 0, 2) << "H1\tH2\nr0c1\tr0c2";
        QTest::newRow("single cell at row 0") << QTableWidgetSelectionRange(0, 0, 0, 0) << "r0c0";
        QTest::newRow("not from row 0") << QTableWidgetSelectionRange(1, 0, 2, 1) << "r1c0\tr1c1\nr2c0\tr2c1";
    }
    void copyTableWidget()
    {
        QFETCH(QTableWidgetSelectionRange, range);
        QFETCH(QString, text);
        QScopedPointer<QTableWidget> table(makeTable(3, 3));
        MyTableTools tools(table.data(), nullptr, QString());
        tools.initTools();
        table->setRangeSelected(range, true);
        QVERIFY(tools.myCopyDataToClipoard());
        QCOMPARE(QApplication::clipboard()->text(), text);
    }

    void copySkipsHiddenInTableWidget()
    {
        QScopedPointer<QTableWidget> table(makeTable(3, 3));
        // A title with a line break is copied with the break removed, so the title line stays one
        // line.
        QTableWidgetItem *title = table->horizontalHeaderItem(2);
        title->setText(QStringLiteral("两\n行"));
        table->setRowHidden(0, true);
        table->setColumnHidden(1, true);
        MyTableTools tools(table.data(), nullptr, QString());
        // Hidden row 0 and hidden column 1 are left out of the text; row 0 being hidden also
        // removes it from the start of the selection, yet the title line is still written; copying
        // works here without initTools.
        table->setRangeSelected(QTableWidgetSelectionRange(0, 0, 2, 2), true);
        QVERIFY(tools.myCopyDataToClipoard());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("H0\t两行\nr1c0\tr1c2\nr2c0\tr2c2"));
    }

    void copyPlainViewIncludesHidden()
    {
        QTableView view;
        QStandardItemModel model(3, 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                model.setItem(r, c, new QStandardItem(QStringLiteral("%1%2").arg(r).arg(c)));
        view.setModel(&model);
        // In a plain view the hidden column is still copied, and no title line is added though the
        // selection starts at row 0.
        view.setColumnHidden(1, true);
        MyTableTools tools(&view, nullptr, QString());
        view.selectionModel()->select(QItemSelection(model.index(0, 0), model.index(1, 2)),
                                      QItemSelectionModel::Select);
        QVERIFY(tools.myCopyDataToClipoard());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("00\t01\t02\n10\t11\t12"));
    }

    void copyKeepsBlankCellsBlank()
    {
        // The models blank a zero (and a NULL) as a null value of the column's type; the view
        // draws nothing for it, and the copy carries nothing either.
        QTableView view;
        QStandardItemModel model(2, 3);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("小计")));
        // A null Int or Double copies as an empty field, while the real 0 in the next row copies
        // as "0".
        model.setData(model.index(0, 1), QVariant(QVariant::Int));
        model.setData(model.index(0, 2), QVariant(QVariant::Double));
        model.setItem(1, 0, new QStandardItem(QStringLiteral("水费")));
        model.setData(model.index(1, 1), 0);
        model.setData(model.index(1, 2), QStringLiteral("12.50"));
        view.setModel(&model);
        MyTableTools tools(&view, nullptr, QString());
        view.selectAll();
        QVERIFY(tools.myCopyDataToClipoard());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("小计\t\t\n水费\t0\t12.50"));

        QTableWidget widget(1, 2);
        widget.setItem(0, 0, new QTableWidgetItem(QStringLiteral("总计")));
        // The same holds for a table widget item whose display value is a null Int.
        auto *blank = new QTableWidgetItem;
        blank->setData(Qt::DisplayRole, QVariant(QVariant::Int));
        widget.setItem(0, 1, blank);
        MyTableTools widgetTools(&widget, nullptr, QString());
        widget.setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 1), true);
        QVERIFY(widgetTools.myCopyDataToClipoard());
        // (a selection from the first row starts with the column titles, here none)
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\t\n总计\t"));
    }

    void copyNothingSelected()
    {
        // The recorder collects each message box asked for instead of showing it, so count() tells
        // how many were asked for.
        MsgBoxRecorder boxes;
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QScopedPointer<QTableWidget> table(makeTable(2, 2));
        MyTableTools widgetTools(table.data(), nullptr, QString());
        // A table widget with nothing selected returns false without any box.
        QVERIFY(!widgetTools.myCopyDataToClipoard());
        QCOMPARE(boxes.count(), 0);

        QTableView view;
        QStandardItemModel model(2, 2);
        view.setModel(&model);
        MyTableTools viewTools(&view, nullptr, QString());
        // A view with nothing selected returns false after one box, and the clipboard keeps what
        // it held.
        QVERIFY(!viewTools.myCopyDataToClipoard());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("提示"));
        QCOMPARE(boxes.last().text, QStringLiteral("没有选择单元格，无法复制！"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void pasteGrowsAfterQuestion()
    {
        MsgBoxRecorder boxes;
        // The question is answered Yes in advance, so the paste goes on past the column count.
        boxes.answer(QMessageBox::Yes);
        QScopedPointer<QTableWidget> table(new QTableWidget(1, 3));
        MyTableTools tools(table.data(), nullptr, QString());
        // Five columns into a three-column table: the question names the five columns needed, its
        // default is No, and after Yes the table grows to five columns and from one row to three.
        QApplication::clipboard()->setText(QStringLiteral("a\tb\tc\td\te\nf\tg\th\ti\tj\nk\tl\tm\tn\to\n"));
        tools.myPasteActClicked();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("对话"));
        QCOMPARE(boxes.last().text, QStringLiteral("需要粘贴5列，将超出表格列范围，是否继续进行？"));
        QCOMPARE(boxes.last().defaultButton, QMessageBox::No);
        QCOMPARE(table->columnCount(), 5);
        QCOMPARE(table->rowCount(), 3);   // the trailing line break adds no row
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("a"));
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("i"));
        QCOMPARE(table->item(2, 4)->text(), QStringLiteral("o"));
    }

    // Answering No leaves the table as it was, column count and cells alike.
    void pasteRefusedChangesNothing()
    {
        MsgBoxRecorder boxes;
        boxes.answer(QMessageBox::No);
        QScopedPointer<QTableWidget> table(makeTable(1, 2));
        MyTableTools tools(table.data(), nullptr, QString());
        QApplication::clipboard()->setText(QStringLiteral("x\ty\tz"));
        tools.myPasteActClicked();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(table->columnCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("r0c0"));
    }

    void pasteAtCurrentCell()
    {
        MsgBoxRecorder boxes;
        QScopedPointer<QTableWidget> table(makeTable(2, 3));
        MyTableTools tools(table.data(), nullptr, QString());
        // The paste starts at the current cell, not at the top left, so cells left of column 1
        // keep their text.
        table->setCurrentCell(1, 1);
        // The "\r\n" ending still gives an empty second field, and a paste that needs an extra row
        // grows the table without asking.
        QApplication::clipboard()->setText(QStringLiteral("p\t\r\nq\tr"));
        tools.myPasteActClicked();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("r1c0"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("p"));
        QCOMPARE(table->item(1, 2)->text(), QString());
        QCOMPARE(table->item(2, 1)->text(), QStringLiteral("q"));
        QCOMPARE(table->item(2, 2)->text(), QStringLiteral("r"));
    }

    void removeRow()
    {
        QScopedPointer<QTableWidget> table(makeTable(3, 1));
        MyTableTools tools(table.data(), nullptr, QString());
        // myRowRemoved carries the row asked for: -1 when there is no current cell, in which case
        // nothing is removed.
        QSignalSpy removed(&tools, &MyTableTools::myRowRemoved);
        tools.myRemoveCurrentRow();
        QCOMPARE(table->rowCount(), 3);
        table->setCurrentCell(1, 0);
        // Removing row 1 moves the old row 2 up to index 1.
        tools.myRemoveCurrentRow();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("r2c0"));
        QCOMPARE(removed.size(), 2);
        QCOMPARE(removed.at(0).at(0).toInt(), -1);
        QCOMPARE(removed.at(1).at(0).toInt(), 1);
    }

    void menu_data()
    {
        // The entries depend on the view type and three flags: paste and row removal appear only
        // on a QTableWidget (paste only with allowPaste), the horizontal header toggle only with
        // toggleHHeader, and the print font entry, after its own separator, only with
        // printFontAction.
        QTest::addColumn<bool>("tableWidget");
        QTest::addColumn<bool>("hHeader");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<bool>("printFont");
        QTest::addColumn<QStringList>("texts");
        const QString sel = QStringLiteral("选择所有单元格"), copy = QStringLiteral("复制选定内容到粘贴板");
        const QString tail[] = {QStringLiteral("隐藏/显示横滚动条"), QStringLiteral("隐藏/显示竖滚动条"),
                                QStringLiteral("-"), QStringLiteral("设置显示字体"),
                                QStringLiteral("统一设置所有显示行高")};
        QStringList end;
        for (const QString &t : tail)
            end << t;
        QTest::newRow("plain view, no horizontal toggle")
            << false << false << true << false
            << (QStringList{sel, copy, "-", "隐藏/显示竖表头", "-"} + end);
        QTest::newRow("plain view with print font")
            << false << true << true << true
            << (QStringList{sel, copy, "-", "隐藏/显示横表头", "隐藏/显示竖表头", "-"} + end
                + QStringList{"-", "设置打印字体"});
        QTest::newRow("table widget, all entries")
            << true << true << true << true
            << (QStringList{sel, copy, "-", "从粘贴板复制数据", "删除当前行", "-", "隐藏/显示横表头",
                            "隐藏/显示竖表头", "-"} + end + QStringList{"-", "设置打印字体"});
        QTest::newRow("table widget without paste")
            << true << true << false << false
            << (QStringList{sel, copy, "-", "删除当前行", "-", "隐藏/显示横表头", "隐藏/显示竖表头", "-"} + end);
    }
    void menu()
    {
        QFETCH(bool, tableWidget);
        QFETCH(bool, hHeader);
        QFETCH(bool, paste);
        QFETCH(bool, printFont);
        QFETCH(QStringList, texts);
        QScopedPointer<QTableWidget> widget(makeTable(1, 1));
        QTableView view;
        MyTableTools *tools = tableWidget ? new MyTableTools(widget.data(), nullptr, QString())
                                          : new MyTableTools(&view, nullptr, QString());
        QScopedPointer<MyTableTools> owner(tools);
        // The flags are set before initTools, which builds the menu from them; printFontAct is
        // created only when printFontAction is set.
        tools->toggleHHeader = hHeader;
        tools->allowPaste = paste;
        tools->printFontAction = printFont;
        tools->initTools();
        QWidget *w = tableWidget ? static_cast<QWidget *>(widget.data()) : &view;
        QCOMPARE(menuTexts(w), texts);
        // The actions are the context menu itself, shown through the ActionsContextMenu policy.
        QCOMPARE(w->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(tools->printFontAct != nullptr, printFont);
    }

    void toggles()
    {
        QScopedPointer<QTableWidget> table(makeTable(1, 1));
        MyTableTools tools(table.data(), nullptr, QString());
        tools.initTools();
        // Each toggle action flips its state on every trigger; the vertical scroll bar goes
        // between AlwaysOff and AsNeeded.
        tools.showHHeaderAct->trigger();
        QVERIFY(table->horizontalHeader()->isHidden());
        tools.showHHeaderAct->trigger();
        QVERIFY(!table->horizontalHeader()->isHidden());
        tools.showVScrollBarAct->trigger();
        QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        tools.showVScrollBarAct->trigger();
        QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }

    void rowHeightDialogRange()
    {
        QInputDialog dialog;
        // The dialog starts at the value given and takes -1 to 1000; values outside are clamped to
        // the nearer end.
        MyTableTools::setUpRowHeightDialog(&dialog, 25);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("请输入"));
        QCOMPARE(dialog.labelText(), QStringLiteral("请输入新指定的行高:"));
        QCOMPARE(dialog.intValue(), 25);
        dialog.setIntValue(-1);
        QCOMPARE(dialog.intValue(), -1);
        dialog.setIntValue(1000);
        QCOMPARE(dialog.intValue(), 1000);
        dialog.setIntValue(1001);
        QCOMPARE(dialog.intValue(), 1000);
        dialog.setIntValue(-2);
        QCOMPARE(dialog.intValue(), -1);
    }

    void rowHeightIsSaved()
    {
        TempWorkDir dir;
        QScopedPointer<QTableWidget> table(makeTable(2, 1));
        MyTableTools tools(table.data(), nullptr, QStringLiteral("G"));
        tools.initTools();
        // The answer is queued before the trigger, whose dialog exec() blocks until the queued
        // lambda accepts it.
        whenDialogShows<QInputDialog>([](QInputDialog *d) { d->setIntValue(40); d->accept(); });
        tools.rowHeightAct->trigger();
        QCOMPARE(table->verticalHeader()->defaultSectionSize(), 40);
        QCOMPARE(iniValue(QStringLiteral("G/Table/RowHeight")), QStringLiteral("40"));

        // A rejected dialog changes neither the view nor the INI file, even with a new value
        // entered.
        whenDialogShows<QInputDialog>([](QInputDialog *d) { d->setIntValue(60); d->reject(); });
        tools.rowHeightAct->trigger();
        QCOMPARE(table->verticalHeader()->defaultSectionSize(), 40);
        QCOMPARE(iniValue(QStringLiteral("G/Table/RowHeight")), QStringLiteral("40"));
    }

    void fontsAreSaved()
    {
        TempWorkDir dir;
        QScopedPointer<QTableWidget> table(makeTable(2, 1));
        MyTableTools tools(table.data(), nullptr, QStringLiteral("G"));
        tools.initTools();
        QFont chosen(QStringLiteral("Sans"), 17);
        // The view font goes to the table and to its header, and is saved as a font string holding
        // the point size.
        whenDialogShows<QFontDialog>([chosen](QFontDialog *d) { d->setCurrentFont(chosen); d->accept(); });
        tools.viewFontAct->trigger();
        QCOMPARE(table->font().pointSize(), 17);
        QCOMPARE(table->horizontalHeader()->font().pointSize(), 17);
        QVERIFY(iniValue(QStringLiteral("G/Table/ViewFont")).contains(QStringLiteral(",17,")));

        const QString before = tools.printFont;
        // Rejecting the print font dialog keeps printFont as it was and leaves its key unwritten.
        whenDialogShows<QFontDialog>([](QFontDialog *d) { d->reject(); });
        tools.printFontAct->trigger();
        QCOMPARE(tools.printFont, before);
        QVERIFY(iniValue(QStringLiteral("G/Table/PrintFont")).isEmpty());

        whenDialogShows<QFontDialog>([](QFontDialog *d) {
            d->setCurrentFont(QFont(QStringLiteral("Sans"), 9));
            d->accept();
        });
        tools.printFontAct->trigger();
        QVERIFY(tools.printFont.contains(QStringLiteral(",9,")));
        QCOMPARE(iniValue(QStringLiteral("G/Table/PrintFont")), tools.printFont);
        // Choosing a print font only stores it; the view keeps the font chosen before.
        QCOMPARE(table->font().pointSize(), 17);   // the view keeps its own font
    }
};


VARNEK_TEST_MAIN(TestMyTableTools)
#include "tst_mytabletools.moc"
