// The four charging frames when the answer to their save's COMMIT is lost, on the real server:
// the server committed (the frame goes on as after a save, with the number, and says so), the
// server rolled back (the frame says it is not saved; saving again stores it once), and the
// server could not be reached to look (the frame says the outcome is not known; pressing 保存
// again after the server is back looks first and never stores the business twice).
#include "chargingseed.h"
#include "feesite.h"
#include "killpoint.h"
#include "pdfreceipts.h"
#include "testdb.h"
#include "testenv.h"

#include "charging/businessdeletion.h"
#include "charging/feereceiptrows.h"
#include "charging/frmdepositcharge.h"
#include "charging/frmdepositout.h"
#include "charging/frmfeecharge.h"
#include "charging/frmprecharge.h"
#include "charging/prechargerules.h"
#include "charging/wgtmoneycenter.h"
#include "foundation/appstate.h"
#include "../printing/pdftext.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include <QThread>

#include <atomic>
#include <functional>
#include <thread>
#include <memory>

namespace {

enum class Lost { Committed, RolledBack, Unreachable };

// A frame with one business ready to save, on its site.
struct Desk
{
    std::unique_ptr<SeededSite> site;
    QWidget host;
    ClsMoneyFrm *frame = nullptr;
    QString stored;        // counts the stored rows of the business (its money row and details)
    QString error;
};

int rowNamed(QTableWidget *t, const QString &name)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0) && t->item(r, 0)->text() == name)
            return r;
    return -1;
}

// 物业费 for 12 months on 1-1-0301.
void feeDesk(Desk &d)
{
    d.site.reset(new FeeSite(QStringLiteral("lcf")));
    if (!d.site->ok()) {
        d.error = d.site->error();
        return;
    }
    meterSummaryColumn = QStringLiteral("抄表分组");
    auto *f = new FrmFeeCharge(QStringLiteral("收费"), nullptr, &d.host);
    f->load(QStringLiteral("1-1-0301"), QString());
    const int row = rowNamed(f->tableWgtFee, QStringLiteral("物业费"));
    if (row < 0) {
        d.error = QStringLiteral("no 物业费 row");
        return;
    }
    f->tableWgtFee->item(row, FeeReceipt::ColName)->setCheckState(Qt::Checked);
    f->tableWgtFee->item(row, FeeReceipt::ColQuantity)->setData(Qt::EditRole, QStringLiteral("12.00"));
    d.frame = f;
    d.stored = QStringLiteral("SELECT (SELECT COUNT(*) FROM money WHERE 业务类型 = '收费' AND 收取日期 = '2026-03-15') "
                              "+ (SELECT COUNT(*) FROM feelist WHERE 费用名称 = '物业费' AND 收取日期 = '2026-03-15')");
}

// 100.00 into the electricity account of the shop.
void prepaymentDesk(Desk &d)
{
    d.site.reset(new SeededSite(QStringLiteral("lcp")));
    if (!d.site->ok() || !d.site->exec(QStringLiteral("UPDATE feetype SET 收取方式 = '预存扣费' WHERE 费用名称 = '电费'"))) {
        d.error = d.site->error();
        return;
    }
    meterSummaryColumn = QStringLiteral("抄表分组");
    auto *f = new FrmPreCharge(QStringLiteral("预存"), nullptr, &d.host);
    f->load(Seed::shop, QString());
    if (f->tableWgtFee->rowCount() != 1) {
        d.error = QStringLiteral("the shop shows %1 rows").arg(f->tableWgtFee->rowCount());
        return;
    }
    f->tableWgtFee->item(0, PreCharge::ColName)->setCheckState(Qt::Checked);
    QMetaObject::invokeMethod(f, "slotAssignCharge", Q_ARG(qint64, 10000));
    d.frame = f;
    d.stored = QStringLiteral("SELECT (SELECT COUNT(*) FROM money WHERE 业务类型 = '预存') + (SELECT COUNT(*) FROM precharge "
                              "WHERE 房产编号 = '%1' AND 收取金额 = 10000)").arg(Seed::shop);
}

// A 500 yuan deposit taken from A-1-101.
void takingDesk(Desk &d)
{
    d.site.reset(new SeededSite(QStringLiteral("lct")));
    if (!d.site->ok() || !seedChargingSite(*d.site)) {
        d.error = d.site->error();
        return;
    }
    auto *f = new FrmDepositCharge(QStringLiteral("押收"), nullptr, &d.host);
    f->load(QStringLiteral("A-1-101"), QString());
    f->chkBox->setChecked(true);
    f->cbxItemName->setCurrentText(QStringLiteral("装修押金"));
    f->sbxMoney->setValue(500);
    d.frame = f;
    d.stored = QStringLiteral("SELECT (SELECT COUNT(*) FROM money WHERE 业务类型 = '押收') + (SELECT COUNT(*) FROM deposit)");
}

// The refund of a deposit taken before (business 0001).
void refundDesk(Desk &d)
{
    d.site.reset(new SeededSite(QStringLiteral("lcr")));
    if (!d.site->ok() || !seedChargingSite(*d.site)) {
        d.error = d.site->error();
        return;
    }
    {
        FrmDepositCharge taking(QStringLiteral("押收"), nullptr, nullptr);
        taking.load(QStringLiteral("A-1-101"), QString());
        taking.chkBox->setChecked(true);
        taking.cbxItemName->setCurrentText(QStringLiteral("装修押金"));
        taking.sbxMoney->setValue(500);
        if (!taking.save()) {
            d.error = QStringLiteral("the deposit was not taken");
            return;
        }
    }
    auto *f = new FrmDepositOut(QStringLiteral("押退"), nullptr, &d.host);
    f->load(QStringLiteral("A-1-101"), QString());
    if (f->lineLSHS->text().isEmpty()) {
        d.error = QStringLiteral("no deposit to refund");
        return;
    }
    d.frame = f;
    d.stored = QStringLiteral("SELECT (SELECT COUNT(*) FROM money WHERE 业务类型 = '押退') "
                              "+ (SELECT COUNT(*) FROM deposit WHERE 退还日期 IS NOT NULL)");
}

} // namespace

class TestLostCommit : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ClsMoneyFrm::liveWait() = nullptr;
        lshDateFormat = QStringLiteral("yyMMdd");
        receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
    }
    void cleanup()
    {
        TransactionRunner::commitHook() = nullptr;
        PrintSeam::setRedirect({});
    }

    void frames_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("lost");
        QTest::addColumn<QString>("number");
        const char *frames[] = {"fee", "prepayment", "deposit taken", "deposit refund"};
        const char *numbers[] = {"2603150001", "2603150001", "2603150001", "2603150002"};
        const char *ways[] = {"server committed", "server rolled back", "server unreachable"};
        for (int f = 0; f < 4; ++f)
            for (int l = 0; l < 3; ++l)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(frames[f], ways[l]))) << f << l << numbers[f];
    }
    void frames()
    {
        QFETCH(int, frame);
        QFETCH(int, lost);
        QFETCH(QString, number);
        const std::function<void(Desk &)> setups[] = {feeDesk, prepaymentDesk, takingDesk, refundDesk};
        Desk d;
        setups[frame](d);
        QVERIFY2(d.error.isEmpty() && d.frame, qPrintable(d.error));
        const int storedBefore = d.site->value(d.stored).toInt();
        QCOMPARE(storedBefore, 0);
        const Lost way = Lost(lost);

        MsgBoxRecorder boxes;
        bool saved = false;
        {
            LostCommitAnswer lose(way == Lost::RolledBack ? LostCommitAnswer::Server::RolledBack
                                                          : LostCommitAnswer::Server::Committed);
            if (way == Lost::Unreachable)
                lose.noServerAfterwards();
            saved = d.frame->save();
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QCOMPARE(boxes.count(), 1);
        const QString told = boxes.last().text;
        QVERIFY2(!told.contains(QStringLiteral("没有改变")) || way == Lost::RolledBack, qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("请重新操作")), qPrintable(told));
        const QString store = d.site->value(d.stored).toString();
        switch (way) {
        case Lost::Committed:
            // Saved: the frame goes on as after any save (number shown: print, done).
            QVERIFY2(saved, qPrintable(told));
            QCOMPARE(boxes.last().icon, QMessageBox::Information);
            QVERIFY2(told.contains(QStringLiteral("已经保存")) && told.contains(number), qPrintable(told));
            QCOMPARE(d.frame->shownNumber(), number);
            QCOMPARE(store, QStringLiteral("2"));
            return;
        case Lost::RolledBack:
            QVERIFY(!saved);
            QCOMPARE(boxes.last().icon, QMessageBox::Critical);
            QVERIFY2(told.contains(QStringLiteral("没有保存")), qPrintable(told));
            QCOMPARE(store, QStringLiteral("0"));
            break;
        case Lost::Unreachable:
            QVERIFY(!saved);
            QCOMPARE(boxes.last().icon, QMessageBox::Critical);
            QVERIFY2(told.contains(QStringLiteral("无法确定")) && told.contains(number), qPrintable(told));
            // Where the cash journal shows it: its date and 流水号 are columns of their own.
            QVERIFY2(told.contains(QStringLiteral("日期为2026-03-15、流水号为%1的业务").arg(number.right(4).toInt())),
                     qPrintable(told));
            QCOMPARE(store, QStringLiteral("2"));
            break;
        }
        // The cashier presses 保存 again: the business is stored once, under the number shown.
        boxes.clear();
        const bool again = d.frame->save();
        QCOMPARE(d.site->value(d.stored).toInt(), 2);
        if (way == Lost::RolledBack) {
            QVERIFY2(again, qPrintable(boxes.texts().join('\n')));
            QCOMPARE(boxes.count(), 0);
            QCOMPARE(d.frame->shownNumber(), number);
            return;
        }
        // Every frame alike: the stored business is named with its number and shown (its
        // receipt can be printed), and nothing more is saved in this press.
        QCOMPARE(boxes.count(), 1);
        const QString second = boxes.last().text;
        QCOMPARE(boxes.last().icon, QMessageBox::Information);
        QVERIFY2(second.contains(QStringLiteral("已经保存")) && second.contains(number)
                     && second.contains(QStringLiteral("这次的业务没有保存")),
                 qPrintable(second));
        QVERIFY2(again, qPrintable(second));
        QCOMPARE(d.frame->shownNumber(), number);
    }

    // A business saved after one whose outcome stayed unknown (COMMIT's answer lost, no server
    // to look): the cashier gives up the open business, looks the property up again and saves
    // the next one (物业费 of the next month, another deposit of the same amount). The 保存
    // settles the earlier business first. Stored: the business at hand is not saved in that
    // press, and the frame shows the stored business under its number, whose receipt prints;
    // opened again, the business at hand saves under the next number. Not stored: the business
    // at hand is saved, and the earlier one is named as not saved.
    void businessAfterAnUnknownOutcome_data()
    {
        QTest::addColumn<bool>("fee");
        QTest::addColumn<bool>("committed");
        QTest::newRow("fee, stored") << true << true;
        QTest::newRow("fee, not stored") << true << false;
        QTest::newRow("deposit, stored") << false << true;
        QTest::newRow("deposit, not stored") << false << false;
    }
    void businessAfterAnUnknownOutcome()
    {
        QFETCH(bool, fee);
        QFETCH(bool, committed);
        PdfReceipts receipts;
        PrinterCharge &printer = receipts.printer;
        const QStringList &pdfs = receipts.pdfs;
        std::unique_ptr<SeededSite> site(fee ? new FeeSite(QStringLiteral("lca")) : new SeededSite(QStringLiteral("lcb")));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        if (!fee)
            QVERIFY2(seedChargingSite(*site), qPrintable(site->error()));
        meterSummaryColumn = QStringLiteral("抄表分组");
        QWidget host;
        ClsMoneyFrm *frame = nullptr;
        FrmFeeCharge *feeFrame = nullptr;
        FrmDepositCharge *depositFrame = nullptr;
        if (fee)
            frame = feeFrame = new FrmFeeCharge(QStringLiteral("收费"), &printer, &host);
        else
            frame = depositFrame = new FrmDepositCharge(QStringLiteral("押收"), &printer, &host);
        frame->setWindowTitle(QStringLiteral("收费中心"));
        const QString code = fee ? QStringLiteral("1-1-0301") : QStringLiteral("A-1-101");
        // 办理: the property looked up, one month of 物业费 ticked, or a deposit of 500.
        auto open = [&](const QString &item) {
            frame->load(code, QString());
            if (fee) {
                QTableWidget *t = feeFrame->tableWgtFee;
                const int row = rowNamed(t, QStringLiteral("物业费"));
                t->item(row, FeeReceipt::ColName)->setCheckState(Qt::Checked);
                t->item(row, FeeReceipt::ColQuantity)->setData(Qt::EditRole, QStringLiteral("1.00"));
                return t->item(row, FeeReceipt::ColStart)->data(Qt::DisplayRole).toDate().toString(QStringLiteral("yyyy-MM-dd"));
            }
            depositFrame->chkBox->setChecked(true);
            depositFrame->cbxItemName->setCurrentText(item);
            depositFrame->sbxMoney->setValue(500);
            return item;
        };
        const QString stored = fee ? QStringLiteral("SELECT GROUP_CONCAT(CONCAT(m.流水号, ':', f.计费日期) ORDER BY m.流水号) "
                                                    "FROM money m JOIN feelist f ON f.收取日期 = m.收取日期 AND f.流水号 = m.流水号")
                                   : QStringLiteral("SELECT GROUP_CONCAT(CONCAT(m.流水号, ':', d.项目名称) ORDER BY m.流水号) "
                                                    "FROM money m JOIN deposit d ON d.收取日期 = m.收取日期 AND d.流水号收 = m.流水号");
        MsgBoxRecorder boxes;
        const QString first = open(QStringLiteral("装修押金"));
        QCOMPARE(first, fee ? QStringLiteral("2026-01-01") : QStringLiteral("装修押金"));
        {
            LostCommitAnswer lose(committed);
            lose.noServerAfterwards();
            QVERIFY(!frame->save());
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY2(boxes.last().text.contains(QStringLiteral("无法确定")) && boxes.last().text.contains(QStringLiteral("2603150001")),
                 qPrintable(boxes.last().text));
        QVERIFY(site->reopenDefault());

        // The server is back; the cashier opens the property again and saves the next business.
        boxes.clear();
        const QString next = open(QStringLiteral("钥匙押金"));
        QCOMPARE(next, fee ? (committed ? QStringLiteral("2026-02-01") : QStringLiteral("2026-01-01")) : QStringLiteral("钥匙押金"));
        QVERIFY2(frame->save(), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().icon, QMessageBox::Information);
        const QString told = boxes.last().text;
        const QString firstRow = fee ? QStringLiteral("1:2026-02-01") : QStringLiteral("1:装修押金");
        if (!committed) {
            // The one at hand is saved, and said so with its number; the earlier business is
            // named as not saved, by what it was (not by that number, which it had), with whether
            // it is still owed: not if the one at hand (its type, property and amount) took it.
            const QStringList lines = told.split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.first(), QStringLiteral("这次的业务已经保存，业务号2603150001。"));
            QVERIFY2(lines.last().contains(QStringLiteral("查明没有保存"))
                         && lines.last().contains(fee ? QStringLiteral("1-1-0301") : QStringLiteral("A-1-101"))
                         && lines.last().contains(QStringLiteral("这次收的如果就是它的钱，它已经收取，不要再次收取"))
                         && !lines.last().contains(QStringLiteral("2603150001")),
                     qPrintable(told));
            QCOMPARE(frame->shownNumber(), QStringLiteral("2603150001"));
            QCOMPARE(site->value(stored).toString(), fee ? firstRow : QStringLiteral("1:钥匙押金"));
            return;
        }
        // Stored: nothing more is saved in this press, and the frame shows the stored business.
        QVERIFY2(told.contains(QStringLiteral("已经保存")) && told.contains(QStringLiteral("这次的业务没有保存"))
                     && told.contains(QStringLiteral("2603150001")),
                 qPrintable(told));
        QCOMPARE(site->value(stored).toString(), firstRow);
        QCOMPARE(frame->shownNumber(), QStringLiteral("2603150001"));
        if (fee) {
            QTableWidget *t = feeFrame->tableWgtFee;
            const int row = rowNamed(t, QStringLiteral("物业费"));
            QCOMPARE(t->item(row, FeeReceipt::ColStart)->data(Qt::DisplayRole).toDate(), QDate(2026, 1, 1));
        } else {
            QCOMPARE(depositFrame->cbxItemName->currentText(), QStringLiteral("装修押金"));
        }
        // Its receipt prints: the stored business, under its number.
        frame->print(false);
        QCOMPARE(pdfs.size(), 1);
        QString error;
        const QString page = pdfPages(pdfs.first(), &error).join('\n');
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(page.contains(fee ? QStringLiteral("2026-01-01") : QStringLiteral("装修押金")), qPrintable(page));
        if (!fee)
            QVERIFY2(!page.contains(QStringLiteral("钥匙押金")), qPrintable(page));
        QVERIFY2(fee ? page.contains(QStringLiteral("2603150001")) : true, qPrintable(page));

        // Opened again, the business at hand saves under the next number.
        boxes.clear();
        QCOMPARE(open(QStringLiteral("钥匙押金")), fee ? QStringLiteral("2026-02-01") : QStringLiteral("钥匙押金"));
        QVERIFY2(frame->save(), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(frame->shownNumber(), QStringLiteral("2603150002"));
        QCOMPARE(site->value(stored).toString(),
                 firstRow + (fee ? QStringLiteral(",2:2026-03-01") : QStringLiteral(",2:钥匙押金")));
    }

    // A business whose COMMIT answer was lost, stored by the server, and deleted at another desk
    // before the desk looked it up: right after the save (the deletion lands before the look-up
    // reads), or at the next 保存 when the look-up after the save could not tell. Every frame
    // tells it as deleted, by whom and why, and shows no number over it (nothing of it to print);
    // the business stays open, and saved again it is stored anew.
    void deletedAfterTheLostAnswer_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("number");
        const char *frames[] = {"fee", "prepayment", "deposit taken", "deposit refund"};
        const char *numbers[] = {"2603150001", "2603150001", "2603150001", "2603150002"};
        for (int f = 0; f < 4; ++f)
            for (bool kept : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(frames[f], kept ? QStringLiteral("kept, deleted before the next 保存")
                                                                                    : QStringLiteral("deleted before the look-up"))))
                    << f << kept << numbers[f];
    }
    void deletedAfterTheLostAnswer()
    {
        QFETCH(int, frame);
        QFETCH(bool, kept);
        QFETCH(QString, number);
        const std::function<void(Desk &)> setups[] = {feeDesk, prepaymentDesk, takingDesk, refundDesk};
        TempWorkDir dir;
        Desk d;
        setups[frame](d);
        QVERIFY2(d.error.isEmpty() && d.frame, qPrintable(d.error));
        // Another desk, on a connection of its own.
        const QString otherDesk = QStringLiteral("other-desk");
        QSqlDatabase other = TestDb::openNamed(otherDesk, d.site->siteDb());
        const auto deleteAtTheOtherDesk = [&]() {
            return BusinessDeletion(other, lshDateFormat).remove(number.left(6), number.right(4), QStringLiteral("客户撤销"),
                                                                 QStringLiteral("李经理")).ok;
        };
        const QString liveRows = QStringLiteral("SELECT COUNT(*) FROM money WHERE 删除时间 IS NULL AND 业务类型 = '%1'")
                                     .arg(d.frame->modeName);
        const int liveBefore = d.site->value(liveRows).toInt();
        MsgBoxRecorder boxes;
        bool deleted = false;
        bool saved = true;
        {
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            if (kept)
                lose.noServerAfterwards();
            else
                BusinessWriter::lookupHook() = [&](int round, const QSqlDatabase &) {
                    if (round == 1 && !deleted)
                        deleted = deleteAtTheOtherDesk();
                };
            saved = d.frame->save();
            BusinessWriter::lookupHook() = nullptr;
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY(!saved);
        if (kept) {
            QVERIFY(d.site->reopenDefault());
            QVERIFY(deleteAtTheOtherDesk());
            boxes.clear();
            QVERIFY(!d.frame->save());
        } else {
            QVERIFY(deleted);
        }
        QCOMPARE(boxes.count(), 1);
        const QString told = boxes.last().text;
        QVERIFY2(told.contains(number) && told.contains(QStringLiteral("已被李经理于")) && told.contains(QStringLiteral("客户撤销"))
                     && !told.contains(QStringLiteral("查明已经保存（")),
                 qPrintable(told));
        QCOMPARE(d.frame->shownNumber(), QString());
        QCOMPARE(d.site->value(liveRows).toInt(), liveBefore);
        // Saved again: a new business.
        boxes.clear();
        QVERIFY2(d.frame->save(), qPrintable(boxes.texts().join('\n')));
        QVERIFY(!d.frame->shownNumber().isEmpty() && d.frame->shownNumber() != number);
        QCOMPARE(d.site->value(liveRows).toInt(), liveBefore + 1);
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(otherDesk);
    }

    // The centre shows a deposit refund it saved; the refund is deleted in the cash journal
    // (another window, another desk): 打印 says so and prints no voucher of it.
    void centrePrintsNothingOfADeletedBusiness()
    {
        Desk d;
        refundDesk(d);
        QVERIFY2(d.error.isEmpty() && d.frame, qPrintable(d.error));
        PdfReceipts receipts;
        MsgBoxRecorder boxes;
        WgtMoneyCenter centre(QStringLiteral("收费中心"), nullptr);
        delete centre.printer;
        centre.printer = new PrinterCharge(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        centre.printer->setPrinterName(QStringLiteral("Receipt"));
        centre.radioDepositOut->setChecked(true);
        centre.lineRealCode->setText(QStringLiteral("A-1-101"));
        centre.pbAdd->click();
        QCOMPARE(centre.status, 1);
        centre.pbSave->click();
        QCOMPARE(centre.status, 0);
        const QString number = centre.currentFrame->shownNumber();
        QCOMPARE(number, QStringLiteral("2603150002"));
        centre.pbPrint->click();
        QCOMPARE(receipts.pdfs.size(), 1);

        const BusinessDeletion::Outcome out = BusinessDeletion(QSqlDatabase::database(), lshDateFormat)
                                                  .remove(number.left(6), number.right(4), QStringLiteral("错误收取"),
                                                          QStringLiteral("李经理"));
        QVERIFY2(out.ok, qPrintable(out.message));
        boxes.clear();
        centre.pbPrint->click();
        QCOMPARE(receipts.pdfs.size(), 1);
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(number) && boxes.last().text.contains(QStringLiteral("删除"))
                     && boxes.last().text.contains(QStringLiteral("李经理")),
                 qPrintable(boxes.last().text));
    }

    // The look-up of a deletion whose COMMIT answer was lost reads the money row and the detail
    // rows together, and when its session is lost in the middle of that it reads all of it again:
    // a session ended while it waits to read the fee rows (another session holds the table) does
    // not leave the deletion unknown.
    void deletionLookUpReadsAgainWhole()
    {
        Desk d;
        feeDesk(d);
        QVERIFY2(d.error.isEmpty() && d.frame, qPrintable(d.error));
        QVERIFY(d.frame->save());
        const QString number = d.frame->shownNumber();
        const QString siteDb = d.site->siteDb();
        std::thread ender;
        std::atomic<bool> locked{false}, ended{false};
        QString enderError;
        BusinessWriter::lookupHook() = [&](int round, const QSqlDatabase &db) {
            if (round != 1)
                return;
            QSqlQuery id(db);
            QVERIFY(id.exec(QStringLiteral("SELECT CONNECTION_ID()")) && id.next());
            const qlonglong session = id.value(0).toLongLong();
            // Another session holds the fee rows' table; once the look-up waits for it, the
            // look-up's session ends, and then the table is free again.
            ender = std::thread([&locked, &ended, &enderError, session, siteDb]() {
                {
                    QSqlDatabase other = TestDb::openNamed(QStringLiteral("ender"), siteDb);
                    QSqlQuery q(other);
                    locked = q.exec(QStringLiteral("LOCK TABLES `feelist` WRITE"));
                    bool waiting = false;
                    for (int i = 0; i < 500 && locked && !waiting; ++i) {
                        QSqlQuery state(other);
                        waiting = state.exec(QStringLiteral("SELECT STATE FROM information_schema.PROCESSLIST WHERE ID = %1")
                                                 .arg(session))
                                  && state.next() && state.value(0).toString().contains(QLatin1String("metadata lock"));
                        if (!waiting)
                            QThread::msleep(10);
                    }
                    if (!waiting || !q.exec(QStringLiteral("KILL CONNECTION %1").arg(session)))
                        enderError = QStringLiteral("the look-up never waited for the fee rows");
                    q.exec(QStringLiteral("UNLOCK TABLES"));
                    ended = true;
                }
                QSqlDatabase::removeDatabase(QStringLiteral("ender"));
            });
            for (int i = 0; i < 500 && !locked && !ended; ++i)
                QThread::msleep(10);
        };
        BusinessDeletion::Outcome out;
        {
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            out = BusinessDeletion(QSqlDatabase::database(), lshDateFormat)
                      .remove(number.left(6), number.right(4), QStringLiteral("错误收取"), curUser);
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        BusinessWriter::lookupHook() = nullptr;
        if (ender.joinable())
            ender.join();
        QVERIFY2(ended && enderError.isEmpty(), qPrintable(enderError));
        QVERIFY(out.tx.outcomeUnknown);
        QVERIFY2(out.ok && out.message.isEmpty(), qPrintable(out.message));
        QCOMPARE(d.site->value(d.stored).toInt(), 1);
    }

    // Deleting a business whose COMMIT answer is lost: the deletion is looked up on a new
    // session by the business's money row (marked by this user for this reason) and its detail
    // rows (undone). The server committed: deleted. Rolled back: not deleted, nothing changed,
    // and it can be deleted again. No server to look: the outcome is not known, and the message
    // says what to look for.
    void deletion_data() { frames_data(); }
    void deletion()
    {
        QFETCH(int, frame);
        QFETCH(int, lost);
        QFETCH(QString, number);
        const std::function<void(Desk &)> setups[] = {feeDesk, prepaymentDesk, takingDesk, refundDesk};
        Desk d;
        setups[frame](d);
        QVERIFY2(d.error.isEmpty() && d.frame, qPrintable(d.error));
        QVERIFY(d.frame->save());
        QCOMPARE(d.frame->shownNumber(), number);
        // The business's money row and its detail rows.
        QCOMPARE(d.site->value(d.stored).toInt(), 2);
        const QString mark = QStringLiteral("SELECT CONCAT_WS('|', 删除时间 IS NOT NULL, 删除人, 删除原因) FROM money "
                                            "WHERE 收取日期 = '2026-03-15' AND 流水号 = %1").arg(number.right(4).toInt());
        const Lost way = Lost(lost);
        BusinessDeletion::Outcome out;
        {
            LostCommitAnswer lose(way == Lost::RolledBack ? LostCommitAnswer::Server::RolledBack
                                                          : LostCommitAnswer::Server::Committed);
            if (way == Lost::Unreachable)
                lose.noServerAfterwards();
            out = BusinessDeletion(QSqlDatabase::database(), lshDateFormat)
                      .remove(number.left(6), number.right(4), QStringLiteral("错误收取"), curUser);
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY(out.tx.outcomeUnknown);
        QVERIFY2(!out.message.contains(txUnknownOutcomeMessage()), qPrintable(out.message));
        QVERIFY(d.site->reopenDefault());
        switch (way) {
        case Lost::Committed:
            QVERIFY2(out.ok && out.message.isEmpty(), qPrintable(out.message));
            QCOMPARE(d.site->value(mark).toString(), QStringLiteral("1|%1|错误收取").arg(curUser));
            QCOMPARE(d.site->value(d.stored).toInt(), 1);
            break;
        case Lost::RolledBack: {
            QVERIFY(!out.ok);
            QCOMPARE(out.message, QStringLiteral("删除时与服务器的连接断开，重新连接后查明：№%1号业务没有删除，数据没有改变，"
                                                 "可以重新删除。").arg(number));
            QCOMPARE(d.site->value(mark).toString(), QStringLiteral("0"));
            QCOMPARE(d.site->value(d.stored).toInt(), 2);
            const BusinessDeletion::Outcome again = BusinessDeletion(QSqlDatabase::database(), lshDateFormat)
                                                        .remove(number.left(6), number.right(4), QStringLiteral("错误收取"), curUser);
            QVERIFY2(again.ok, qPrintable(again.message));
            QCOMPARE(d.site->value(d.stored).toInt(), 1);
            break;
        }
        case Lost::Unreachable:
            QVERIFY(!out.ok);
            QVERIFY2(out.message.startsWith(QStringLiteral("删除时与服务器的连接断开，无法确定№%1号业务是否已经删除：重新连接服务器失败。")
                                                .arg(number)),
                     qPrintable(out.message));
            QVERIFY2(!out.message.contains(QStringLiteral("没有改变")), qPrintable(out.message));
            QCOMPARE(d.site->value(d.stored).toInt(), 1);
            break;
        }
    }
};

VARNEK_TEST_MAIN(TestLostCommit)
#include "tst_lostcommit.moc"
