// The report-view frame: its two table forms, the right-hand column, the buttons and help
// windows, and the property-code pattern, bound as a regular expression anchored at the start
// of the code, finding the right rows on the server whatever regex or quote characters it holds.
#include "testdb.h"
#include "testenv.h"
#include "foundation/appstate.h"
#include "foundation/frmview.h"
#include "foundation/myregexphelp.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A view whose query lists the property codes that the pattern lets through.
class CodeView : public FrmView
{
public:
    explicit CodeView(bool useTableView = false, QWidget *parent = nullptr) : FrmView(useTableView, parent) {}
    using FrmView::lineEdit;
    using FrmView::myLayPB;
    using FrmView::labPattern;
    using FrmView::pbHelp;
    using FrmView::pbSum;
    using FrmView::pbView;
    using FrmView::tableView;
    using FrmView::tableWidget;
    QString error;
    int views = 0;

protected:
    void pbViewClicked() override
    {
        ++views;
        if (!tableWidget)
            return;
        QString sql = QStringLiteral("SELECT 房产编号 FROM realty");
        if (hasPattern())
            sql += QStringLiteral(" WHERE ") + patternCondition();
        sql += QStringLiteral(" ORDER BY 房产编号");
        QSqlQuery q;
        q.prepare(sql);
        if (hasPattern())
            q.addBindValue(patternValue());
        tableWidget->setRowCount(0);
        tableWidget->setColumnCount(1);
        if (!q.exec()) {
            error = q.lastError().text();
            return;
        }
        while (q.next()) {
            const int row = tableWidget->rowCount();
            tableWidget->insertRow(row);
            tableWidget->setItem(row, 0, new QTableWidgetItem(q.value(0).toString()));
        }
    }
};

QStringList shownCodes(QTableWidget *t)
{
    QStringList codes;
    for (int r = 0; r < t->rowCount(); ++r)
        codes << t->item(r, 0)->text();
    return codes;
}

} // namespace

class TestFrmView : public QObject
{
    Q_OBJECT
    QString m_db;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
        m_db = QStringLiteral("varnek_fv_") + TestDb::uniqueCode();
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(m_db), &error),
                 qPrintable(error));
        QVERIFY(TestDb::exec(QStringLiteral("USE `%1`").arg(m_db), &error));
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE TABLE realty (房产编号 VARCHAR(30) PRIMARY KEY)"), &error),
                 qPrintable(error));
        QSqlQuery q;
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO realty VALUES (?)")));
        for (const char *code : {"1-2-101", "1-2-102", "1-20-1", "1.2-1", "10-1", "a'b-1", "a\"b-2", "x\\y-3"}) {
            q.addBindValue(QString::fromUtf8(code));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    }
    void cleanupTestCase()
    {
        TestDb::dropDatabase(m_db);
    }

    void tables()
    {
        CodeView withWidget(false);
        QVERIFY(withWidget.tableWidget);
        QVERIFY(!withWidget.tableView);
        QCOMPARE(withWidget.tableWidget->objectName(), QStringLiteral("tableWidget"));
        QCOMPARE(withWidget.tableWidget->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(withWidget.tableWidget->alternatingRowColors());

        CodeView withView(true);
        QVERIFY(withView.tableView);
        QVERIFY(!withView.tableWidget);
        QCOMPARE(withView.tableView->objectName(), QStringLiteral("tableView"));
        QVERIFY(withView.tableView->alternatingRowColors());
    }

    void rightColumn()
    {
        CodeView v;
        QVBoxLayout *col = v.myLayPB;
        QCOMPARE(col->objectName(), QStringLiteral("myLayPB"));
        QCOMPARE(col->count(), 8);
        QCOMPARE(col->itemAt(0)->widget(), v.labPattern);
        QCOMPARE(v.labPattern->text(), QStringLiteral("房号模板："));
        QLayout *patternRow = col->itemAt(1)->layout();
        QVERIFY(patternRow);
        QCOMPARE(patternRow->itemAt(0)->widget(), v.lineEdit);
        QCOMPARE(patternRow->itemAt(1)->widget(), v.pbHelp);
        QCOMPARE(v.lineEdit->objectName(), QStringLiteral("lineEdit"));
        QCOMPARE(v.pbHelp->objectName(), QStringLiteral("pbHelp"));
        QVERIFY(v.pbHelp->text().isEmpty());
        QVERIFY(!v.pbHelp->icon().isNull());
        QCOMPARE(v.pbHelp->maximumWidth(), 25);
        for (int i : {2, 4, 6})
            QVERIFY(col->itemAt(i)->spacerItem());
        QCOMPARE(col->itemAt(3)->widget(), v.pbView);
        QCOMPARE(v.pbView->text(), QStringLiteral("查  询(&V)"));
        QCOMPARE(v.pbView->objectName(), QStringLiteral("pbView"));
        QCOMPARE(col->itemAt(5)->widget(), v.pbSum);
        QCOMPARE(v.pbSum->text(), QStringLiteral("统  计(&T)"));
        auto *exit = qobject_cast<QPushButton *>(col->itemAt(7)->widget());
        QVERIFY(exit);
        QCOMPARE(exit->objectName(), QStringLiteral("pbExit"));
        QCOMPARE(exit->text(), QStringLiteral("退  出(&E)"));
    }

    void buttons()
    {
        QMdiArea area;
        QMdiArea *previous = mainMdiArea;
        mainMdiArea = &area;
        auto *view = new CodeView;
        QMdiSubWindow *sub = area.addSubWindow(view);
        area.show();
        sub->show();

        view->pbView->click();
        QCOMPARE(view->views, 1);
        view->pbSum->click();   // not overridden: nothing happens
        QCOMPARE(view->views, 1);
        QCOMPARE(area.subWindowList().size(), 1);

        // Every click on help opens another help window in the work area.
        view->pbHelp->click();
        view->pbHelp->click();
        QCOMPARE(area.subWindowList().size(), 3);
        QCOMPARE(area.findChildren<MyRegExpHelp *>().size(), 2);
        MyRegExpHelp *help = area.findChildren<MyRegExpHelp *>().first();
        QCOMPARE(help->windowTitle(), QStringLiteral("搜索模式说明"));
        const QList<QLabel *> labels = help->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 3);
        QVERIFY(labels.at(0)->text().startsWith(QStringLiteral("模式定义：\t\nabc     字符串abc\t\n")));
        QVERIFY(labels.at(1)->text().endsWith(QStringLiteral("\\x      特殊字符x（如：用\\$来表示$）\t\n")));
        QCOMPARE(labels.at(2)->text(), QStringLiteral("示例：\t\n1-2-.*  表示“1栋2单元的所有房号\t\n"));
        QVERIFY(labels.at(0)->wordWrap() && labels.at(1)->wordWrap() && !labels.at(2)->wordWrap());

        // Exit closes the view's sub-window; the help windows stay.
        QPushButton *exit = view->findChild<QPushButton *>(QStringLiteral("pbExit"));
        exit->click();
        QVERIFY(!sub->isVisible());
        QCOMPARE(area.findChildren<MyRegExpHelp *>().size(), 2);
        mainMdiArea = previous;
    }

    void pattern_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("codes");
        const QStringList all{"1-2-101", "1-2-102", "1-20-1", "1.2-1", "10-1", "a\"b-2", "a'b-1", "x\\y-3"};
        QTest::newRow("empty field: everything") << "" << all;
        QTest::newRow("prefix") << "1-2-" << QStringList{"1-2-101", "1-2-102"};
        QTest::newRow("help example") << "1-2-.*" << QStringList{"1-2-101", "1-2-102"};
        QTest::newRow("dot is any character") << "1.2" << QStringList{"1-2-101", "1-2-102", "1-20-1", "1.2-1"};
        QTest::newRow("escaped dot") << "1\\.2" << QStringList{"1.2-1"};
        QTest::newRow("anchored at the start") << "2" << QStringList();
        QTest::newRow("class and end") << "1-2-10[12]$" << QStringList{"1-2-101", "1-2-102"};
        QTest::newRow("negated class") << "[^1]" << QStringList{"a\"b-2", "a'b-1", "x\\y-3"};
        QTest::newRow("single quote") << "a'b" << QStringList{"a'b-1"};
        QTest::newRow("double quote") << "a\"b" << QStringList{"a\"b-2"};
        QTest::newRow("backslash") << "x\\\\y" << QStringList{"x\\y-3"};
        QTest::newRow("quote trick") << "' OR '1'='1" << QStringList();
        QTest::newRow("comment trick") << "1'; -- " << QStringList();
    }
    void pattern()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, codes);
        CodeView view;
        view.lineEdit->setText(typed);
        QCOMPARE(view.hasPattern(), !typed.isEmpty());
        QCOMPARE(view.patternCondition(), typed.isEmpty() ? QString() : QStringLiteral("`房产编号` RLIKE ?"));
        QCOMPARE(view.patternValue(), QLatin1Char('^') + typed);
        view.pbView->click();
        QVERIFY2(view.error.isEmpty(), qPrintable(view.error));
        QStringList got = shownCodes(view.tableWidget);
        QStringList want = codes;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        QCOMPARE(got, want);
    }
};

VARNEK_TEST_MAIN(TestFrmView)
#include "tst_frmview.moc"
