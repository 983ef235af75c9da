// Deposits on the real server: taking (item list, look-up, checks, the three rows, reprint),
// refunding (list filters, the amount from the row, exactly once also from two desks at the same
// moment and from a stale list), the interplay with business deletion, and the refund's reprint.
#include "chargingseed.h"
#include "killpoint.h"
#include "testdb.h"
#include "testenv.h"
#include "../printing/pdftext.h"

#include "charging/businessdeletion.h"
#include "charging/depositbusiness.h"
#include "charging/frmdepositcharge.h"
#include "charging/frmdepositout.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/money.h"
#include "printing/printercharge.h"
#include "printing/printseam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQueryModel>
#include <QTableView>
#include <QThread>

namespace {

// Renders each entry as "text=data", so one string comparison checks both the item name and the
// amount stored with it, e.g. "钥匙押金=100.00".
QStringList items(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i) + "=" + c->itemData(i).toString();
    return out;
}

// Reads column 0 of every row in model order, so the comparisons that use it also check the order
// in which the refund frame lists the codes.
QStringList listedCodes(const FrmDepositOut &f)
{
    QStringList out;
    for (int r = 0; r < f.depositModel->rowCount(); ++r)
        out << f.depositModel->index(r, 0).data().toString();
    return out;
}

// Writes a deposit row straight into the site, without either frame. The customer name is "客"
// followed by the code. Returns whatever site.insert reports.
bool insertDeposit(SiteFixture &site, const QString &date, int serial, const QString &item, int cents,
                   const QString &code, const QString &refundDate = QString(), int refundSerial = 0)
{
    SiteFixture::Row row{{"收取日期", date}, {"流水号收", serial}, {"项目名称", item}, {"押金金额", cents},
                         {"房产编号", code}, {"客户姓名", "客" + code}};
    // The refund date and refund serial are added only when a refund date is given. With the
    // defaults the row is left unrefunded, so the refund list counts it as held.
    if (!refundDate.isEmpty()) {
        row << qMakePair(QStringLiteral("退还日期"), QVariant(refundDate));
        row << qMakePair(QStringLiteral("流水号退"), QVariant(refundSerial));
    }
    return site.insert("deposit", row);
}

} // namespace

// Each test starts from a new seeded site made in init and deleted in cleanup. The globals that
// tests change (number format, print redirect, wait hook) are set again around every test. curUser
// is not reset there, so takingReprint restores it itself.
class TestDeposit : public QObject
{
    Q_OBJECT

    SeededSite *site = nullptr;

    // Takes a deposit through the frame; returns its site number ("" when not saved).
    QString take(const QString &code, const QString &item, int yuan, const QString &customer = QString())
    {
        // The window title is what the log's module column shows in takingWritesThreeRows
        // ("收费中心"), so the helper sets it to match.
        FrmDepositCharge f(QStringLiteral("押收"), nullptr, nullptr);
        f.setWindowTitle(QStringLiteral("收费中心"));
        f.load(code, QString());
        // Checking the box makes the item combo editable (see emptyItemList and itemList). That
        // lets setCurrentText enter an item that is not in the list.
        f.chkBox->setChecked(true);
        f.cbxItemName->setCurrentText(item);
        f.sbxMoney->setValue(yuan);
        if (!customer.isEmpty())
            f.lineCust->setText(customer);
        // The shown number exists only after a successful save, so an empty string tells the
        // caller that nothing was written.
        return f.save() ? f.shownNumber() : QString();
    }

private slots:
    void init()
    {
        // A fresh site per test, with the "dp" prefix. Seeding must succeed, or every later
        // comparison against seeded customers such as 户101 would fail.
        site = new SeededSite(QStringLiteral("dp"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        QVERIFY2(seedChargingSite(*site), qPrintable(site->error()));
        // Daily form by default: date 260315 plus a four-digit serial gives 2603150001. The
        // data-driven tests change this, so it is set again here and in cleanup.
        lshDateFormat = QStringLiteral("yyMMdd");
        ClsMoneyFrm::liveWait() = nullptr;
        // The printed receipt checks "联系电话：0571-1。", which comes from this value.
        sitePhone = QStringLiteral("0571-1");
    }
    void cleanup()
    {
        // Deleting the site before the next init keeps one seeded site per test.
        delete site;
        site = nullptr;
        lshDateFormat = QStringLiteral("yyMMdd");
        // Printing tests redirect output to a PDF; clearing the redirect keeps it from reaching
        // later tests.
        PrintSeam::setRedirect({});
    }

    // ---- taking ----

    void emptyItemList()
    {
        // With no deposits on the site the item list is empty. The frame then starts in typed-item
        // mode, with the box checked and the combo editable. The amount starts at 1 yuan, capped
        // at Deposit::maxYuan.
        FrmDepositCharge f(QStringLiteral("押收"), nullptr, nullptr);
        QCOMPARE(f.cbxItemName->count(), 0);
        QVERIFY(f.chkBox->isChecked());
        QVERIFY(f.cbxItemName->isEditable());
        QCOMPARE(f.sbxMoney->value(), 1);
        QCOMPARE(f.sbxMoney->maximum(), Deposit::maxYuan);
    }

    // Every deposit on the latest date of its item, newest first; an item typed and confirmed
    // with Enter is saved and offered by the next frame with its amount.
    void itemList()
    {
        // 装修押金 has three rows, but only the two on its latest date (2026-03-10: 500 and 600 yuan)
        // are offered; the 300-yuan row from 03-01 is dropped. 钥匙押金 has one row, so three entries
        // are expected.
        QVERIFY(insertDeposit(*site, "2026-03-01", 1, "装修押金", 30000, "A-1-101"));
        QVERIFY(insertDeposit(*site, "2026-03-10", 1, "装修押金", 50000, "A-1-101"));
        QVERIFY(insertDeposit(*site, "2026-03-10", 2, "装修押金", 60000, "A-1-102"));
        QVERIFY(insertDeposit(*site, "2026-03-05", 1, "钥匙押金", 10000, "A-2-201"));
        {
            FrmDepositCharge f(QStringLiteral("押收"), nullptr, nullptr);
            QStringList got = items(f.cbxItemName);
            QCOMPARE(got.size(), 3);
            QCOMPARE(got.last(), QStringLiteral("钥匙押金=100.00"));
            // The two same-date entries are sorted before comparing, so this check does not depend
            // on their relative order.
            got.removeLast();
            got.sort();
            QCOMPARE(got, (QStringList{"装修押金=500.00", "装修押金=600.00"}));
            // A non-empty list switches the frame to picking mode: box unchecked, combo not
            // editable.
            QVERIFY(!f.chkBox->isChecked() && !f.cbxItemName->isEditable());
            // The amount follows the selected entry's data. 500 yuan × 100 must equal the cents
            // parsed from the "500.00" text.
            QCOMPARE(f.sbxMoney->value() * 100, int(yuanTextToCents(f.cbxItemName->itemData(0).toString())));
            // Index 2 is 钥匙押金, so the amount becomes 100 yuan.
            f.cbxItemName->setCurrentIndex(2);
            QCOMPARE(f.sbxMoney->value(), 100);

            // The spy catches the amount the frame reports to the centre. After loading a
            // property, the last report is 10000 cents, which is the 100 yuan of the selected
            // item.
            QSignalSpy receivable(&f, &ClsMoneyFrm::signalSumFee);
            f.load(QStringLiteral("A-1-102"), QString());
            QCOMPARE(receivable.last().at(0).toLongLong(), 10000);
            f.chkBox->setChecked(true);
            f.cbxItemName->lineEdit()->setText(QStringLiteral("门禁卡押金"));
            // Confirming a typed item with Return adds it to the combo (3 → 4 entries), makes it
            // current and resets the amount to 1.
            QTest::keyClick(f.cbxItemName->lineEdit(), Qt::Key_Return);
            QCOMPARE(f.cbxItemName->count(), 4);
            QCOMPARE(f.cbxItemName->currentText(), QStringLiteral("门禁卡押金"));
            QCOMPARE(f.sbxMoney->value(), 1);
            f.sbxMoney->setValue(80);
            // The save happens inside the scope, so this frame is destroyed before the next one
            // reads the item list.
            QVERIFY(f.save());
        }
        // The saved 门禁卡押金 is now the newest deposit, so a fresh frame offers it first, with the 80
        // yuan it was saved with.
        FrmDepositCharge next(QStringLiteral("押收"), nullptr, nullptr);
        QCOMPARE(next.cbxItemName->itemText(0), QStringLiteral("门禁卡押金"));
        QCOMPARE(next.sbxMoney->value(), 80);
    }

    // The three rows of a taking, the number shown, the receipt printed from it.
    void takingWritesThreeRows()
    {
        // The temporary directory holds the PDF; the recorder captures message boxes instead of
        // showing them.
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        FrmDepositCharge f(QStringLiteral("押收"), nullptr, nullptr);
        f.setWindowTitle(QStringLiteral("收费中心"));
        // Loading a seeded property fills the customer and telephone. The collector is the current
        // user. The number label holds only its prefix until a save.
        f.load(QStringLiteral("A-1-101"), QString());
        QCOMPARE(f.lineCust->text(), QStringLiteral("户101"));
        QCOMPARE(f.lineTel->text(), QStringLiteral("13800000000"));
        QCOMPARE(f.lineSQR->text(), curUser);
        QCOMPARE(f.labLSH->text(), QStringLiteral("№："));
        f.cbxItemName->setCurrentText(QStringLiteral("装修押金"));
        f.sbxMoney->setValue(500);
        f.lineBZ->setText(QStringLiteral("三月装修"));
        QVERIFY(f.save());
        QCOMPARE(boxes.count(), 0);
        // The shown number is date 260315 plus serial 0001.
        QCOMPARE(f.labLSH->text(), QStringLiteral("№：2603150001"));
        // A taking writes three rows. The money row holds 50000 cents for 500 yuan, type 押收, with
        // a null deletion time. The deposit row has null refund columns. The log row records the
        // module, number, customer, item and amount.
        QCOMPARE(site->rows("SELECT 收取日期, 流水号, 金额, 业务类型, 房产编号, 收取人, 删除时间 FROM money"),
                 QStringList{"2026-03-15|1|50000|押收|A-1-101|测试员|<null>"});
        QCOMPARE(site->rows("SELECT * FROM deposit"),
                 QStringList{"2026-03-15|1|装修押金|50000|A-1-101|户101|13800000000|三月装修|<null>|<null>"});
        QCOMPARE(site->rows("SELECT 用户, 模块, 描述 FROM log"),
                 QStringList{"测试员|收费中心|收取№2603150001，A-1-101户101装修押金500元"});

        const QString pdf = dir.filePath("receipt.pdf");
        // Every print request is sent to the same PDF file; the lambda ignores the name it is
        // asked about.
        PrintSeam::setRedirect([pdf](const QString &) { return pdf; });
        PrinterCharge printer(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        printer.setPrinterName(QStringLiteral("Receipt"));
        // The printer is attached after the save, so the receipt is printed from the number that
        // save produced.
        f.printer = &printer;
        f.print(false);
        QString error;
        const QStringList pages = pdfPages(pdf, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(pages.size(), 1);
        // Each fragment must appear on the single page: print date, number, customer, code, item,
        // amount in figures and in capitals (伍佰元整 for 500), the site phone and the operator.
        for (const char *part : {"打印：2026年3月15日", "№：2603150001", "户101", "A-1-101", "装修押金", "￥500.00元", "伍佰元整",
                                    "联系电话：0571-1。", "经办人:测试员"})
            QVERIFY2(pages.first().contains(QString::fromUtf8(part)), part);
    }

    // The reference: looked up as typed (an inner space included) and saved without spaces;
    // spaces only refused; an unknown one warns, clears name and telephone and saves once a
    // name is typed; an empty code keeps the item and the amount.
    void reference()
    {
        MsgBoxRecorder boxes;
        FrmDepositCharge f(QStringLiteral("押收"), nullptr, nullptr);
        f.cbxItemName->setCurrentText(QStringLiteral("装修押金"));
        f.sbxMoney->setValue(300);
        f.load(QStringLiteral("A-1-101"), QString());
        // The code is looked up exactly as typed, so the inner space makes it unknown. The frame
        // warns once under "提醒" and clears the name and telephone. The item and amount entered
        // earlier stay.
        f.load(QStringLiteral("A-1-1 01"), QString());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("提醒"));
        QCOMPARE(boxes.last().text, QStringLiteral("请注意，该房产编号不存在！"));
        QVERIFY(f.lineCust->text().isEmpty() && f.lineTel->text().isEmpty());
        // Without a customer name the save is refused with "客户姓名空".
        QVERIFY(!f.save());
        QCOMPARE(boxes.last().text, QStringLiteral("  客户姓名空！"));
        f.lineCust->setText(QStringLiteral("户101"));
        QVERIFY(f.save());
        // Both the money and the deposit row hold the code without its space, even though the
        // lookup used it as typed.
        QCOMPARE(site->rows("SELECT m.房产编号, d.房产编号 FROM money m JOIN deposit d ON d.流水号收 = m.流水号"),
                 QStringList{"A-1-101|A-1-101"});

        // A code of spaces only is treated as empty. The save is refused under "提示", not under the
        // unknown-code warning.
        f.load(QStringLiteral("   "), QString());
        f.lineCust->setText(QStringLiteral("某人"));
        QVERIFY(!f.save());
        QCOMPARE(boxes.last().title, QStringLiteral("提示"));
        QCOMPARE(boxes.last().text, QStringLiteral("  房产编号空！"));

        // An empty code clears the customer but keeps the item and the amount, as the next checks
        // show.
        f.load(QString(), QString());
        QVERIFY(f.lineCust->text().isEmpty());
        QCOMPARE(f.cbxItemName->currentText(), QStringLiteral("装修押金"));
        QCOMPARE(f.sbxMoney->value(), 300);

        // X-9 is unknown but can still be saved once a name is typed. First an empty item is
        // refused, and the money count stays at the single earlier save.
        f.load(QStringLiteral("X-9"), QString());
        f.lineCust->setText(QStringLiteral("外来户"));
        f.cbxItemName->setCurrentText(QString());
        QVERIFY(!f.save());
        QCOMPARE(boxes.last().text, QStringLiteral("  项目名称为空！"));
        QCOMPARE(site->value("SELECT COUNT(*) FROM money").toInt(), 1);
        f.cbxItemName->setCurrentText(QStringLiteral("钥匙押金"));
        QVERIFY(f.save());
        QCOMPARE(site->value("SELECT COUNT(*) FROM deposit WHERE 房产编号 = 'X-9'").toInt(), 1);
    }

    // The largest amount the columns hold is saved in full; the field refuses one more.
    void largestAmount()
    {
        FrmDepositCharge f(QStringLiteral("押收"), nullptr, nullptr);
        f.load(QStringLiteral("A-1-101"), QString());
        f.cbxItemName->setCurrentText(QStringLiteral("大额押金"));
        // 21474836 yuan × 100 = 2147483600 cents, just under 2147483647. One more yuan would need
        // 2147483700 cents, which the columns cannot hold.
        f.sbxMoney->setValue(21474836);
        QVERIFY(f.save());
        QCOMPARE(site->rows("SELECT m.金额, d.押金金额 FROM money m JOIN deposit d ON d.流水号收 = m.流水号"),
                 QStringList{"2147483600|2147483600"});
        f.sbxMoney->clear();
        // Typing one yuan over the limit cannot raise the value above the maximum, and setValue
        // clamps it back to 21474836.
        QTest::keyClicks(f.sbxMoney, QStringLiteral("21474837"));
        f.sbxMoney->interpretText();
        QVERIFY(f.sbxMoney->value() <= 21474836);
        f.sbxMoney->setValue(21474837);
        QCOMPARE(f.sbxMoney->value(), 21474836);
    }

    // A save the server refuses: rolled back, no number shown, and printing is refused.
    void failedSaveRefusesPrint()
    {
        MsgBoxRecorder boxes;
        // A deposit with date 2026-03-15 and serial 1 already exists, so the new taking's deposit
        // row collides and the server refuses the whole save.
        QVERIFY(insertDeposit(*site, "2026-03-15", 1, "占位", 100, "Z"));   // the serial's row is taken
        // The snapshot covers all three tables, so the comparison below proves the money and log
        // rows were rolled back too.
        const QStringList before = site->snapshot("money") + site->snapshot("deposit") + site->snapshot("log");
        FrmDepositCharge f(QStringLiteral("押收"), nullptr, nullptr);
        f.load(QStringLiteral("A-1-101"), QString());
        f.cbxItemName->setCurrentText(QStringLiteral("装修押金"));
        QVERIFY(!f.save());
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(f.labLSH->text(), QStringLiteral("№："));
        QCOMPARE(site->snapshot("money") + site->snapshot("deposit") + site->snapshot("log"), before);
        boxes.clear();
        f.print(false);
        // With no number shown, printing is refused with a message and nothing is printed.
        QCOMPARE(boxes.texts(), QStringList{"业务号空，不能打印"});
    }

    // A reprint restores every field and shows the site's number form; an unknown number
    // changes nothing.
    void takingReprint_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        // The daily form prefixes yyMMdd (260315); the monthly form prefixes yyyyMM (202603). Both
        // end in serial 0001.
        QTest::newRow("daily") << "yyMMdd" << "2603150001";
        QTest::newRow("monthly") << "yyyyMM" << "2026030001";
    }
    void takingReprint()
    {
        QFETCH(QString, format);
        QFETCH(QString, shown);
        lshDateFormat = format;
        FrmDepositCharge f(QStringLiteral("押收"), nullptr, nullptr);
        f.load(QStringLiteral("A-1-101"), QString());
        f.cbxItemName->setCurrentText(QStringLiteral("装修押金"));
        f.sbxMoney->setValue(500);
        f.lineTel->setText(QStringLiteral("139"));
        f.lineBZ->setText(QStringLiteral("备注一"));
        QVERIFY(f.save());
        QCOMPARE(f.shownNumber(), shown);

        // The user is switched before the reload to show that the reprint restores the stored
        // collector, not the current user. It is switched back before the comparisons.
        curUser = QStringLiteral("另一人");
        FrmDepositCharge r(QStringLiteral("押收"), nullptr, nullptr);
        QString unknown = QStringLiteral("2603150009");
        // An unknown number returns false and leaves the label at its bare prefix.
        QVERIFY(!r.loadByBusinessNo(unknown));
        QCOMPARE(r.labLSH->text(), QStringLiteral("№："));
        // The number is passed as a variable because the load rewrites it into the site's form. In
        // the monthly case, "2603150001" comes back as "2026030001", which is why it is compared
        // with shown.
        QString number = QStringLiteral("2603150001");
        QVERIFY(r.loadByBusinessNo(number));
        curUser = QStringLiteral("测试员");
        QCOMPARE(number, shown);
        QCOMPARE(r.labLSH->text(), QStringLiteral("№：") + shown);
        QCOMPARE(r.cbxItemName->currentText(), QStringLiteral("装修押金"));
        QCOMPARE(r.sbxMoney->value(), 500);
        QCOMPARE(r.lineFCBH->text(), QStringLiteral("A-1-101"));
        QCOMPARE(r.lineCust->text(), QStringLiteral("户101"));
        QCOMPARE(r.lineTel->text(), QStringLiteral("139"));
        QCOMPARE(r.lineBZ->text(), QStringLiteral("备注一"));
        QCOMPARE(r.lineSQR->text(), QStringLiteral("测试员"));
    }

    // ---- refund ----

    // Filters and pattern: neither box lists nothing; "A-1" also lists; an
    // unchanged pattern runs no query.
    void refundList()
    {
        // A-1 and A-10 are held, A-11 is refunded and B-1 is held. The pattern "A-1" matches all
        // three A codes and never B-1.
        QVERIFY(insertDeposit(*site, "2026-03-01", 1, "装修押金", 50000, "A-1"));
        QVERIFY(insertDeposit(*site, "2026-03-01", 2, "装修押金", 50000, "A-10"));
        QVERIFY(insertDeposit(*site, "2026-03-01", 3, "装修押金", 50000, "A-11", "2026-03-02", 1));
        QVERIFY(insertDeposit(*site, "2026-03-01", 4, "装修押金", 50000, "B-1"));
        FrmDepositOut f(QStringLiteral("押退"), nullptr, nullptr);
        // Before any load the list is empty.
        QCOMPARE(f.depositModel->rowCount(), 0);
        f.load(QStringLiteral("A-1"), QString());
        // By default only held deposits are listed. The first row fills the taking number, date
        // 260301 plus serial 0001, and the amount of 50000 cents as 500.00.
        QCOMPARE(listedCodes(f), (QStringList{"A-1", "A-10"}));
        QCOMPARE(f.lineLSHS->text(), QStringLiteral("2603010001"));
        QCOMPARE(f.lineMoney->text(), QStringLiteral("500.00"));

        struct Case { bool held, refunded; QStringList codes; };
        // Neither box lists nothing; both boxes list every match; refunded only gives A-11; held
        // only gives A-1 and A-10.
        for (const Case &c : {Case{false, false, {}}, Case{true, true, {"A-1", "A-10", "A-11"}},
                              Case{false, true, {"A-11"}}, Case{true, false, {"A-1", "A-10"}}}) {
            f.chbHeld->setChecked(c.held);
            f.chbRefunded->setChecked(c.refunded);
            QCOMPARE(listedCodes(f), c.codes);
        }
        // A refunded deposit shows 0.00 and reports 0 to the centre.
        f.chbRefunded->setChecked(true);
        QSignalSpy receivable(&f, &ClsMoneyFrm::signalSumFee);
        // With both boxes checked the list is A-1, A-10, A-11, so row 2 is the refunded A-11. It
        // shows 0.00 and reports 0 cents.
        f.tableView->selectRow(2);
        QCOMPARE(f.lineFCBH->text(), QStringLiteral("A-11"));
        QCOMPARE(f.lineMoney->text(), QStringLiteral("0.00"));
        QCOMPARE(receivable.last().at(0).toLongLong(), 0);

        // browseCount counts list queries. Return on an unchanged pattern must leave it as it was.
        const int runs = f.browseCount;
        QTest::keyClick(f.lineModel, Qt::Key_Return);   // unchanged: no query
        QCOMPARE(f.browseCount, runs);
        f.lineModel->selectAll();
        QTest::keyClicks(f.lineModel, QStringLiteral("B"));
        QTest::keyClick(f.lineModel, Qt::Key_Return);
        QCOMPARE(f.browseCount, runs + 1);
        QCOMPARE(listedCodes(f), QStringList{"B-1"});
        // The pattern is not read as a regular expression. "((" simply matches nothing, and
        // viewing gives an empty list rather than an error.
        f.lineModel->setText(QStringLiteral("(("));   // no regular expression: an empty list
        f.pbView->click();
        QCOMPARE(f.depositModel->rowCount(), 0);
    }

    // The frames' own queries after a lost connection (the taking frame's reference look-up,
    // the refund frame's list): a new session first, the reconnect told once each.
    void queriesAfterLostConnection()
    {
        QVERIFY(insertDeposit(*site, "2026-03-01", 1, "装修押金", 50000, "A-1"));
        MsgBoxRecorder boxes;
        // The notifier collects every connection check, and once expects exactly one Reconnected
        // per frame query.
        QList<DbSession::Check> told;
        DbSession::notifier() = [&told](DbSession::Check c) { told << c; };
        const QList<DbSession::Check> once{DbSession::Check::Reconnected};
        QString error;

        FrmDepositCharge taking(QStringLiteral("押收"), nullptr, nullptr);
        taking.load(QStringLiteral("A-1-101"), QString());
        const QString customer = taking.lineCust->text();
        QVERIFY(!customer.isEmpty());
        // Clearing the code before killing the session means the retyped code is a real change, so
        // editingFinished repeats the lookup.
        taking.load(QString(), QString());
        told.clear();
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        taking.lineFCBH->setText(QStringLiteral("A-1-101"));
        taking.lineFCBH->setModified(true);
        emit taking.lineFCBH->editingFinished();
        // The lookup after the killed session still returns the same customer, so the frame's
        // query ran on a new session.
        QCOMPARE(taking.lineCust->text(), customer);
        QCOMPARE(told, once);

        told.clear();
        FrmDepositOut refund(QStringLiteral("押退"), nullptr, nullptr);
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        // Toggling the box twice forces at least one list query, whatever state the box started
        // in.
        refund.chbHeld->setChecked(!refund.chbHeld->isChecked());
        refund.chbHeld->setChecked(true);
        QCOMPARE(listedCodes(refund), QStringList{"A-1"});
        QCOMPARE(told, once);
        DbSession::notifier() = nullptr;
        // The reconnect goes only to the notifier; no message box is shown.
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join('\n')));
    }

    // Refunding 500 yuan: money −50000, only that deposit's refund columns filled, the log row;
    // a second refund from the same (stale) list is refused and writes nothing.
    void refundOnce()
    {
        MsgBoxRecorder boxes;
        // Two takings on 2026-03-15 get serials 1 and 2.
        QCOMPARE(take("A-1-101", "装修押金", 500), QStringLiteral("2603150001"));
        QCOMPARE(take("A-1-102", "装修押金", 500), QStringLiteral("2603150002"));
        FrmDepositOut f(QStringLiteral("押退"), nullptr, nullptr);
        f.setWindowTitle(QStringLiteral("收费中心"));
        f.load(QStringLiteral("A-1-101"), QString());
        QCOMPARE(f.lineLSHS->text(), QStringLiteral("2603150001"));
        // A list amount that no longer matches the row does not decide what is paid out.
        QVERIFY(site->exec("UPDATE deposit SET 押金金额 = 45000 WHERE 流水号收 = 1"));
        QVERIFY(f.save());
        QCOMPARE(f.labLSH->text(), QStringLiteral("№：2603150003"));
        QCOMPARE(f.lineMoney->text(), QStringLiteral("450.00"));
        QCOMPARE(site->rows("SELECT 流水号, 金额, 业务类型, 房产编号, 收取人 FROM money WHERE 业务类型 = '押退'"),
                 QStringList{"3|-45000|押退|A-1-101|测试员"});
        // Only deposit 1 gets a refund date and serial 3; deposit 2 keeps null refund columns.
        QCOMPARE(site->rows("SELECT 流水号收, 退还日期, 流水号退 FROM deposit ORDER BY 流水号收"),
                 (QStringList{"1|2026-03-15|3", "2|<null>|<null>"}));
        QCOMPARE(site->rows("SELECT 模块, 描述 FROM log WHERE 描述 LIKE '№%'"),
                 QStringList{"收费中心|№2603150003，退还№2603150001-户101-A-1-101-装修押金450.00元"});

        const QStringList before = site->snapshot("money") + site->snapshot("deposit") + site->snapshot("log");
        boxes.clear();
        // The same frame still holds the stale selection. The second save is refused with one
        // message naming the refund date and number 2603150003, nothing is written and the label
        // is cleared.
        QVERIFY(!f.save());
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(QStringLiteral("已于2026-03-15退还")) && boxes.last().text.contains("2603150003"),
                 qPrintable(boxes.last().text));
        QCOMPARE(site->snapshot("money") + site->snapshot("deposit") + site->snapshot("log"), before);
        QCOMPARE(f.labLSH->text(), QStringLiteral("№："));

        // A deposit whose taking was deleted meanwhile.
        f.load(QStringLiteral("A-1-102"), QString());
        // The taking 260315/0002 is deleted after the frame loaded it, so the refund save finds no
        // row.
        QVERIFY(BusinessDeletion(QSqlDatabase::database(), lshDateFormat).remove("260315", "0002", "错误收取", "甲").ok);
        QVERIFY(!f.save());
        QCOMPARE(boxes.last().text, QStringLiteral("没有找到该笔,可能刚刚删除!"));
    }

    // Two desks refund one deposit at the same moment, each on its own connection: exactly one
    // refund is written and the deposit carries the winner's number.
    void twoDesksRefundOnce()
    {
        QCOMPARE(take("A-1-101", "装修押金", 500), QStringLiteral("2603150001"));
        const QString dbName = site->siteDb();
        struct Outcome { bool ok = false; int serial = 0; QString message; };
        Outcome results[2];
        QSemaphore ready, go;
        QList<QThread *> desks;
        for (int i = 0; i < 2; ++i) {
            // Each desk opens its own named connection to the site database. ready tells the main
            // thread it is connected; go holds both desks so their refunds start together.
            desks << QThread::create([&, i] {
                const QString name = QStringLiteral("desk%1").arg(i);
                {
                    QSqlDatabase db = TestDb::openNamed(name, dbName);
                    ready.release();
                    go.acquire();
                    Deposit::Refund refund;
                    refund.takingNumber = QStringLiteral("2603150001");
                    refund.cashier = QStringLiteral("收银%1").arg(i);
                    refund.module = QStringLiteral("收费中心");
                    BusinessWriter writer(db);
                    // The refund goes straight through Deposit::saveRefund with a fixed date and
                    // the daily form, without a frame.
                    const BusinessResult r = Deposit::saveRefund(writer, QDate(2026, 3, 15), QStringLiteral("yyMMdd"), refund);
                    results[i] = Outcome{r.ok, r.number.serial, r.message};
                    // The connection is closed and its handle leaves the scope before
                    // removeDatabase, because Qt warns when a connection is removed while a handle
                    // to it still exists.
                    db.close();
                }
                QSqlDatabase::removeDatabase(name);
            });
            desks.last()->start();
        }
        // Both desks must be connected before either is released, otherwise the two refunds would
        // not overlap.
        ready.acquire(2);
        go.release(2);
        for (QThread *t : desks) {
            // Each desk gets up to 60 seconds; a hung desk fails the test instead of blocking it.
            QVERIFY(t->wait(60000));
            delete t;
        }
        // Exactly one desk may succeed. The loser's message must say the deposit cannot be
        // refunded again and name the winner's number in the site's form.
        QCOMPARE(int(results[0].ok) + int(results[1].ok), 1);
        const Outcome &winner = results[0].ok ? results[0] : results[1];
        const Outcome &loser = results[0].ok ? results[1] : results[0];
        QVERIFY2(loser.message.contains(QStringLiteral("不能再次退还")), qPrintable(loser.message));
        QVERIFY(loser.message.contains(BusinessNumber::siteNumber(QDate(2026, 3, 15), winner.serial, "yyMMdd")));
        // One 押退 row and one negative amount, and the deposit carries the winner's serial.
        QCOMPARE(site->value("SELECT COUNT(*) FROM money WHERE 业务类型 = '押退'").toInt(), 1);
        QCOMPARE(site->value("SELECT COUNT(*) FROM money WHERE 金额 < 0").toInt(), 1);
        QCOMPARE(site->rows("SELECT 退还日期, 流水号退 FROM deposit"),
                 QStringList{QStringLiteral("2026-03-15|%1").arg(winner.serial)});
        QCOMPARE(site->rows("SELECT 流水号 FROM money WHERE 业务类型 = '押退'"), QStringList{QString::number(winner.serial)});
    }

    // With deletion: a refunded deposit's taking cannot be deleted; deleting the refund makes it
    // held again; then it can be refunded anew, or its taking deleted.
    void deletionInterplay()
    {
        QCOMPARE(take("A-1-101", "装修押金", 500), QStringLiteral("2603150001"));
        BusinessDeletion deletion(QSqlDatabase::database(), lshDateFormat);
        FrmDepositOut f(QStringLiteral("押退"), nullptr, nullptr);
        f.load(QStringLiteral("A-1-101"), QString());
        QVERIFY(f.save());
        QCOMPARE(f.shownNumber(), QStringLiteral("2603150002"));
        // While its refund exists, the taking 0001 cannot be deleted. Deleting the refund 0002
        // clears the deposit's refund columns, so it is held again.
        QVERIFY(!deletion.remove("260315", "0001", "错误收取", "甲").ok);
        QVERIFY(deletion.remove("260315", "0002", "错误收取", "甲").ok);
        QCOMPARE(site->rows("SELECT 退还日期, 流水号退 FROM deposit"), QStringList{"<null>|<null>"});

        f.load(QStringLiteral("A-1-101"), QString());
        QCOMPARE(f.lineMoney->text(), QStringLiteral("500.00"));
        // Refunding anew takes the next serial, 3; the deleted 2 is not reused.
        QVERIFY(f.save());
        QCOMPARE(f.shownNumber(), QStringLiteral("2603150003"));
        QCOMPARE(site->rows("SELECT 退还日期, 流水号退 FROM deposit"), QStringList{"2026-03-15|3"});
        QVERIFY(deletion.remove("260315", "0003", "客户撤销", "甲").ok);
        // Once refund 3 is deleted, the taking can be deleted, and its deposit row goes with it.
        const BusinessDeletion::Outcome out = deletion.remove("260315", "0001", "错误收取", "甲");
        QVERIFY2(out.ok, qPrintable(out.message));
        QCOMPARE(site->value("SELECT COUNT(*) FROM deposit").toInt(), 0);
    }

    // The refund's reprint names the taking number; its label ends in "补"; printed to PDF.
    void refundReprint_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("label");
        // The label uses the site's number form and ends in 补: 260315 or 202603, then 0002.
        QTest::newRow("daily") << "yyMMdd" << "№：2603150002补";
        QTest::newRow("monthly") << "yyyyMM" << "№：2026030002补";
    }
    void refundReprint()
    {
        QFETCH(QString, format);
        QFETCH(QString, label);
        lshDateFormat = format;
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QVERIFY(!take("A-1-101", "装修押金", 500).isEmpty());
        {
            FrmDepositOut f(QStringLiteral("押退"), nullptr, nullptr);
            f.load(QStringLiteral("A-1-101"), QString());
            QVERIFY(f.save());
        }
        const QString pdf = dir.filePath("refund.pdf");
        PrintSeam::setRedirect([pdf](const QString &) { return pdf; });
        PrinterCharge printer(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        printer.setPrinterName(QStringLiteral("Receipt"));
        FrmDepositOut r(QStringLiteral("押退"), &printer, nullptr);
        // 2603150001 is the taking, not a refund, so the refund frame refuses to load it, and the
        // print that follows is refused.
        QString none = QStringLiteral("2603150001");   // the taking, not a refund
        QVERIFY(!r.loadByBusinessNo(none));
        r.print(true);
        QCOMPARE(boxes.texts(), QStringList{"业务号空，不能打印"});
        QString number = QStringLiteral("2603150002");
        // The refund number loads. The frame shows the taking number, the amount and the item
        // name.
        QVERIFY(r.loadByBusinessNo(number));
        QCOMPARE(r.labLSH->text(), label);
        QCOMPARE(r.lineLSHS->text(), QStringLiteral("2603150001"));
        QCOMPARE(r.lineMoney->text(), QStringLiteral("500.00"));
        QCOMPARE(r.lineDepoName->text(), QStringLiteral("装修押金"));
        r.print(true);
        QString error;
        const QStringList pages = pdfPages(pdf, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(pages.size(), 1);
        // The page must carry the taking number, the reprint label, the amount in capitals, and
        // the operator and date that were printed.
        for (const QString &part : {QStringLiteral("业务号№：2603150001"), label, QStringLiteral("伍佰元整"),
                                    QStringLiteral("打印:测试员"), QStringLiteral("打印:2026年3月15日")})
            QVERIFY2(pages.first().contains(part), qPrintable(part + "\n" + pages.first()));
    }
};

VARNEK_TEST_MAIN(TestDeposit)
#include "tst_deposit.moc"
