// The bank-collection switch on the seeded site (1-1-1201 and A-01 switched on): the choices
// 开 / 关 / 所有 with a code prefix (plain, with a quote, a regular expression, cleared), the
// key columns locked, the switch stored only on Save, and a choice clicked with pending edits.
#include "seededsite.h"
#include "testenv.h"

#include "foundation/mysqltablemodel.h"
#include "property/wgtturnonebankcharge.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedPointer>
#include <QTableView>

namespace {

// Returns the 房产编号 value of every model row, sorted so that comparisons ignore row order. It
// returns an empty list when no model exists yet or when the view shows some other model, so a
// table that has not loaded compares as empty.
QStringList codes(WgtTurnOneBankCharge &w)
{
    QStringList list;
    if (!w.model || w.tableView->model() != w.model)
        return list;
    const int c = w.model->fieldIndex(QStringLiteral("房产编号"));
    for (int r = 0; r < w.model->rowCount(); ++r)
        list << w.model->index(r, c).data().toString();
    list.sort();
    return list;
}

// Maps "on" to the 开 button and "off" to the 关 button; any other string, including "all", falls
// through to 所有.
QRadioButton *choice(WgtTurnOneBankCharge &w, const QString &which)
{
    if (which == QLatin1String("on"))
        return w.radBankOn;
    if (which == QLatin1String("off"))
        return w.radBankOff;
    return w.radBankAll;
}

} // namespace

// Every test runs on a fresh work directory and a freshly seeded "bk" site, so edits saved by one
// test never reach the next.
class TestBankSwitch : public QObject
{
    Q_OBJECT

    QScopedPointer<TempWorkDir> work;
    QScopedPointer<SeededSite> site;

private slots:
    void init()
    {
        work.reset(new TempWorkDir);
        site.reset(new SeededSite(QStringLiteral("bk")));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        // Exactly 1-1-1201 and A-01 are switched on. So 开 lists those two, 关 lists the other two
        // seeded codes (1-1-0301, 2-1-0502) and 所有 lists all four, as the data rows below expect.
        QVERIFY(site->exec("UPDATE realty SET `银行代收` = '开' WHERE `房产编号` IN ('1-1-1201', 'A-01')"));
    }
    void cleanup()
    {
        // Tears the site down before the work directory, the reverse of the order init built them.
        site.reset();
        work.reset();
    }

    // Opens with no model, no choice checked, and the append, insert, delete and zero controls
    // hidden. The table then loads from the filter field alone.
    void opensEmptyWithTheControls()
    {
        WgtTurnOneBankCharge w(nullptr, false);
        QVERIFY(!w.model);
        QVERIFY(!w.radBankOff->isChecked() && !w.radBankOn->isChecked() && !w.radBankAll->isChecked());
        QVERIFY(w.pbAppe->isHidden() && w.pbInse->isHidden() && w.pbDele->isHidden() && w.chbZero->isHidden());
        QCOMPARE(w.labFilterFiledname->text(), QStringLiteral("房产编号"));
        QCOMPARE(w.lineEditFilter->width(), 100);
        QCOMPARE(w.labHint->text(), QStringLiteral(" 说明：选择确定业主后，点击“银行代收”列，进行“开、关”操作。"));
        // The first typed character loads the table.
        w.lineEditFilter->setText(QStringLiteral("A"));
        // No choice was clicked, yet typing "A" created the model, and of the four codes only A-01
        // matches.
        QVERIFY(w.model);
        QCOMPARE(codes(w), QStringList({"A-01"}));
    }

    void choicesAndPrefix_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("listed");
        const QStringList all = {"1-1-0301", "1-1-1201", "2-1-0502", "A-01"};
        // Each row names the choice to click, the text typed into the filter field and the sorted
        // codes expected. An empty text means no filtering beyond the choice itself.
        QTest::newRow("开") << "on" << "" << QStringList({"1-1-1201", "A-01"});
        QTest::newRow("关") << "off" << "" << QStringList({"1-1-0301", "2-1-0502"});
        QTest::newRow("所有") << "all" << "" << all;
        QTest::newRow("关 1-1") << "off" << "1-1" << QStringList({"1-1-0301"});
        QTest::newRow("开 1-1") << "on" << "1-1" << QStringList({"1-1-1201"});
        // A quote in the filter text lists nothing and raises no message box; the test checks that
        // the box count stays 0.
        QTest::newRow("所有 with a quote") << "all" << "1-1'" << QStringList();
        // Quotes and a backslash together are still taken as plain filter text: nothing matches,
        // no rows are listed and no box appears.
        QTest::newRow("所有 with a quote and backslash") << "all" << "\\' OR 1=1 OR '" << QStringList();
        // The text is matched as a regular expression: "[12]-1-0" matches 1-1-0301 and 2-1-0502,
        // but not 1-1-1201, whose character after "1-1-" is 1.
        QTest::newRow("所有 regular expression") << "all" << "[12]-1-0" << QStringList({"1-1-0301", "2-1-0502"});
        // Under 开 only 1-1-1201 and A-01 are candidates. "(A|2)-" matches A-01, while 2-1-0502
        // matches but is switched off, so only A-01 is listed.
        QTest::newRow("开 regular expression") << "on" << "(A|2)-" << QStringList({"A-01"});
    }
    void choicesAndPrefix()
    {
        QFETCH(QString, which);
        QFETCH(QString, prefix);
        QFETCH(QStringList, listed);
        MsgBoxRecorder boxes;
        WgtTurnOneBankCharge w(nullptr, false);
        choice(w, which)->click();
        w.lineEditFilter->setText(prefix);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(codes(w), listed);
        // Clearing the prefix restores the choice's list.
        w.lineEditFilter->clear();
        // After the filter is cleared, clicking the same choice again lists its full set: four
        // codes for 所有, two for 开 or 关.
        choice(w, which)->click();
        QCOMPARE(codes(w).size(), which == QLatin1String("all") ? 4 : 2);
    }

    // "(1" has an unclosed group, so it is not a valid pattern. Exactly one error box reports the
    // bad 房产编号 input.
    void badPatternSaysSo()
    {
        MsgBoxRecorder boxes;
        WgtTurnOneBankCharge w(nullptr, false);
        w.radBankAll->click();
        w.lineEditFilter->setText(QStringLiteral("(1"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text, QStringLiteral("房产编号输入错误，请修改后再试！"));
    }

    void keyColumnsLockedSwitchStoredOnSave()
    {
        MsgBoxRecorder boxes;
        WgtTurnOneBankCharge w(nullptr, false);
        w.radBankAll->click();
        QVERIFY(w.tableView->isColumnHidden(w.model->fieldIndex(QStringLiteral("打印分页"))));
        const QModelIndex first = w.model->index(0, 0);
        // The key columns of the first row must refuse editing; the column name is passed as the
        // failure message so the locked column is named.
        for (const char *c : {"房产编号", "房产类型", "楼层", "计费面积", "起费日期", "登记员工", "登记日期"}) {
            const QModelIndex i = first.sibling(0, w.model->fieldIndex(QString::fromUtf8(c)));
            QVERIFY2(!(w.model->flags(i) & Qt::ItemIsEditable), c);
        }
        const QModelIndex bank = first.sibling(0, w.model->fieldIndex(QStringLiteral("银行代收")));
        QVERIFY(w.model->flags(bank) & Qt::ItemIsEditable);
        QVERIFY(w.tableView->itemDelegateForColumn(bank.column()));   // the enum's choice list

        const QString code = first.data().toString();
        const QString was = bank.data().toString();
        // Flips the stored value, 开 to 关 and anything else to 开, so the edit always differs from
        // what the database holds.
        const QString now = was == QStringLiteral("开") ? QStringLiteral("关") : QStringLiteral("开");
        QVERIFY(w.model->setData(bank, now));
        // Before Save the database still holds the old value; the model keeps the edit pending.
        QCOMPARE(site->value("SELECT `银行代收` FROM realty WHERE `房产编号` = ?", {code}).toString(), was);
        w.pbSave->click();
        // Save stores the switch and reports success with exactly one box, and after that the
        // database holds the new value.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
        QCOMPARE(site->value("SELECT `银行代收` FROM realty WHERE `房产编号` = ?", {code}).toString(), now);
    }

    void choiceWithPendingEditsAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("switched");
        // The answer is the index of the button the recorder presses on the pending-edits
        // question: 0 saves, 1 discards, 2 keeps the current choice. Only keeping leaves the 开
        // button checked.
        QTest::newRow("save") << 0 << true;
        QTest::newRow("discard") << 1 << true;
        QTest::newRow("keep") << 2 << false;
    }
    void choiceWithPendingEditsAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, switched);
        MsgBoxRecorder boxes;
        WgtTurnOneBankCharge w(nullptr, false);
        w.radBankOn->click();
        QCOMPARE(codes(w), QStringList({"1-1-1201", "A-01"}));
        const int col = w.model->fieldIndex(QStringLiteral("银行代收"));
        QVERIFY(w.model->setData(w.model->index(0, col), QStringLiteral("关")));   // 1-1-1201 off
        boxes.answer(answer);
        w.radBankOff->click();
        QCOMPARE(boxes.count(), answer == 0 ? 2 : 1);   // saved: and told so
        QCOMPARE(boxes.boxes().first().text, QStringLiteral("表格中有尚未保存的修改，是否保存？"));
        const QString stored = site->value("SELECT `银行代收` FROM realty WHERE `房产编号` = '1-1-1201'").toString();
        // Only the save answer writes 关 to the database; discarding or keeping leaves the stored
        // 开.
        QCOMPARE(stored, answer == 0 ? QStringLiteral("关") : QStringLiteral("开"));
        QCOMPARE(w.radBankOff->isChecked(), switched);
        QCOMPARE(w.radBankOn->isChecked(), !switched);
        // Edits stay pending only when the user keeps the current choice; saving or discarding
        // clears them before the switch.
        QCOMPARE(w.hasPendingEdits(), !switched);
        // If the user saves, 1-1-1201 is now off, so 关 lists three codes; if the user discards, it
        // stays on and 关 lists the original two.
        if (!switched)
            QCOMPARE(codes(w), QStringList({"1-1-1201", "A-01"}));
        else if (answer == 0)
            QCOMPARE(codes(w), QStringList({"1-1-0301", "1-1-1201", "2-1-0502"}));
        else
            QCOMPARE(codes(w), QStringList({"1-1-0301", "2-1-0502"}));
    }
};

VARNEK_TEST_MAIN(TestBankSwitch)
#include "tst_bankswitch.moc"
