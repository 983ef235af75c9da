// The reading screen driven as a reader would: meter buttons, the proposed date, the entry and
// stored views, typing readings, saving, correcting, deleting, and the rows it must not touch.
#include "meterseed.h"
#include "killpoint.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/installsettings.h"
#include "meters/readingbook.h"
#include "meters/wgtreadmeters.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>

namespace tst_readmeters {
using namespace ReadingBook;

// Qt Test class for the reading screen. init and cleanup run around every test function, so each
// one gets its own seeded site, status bar and default install settings. No test sees the rows or
// settings another test changed.
class TestReadMeters : public QObject
{
    Q_OBJECT

    SeededSite *site = nullptr;
    // Installed as the global mainStatusBar in init, so a test can read the widget's last message,
    // such as "读取OK". cleanup detaches it before deleting it.
    QStatusBar *status = nullptr;

    // Returns the first push button, in findChildren order, whose label starts with prefix, or
    // nullptr. Because the match is on a prefix, a short prefix such as "录" finds whichever
    // matching button comes first in that order.
    static QPushButton *button(QWidget *w, const QString &prefix)
    {
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->text().startsWith(prefix))
                return b;
        return nullptr;
    }
    // Collects the text of column c from top to bottom. A row with no item there adds an empty
    // string, so the list is always rowCount long and can be compared whole against an expected
    // QStringList.
    static QStringList column(QTableWidget *t, int c)
    {
        QStringList texts;
        for (int r = 0; r < t->rowCount(); ++r)
            texts << (t->item(r, c) ? t->item(r, c)->text() : QString());
        return texts;
    }
    // Linear search on the code column that returns the first matching row, or -1. Every row must
    // hold an item in ColCode, because its text is read without a null check.
    static int rowOf(QTableWidget *t, const QString &code)
    {
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, ReadingBook::ColCode)->text() == code)
                return r;
        return -1;
    }
    // Edits the ColCurrent cell the way a reader's typing would. The widget then recomputes usage,
    // rate, amount and colour from that change, as the comparisons after each call show. For an
    // unknown code, QVERIFY2 records a failure with the code as its message and returns from this
    // helper.
    static void type(QTableWidget *t, const QString &code, const QString &text)
    {
        const int r = rowOf(t, code);
        QVERIFY2(r >= 0, qPrintable(code));
        t->item(r, ReadingBook::ColCurrent)->setText(text);
    }
    // Unlike button, this matches the whole label, so "电表" does not also match "电表（车库）".
    static QRadioButton *radio(WgtReadMeters &w, const QString &text)
    {
        for (QRadioButton *b : w.findChildren<QRadioButton *>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    // Reads the water readings stored for one date, ordered by property code, as strings in the
    // form code|reading|usage|amount|surcharge|method. Judging by the expected strings, columns
    // are joined with '|' and NULL appears as "<null>". Amounts are in cents, so 59.50 on screen
    // is stored as 5950.
    QStringList stored(const QString &date)
    {
        return site->rows(QStringLiteral("SELECT `房产编号`, `表显数字`, `用量`, `费用金额`, `附加金额`, `抄表方式`"
                                         " FROM `meterbalance` WHERE `仪表名称` = '水表' AND `抄表日期` = ?"
                                         " ORDER BY `房产编号`"),
                          {date});
    }
    // Only saves a PNG when VARNEK_SCREENSHOT_DIR is set; otherwise it does nothing, so the checks
    // never depend on it.
    void screenshot(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VARNEK_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private slots:
    // The site is named "rm", and MeterSeed::extend adds the meter data on top of it. Resetting
    // InstallSettings here and in cleanup keeps the deposit rule set in depositRuleOnTheSurcharge
    // from reaching other tests.
    void init()
    {
        site = new SeededSite(QStringLiteral("rm"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        QVERIFY2(MeterSeed::extend(*site), qPrintable(site->error()));
        status = new QStatusBar;
        mainStatusBar = status;
        setInstallSettings(InstallSettings());
    }
    // mainStatusBar is cleared before the bar is deleted, so the global never points at a freed
    // widget.
    void cleanup()
    {
        mainStatusBar = nullptr;
        delete status;
        delete site;
        site = nullptr;
        setInstallSettings(InstallSettings());
    }

    // Walks the meter buttons, the proposed date and its minimum, then the stored view with its
    // locked rows and numeric sort. It finishes with the garage group and asserts that no message
    // box appeared anywhere along the way.
    void buttonsDateAndViews()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtReadMeters w(nullptr, true);
        w.setWindowTitle(QStringLiteral("抄表计费"));
        w.resize(1140, 600);
        // One button per meter kind and group, in fee order.
        QStringList texts;
        for (QRadioButton *b : w.findChildren<QRadioButton *>())
            texts << b->text();
        // Exactly these three buttons, in this order. curRadio starts on the first one.
        QCOMPARE(texts, QStringList({QStringLiteral("水表"), QStringLiteral("电表"), QStringLiteral("电表（车库）")}));
        QCOMPARE(w.curRadio->text(), QStringLiteral("水表"));

        // Choosing water: the last regular reading was on the 28th, so the 28th of this month.
        w.curRadio->setChecked(true);
        // The minimum is the last regular reading date. No reading is stored on the proposed date
        // yet, so the browse view is empty.
        QCOMPARE(w.dateEdit->date(), QDate(2026, 3, 28));
        QCOMPARE(w.dateEdit->minimumDate(), QDate(2026, 2, 28));
        QCOMPARE(w.tableWgt->rowCount(), 0);
        QCOMPARE(status->currentMessage(), QStringLiteral("读取OK"));

        // The stored view of the 28th of February, ordered by sort code (none, 9, 10); the charged
        // row and the change row are locked.
        w.dateEdit->setDate(QDate(2026, 2, 28));
        QCOMPARE(column(w.tableWgt, ReadingBook::ColCode),
                 QStringList({QStringLiteral("1-1-1201"), QStringLiteral("1-7-0702"), QStringLiteral("1-6-0601"),
                              QStringLiteral("1-1-0101")}));
        QVERIFY(!w.tableWgt->isColumnHidden(ReadingBook::ColSortCode));
        // 1-7-0702 is the change row and 1-6-0601 the charged one. Both carry no item flags at
        // all, so their current reading can be neither edited nor selected, and StateRole marks
        // them RowLocked.
        for (const QString &code : {QStringLiteral("1-7-0702"), QStringLiteral("1-6-0601")}) {
            QTableWidgetItem *cur = w.tableWgt->item(rowOf(w.tableWgt, code), ReadingBook::ColCurrent);
            QCOMPARE(cur->flags(), Qt::NoItemFlags);
            QCOMPARE(cur->data(WgtReadMeters::StateRole).toInt(), int(WgtReadMeters::RowLocked));
        }
        // A charged row's tooltip gives the charge date and the serial number of that charge.
        QCOMPARE(w.tableWgt->item(rowOf(w.tableWgt, QStringLiteral("1-6-0601")), ReadingBook::ColCurrent)->toolTip(),
                 QStringLiteral("收取:2026-03-05，流水号:7"));
        // Sorting by the sort code by hand keeps 9 before 10.
        w.tableWgt->sortItems(ReadingBook::ColSortCode, Qt::DescendingOrder);
        QCOMPARE(column(w.tableWgt, ReadingBook::ColCode).first(), QStringLiteral("1-1-0101"));
        w.tableWgt->sortItems(ReadingBook::ColSortCode, Qt::AscendingOrder);
        QCOMPARE(column(w.tableWgt, ReadingBook::ColCode).last(), QStringLiteral("1-1-0101"));
        screenshot(&w, QStringLiteral("readmeters-stored"));

        // The garage group lists only its own meter; electricity has no sort codes.
        radio(w, QStringLiteral("电表（车库）"))->setChecked(true);
        QCOMPARE(w.dateEdit->date(), QDate(2026, 3, 6));   // never read: the 6th
        QVERIFY(w.tableWgt->isColumnHidden(ReadingBook::ColSortCode));
        // 录 opens the entry view for the garage group, listing only P001. 放 then leaves that view
        // again.
        button(&w, QStringLiteral("录"))->click();
        QCOMPARE(column(w.tableWgt, ReadingBook::ColCode), QStringList({QStringLiteral("P001")}));
        button(&w, QStringLiteral("放"))->click();
        QCOMPARE(boxes.count(), 0);
    }

    // Choosing a meter and another date after a lost connection: the grid is read on a new
    // session, and each reconnect is reported once.
    void choicesAfterLostConnection()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QList<DbSession::Check> told;
        // Every connection check is recorded in told. The lambda captures a local by reference, so
        // the notifier is reset to nullptr at the end, before told goes out of scope.
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        const QList<DbSession::Check> once{DbSession::Check::Reconnected};
        WgtReadMeters w(nullptr, true);
        QString error;

        // Cuts the current database session, so the next read made by choosing water must
        // reconnect.
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        w.curRadio->setChecked(true);
        QCOMPARE(w.dateEdit->date(), QDate(2026, 3, 28));
        QCOMPARE(status->currentMessage(), QStringLiteral("读取OK"));
        // Exactly one Reconnected check: the reconnect is reported once, not once per query the
        // read makes.
        QCOMPARE(told, once);

        // Cleared so the second comparison counts only the reconnect caused by the date change.
        told.clear();
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        w.dateEdit->setDate(QDate(2026, 2, 28));
        // The stored view of the 28th of February still arrives whole, with the same four rows as
        // in buttonsDateAndViews.
        QCOMPARE(w.tableWgt->rowCount(), 4);
        QCOMPARE(told, once);
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
        DbSession::notifier() = nullptr;
    }

    void lastReadingOnThe31st()
    {
        // Stores an electricity reading on the 31st of March for 1-1-0101, so the last reading
        // falls on a day April does not have.
        QVERIFY(MeterSeed::reading(*site, QStringLiteral("1-1-0101"), QStringLiteral("电表"), QString(),
                                   QStringLiteral("2026-03-31"), 1100, 100, QStringLiteral("抄表")));
        // workDate is set before the widget is built, so its date proposal starts from the 20th of
        // April.
        workDate = QDate(2026, 4, 20);
        TempWorkDir dir;
        WgtReadMeters w(nullptr, true);
        w.dateEdit->setDate(QDate(2026, 4, 20));
        radio(w, QStringLiteral("电表"))->setChecked(true);
        // April has no 31st: the date stays, the minimum is the last reading.
        QCOMPARE(w.dateEdit->minimumDate(), QDate(2026, 3, 31));
        QCOMPARE(w.dateEdit->date(), QDate(2026, 4, 20));
        // The tooltip writes month and day without leading zeros.
        QCOMPARE(w.dateEdit->toolTip(), QStringLiteral("上次抄表日期：2026-3-31"));
    }

    // Covers computing values while typing, refusing a decimal reading, confirming a red row, and
    // the stored, logged result of a save.
    void entryComputesChecksAndSaves()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtReadMeters w(nullptr, true);
        w.setWindowTitle(QStringLiteral("抄表计费"));
        w.resize(1140, 600);
        w.curRadio->setChecked(true);
        w.dateEdit->setDate(QDate(2026, 3, 31));
        button(&w, QStringLiteral("录"))->click();
        // In entry mode every property with a water meter is listed, including the garage P001 and
        // the locked rows, seven in all.
        QCOMPARE(w.tableWgt->rowCount(), 7);
        QCOMPARE(column(w.tableWgt, ReadingBook::ColCode),
                 QStringList({QStringLiteral("1-1-0301"), QStringLiteral("1-1-1201"), QStringLiteral("1-7-0701"),
                              QStringLiteral("1-7-0702"), QStringLiteral("P001"), QStringLiteral("1-6-0601"),
                              QStringLiteral("1-1-0101")}));

        // The previous reading is 160, so typing 177 gives usage 17. The amount is 17 × 3.5 =
        // 59.50 and the surcharge 17 × 0.5 = 8.50, and a normal usage is shown in blue.
        type(w.tableWgt, QStringLiteral("1-1-0101"), QStringLiteral("177"));
        int r = rowOf(w.tableWgt, QStringLiteral("1-1-0101"));
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColUsage)->text(), QStringLiteral("17"));
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColRate)->text(), QStringLiteral("3.5"));
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColAmount)->text(), QStringLiteral("59.50"));
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColSurcharge)->text(), QStringLiteral("8.50"));
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColCurrent)->foreground().color(), QColor(Qt::blue));

        // Floor 7 takes the tier-7 rate; a usage far beyond the last one is red.
        type(w.tableWgt, QStringLiteral("1-7-0701"), QStringLiteral("500"));
        r = rowOf(w.tableWgt, QStringLiteral("1-7-0701"));
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColRate)->text(), QStringLiteral("4"));
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColCurrent)->foreground().color(), QColor(Qt::red));
        // A garage on floor 1 with its only tier at floor 1 is charged.
        type(w.tableWgt, QStringLiteral("P001"), QStringLiteral("110"));
        QCOMPARE(w.tableWgt->item(rowOf(w.tableWgt, QStringLiteral("P001")), ReadingBook::ColAmount)->text(),
                 QStringLiteral("50.00"));
        // A reading with decimals is refused, not read as 0.
        type(w.tableWgt, QStringLiteral("1-6-0601"), QStringLiteral("160.5"));
        screenshot(&w, QStringLiteral("readmeters-entry"));
        button(&w, QStringLiteral("录入保存"))->click();
        // One box names the bad row. The mode stays ModeAdd and nothing is stored for the date, so
        // the check runs before anything is written.
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.contains(QStringLiteral("1-6-0601")));
        QCOMPARE(w.inputMode(), int(MyInputWgt::ModeAdd));
        QCOMPARE(stored(QStringLiteral("2026-03-31")), QStringList());

        // Cleared, it is simply not stored; the red row is confirmed with Yes.
        type(w.tableWgt, QStringLiteral("1-6-0601"), QString());
        boxes.clear();
        // From here on, every box is answered Yes, which covers the red-row confirmation.
        boxes.answer(QMessageBox::Yes);
        button(&w, QStringLiteral("录入保存"))->click();
        // Two boxes: first the confirmation for the red row, then the success message.
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.boxes().at(0).text, QStringLiteral("红色表示数据（用量负数或过大）异常，是否继续保存？"));
        QCOMPARE(w.inputMode(), int(MyInputWgt::ModeBrowse));
        // 1-7-0701 stores usage 390, so its previous reading was 110; 390 × 4 = 1560.00 is stored
        // as 156000. P001 stores 10 × 5.00 = 5000 with a surcharge of 0. The cleared 1-6-0601 is
        // absent.
        QCOMPARE(stored(QStringLiteral("2026-03-31")),
                 QStringList({QStringLiteral("1-1-0101|177|17|5950|850|抄表"), QStringLiteral("1-7-0701|500|390|156000|23400|抄表"),
                              QStringLiteral("P001|110|10|5000|0|抄表")}));
        // After the save the grid is back in browse mode and the row is shown in plain black.
        QCOMPARE(w.tableWgt->item(rowOf(w.tableWgt, QStringLiteral("1-1-0101")), ReadingBook::ColCurrent)->foreground().color(),
                 QColor(Qt::black));
        // A save that worked says so where it is seen.
        QCOMPARE(boxes.last().title, QStringLiteral("信息"));
        QCOMPARE(boxes.last().text, QStringLiteral("录入保存成功！"));
        // The save also writes a log row, with module and description joined by '|'.
        QVERIFY(site->rows(QStringLiteral("SELECT `模块`, `描述` FROM `log`"))
                    .contains(QStringLiteral("抄表计费|录入2026-03-31数据")));
    }

    // 录入 on a date with a stored uncharged reading: typing the previous reading again, or
    // clearing the cell, deletes that reading (as 修改 does); it is never kept with a success.
    void entryWithoutUsageDeletesTheStoredReading_data()
    {
        // "120" is the reading stored before the 28th of February for 1-1-0101, so typing it gives
        // usage 0, the same as clearing the cell.
        QTest::addColumn<QString>("typed");
        QTest::newRow("previous reading again") << "120";
        QTest::newRow("cleared") << "";
    }
    void entryWithoutUsageDeletesTheStoredReading()
    {
        QFETCH(QString, typed);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtReadMeters w(nullptr, true);
        w.setWindowTitle(QStringLiteral("抄表计费"));
        w.curRadio->setChecked(true);
        w.dateEdit->setDate(QDate(2026, 2, 28));
        button(&w, QStringLiteral("录"))->click();
        QCOMPARE(w.inputMode(), int(MyInputWgt::ModeAdd));
        const int r = rowOf(w.tableWgt, QStringLiteral("1-1-0101"));
        // Entry on a date that already has readings prefills the stored value, 160 here.
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColCurrent)->text(), QStringLiteral("160"));
        type(w.tableWgt, QStringLiteral("1-1-0101"), typed);
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColUsage)->text(), QStringLiteral("0"));
        w.resize(1140, 600);
        // The file name ends in 1 for the "cleared" row and 0 for the other, chosen from the first
        // letter of the data tag.
        screenshot(&w, QStringLiteral("readmeters-entry-no-usage-") + QString::number(QTest::currentDataTag()[0] == 'c'));
        button(&w, QStringLiteral("录入保存"))->click();
        // Only the success message appears: no warning, and no confirmation for the usage of 0.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("录入保存成功！")});
        QCOMPARE(w.inputMode(), int(MyInputWgt::ModeBrowse));
        // The row for 1-1-0101 is gone. The charged reading of 1-6-0601 and the change row of
        // 1-7-0702, with its NULL amounts, are left untouched.
        QCOMPARE(stored(QStringLiteral("2026-02-28")),
                 QStringList({QStringLiteral("1-1-1201|530|30|10500|<null>|抄表"),
                              QStringLiteral("1-6-0601|150|20|7000|<null>|抄表"),
                              QStringLiteral("1-7-0702|5|12|<null>|<null>|更换")}));
    }

    // In 修 mode, clearing a current reading and saving deletes that stored reading and keeps every
    // other row of the date.
    void correctionDeletesAClearedReading()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtReadMeters w(nullptr, true);
        w.curRadio->setChecked(true);
        w.dateEdit->setDate(QDate(2026, 2, 28));
        button(&w, QStringLiteral("修"))->click();
        QCOMPARE(w.inputMode(), int(MyInputWgt::ModeEdit));
        type(w.tableWgt, QStringLiteral("1-1-0101"), QString());
        button(&w, QStringLiteral("修改保存"))->click();
        QCOMPARE(w.inputMode(), int(MyInputWgt::ModeBrowse));
        QCOMPARE(stored(QStringLiteral("2026-02-28")),
                 QStringList({QStringLiteral("1-1-1201|530|30|10500|<null>|抄表"),
                              QStringLiteral("1-6-0601|150|20|7000|<null>|抄表"),
                              QStringLiteral("1-7-0702|5|12|<null>|<null>|更换")}));
    }

    void deleteTakesTheLoadedRowsOnly()
    {
        // An extra reading for 1-7-0701 on the 28th gives five stored rows. The code 1-7-0701
        // would match the wider pattern "1-" but not the applied "1-1-0".
        QVERIFY(MeterSeed::reading(*site, QStringLiteral("1-7-0701"), QStringLiteral("水表"), QString(),
                                   QStringLiteral("2026-02-28"), 118, 8, QStringLiteral("抄表")));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtReadMeters w(nullptr, true);
        w.curRadio->setChecked(true);
        w.dateEdit->setDate(QDate(2026, 2, 28));
        QCOMPARE(w.tableWgt->rowCount(), 5);
        w.linePattern->setText(QStringLiteral("1-1-0"));
        // Return applies the pattern, leaving only 1-1-0101 in the grid.
        QTest::keyClick(w.linePattern, Qt::Key_Return);
        QCOMPARE(column(w.tableWgt, ReadingBook::ColCode), QStringList({QStringLiteral("1-1-0101")}));
        // A wider pattern typed but never applied changes nothing of what 删除 takes.
        w.linePattern->setText(QStringLiteral("1-"));
        // 删 followed by 删除确认 removes only what the grid holds, so 1-7-0701 and the others remain.
        button(&w, QStringLiteral("删"))->click();
        button(&w, QStringLiteral("删除确认"))->click();
        QCOMPARE(w.inputMode(), int(MyInputWgt::ModeBrowse));
        QCOMPARE(stored(QStringLiteral("2026-02-28")),
                 QStringList({QStringLiteral("1-1-1201|530|30|10500|<null>|抄表"),
                              QStringLiteral("1-6-0601|150|20|7000|<null>|抄表"), QStringLiteral("1-7-0701|118|8|<null>|<null>|抄表"),
                              QStringLiteral("1-7-0702|5|12|<null>|<null>|更换")}));
        QCOMPARE(boxes.last().text, QStringLiteral("删除保存成功！"));
    }

    void chargedMeanwhileIsReportedAndKept()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtReadMeters w(nullptr, true);
        w.curRadio->setChecked(true);
        w.dateEdit->setDate(QDate(2026, 2, 28));
        button(&w, QStringLiteral("修"))->click();
        type(w.tableWgt, QStringLiteral("1-1-0101"), QStringLiteral("170"));
        // Marks 1-1-0101 as charged behind the widget's back after the grid was loaded, as another
        // desk would.
        QVERIFY(site->exec(QStringLiteral("UPDATE `meterbalance` SET `收取日期` = '2026-03-15', `流水号` = 12"
                                          " WHERE `房产编号` = '1-1-0101' AND `抄表日期` = '2026-02-28'")));
        button(&w, QStringLiteral("修改保存"))->click();
        // The save is refused. The mode stays ModeEdit so the typed value is not lost, and the
        // error names the property.
        QCOMPARE(w.inputMode(), int(MyInputWgt::ModeEdit));
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QVERIFY(boxes.last().text.contains(QStringLiteral("1-1-0101")));
        // The stored row still holds 160 with usage 40, not the 170 typed in the grid.
        QCOMPARE(stored(QStringLiteral("2026-02-28")).first(), QStringLiteral("1-1-0101|160|40|<null>|<null>|抄表"));
    }

    // Another desk corrects the previous reading after the grid was loaded: the save says so,
    // names the property, stays in 录入 and stores nothing; loaded again, the usage follows the
    // corrected reading.
    void previousCorrectedMeanwhileIsReportedAndKept()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtReadMeters w(nullptr, true);
        w.curRadio->setChecked(true);
        w.dateEdit->setDate(QDate(2026, 3, 31));
        button(&w, QStringLiteral("录"))->click();
        type(w.tableWgt, QStringLiteral("1-1-0101"), QStringLiteral("177"));
        QCOMPARE(w.tableWgt->item(rowOf(w.tableWgt, QStringLiteral("1-1-0101")), ReadingBook::ColUsage)->text(), QStringLiteral("17"));
        // The previous reading of 1-1-0101 is changed from 160 to 165 after the grid computed
        // usage 17 from 160.
        QVERIFY(site->exec(QStringLiteral("UPDATE `meterbalance` SET `表显数字` = 165 WHERE `房产编号` = '1-1-0101'"
                                          " AND `仪表名称` = '水表' AND `抄表日期` = '2026-02-28'")));
        button(&w, QStringLiteral("录入保存"))->click();
        QCOMPARE(w.inputMode(), int(MyInputWgt::ModeAdd));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text,
                 QStringLiteral("房产1-1-0101的水表的上期读数在读取之后有变化：读取时上期为2026-02-28的读数160，"
                                "现在为2026-02-28的读数165，用量和金额需要重新计算。请重新读取后再保存，本次没有保存任何数据。"));
        w.resize(1140, 600);
        screenshot(&w, QStringLiteral("readmeters-previous-changed"));
        QCOMPARE(stored(QStringLiteral("2026-03-31")), QStringList());

        // 放 then 录 reloads the grid, so usage is computed against the corrected reading.
        button(&w, QStringLiteral("放"))->click();
        button(&w, QStringLiteral("录"))->click();
        type(w.tableWgt, QStringLiteral("1-1-0101"), QStringLiteral("177"));
        button(&w, QStringLiteral("录入保存"))->click();
        QCOMPARE(w.inputMode(), int(MyInputWgt::ModeBrowse));
        // 177 - 165 = 12. The amount is 12 × 3.5 = 42.00, stored as 4200, and the surcharge is 12
        // × 0.5 = 6.00, stored as 600.
        QCOMPARE(stored(QStringLiteral("2026-03-31")), QStringList({QStringLiteral("1-1-0101|177|12|4200|600|抄表")}));
    }

    void badPatternReportsItsError()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtReadMeters w(nullptr, true);
        w.curRadio->setChecked(true);
        // The pattern has an unmatched parenthesis, so applying it with Return ends in an error
        // box rather than a filtered grid.
        w.linePattern->setText(QStringLiteral("1-(7"));
        QTest::keyClick(w.linePattern, Qt::Key_Return);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QVERIFY(status->currentMessage() != QStringLiteral("读取OK"));
        // After the failed read the grid keeps all of its columns.
        QCOMPARE(w.tableWgt->columnCount(), int(ReadingBook::ColumnCount));
    }

    void depositRuleOnTheSurcharge()
    {
        InstallSettings s;
        // Setting the suffix to this site's code turns the deposit rule on for this site only
        // until cleanup resets the settings.
        s.depositRuleSiteSuffix = site->siteCode();
        setInstallSettings(s);
        // A deposit of 30000 cents for 1-1-0101. It caps the surcharge shown while typing.
        QVERIFY(site->insert(QStringLiteral("deposit"),
                             {{QStringLiteral("收取日期"), QStringLiteral("2026-01-05")}, {QStringLiteral("流水号收"), 1},
                              {QStringLiteral("项目名称"), QStringLiteral("二次加压")}, {QStringLiteral("押金金额"), 30000},
                              {QStringLiteral("房产编号"), QStringLiteral("1-1-0101")}}));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtReadMeters w(nullptr, true);
        w.curRadio->setChecked(true);
        w.dateEdit->setDate(QDate(2026, 3, 31));
        button(&w, QStringLiteral("录"))->click();
        // 0.5 x 500 = 250 stays below the deposit of 300.00: no surcharge; 600 reaches it.
        type(w.tableWgt, QStringLiteral("1-1-0101"), QStringLiteral("500"));
        const int r = rowOf(w.tableWgt, QStringLiteral("1-1-0101"));
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColSurcharge)->text(), QString());
        // Even when no surcharge is due, the cell's tooltip shows the deposit, 300.00.
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColSurcharge)->toolTip(), QStringLiteral("押金:300.00元"));
        type(w.tableWgt, QStringLiteral("1-1-0101"), QStringLiteral("600"));
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColSurcharge)->text(), QStringLiteral("300.00"));
        // The surcharge equals the deposit: 300.00 on screen and 30000 cents under CentsRole.
        QCOMPARE(w.tableWgt->item(r, ReadingBook::ColSurcharge)->data(WgtReadMeters::CentsRole).toLongLong(), qint64(30000));
    }
};

} // namespace tst_readmeters

VARNEK_TEST_MAIN(tst_readmeters::TestReadMeters)
#include "tst_readmeters.moc"
