// The fee-type editor on a real site: new-row values, the clearing and locking of columns by
// charging method, the meter-name check at Save, the delete guard (also after a pending
// rename) and the refusal to rename a fee that has charges or prepayments.
#include "killpoint.h"
#include "sitefixture.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/mysqltablemodel.h"
#include "property/feetyperules.h"
#include "property/wgtmanagefeetype.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedPointer>
#include <QTableView>

// Registers the list type with Qt's meta-type system so `unlistedFeeNotedOnSave_data` can declare
// it as a QTest data column and `QFETCH` can read it back.
Q_DECLARE_METATYPE(QList<FeeTypeRules::SavedRow>)

namespace {

// Grid column headings. The helpers pass them to `w.column` to find the model column, so each must
// match a heading exactly.
const QString Name = QStringLiteral("费用名称");
const QString Method = QStringLiteral("计费方式");
const QString Quantity = QStringLiteral("缺省数量");
const QString Meter = QStringLiteral("仪表名称");
const QString Surcharge = QStringLiteral("附加费名");
const QString Collection = QStringLiteral("收取方式");

// Fee types in grid order (顺序), all 常规: 物业费 by area, 水费 and 电费 by meter, 垃圾费 per household;
// 物业费 has two charges and a prepayment, 垃圾费 a prepayment, 水费 two meters.
bool seed(SiteFixture &site)
{
    using R = SiteFixture::Row;
    // A default QVariant is null, so these columns are inserted as SQL NULL. 物业费's 收取方式 is
    // inserted as "", an empty value and not NULL, and later checks tell the two apart.
    const QVariant null;
    // The inserts are chained with &&, so the first failing insert stops the rest and `seed`
    // returns false. `init` then reports the fixture's error.
    return site.insert("realtype", R{{"房产类型", "住宅"}, {"编码规则", "楼号-单元-房号"}, {"序号", 1}})
        && site.insert("realty", R{{"房产编号", "1-1-101"}, {"房产类型", "住宅"}, {"楼层", 1}, {"计费面积", 80}})
        && site.insert("feetype", R{{"费用名称", "物业费"}, {"计费方式", "面积"}, {"缺省数量", 12}, {"仪表名称", null},
                                    {"收取方式", ""}, {"启用", "Y"}, {"费用性质", "常规"}, {"顺序", 1}})
        && site.insert("feetype", R{{"费用名称", "水费"}, {"计费方式", "仪表"}, {"缺省数量", null}, {"仪表名称", "水表"},
                                    {"附加费名", "污水费"}, {"收取方式", "柜台收费"}, {"启用", "Y"}, {"费用性质", "常规"}, {"顺序", 2}})
        && site.insert("feetype", R{{"费用名称", "电费"}, {"计费方式", "仪表"}, {"仪表名称", "电表"}, {"启用", "Y"}, {"费用性质", "常规"}, {"顺序", 3}})
        && site.insert("feetype", R{{"费用名称", "垃圾费"}, {"计费方式", "按户"}, {"缺省数量", 12}, {"启用", "Y"}, {"费用性质", "常规"}, {"顺序", 4}})
        && site.insert("feetype", R{{"费用名称", "停车费"}, {"计费方式", "按户"}, {"缺省数量", 12}, {"启用", "Y"}, {"费用性质", "常规"}, {"顺序", 5}})
        && site.insert("feelist", R{{"房产编号", "1-1-101"}, {"费用名称", "物业费"}, {"费用金额", 1000},
                                    {"收取日期", QDate(2026, 1, 5)}, {"流水号", 1}})
        && site.insert("feelist", R{{"房产编号", "1-1-101"}, {"费用名称", "物业费"}, {"费用金额", 1000},
                                    {"收取日期", QDate(2026, 2, 5)}, {"流水号", 1}})
        && site.insert("precharge", R{{"房产编号", "1-1-101"}, {"费用名称", "物业费"}, {"收取日期", QDate(2026, 1, 5)},
                                      {"流水号", 2}, {"收取金额", 500}, {"余额", 500}})
        && site.insert("precharge", R{{"房产编号", "1-1-101"}, {"费用名称", "垃圾费"}, {"收取日期", QDate(2026, 1, 5)},
                                      {"流水号", 3}, {"收取金额", 500}, {"余额", 500}})
        && site.insert("meter", R{{"房产编号", "1-1-101"}, {"仪表名称", "水表"}, {"安装位置", "厨房"}})
        && site.insert("meter", R{{"房产编号", "1-1-101"}, {"仪表名称", "水表"}, {"安装位置", "卫生间"}});
}

// Scans the model top to bottom, comparing the EditRole value of the 费用名称 column. Returns the
// first matching row, or -1 when no row holds that name; callers pass the result on without
// checking it.
int rowOf(WgtManageFeeType &w, const QString &fee)
{
    const int c = w.column(Name);
    for (int r = 0; r < w.model->rowCount(); ++r)
        if (w.model->index(r, c).data(Qt::EditRole).toString() == fee)
            return r;
    return -1;
}

// Reads EditRole rather than DisplayRole, so a NULL cell comes back as a null QVariant that `text`
// can render as "<null>".
QVariant cell(WgtManageFeeType &w, int row, const QString &column)
{
    return w.model->index(row, w.column(column)).data(Qt::EditRole);
}

// Writes through the model's setData, not through a delegate. A cell the grid would lock for the
// row's method can still be given a value this way. Returns the model's own success flag.
bool setCell(WgtManageFeeType &w, int row, const QString &column, const QVariant &value)
{
    return w.model->setData(w.model->index(row, w.column(column)), value, Qt::EditRole);
}

// "<null>" for NULL, else the text.
QString text(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

} // namespace

// Each test function gets a fresh work directory and a freshly seeded site from `init`, and both
// are released in `cleanup`. No state carries from one test to the next apart from globals such as
// `meterFeeMap` and `DbSession::notifier()`.
class TestFeeTypes : public QObject
{
    Q_OBJECT

    QScopedPointer<SiteFixture> site;
    QScopedPointer<TempWorkDir> work;

private slots:
    void init()
    {
        work.reset(new TempWorkDir);
        // The fixture is built after the work directory exists, and `cleanup` releases them in the
        // reverse order.
        site.reset(new SiteFixture(QStringLiteral("ft")));
        // QVERIFY2 in `init` aborts the test function when the fixture could not open or seed its
        // database.
        QVERIFY2(site->ok(), qPrintable(site->error()));
        QVERIFY2(seed(*site), qPrintable(site->error()));
    }
    void cleanup()
    {
        // The site is destroyed before the work directory, the reverse of the order in which
        // `init` created them.
        site.reset();
        work.reset();
    }

    // `seed` gives 顺序 1 to 5 in insertion order, so the expected list checks that the grid sorts
    // by that column. It also checks that the filter controls stay hidden on this screen.
    void gridSortedByOrderWithoutFilter()
    {
        WgtManageFeeType w(nullptr);
        QVERIFY(w.model);
        QStringList names;
        for (int r = 0; r < w.model->rowCount(); ++r)
            names << cell(w, r, Name).toString();
        QCOMPARE(names, QStringList({"物业费", "水费", "电费", "垃圾费", "停车费"}));
        QVERIFY(w.lineEditFilter->isHidden());
        QVERIFY(w.chbZero->isHidden());
        QVERIFY(w.labHint->text().contains(QStringLiteral("[调整]")));
    }

    // An appended row starts with 计费方式 "", 仪表名称 and 附加费名 NULL, and 收取方式 "". Appending the row
    // shows no message box.
    void newRowStartsWithoutMethod()
    {
        MsgBoxRecorder boxes;
        WgtManageFeeType w(nullptr);
        w.pbAppe->click();
        const int r = w.model->rowCount() - 1;
        QCOMPARE(text(cell(w, r, Method)), QString());
        QCOMPARE(text(cell(w, r, Meter)), QStringLiteral("<null>"));
        QCOMPARE(text(cell(w, r, Surcharge)), QStringLiteral("<null>"));
        QCOMPARE(text(cell(w, r, Collection)), QString());
        QCOMPARE(boxes.count(), 0);
        // Saved as shown: the empty collection stays empty, not NULL (which means "at the desk").
        QVERIFY(setCell(w, r, Name, "暖气费"));
        w.pbSave->click();
        // A row that has only a name saves without complaint. Its empty method needs no meter
        // name, and an empty collection on a non-meter row draws no warning.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
        // `site->rows` joins the columns with "|" and renders NULL as <null>. The values "", NULL,
        // NULL, "" therefore come back as "|<null>|<null>|".
        QCOMPARE(site->rows("SELECT `计费方式`, `仪表名称`, `附加费名`, `收取方式` FROM feetype WHERE `费用名称` = '暖气费'"),
                 QStringList({"|<null>|<null>|"}));
    }

    // Choosing a method in a row that has every column filled.
    void clearingRule_data()
    {
        // The method is set last, after every other column has been filled. The expected values
        // then show what that one edit cleared.
        QTest::addColumn<QString>("method");
        // With 仪表, 缺省数量 is cleared to NULL and the meter columns are kept. With any other method,
        // including an empty one, the quantity is kept, 仪表名称 and 附加费名 become NULL, and 收取方式 is
        // reset to "".
        QTest::addColumn<QStringList>("after");   // 缺省数量, 仪表名称, 附加费名, 收取方式
        QTest::newRow("仪表") << "仪表" << QStringList({"<null>", "热表", "附加", "柜台收费"});
        QTest::newRow("面积") << "面积" << QStringList({"6", "<null>", "<null>", ""});
        QTest::newRow("按户") << "按户" << QStringList({"6", "<null>", "<null>", ""});
        QTest::newRow("empty") << "" << QStringList({"6", "<null>", "<null>", ""});
    }
    void clearingRule()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, after);
        MsgBoxRecorder boxes;
        WgtManageFeeType w(nullptr);
        w.pbAppe->click();
        const int r = w.model->rowCount() - 1;
        QVERIFY(setCell(w, r, Name, "暖气费"));
        QVERIFY(setCell(w, r, Quantity, "6"));
        QVERIFY(setCell(w, r, Meter, "热表"));
        QVERIFY(setCell(w, r, Surcharge, "附加"));
        QVERIFY(setCell(w, r, Collection, "柜台收费"));
        QVERIFY(setCell(w, r, Method, method));
        QStringList got;
        for (const QString &c : {Quantity, Meter, Surcharge, Collection}) {
            QString t = text(cell(w, r, c));
            if (c == Quantity && t != QLatin1String("<null>"))
                t = QString::number(t.toDouble());
            got << t;
        }
        QCOMPARE(got, after);
        // The method change leaves an unsaved edit, so Save must stay enabled.
        QVERIFY(w.pbSave->isEnabled());
    }

    void editableCellsByMethod_data()
    {
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("editable");
        // One stored fee for each method. Their rows come from `seed`: 水费 is charged by meter, 物业费
        // by area and 垃圾费 per household.
        const QList<QPair<QString, QString>> rows = {{"水费", "仪表"}, {"物业费", "面积"}, {"垃圾费", "按户"}};
        for (const auto &row : rows) {
            for (const QString &column : {Quantity, Meter, Surcharge}) {
                // A meter row may edit 仪表名称 and 附加费名 but not 缺省数量, and every other method the
                // reverse. For example, 水费/缺省数量 expects false and 物业费/仪表名称 expects false.
                const bool editable = row.second == QStringLiteral("仪表") ? column != Quantity : column == Quantity;
                QTest::newRow(qPrintable(row.second + QLatin1Char('/') + column)) << row.first << column << editable;
            }
        }
        // An appended row has an empty method, and all three columns are expected to be editable
        // for it.
        for (const QString &column : {Quantity, Meter, Surcharge})
            QTest::newRow(qPrintable(QStringLiteral("new row/") + column)) << QString() << column << true;
    }
    void editableCellsByMethod()
    {
        QFETCH(QString, fee);
        QFETCH(QString, column);
        QFETCH(bool, editable);
        WgtManageFeeType w(nullptr);
        int r = rowOf(w, fee);
        // An empty fee name selects a newly appended row in place of whatever `rowOf` found.
        if (fee.isEmpty()) {
            w.pbAppe->click();
            r = w.model->rowCount() - 1;
        }
        QVERIFY(r >= 0);
        const QModelIndex index = w.model->index(r, w.column(column));
        QAbstractItemDelegate *d = w.tableView->itemDelegateForColumn(index.column());
        QVERIFY(d);
        QWidget parent;
        // A delegate that returns no editor means the cell is locked in the grid.
        QWidget *editor = d->createEditor(&parent, QStyleOptionViewItem(), index);
        QCOMPARE(editor != nullptr, editable);
        // The grid's answer is cross-checked against `FeeTypeRules::cellEditable`, using the row's
        // current method, so the two must agree.
        QCOMPARE(FeeTypeRules::cellEditable(cell(w, r, Method).toString(), column), editable);
    }

    void saveRefusals_data()
    {
        // Each edit is "fee|column|value". Split keeps empty parts, so "电费|仪表名称|" yields an empty
        // third part and clears the meter name.
        QTest::addColumn<QStringList>("edits");   // fee|column|value
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // Row numbers in the message count grid rows from 1. 电费 has 顺序 3, so the message names row
        // 3.
        QTest::newRow("empty meter name")
            << QStringList({"电费|仪表名称|"}) << "警告" << "第3行为按仪表计费，但没有输入仪表名称，保存失败！";
        // 物业费 is switched to 仪表 and given 电表, which 电费 already uses. The duplicate check refuses
        // it with the title 错误.
        QTest::newRow("duplicate in the first row")
            << QStringList({"物业费|计费方式|仪表", "物业费|仪表名称|电表"})
            << "错误" << "检查发现“电表”已经存在。一种仪表只能收取一种费用，不能保存。";
        // 垃圾费 stays 按户 but carries 水表 through a direct write. The duplicate check still counts
        // that name.
        QTest::newRow("a non-meter row carries the name")
            << QStringList({"垃圾费|仪表名称|水表"})
            << "错误" << "检查发现“水表”已经存在。一种仪表只能收取一种费用，不能保存。";
        // Both rows are faulty: 水费 in row 2 has no meter name, and 物业费 in row 1 duplicates 电表.
        // Only one box appears, and it is the row-2 warning about the missing meter name.
        QTest::newRow("the first failing row decides")
            << QStringList({"水费|仪表名称|", "物业费|仪表名称|电表"})
            << "警告" << "第2行为按仪表计费，但没有输入仪表名称，保存失败！";
    }
    void saveRefusals()
    {
        QFETCH(QStringList, edits);
        QFETCH(QString, title);
        QFETCH(QString, message);
        MsgBoxRecorder boxes;
        WgtManageFeeType w(nullptr);
        const QStringList before = site->snapshot("feetype");
        // Direct edits, in order: a cell the grid locks can still hold a value.
        for (const QString &e : edits) {
            const QStringList p = e.split(QLatin1Char('|'));
            QVERIFY(setCell(w, rowOf(w, p[0]), p[1], p[2]));
        }
        // Clears the recorder so the count below holds only the boxes raised by Save.
        boxes.clear();
        w.pbSave->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, title);
        QCOMPARE(boxes.last().text, message);
        // The table is unchanged, so a refused save writes nothing.
        QCOMPARE(site->snapshot("feetype"), before);
        // The edits stay pending and Save stays enabled, so the user can correct the row and try
        // again.
        QVERIFY(w.hasPendingEdits());
        QVERIFY(w.pbSave->isEnabled());
    }

    void collectionRule_data()
    {
        QTest::addColumn<QVariant>("collection");
        QTest::addColumn<int>("expected");
        // 收取方式 maps onto three outcomes. NULL, 柜台收费 and 收费 map to Desk; 预存扣费 maps to Prepayment;
        // an empty value and any other text map to Nowhere.
        const int desk = int(FeeTypeRules::Collection::Desk);
        const int prepay = int(FeeTypeRules::Collection::Prepayment);
        const int nowhere = int(FeeTypeRules::Collection::Nowhere);
        // `QVariant(QVariant::String)` is a null string variant. It maps to Desk, unlike the empty
        // but non-null string two rows below.
        QTest::newRow("NULL") << QVariant(QVariant::String) << desk;
        QTest::newRow("柜台收费") << QVariant(QStringLiteral("柜台收费")) << desk;
        QTest::newRow("收费") << QVariant(QStringLiteral("收费")) << desk;
        QTest::newRow("预存扣费") << QVariant(QStringLiteral("预存扣费")) << prepay;
        QTest::newRow("empty") << QVariant(QString(QLatin1String(""))) << nowhere;
        QTest::newRow("收费处") << QVariant(QStringLiteral("收费处")) << nowhere;
        QTest::newRow("代收") << QVariant(QStringLiteral("代收")) << nowhere;
    }
    void collectionRule()
    {
        QFETCH(QVariant, collection);
        QFETCH(int, expected);
        QCOMPARE(int(FeeTypeRules::collectionOf(collection)), expected);
    }

    // Saving a meter fee whose 收取方式 sends it nowhere saves it and says why it will not reach
    // the charging desk; rows the save does not touch, fees not charged by meter and fees not in
    // use are not named.
    void uncollectedMeterFeeWarnedOnSave()
    {
        using FeeTypeRules::SavedRow;
        const QString empty = QString(QLatin1String(""));
        // None of these rows is named. 热费's NULL collection means the desk, 燃气费 is not enabled,
        // 物业费 is not charged by meter, and 冷水费 is collected from prepayments. The result is
        // therefore an empty string.
        QCOMPARE(FeeTypeRules::uncollectedMeterFeesWarning(
                     {SavedRow{"热费", "仪表", "Y", QVariant(QVariant::String)}, SavedRow{"燃气费", "仪表", "", empty},
                      SavedRow{"物业费", "面积", "Y", empty}, SavedRow{"冷水费", "仪表", "Y", "预存扣费"}}),
                 QString());
        // Both an empty collection and an unknown value ("月结") count as going nowhere. The fees
        // are listed together in the order they were given.
        QVERIFY(FeeTypeRules::uncollectedMeterFeesWarning(
                    {SavedRow{"热费", "仪表", "Y", empty}, SavedRow{"燃气费", "仪表", "Y", "月结"}})
                    .startsWith(QStringLiteral("按仪表计费的“热费”、“燃气费”的收取方式为空")));

        MsgBoxRecorder boxes;
        WgtManageFeeType w(nullptr);
        w.pbAppe->click();
        const int r = w.model->rowCount() - 1;
        QVERIFY(setCell(w, r, Name, "热费"));
        QVERIFY(setCell(w, r, Method, "仪表"));
        QVERIFY(setCell(w, r, Meter, "热表"));
        QVERIFY(setCell(w, r, QStringLiteral("启用"), "Y"));
        QVERIFY(setCell(w, r, QStringLiteral("费用性质"), "常规"));
        // The appended row keeps 收取方式 "", so this meter fee is one the warning must name.
        QCOMPARE(text(cell(w, r, Collection)), QString());
        w.pbSave->click();
        // The 提醒 note comes before the success box, and the row is still saved.
        QCOMPARE(boxes.count(), 2);   // the warning, then the save told
        QCOMPARE(boxes.boxes().first().title, QStringLiteral("提醒"));
        QVERIFY2(boxes.boxes().first().text.contains(QStringLiteral("“热费”"))
                     && boxes.boxes().first().text.contains(QStringLiteral("收费中心")),
                 qPrintable(boxes.boxes().first().text));
        QCOMPARE(boxes.last().text, QStringLiteral("保存成功！"));
        // The value is stored as an empty string, not NULL; NULL would make the fee collected at
        // the desk.
        QCOMPARE(site->rows("SELECT `收取方式` FROM feetype WHERE `费用名称` = '热费'"), QStringList{QString()});

        // Set to be charged at the desk: saved without a word; a later save of another row does
        // not name the untouched one.
        QVERIFY(setCell(w, rowOf(w, "热费"), Collection, "柜台收费"));
        boxes.clear();
        w.pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
        // Puts the stored value back to empty behind the editor's back. A new widget then loads
        // that state, and saving an edit to a different row must not name 热费.
        QVERIFY(site->exec("UPDATE feetype SET `收取方式` = '' WHERE `费用名称` = '热费'"));
        WgtManageFeeType again(nullptr);
        QVERIFY(setCell(again, rowOf(again, "垃圾费"), QStringLiteral("顺序"), 40));
        boxes.clear();
        again.pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
    }

    // A fee whose 费用性质 makes the screens that use it pass it over is saved as it is (the column
    // may stay empty), with a note of where it will not appear: a meter fee that is not 常规 is
    // not among registration's meter names; another fee without one is charged nowhere.
    void unlistedFeeNotedOnSave_data()
    {
        QTest::addColumn<QList<FeeTypeRules::SavedRow>>("rows");
        // Each entry belongs to one line of the note. A part prefixed with "!" must be absent from
        // that line.
        QTest::addColumn<QStringList>("named");   // per note line: "|"-joined parts it holds ("!": does not)
        using FeeTypeRules::SavedRow;
        const QVariant desk = QStringLiteral("柜台收费");
        // Every row is given 柜台收费 as its collection, so the uncollected-fee rule plays no part in
        // these cases. The arguments follow SavedRow's order: name, method, enabled, collection,
        // nature, meter.
        auto row = [&desk](const char *name, const char *method, const char *enabled, const char *nature, const char *meter) {
            return SavedRow{QString::fromUtf8(name), QString::fromUtf8(method), QString::fromUtf8(enabled), desk,
                            QString::fromUtf8(nature), QString::fromUtf8(meter)};
        };
        // Fees that are 常规, and fees that are not enabled, produce no line.
        QTest::newRow("regular fees, disabled ones") << QList<SavedRow>{row("热费", "仪表", "Y", "常规", "热表"),
                                                                        row("物业费", "面积", "Y", "常规", ""),
                                                                        row("燃气费", "仪表", "", "", "气表"),
                                                                        row("杂费", "按户", "", "", "")}
                                                     << QStringList();
        // 临时 and 代收 fees charged per household produce no line.
        QTest::newRow("temporary and agent fees by area or household")
            << QList<SavedRow>{row("装修费", "按户", "Y", "临时", ""), row("有线电视", "按户", "Y", "代收", "")} << QStringList();
        // A meter fee without 费用性质 is named together with its meter name and the screens that pass
        // it over, and the note mentions 常规.
        QTest::newRow("meter fee without 费用性质")
            << QList<SavedRow>{row("热费", "仪表", "Y", "", "热表")}
            << QStringList{"按仪表计费的“热费”费用性质为空：房产入住登记的仪表名称中不会列出“热表”|当月水电费公示|浏览业务台账|“常规”"};
        // A 代收 meter fee is named with its meter name and 工作进度图表, and 浏览业务台账 must not appear in
        // its line.
        QTest::newRow("meter fee collected for others")
            << QList<SavedRow>{row("水费", "仪表", "Y", "代收", "水表")}
            << QStringList{"按仪表计费的“水费”费用性质为“代收”：房产入住登记的仪表名称中不会列出“水表”|工作进度图表|!浏览业务台账"};
        // Each affected fee gets its own line, in row order. The note for 杂费 says it cannot be
        // collected at all.
        QTest::newRow("fee per household without 费用性质, beside a meter fee")
            << QList<SavedRow>{row("热费", "仪表", "Y", "", "热表"), row("杂费", "按户", "Y", "", "")}
            << QStringList{"“热费”费用性质为空", "“杂费”费用性质为空：收费中心的“收费”和“代收”都不会列出它，不能收取"};
    }
    void unlistedFeeNotedOnSave()
    {
        QFETCH(QList<FeeTypeRules::SavedRow>, rows);
        QFETCH(QStringList, named);
        // SkipEmptyParts makes an empty warning yield zero lines, so the cases with no expected
        // parts check that no note appears.
        const QStringList lines = FeeTypeRules::unlistedFeesWarning(rows).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), named.size());
        for (int i = 0; i < lines.size(); ++i)
            for (const QString &part : named.at(i).split(QLatin1Char('|'))) {
                // A leading "!" inverts the check, and `mid(1)` drops the marker before matching.
                if (part.startsWith(QLatin1Char('!')))
                    QVERIFY2(!lines.at(i).contains(part.mid(1)), qPrintable(lines.at(i) + QStringLiteral(" / ") + part));
                else
                    QVERIFY2(lines.at(i).contains(part), qPrintable(lines.at(i) + QStringLiteral(" / ") + part));
            }
    }

    // Through the screen: the meter fee is saved with 费用性质 NULL, the note said before the save
    // is told; touched again with 费用性质 常规 it is saved without a word.
    void unlistedMeterFeeSavedWithNote()
    {
        MsgBoxRecorder boxes;
        WgtManageFeeType w(nullptr);
        w.pbAppe->click();
        const int r = w.model->rowCount() - 1;
        QVERIFY(setCell(w, r, Name, "热费"));
        QVERIFY(setCell(w, r, Method, "仪表"));
        QVERIFY(setCell(w, r, Meter, "热表"));
        // The collection is set to the desk, so the only note is the one about 费用性质 and exactly
        // two boxes appear.
        QVERIFY(setCell(w, r, Collection, "柜台收费"));
        QVERIFY(setCell(w, r, QStringLiteral("启用"), "Y"));
        boxes.clear();
        w.pbSave->click();
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.boxes().first().title, QStringLiteral("提醒"));
        QVERIFY2(boxes.boxes().first().text.startsWith(
                     QStringLiteral("按仪表计费的“热费”费用性质为空：房产入住登记的仪表名称中不会列出“热表”")),
                 qPrintable(boxes.boxes().first().text));
        QCOMPARE(boxes.last().text, QStringLiteral("保存成功！"));
        // 费用性质 was never set and is saved as NULL. IFNULL renders it as the text 'NULL' so it can
        // be compared.
        QCOMPARE(site->rows("SELECT IFNULL(`费用性质`, 'NULL'), `仪表名称` FROM feetype WHERE `费用名称` = '热费'"),
                 QStringList{"NULL|热表"});

        // Setting 常规 on the saved row and saving again shows only the success box.
        QVERIFY(setCell(w, rowOf(w, "热费"), QStringLiteral("费用性质"), "常规"));
        boxes.clear();
        w.pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
    }

    // A meter fee's name typed into the grid warns that open windows need opening again (no new
    // login: every window reads the meter fees when it opens); other cells do not warn.
    void meterFeeRenameWarns_data()
    {
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("warned");
        QTest::newRow("name of a fee per household") << "垃圾费" << Name << "Rubbish" << false;
        QTest::newRow("name of a meter fee") << "电费" << Name << "Power" << true;
        QTest::newRow("meter of a meter fee") << "电费" << Meter << "PowerMeter" << false;
    }
    void meterFeeRenameWarns()
    {
        QFETCH(QString, fee);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(bool, warned);
        MsgBoxRecorder boxes;
        WgtManageFeeType w(nullptr);
        // The window must be active so the editor receives focus and `QApplication::focusWidget`
        // returns it.
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // As a user edits a cell: click it, F2, type, Return.
        const QModelIndex at = w.model->index(rowOf(w, fee), w.column(column));
        // The row is scrolled into view so its `visualRect` lies inside the viewport before the
        // click.
        w.tableView->scrollTo(at);
        QTest::mouseClick(w.tableView->viewport(), Qt::LeftButton, Qt::NoModifier, w.tableView->visualRect(at).center());
        QTest::keyClick(w.tableView, Qt::Key_F2);
        // F2 opens the delegate's editor, which is expected to be a QLineEdit holding focus.
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // The existing text is selected so the typed text replaces it rather than being appended.
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);   // committed once the editor has had it
        // QTRY_COMPARE polls until the committed value reaches the model, since the commit may
        // land after the key event.
        QTRY_COMPARE(at.data(Qt::EditRole).toString(), typed);
        // Only renaming a meter fee warns. Renaming a fee charged per household warns nothing, and
        // neither does changing a meter fee's meter name.
        if (!warned) {
            QCOMPARE(boxes.count(), 0);
            return;
        }
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QCOMPARE(boxes.last().text, QStringLiteral("按表收费的费用名称改变并保存后，已经打开的收费、登记和仪表窗口（包括其他电脑上的）"
                                                   "要关闭后重新打开才用新的名称，否则收费时可能出现错误；不需要退出重新登录。"));
    }

    void deleteGuard_data()
    {
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("message");   // empty: deleted
        // 物业费 has 2 charges and 1 prepayment, yet the message counts charges, so charges are
        // checked before prepayments.
        QTest::newRow("charges before prepayments") << "物业费" << "当前费用已有 2 条收取记录，不能删除!";
        QTest::newRow("prepayments") << "垃圾费" << "当前费用已有 1 条预存记录，不能删除!";
        // 水费 has no charges or prepayments, but 2 meter rows carry 仪表名称 水表. The count appears with
        // no space before 个.
        QTest::newRow("meters") << "水费" << "“水表”下有2 个表，不能删除!";
        // 电费 has a meter name but no meter rows, so it may be deleted.
        QTest::newRow("meter kind without meters") << "电费" << "";
        // 停车费 has no meter name. The two 水表 meters belong to another kind and do not block it.
        QTest::newRow("no meter name, meters of other kinds") << "停车费" << "";
    }
    void deleteGuard()
    {
        QFETCH(QString, fee);
        QFETCH(QString, message);
        MsgBoxRecorder boxes;
        WgtManageFeeType w(nullptr);
        w.tableView->selectRow(rowOf(w, fee));
        w.pbDele->click();
        if (!message.isEmpty()) {
            QCOMPARE(boxes.texts(), QStringList({message}));
            QCOMPARE(boxes.last().title, QStringLiteral("警告"));
            // A refused delete leaves nothing pending.
            QVERIFY(!w.hasPendingEdits());
            return;
        }
        QCOMPARE(boxes.count(), 0);
        // An allowed delete is only pending until Save writes it. After Save, no row with that
        // name is left.
        QVERIFY(w.hasPendingEdits());
        w.pbSave->click();
        QCOMPARE(site->value("SELECT COUNT(*) FROM feetype WHERE `费用名称` = ?", {fee}).toInt(), 0);
    }

    // The guard of 删除 after a lost connection runs on a new session (and still refuses);
    // the reconnect is told once.
    void deleteGuardAfterLostConnection()
    {
        MsgBoxRecorder boxes;
        QList<DbSession::Check> told;
        // The notifier records each connection check the session reports. It is reset right after
        // the click so the hook does not outlive this test.
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        WgtManageFeeType w(nullptr);
        w.tableView->selectRow(rowOf(w, QStringLiteral("物业费")));
        QString error;
        // Ends the server session behind the default connection, so the guard run by 删除 must
        // reconnect before it can count.
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        w.pbDele->click();
        DbSession::notifier() = nullptr;
        QCOMPARE(boxes.texts(), QStringList({QStringLiteral("当前费用已有 2 条收取记录，不能删除!")}));
        // Exactly one Reconnected is reported, so the lost session is told once.
        QCOMPARE(told, QList<DbSession::Check>{DbSession::Check::Reconnected});
    }

    // A guard whose count fails (the session ended right before it) tells why in the one
    // translation: a Chinese sentence, never the driver's English text.
    void guardsTellAFailedCountInChinese()
    {
        // The one sentence both guards must give when their count fails.
        const QString lost = QStringLiteral("无法读取费用的使用记录，不能继续：与服务器的连接已断开，本次操作没有完成。");
        QSqlDatabase db = QSqlDatabase::database();
        QString error;
        QVERIFY2(KillPoint::killSession(db, &error), qPrintable(error));
        // The check runs on a connection whose session has just been ended, so its count query
        // fails.
        const FeeTypeRules::Refusal deletion =
            FeeTypeRules::checkDelete(db, FeeTypeRules::FeeNames{QStringLiteral("物业费"), QStringLiteral("物业费"), {}, {}});
        // The default connection is reopened and then killed again, so the rename check also
        // starts from an ended session.
        QVERIFY2(site->reopenDefault(), qPrintable(site->error()));
        db = QSqlDatabase::database();
        QVERIFY2(KillPoint::killSession(db, &error), qPrintable(error));
        const FeeTypeRules::Refusal rename = FeeTypeRules::checkRename(db, QStringLiteral("物业费"), QStringLiteral("新名"), 1);
        QVERIFY2(site->reopenDefault(), qPrintable(site->error()));
        // Both guards refuse with the same title and the same sentence.
        for (const FeeTypeRules::Refusal &r : {deletion, rename}) {
            QVERIFY(r.refused);
            QCOMPARE(r.title, QStringLiteral("错误"));
            QCOMPARE(r.text, lost);
        }
    }

    // The guard ran at 删除; before 保存 another desk gives the fee a meter (with a reading), a
    // charge or a prepayment. The save checks again under lock and refuses, saying what
    // appeared: nothing is deleted, least of all the meter and its reading through the cascade.
    void deleteGuardRunsAgainAtSave_data()
    {
        // Each case adds, after 删除 and before 保存, a row that would block the delete. The guard at
        // 删除 found nothing for 电费, so the delete is pending.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("a meter with a reading") << "meter" << "“电表”下有1 个表，不能删除!";
        QTest::newRow("a charge") << "feelist" << "当前费用已有 1 条收取记录，不能删除!";
        QTest::newRow("a prepayment") << "precharge" << "当前费用已有 1 条预存记录，不能删除!";
    }
    void deleteGuardRunsAgainAtSave()
    {
        QFETCH(QString, table);
        QFETCH(QString, message);
        using R = SiteFixture::Row;
        MsgBoxRecorder boxes;
        WgtManageFeeType w(nullptr);
        w.tableView->selectRow(rowOf(w, "电费"));
        w.pbDele->click();
        // No box appears at 删除, because at that moment 电费 has no meter, charge or prepayment.
        QCOMPARE(boxes.count(), 0);
        QVERIFY(w.hasPendingEdits());

        if (table == QLatin1String("meter"))
            QVERIFY(site->insert("meter", R{{"房产编号", "1-1-101"}, {"仪表名称", "电表"}, {"安装位置", ""}})
                    && site->insert("meterbalance", R{{"房产编号", "1-1-101"}, {"仪表名称", "电表"}, {"安装位置", ""},
                                                      {"抄表日期", QDate(2026, 3, 1)}, {"表显数字", 30}, {"抄表方式", "抄表"}}));
        else if (table == QLatin1String("feelist"))
            QVERIFY(site->insert("feelist", R{{"房产编号", "1-1-101"}, {"费用名称", "电费"}, {"费用金额", 300},
                                              {"收取日期", QDate(2026, 3, 5)}, {"流水号", 2}}));
        else
            QVERIFY(site->insert("precharge", R{{"房产编号", "1-1-101"}, {"费用名称", "电费"}, {"收取日期", QDate(2026, 3, 5)},
                                                {"流水号", 2}, {"收取金额", 300}, {"余额", 300}}));
        // Snapshots of every table involved, taken after the insert and before Save. After the
        // refused save they must be identical.
        const QStringList before = site->snapshot("feetype") + site->snapshot("meter") + site->snapshot("meterbalance")
                                   + site->snapshot("feelist") + site->snapshot("precharge");
        w.pbSave->click();
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(message), qPrintable(boxes.last().text));
        // The message names the fee as well as what appeared.
        QVERIFY2(boxes.last().text.contains("电费"), qPrintable(boxes.last().text));
        QCOMPARE(site->snapshot("feetype") + site->snapshot("meter") + site->snapshot("meterbalance")
                     + site->snapshot("feelist") + site->snapshot("precharge"),
                 before);
        // The refused delete stays pending.
        QVERIFY(w.hasPendingEdits());
    }

    // A new row not saved yet is removed whatever its name: it deletes nothing stored.
    void unsavedRowRemovedWithoutGuard()
    {
        MsgBoxRecorder boxes;
        WgtManageFeeType w(nullptr);
        w.pbAppe->click();
        const int r = w.model->rowCount() - 1;
        // The new row takes the name of a stored fee that has charges. It is still removed without
        // the guard, because the row does not exist in the table.
        QVERIFY(setCell(w, r, Name, "物业费"));
        w.tableView->selectRow(r);
        w.pbDele->click();
        QCOMPARE(boxes.count(), 0);
        w.pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
        // After Save there are still the 5 seeded fee types and the 2 seeded charges.
        QCOMPARE(site->value("SELECT COUNT(*) FROM feetype").toInt(), 5);
        QCOMPARE(site->value("SELECT COUNT(*) FROM feelist").toInt(), 2);
    }

    // A pending rename does not hide what the stored fee still has: the model would delete
    // by the stored key and cascade to rates, discounts, meters and readings.
    void renameThenDeleteRefused_data()
    {
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("newValue");
        QTest::addColumn<QString>("message");
        // The fee is renamed to 管理费, but the guard still counts 物业费's charges.
        QTest::newRow("fee renamed") << "物业费" << Name << "管理费" << "当前费用已有 2 条收取记录，不能删除!";
        // The message shows the new meter name 冷水表, while the count of 2 comes from the meters
        // stored under 水表.
        QTest::newRow("meter kind renamed") << "水费" << Meter << "冷水表" << "“冷水表”下有2 个表，不能删除!";
        // With the meter name cleared, the message falls back to the stored name 水表.
        QTest::newRow("meter kind cleared") << "水费" << Meter << "" << "“水表”下有2 个表，不能删除!";
    }
    void renameThenDeleteRefused()
    {
        QFETCH(QString, fee);
        QFETCH(QString, column);
        QFETCH(QString, newValue);
        QFETCH(QString, message);
        MsgBoxRecorder boxes;
        WgtManageFeeType w(nullptr);
        const int r = rowOf(w, fee);
        QVERIFY(setCell(w, r, column, newValue));
        boxes.clear();
        w.tableView->selectRow(r);
        w.pbDele->click();
        QCOMPARE(boxes.texts(), QStringList({message}));
        w.pbSave->click();
        // In every case one row still has the original 费用名称. The meter cases keep the fee name,
        // and renaming 物业费 is refused at Save because of its charges and prepayment.
        QCOMPARE(site->value("SELECT COUNT(*) FROM feetype WHERE `费用名称` = ?", {fee}).toInt(), 1);
        // The rename itself is saved (the meters follow a renamed kind); nothing is deleted.
        QCOMPARE(site->value("SELECT COUNT(*) FROM meter").toInt(), 2);
        QCOMPARE(site->value("SELECT COUNT(*) FROM feelist").toInt(), 2);
    }

    void renameOfFeeWithHistoryRefused_data()
    {
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("message");
        // The grid row and both counts appear in the message. 物业费 is in row 1 with 2 charges and 1
        // prepayment.
        QTest::newRow("charges and a prepayment") << "物业费"
            << "第1行的费用“物业费”已有 2 条收取记录、1 条预存记录，改名为“新名”后这些记录将与费用脱节，不能保存！";
        // 垃圾费 is in row 4 with 0 charges and 1 prepayment. A prepayment alone is enough to refuse
        // the rename.
        QTest::newRow("a prepayment") << "垃圾费"
            << "第4行的费用“垃圾费”已有 0 条收取记录、1 条预存记录，改名为“新名”后这些记录将与费用脱节，不能保存！";
    }
    void renameOfFeeWithHistoryRefused()
    {
        QFETCH(QString, fee);
        QFETCH(QString, message);
        MsgBoxRecorder boxes;
        WgtManageFeeType w(nullptr);
        const QStringList before = site->snapshot("feetype");
        QVERIFY(setCell(w, rowOf(w, fee), Name, "新名"));
        boxes.clear();
        w.pbSave->click();
        QCOMPARE(boxes.texts(), QStringList({message}));
        // The refused rename writes nothing, and the edit stays pending.
        QCOMPARE(site->snapshot("feetype"), before);
        QVERIFY(w.hasPendingEdits());
    }

    void renameWithoutHistorySaved()
    {
        MsgBoxRecorder boxes;
        // A rate for 电费, so the renamed fee's rate can be checked after Save.
        site->insert("feerate", {{"房产类型", "住宅"}, {"费用名称", "电费"}, {"日期", QDate(2026, 1, 1)}, {"费率", "0.560"}});
        WgtManageFeeType w(nullptr);
        // A known meter-to-fee mapping is set before the edit, so the update at Save can be
        // observed.
        meterFeeMap = {{QStringLiteral("电表"), QStringLiteral("电费")}, {QStringLiteral("水表"), QStringLiteral("水费")}};
        QVERIFY(setCell(w, rowOf(w, "电费"), Name, "照明电费"));
        // Typing a new name for a meter fee raises the warning at once, before Save.
        QCOMPARE(boxes.count(), 1);   // the warning of a meter fee's rename
        w.pbSave->click();
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().text, QStringLiteral("保存成功！"));
        QVERIFY(!w.hasPendingEdits());
        // 顺序 3 finds the row again after its name has changed. The meter name 电表 is kept.
        QCOMPARE(site->rows("SELECT `费用名称`, `仪表名称` FROM feetype WHERE `顺序` = 3"), QStringList({"照明电费|电表"}));
        // The rates follow the fee through their foreign key.
        QCOMPARE(site->rows("SELECT `费用名称` FROM feerate"), QStringList({"照明电费"}));
        // The windows of this desk take the new name from now on.
        QCOMPARE(meterFeeMap.value(QStringLiteral("电表")), QStringLiteral("照明电费"));
        // Only the renamed fee's entry changes; 水表 still maps to 水费.
        QCOMPARE(meterFeeMap.value(QStringLiteral("水表")), QStringLiteral("水费"));
    }
};

VARNEK_TEST_MAIN(TestFeeTypes)
#include "tst_feetypes.moc"
