// The registration screen on a desktop of the test's own (an X server with a window manager),
// driven with the mouse and the keyboard through the X server as a user drives it: after 增加 the
// code field shows its prompt without holding it, so a click into it and typing give the code
// alone; an area typed with three decimals is refused, naming it, and nothing is written until it
// is corrected; a meter row typed without a meter name is refused, naming the row and what it
// lacks, never dropped. The property import beside it names a refused cell of text and shows
// its red. Screenshots go to build/screenshots/.
#include "seededsite.h"
#include "testenv.h"
#include "xdesktop.h"

#include "smallbook.h"

#include "foundation/appstate.h"
#include "foundation/importgridmodel.h"
#include "property/realtyregistsave.h"
#include "property/wgtrealtyimport.h"
#include "property/wgtrealtyregist.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

class TestRegistKeys : public QObject
{
    Q_OBJECT

public:
    TestRegistKeys(const XDesktop &desktop, const QString &startError) : x(desktop), startError(startError) {}

private:
    const XDesktop &x;
    QString startError;

    // Clicks the middle of a widget and lets the program take the click in.
    void click(QWidget *widget)
    {
        QString error;
        QVERIFY2(x.click(widget, widget->rect().center(), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(widget->hasFocus() || qobject_cast<QPushButton *>(widget), 5000);
        QTest::qWait(100);
    }
    void type(const QString &text)
    {
        QString error;
        QVERIFY2(x.type(text, &error), qPrintable(error));
        QTest::qWait(100);
    }
    void key(const QString &keys)
    {
        QString error;
        QVERIFY2(x.key(keys, &error), qPrintable(error));
        QTest::qWait(100);
    }
    // Clicks a cell of a table, as the mouse does.
    void clickCell(QAbstractItemView *view, int row, int column)
    {
        QString error;
        const QRect cell = view->visualRect(view->model()->index(row, column));
        QVERIFY2(x.click(view->viewport(), cell.center(), &error), qPrintable(error));
        QTRY_COMPARE_WITH_TIMEOUT(view->currentIndex(), view->model()->index(row, column), 5000);
        QTest::qWait(100);
    }
    // Types into a cell of a table: a click on it, then the keys (Chinese pasted, as an input
    // method's text cannot be sent as keys), then Return.
    void typeIntoCell(QAbstractItemView *view, int row, int column, const QString &text, bool paste = false)
    {
        clickCell(view, row, column);
        if (paste) {
            QApplication::clipboard()->setText(text);
            key(QStringLiteral("F2"));
            key(QStringLiteral("ctrl+v"));
        } else {
            type(text);
        }
        key(QStringLiteral("Return"));
    }

private slots:
    void initTestCase()
    {
        // Without its desktop the test fails: the keys and clicks cannot be sent otherwise.
        QVERIFY2(x.isRunning(), qPrintable(QStringLiteral("no X desktop: ") + startError));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void promptIsNeverPartOfTheCode()
    {
        SeededSite site(QStringLiteral("rk"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtRealtyRegist w(nullptr, false);
        w.resize(1100, 650);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString error;
        QVERIFY2(x.activate(&w, &error), qPrintable(error));
        auto *code = w.findChild<QLineEdit *>(QStringLiteral("lineRealCode"));
        auto *area = w.findChild<QLineEdit *>(QStringLiteral("line计费面积"));
        auto *add = w.findChild<QPushButton *>(QStringLiteral("pbAdd"));
        QPushButton *save = nullptr;
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->text().contains(QLatin1String("(&S")))
                save = b;
        QVERIFY(code && area && add && save);

        click(add);
        QTRY_VERIFY(code->hasFocus());
        QCOMPARE(code->text(), QString());
        QCOMPARE(code->placeholderText(), QStringLiteral("请输入房产编号"));
        QVERIFY(!XDesktop::screenshot(QStringLiteral("regist-prompt-after-add")).isEmpty());
        // Into the middle of the prompt, as a user clicks where it stands.
        click(code);
        type(QStringLiteral("3-1-0801"));
        key(QStringLiteral("Tab"));
        QCOMPARE(code->text(), QStringLiteral("3-1-0801"));

        click(area);
        key(QStringLiteral("ctrl+a"));
        type(QStringLiteral("80.125"));
        click(save);
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("面积“80.125”多于两位小数（面积只到0.01平方米），请改正！"));
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM realty WHERE `房产编号` LIKE '%3-1-0801%'")).toInt(), 0);

        click(area);
        key(QStringLiteral("ctrl+a"));
        type(QStringLiteral("90"));
        QVERIFY(!XDesktop::screenshot(QStringLiteral("regist-code-typed")).isEmpty());
        click(save);
        QTRY_COMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().text, QStringLiteral("房产3-1-0801增加保存成功！"));
        QCOMPARE(site.rows(QStringLiteral("SELECT `房产编号`, CAST(`计费面积` AS CHAR) FROM realty WHERE `房产编号` LIKE '%3-1-0801%'")),
                 QStringList{"3-1-0801|90.00"});

        // 增加 after a registered property: the field is emptied, the prompt shows again.
        click(add);
        QTRY_VERIFY(code->hasFocus());
        QCOMPARE(code->text(), QString());
        click(code);
        type(QStringLiteral("3-1-0802"));
        QCOMPARE(code->text(), QStringLiteral("3-1-0802"));
    }

    // A meter row with 安装位置, 抄表数字 and 预存余额 typed but no 仪表名称, where the type offers
    // none (the meter fees were saved without 费用性质): 保存 refuses it, naming the row, what
    // was typed and why no name is offered; nothing is written, and nothing is told as saved.
    void meterRowWithoutNameByKeys()
    {
        SeededSite site(QStringLiteral("rn"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY(site.exec("UPDATE feetype SET 费用性质=NULL WHERE 计费方式='仪表'"));
        MsgBoxRecorder boxes;
        WgtRealtyRegist w(nullptr, false);
        w.resize(1100, 650);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString error;
        QVERIFY2(x.activate(&w, &error), qPrintable(error));
        auto *code = w.findChild<QLineEdit *>(QStringLiteral("lineRealCode"));
        auto *area = w.findChild<QLineEdit *>(QStringLiteral("line计费面积"));
        auto *add = w.findChild<QPushButton *>(QStringLiteral("pbAdd"));
        auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWgtMeter"));
        QPushButton *save = nullptr;
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->text().contains(QLatin1String("(&S")))
                save = b;
        QVERIFY(code && area && add && table && save);

        click(add);
        click(code);
        type(QStringLiteral("1-1-0302"));
        key(QStringLiteral("Tab"));
        click(area);
        key(QStringLiteral("ctrl+a"));
        type(QStringLiteral("89.5"));
        typeIntoCell(table, 0, 1, QStringLiteral("楼道"), true);
        typeIntoCell(table, 0, 3, QStringLiteral("500"));
        typeIntoCell(table, 0, 5, QStringLiteral("50"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("楼道"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("500"));
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("50"));
        QVERIFY(!XDesktop::screenshot(QStringLiteral("regist-meter-row-without-name")).isEmpty());
        boxes.clear();
        click(save);
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("第1行填写了安装位置、抄表数字、预存余额，但没有选择仪表名称：请选择仪表名称，"
                                                   "或清空这一行，然后再保存！\n")
                                        + RealtyRegist::noMeterKindsText(QStringLiteral("住宅")));
        for (const char *table : {"realty", "meter", "meterbalance", "precharge"})
            QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 房产编号='1-1-0302'").arg(table)).toInt(), 0);
    }

    // A sheet whose 计费面积 is a cell of text "80.125": 保存导入 names the row and the text, and
    // the cell it puts the cursor on shows red, not the selection's colour.
    void importTextCellShownRed()
    {
        SeededSite site(QStringLiteral("ri"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("texts.xlsx"));
        using SmallBook::text;
        QVERIFY(SmallBook::write(file, {{text("房产编号"), text("房产类型"), text("楼层"), text("计费面积"), text("起费日期")},
                                        {text("L-1"), text("商铺"), text("1"), text("20.5"), text("2016-01-01")},
                                        {text("L-2"), text("商铺"), text("2"), text("80.125"), text("2016-01-01")}}));
        FileAnswers files(file);
        WgtRealtyImport w(nullptr);
        w.resize(1000, 500);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString error;
        QVERIFY2(x.activate(&w, &error), qPrintable(error));
        click(w.findChild<QPushButton *>(QStringLiteral("pbFile")));
        QTRY_COMPARE(w.model()->rowCount(), 2);
        click(w.findChild<QPushButton *>(QStringLiteral("pbSave")));
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("数据检查发现错误，已经用红色标注，导入中止!\n第2行计费面积“80.125”多于两位小数"));
        const QModelIndex cell = w.model()->index(1, w.columns.area);
        QCOMPARE(w.grid()->currentIndex(), cell);
        QVERIFY(!w.grid()->selectionModel()->isSelected(cell));
        QVERIFY(w.model()->isMarkedBad(1, w.columns.area));
        QVERIFY(!XDesktop::screenshot(QStringLiteral("import-text-cell-red")).isEmpty());
    }
};

namespace {

int registKeysMain(int argc, char **argv)
{
    XDesktop desktop;
    QString error;
    desktop.start(&error);   // without it the application stays on the platform it was given
    QApplication app(argc, argv);
    initTestEnvironment();
    TestRegistKeys tc(desktop, error);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

} // namespace

VARNEK_TEST_ENTRY(registKeysMain)
#include "tst_registkeys.moc"
