// Meter management driven as a user would: load a property, add a meter (and a duplicate),
// the refusals of delete and switch-off, a meter change and its undo, and the refused undo.
#include "meterseed.h"
#include "killpoint.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "meters/wgtmanagemeters.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>

class TestManageMeters : public QObject
{
    Q_OBJECT

    SeededSite *site = nullptr;
    QStatusBar *status = nullptr;

    static void load(WgtManageMeters &w, const QString &code)
    {
        w.lineRealCode->setFocus();
        w.lineRealCode->selectAll();
        QTest::keyClicks(w.lineRealCode, code);
        QTest::keyClick(w.lineRealCode, Qt::Key_Return);
    }
    static QStringList meters(const WgtManageMeters &w)
    {
        QStringList list;
        for (int r = 0; r < w.twMeters->rowCount(); ++r)
            list << w.twMeters->item(r, 0)->text() + QLatin1Char('|') + w.twMeters->item(r, 1)->text() + QLatin1Char('|')
                        + w.twMeters->item(r, 2)->text();
        return list;
    }
    void screenshot(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VARNEK_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

private slots:
    void init()
    {
        site = new SeededSite(QStringLiteral("mm"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        QVERIFY2(MeterSeed::extend(*site), qPrintable(site->error()));
        status = new QStatusBar;
        mainStatusBar = status;
        meterFeeMap = {{QStringLiteral("水表"), QStringLiteral("水费")}, {QStringLiteral("电表"), QStringLiteral("电费")}};
    }
    void cleanup()
    {
        mainStatusBar = nullptr;
        delete status;
        delete site;
        site = nullptr;
    }

    // The code field holds no prompt: the prompt is a placeholder, so a code typed wherever the
    // user clicked into the field is the code alone.
    void codeTypedWhereTheUserClicked()
    {
        MsgBoxRecorder boxes;
        WgtManageMeters w(nullptr);
        w.show();
        QCOMPARE(w.lineRealCode->text(), QString());
        QCOMPARE(w.lineRealCode->placeholderText(), QStringLiteral("请输入房产编号"));
        w.lineRealCode->setFocus();
        w.lineRealCode->setCursorPosition(3);   // a click into the middle of what the field shows
        QTest::keyClicks(w.lineRealCode, QStringLiteral("1-7-0701"));
        QTest::keyClick(w.lineRealCode, Qt::Key_Return);
        QVERIFY(!w.noRealty);
        QCOMPARE(w.lineCust->text(), QStringLiteral("李七"));
    }

    // The prompt typed or pasted before or after the code is no part of it, by the rule of every
    // code field: the property is found and a meter added is stored under the code alone. What
    // is no code is said as such in the status line: the prompt alone, a code typed into it.
    void promptAroundTheCode()
    {
        MsgBoxRecorder boxes;
        WgtManageMeters w(nullptr);
        w.setWindowTitle(QStringLiteral("仪表管理"));
        w.show();
        // (set as pasted: key clicks carry no Chinese)
        const auto paste = [&w](const QString &text) {
            w.lineRealCode->setText(text);
            w.lineRealCode->setModified(true);
            QTest::keyClick(w.lineRealCode, Qt::Key_Return);
        };
        const QList<QPair<QString, QString>> noCodes{
            {QStringLiteral("请输入房产编号"), QStringLiteral("房产编号为空：“请输入房产编号”是提示文字，不是房产编号。请输入房产编号！")},
            {QStringLiteral(" "), QStringLiteral("房产编号为空，请输入房产编号！")},
            {QStringLiteral("请输入房产1-7-0701编号"),
             QStringLiteral("房产编号“请输入房产1-7-0701编号”中夹着提示文字“请输入房产编号”，请改正！")}};
        for (const auto &noCode : noCodes) {
            paste(noCode.first);
            QVERIFY(w.noRealty);
            QCOMPARE(status->currentMessage(), noCode.second);
        }
        paste(QStringLiteral("1-7-0701请输入房产编号"));
        QVERIFY(!w.noRealty);
        QCOMPARE(w.lineCust->text(), QStringLiteral("李七"));
        paste(QStringLiteral("请输入房产编号1-7-0701"));
        QVERIFY(!w.noRealty);
        QCOMPARE(w.realtyCode, QStringLiteral("1-7-0701"));
        w.pbAdd->click();
        w.cbxMeter->setCurrentText(QStringLiteral("电表"));
        w.dsbNumNew->setValue(35);
        w.pbSave->click();
        QCOMPARE(w.mode, int(WgtManageMeters::ModeBrowse));
        QCOMPARE(site->rows(QStringLiteral("SELECT BINARY `房产编号` FROM `meter` WHERE `仪表名称` = '电表' AND `房产编号` LIKE '%1-7-0701%'")),
                 QStringList{QStringLiteral("1-7-0701")});
    }

    void unknownPropertyAndRefusals()
    {
        MsgBoxRecorder boxes;
        WgtManageMeters w(nullptr);
        w.setWindowTitle(QStringLiteral("仪表管理"));
        w.show();
        QVERIFY(!w.pbAdd->isEnabled());
        load(w, QStringLiteral("9-9-999"));
        QVERIFY(w.noRealty);
        QCOMPARE(status->currentMessage(), QStringLiteral("此房产编号不存在！"));
        QVERIFY(!w.pbAdd->isEnabled());

        load(w, QStringLiteral("1-7-0701"));
        QVERIFY(!w.noRealty);
        QCOMPARE(w.lineCust->text(), QStringLiteral("李七"));
        QCOMPARE(meters(w), QStringList({QStringLiteral("水表||")}));
        QCOMPARE(w.lineReadDate->text(), QStringLiteral("2026-01-31"));
        QCOMPARE(w.dsbNum->value(), 110.0);
        QCOMPARE(w.lineRunning->text(), QStringLiteral("启用"));
        // Readings are whole numbers in every field.
        for (QDoubleSpinBox *box : {w.dsbNum, w.dsbNumNew, w.dsbOldNum, w.dsbNewNum})
            QCOMPARE(box->decimals(), 0);

        w.pbDele->click();
        QCOMPARE(boxes.last().text, QStringLiteral("该仪表已经发生过抄表业务，不能删除！"));
        w.pbStart->click();
        QCOMPARE(boxes.last().text, QStringLiteral("该表最后抄表还没有计费收取，不能停用。若想停用，请先计费收费！"));
        QCOMPARE(w.mode, int(WgtManageMeters::ModeBrowse));
        screenshot(&w, QStringLiteral("managemeters-browse"));
    }

    void addOnTheLastOfMarchAndDuplicate()
    {
        workDate = QDate(2026, 3, 31);
        MsgBoxRecorder boxes;
        WgtManageMeters w(nullptr);
        w.setWindowTitle(QStringLiteral("仪表管理"));
        w.show();
        load(w, QStringLiteral("1-7-0701"));
        QCOMPARE(w.cbxMeter->count(), 2);
        w.pbAdd->click();
        QCOMPARE(w.mode, int(WgtManageMeters::ModeAdd));
        QCOMPARE(w.dateEdit->date(), QDate(2026, 2, 28));
        w.cbxMeter->setCurrentText(QStringLiteral("电表"));
        w.dsbNumNew->setValue(35);
        w.pbSave->click();
        QCOMPARE(w.mode, int(WgtManageMeters::ModeBrowse));
        QCOMPARE(meters(w), QStringList({QStringLiteral("水表||"), QStringLiteral("电表||")}));
        QCOMPARE(w.twMeters->currentRow(), 0);
        QCOMPARE(site->rows(QStringLiteral("SELECT `抄表日期`, `表显数字`, `抄表方式`, `收取日期` FROM `meterbalance`"
                                           " WHERE `房产编号` = '1-7-0701' AND `仪表名称` = '电表'")),
                 QStringList({QStringLiteral("2026-02-28|35|登记|2026-02-28")}));
        QVERIFY(site->rows(QStringLiteral("SELECT `模块`, `描述` FROM `log`"))
                    .contains(QStringLiteral("仪表管理|1-7-0701编号新增电表表,位置“”")));

        // The empty position a second time: refused, nothing written, the add stays open.
        const QStringList before = site->snapshot(QStringLiteral("meter"));
        w.pbAdd->click();
        w.cbxMeter->setCurrentText(QStringLiteral("电表"));
        w.pbSave->click();
        QCOMPARE(boxes.last().text, QStringLiteral("同名仪表请用不同位置进行区分后，再行保存！"));
        QCOMPARE(w.mode, int(WgtManageMeters::ModeAdd));
        QCOMPARE(site->snapshot(QStringLiteral("meter")), before);
        w.pbCanc->click();
        QCOMPARE(w.mode, int(WgtManageMeters::ModeBrowse));
    }

    void editSwitchAndDelete()
    {
        MsgBoxRecorder boxes;
        WgtManageMeters w(nullptr);
        w.setWindowTitle(QStringLiteral("仪表管理"));
        w.show();
        // A meter with only its opening reading: renamed, then deleted.
        load(w, QStringLiteral("P001"));
        QCOMPARE(meters(w), QStringList({QStringLiteral("水表||"), QStringLiteral("电表||车库")}));
        w.twMeters->setCurrentCell(1, 0);
        QCOMPARE(w.lineWayCharge->text(), QStringLiteral("登记"));
        w.pbEdit->click();
        // Typed as an input method would (key clicks carry no Chinese).
        w.linePosNew->setText(QStringLiteral("地下"));
        w.linePosNew->setModified(true);
        w.pbSave->click();
        QCOMPARE(meters(w), QStringList({QStringLiteral("水表||"), QStringLiteral("电表|地下|车库")}));
        QCOMPARE(w.meterPosition, QStringLiteral("地下"));
        // The readings followed the meter.
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `meterbalance` WHERE `安装位置` = '地下'")).toInt(), 1);
        // It is charged (its opening reading counts as collected): it may be switched off.
        w.pbStart->click();
        QCOMPARE(w.lineRunning->text(), QStringLiteral("停用"));
        w.pbSave->click();
        QCOMPARE(site->value(QStringLiteral("SELECT `启用` FROM `meter` WHERE `安装位置` = '地下'")).toString(), QString());
        QCOMPARE(w.pbStart->text(), QStringLiteral("启用(&Y)"));
        w.pbDele->click();
        QCOMPARE(w.mode, int(WgtManageMeters::ModeDelete));
        w.pbSave->click();
        QCOMPARE(meters(w), QStringList({QStringLiteral("水表||")}));
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `meterbalance` WHERE `仪表名称` = '电表'"
                                            " AND `房产编号` = 'P001'")).toInt(), 0);
        QCOMPARE(boxes.count(), 0);
    }

    // The screen shows P001's electricity meter in group 车库; another desk regroups it. The
    // edit made on this screen is refused with a warning that names the group now stored, and
    // nothing of it is saved: the screen hands the save the group it showed.
    void editRefusedWhenAnotherDeskRegrouped()
    {
        MsgBoxRecorder boxes;
        WgtManageMeters w(nullptr);
        w.setWindowTitle(QStringLiteral("仪表管理"));
        w.show();
        load(w, QStringLiteral("P001"));
        w.twMeters->setCurrentCell(1, 0);
        QCOMPARE(w.lineGroup->text(), QStringLiteral("车库"));
        QVERIFY(site->exec(QStringLiteral("UPDATE `meter` SET `抄表分组` = '地库' WHERE `房产编号` = 'P001' AND `仪表名称` = '电表'")));
        w.pbEdit->click();
        w.linePosNew->setText(QStringLiteral("地下"));
        w.linePosNew->setModified(true);
        w.pbSave->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QVERIFY2(boxes.last().text.contains(QStringLiteral("抄表分组")) && boxes.last().text.contains(QStringLiteral("“地库”")),
                 qPrintable(boxes.last().text));
        QCOMPARE(site->rows(QStringLiteral("SELECT `安装位置`, `抄表分组` FROM `meter` WHERE `房产编号` = 'P001' AND `仪表名称` = '电表'")),
                 QStringList({QStringLiteral("|地库")}));
    }

    // 删除 passed its check; another desk then reads the meter. 保存 refuses with a warning
    // that names the new reading, and the meter stays in the list and in the database.
    void deleteRefusedWhenAReadingAppeared()
    {
        MsgBoxRecorder boxes;
        WgtManageMeters w(nullptr);
        w.setWindowTitle(QStringLiteral("仪表管理"));
        w.show();
        load(w, QStringLiteral("P001"));
        w.twMeters->setCurrentCell(0, 0);
        QCOMPARE(w.meterName, QStringLiteral("水表"));
        w.pbDele->click();
        QCOMPARE(w.mode, int(WgtManageMeters::ModeDelete));
        QVERIFY(MeterSeed::reading(*site, QStringLiteral("P001"), QStringLiteral("水表"), QString(),
                                   QStringLiteral("2026-03-15"), 130, 30, QStringLiteral("抄表")));
        w.pbSave->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QVERIFY2(boxes.last().text.contains(QStringLiteral("2026-03-15")), qPrintable(boxes.last().text));
        QCOMPARE(w.mode, int(WgtManageMeters::ModeDelete));
        QCOMPARE(meters(w), QStringList({QStringLiteral("水表||"), QStringLiteral("电表||车库")}));
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `meterbalance` WHERE `房产编号` = 'P001'"
                                            " AND `仪表名称` = '水表'")).toInt(),
                 2);
    }

    // 停用 passed its check (the latest reading was charged); another desk then reads the meter.
    // 保存 refuses with a warning that names the new reading, which a switched-off meter would
    // never bring to the charging desk, and the meter stays on.
    void switchOffRefusedWhenAnUnchargedReadingAppeared()
    {
        MsgBoxRecorder boxes;
        WgtManageMeters w(nullptr);
        w.setWindowTitle(QStringLiteral("仪表管理"));
        w.show();
        load(w, QStringLiteral("P001"));
        w.twMeters->setCurrentCell(1, 0);
        QCOMPARE(w.meterName, QStringLiteral("电表"));
        w.pbStart->click();
        QCOMPARE(w.lineRunning->text(), QStringLiteral("停用"));
        QVERIFY(MeterSeed::reading(*site, QStringLiteral("P001"), QStringLiteral("电表"), QString(), QStringLiteral("2026-03-15"),
                                   80, 30, QStringLiteral("抄表")));
        w.pbSave->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QVERIFY2(boxes.last().text.contains(QStringLiteral("2026-03-15")), qPrintable(boxes.last().text));
        QCOMPARE(site->value(QStringLiteral("SELECT `启用` FROM `meter` WHERE `房产编号` = 'P001' AND `仪表名称` = '电表'"))
                     .toString(),
                 QStringLiteral("Y"));
    }

    void changeThenUndo()
    {
        MsgBoxRecorder boxes;
        WgtManageMeters w(nullptr);
        w.setWindowTitle(QStringLiteral("仪表管理"));
        w.show();
        load(w, QStringLiteral("1-7-0701"));
        QCOMPARE(w.pbChange->text(), QStringLiteral("仪表更换(&C)"));
        w.pbChange->click();
        QCOMPARE(w.mode, int(WgtManageMeters::ModeChange));
        QVERIFY(w.gbxChange->isEnabled());
        // Latest reading 2026-01-31, before workDate: later dates only, workDate proposed.
        QCOMPARE(w.dateChange->minimumDate(), QDate(2026, 2, 1));
        QCOMPARE(w.dateChange->date(), QDate(2026, 3, 15));
        QCOMPARE(w.dsbOldNum->minimum(), 110.0);
        w.dsbOldNum->setValue(100);   // clamped to the latest reading
        QCOMPARE(w.dsbOldNum->value(), 110.0);
        w.dsbOldNum->setValue(130);
        w.dsbNewNum->setValue(3);
        screenshot(&w, QStringLiteral("managemeters-change"));
        w.pbSave->click();
        QCOMPARE(w.mode, int(WgtManageMeters::ModeBrowse));
        QCOMPARE(w.lineWayCharge->text(), QStringLiteral("更换"));
        QCOMPARE(w.pbChange->text(), QStringLiteral("删除更换(&C)"));
        QCOMPARE(site->rows(QStringLiteral("SELECT `抄表日期`, `表显数字`, `用量`, `费用金额`, `附加金额` FROM `meterbalance`"
                                           " WHERE `房产编号` = '1-7-0701' AND `抄表方式` = '更换'")),
                 QStringList({QStringLiteral("2026-03-15|3|20|8000|1200")}));
        // Switching off waits for the change to be charged.
        w.pbStart->click();
        QCOMPARE(boxes.last().text, QStringLiteral("该表最后抄表还没有计费收取，不能停用。若想停用，请先计费收费！"));

        w.pbChange->click();
        QCOMPARE(w.mode, int(WgtManageMeters::ModeChange));
        QVERIFY(!w.gbxChange->isEnabled());
        QCOMPARE(w.dsbOldNum->value(), 130.0);
        QCOMPARE(w.dsbNewNum->value(), 3.0);
        w.pbSave->click();
        QCOMPARE(w.mode, int(WgtManageMeters::ModeBrowse));
        QCOMPARE(w.lineReadDate->text(), QStringLiteral("2026-01-31"));
        QCOMPARE(w.pbChange->text(), QStringLiteral("仪表更换(&C)"));
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `meterbalance` WHERE `抄表方式` = '更换'"
                                            " AND `房产编号` = '1-7-0701'")).toInt(), 0);
    }

    void undoRefusedWhenCollected()
    {
        QVERIFY(site->exec(QStringLiteral("UPDATE `meterbalance` SET `收取日期` = '2026-03-05', `流水号` = 7"
                                          " WHERE `房产编号` = '1-7-0702' AND `抄表方式` = '更换'")));
        MsgBoxRecorder boxes;
        WgtManageMeters w(nullptr);
        w.show();
        load(w, QStringLiteral("1-7-0702"));
        QCOMPARE(w.pbChange->text(), QStringLiteral("删除更换(&C)"));
        const QStringList before = site->snapshot(QStringLiteral("meterbalance"));
        w.pbChange->click();
        QCOMPARE(boxes.last().text, QStringLiteral("此仪表更换产生费用已经收取，流水号:2603050007，不能删除！"));
        QCOMPARE(w.mode, int(WgtManageMeters::ModeBrowse));
        QCOMPARE(site->snapshot(QStringLiteral("meterbalance")), before);
    }

    // After a lost connection each action of the screen replaces the session first: the
    // look-up, choosing another meter, the delete check and the save all work, and each
    // reconnect is reported once.
    void actionsAfterLostConnection()
    {
        MsgBoxRecorder boxes;
        QList<DbSession::Check> told;
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        const QList<DbSession::Check> once{DbSession::Check::Reconnected};
        auto killDefault = [&told]() {
            QString error;
            QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
            told.clear();
        };
        WgtManageMeters w(nullptr);
        w.setWindowTitle(QStringLiteral("仪表管理"));
        w.show();

        killDefault();
        load(w, QStringLiteral("P001"));
        QVERIFY(!w.noRealty);
        QCOMPARE(meters(w), QStringList({QStringLiteral("水表||"), QStringLiteral("电表||车库")}));
        QCOMPARE(told, once);

        killDefault();
        w.twMeters->setCurrentCell(1, 0);
        QCOMPARE(w.lineReadDate->text(), QStringLiteral("2025-12-20"));
        QCOMPARE(w.lineWayCharge->text(), QStringLiteral("登记"));
        QCOMPARE(told, once);

        killDefault();
        w.pbDele->click();
        QCOMPARE(w.mode, int(WgtManageMeters::ModeDelete));
        QCOMPARE(told, once);

        killDefault();
        w.pbSave->click();
        QCOMPARE(meters(w), QStringList({QStringLiteral("水表||")}));
        QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM `meter` WHERE `房产编号` = 'P001'")).toInt(), 1);
        QCOMPARE(told, once);
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
        DbSession::notifier() = nullptr;
    }

    void changeDateAfterALaterReading()
    {
        // A reading dated after workDate: the change must come after it.
        QVERIFY(MeterSeed::reading(*site, QStringLiteral("1-1-0101"), QStringLiteral("水表"), QString(),
                                   QStringLiteral("2026-03-20"), 170, 10, QStringLiteral("抄表")));
        MsgBoxRecorder boxes;
        WgtManageMeters w(nullptr);
        w.show();
        load(w, QStringLiteral("1-1-0101"));
        w.twMeters->setCurrentCell(w.twMeters->item(0, 0)->text() == QStringLiteral("水表") ? 0 : 1, 0);
        w.pbChange->click();
        QCOMPARE(w.dateChange->minimumDate(), QDate(2026, 3, 21));
        QCOMPARE(w.dateChange->date(), QDate(2026, 3, 21));
        w.pbCanc->click();
        QCOMPARE(w.mode, int(WgtManageMeters::ModeBrowse));
    }
};

VARNEK_TEST_MAIN(TestManageMeters)
#include "tst_managemeters.moc"
