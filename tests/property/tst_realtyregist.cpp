// The registration screen's wiring on a seeded site: the look-up fills forms and meter table,
// the mode checks, and add, edit and delete through the buttons as a user would press them.
#include "killpoint.h"
#include "seededsite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "property/boxlayoutrealtycode.h"
#include "property/wgtrealtyregist.h"
#include "foundation/myitemdelegatecombobox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

QPushButton *button(QWidget &w, const QString &name)
{
    for (QPushButton *b : w.findChildren<QPushButton *>()) {
        if (b->objectName() == name || (name == QLatin1String("save") && b->text().contains(QLatin1String("(&S"))))
            return b;
    }
    return nullptr;
}

void lookUp(QWidget &w, const QString &code)
{
    auto *line = w.findChild<QLineEdit *>(QStringLiteral("lineRealCode"));
    line->setText(code);
    line->setModified(true);
    emit line->editingFinished();
}

QString lineText(QWidget &w, const QString &name)
{
    auto *line = w.findChild<QLineEdit *>(name);
    return line ? line->text() : QStringLiteral("<missing %1>").arg(name);
}

QStringList tableRows(QTableWidget *t)
{
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << (t->item(r, c) ? t->item(r, c)->text() : QStringLiteral("-"));
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

class TestRealtyRegist : public QObject
{
    Q_OBJECT
private slots:
    void sectionDisplay()
    {
        codeSeparator = QStringLiteral("#");
        QWidget host;
        BoxlayoutRealtyCode box(QBoxLayout::LeftToRight);
        host.setLayout(&box);
        box.setRule(QStringLiteral("栋-单元-室"));
        box.setCode(QStringLiteral("5#2"));
        QStringList shown;
        for (int i = 0; i < 4; ++i)
            shown << (box.edits[i]->isHidden() ? QStringLiteral("hidden") : box.labels[i]->text() + QLatin1Char('=') + box.edits[i]->text());
        QCOMPARE(shown, QStringList({"栋=5", "单元=2", "室=", "hidden"}));
        QVERIFY(!box.edits[0]->isEnabled());
        box.setRule(QString());
        box.setCode(QStringLiteral("X#Y"));
        QVERIFY(!box.edits[0]->isHidden() && box.edits[1]->isHidden());
        QCOMPARE(box.edits[0]->text(), QStringLiteral("X"));
        codeSeparator = QStringLiteral("-");
    }

    void lookUpShowsEveryMeterAndGuardsBusiness()
    {
        SeededSite site(QStringLiteral("wl"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY(site.insert("meter", {{"房产编号", Seed::flatWithMeters}, {"仪表名称", "水表"}, {"安装位置", "厨房"}}));
        MsgBoxRecorder boxes;
        WgtRealtyRegist w(nullptr, false);
        auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWgtMeter"));
        QCOMPARE(table->rowCount(), 4);

        lookUp(w, Seed::flatWithMeters);
        QCOMPARE(w.findChild<QComboBox *>(QStringLiteral("cbxRealType"))->currentText(), Seed::flatType);
        QCOMPARE(lineText(w, QStringLiteral("line客户姓名")), QStringLiteral("张三"));
        QCOMPARE(w.findChild<QSpinBox *>(QStringLiteral("sbx楼层"))->value(), 3);
        // Every meter, also the one without an opening reading; the balance once, in the first
        // row of its kind.
        QCOMPARE(tableRows(table), QStringList({"电表|||2000|2025-12-31|-", "水表|厨房||||50.00", "水表|||100|2025-12-31|-"}));
        QVERIFY2(QMetaObject::invokeMethod(button(w, "pbEdit"), "click"), "edit");
        QCOMPARE(boxes.count(), 0);
        QVERIFY(button(w, "save")->isEnabled());
        button(w, "pbCanc")->click();

        // A property without a customer after one with: the customer form is emptied.
        lookUp(w, Seed::flatNoCustomer);
        QCOMPARE(lineText(w, QStringLiteral("line客户姓名")), QString());
        QCOMPARE(table->rowCount(), 0);

        lookUp(w, Seed::flatWithBusiness);
        button(w, "pbEdit")->click();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("该房产编号已发生有收费或者抄表业务，不能修改！")));
        button(w, "pbDele")->click();
        QCOMPARE(boxes.count(), 2);
        QVERIFY(!button(w, "save")->isEnabled());

        // A failing business query: the error is shown and Edit stays refused.
        QVERIFY(site.exec(QStringLiteral("RENAME TABLE money TO money_gone")));
        lookUp(w, Seed::flatWithMeters);
        QVERIFY(site.exec(QStringLiteral("RENAME TABLE money_gone TO money")));
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        boxes.clear();
        button(w, "pbEdit")->click();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.startsWith(QStringLiteral("该房产编号已发生有收费或者抄表业务")));

        // Unknown code: nothing found, Edit reports it.
        boxes.clear();
        lookUp(w, QStringLiteral("9-9-9999"));
        button(w, "pbEdit")->click();
        QCOMPARE(boxes.last().text, QStringLiteral("房产编号空或不存在！"));
    }

    // The look-up after a lost connection runs on a new session: forms and meters are shown,
    // and the reconnect is told once.
    void lookUpAfterLostConnection()
    {
        SeededSite site(QStringLiteral("wn"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QList<DbSession::Check> told;
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        WgtRealtyRegist w(nullptr, false);
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        lookUp(w, Seed::flatWithMeters);
        DbSession::notifier() = nullptr;
        QCOMPARE(lineText(w, QStringLiteral("line客户姓名")), QStringLiteral("张三"));
        QCOMPARE(w.findChild<QTableWidget *>(QStringLiteral("tableWgtMeter"))->rowCount(), 2);
        QCOMPARE(told, QList<DbSession::Check>{DbSession::Check::Reconnected});
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
        QVERIFY2(QMetaObject::invokeMethod(button(w, "pbEdit"), "click"), "edit");
        QCOMPARE(boxes.count(), 0);
    }

    // The area typed into the form is refused with what is wrong with it; nothing is written.
    void areaRefusedAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("too large, with an exponent") << "1e12" << "面积“1e12”太大，面积最大为99999999.99，请改正！";
        QTest::newRow("fits, with an exponent") << "8.5e1" << "面积“8.5e1”用了科学计数法，请写成普通的小数（如1234.5）！";
        QTest::newRow("no number") << "90m2" << "面积“90m2”不是数字，请改正！";
    }
    void areaRefusedAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        SeededSite site(QStringLiteral("wr"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtRealtyRegist w(nullptr, false);
        button(w, "pbAdd")->click();
        lookUp(w, QStringLiteral("3-1-0801"));
        auto *area = w.findChild<QLineEdit *>(QStringLiteral("line计费面积"));
        area->clear();
        QTest::keyClicks(area, typed);
        boxes.clear();
        button(w, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(boxes.last().title, QStringLiteral("提示"));
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty WHERE 房产编号='3-1-0801'").toInt(), 0);
    }

    // Each column of the meter table typed in a row without a meter name (the type offering
    // none: the meter fees have no 费用性质) is refused naming the row and the cells typed, never
    // dropped while the save is told; nothing is written. With the names back, the same row
    // with a name is stored in every column, and a row left empty is passed over.
    void meterRowWithoutNameRefused_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title");
        QTest::newRow("安装位置") << 1 << "楼道" << "安装位置";
        QTest::newRow("抄表分组") << 2 << "B" << "抄表分组";
        QTest::newRow("抄表数字") << 3 << "500" << "抄表数字";
        QTest::newRow("起费日期") << 4 << "2026-02-01" << "起费日期";
        QTest::newRow("预存余额") << 5 << "50" << "预存余额";
    }
    void meterRowWithoutNameRefused()
    {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QString, title);
        SeededSite site(QStringLiteral("wm"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY(site.exec("UPDATE feetype SET 费用性质=NULL WHERE 计费方式='仪表'"));
        MsgBoxRecorder boxes;
        WgtRealtyRegist w(nullptr, false);
        auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWgtMeter"));
        auto *kinds = qobject_cast<MyItemDelegateComboBox *>(table->itemDelegateForColumn(0));
        QCOMPARE(kinds->items, QStringList{QString()});   // no meter name to choose
        button(w, "pbAdd")->click();
        lookUp(w, QStringLiteral("3-1-0801"));
        w.findChild<QLineEdit *>(QStringLiteral("line计费面积"))->setText(QStringLiteral("80"));
        table->setItem(1, column, new QTableWidgetItem(typed));
        boxes.clear();
        button(w, "save")->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("第2行填写了%1，但没有选择仪表名称：请选择仪表名称，或清空这一行，然后再保存！\n")
                                        .arg(title)
                                        + RealtyRegist::noMeterKindsText(Seed::flatType));
        for (const char *table : {"realty", "meter", "meterbalance", "precharge"})
            QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 房产编号='3-1-0801'").arg(table)).toInt(), 0);

        // The meter names offered again: the row with a name is stored whole.
        QVERIFY(site.exec("UPDATE feetype SET 费用性质='常规' WHERE 计费方式='仪表'"));
        WgtRealtyRegist again(nullptr, false);
        auto *rows = again.findChild<QTableWidget *>(QStringLiteral("tableWgtMeter"));
        button(again, "pbAdd")->click();
        lookUp(again, QStringLiteral("3-1-0801"));
        again.findChild<QLineEdit *>(QStringLiteral("line计费面积"))->setText(QStringLiteral("80"));
        rows->setItem(1, 0, new QTableWidgetItem(QStringLiteral("水表")));   // proposes the month before the start
        rows->setItem(1, column, new QTableWidgetItem(typed));
        if (column == 3)
            QCOMPARE(rows->item(1, 4)->text(), QStringLiteral("2026-02-01"));
        boxes.clear();
        button(again, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{"房产3-1-0801增加保存成功！"});
        const QString stored = site.rows("SELECT 仪表名称,安装位置,IFNULL(抄表分组,'') FROM meter WHERE 房产编号='3-1-0801'").join(',')
                               + QLatin1Char('/')
                               + site.rows("SELECT 抄表日期,表显数字 FROM meterbalance WHERE 房产编号='3-1-0801'").join(',')
                               + QLatin1Char('/') + site.rows("SELECT 费用名称,余额 FROM precharge WHERE 房产编号='3-1-0801'").join(',');
        const QMap<int, QString> expected{{1, "水表|楼道|//"},
                                          {2, "水表||B//"},
                                          {3, "水表||/2026-02-01|500/"},
                                          {4, "水表||//"},
                                          {5, "水表||//水费|5000"}};
        QCOMPARE(stored, expected.value(column));
    }

    // The prompt typed or pasted around a code is no part of it: the code alone is saved; the
    // prompt alone is an empty code, told as such before anything that follows from the code.
    void promptAroundTheCode()
    {
        SeededSite site(QStringLiteral("wp"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtRealtyRegist w(nullptr, false);
        auto *area = w.findChild<QLineEdit *>(QStringLiteral("line计费面积"));
        button(w, "pbAdd")->click();
        lookUp(w, QStringLiteral("请输入房产编号"));
        area->setText(QStringLiteral("80"));
        button(w, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{"房产编号为空：“请输入房产编号”是提示文字，不是房产编号。请输入房产编号！"});
        lookUp(w, QStringLiteral("  "));
        button(w, "save")->click();
        QCOMPARE(boxes.last().text, QStringLiteral("房产编号为空，请输入房产编号！"));
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty").toInt(), 4);

        int saved = 0;
        for (const QString &typed : {QStringLiteral("请输入房产编号3-2-1603"), QStringLiteral("3-2-1604请输入房产编号"),
                                     QStringLiteral(" 请输入房产编号 3-2-1605 ")}) {
            button(w, "pbAdd")->click();
            lookUp(w, typed);
            area->setText(QStringLiteral("80"));
            boxes.clear();
            button(w, "save")->click();
            const QString code = QStringLiteral("3-2-160%1").arg(3 + saved++);
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("房产%1增加保存成功！").arg(code)});
            QCOMPARE(site.rows("SELECT BINARY 房产编号 FROM realty WHERE 房产编号=?", {code}), QStringList{code});
        }
    }

    void addEditDeleteThroughTheButtons()
    {
        SeededSite site(QStringLiteral("wa"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtRealtyRegist w(nullptr, false);
        w.setWindowTitle(QStringLiteral("房产入住登记"));
        auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWgtMeter"));
        auto *code = w.findChild<QLineEdit *>(QStringLiteral("lineRealCode"));

        button(w, "pbAdd")->click();
        QCOMPARE(code->text(), QString());   // the prompt shows, never part of the text
        QCOMPARE(code->placeholderText(), QStringLiteral("请输入房产编号"));
        QCOMPARE(lineText(w, QStringLiteral("line登记员工")), QStringLiteral("测试员"));
        lookUp(w, QStringLiteral("请输入房产编号3-1-0b01"));   // typed after the prompt
        QCOMPARE(w.findChild<QSpinBox *>(QStringLiteral("sbx楼层"))->value(), 0);   // section 0B01: no floor
        w.findChild<QLineEdit *>(QStringLiteral("line计费面积"))->setText(QStringLiteral("1,234.50"));
        button(w, "save")->click();
        QCOMPARE(boxes.last().text, QStringLiteral("请输入楼层！楼层须大于0。"));
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty").toInt(), 4);
        // A code pasted with a tab in it is refused; nothing is written.
        lookUp(w, QStringLiteral("3-1-08\t01"));
        QVERIFY(code->text().contains(QLatin1Char('\t')));
        button(w, "save")->click();
        QCOMPARE(boxes.last().text, QStringLiteral("房产编号中有换行、制表符等控制字符，请改正后再试保存！"));
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty").toInt(), 4);

        lookUp(w, QStringLiteral("3-1-0801"));
        QCOMPARE(w.findChild<QSpinBox *>(QStringLiteral("sbx楼层"))->value(), 8);
        w.findChild<QLineEdit *>(QStringLiteral("line客户姓名"))->setText(QStringLiteral("赵六"));
        table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("水表")));   // proposes the month before the start
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("2026-02-01"));
        table->setItem(0, 3, new QTableWidgetItem(QStringLiteral("1234567")));
        table->setItem(0, 5, new QTableWidgetItem(QStringLiteral("12.34")));
        table->setItem(1, 0, new QTableWidgetItem(QStringLiteral("电表")));
        table->setItem(1, 0, new QTableWidgetItem(QString()));   // kind cleared: date cleared, row skipped
        QCOMPARE(table->item(1, 4)->text(), QString());
        // An opening balance of a third decimal is refused, naming the row and the text, not
        // stored rounded to the cent; nothing is written.
        boxes.clear();
        table->item(0, 5)->setText(QStringLiteral("100.505"));
        button(w, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{"第1行预存余额多于两位小数（金额只到分）：“100.505”"});
        QCOMPARE(site.value("SELECT COUNT(*) FROM realty").toInt(), 4);
        QCOMPARE(site.value("SELECT COUNT(*) FROM precharge WHERE 房产编号='3-1-0801'").toInt(), 0);
        table->item(0, 5)->setText(QStringLiteral("12.34"));
        boxes.clear();
        button(w, "save")->click();
        // A save that worked says so where it is seen.
        QCOMPARE(boxes.texts(), QStringList{"房产3-1-0801增加保存成功！"});
        QCOMPARE(boxes.last().title, QStringLiteral("信息"));
        QCOMPARE(site.rows("SELECT 房产编号,楼层,CAST(计费面积 AS CHAR),登记员工 FROM realty WHERE 房产编号='3-1-0801'"),
                 QStringList{"3-1-0801|8|1234.50|测试员"});
        QCOMPARE(site.rows("SELECT 仪表名称,表显数字 FROM meterbalance WHERE 房产编号='3-1-0801'"), QStringList{"水表|1234567"});
        QCOMPARE(site.rows("SELECT 余额 FROM precharge WHERE 房产编号='3-1-0801'"), QStringList{"1234"});
        QVERIFY(button(w, "pbEdit")->isEnabled());

        // Edit at once: the reading shows whole, the balance in yuan.
        lookUp(w, QStringLiteral("3-1-0801"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("1234567"));
        QCOMPARE(table->item(0, 5)->text(), QStringLiteral("12.34"));
        button(w, "pbEdit")->click();
        boxes.clear();
        table->item(0, 5)->setText(QStringLiteral("50元"));   // no amount: refused, nothing changed
        button(w, "save")->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("第1行预存余额不是金额：“50元”"));
        QCOMPARE(site.rows("SELECT 余额 FROM precharge WHERE 房产编号='3-1-0801'"), QStringList{"1234"});
        boxes.clear();
        table->item(0, 5)->setText(QStringLiteral("２０"));   // full-width, as an input method types it
        button(w, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{"房产3-1-0801修改保存成功！"});
        QCOMPARE(site.rows("SELECT 余额 FROM precharge WHERE 房产编号='3-1-0801'"), QStringList{"2000"});

        // A reading in full-width digits is a reading; one that is no reading is refused,
        // naming the row, and the meter stays as it was.
        lookUp(w, QStringLiteral("3-1-0801"));
        button(w, "pbEdit")->click();
        boxes.clear();
        table->item(0, 3)->setText(QStringLiteral("１２３４５６８度"));
        button(w, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{"第1行抄表数字不是有效的读数：“１２３４５６８度”"});
        QCOMPARE(site.rows("SELECT 仪表名称,表显数字 FROM meterbalance WHERE 房产编号='3-1-0801'"), QStringList{"水表|1234567"});
        boxes.clear();
        table->item(0, 3)->setText(QStringLiteral("１２３４５６８"));
        button(w, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{"房产3-1-0801修改保存成功！"});
        QCOMPARE(site.rows("SELECT 仪表名称,表显数字 FROM meterbalance WHERE 房产编号='3-1-0801'"), QStringList{"水表|1234568"});

        // A lower-case shop code is stored upper-cased; the shop type offers only its metered fee.
        button(w, "pbAdd")->click();
        auto *kinds = qobject_cast<MyItemDelegateComboBox *>(table->itemDelegateForColumn(0));
        QVERIFY(kinds);
        QCOMPARE(kinds->items.size(), 3);   // 水表, 电表 and the empty entry
        auto *type = w.findChild<QComboBox *>(QStringLiteral("cbxRealType"));
        type->setCurrentIndex(type->findText(Seed::shopType));
        QCOMPARE(kinds->items, QStringList({"电表", ""}));
        lookUp(w, QStringLiteral("b-02"));
        QCOMPARE(w.findChild<QSpinBox *>(QStringLiteral("sbx楼层"))->value(), 1);
        w.findChild<QLineEdit *>(QStringLiteral("line计费面积"))->setText(QStringLiteral("40"));
        boxes.clear();
        button(w, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{"房产B-02增加保存成功！"});
        QCOMPARE(site.rows("SELECT BINARY 房产编号 FROM realty WHERE 房产类型='商铺' ORDER BY 房产编号"), QStringList({"A-01", "B-02"}));

        // Delete: gone with everything, code field emptied, log 删除 + code.
        lookUp(w, QStringLiteral("3-1-0801"));
        button(w, "pbDele")->click();
        QCOMPARE(button(w, "save")->text(), QStringLiteral("删除确认(&S )"));
        boxes.clear();
        button(w, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{"房产3-1-0801删除保存成功！"});
        QCOMPARE(code->text(), QString());
        // Nothing of the deleted property stays in the form 增加 opens next.
        button(w, "pbAdd")->click();
        QCOMPARE(lineText(w, QStringLiteral("line计费面积")), QString());
        QCOMPARE(w.findChild<QSpinBox *>(QStringLiteral("sbx楼层"))->value(), 0);
        QCOMPARE(lineText(w, QStringLiteral("line客户姓名")), QString());
        QCOMPARE(site.value("SELECT COUNT(*) FROM meter WHERE 房产编号='3-1-0801'").toInt(), 0);
        QStringList log = site.rows("SELECT 模块,描述 FROM log");
        log.replaceInStrings(QStringLiteral("（2）"), QString());   // two edits in one second
        log.sort();
        QCOMPARE(log, QStringList({"房产入住登记|修改3-1-0801", "房产入住登记|修改3-1-0801", "房产入住登记|删除3-1-0801",
                                   "房产入住登记|增加3-1-0801", "房产入住登记|增加B-02"}));
    }

    // Another desk adds a meter to the property after the look-up: the edit is refused naming
    // it, and the meter stays. After a new look-up the edit saves; a second edit right after it
    // goes by what that save left (the table shows the meters as stored).
    void editRefusedWhenAnotherDeskAddedAMeter()
    {
        SeededSite site(QStringLiteral("wm"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtRealtyRegist w(nullptr, false);
        w.setWindowTitle(QStringLiteral("房产入住登记"));
        auto *table = w.findChild<QTableWidget *>(QStringLiteral("tableWgtMeter"));
        lookUp(w, Seed::flatWithMeters);
        QVERIFY(site.insert("meter", {{"房产编号", Seed::flatWithMeters}, {"仪表名称", "电表"}, {"安装位置", "车库"}}));
        button(w, "pbEdit")->click();
        button(w, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{"房产1-1-0301的仪表“电表（车库）”在读取之后由其他操作新增，"
                                            "请重新输入房产编号读取后再修改。本次没有保存。"});
        QCOMPARE(site.value("SELECT COUNT(*) FROM meter WHERE 房产编号=? AND 安装位置='车库'", {Seed::flatWithMeters}).toInt(), 1);
        button(w, "pbCanc")->click();

        boxes.clear();
        lookUp(w, Seed::flatWithMeters);
        QCOMPARE(table->rowCount(), 3);
        button(w, "pbEdit")->click();
        const int plain = tableRows(table).indexOf(QRegularExpression(QStringLiteral("^电表\\|\\|.*")));
        QVERIFY(plain >= 0);
        table->item(plain, 2)->setText(QStringLiteral("一组"));
        button(w, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{"房产1-1-0301修改保存成功！"});
        boxes.clear();
        button(w, "pbEdit")->click();
        button(w, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{"房产1-1-0301修改保存成功！"});
        QCOMPARE(site.rows("SELECT 仪表名称, 安装位置, 抄表分组 FROM meter WHERE 房产编号=? ORDER BY 仪表名称, 安装位置",
                           {Seed::flatWithMeters}),
                 QStringList({"水表||", "电表||一组", "电表|车库|"}));
        QCOMPARE(site.value("SELECT COUNT(*) FROM precharge WHERE 房产编号=? AND 流水号=0", {Seed::flatWithMeters}).toInt(), 1);
    }

    // Another desk charges the property after the look-up: 保存 refuses with the warning the
    // screen gives for a property with business, naming the business, and nothing is changed.
    void editRefusedWhenAnotherDeskChargedTheProperty()
    {
        SeededSite site(QStringLiteral("wb"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtRealtyRegist w(nullptr, false);
        w.setWindowTitle(QStringLiteral("房产入住登记"));
        lookUp(w, Seed::flatWithMeters);
        button(w, "pbEdit")->click();
        QCOMPARE(boxes.count(), 0);
        QVERIFY(site.insert("money", {{"收取日期", "2026-03-20"}, {"流水号", 901}, {"金额", 100}, {"业务类型", "收费"},
                                      {"房产编号", Seed::flatWithMeters}, {"收取人", "测试员"}}));
        const int meters = site.value("SELECT COUNT(*) FROM meter WHERE 房产编号=?", {Seed::flatWithMeters}).toInt();
        button(w, "save")->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QVERIFY2(boxes.last().text.contains(QStringLiteral("2026-03-20的“收费”业务（流水号901）"))
                     && boxes.last().text.endsWith(RealtyRegist::businessMessage()),
                 qPrintable(boxes.last().text));
        QCOMPARE(site.value("SELECT COUNT(*) FROM meter WHERE 房产编号=?", {Seed::flatWithMeters}).toInt(), meters);
    }

    // Edit and save without a change: the opening balance the screen shows is written again,
    // the second one the meter import gave the same fee (never shown) stays.
    void editKeepsAnUnshownOpeningBalance()
    {
        SeededSite site(QStringLiteral("wk"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY(site.insert("precharge", {{"房产编号", Seed::flatWithMeters}, {"费用名称", "水费"}, {"收取日期", "2026-02-28"},
                                          {"流水号", 0}, {"收取金额", 3000}, {"余额", 3000}}));
        MsgBoxRecorder boxes;
        WgtRealtyRegist w(nullptr, false);
        w.setWindowTitle(QStringLiteral("房产入住登记"));
        lookUp(w, Seed::flatWithMeters);
        button(w, "pbEdit")->click();
        button(w, "save")->click();
        QCOMPARE(boxes.texts(), QStringList{"房产1-1-0301修改保存成功！"});
        QCOMPARE(site.rows("SELECT 费用名称,收取日期,流水号,余额 FROM precharge WHERE 房产编号=? ORDER BY 收取日期",
                           {Seed::flatWithMeters}),
                 QStringList({"水费|2026-02-28|0|3000", "水费|2026-03-15|0|5000"}));
    }
};

VARNEK_TEST_MAIN(TestRealtyRegist)
#include "tst_realtyregist.moc"
