// The suspension screen and the suspension list as a user drives them: buttons by state, the
// cycle with exactly one signal per committed save, refusals without a signal, and the list's
// state boxes, dates and pattern.
#include "killpoint.h"
#include "seededsite.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/heldrowsmodel.h"
#include "foundation/mygroupboxdate.h"
#include "property/wgtpause.h"
#include "property/wgtviewpauselist.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

namespace {

QPushButton *namedButton(QWidget &w, const char *name)
{
    return w.findChild<QPushButton *>(QString::fromLatin1(name));
}

void lookUp(WgtPause &w, const QString &code)
{
    w.lineCode->setText(code);
    w.lineCode->setModified(true);
    emit w.lineCode->editingFinished();
}

QStringList column0(QTableView *view)
{
    QStringList codes;
    if (!view->model())
        return codes;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        codes << view->model()->index(r, 0).data().toString() + QLatin1Char('@')
                     + view->model()->index(r, 1).data().toDate().toString(QStringLiteral("MM-dd"));
    codes.sort();
    return codes;
}

} // namespace

class TestPauseScreens : public QObject
{
    Q_OBJECT
private slots:
    void cycleThroughTheScreen()
    {
        SeededSite site(QStringLiteral("ps"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(site.addPauseList(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtPause w(QString(), nullptr, true);
        w.setWindowTitle(QStringLiteral("暂停与恢复"));
        QSignalSpy changes(&w, &WgtPause::signalPauseChange);
        QSignalSpy lists(&w, &WgtPause::signalViewPauseList);
        QPushButton *add = namedButton(w, "pbAdd"), *del = namedButton(w, "pbDele"), *save = namedButton(w, "pbSave");

        QCOMPARE(w.dateEdit->date(), workDate);
        add->click();   // no property yet
        QCOMPARE(boxes.last().text, QStringLiteral("请先输入一个有效房产编号，然后再试！"));

        lookUp(w, QStringLiteral("a-01"));
        QCOMPARE(w.lineStatus->text(), QStringLiteral("无暂停记录"));
        QCOMPARE(w.lineName->text(), QStringLiteral("王五"));
        QCOMPARE(add->text(), QStringLiteral("暂  停(&P）"));
        QVERIFY(!del->isEnabled());

        // 1 -> 2
        w.dateEdit->setDate(QDate(2026, 3, 10));
        add->click();
        QVERIFY(w.gbxNewCustomer->isHidden());
        save->click();
        QCOMPARE(changes.count(), 1);
        QCOMPARE(w.lineStatus->text(), QStringLiteral("已经暂停"));
        QCOMPARE(add->text(), QStringLiteral("恢  复(&R）"));
        QCOMPARE(del->text(), QStringLiteral("删除暂停(&D）"));
        QCOMPARE(w.recordModel->rowCount(), 1);

        // Resumption on the suspension day, then before it: refused, no signal.
        add->click();
        QVERIFY(!w.gbxNewCustomer->isHidden());
        QVERIFY(w.lineNameNew->text().isEmpty());
        w.dateEdit->setDate(QDate(2026, 3, 10));
        save->click();
        QVERIFY(boxes.last().text.contains(QStringLiteral("与暂停日期相同")));
        w.dateEdit->setDate(QDate(2026, 3, 9));
        save->click();
        QVERIFY(boxes.last().text.contains(QStringLiteral("恢复日期应变大于暂停日期")));
        QCOMPARE(changes.count(), 1);

        // 2 -> 3 with a new customer.
        w.dateEdit->setDate(QDate(2026, 3, 15));
        w.lineNameNew->setText(QStringLiteral("赵六"));
        w.cbxIdType->setCurrentIndex(0);
        w.lineTelNew->setText(QStringLiteral("555"));
        save->click();
        QCOMPARE(changes.count(), 2);
        QCOMPARE(w.lineStatus->text(), QStringLiteral("已经恢复"));
        QCOMPARE(w.lineName->text(), QStringLiteral("赵六"));
        QCOMPARE(w.dateEdit->date(), QDate(2026, 3, 15));
        QCOMPARE(add->text(), QStringLiteral("新暂停(&P）"));
        QCOMPARE(del->text(), QStringLiteral("删除恢复(&D）"));

        // A new suspension before the latest resumption is refused.
        add->click();
        w.dateEdit->setDate(QDate(2026, 3, 12));
        save->click();
        QVERIFY(boxes.last().text.contains(QStringLiteral("不能早于最近的恢复日期")));
        QCOMPARE(changes.count(), 2);
        // Another code typed in add mode: the suspension would become another operation.
        QVERIFY(site.insert("pauselist", {{"房产编号", Seed::flatWithMeters}, {"暂停日期", "2026-03-01"}, {"暂停经办", "x"}}));
        lookUp(w, Seed::flatWithMeters);
        QCOMPARE(w.pauseState, int(Pause::Suspended));
        w.dateEdit->setDate(QDate(2026, 3, 20));
        save->click();
        QVERIFY2(boxes.last().text.contains(QStringLiteral("房产状态已经改变")), qPrintable(boxes.last().text));
        QVERIFY(site.value("SELECT `恢复日期` FROM pauselist WHERE `房产编号`=?", {Seed::flatWithMeters}).isNull());
        QCOMPARE(changes.count(), 2);
        namedButton(w, "pbCanc")->click();
        lookUp(w, Seed::shop);

        // 3 -> 2 -> 1
        del->click();
        save->click();
        QCOMPARE(changes.count(), 3);
        QCOMPARE(w.lineStatus->text(), QStringLiteral("已经暂停"));
        QCOMPARE(w.lineName->text(), QStringLiteral("王五"));
        del->click();
        save->click();
        QCOMPARE(changes.count(), 4);
        QCOMPARE(w.lineStatus->text(), QStringLiteral("无暂停记录"));
        QCOMPARE(site.value("SELECT COUNT(*) FROM log WHERE `模块`='暂停与恢复'").toInt(), 4);

        namedButton(w, "pbViewList")->click();
        QCOMPARE(lists.count(), 1);

        // A code without a customer: 无此房产, add refused, delete disabled.
        lookUp(w, Seed::flatNoCustomer);
        QCOMPARE(w.lineStatus->text(), QStringLiteral("无此房产"));
        QVERIFY(!del->isEnabled());
    }

    // The look-up after a lost connection runs on a new session; the reconnect is told once.
    void lookUpAfterLostConnection()
    {
        SeededSite site(QStringLiteral("pn"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(site.addPauseList(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QList<DbSession::Check> told;
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        WgtPause w(QString(), nullptr, true);
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        lookUp(w, QStringLiteral("a-01"));
        DbSession::notifier() = nullptr;
        QCOMPARE(w.lineName->text(), QStringLiteral("王五"));
        QCOMPARE(w.lineStatus->text(), QStringLiteral("无暂停记录"));
        QCOMPARE(told, QList<DbSession::Check>{DbSession::Check::Reconnected});
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
    }

    // The look-up stopped at each statement it sends (停止等待), then 暂停 pressed: the box of the
    // look-up and the refusal of 暂停 say that the user stopped waiting and the property was not
    // read, never that the code is not valid, and nothing of the property stays shown. The next
    // look-up reads it whole.
    void lookUpStoppedAtEveryStatement()
    {
        SeededSite site(QStringLiteral("pt"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(site.addPauseList(), qPrintable(site.error()));
        QVERIFY(site.insert("pauselist", {{"房产编号", "a-01"}, {"暂停日期", "2026-03-01"}, {"暂停经办", "x"}}));
        StopLink link;
        QVERIFY2(link.ok(), qPrintable(link.error()));
        MsgBoxRecorder boxes;
        WgtPause w(QString(), nullptr, true);
        QPushButton *add = namedButton(w, "pbAdd");
        int n = 0;
        for (;; ++n) {
            lookUp(w, QStringLiteral("zz"));   // no such property: the fields go empty
            DbSession::ensureDefault();
            boxes.clear();
            bool fired = false;
            {
                StopPoint stop(link.link(), n);
                lookUp(w, QStringLiteral("a-01"));
                fired = stop.fired();
            }
            if (!fired) {
                QCOMPARE(w.lineStatus->text(), QStringLiteral("已经暂停"));
                QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
                break;
            }
            add->click();
            const QString at = QStringLiteral("stopped at statement %1: ").arg(n) + boxes.texts().join('\n');
            QCOMPARE(boxes.count(), 2);
            for (const QString &text : boxes.texts())
                QVERIFY2(saysStopped(text) && !text.contains(QStringLiteral("请先输入")), qPrintable(at));
            QVERIFY2(w.lineName->text().isEmpty() && w.lineStatus->text() == QStringLiteral("无此房产"), qPrintable(at));
        }
        QVERIFY(n >= 2);
    }

    void openedOnASuspendedProperty()
    {
        SeededSite site(QStringLiteral("po"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(site.addPauseList(), qPrintable(site.error()));
        QVERIFY(site.insert("pauselist", {{"房产编号", Seed::shop}, {"暂停日期", "2026-03-02"}, {"暂停经办", "x"}}));
        MsgBoxRecorder boxes;
        WgtPause w(Seed::shop, nullptr, true);
        QCOMPARE(w.lineStatus->text(), QStringLiteral("已经暂停"));
        QCOMPARE(w.dateEdit->date(), QDate(2026, 3, 2));
        QCOMPARE(namedButton(w, "pbAdd")->text(), QStringLiteral("恢  复(&R）"));
        QCOMPARE(w.cbxIdType->itemText(0), QStringLiteral("身份证"));
        QCOMPARE(boxes.count(), 0);
    }

    void listFilters()
    {
        SeededSite site(QStringLiteral("pl"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(site.addPauseList(), qPrintable(site.error()));
        // Suspended inside the range and resumed later; still suspended; begun before the range
        // and resumed inside it.
        QVERIFY(site.insert("pauselist", {{"房产编号", Seed::shop}, {"暂停日期", "2026-03-10"}, {"暂停经办", "x"}, {"恢复日期", "2026-04-01"}}));
        QVERIFY(site.insert("pauselist", {{"房产编号", Seed::flatWithMeters}, {"暂停日期", "2026-03-12"}, {"暂停经办", "x"}}));
        QVERIFY(site.insert("pauselist", {{"房产编号", Seed::flatWithBusiness}, {"暂停日期", "2026-02-01"}, {"暂停经办", "x"}, {"恢复日期", "2026-03-11"}}));
        MsgBoxRecorder boxes;
        WgtViewPauseList v(nullptr);
        QTableView *table = v.findChild<QTableView *>();
        QVERIFY(table->model() == nullptr || table->model()->rowCount() == 0);
        auto query = [&](bool pausing, bool restored, const QString &pattern = QString()) {
            v.chbPausing->setChecked(pausing);
            v.chbRestored->setChecked(restored);
            v.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(pattern);
            v.dateBox->dateFrom->setDate(QDate(2026, 3, 1));
            v.dateBox->dateTo->setDate(QDate(2026, 3, 31));
            QMetaObject::invokeMethod(&v, "pbViewClicked", Qt::DirectConnection);
            return column0(table);
        };
        QCOMPARE(query(true, true), (QStringList{"1-1-0301@03-12", "A-01@03-10"}));
        QCOMPARE(query(true, false), QStringList{"1-1-0301@03-12"});
        QCOMPARE(query(false, true), QStringList{"A-01@03-10"});
        QCOMPARE(query(false, false), QStringList{"A-01@03-10"});   // nothing run, rows kept
        QCOMPARE(query(true, true, QStringLiteral("1-")), QStringList{"1-1-0301@03-12"});
        QCOMPARE(boxes.count(), 0);
        query(true, true, QStringLiteral("("));   // a bad pattern reports
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));

        // 暂停与恢复 on a row emits its code.
        query(true, false);
        QSignalSpy opens(&v, &WgtViewPauseList::signalPaush);
        table->setCurrentIndex(table->model()->index(0, 2));
        v.actPaush->trigger();
        QCOMPARE(opens.count(), 1);
        QCOMPARE(opens.first().first().toString(), Seed::flatWithMeters);
    }

    void listWithoutTableReports()
    {
        SeededSite site(QStringLiteral("pn"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        WgtViewPauseList v(nullptr);
        QMetaObject::invokeMethod(&v, "pbViewClicked", Qt::DirectConnection);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
    }
};

VARNEK_TEST_MAIN(TestPauseScreens)
#include "tst_pausescreens.moc"
