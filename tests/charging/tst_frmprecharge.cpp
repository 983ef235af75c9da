// The prepayment frame on the real server, driven through its item table as the cashier does:
// what a property's load shows, ticking the electricity row and a meter group, the distribution
// of a received amount, the save, the receipt printed to PDF (twice: one total row) and the
// reprint of the saved business.
#include "testenv.h"
#include "seededsite.h"
#include "killpoint.h"
#include "../printing/pdftext.h"

#include "charging/frmprecharge.h"
#include "charging/wgtmoneycenter.h"
#include "foundation/appstate.h"
#include "foundation/installsettings.h"
#include "printing/printercharge.h"
#include "printing/printseam.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace tst_frmprecharge {
using namespace PreCharge;

namespace {

QString cellText(QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t->item(row, column);
    if (!item)
        return QString();
    const QVariant v = item->data(Qt::DisplayRole);
    return v.type() == QVariant::Date ? v.toDate().toString(Qt::ISODate) : v.toString();
}

bool cellEditable(QTableWidget *t, int row, int column)
{
    return t->item(row, column) && (t->item(row, column)->flags() & Qt::ItemIsEditable);
}

bool checked(QTableWidget *t, int row)
{
    return t->item(row, PreCharge::ColName)->checkState() == Qt::Checked;
}

void tickRow(QTableWidget *t, int row, bool on)
{
    t->item(row, PreCharge::ColName)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// name|起止|数量|小计|原存|收款|新存|备注 of every row
QStringList rowSummary(QTableWidget *t)
{
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r)
        rows << QStringList{cellText(t, r, PreCharge::ColName), cellText(t, r, ColRange), cellText(t, r, PreCharge::ColQuantity),
                            cellText(t, r, ColSubtotal), cellText(t, r, ColOpening), cellText(t, r, ColPaid),
                            cellText(t, r, ColBalance), cellText(t, r, PreCharge::ColRemark)}
                    .join('|');
    return rows;
}

// Electricity and water (in this order) paid from prepayments, the household fee tied to electricity, the
// base usage 50; readings of 1-1-0301: electricity 30 (below the base), water at 3.5 on 01-31
// and 02-28 and at 4.0 on 02-15, with surcharges named 污水费.
bool prepare(SeededSite &site)
{
    auto reading = [&](const QString &meter, const char *date, int shown, int usage, const char *rate, int cents,
                       int extra) {
        return site.insert("meterbalance", {{"房产编号", Seed::flatWithMeters}, {"仪表名称", meter}, {"安装位置", ""},
                                            {"抄表日期", date}, {"表显数字", shown}, {"用量", usage}, {"费率", rate},
                                            {"附加费率", "0.500"}, {"费用金额", cents},
                                            {"附加金额", extra ? QVariant(extra) : QVariant()}, {"抄表方式", "抄表"}});
    };
    return site.exec("UPDATE feetype SET 收取方式 = '预存扣费', 顺序 = 2 WHERE 费用名称 = '电费'")
           && site.exec("UPDATE feetype SET 顺序 = 3 WHERE 费用名称 = '水费'")
           && site.exec("UPDATE feetype SET 收取方式 = '预存捆绑' WHERE 费用名称 = '垃圾费'")
           && site.exec("UPDATE feetype SET 附加费名 = '污水费' WHERE 费用名称 = '水费'")
           && site.setVariable(QStringLiteral("是否入驻的基础用电量"), QStringLiteral("50"))
           && !(meterSummaryColumn = QStringLiteral("抄表分组")).isEmpty()
           && reading(Seed::powerMeter, "2026-02-28", 2030, 30, "0.600", 1800, 0)
           && reading(Seed::waterMeter, "2026-01-31", 110, 10, "3.500", 3500, 500)
           && reading(Seed::waterMeter, "2026-02-28", 120, 10, "3.500", 3500, 500)
           && reading(Seed::waterMeter, "2026-02-15", 115, 5, "4.000", 2000, 250);
}

// The centre's prepayment frame with 1-1-0301 loaded, its water account ticked (the electricity
// row stays unticked) and 500 typed as the received amount, which locks it. Null when the centre
// has no prepayment frame.
FrmPreCharge *waterPrepayment(WgtMoneyCenter &c)
{
    c.radioPrecharge->setChecked(true);
    auto *frame = qobject_cast<FrmPreCharge *>(c.currentFrame);
    if (!frame)
        return nullptr;
    c.lineRealCode->setText(Seed::flatWithMeters);
    QMetaObject::invokeMethod(&c, "lineRealCodeEditFinished");
    c.pbAdd->click();
    tickRow(frame->tableWgtFee, 2, true);
    c.lineSQJE->setText(QStringLiteral("500"));
    c.lineSQJE->setModified(true);
    QMetaObject::invokeMethod(&c, "lineSQJEEditFinished");
    return frame;
}

} // namespace

class TestFrmPreCharge : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ClsMoneyFrm::liveWait() = nullptr;
        receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
        extraFeePrintMode = QStringLiteral("主附同行");
        lshDateFormat = QStringLiteral("yyMMdd");
        meterSummaryColumn = QStringLiteral("抄表分组");
        meterMonthDay = 20;
    }

    void chargeSaveReceiptAndReprint()
    {
        SeededSite site(QStringLiteral("pfs"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(prepare(site), qPrintable(site.error()));
        TempWorkDir dir;
        QStringList pdfs;
        PrintSeam::setRedirect([&](const QString &) {
            pdfs << dir.filePath(QStringLiteral("receipt%1.pdf").arg(pdfs.size() + 1));
            return pdfs.last();
        });
        PrinterCharge printer(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        printer.setPrinterName(QStringLiteral("Receipt"));
        MsgBoxRecorder boxes;
        QWidget host;
        auto *frame = new FrmPreCharge(QStringLiteral("预存"), &printer, &host);
        frame->setWindowTitle(QStringLiteral("收费中心"));
        QVERIFY(frame->findChild<QLabel *>(QStringLiteral("labNote"))->text().contains(QStringLiteral("5、捆绑电费")));
        QSignalSpy sumFee(frame, &ClsMoneyFrm::signalSumFee);
        QSignalSpy lineMoney(frame, &ClsMoneyFrm::signalWriteLineMoney);
        frame->load(Seed::flatWithMeters, QString());
        QTableWidget *t = frame->tableWgtFee;

        // The tied fee above the electricity row, never charged: a month before the working date.
        QCOMPARE(rowSummary(t), (QStringList{
                                 QStringLiteral("垃圾费|2026-02-15|1.00|0|0|0|0|"),
                                 QStringLiteral("电费|2000-2030|30|18.00|0|0|0|202602"),
                                 QStringLiteral("水费|100-120|20|80.00|50.00|0|0|202601-02"),
                                 QStringLiteral("水费|110-115|5|22.50|0|0|0|202601")}));
        QCOMPARE(frame->electricRow, 1);
        QVERIFY(!(t->item(0, PreCharge::ColName)->flags() & Qt::ItemIsEnabled));
        QVERIFY(cellEditable(t, 0, ColRange));
        QVERIFY(!cellEditable(t, 0, PreCharge::ColQuantity));
        QCOMPARE(t->rowSpan(2, ColPaid), 2);
        QCOMPARE(boxes.count(), 0);

        // The electricity row ticks the tied fee: one period below the base usage is free;
        // two periods cost their price and the amount paid may be typed.
        tickRow(t, 1, true);
        QVERIFY(checked(t, 0));
        QCOMPARE(cellText(t, 0, ColSubtotal), QStringLiteral("0.00"));
        QVERIFY(cellEditable(t, 0, PreCharge::ColQuantity));
        QVERIFY(!cellEditable(t, 0, ColPaid));
        t->item(0, PreCharge::ColQuantity)->setData(Qt::EditRole, QStringLiteral("2"));
        QCOMPARE(cellText(t, 0, ColSubtotal), QStringLiteral("20.00"));
        QVERIFY(cellEditable(t, 0, ColPaid));
        QCOMPARE(cellText(t, 1, ColBalance), QStringLiteral("-18.00"));

        // The lower water row ticks the first; unticking it leaves the first in the balance.
        tickRow(t, 3, true);
        QVERIFY(checked(t, 2) && checked(t, 3));
        QCOMPARE(cellText(t, 2, ColBalance), QStringLiteral("-52.50"));
        tickRow(t, 3, false);
        QVERIFY(checked(t, 2) && !checked(t, 3));
        QCOMPARE(cellText(t, 2, ColBalance), QStringLiteral("-30.00"));
        QCOMPARE(sumFee.last().at(0).toLongLong(), qint64(2000 + 1800 + 8000));
        QCOMPARE(frame->sumFee, qint64(11800));
        QVERIFY(lineMoney.count() > 0);

        // 300 received: the tied fee, water filled to zero, the rest on electricity.
        QVERIFY(QMetaObject::invokeMethod(frame, "slotAssignCharge", Q_ARG(qint64, 30000)));
        QCOMPARE(cellText(t, 2, ColPaid), QStringLiteral("30.00"));
        QCOMPARE(cellText(t, 1, ColPaid), QStringLiteral("250.00"));
        QCOMPARE(cellText(t, 1, ColBalance), QStringLiteral("232.00"));
        QCOMPARE(frame->sumMoney, qint64(30000));

        QVERIFY(frame->save());
        QCOMPARE(frame->labLSH->text(), QStringLiteral("№：2603150001"));
        QCOMPARE(site.rows("SELECT 金额 FROM money WHERE 收取日期 = '2026-03-15'"), QStringList{QStringLiteral("30000")});
        QCOMPARE(site.rows("SELECT 费用名称, 费用金额, IFNULL(优惠金额, 'null'), 计费日期, 数量 FROM feelist"),
                 QStringList{QStringLiteral("垃圾费|2000|null|2026-04-15|2")});
        QCOMPARE(site.rows("SELECT 费用名称, 收取金额, 扣费金额, 余额 FROM precharge WHERE 流水号 = 1 ORDER BY 费用名称"),
                 (QStringList{QStringLiteral("水费|3000|8000|0"), QStringLiteral("电费|25000|1800|23200")}));
        QCOMPARE(site.rows("SELECT CAST(费率 AS CHAR), IFNULL(流水号, 'open') FROM meterbalance WHERE 抄表方式 = '抄表' "
                           "AND 房产编号 = '1-1-0301' ORDER BY 仪表名称, 抄表日期"),
                 (QStringList{QStringLiteral("3.500|1"), QStringLiteral("4.000|open"), QStringLiteral("3.500|1"),
                              QStringLiteral("0.600|1")}));
        QCOMPARE(site.rows("SELECT 模块, 描述 FROM log WHERE 描述 LIKE '预存%'"),
                 QStringList{QStringLiteral("收费中心|预存1-1-0301,№2603150001,收取300.00元,扣费98.00元")});

        // The receipt, printed twice: one total row, the received amount in capitals.
        frame->print(false);
        frame->print(false);
        QCOMPARE(pdfs.size(), 2);
        int totals = 0;
        for (int r = 0; r < t->rowCount(); ++r)
            totals += cellText(t, r, PreCharge::ColName) == QStringLiteral("合  计");
        QCOMPARE(totals, 1);
        QString error;
        QString page = pdfPages(pdfs.first(), &error).join('\n');
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const char *part : {"叁佰元整", "№：2603150001", "202601-02", "250.00", "附加"})
            QVERIFY2(page.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + page));

        // Reprint on a site that numbers by the month, surcharges on lines of their own.
        lshDateFormat = QStringLiteral("yyyyMM");
        extraFeePrintMode = QStringLiteral("主附分行");
        auto *reprint = new FrmPreCharge(QStringLiteral("预存"), &printer, &host);
        QString number = QStringLiteral("2603150001");
        QVERIFY(reprint->loadByBusinessNo(number));
        QCOMPARE(reprint->labLSH->text(), QStringLiteral("№：2026030001"));
        QCOMPARE(reprint->sumMoney, qint64(30000));
        QCOMPARE(rowSummary(reprint->tableWgtFee),
                 (QStringList{QStringLiteral("垃圾费|2026-02-15|2|20.00|0|20.00|0|"),
                              QStringLiteral("电费|2000-2030|30|18.00|0.00|250.00|232.00|202602"),
                              QStringLiteral("水费|100-120|20|80.00|50.00|30.00|0.00|202601-02")}));
        reprint->print(true);
        QCOMPARE(pdfs.size(), 3);
        page = pdfPages(pdfs.at(2), &error).join('\n');
        for (const char *part : {"补打", "污水费", "10.00", "叁佰元整"})
            QVERIFY2(page.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + page));

        // A fee business's number is not a prepayment.
        QString fee = QStringLiteral("2603010001");
        QVERIFY(!reprint->loadByBusinessNo(fee));
        QCOMPARE(boxes.last().text, QStringLiteral("当前流水号为收费，不是预存，不能用预存读取！"));
        QString none = QStringLiteral("2603150099");
        QVERIFY(!reprint->loadByBusinessNo(none));
        QCOMPARE(boxes.last().text, QStringLiteral("没有找到№：2603150099号业务！"));
    }

    // The frame keeps the tied fee's latest business as it loaded it: a fee business for the
    // same months saved at another desk meanwhile refuses the prepayment, naming the fee and that
    // business; loaded again, the tied fee starts where that business ended.
    void tiedFeeChargedMeanwhile()
    {
        SeededSite site(QStringLiteral("pft"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(prepare(site), qPrintable(site.error()));
        TempWorkDir dir;
        PrinterCharge printer(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        MsgBoxRecorder boxes;
        QWidget host;
        auto *frame = new FrmPreCharge(QStringLiteral("预存"), &printer, &host);
        frame->load(Seed::flatWithMeters, QString());
        QTableWidget *t = frame->tableWgtFee;
        QCOMPARE(cellText(t, 0, PreCharge::ColName), QStringLiteral("垃圾费"));
        tickRow(t, 1, true);
        t->item(0, PreCharge::ColQuantity)->setData(Qt::EditRole, QStringLiteral("2"));
        QVERIFY(QMetaObject::invokeMethod(frame, "slotAssignCharge", Q_ARG(qint64, 30000)));
        // the fee desk charges two months of it from the same start
        QVERIFY(site.insert("money", {{"收取日期", "2026-03-14"}, {"流水号", 7}, {"金额", 2000}, {"业务类型", "收费"},
                                      {"房产编号", Seed::flatWithMeters}, {"收取人", "乙"}}));
        QVERIFY(site.insert("feelist", {{"房产编号", Seed::flatWithMeters}, {"费用名称", "垃圾费"}, {"费用金额", 2000},
                                        {"收取日期", "2026-03-14"}, {"流水号", 7}, {"计费日期", "2026-04-15"}, {"数量", "2.00"}}));
        QVERIFY(!frame->save());
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text,
                 QStringLiteral("“垃圾费”在读取之后已由№2603140007号业务收取。本次业务没有保存，请重新读取该房产后再办理。"));
        QCOMPARE(frame->labLSH->text(), QStringLiteral("№："));
        QCOMPARE(site.value("SELECT COUNT(*) FROM money WHERE 收取日期 = '2026-03-15'").toInt(), 0);

        frame->load(Seed::flatWithMeters, QString());
        QCOMPARE(cellText(t, 0, ColRange), QStringLiteral("2026-04-15"));
        QVERIFY(!cellEditable(t, 0, ColRange));
        tickRow(t, 1, true);
        t->item(0, PreCharge::ColQuantity)->setData(Qt::EditRole, QStringLiteral("2"));
        QVERIFY(QMetaObject::invokeMethod(frame, "slotAssignCharge", Q_ARG(qint64, 30000)));
        QVERIFY2(frame->save(), qPrintable(boxes.last().text));
        QCOMPARE(site.rows("SELECT 计费日期, 数量 FROM feelist WHERE 收取日期 = '2026-03-15'"),
                 QStringList{QStringLiteral("2026-06-15|2")});
    }

    // Received money that the rows do not take is refused, nothing written.
    void refusesMoneyThatGoesNowhere()
    {
        SeededSite site(QStringLiteral("pfr"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(prepare(site), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QWidget host;
        QCheckBox lock;
        auto *frame = new FrmPreCharge(QStringLiteral("预存"), nullptr, &host);
        frame->chbLock = &lock;
        frame->load(Seed::flatWithMeters, QString());
        QTableWidget *t = frame->tableWgtFee;
        tickRow(t, 2, true);   // water only; the electricity row stays unticked
        QVERIFY(QMetaObject::invokeMethod(frame, "slotAssignCharge", Q_ARG(qint64, 50000)));
        QVERIFY(!frame->save());
        QVERIFY2(boxes.last().text.contains(QStringLiteral("不一致")), qPrintable(boxes.last().text));
        QCOMPARE(site.value("SELECT COUNT(*) FROM money WHERE 收取日期 = '2026-03-15'").toInt(), 0);

        // With the lock on, a typed water amount moves the difference onto electricity.
        lock.setChecked(true);
        tickRow(t, 1, true);
        QVERIFY(QMetaObject::invokeMethod(frame, "slotAssignCharge", Q_ARG(qint64, 50000)));
        t->item(2, ColPaid)->setData(Qt::EditRole, QStringLiteral("120"));
        QCOMPARE(cellText(t, 1, ColPaid), QStringLiteral("380.00"));
        QCOMPARE(frame->sumMoney, qint64(50000));
        QVERIFY2(frame->save(), qPrintable(boxes.last().text));
        QCOMPARE(site.rows("SELECT 费用名称, 收取金额 FROM precharge WHERE 收取日期 = '2026-03-15' ORDER BY 费用名称"),
                 (QStringList{QStringLiteral("水费|12000"), QStringLiteral("电费|38000")}));
    }

    // A typed 收款 that is no amount (a comma that is no thousands separator, a unit) is refused
    // by name and the cell shows its amount again: never taken as 0, never as another amount.
    void paidThatIsNoAmountRefused()
    {
        SeededSite site(QStringLiteral("pfp"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(prepare(site), qPrintable(site.error()));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        FrmPreCharge *frame = waterPrepayment(c);
        QVERIFY(frame);
        QTableWidget *t = frame->tableWgtFee;
        const QString name = cellText(t, 2, PreCharge::ColName);
        t->item(2, ColPaid)->setData(Qt::EditRole, QStringLiteral("120"));
        QCOMPARE(boxes.count(), 0);
        const QStringList shown = rowSummary(t);
        const qint64 received = frame->sumMoney;
        const QString none = QStringLiteral("不是金额");
        for (const QPair<QString, QString> &refused :
             {qMakePair(QStringLiteral("0,5"), none), qMakePair(QStringLiteral("12,0"), none),
              qMakePair(QStringLiteral("50元"), none), qMakePair(QStringLiteral("120.005"), QStringLiteral("多于两位小数（金额只到分）"))}) {
            const QString &typed = refused.first;
            t->item(2, ColPaid)->setData(Qt::EditRole, typed);
            QCOMPARE(boxes.last().text, QStringLiteral("“%1”的收款“%2”%3，请重新输入。").arg(name, typed, refused.second));
            QCOMPARE(rowSummary(t), shown);
            QCOMPARE(frame->sumMoney, received);
            QCOMPARE(t->currentRow(), 2);
            QCOMPARE(t->currentColumn(), int(ColPaid));
        }
        QCOMPARE(boxes.count(), 4);
        t->item(2, ColPaid)->setData(Qt::EditRole, QStringLiteral("1,20"));
        QCOMPARE(cellText(t, 2, ColPaid), QStringLiteral("120"));
        t->item(2, ColPaid)->setData(Qt::EditRole, QStringLiteral("130"));
        QCOMPARE(boxes.count(), 5);
        QVERIFY(rowSummary(t) != shown);
    }

    // With the received amount locked and no row that can take the difference, the amount the
    // cashier locked stays in the centre and the save is refused saying which amount to change;
    // once the rows add up to it, it saves.
    void lockedAmountIsNeverReplaced()
    {
        SeededSite site(QStringLiteral("pfl"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(prepare(site), qPrintable(site.error()));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        FrmPreCharge *frame = waterPrepayment(c);
        QVERIFY(frame);
        QTableWidget *t = frame->tableWgtFee;
        QVERIFY(c.chbLock->isChecked());
        t->item(2, ColPaid)->setData(Qt::EditRole, QStringLiteral("590"));
        QCOMPARE(cellText(t, 2, ColPaid), QStringLiteral("590"));
        QCOMPARE(frame->sumMoney, qint64(50000));
        QCOMPARE(c.lineSQJE->text(), QStringLiteral("500"));
        const QStringList before = site.snapshot("money") + site.snapshot("precharge") + site.snapshot("meterbalance");
        c.pbSave->click();
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text, QStringLiteral("收取金额已锁定为500.00元，但各行收款合计590.00元，没有可以承接差额的行。"
                                                   "请把各行的收款改为合计500.00元，或者取消“锁定收取金额”后把收取金额改为590.00元，再保存。"));
        QCOMPARE(site.snapshot("money") + site.snapshot("precharge") + site.snapshot("meterbalance"), before);
        QVERIFY(!c.pbAdd->isEnabled());   // the business stays open
        t->item(2, ColPaid)->setData(Qt::EditRole, QStringLiteral("500"));
        c.pbSave->click();
        QCOMPARE(frame->labLSH->text(), QStringLiteral("№：2603150001"));
        QCOMPARE(site.rows("SELECT 金额 FROM money WHERE 收取日期 = '2026-03-15'"), QStringList{QStringLiteral("50000")});
        QCOMPARE(site.rows("SELECT 费用名称, 收取金额 FROM precharge WHERE 收取日期 = '2026-03-15'"),
                 QStringList{QStringLiteral("水费|50000")});
    }

    // The session went after the load and no new one can be opened: the save is refused with the
    // connection's message, not as a wrong meter grouping setting, and nothing is written.
    void saveWithNoServerLeft()
    {
        SeededSite site(QStringLiteral("pfn"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(prepare(site), qPrintable(site.error()));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        FrmPreCharge *frame = waterPrepayment(c);
        QVERIFY(frame);
        frame->tableWgtFee->item(2, ColPaid)->setData(Qt::EditRole, QStringLiteral("500"));
        QCOMPARE(frame->sumMoney, qint64(50000));
        const QStringList before = site.snapshot("money") + site.snapshot("precharge") + site.snapshot("meterbalance");
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        const int port = db.port();
        db.setPort(1);
        const bool saved = frame->save();
        db.setPort(port);
        QVERIFY(!saved);
        QVERIFY2(!boxes.texts().join('\n').contains(QStringLiteral("收据仪表汇总方式")), qPrintable(boxes.texts().join('\n')));
        QVERIFY2(boxes.texts().join('\n').contains(QStringLiteral("连接")), qPrintable(boxes.texts().join('\n')));
        QVERIFY(site.reopenDefault());
        QCOMPARE(site.snapshot("money") + site.snapshot("precharge") + site.snapshot("meterbalance"), before);
    }

    // A partly ticked water group above the electricity account: each amount in its own cell of
    // its own receipt line.
    void partlyTickedGroupOnTheReceipt()
    {
        SeededSite site(QStringLiteral("pfp"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(prepare(site), qPrintable(site.error()));
        QVERIFY(site.exec("UPDATE feetype SET 顺序 = 1 WHERE 费用名称 = '水费'"));
        QVERIFY(site.exec("UPDATE feetype SET 收取方式 = NULL WHERE 费用名称 = '垃圾费'"));
        TempWorkDir dir;
        QStringList pdfs;
        PrintSeam::setRedirect([&](const QString &) {
            pdfs << dir.filePath(QStringLiteral("receipt%1.pdf").arg(pdfs.size() + 1));
            return pdfs.last();
        });
        PrinterCharge printer(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        printer.setPrinterName(QStringLiteral("Receipt"));
        MsgBoxRecorder boxes;
        QWidget host;
        auto *frame = new FrmPreCharge(QStringLiteral("预存"), &printer, &host);
        frame->load(Seed::flatWithMeters, QString());
        QTableWidget *t = frame->tableWgtFee;
        QCOMPARE(cellText(t, 0, PreCharge::ColName), QStringLiteral("水费"));
        QCOMPARE(frame->electricRow, 2);
        tickRow(t, 0, true);
        tickRow(t, 1, false);
        tickRow(t, 2, true);
        QCheckBox lock;
        lock.setChecked(true);
        frame->chbLock = &lock;
        // an account above the electricity row is not filled by the distribution: typed
        QVERIFY(QMetaObject::invokeMethod(frame, "slotAssignCharge", Q_ARG(qint64, 20000)));
        QCOMPARE(cellText(t, 2, ColPaid), QStringLiteral("200.00"));
        t->item(0, ColPaid)->setData(Qt::EditRole, QStringLiteral("30.00"));
        QCOMPARE(cellText(t, 2, ColPaid), QStringLiteral("170.00"));
        QVERIFY2(frame->save(), qPrintable(boxes.last().text));
        frame->print(false);
        QCOMPARE(pdfs.size(), 1);
        QString error;
        const QStringList lines = pdfPages(pdfs.first(), &error).join('\n').split('\n');
        QVERIFY2(error.isEmpty(), qPrintable(error));
        auto line = [&](const QString &start) {
            for (const QString &l : lines)
                if (l.trimmed().startsWith(start))
                    return l.simplified();
            return QString();
        };
        QCOMPARE(line(QStringLiteral("水费")), QStringLiteral("水费 100-120 20 3.5 70.00 10.00 80.00 30.00 0.00 202601-02"));
        QCOMPARE(line(QStringLiteral("电费")), QStringLiteral("电费 2000-2030 30 0.6 18.00 0.00 18.00 170.00 152.00 202602"));
        QVERIFY(line(QStringLiteral("合")).contains(QStringLiteral("贰佰元整")));
    }

    // An account without open readings is topped up through its placeholder row and reprinted
    // with 原存, 收款 and 新存 only.
    void topUpOnlyAccount()
    {
        SeededSite site(QStringLiteral("pft"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(prepare(site), qPrintable(site.error()));
        MsgBoxRecorder boxes;
        QWidget host;
        auto *frame = new FrmPreCharge(QStringLiteral("预存"), nullptr, &host);
        frame->load(Seed::shop, QString());
        QTableWidget *t = frame->tableWgtFee;
        QCOMPARE(rowSummary(t), QStringList{QStringLiteral("电费||0|0|0|0|0|")});
        tickRow(t, 0, true);
        QVERIFY(QMetaObject::invokeMethod(frame, "slotAssignCharge", Q_ARG(qint64, 10000)));
        QVERIFY2(frame->save(), qPrintable(boxes.last().text));
        QCOMPARE(site.rows("SELECT 费用名称, 收取金额, 扣费金额, 余额 FROM precharge WHERE 房产编号 = 'A-01'"),
                 QStringList{QStringLiteral("电费|10000|0|10000")});
        auto *reprint = new FrmPreCharge(QStringLiteral("预存"), nullptr, &host);
        QString number = QStringLiteral("2603150001");
        QVERIFY(reprint->loadByBusinessNo(number));
        QCOMPARE(rowSummary(reprint->tableWgtFee), QStringList{QStringLiteral("电费||0|0|0.00|100.00|100.00|")});
    }

    // The site named by the installation setting: a wide remark column with the held deposit.
    void specialSiteShowsTheDeposit()
    {
        SeededSite site(QStringLiteral("pfd"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(prepare(site), qPrintable(site.error()));
        QVERIFY(site.exec("UPDATE feetype SET 附加费名 = '二次加压' WHERE 费用名称 = '水费'"));
        QVERIFY(site.insert("deposit", {{"收取日期", "2026-01-05"}, {"流水号收", 1}, {"项目名称", "二次加压"},
                                        {"押金金额", 20000}, {"房产编号", Seed::flatWithMeters}}));
        const InstallSettings saved = installSettings();
        for (const bool special : {false, true}) {
            InstallSettings settings = saved;
            settings.specialSiteSuffix = special ? site.siteDb().right(3) : QString();
            setInstallSettings(settings);
            QWidget host;
            auto *frame = new FrmPreCharge(QStringLiteral("预存"), nullptr, &host);
            frame->load(Seed::flatWithMeters, QString());
            QCOMPARE(frame->tableWgtFee->columnWidth(PreCharge::ColRemark), special ? 200 : 140);
            QCOMPARE(cellText(frame->tableWgtFee, 2, PreCharge::ColRemark),
                     special ? QStringLiteral("202601-02，押金:200.00") : QStringLiteral("202601-02"));
        }
        setInstallSettings(saved);
    }

    // In the charging centre: the frame's subtotal and received amount reach the centre's
    // fields, the typed received amount is spread, the lock holds it, and the save button saves.
    void inTheCentre()
    {
        SeededSite site(QStringLiteral("pfc"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QVERIFY2(prepare(site), qPrintable(site.error()));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        WgtMoneyCenter c(QStringLiteral("收费中心"), nullptr);
        c.resize(1100, 640);
        c.show();
        c.radioPrecharge->setChecked(true);
        auto *frame = qobject_cast<FrmPreCharge *>(c.currentFrame);
        QVERIFY(frame);
        QCOMPARE(frame->chbLock, c.chbLock);
        c.lineRealCode->setText(Seed::flatWithMeters);
        QMetaObject::invokeMethod(&c, "lineRealCodeEditFinished");
        c.pbAdd->click();
        QTableWidget *t = frame->tableWgtFee;
        QCOMPARE(t->rowCount(), 4);
        tickRow(t, 1, true);
        tickRow(t, 2, true);
        QCOMPARE(c.lineYSXJ->text(), QStringLiteral("120.50"));   // 0 + 18.00 + 80.00 + 22.50
        c.lineSQJE->setText(QStringLiteral("300"));
        c.lineSQJE->setModified(true);
        QMetaObject::invokeMethod(&c, "lineSQJEEditFinished");
        QVERIFY(c.chbLock->isChecked());
        QCOMPARE(cellText(t, 2, ColPaid), QStringLiteral("52.50"));
        QCOMPARE(cellText(t, 1, ColPaid), QStringLiteral("247.50"));
        // with the lock on a typed water amount moves the difference onto electricity
        t->item(2, ColPaid)->setData(Qt::EditRole, QStringLiteral("100"));
        QCOMPARE(cellText(t, 1, ColPaid), QStringLiteral("200.00"));
        QCOMPARE(c.lineSQJE->text(), QStringLiteral("300"));
        c.pbSave->click();
        QCOMPARE(frame->labLSH->text(), QStringLiteral("№：2603150001"));
        QCOMPARE(site.rows("SELECT 费用名称, 收取金额, 扣费金额 FROM precharge WHERE 收取日期 = '2026-03-15' ORDER BY 费用名称"),
                 (QStringList{QStringLiteral("水费|10000|10250"), QStringLiteral("电费|20000|1800")}));
        QCOMPARE(boxes.count(), 0);
    }
};

} // namespace tst_frmprecharge

VARNEK_TEST_MAIN(tst_frmprecharge::TestFrmPreCharge)
#include "tst_frmprecharge.moc"
