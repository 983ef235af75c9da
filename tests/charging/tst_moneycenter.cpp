// The charging centre driven through its widgets on a real site: the code tree, the look-up and
// suspension status, 办理 and its refusals, the receivable of zero, the change, the 预存 lock,
// print and delete refused without a business, deleting the shown business (with the reason
// question answered, and cancelled), and the suspension form in its dialog.
#include "chargingseed.h"
#include "killpoint.h"
#include "sitefixture.h"
#include "testdb.h"
#include "testenv.h"

#include "charging/businesswriter.h"
#include "charging/clsdelebusiness.h"
#include "charging/clsmoneyfrm.h"
#include "property/wgtpause.h"
#include "charging/wgtmoneycenter.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "printing/printercharge.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A frame that records what the centre asks of it.
class FakeFrame : public ClsMoneyFrm
{
public:
    FakeFrame(const QString &mode, QPrinter *p, QWidget *parent) : ClsMoneyFrm(mode, p, parent)
    {
        auto *l = new QVBoxLayout(this);
        l->addWidget(labHeader);
        l->addWidget(labRealInfo);
        l->addWidget(labLSH);
    }
    void load(QString code, QString pause) override
    {
        loads << code + "|" + pause;
        labLSH->setText(QStringLiteral("№："));
    }
    bool save() override
    {
        ++saves;
        return saveResult;
    }
    void print(bool reprint) override { prints << reprint; }
    QStringList loads;
    int saves = 0;
    bool saveResult = true;
    QList<bool> prints;
};

FakeFrame *frameOf(WgtMoneyCenter &c)
{
    return static_cast<FakeFrame *>(c.currentFrame);
}

} // namespace

class TestMoneyCenter : public QObject
{
    Q_OBJECT

    SeededSite *site = nullptr;

    void lookUp(WgtMoneyCenter &c, const QString &code)
    {
        c.lineRealCode->setText(code);
        QMetaObject::invokeMethod(&c, "lineRealCodeEditFinished");
    }
    void typeReceived(WgtMoneyCenter &c, const QString &text)
    {
        c.lineSQJE->setText(text);
        c.lineSQJE->setModified(true);
        QMetaObject::invokeMethod(&c, "lineSQJEEditFinished");
    }

private slots:
    void init()
    {
        site = new SeededSite(QStringLiteral("mc"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        QVERIFY2(seedChargingSite(*site), qPrintable(site->error()));
        QVERIFY(site->insert("realty", {{"房产编号", "B"}, {"房产类型", "住宅"}, {"楼层", 1}, {"计费面积", 1}}));
        QVERIFY(site->insert("realty", {{"房产编号", "C-1"}, {"房产类型", "住宅"}, {"楼层", 1}, {"计费面积", 1}}));
        QVERIFY(site->addPauseList());
        WgtMoneyCenter::frameFactory() = [](const QString &mode, QPrinter *p, QWidget *parent) -> ClsMoneyFrm * {
            return new FakeFrame(mode, p, parent);
        };
        ClsMoneyFrm::liveWait() = nullptr;
    }
    void cleanup()
    {
        WgtMoneyCenter::frameFactory() = nullptr;
        WgtMoneyCenter::dialogRunner() = [](QDialog *d) { return d->exec(); };
        ClsDeleBusiness::reasonAsker() = nullptr;
        delete site;
        site = nullptr;
    }

    void builds()
    {
        TempWorkDir dir;
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        QCOMPARE(c.windowTitle(), QStringLiteral("收费中心"));
        QCOMPARE(c.currentFrame->objectName(), QStringLiteral("FrmFeeCharge"));
        QCOMPARE(c.currentFrame->windowTitle(), QStringLiteral("收费中心"));
        QVERIFY(c.radioFee->isChecked());
        QVERIFY(!c.radioAgent->isHidden());     // the site has an enabled 代收 fee
        QVERIFY(!c.radioPrecharge->isHidden()); // and a meter fee
        QVERIFY(c.pbPause && !c.pbPause->isEnabled());
        QVERIFY(c.pbAdd->isEnabled() && !c.pbSave->isEnabled());

        // Tree: 1, 2 and A (red); under A the two-section leaf, A-2 (blue) with
        // their leaves; B a top-level leaf; C-1 a level-2 leaf.
        QStringList tops;
        for (int i = 0; i < c.treeWgt->topLevelItemCount(); ++i)
            tops << c.treeWgt->topLevelItem(i)->text(0);
        QCOMPARE(tops, (QStringList{"1", "2", "A", "B", "C"}));
        QCOMPARE(c.treeWgt->topLevelItem(0)->child(0)->child(1)->text(0), QStringLiteral("1-1-1201"));
        QTreeWidgetItem *a = c.treeWgt->topLevelItem(2);
        QCOMPARE(a->foreground(0).color(), QColor(Qt::red));
        QCOMPARE(a->childCount(), 3);
        QCOMPARE(a->child(0)->text(0), QStringLiteral("A-01"));
        QCOMPARE(a->child(0)->childCount(), 0);
        QTreeWidgetItem *a1 = a->child(1);
        QCOMPARE(a1->text(0), QStringLiteral("A-1"));
        QCOMPARE(a1->foreground(0).color(), QColor(Qt::blue));
        QCOMPARE(a1->childCount(), 2);
        QCOMPARE(a->child(2)->child(0)->text(0), QStringLiteral("A-2-201"));
        QCOMPARE(c.treeWgt->topLevelItem(3)->childCount(), 0);
        QCOMPARE(c.treeWgt->topLevelItem(4)->child(0)->text(0), QStringLiteral("C-1"));

        // Choosing a leaf looks it up.
        c.treeWgt->setCurrentItem(a1->child(1));
        QCOMPARE(c.lineRealCode->text(), QStringLiteral("A-1-102"));
        QVERIFY(c.codeValid);
        QCOMPARE(c.twBaseInfo->item(0, 1)->text(), QStringLiteral("户102"));
        QVERIFY(c.pbPause->isEnabled());
        // Choosing a branch does nothing.
        c.treeWgt->setCurrentItem(a);
        QCOMPARE(c.lineRealCode->text(), QStringLiteral("A-1-102"));
    }

    void openBusiness()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        c.pbAdd->click();
        QCOMPARE(boxes.last().text, QStringLiteral("输入房产编号无效或不存在，请正确输入然后办理！"));
        lookUp(c, "NO-SUCH");
        QVERIFY(!c.codeValid);
        c.pbAdd->click();
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(c.status, 0);

        // Suspended: refused; resumed: handed to the frame with its status.
        QVERIFY(site->insert("pauselist", {{"房产编号", "A-1-101"}, {"暂停日期", "2026-02-01"}}));
        lookUp(c, "a-1-101");   // letter case does not matter
        QVERIFY(c.codeValid);
        QCOMPARE(c.twBaseInfo->item(0, c.twBaseInfo->columnCount() - 1)->text(), QStringLiteral("暂停，2026-02-01"));
        c.pbAdd->click();
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text, QStringLiteral("尚在暂停中，请先恢复之后才能取取费用！"));
        QVERIFY(site->exec("UPDATE pauselist SET 恢复日期 = '2026-03-01'"));
        lookUp(c, "A-1-101");
        c.lineSQJE->setText("5");
        c.pbAdd->click();
        QCOMPARE(c.status, 1);
        QCOMPARE(frameOf(c)->loads, QStringList{"A-1-101|恢复，2026-03-01"});
        QVERIFY(c.lineSQJE->text().isEmpty());
        QVERIFY(!c.pbAdd->isEnabled() && c.pbSave->isEnabled() && c.currentFrame->isEnabled());
        QVERIFY(!c.radioDepositIn->isEnabled() && !c.treeWgt->isEnabled());
        c.pbCanc->click();
        QCOMPARE(c.status, 0);

        // 押收 and 押退 take whatever stands in the field.
        c.radioDepositIn->setChecked(true);
        QCOMPARE(c.currentFrame->objectName(), QStringLiteral("FrmDepositCharge"));
        lookUp(c, "");
        c.pbAdd->click();
        QCOMPARE(c.status, 1);
        QCOMPARE(frameOf(c)->loads, QStringList{"|"});
        c.pbCanc->click();
        c.radioDepositOut->setChecked(true);
        QCOMPARE(c.labYSXJ->text(), QStringLiteral("应付:"));
        QCOMPARE(c.labSQJE->text(), QStringLiteral("现付:"));
        c.radioFee->setChecked(true);
        QCOMPARE(c.labYSXJ->text(), QStringLiteral("应收小计:"));
    }

    // The desk's actions replace a lost session first; when none can be opened the user has
    // been told (the notifier) and the action stops before the frame is asked anything. A save
    // stopped so says that the business was not saved.
    void actionsAfterLostConnection()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QList<DbSession::Check> told;
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        lookUp(c, "A-1-101");
        QVERIFY(c.codeValid);
        QCOMPARE(told, QList<DbSession::Check>{DbSession::Check::Reconnected});
        c.lineSQJE->setText("5");
        c.pbAdd->click();
        QCOMPARE(c.status, 1);

        QSqlDatabase db = QSqlDatabase::database();
        const QString password = db.password();
        QVERIFY2(KillPoint::killSession(db, &error), qPrintable(error));
        db.setPassword(QStringLiteral("not the password"));
        c.pbSave->click();
        db.setPassword(password);
        DbSession::notifier() = nullptr;
        QCOMPARE(told, (QList<DbSession::Check>{DbSession::Check::Reconnected, DbSession::Check::Lost}));
        QCOMPARE(frameOf(c)->saves, 0);
        QCOMPARE(c.status, 1);
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(QStringLiteral("这次的业务没有保存")), qPrintable(boxes.last().text));
        QVERIFY2(site->reopenDefault(), qPrintable(site->error()));
    }

    // The server down while the cashier types a code, then up again. The reconnect's box (as the
    // main window shows it) takes the focus from the code field while it is open, and Return is
    // followed by the focus moving on: the edit finishes three times, but one failure is one box.
    // Once the server is back, 办理 reconnects and looks the typed code up again rather than
    // refusing the property that the failed look-up could not find.
    void lookUpWhileTheServerIsDown()
    {
        TempWorkDir dir;
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        QList<MsgBox::Request> shown;
        const MsgBox::Responder previous = MsgBox::setResponder([&](const MsgBox::Request &r) {
            shown << r;
            if (shown.size() < 10)
                emit c.lineRealCode->editingFinished();   // the box has taken the focus
            return int(QMessageBox::Ok);
        });
        DbSession::notifier() = [](DbSession::Check check) {
            if (check == DbSession::Check::Reconnected)
                MsgBox::warning(nullptr, QStringLiteral("提示"), DbSession::reconnectedMessage());
            else if (check == DbSession::Check::Lost)
                MsgBox::warning(nullptr, QStringLiteral("错误"), DbSession::lostMessage());
        };
        QSqlDatabase db = QSqlDatabase::database();
        const QString password = db.password();
        QString error;
        QVERIFY2(KillPoint::killSession(db, &error), qPrintable(error));
        db.setPassword(QStringLiteral("not the password"));   // no new session: the server is down

        c.lineRealCode->setFocus();
        c.lineRealCode->setText(QStringLiteral("A-1-101"));
        QTest::keyClick(c.lineRealCode, Qt::Key_Return);
        emit c.lineRealCode->editingFinished();   // the focus moves on after Return
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, DbSession::lostMessage());
        QVERIFY(!c.codeValid);

        // Return again is a new look-up, with a box of its own.
        QTest::keyClick(c.lineRealCode, Qt::Key_Return);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.last().text, DbSession::lostMessage());

        // The server is back: 办理 reconnects, looks A-1-101 up and opens the business.
        db.setPassword(password);
        c.lineSQJE->setText("5");
        c.pbAdd->click();
        MsgBox::setResponder(previous);
        DbSession::notifier() = nullptr;
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.last().text, DbSession::reconnectedMessage());
        QVERIFY(c.codeValid);
        QCOMPARE(c.twBaseInfo->item(0, 0)->text(), QStringLiteral("A-1-101"));
        QCOMPARE(c.status, 1);
        QCOMPARE(frameOf(c)->loads, QStringList{"A-1-101|"});
    }

    // Saving with a receivable of 0: 收费 without items refuses, with items asks (No stops,
    // Yes saves); 预存 asks, naming the money received when there is some; 代收, 押收 and 押退
    // refuse.
    void zeroReceivable_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("received");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("saves");
        QTest::newRow("收费 no item") << "radio收费" << 0 << "" << 0 << "没有收款，也没有选择收费项目，不能保存！" << 0;
        QTest::newRow("收费 item, No") << "radio收费" << 1 << "" << int(QMessageBox::No) << "没有收款，是否继续保存？" << 0;
        QTest::newRow("收费 item, Yes") << "radio收费" << 1 << "" << int(QMessageBox::Yes) << "没有收款，是否继续保存？" << 1;
        QTest::newRow("预存 Yes") << "radio预存" << 0 << "" << int(QMessageBox::Yes) << "没有收款，是否继续保存？" << 1;
        QTest::newRow("预存 money received") << "radio预存" << 0 << "200" << int(QMessageBox::Yes)
                                           << "没有应收的费用，收取的200.00元全部存入预存，是否继续保存？" << 1;
        QTest::newRow("代收") << "radio代收" << 2 << "" << 0 << "没有收款，不能保存！" << 0;
        QTest::newRow("押收") << "radio押收" << 0 << "" << 0 << "没有收款，不能保存！" << 0;
        QTest::newRow("押退") << "radio押退" << 0 << "" << 0 << "没有收款，不能保存！" << 0;
    }
    void zeroReceivable()
    {
        QFETCH(QString, radio);
        QFETCH(int, items);
        QFETCH(QString, received);
        QFETCH(int, answer);
        QFETCH(QString, text);
        QFETCH(int, saves);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        if (answer)
            boxes.answer(answer);
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        c.findChild<QRadioButton *>(radio)->setChecked(true);
        lookUp(c, "A-1-101");
        c.pbAdd->click();
        QCOMPARE(c.status, 1);
        c.currentFrame->itemCount = items;
        emit c.currentFrame->signalSumFee(0);
        QCOMPARE(c.lineYSXJ->text(), QStringLiteral("0.00"));
        c.lineSQJE->setText(received);
        c.pbSave->click();
        QCOMPARE(boxes.last().text, text);
        QCOMPARE(frameOf(c)->saves, saves);
        QCOMPARE(c.status, saves ? 0 : 1);
        // A receivable other than 0 saves without a question; a failed save keeps the business.
        boxes.clear();
        c.pbAdd->click();
        emit c.currentFrame->signalSumFee(3550);
        frameOf(c)->saveResult = false;
        c.pbSave->click();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(c.status, 1);
    }

    // Saving with a received amount below the receivable asks first, naming the shortfall
    // (default No), for the types whose received amount pays what is due; a received amount
    // that is no amount is refused at the save as well.
    void shortfall_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("text");   // the box shown, empty: none
        QTest::addColumn<int>("saves");
        const QString asked = QStringLiteral("收取金额100.00元少于应收小计150.00元，少收50.00元。\n"
                                             "保存后本笔业务按150.00元记为已收款，是否继续保存？");
        QTest::newRow("收费 short, No") << "radio收费" << "100" << int(QMessageBox::No) << asked << 0;
        QTest::newRow("收费 short, default") << "radio收费" << "100" << 0 << asked << 0;
        QTest::newRow("收费 short, Yes") << "radio收费" << "100" << int(QMessageBox::Yes) << asked << 1;
        QTest::newRow("代收 short") << "radio代收" << "１００" << int(QMessageBox::No) << asked << 0;
        QTest::newRow("押收 short") << "radio押收" << "100.00" << int(QMessageBox::No) << asked << 0;
        QTest::newRow("收费 exact") << "radio收费" << "150" << 0 << "" << 1;
        QTest::newRow("收费 more") << "radio收费" << "1,000" << 0 << "" << 1;
        QTest::newRow("收费 nothing typed") << "radio收费" << "" << 0 << "" << 1;
        QTest::newRow("预存 short") << "radio预存" << "100" << 0 << "" << 1;
        QTest::newRow("押退 short") << "radio押退" << "100" << 0 << "" << 1;
        QTest::newRow("收费 no amount") << "radio收费" << "0,5" << 0 << "收取金额“0,5”不是金额，请重新输入。" << 0;
        // Never rounded to 150.01 (nor to 150.00, short of nothing) without a word.
        QTest::newRow("收费 third decimal") << "radio收费" << "150.005" << 0
                                        << "收取金额“150.005”多于两位小数（金额只到分），请重新输入。" << 0;
        QTest::newRow("收费 zeros beyond the cents") << "radio收费" << "150.000" << 0 << "" << 1;
        // A deposit refund's field is labelled 现付: named so.
        QTest::newRow("押退 third decimal") << "radio押退" << "1000.005" << 0
                                        << "现付“1000.005”多于两位小数（金额只到分），请重新输入。" << 0;
    }
    void shortfall()
    {
        QFETCH(QString, radio);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, text);
        QFETCH(int, saves);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        if (answer)
            boxes.answer(answer);
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        c.findChild<QRadioButton *>(radio)->setChecked(true);
        lookUp(c, "A-1-101");
        c.pbAdd->click();
        QCOMPARE(c.status, 1);
        c.currentFrame->itemCount = 1;
        emit c.currentFrame->signalSumFee(15000);
        // Typed and saved at once (保存 by its shortcut): the field is read as it stands.
        c.lineSQJE->setText(typed);
        c.pbSave->click();
        QCOMPARE(boxes.count(), text.isEmpty() ? 0 : 1);
        if (!text.isEmpty()) {
            QCOMPARE(boxes.last().text, text);
            if (boxes.last().icon == QMessageBox::Question) {
                QCOMPARE(boxes.last().title, QStringLiteral("对话"));
                QCOMPARE(boxes.last().buttons, QMessageBox::Yes | QMessageBox::No);
                QCOMPARE(boxes.last().defaultButton, QMessageBox::No);
            }
        }
        QCOMPARE(frameOf(c)->saves, saves);
        QCOMPARE(c.status, saves ? 0 : 1);
    }

    void changeAndLock()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        emit c.currentFrame->signalSumFee(3550);
        QCOMPARE(c.lineYSXJ->text(), QStringLiteral("35.50"));
        typeReceived(c, "100");
        QCOMPARE(c.lineZLQ->text(), QStringLiteral("64.50"));
        emit c.currentFrame->signalSumFee(0);
        typeReceived(c, "10000.55");
        QCOMPARE(c.lineZLQ->text(), QStringLiteral("10,000.55"));
        typeReceived(c, "1,2x");
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(c.lineZLQ->text(), QStringLiteral("10,000.55"));   // nothing computed from bad input
        // A comma that is no thousands separator: refused, not read as 5,000 or 5; a third
        // decimal: refused, not rounded to the cent.
        struct Refused { const char *typed, *why; };
        for (const Refused &r : {Refused{"50，00", "不是金额"}, Refused{"0,5", "不是金额"},
                                 Refused{"100.505", "多于两位小数（金额只到分）"}}) {
            typeReceived(c, QString::fromUtf8(r.typed));
            QCOMPARE(boxes.last().text,
                     QStringLiteral("收取金额“%1”%2，请重新输入。").arg(QString::fromUtf8(r.typed), QString::fromUtf8(r.why)));
            QCOMPARE(c.lineZLQ->text(), QStringLiteral("10,000.55"));
        }
        QCOMPARE(boxes.count(), 4);
        typeReceived(c, "１，２３４");
        QCOMPARE(c.lineZLQ->text(), QStringLiteral("1,234.00"));
        // For a deposit refund the field is 现付, and is named so.
        c.radioDepositOut->setChecked(true);
        typeReceived(c, "1000.005");
        QCOMPARE(boxes.last().text, QStringLiteral("现付“1000.005”多于两位小数（金额只到分），请重新输入。"));
        c.radioFee->setChecked(true);

        // 预存 with a business open: 0 unchecks the lock, 20 checks it; both announced in cents.
        c.radioPrecharge->setChecked(true);
        QVERIFY(!c.chbLock->isHidden());
        QCOMPARE(c.labZLQ->text(), QStringLiteral("结余:"));
        QCOMPARE(c.currentFrame->chbLock, c.chbLock);
        lookUp(c, "A-1-101");
        c.pbAdd->click();
        QSignalSpy spy(&c, &WgtMoneyCenter::sigChargeMoneyChanged);
        c.chbLock->setChecked(true);
        typeReceived(c, "0");
        QVERIFY(!c.chbLock->isChecked());
        typeReceived(c, "20");
        QVERIFY(c.chbLock->isChecked());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toLongLong(), qint64(2000));
        // The frame writes the received field.
        emit c.currentFrame->signalWriteLineMoney(123456);
        QCOMPARE(c.lineSQJE->text(), QStringLiteral("1,234.56"));
        c.radioFee->setChecked(false);
        c.pbCanc->click();
        c.radioFee->setChecked(true);
        QVERIFY(c.chbLock->isHidden());
        QCOMPARE(c.labZLQ->text(), QStringLiteral("找零:"));
    }

    void printAndDeleteNeedABusiness()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        c.printer->setOutputFormat(QPrinter::PdfFormat);
        c.printer->setOutputFileName(dir.filePath("x.pdf"));
        c.pbPrint->click();
        QCOMPARE(boxes.last().text, QStringLiteral("没有业务，不能打印。\t\n补打，请通过“统计查询/浏览现金流水账”进行。"));
        c.pbDele->click();
        QCOMPARE(boxes.last().text, QStringLiteral("请通过“统计查询/浏览现金流水账，选择对应业务号进行”"));
        QCOMPARE(frameOf(c)->prints, QList<bool>());
        c.currentFrame->labLSH->setText(QStringLiteral("№：x"));
        c.pbPrint->click();
        QCOMPARE(frameOf(c)->prints, QList<bool>{false});
        // While the frame's document prints, the centre takes no input and does not close.
        bool centreDisabled = false;
        bool centreStaysOpen = false;
        ClsMoneyFrm::liveWait() = [&](int) {
            centreDisabled = !c.isEnabled();
            centreStaysOpen = !c.close();
        };
        QVERIFY(c.currentFrame->printDocument(new QTextDocument(c.currentFrame)));
        QVERIFY(centreDisabled);
        QVERIFY(centreStaysOpen);
        QVERIFY(c.isEnabled());
    }

    // Deleting the shown business: the reason is asked, the business deleted and the frame
    // cleared; a cancelled question and a second deletion change nothing.
    void deleteShownBusiness()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const BusinessResult saved = BusinessWriter().save(workDate, lshDateFormat, [](TxContext &tx, const DrawnNumber &n) {
            return tx.exec(BusinessWriter::moneyRow(n, 3550, "收费", "A-1-101", curUser))
                   && tx.exec("INSERT INTO feelist (房产编号, 费用名称, 费用金额, 收取日期, 流水号) VALUES ('A-1-101','水费',3550,?,?)",
                              {n.date, n.serial});
        });
        QVERIFY2(saved.ok, qPrintable(saved.message));
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        c.currentFrame->labLSH->setText(QStringLiteral("№：") + saved.number.siteText());
        QString askedLabel;
        QStringList offered;
        bool answer = false;
        ClsDeleBusiness::reasonAsker() = [&](QWidget *, const QString &label, const QStringList &items, QString *reason) {
            askedLabel = label;
            offered = items;
            *reason = QStringLiteral("客户撤销");
            return answer;
        };
        const QStringList before = site->snapshot("money") + site->snapshot("feelist");
        const int shown = boxes.count();
        c.pbDele->click();
        QCOMPARE(boxes.count(), shown);   // cancelled by the operator: no error box
        QCOMPARE(site->snapshot("money") + site->snapshot("feelist"), before);
        QCOMPARE(askedLabel, QStringLiteral("准备删除收费№2603150001，A-1-101,户101,35.50元，需要确认。\t\n请选择理由（若不存在请修改）："));
        QCOMPARE(offered, (QStringList{"错误收取", "客户撤销", "业务测试"}));

        answer = true;
        c.pbDele->click();
        QCOMPARE(boxes.last().title, QStringLiteral("信息"));
        QCOMPARE(boxes.last().text, QStringLiteral("№2603150001，收费类型业务，删除成功!"));
        QCOMPARE(c.currentFrame->labLSH->text(), QStringLiteral("№："));
        QCOMPARE(c.currentFrame->labRealInfo->text(), QStringLiteral("业主："));
        QCOMPARE(site->value("SELECT COUNT(*) FROM feelist").toInt(), 0);
        QCOMPARE(site->value("SELECT 删除原因 FROM money").toString(), QStringLiteral("客户撤销"));

        // Again from the same number: refused before any question; the first mark stays.
        const QStringList marked = site->snapshot("money");
        ClsDeleBusiness again(QStringLiteral("260315"), QStringLiteral("0001"));
        askedLabel.clear();
        QVERIFY(!again.deleteBusiness());
        QVERIFY2(again.message.contains(QStringLiteral("不能再次删除")), qPrintable(again.message));
        QVERIFY(askedLabel.isEmpty());
        QCOMPARE(site->snapshot("money"), marked);
    }

    // The suspension screen runs in a modal dialog; each saved change refreshes the status cell.
    void suspensionDialog()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtMoneyCenter::pauseFormFactory() = [](const QString &code, QWidget *parent) -> QWidget * {
            return new WgtPause(code, parent, true);
        };
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        lookUp(c, "A-1-102");
        QVERIFY(c.pbPause->isEnabled());
        QString title;
        QString module;
        WgtMoneyCenter::dialogRunner() = [&](QDialog *d) {
            title = d->windowTitle();
            auto *form = d->findChild<WgtPause *>();
            if (!form)
                return 0;
            module = form->windowTitle();
            form->findChild<QPushButton *>(QStringLiteral("pbAdd"))->click();
            form->findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
            return 1;
        };
        c.pbPause->click();
        QCOMPARE(title, QStringLiteral("恢复与暂停"));
        QCOMPARE(module, QStringLiteral("收费中心"));
        QCOMPARE(c.twBaseInfo->item(0, c.twBaseInfo->columnCount() - 1)->text(), QStringLiteral("暂停，2026-03-15"));
        QCOMPARE(site->value("SELECT COUNT(*) FROM log WHERE `模块`='收费中心' AND `描述` LIKE '2026-03-15暂停A-1-102，客户：%'").toInt(), 1);
        WgtMoneyCenter::dialogRunner() = [&](QDialog *d) {
            auto *form = d->findChild<WgtPause *>();
            form->findChild<QPushButton *>(QStringLiteral("pbAdd"))->click();
            form->dateEdit->setDate(QDate(2026, 3, 16));
            form->findChild<QPushButton *>(QStringLiteral("pbSave"))->click();
            return 1;
        };
        c.pbPause->click();
        QCOMPARE(c.twBaseInfo->item(0, c.twBaseInfo->columnCount() - 1)->text(), QStringLiteral("恢复，2026-03-16"));
        QCOMPARE(boxes.count(), 0);
        WgtMoneyCenter::pauseFormFactory() = nullptr;
    }

    void withoutSuspensionTable()
    {
        TempWorkDir dir;
        hasPauseList = false;
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        QVERIFY(!c.pbPause);
        QVERIFY(!c.findChild<QPushButton *>("pbPause"));
        lookUp(c, "A-1-101");
        QCOMPARE(c.twBaseInfo->horizontalHeaderItem(c.twBaseInfo->columnCount() - 1)->text(), QStringLiteral("计费面积"));
        c.pbAdd->click();
        QCOMPARE(frameOf(c)->loads, QStringList{"A-1-101|"});
        hasPauseList = true;
    }
};

VARNEK_TEST_MAIN(TestMoneyCenter)
#include "tst_moneycenter.moc"
