// The fee-rate editor on the seeded site: one radio button per property type in 序号 order,
// the first shown; new rows under the shown type; a type name with a quote or a backslash;
// three-decimal rate editors that keep 0; enabled fees only in the fee-name choice; another
// type clicked with pending edits asks first; no property type at all.
#include "seededsite.h"
#include "testenv.h"

#include "foundation/myitemdelegatecombobox.h"
#include "foundation/myitemdelegatedoublespinbox.h"
#include "foundation/mysqltablemodel.h"
#include "property/wgtmanagefeerate.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedPointer>
#include <QTableView>

namespace {

// Column index of a field named by a UTF-8 literal.
int col(WgtManageFeeRate &w, const char *name)
{
    return w.model->fieldIndex(QString::fromUtf8(name));
}

// The rows shown as "type|fee|floor|rate", sorted.
QStringList shownRows(WgtManageFeeRate &w)
{
    QStringList rows;
    for (int r = 0; r < w.model->rowCount(); ++r) {
        QStringList cells;
        for (const char *c : {"房产类型", "费用名称", "要求楼层"})
            cells << w.model->index(r, col(w, c)).data(Qt::EditRole).toString();
        cells << QString::number(w.model->index(r, col(w, "费率")).data(Qt::EditRole).toDouble(), 'f', 3);
        rows << cells.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

// Returns the first type radio whose text equals the type, or null when none does.
QRadioButton *radio(WgtManageFeeRate &w, const QString &type)
{
    for (QRadioButton *r : qAsConst(w.typeRadios))
        if (r->text() == type)
            return r;
    return nullptr;
}

// Finds the first row for the fee at exactly that 要求楼层. The default floor 0 keeps a tiered fee
// such as 物业费, which also has a floor-7 row, from matching the wrong tier. Returns -1 when there
// is no match.
int rowOf(WgtManageFeeRate &w, const QString &fee, int floor = 0)
{
    for (int r = 0; r < w.model->rowCount(); ++r)
        if (w.model->index(r, col(w, "费用名称")).data().toString() == fee
            && w.model->index(r, col(w, "要求楼层")).data().toInt() == floor)
            return r;
    return -1;
}

} // namespace

class TestFeeRates : public QObject
{
    Q_OBJECT

    QScopedPointer<TempWorkDir> work;

private slots:
    void init() { work.reset(new TempWorkDir); }
    void cleanup() { work.reset(); }

    void typesInOrderFirstShown()
    {
        SeededSite site;
        QVERIFY2(site.ok(), qPrintable(site.error()));
        WgtManageFeeRate w(nullptr, true, false);
        QStringList texts, names;
        for (QRadioButton *r : qAsConst(w.typeRadios)) {
            texts << r->text();
            names << r->objectName();
        }
        QCOMPARE(texts, QStringList({"住宅", "商铺", "车位"}));
        QCOMPARE(names, QStringList({"rio住宅", "rio商铺", "rio车位"}));
        QVERIFY(w.typeRadios.first()->isChecked());
        QVERIFY(w.model);
        // The first type is shown as soon as the widget opens: five 住宅 rows, 物业费 in two floor
        // tiers, 0 and 7.
        QCOMPARE(shownRows(w), QStringList({"住宅|垃圾费|0|10.000", "住宅|水费|0|3.500", "住宅|物业费|0|1.200",
                                            "住宅|物业费|7|1.500", "住宅|电费|0|0.600"}));
        QCOMPARE(w.labHint->text(), QStringLiteral("说明：按表计费类日期要准确一致。要求楼层：房产所在楼层不低于此值时适用本行收费标准；"
                                                   "0表示不论楼层。同一费用可按楼层分档，取楼层满足的最高一档。"));
        // The zero check box is on but hidden, so the user cannot turn it off.
        QVERIFY(w.chbZero->isChecked());
        QVERIFY(w.chbZero->isHidden());
        QVERIFY(w.lineEditFilter->isHidden());
        QCOMPARE(w.tableView->columnWidth(col(w, "费用名称")), 180);

        radio(w, QStringLiteral("商铺"))->click();
        QCOMPARE(shownRows(w), QStringList({"商铺|物业费|0|3.000", "商铺|电费|0|1.000"}));
        radio(w, QStringLiteral("车位"))->click();
        // 车位 has no rates, so its list is empty while the model itself remains.
        QCOMPARE(shownRows(w), QStringList());
    }

    void newRowTakesTheShownType()
    {
        SeededSite site;
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtManageFeeRate w(nullptr, true, false);
        radio(w, QStringLiteral("商铺"))->click();
        w.pbAppe->click();
        const int r = w.model->rowCount() - 1;
        QCOMPARE(w.model->index(r, col(w, "房产类型")).data().toString(), QStringLiteral("商铺"));
        // A new row starts at rate 0.001. It is given the shown type, and that type column is
        // locked while the rate stays editable.
        QCOMPARE(w.model->index(r, col(w, "费率")).data().toString(), QStringLiteral("0.001"));
        QVERIFY(!(w.model->flags(w.model->index(r, col(w, "房产类型"))) & Qt::ItemIsEditable));
        QVERIFY(w.model->flags(w.model->index(r, col(w, "费率"))) & Qt::ItemIsEditable);
        w.model->setData(w.model->index(r, col(w, "费用名称")), QStringLiteral("垃圾费"));
        w.model->setData(w.model->index(r, col(w, "日期")), QDate(2026, 4, 1));
        w.pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
        // CAST AS CHAR reads back the stored decimal text; the 要求楼层 left untouched is stored as 0.
        QCOMPARE(site.rows("SELECT `房产类型`, CAST(`费率` AS CHAR), `要求楼层` FROM feerate WHERE `费用名称` = '垃圾费' AND `房产类型` = '商铺'"),
                 QStringList({"商铺|0.001|0"}));
    }

    void typeNamesWithQuoteOrBackslash_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("apostrophe") << "甲'乙";
        QTest::newRow("backslash") << "丙\\";
        QTest::newRow("quote that would end a literal") << "x' OR '1";
    }
    void typeNamesWithQuoteOrBackslash()
    {
        QFETCH(QString, type);
        SeededSite site;
        QVERIFY2(site.ok(), qPrintable(site.error()));
        // 序号 9 places the new type after the three seeded ones, which the check that the last
        // radio carries its name confirms.
        QVERIFY(site.insert("realtype", {{"房产类型", type}, {"编码规则", "号"}, {"序号", 9}}));
        QVERIFY(site.insert("feerate", {{"房产类型", type}, {"费用名称", "物业费"}, {"日期", QDate(2026, 1, 1)}, {"费率", "2.5"}}));
        MsgBoxRecorder boxes;
        WgtManageFeeRate w(nullptr, true, false);
        QCOMPARE(w.typeRadios.last()->text(), type);
        w.typeRadios.last()->click();
        // Clicking the type's radio raises no box, and the shown row keeps the quote or backslash
        // intact in the type column.
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(shownRows(w), QStringList({type + QStringLiteral("|物业费|0|2.500")}));
        w.pbAppe->click();
        const int r = w.model->rowCount() - 1;
        w.model->setData(w.model->index(r, col(w, "费用名称")), QStringLiteral("电费"));
        w.model->setData(w.model->index(r, col(w, "日期")), QDate(2026, 1, 1));
        w.pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
        QCOMPARE(site.value("SELECT COUNT(*) FROM feerate WHERE `房产类型` = ?", {type}).toInt(), 2);
        QCOMPARE(shownRows(w).size(), 2);
    }

    void rateEditorsKeepZero()
    {
        SeededSite site;
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtManageFeeRate w(nullptr, true, false);
        for (const char *c : {"费率", "附加费率"}) {
            // Both rate columns share one double-spin-box delegate, the one held in rateDelegate.
            auto *d = dynamic_cast<MyItemDelegateDoubleSpinBox *>(w.tableView->itemDelegateForColumn(col(w, c)));
            QVERIFY2(d, c);
            QCOMPARE(d, w.rateDelegate);
        }
        const QModelIndex rate = w.model->index(rowOf(w, QStringLiteral("电费")), col(w, "费率"));
        QWidget parent;
        auto *spin = qobject_cast<QDoubleSpinBox *>(w.rateDelegate->createEditor(&parent, QStyleOptionViewItem(), rate));
        QVERIFY(spin);
        QCOMPARE(spin->decimals(), 3);
        QCOMPARE(spin->minimum(), 0.0);
        QCOMPARE(spin->maximum(), 9999999.999);
        w.rateDelegate->setEditorData(spin, rate);
        // The seeded 住宅 电费 rate is 0.6.
        QCOMPARE(spin->value(), 0.6);
        spin->setValue(0);
        w.rateDelegate->setModelData(spin, w.model, rate);
        // After 0 is set, the model holds a non-null value, so the save stores "0.000" rather than
        // an empty rate.
        QVERIFY(!rate.data(Qt::EditRole).isNull());
        w.pbSave->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
        QCOMPARE(site.value("SELECT CAST(`费率` AS CHAR) FROM feerate WHERE `房产类型` = '住宅' AND `费用名称` = '电费'").toString(),
                 QStringLiteral("0.000"));
    }

    void feeNameChoiceOffersEnabledFeesOnly()
    {
        SeededSite site;
        QVERIFY2(site.ok(), qPrintable(site.error()));
        // An empty 启用 value disables 垃圾费, which must then drop out of the fee-name choice.
        QVERIFY(site.exec("UPDATE feetype SET `启用` = '' WHERE `费用名称` = '垃圾费'"));
        WgtManageFeeRate w(nullptr, true, false);
        auto *d = dynamic_cast<MyItemDelegateComboBox *>(w.tableView->itemDelegateForColumn(col(w, "费用名称")));
        QVERIFY(d);
        QCOMPARE(d, w.feeNameDelegate);
        // Both lists are sorted so the check ignores the order the delegate offers its items in.
        QStringList items = d->items;
        items.sort();
        QStringList expected = {"物业费", "水费", "电费"};
        expected.sort();
        QCOMPARE(items, expected);
    }

    // Another type clicked while the shown type has unsaved edits: 保存 / 放弃 / 取消.
    void anotherTypeWithPendingEdits_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");      // 住宅 电费 rate afterwards
        QTest::addColumn<QString>("shownType");
        // Saving stores 0.75 as "0.750" and moves to 商铺. Discarding keeps "0.600" and moves.
        // Keeping stays on 住宅 with the edit still pending.
        QTest::newRow("save") << 0 << "0.750" << "商铺";
        QTest::newRow("discard") << 1 << "0.600" << "商铺";
        QTest::newRow("keep") << 2 << "0.600" << "住宅";
    }
    void anotherTypeWithPendingEdits()
    {
        QFETCH(int, answer);
        QFETCH(QString, stored);
        QFETCH(QString, shownType);
        SeededSite site;
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtManageFeeRate w(nullptr, true, false);
        const int r = rowOf(w, QStringLiteral("电费"));
        QVERIFY(w.model->setData(w.model->index(r, col(w, "费率")), QStringLiteral("0.75")));
        boxes.answer(answer);
        radio(w, QStringLiteral("商铺"))->click();
        QCOMPARE(boxes.count(), answer == 0 ? 2 : 1);   // saved: and told so
        QCOMPARE(boxes.boxes().first().text, QStringLiteral("表格中有尚未保存的修改，是否保存？"));
        QCOMPARE(site.value("SELECT CAST(`费率` AS CHAR) FROM feerate WHERE `房产类型` = '住宅' AND `费用名称` = '电费'").toString(), stored);
        QVERIFY(radio(w, shownType)->isChecked());
        // The first row's type shows which type's rows the model holds after the answer.
        QCOMPARE(w.model->index(0, col(w, "房产类型")).data().toString(), shownType);
        QCOMPARE(w.hasPendingEdits(), answer == 2);
    }

    void withoutPropertyTypesOpensEmpty()
    {
        // A site fixture without property types, so the widget has no radios to build and no model
        // to load.
        SiteFixture site(QStringLiteral("fr"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtManageFeeRate w(nullptr, true, false);
        QVERIFY(w.typeRadios.isEmpty());
        QVERIFY(!w.model);
        QVERIFY(w.labHint->text().contains(QStringLiteral("尚未设置房产类型")));
        // The append button is disabled; clicking it and Save in this state still raise no box.
        QVERIFY(!w.pbAppe->isEnabled());
        w.pbAppe->click();
        w.pbSave->click();
        QCOMPARE(boxes.count(), 0);
    }
};

VARNEK_TEST_MAIN(TestFeeRates)
#include "tst_feerates.moc"
