// The property browser: its statement as a table of cases (columns through sqlIdent, types and
// pattern bound, the search column checked against the server's columns), then the window on
// the seeded site: types, patterns, column order, properties without customer, refused
// patterns and search texts that name no column.
#include "seededsite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "foundation/mysqlquerymodel.h"
#include "property/realtyfilters.h"
#include "property/wgtviewrealties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QScopedPointer>
#include <QStatusBar>
#include <QTableView>

using RealtyFilters::BrowserRequest;

namespace {

// Fills a BrowserRequest with fixed realty and customer column lists. browserStatement checks the
// shown and search columns against these lists, so 姓名 and 密码, which are in neither, are refused in
// the statement cases. 房产编号 is in both lists, as it is the join column.
BrowserRequest request(const QStringList &fields, const QStringList &types, const QString &column, const QString &pattern)
{
    BrowserRequest r;
    r.realtyColumns = QStringList({"房产编号", "房产类型", "楼层"});
    r.customerColumns = QStringList({"房产编号", "客户姓名", "电话号码"});
    r.selectedFields = fields;
    r.typeFilter = types;
    r.searchColumn = column;
    r.pattern = pattern;
    return r;
}

// Reads the header text of every column in view order. It dereferences the view's model, so call
// it only after a query has set one.
QStringList headers(QTableView *view)
{
    QStringList names;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        names << view->model()->headerData(c, Qt::Horizontal).toString();
    return names;
}

// The values of one column of the result, in order.
QStringList column(QTableView *view, const QString &name)
{
    // If the name is not a header, c is -1 and the loop stops at once, so the result is an empty
    // list, the same as a query with no rows.
    const QStringList h = headers(view);
    const int c = h.indexOf(name);
    QStringList values;
    for (int r = 0; c >= 0 && r < view->model()->rowCount(); ++r) {
        // Reads EditRole to get the stored value. A NULL becomes "<null>" so that a missing
        // customer row is told apart from an empty name.
        const QVariant v = view->model()->index(r, c).data(Qt::EditRole);
        values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    }
    return values;
}

// Returns the first check box with this exact text, or nullptr. types() dereferences the result
// without a check, so every name it passes must exist.
QCheckBox *box(const QList<QCheckBox *> &boxes, const QString &text)
{
    for (QCheckBox *b : boxes)
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TestRealtyBrowser : public QObject
{
    Q_OBJECT

    QScopedPointer<TempWorkDir> work;
    // One seeded site, built once in initTestCase and shared by every slot below. The slots only
    // read from it.
    QScopedPointer<SeededSite> site;
    // Made the global mainStatusBar for the whole run, so each slot can read the message the
    // browser leaves after 查询.
    QStatusBar statusBar;

private slots:
    // The work directory is created before the site. If the site fails, QVERIFY2 aborts
    // initTestCase and the site's error text is shown.
    void initTestCase()
    {
        work.reset(new TempWorkDir);
        site.reset(new SeededSite(QStringLiteral("rb")));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        mainStatusBar = &statusBar;
    }
    // Clears the global pointer before statusBar, a member, can be destroyed. The site is torn
    // down before its work directory, the reverse of setup.
    void cleanupTestCase()
    {
        mainStatusBar = nullptr;
        site.reset();
        work.reset();
    }

    // An empty sql means browserStatement must refuse. Values are the bound parameters in
    // placeholder order. Realty columns are written as `realty`.x and customer columns as
    // `customer`.x, while 房产编号 stays unqualified because the tables join USING it. A quote, as in
    // 商'铺, travels only as a bound value and never enters the SQL text.
    void statement_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("sql");        // empty: refused
        QTest::addColumn<QVariantList>("values");
        const QString from = QStringLiteral(" FROM `realty` LEFT JOIN `customer` USING (`房产编号`)");
        const QString order = QStringLiteral(" ORDER BY `房产编号`");
        QTest::newRow("all types, no pattern")
            << QStringList({"房产编号", "楼层", "客户姓名"}) << QStringList() << "房产编号" << ""
            << "SELECT `房产编号`, `realty`.`楼层`, `customer`.`客户姓名`" + from + order << QVariantList();
        QTest::newRow("two types")
            << QStringList({"房产编号"}) << QStringList({"住宅", "商'铺"}) << "房产编号" << ""
            << "SELECT `房产编号`" + from + " WHERE `realty`.`房产类型` IN (?, ?)" + order
            << QVariantList({"住宅", "商'铺"});
        // A type list holding one empty string still yields IN (?) with "" as its value, so the
        // query runs and matches no type.
        QTest::newRow("no type ticked")
            << QStringList({"房产编号"}) << QStringList({""}) << "房产编号" << ""
            << "SELECT `房产编号`" + from + " WHERE `realty`.`房产类型` IN (?)" + order << QVariantList({""});
        // The pattern is anchored by prefixing ^, so "1-2-" is bound as "^1-2-" and matches only
        // at the start of the column.
        QTest::newRow("pattern on the code, anchored")
            << QStringList({"房产编号"}) << QStringList() << "房产编号" << "1-2-"
            << "SELECT `房产编号`" + from + " WHERE `房产编号` RLIKE ?" + order << QVariantList({"^1-2-"});
        QTest::newRow("pattern on a customer column with a type")
            << QStringList({"房产编号"}) << QStringList({"住宅"}) << "客户姓名" << "张"
            << "SELECT `房产编号`" + from + " WHERE `realty`.`房产类型` IN (?) AND `customer`.`客户姓名` RLIKE ?" + order
            << QVariantList({"住宅", "^张"});
        QTest::newRow("a search text that is no column")
            << QStringList({"房产编号"}) << QStringList() << "姓名" << "张" << "" << QVariantList();
        QTest::newRow("a search text that would change the statement")
            << QStringList({"房产编号"}) << QStringList() << "房产编号` OR 1=1 OR `房产编号" << "x" << "" << QVariantList();
        QTest::newRow("no pattern: the search column is not used")
            << QStringList({"房产编号"}) << QStringList() << "姓名" << ""
            << "SELECT `房产编号`" + from + order << QVariantList();
        QTest::newRow("a shown column that is no column")
            << QStringList({"房产编号", "密码"}) << QStringList() << "房产编号" << "" << "" << QVariantList();
    }
    // On a refusal only a non-empty error is required; sql and values are not compared.
    void statement()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, types);
        QFETCH(QString, column);
        QFETCH(QString, pattern);
        QFETCH(QString, sql);
        QFETCH(QVariantList, values);
        const RealtyFilters::Statement s = RealtyFilters::browserStatement(request(fields, types, column, pattern));
        QCOMPARE(s.ok, !sql.isEmpty());
        if (!s.ok) {
            QVERIFY(!s.error.isEmpty());
            return;
        }
        QCOMPARE(s.sql, sql);
        QCOMPARE(s.values, values);
    }

    // typeFilterFor gives an empty list (no type condition) when every type is ticked, and the
    // ticked names in their order when some are. When none are ticked it gives {""}, which matches
    // nothing. toggledFields removes a field on untick and appends it at the end on tick.
    void typeFilterAndColumnOrder()
    {
        using RealtyFilters::typeFilterFor;
        QCOMPARE(typeFilterFor({{"住宅", true}, {"商铺", true}}), QStringList());
        QCOMPARE(typeFilterFor({{"住宅", true}, {"商铺", false}, {"车位", true}}), QStringList({"住宅", "车位"}));
        QCOMPARE(typeFilterFor({{"住宅", false}, {"商铺", false}}), QStringList({""}));
        using RealtyFilters::toggledFields;
        QCOMPARE(toggledFields({"房产编号", "楼层", "电话号码", "客户姓名"}, "电话号码", false),
                 QStringList({"房产编号", "楼层", "客户姓名"}));
        QCOMPARE(toggledFields({"房产编号", "楼层", "客户姓名"}, "电话号码", true),
                 QStringList({"房产编号", "楼层", "客户姓名", "电话号码"}));
    }

    // The seed holds three types and four properties; 2-1-0502 has no customer row.
    void browsesTheSite()
    {
        MsgBoxRecorder boxes;
        WgtViewRealties w(nullptr);
        QCOMPARE(w.typeBoxes.size(), 3);
        // 房产编号 has no check box; it is always the first column shown.
        QVERIFY(box(w.realtyFieldBoxes, "房产编号") == nullptr);
        QVERIFY(box(w.customerFieldBoxes, "客户姓名"));
        QCOMPARE(w.cbxField->currentText(), QStringLiteral("房产编号"));
        QVERIFY(w.cbxField->isEditable());
        QCOMPARE(w.tableView->model(), nullptr);   // nothing runs before 查询

        w.pbView->click();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(statusBar.currentMessage(), QStringLiteral("查询OK"));
        // Rows come back in 房产编号 order, following the statement's ORDER BY.
        QCOMPARE(column(w.tableView, "房产编号"), QStringList({"1-1-0301", "1-1-1201", "2-1-0502", "A-01"}));
        // The expected header order is 房产编号, then the realty boxes, then the customer boxes, each
        // in box order.
        QStringList expected = {"房产编号"};
        for (QCheckBox *b : qAsConst(w.realtyFieldBoxes))
            expected << b->text();
        for (QCheckBox *b : qAsConst(w.customerFieldBoxes))
            expected << b->text();
        QCOMPARE(headers(w.tableView), expected);
        // The property without a customer row is listed with empty customer columns.
        QCOMPARE(column(w.tableView, "客户姓名"), QStringList({"张三", "李四", "<null>", "王五"}));
    }

    // Unticking 车位, which no seeded property has, leaves all four rows. Unticking every type makes
    // the filter {""}, which lists nothing.
    void types_data()
    {
        QTest::addColumn<QStringList>("unticked");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("one unticked") << QStringList({"住宅"}) << QStringList({"A-01"});
        QTest::newRow("an empty type unticked") << QStringList({"车位"})
                                                << QStringList({"1-1-0301", "1-1-1201", "2-1-0502", "A-01"});
        QTest::newRow("none ticked") << QStringList({"住宅", "商铺", "车位"}) << QStringList();
    }
    void types()
    {
        QFETCH(QStringList, unticked);
        QFETCH(QStringList, codes);
        WgtViewRealties w(nullptr);
        for (const QString &t : unticked)
            box(w.typeBoxes, t)->setChecked(false);
        w.pbView->click();
        QCOMPARE(column(w.tableView, "房产编号"), codes);
    }

    // Because of the ^ anchor, "0301" matches no code even though 1-1-0301 contains it. A quote in
    // the pattern is only bound, so it gives no error and no rows. 房产类型 is not among the combo's
    // entries but is a realty column, so typed into the editable combo it is accepted.
    void patterns_data()
    {
        QTest::addColumn<QString>("searchColumn");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("code prefix") << "房产编号" << "1-1-" << QStringList({"1-1-0301", "1-1-1201"});
        QTest::newRow("anchored at the start") << "房产编号" << "0301" << QStringList();
        QTest::newRow("a regular expression") << "房产编号" << "[12]-1-0[35]" << QStringList({"1-1-0301", "2-1-0502"});
        QTest::newRow("surname") << "客户姓名" << "张" << QStringList({"1-1-0301"});
        QTest::newRow("a quote in the pattern") << "客户姓名" << "张'" << QStringList();
        QTest::newRow("a column the combo does not list") << "房产类型" << "商" << QStringList({"A-01"});
    }
    void patterns()
    {
        QFETCH(QString, searchColumn);
        QFETCH(QString, pattern);
        QFETCH(QStringList, codes);
        MsgBoxRecorder boxes;
        WgtViewRealties w(nullptr);
        // setEditText works only because the combo is editable, as browsesTheSite checks.
        w.cbxField->setEditText(searchColumn);
        w.lineEdit->setText(pattern);
        w.pbView->click();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(column(w.tableView, "房产编号"), codes);
    }

    // Unticking and ticking 电话号码 again moves it to the last column, following toggledFields.
    // Unticking every box leaves only 房产编号.
    void columnTickedAgainMovesToTheEnd()
    {
        WgtViewRealties w(nullptr);
        QCheckBox *phone = box(w.customerFieldBoxes, "电话号码");
        QVERIFY(phone);
        phone->setChecked(false);
        w.pbView->click();
        QVERIFY(!headers(w.tableView).contains(QStringLiteral("电话号码")));
        phone->setChecked(true);
        w.pbView->click();
        QCOMPARE(headers(w.tableView).last(), QStringLiteral("电话号码"));
        for (QCheckBox *b : w.realtyFieldBoxes + w.customerFieldBoxes)
            b->setChecked(false);
        w.pbView->click();
        QCOMPARE(headers(w.tableView), QStringList({"房产编号"}));
    }

    // The first query leaves 4 rows. The status bar is cleared so a stale 查询OK cannot pass the
    // later check.
    void refusedPatternReportsTheError()
    {
        MsgBoxRecorder boxes;
        WgtViewRealties w(nullptr);
        w.pbView->click();
        QCOMPARE(w.tableView->model()->rowCount(), 4);
        statusBar.clearMessage();
        // "(1-" has an unbalanced parenthesis, which a regular expression cannot take. The failed
        // query must also empty the table rather than keep the 4 earlier rows.
        w.lineEdit->setText(QStringLiteral("(1-"));
        w.pbView->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text, QStringLiteral("房产编号输入错误，请修改后再试！"));
        QVERIFY(statusBar.currentMessage() != QStringLiteral("查询OK"));
        QCOMPARE(w.tableView->model()->rowCount(), 0);
    }

    // The search text looks like backtick-quoted SQL. It is refused as no column before any query
    // runs, so the status bar stays empty. The view still ends up with a model holding no rows.
    void searchTextThatIsNoColumnRunsNothing()
    {
        MsgBoxRecorder boxes;
        WgtViewRealties w(nullptr);
        statusBar.clearMessage();
        w.cbxField->setEditText(QStringLiteral("房产编号` OR 1=1 OR `房产编号"));
        w.lineEdit->setText(QStringLiteral("1"));
        w.pbView->click();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.contains(QStringLiteral("不是房产或客户信息的列")));
        QCOMPARE(w.tableView->model()->rowCount(), 0);
        QVERIFY(statusBar.currentMessage().isEmpty());
    }

    // mainMdiArea points at a local area only for this slot and is reset before the area is
    // destroyed.
    void helpOpensInTheMdiArea()
    {
        QMdiArea area;
        mainMdiArea = &area;
        WgtViewRealties w(nullptr);
        w.pbHelp->click();
        QCOMPARE(area.subWindowList().size(), 1);
        QCOMPARE(area.subWindowList().first()->widget()->windowTitle(), QStringLiteral("搜索模式说明"));
        mainMdiArea = nullptr;
    }
};

VARNEK_TEST_MAIN(TestRealtyBrowser)
#include "tst_realtybrowser.moc"
