// The three generic table editors of the 内部管理 menu on a real site database: the data-fix
// tool's tables and read-only rules by rank, its radio buttons, filter and empty start; the
// property-type editor's warning and help; the discount editor's choice lists.
#include "fixtures.h"
#include "sitefixture.h"
#include "testdb.h"
#include "testenv.h"

#include "foundation/myeditdatatable.h"
#include "foundation/myitemdelegatecombobox.h"
#include "foundation/mysqltablemodel.h"
#include "foundation/mytools.h"
#include "shell/mainwindow.h"
#include "shell/tableeditors.h"
#include "shell/wgtmenus.h"

#include "foundation/appstate.h"

#include <QAction>
#include <QHeaderView>
#include <QBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

namespace {
const QString RO = QStringLiteral("(只读）");

QList<QRadioButton *> radiosTopDown(MyEditDataTable *t)
{
    QList<QRadioButton *> radios;
    for (int i = 0; i < t->barLayout->count(); ++i)
        if (auto *r = qobject_cast<QRadioButton *>(t->barLayout->itemAt(i)->widget()))
            radios << r;
    return radios;
}

QRadioButton *radioFor(MyEditDataTable *t, const QString &table)
{
    for (QRadioButton *r : radiosTopDown(t))
        if (r->objectName() == table)
            return r;
    return nullptr;
}
} // namespace

class TestTableEditors : public QObject
{
    Q_OBJECT

    SiteFixture m_fixture{QStringLiteral("te")};
    QString m_company;
    QString m_site;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_fixture.ok(), qPrintable(m_fixture.error()));
        m_company = m_fixture.companyDb();
        m_site = m_fixture.siteDb();
        QVERIFY2(TestDb::createPauseList(m_site, &error), qPrintable(error));
        const QStringList rows = {
            QStringLiteral("INSERT INTO realtype (`房产类型`, `编码规则`) VALUES ('住宅', '楼号-单元-房号'), ('商铺', '楼号-房号')"),
            QStringLiteral("INSERT INTO feetype (`费用名称`, `计费方式`, `费用性质`, `仪表名称`) VALUES "
                           "('物业费', '面积', '常规', NULL), ('水费', '仪表', '常规', '水表'), "
                           "('垃圾费', '按户', '临时', NULL), ('卫生费', '按户', '常规', NULL)"),
            QStringLiteral("INSERT INTO realty (`房产编号`, `房产类型`, `楼层`, `计费面积`) VALUES "
                           "('A-1-101', '住宅', 1, 80), ('A-2-201', '住宅', 2, 90), ('B-1-101', '商铺', 1, 50)"),
        };
        for (const QString &s : rows)
            QVERIFY2(TestDb::exec(s, &error), qPrintable(error));
    }

    // ---- the data-fix tool ----

    void fixDataToolTablesByRank_data()
    {
        QTest::addColumn<int>("rank");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<bool>("editable");
        QTest::newRow("superuser") << 0 << true << true;
        QTest::newRow("company manager") << 1 << true << true;
        QTest::newRow("company site manager") << 2 << false << true;
        QTest::newRow("site manager of one site") << 102 << true << true;
        QTest::newRow("company cashier") << 3 << true << false;
        QTest::newRow("cashier of one site") << 103 << true << false;
        QTest::newRow("read-only, no suspension table") << 104 << false << false;
    }
    void fixDataToolTablesByRank()
    {
        QFETCH(int, rank);
        QFETCH(bool, pause);
        QFETCH(bool, editable);
        const QMap<QString, QString> tables = fixDataToolTables(rank, pause);
        const QString mark = editable ? QString() : RO;
        QMap<QString, QString> expected;
        expected.insert(QStringLiteral("客户信息") + mark, QStringLiteral("customer"));
        expected.insert(QStringLiteral("仪表余额") + mark, QStringLiteral("meterbalance"));
        expected.insert(QStringLiteral("仪表信息") + mark, QStringLiteral("meter"));
        expected.insert(QStringLiteral("预存费用") + mark, QStringLiteral("precharge"));
        expected.insert(QStringLiteral("押金数据") + mark, QStringLiteral("deposit"));
        expected.insert(QStringLiteral("房产信息") + mark, QStringLiteral("realty"));
        expected.insert(QStringLiteral("历史账单") + mark, QStringLiteral("feelist"));
        // The cash journal is read-only for everyone, the superuser too.
        expected.insert(QStringLiteral("现金台账") + RO, QStringLiteral("money"));
        if (pause)
            expected.insert(QStringLiteral("暂停记录"), QStringLiteral("pauselist"));
        QCOMPARE(tables, expected);
    }

    void fixDataToolForACashier()
    {
        QScopedPointer<MyEditMoreDataTable> tool(createFixDataTool(nullptr, 103, true));
        QStringList captions;
        for (QRadioButton *r : radiosTopDown(tool.data()))
            captions << r->text();
        QCOMPARE(captions, (QStringList{"预存费用" + RO, "现金台账" + RO, "暂停记录", "押金数据" + RO, "房产信息" + RO,
                                        "客户信息" + RO, "历史账单" + RO, "仪表信息" + RO, "仪表余额" + RO}));
        // Nothing is loaded before a table is chosen.
        QVERIFY(!tool->model);
        QCOMPARE(tool->labHint->text(), QStringLiteral("说明：注意金额单位为分。"));

        radioFor(tool.data(), QStringLiteral("money"))->click();
        QCOMPARE(tool->model->tableName(), QStringLiteral("money"));
        QCOMPARE(tool->tableView->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!tool->pbAppe->isEnabled() && !tool->pbDele->isEnabled());

        radioFor(tool.data(), QStringLiteral("pauselist"))->click();
        QCOMPARE(tool->model->tableName(), QStringLiteral("pauselist"));
        QVERIFY(tool->pbAppe->isEnabled() && tool->pbDele->isEnabled());
        QVERIFY(tool->tableView->editTriggers() != QAbstractItemView::NoEditTriggers);
    }

    void fixDataToolForAManagerAndItsFilter()
    {
        QScopedPointer<MyEditMoreDataTable> tool(createFixDataTool(nullptr, 102, false));
        QVERIFY(!radioFor(tool.data(), QStringLiteral("pauselist")));
        radioFor(tool.data(), QStringLiteral("money"))->click();
        QVERIFY(!tool->pbAppe->isEnabled());
        radioFor(tool.data(), QStringLiteral("realty"))->click();
        QVERIFY(tool->pbAppe->isEnabled());
        QCOMPARE(tool->model->rowCount(), 3);

        MsgBoxRecorder boxes;
        tool->lineEditFilter->setText(QStringLiteral("A"));
        QCOMPARE(tool->model->rowCount(), 2);
        tool->lineEditFilter->setText(QStringLiteral("A-2"));
        QCOMPARE(tool->model->rowCount(), 1);
        tool->lineEditFilter->clear();
        QCOMPARE(tool->model->rowCount(), 3);
        QCOMPARE(boxes.count(), 0);
    }

    // ---- property types and discounts ----

    void realTypeEditorHelp()
    {
        QScopedPointer<MyEditDataTable> editor(createRealTypeEditor(nullptr));
        // Each column's comment under its name, one after the other, none running into the next.
        QCOMPARE(editor->labHint->text(), QStringLiteral(" 注：编码规则：房产编号各节的名称，用“-”连接，最多4节，如：楼号-单元-房号。"
                                                         "楼层节位：房产编号中表示楼层的是第几节（从1起）；小于1或大于节数表示编号中没有楼层。"));
        QCOMPARE(editor->model->rowCount(), 2);
        QCOMPARE(editor->tableView->columnWidth(0), 80);
        QCOMPARE(editor->tableView->columnWidth(1), 180);
    }

    // 删除 in the property-type editor, as a user chooses: nothing chosen, or only a cell, is
    // said at once, before (and without) the warning of what a deletion takes with it; a row
    // chosen by its number gets the warning, then is marked for deletion.
    void realTypeEditorDelete_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("told");     // the 提醒 text, empty when none
        QTest::addColumn<bool>("marked");
        const QString none = QStringLiteral("您没有选择表格行。请先选择目标行，再点击删除。");
        QTest::newRow("nothing") << "nothing" << QStringList{"提醒"} << none << false;
        QTest::newRow("a cell") << "cell" << QStringList{"提醒"}
                                << none + QStringLiteral("\n（选中单元格不算选择了行：请点击左侧的行号选中整行。）") << false;
        QTest::newRow("the row's number") << "row" << QStringList{"注意"} << "" << true;
    }
    void realTypeEditorDelete()
    {
        QFETCH(QString, choice);
        QFETCH(QStringList, titles);
        QFETCH(QString, told);
        QFETCH(bool, marked);
        QScopedPointer<MyEditDataTable> editor(createRealTypeEditor(nullptr));
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.data()));
        QTableView *view = editor->tableView;
        if (choice == QLatin1String("cell"))
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(editor->model->index(1, 1)).center());
        else if (choice == QLatin1String("row"))
            QTest::mouseClick(view->verticalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(view->verticalHeader()->width() / 2, view->verticalHeader()->sectionViewportPosition(1) + 5));

        MsgBoxRecorder boxes;
        QTest::mouseClick(editor->pbDele, Qt::LeftButton);
        QStringList shown;
        for (const auto &b : boxes.boxes())
            shown << b.title;
        QCOMPARE(shown, titles);
        if (!told.isEmpty())
            QCOMPARE(boxes.last().text, told);
        else {
            QVERIFY(boxes.last().text.startsWith(QStringLiteral("   非常重要！")));
            QVERIFY(boxes.last().text.contains(QStringLiteral("要慎重,再慎重！\n   删除之前")));
        }
        QCOMPARE(editor->model->headerData(1, Qt::Vertical).toString() == QLatin1String("!"), marked);
        QCOMPARE(editor->pbSave->isEnabled(), marked);
    }

    void inexpensiveEditorChoices()
    {
        QScopedPointer<MyEditDataTable> editor(createInexpensiveEditor(nullptr));
        QCOMPARE(editor->labHint->text(), QStringLiteral("说明：优惠活动：优惠活动格式为“N/M”：两个整数用“/”分开，收取满M个计量单位时"
                                                         "优惠N个，如1/12为交满12个月优惠1个月。显示方式：收据上优惠的显示方式：不显、半显，其他为全显。"));
        auto *fees = qobject_cast<MyItemDelegateComboBox *>(
            editor->tableView->itemDelegateForColumn(editor->model->fieldIndex(QStringLiteral("费用名称"))));
        QVERIFY(fees);
        QVERIFY(!fees->checkList);
        QStringList feeItems = fees->items;
        feeItems.sort();
        QStringList expectedFees{"卫生费", "物业费"};
        expectedFees.sort();
        QCOMPARE(feeItems, expectedFees);
        auto *types = qobject_cast<MyItemDelegateComboBox *>(
            editor->tableView->itemDelegateForColumn(editor->model->fieldIndex(QStringLiteral("适用房型"))));
        QVERIFY(types);
        QVERIFY(types->checkList);
        QCOMPARE(types->items.size(), 2);
        QCOMPARE(editor->tableView->columnWidth(editor->model->fieldIndex(QStringLiteral("适用房型"))), 300);
    }

    // ---- opened from the menu hub ----

    void openedFromTheMenu_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("icon");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rank");
        QTest::newRow("property types") << "manageRealTypeAct" << QSize(750, 450) << false << "realtype" << 102;
        QTest::newRow("discounts") << "manageInexpensiveAct" << QSize(920, 350) << false << "inexpensive" << 102;
        QTest::newRow("data-fix tool, cashier") << "fixDataToolsAct" << QSize(950, 550) << true << "" << 103;
    }
    void openedFromTheMenu()
    {
        QFETCH(QString, action);
        QFETCH(QSize, size);
        QFETCH(bool, icon);
        QFETCH(QString, table);
        QFETCH(int, rank);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        w.mdi()->resize(1600, 900);
        for (QMdiSubWindow *sub : w.mdi()->subWindowList())
            sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        userRank = rank;
        hasPauseList = true;
        QAction *a = w.wgtMenus->findChild<QAction *>(action);
        QVERIFY(a);
        QVERIFY(QMetaObject::invokeMethod(&w, "updateMenuByRank", Qt::DirectConnection));
        QVERIFY(a->isEnabled());
        const int before = w.mdi()->subWindowList().size();
        a->trigger();
        a->trigger();
        const QList<QMdiSubWindow *> subs = w.mdi()->subWindowList();
        QCOMPARE(subs.size(), before + 2);
        for (QMdiSubWindow *sub : subs.mid(before)) {
            auto *editor = qobject_cast<MyEditDataTable *>(sub->widget());
            QVERIFY(editor);
            QCOMPARE(editor->windowTitle(), a->text());
            QCOMPARE(sub->size(), size);
            if (icon)
                QCOMPARE(sub->windowIcon().pixmap(16).toImage(), a->icon().pixmap(16).toImage());
            if (table.isEmpty()) {
                // The cashier's tool: read-only captions, nothing loaded yet.
                QVERIFY(!editor->model);
                QVERIFY(radioFor(editor, QStringLiteral("customer"))->text().endsWith(RO));
            } else {
                QCOMPARE(editor->model->tableName(), table);
            }
        }
        QVERIFY(subs.at(before)->widget() != subs.at(before + 1)->widget());
        QCOMPARE(boxes.count(), 0);
        userRank = 4;
        hasPauseList = false;
    }

    void helpTextsWithoutComments()
    {
        QString error;
        QVERIFY2(TestDb::exec(QStringLiteral("ALTER TABLE realtype MODIFY `编码规则` varchar(40) NOT NULL COMMENT '', "
                                             "MODIFY `楼层节位` int(11) DEFAULT NULL COMMENT ''"), &error), qPrintable(error));
        QVERIFY2(TestDb::exec(QStringLiteral("ALTER TABLE inexpensive MODIFY `优惠活动` varchar(10) NOT NULL COMMENT '', "
                                             "MODIFY `显示方式` varchar(4) DEFAULT NULL COMMENT ''"), &error), qPrintable(error));
        QScopedPointer<MyEditDataTable> types(createRealTypeEditor(nullptr));
        QCOMPARE(types->labHint->text(), QStringLiteral(" 注："));
        QScopedPointer<MyEditDataTable> discounts(createInexpensiveEditor(nullptr));
        QCOMPARE(discounts->labHint->text(), QStringLiteral("说明："));
    }
};

VARNEK_TEST_MAIN(TestTableEditors)
#include "tst_tableeditors.moc"
