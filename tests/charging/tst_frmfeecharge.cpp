// The fee frame on the real server, driven through its item table as the cashier does: what a
// property's load shows (versions, starts, temporary ends, meter groups, meters without a
// group), the cell rules (selection refusals, amounts, activities, chaining), the save and what
// it checks again (another desk, the reading desk), the receipt printed to PDF and the reprint
// of a saved business.
#include "testenv.h"
#include "feesite.h"
#include "killpoint.h"
#include "pdfreceipts.h"
#include "../printing/pdftext.h"

#include "charging/businessdeletion.h"
#include "charging/frmfeecharge.h"
#include "foundation/appstate.h"
#include "printing/printercharge.h"
#include "printing/printseam.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>

namespace tst_frmfeecharge {
using namespace FeeReceipt;

namespace {

QString text(QTableWidget *t, int row, int column)
{
    const QTableWidgetItem *item = t->item(row, column);
    if (!item)
        return QString();
    const QVariant v = item->data(Qt::DisplayRole);
    return v.type() == QVariant::Date ? v.toDate().toString(Qt::ISODate) : v.toString();
}

int rowOf(QTableWidget *t, const QString &name, int nth = 0)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (text(t, r, ColName) == name && nth-- == 0)
            return r;
    return -1;
}

bool editable(QTableWidget *t, int row, int column)
{
    return t->item(row, column) && (t->item(row, column)->flags() & Qt::ItemIsEditable);
}

void select(QTableWidget *t, int row, bool on = true)
{
    t->item(row, ColName)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void type(QTableWidget *t, int row, int column, const QString &value)
{
    t->item(row, column)->setData(Qt::EditRole, value);
}

// name|起|止|数量|费用额 of every row
QStringList summary(QTableWidget *t)
{
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r)
        rows << QStringList{text(t, r, ColName), text(t, r, ColStart), text(t, r, ColEnd), text(t, r, ColQuantity),
                            text(t, r, ColAmount)}
                    .join('|');
    return rows;
}

} // namespace

class TestFrmFeeCharge : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ClsMoneyFrm::liveWait() = nullptr;
        receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
        extraFeePrintMode = QStringLiteral("主附同行");
        lshDateFormat = QStringLiteral("yyMMdd");
    }
    void cleanup() { PrintSeam::setRedirect({}); }

    void loadShowsWhatIsDue()
    {
        FeeSite site(QStringLiteral("ffl"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        meterSummaryColumn = QStringLiteral("抄表分组");
        MsgBoxRecorder boxes;
        QWidget host;
        auto *frame = new FrmFeeCharge(QStringLiteral("收费"), nullptr, &host);
        frame->load(QStringLiteral("1-1-0301"), QString());
        QTableWidget *t = frame->tableWgtFee;
        QCOMPARE(t->objectName(), QStringLiteral("twchargeMoney"));
        QCOMPARE(frame->labRealInfo->text(), QStringLiteral("业主：1-1-0301，张三，89.5㎡"));
        // Never charged: every periodic fee starts at 起费日期 2026-01-01; of 管理费 only the
        // version in force then. The temporary fee runs from the working date for 3 months.
        QCOMPARE(summary(t), QStringList({QStringLiteral("物业费|2026-01-01|||"),
                                          QStringLiteral("管理费|2026-01-01||12.00|"),
                                          QStringLiteral("管理费[调整]|2026-01-01||12.00|"),
                                          QStringLiteral("电费#A|2200|2250|50|175.00"),
                                          QStringLiteral("垃圾费|2026-01-01||1.00|"),
                                          QStringLiteral("电梯费|2026-01-01||1.00|"),
                                          QStringLiteral("装修管理费|2026-03-15|2026-06-15|3.00|")}));
        QVERIFY(editable(t, 0, ColStart));
        QCOMPARE(text(t, rowOf(t, "管理费"), ColVersionDate), QStringLiteral("2024-07-01"));
        const int meter = rowOf(t, "电费#A");
        QCOMPARE(text(t, meter, ColSurcharge), QStringLiteral("40.00"));
        QCOMPARE(text(t, meter, ColRemark), QStringLiteral("202601"));
        QVERIFY(!editable(t, meter, ColQuantity));
        QCOMPARE(t->horizontalHeaderItem(ColPrice)->text(), QStringLiteral("费率"));
        for (int r = 0; r < t->rowCount(); ++r)
            QCOMPARE(t->item(r, ColName)->checkState(), Qt::Unchecked);
        QVERIFY(t->isColumnHidden(ColMethod) && t->isColumnHidden(ColShow) && !t->isColumnHidden(ColSurcharge));
        frame->chbHiddenColumns->setChecked(true);
        QVERIFY(!t->isColumnHidden(ColMethod) && !t->isColumnHidden(ColShow));
        frame->chbHiddenColumns->setChecked(false);
        QVERIFY(t->isColumnHidden(ColMethod));
        QCOMPARE(boxes.count(), 0);

        // A grouping setting that is no column of meter: a clear message and no meter rows.
        meterSummaryColumn = QStringLiteral("用量`,(SELECT 1)");
        frame->load(QStringLiteral("1-1-0301"), QString());
        QCOMPARE(rowOf(t, "电费#A"), -1);
        QCOMPARE(rowOf(t, "物业费"), 0);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.last().text.contains(QStringLiteral("不是仪表表格中的列")));
        meterSummaryColumn = QStringLiteral("抄表分组");

        // 代收: the agent fees only, no meter rows, surcharge columns hidden, the fee query's titles.
        auto *agent = new FrmFeeCharge(QStringLiteral("代收"), nullptr, &host);
        agent->load(QStringLiteral("1-1-0301"), QString());
        QCOMPARE(summary(agent->tableWgtFee), QStringList{QStringLiteral("有线电视|||1.00|")});
        QVERIFY(agent->tableWgtFee->isColumnHidden(ColSurcharge));
        QCOMPARE(agent->tableWgtFee->horizontalHeaderItem(ColPrice)->text(), QStringLiteral("单价"));
    }

    // A property whose periodic fees start before their only rate version lists none of them,
    // and says so over the table: which fees, from when, and what to set. The note goes with the
    // next property that has its rates.
    void feesWithoutARateInForceAreTold()
    {
        FeeSite site(QStringLiteral("ffn"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        meterSummaryColumn = QStringLiteral("抄表分组");
        QVERIFY(site.exec("UPDATE realty SET 起费日期='2022-01-01' WHERE 房产编号='1-1-0301'"));
        MsgBoxRecorder boxes;
        QWidget host;
        auto *frame = new FrmFeeCharge(QStringLiteral("收费"), nullptr, &host);
        host.show();
        frame->load(QStringLiteral("1-1-0301"), QString());
        // 管理费, its adjustment and 电梯费 have versions of 2020 in force; 物业费 and 垃圾费 only
        // versions of 2026.
        QCOMPARE(rowOf(frame->tableWgtFee, "物业费"), -1);
        QCOMPARE(rowOf(frame->tableWgtFee, "垃圾费"), -1);
        QCOMPARE(text(frame->tableWgtFee, rowOf(frame->tableWgtFee, "管理费"), ColStart), QStringLiteral("2022-01-01"));
        QVERIFY(rowOf(frame->tableWgtFee, "电梯费") >= 0);
        const QString note = QStringLiteral(
            "“物业费”（应收起日2022-01-01，收费标准2026-01-01起生效）、“垃圾费”（应收起日2022-01-01，收费标准2026-01-01起生效）"
            "在应收起日没有生效的收费标准，没有列出，本次不能收取。请在收费标准管理中为“住宅”增加生效日不晚于起日的标准，"
            "或改正房产的起费日期。");
        QCOMPARE(frame->unlistedNote, note);
        QCOMPARE(frame->labUnrated->text(), note);
        QVERIFY(frame->labUnrated->isVisible());
        QCOMPARE(boxes.count(), 0);

        frame->load(QStringLiteral("1-1-1201"), QString());
        QCOMPARE(frame->unlistedNote, QString());
        QVERIFY(!frame->labUnrated->isVisible());
    }

    void versionsAndCellRules()
    {
        FeeSite site(QStringLiteral("ffv"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        meterSummaryColumn = QStringLiteral("抄表分组");
        QVERIFY(site.insert("feelist", {{"房产编号", "1-1-0301"}, {"费用名称", "管理费"}, {"费用金额", 100},
                                        {"收取日期", "2024-02-01"}, {"流水号", 1}, {"计费日期", "2024-03-01"},
                                        {"数量", "1.00"}}));
        MsgBoxRecorder boxes;
        QWidget host;
        auto *frame = new FrmFeeCharge(QStringLiteral("收费"), nullptr, &host);
        QSignalSpy sums(frame, &ClsMoneyFrm::signalSumFee);
        frame->load(QStringLiteral("1-1-0301"), QString());
        QTableWidget *t = frame->tableWgtFee;
        const int first = rowOf(t, "管理费");
        const int second = rowOf(t, "管理费", 1);
        QCOMPARE(second, first + 1);
        QCOMPARE(text(t, first, ColStart), QStringLiteral("2024-03-01"));
        QVERIFY(!editable(t, first, ColStart));
        QVERIFY(!editable(t, second, ColStart));

        // The later version before the first: refused.
        select(t, second);
        QCOMPARE(t->item(second, ColName)->checkState(), Qt::Unchecked);
        QVERIFY(!editable(t, second, ColQuantity));
        QCOMPARE(boxes.last().text, QStringLiteral("选择无效，请先选择收取上一行！"));

        // The first version: 12 × 1.2 × 89.5, the activity 1/12 半显 as a discount of one month.
        select(t, first);
        QCOMPARE(text(t, first, ColAmount), QStringLiteral("1288.80"));
        QCOMPARE(text(t, first, ColDiscount), QStringLiteral("107.40"));
        QCOMPARE(text(t, first, ColEnd), QStringLiteral("2025-03-01"));
        QCOMPARE(text(t, second, ColStart), QStringLiteral("2025-03-01"));
        QCOMPARE(frame->sumMoney, qint64(128880 - 10740));
        QCOMPARE(sums.last().at(0).toLongLong(), qint64(118140));

        // Four months reach the new rate exactly; the second version may follow.
        type(t, first, ColQuantity, QStringLiteral("4"));
        QCOMPARE(text(t, first, ColAmount), QStringLiteral("429.60"));
        QCOMPARE(text(t, first, ColDiscount), QString());
        QCOMPARE(text(t, second, ColStart), QStringLiteral("2024-07-01"));
        select(t, second);
        QCOMPARE(t->item(second, ColName)->checkState(), Qt::Checked);
        QCOMPARE(text(t, second, ColAmount), QStringLiteral("1611.00"));
        QCOMPARE(text(t, second, ColEnd), QStringLiteral("2025-07-01"));
        QCOMPARE(frame->itemCount, 2);
        QCOMPARE(frame->sumMoney, qint64(42960 + 161100 - 13425));

        // Three months end before the new rate: advice, the later version unselected and refused.
        const int before = boxes.count();
        type(t, first, ColQuantity, QStringLiteral("3"));
        QCOMPARE(boxes.count(), before + 1);
        QCOMPARE(boxes.last().title, QStringLiteral("提醒"));
        QCOMPARE(t->item(second, ColName)->checkState(), Qt::Unchecked);
        QCOMPARE(text(t, second, ColStart), QStringLiteral("2024-06-01"));
        select(t, second);
        QCOMPARE(t->item(second, ColName)->checkState(), Qt::Unchecked);
        QCOMPARE(boxes.last().text, QStringLiteral("选择无效，本行“起”日在2024-07-01调整费率之前！"));

        // A fractional month: 止 unlocked, 1.7 months from 2024-03-01 end on 2024-04-22.
        type(t, first, ColQuantity, QStringLiteral("1.7"));
        QVERIFY(editable(t, first, ColEnd));
        QCOMPARE(text(t, first, ColEnd), QStringLiteral("2024-04-22"));
        // A typed discount on a fee row: its decimals and the remark.
        type(t, first, ColDiscount, QStringLiteral("1,200.5"));
        QCOMPARE(text(t, first, ColDiscount), QStringLiteral("1200.50"));
        QCOMPARE(text(t, first, ColRemark), QStringLiteral("优惠1200.50"));
        // Full-width digits, as an input method types them, are an amount; text that is none
        // is refused with a message that names it, and no discount is taken from it.
        const int shown = boxes.count();
        type(t, first, ColDiscount, QStringLiteral("５０"));
        QCOMPARE(text(t, first, ColDiscount), QStringLiteral("50.00"));
        QCOMPARE(text(t, first, ColRemark), QStringLiteral("优惠50.00"));
        QCOMPARE(boxes.count(), shown);
        const qint64 withDiscount = frame->sumMoney;
        type(t, first, ColDiscount, QStringLiteral("50元"));
        QCOMPARE(boxes.count(), shown + 1);
        QCOMPARE(boxes.last().text, QStringLiteral("“管理费”的优惠额“50元”不是金额，请重新输入。"));
        QCOMPARE(text(t, first, ColDiscount), QString());
        QCOMPARE(text(t, first, ColRemark), QString());
        QCOMPARE(frame->sumMoney, withDiscount + 5000);
        QCOMPARE(t->currentRow(), first);
        QCOMPARE(t->currentColumn(), int(ColDiscount));
        // A discount of a third decimal is refused as well, not taken off rounded to the cent.
        type(t, first, ColDiscount, QStringLiteral("1.235"));
        QCOMPARE(boxes.count(), shown + 2);
        QCOMPARE(boxes.last().text, QStringLiteral("“管理费”的优惠额“1.235”多于两位小数（金额只到分），请重新输入。"));
        QCOMPARE(text(t, first, ColDiscount), QString());
        QCOMPARE(frame->sumMoney, withDiscount + 5000);

        // Unselecting everything leaves nothing to charge.
        select(t, first, false);
        QCOMPARE(frame->itemCount, 0);
        QCOMPARE(frame->sumMoney, qint64(0));
    }

    // A new quantity on the first version unselects every later version, not only the next one
    // (the third would keep a start that no longer follows and could be saved).
    void laterVersionsUnselectTogether()
    {
        FeeSite site(QStringLiteral("ff3"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        meterSummaryColumn = QStringLiteral("抄表分组");
        QVERIFY(site.insert("feerate", {{"房产类型", "住宅"}, {"费用名称", "管理费"}, {"要求楼层", 0},
                                        {"日期", "2025-01-01"}, {"费率", "1.800"}}));
        QVERIFY(site.insert("feelist", {{"房产编号", "1-1-0301"}, {"费用名称", "管理费"}, {"费用金额", 100},
                                        {"收取日期", "2024-02-01"}, {"流水号", 1}, {"计费日期", "2024-03-01"},
                                        {"数量", "1.00"}}));
        MsgBoxRecorder boxes;
        QWidget host;
        auto *frame = new FrmFeeCharge(QStringLiteral("收费"), nullptr, &host);
        frame->load(QStringLiteral("1-1-0301"), QString());
        QTableWidget *t = frame->tableWgtFee;
        const int first = rowOf(t, "管理费");
        QCOMPARE(rowOf(t, "管理费", 2), first + 2);
        select(t, first);
        type(t, first, ColQuantity, QStringLiteral("4"));
        select(t, first + 1);
        QCOMPARE(text(t, first + 2, ColStart), QStringLiteral("2025-07-01"));
        select(t, first + 2);
        QCOMPARE(t->item(first + 2, ColName)->checkState(), Qt::Checked);
        QCOMPARE(frame->itemCount, 3);
        type(t, first, ColQuantity, QStringLiteral("5"));
        QCOMPARE(t->item(first + 1, ColName)->checkState(), Qt::Unchecked);
        QCOMPARE(t->item(first + 2, ColName)->checkState(), Qt::Unchecked);
        QCOMPARE(frame->itemCount, 1);
    }

    // The session went between the load and the save: the meter column is checked on a new
    // session, so the save goes through instead of calling the setting wrong; when no new
    // session can be opened, the save is refused with the connection's message, never as a
    // wrong setting, and nothing is written.
    void saveAfterLostConnection_data()
    {
        QTest::addColumn<bool>("serverThere");
        QTest::newRow("a new session") << true;
        QTest::newRow("no server to reconnect to") << false;
    }
    void saveAfterLostConnection()
    {
        QFETCH(bool, serverThere);
        FeeSite site(QStringLiteral("ffl"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        meterSummaryColumn = QStringLiteral("抄表分组");
        MsgBoxRecorder boxes;
        QWidget host;
        auto *frame = new FrmFeeCharge(QStringLiteral("收费"), nullptr, &host);
        frame->setWindowTitle(QStringLiteral("收费中心"));
        frame->load(QStringLiteral("1-1-0301"), QString());
        QTableWidget *t = frame->tableWgtFee;
        const int meter = rowOf(t, "电费#A");
        QVERIFY(meter >= 0);
        select(t, meter);
        QString error;
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        const int port = QSqlDatabase::database(QSqlDatabase::defaultConnection, false).port();
        if (!serverThere)
            QSqlDatabase::database(QSqlDatabase::defaultConnection, false).setPort(1);
        const bool saved = frame->save();
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).setPort(port);
        for (const QString &text : boxes.texts())
            QVERIFY2(!text.contains(QStringLiteral("收据仪表汇总方式")), qPrintable(text));
        QCOMPARE(saved, serverThere);
        if (!serverThere) {
            QVERIFY2(boxes.texts().join('\n').contains(QStringLiteral("连接")), qPrintable(boxes.texts().join('\n')));
            QVERIFY(site.reopenDefault());
        }
        QCOMPARE(site.value("SELECT COUNT(*) FROM `meterbalance` WHERE `流水号` = 1 AND `收取日期` = '2026-03-15'").toInt(),
                 serverThere ? 2 : 0);
    }

    void saveReceiptAndReprint()
    {
        FeeSite site(QStringLiteral("ffs"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        meterSummaryColumn = QStringLiteral("抄表分组");
        PdfReceipts receipts;
        PrinterCharge &printer = receipts.printer;
        const QStringList &pdfs = receipts.pdfs;
        MsgBoxRecorder boxes;
        QWidget host;
        auto *frame = new FrmFeeCharge(QStringLiteral("收费"), &printer, &host);
        frame->setWindowTitle(QStringLiteral("收费中心"));
        frame->load(QStringLiteral("1-1-0301"), QString());
        QTableWidget *t = frame->tableWgtFee;
        const int area = rowOf(t, "物业费");
        const int meter = rowOf(t, "电费#A");
        select(t, area);
        type(t, area, ColQuantity, QStringLiteral("12.00"));
        select(t, meter);
        type(t, meter, ColDiscount, QStringLiteral("5.5"));
        QCOMPARE(text(t, meter, ColRemark), QStringLiteral("202601"));   // a meter row keeps its months

        // 止 cleared with Backspace: refused, nothing written.
        const QVariant kept = t->item(area, ColEnd)->data(Qt::DisplayRole);
        type(t, area, ColEnd, QString());
        QVERIFY(!frame->save());
        QVERIFY(boxes.last().text.contains(QStringLiteral("没有有效的“止”日")));
        QCOMPARE(site.value("SELECT COUNT(*) FROM `money` WHERE `收取日期` = '2026-03-15'").toInt(), 0);
        t->item(area, ColEnd)->setData(Qt::EditRole, kept);

        QVERIFY(frame->save());
        QCOMPARE(frame->labLSH->text(), QStringLiteral("№：2603150001"));
        QCOMPARE(site.rows("SELECT `金额` FROM `money` WHERE `收取日期` = '2026-03-15'"),
                 QStringList{QStringLiteral("149830")});
        QCOMPARE(site.rows("SELECT `费用名称`,`计费日期`,CAST(`数量` AS CHAR) FROM `feelist`"),
                 QStringList{QStringLiteral("物业费|2027-01-01|12.00")});
        QCOMPARE(site.value("SELECT COUNT(*) FROM `meterbalance` WHERE `流水号` = 1 AND `收取日期` = '2026-03-15'").toInt(), 2);
        QCOMPARE(site.rows("SELECT `模块`,`描述` FROM `log` WHERE `描述` LIKE '收取%'"),
                 QStringList{QStringLiteral("收费中心|收取1-1-0301,№2603150001,物业费,电费,计1498.30")});

        // The receipt: the meter row's surcharge on its line, the total in capitals.
        frame->print(false);
        QCOMPARE(pdfs.size(), 1);
        QString error;
        QStringList pages = pdfPages(pdfs.first(), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QString page = pages.join('\n');
        for (const char *part : {"2250-2200=50×3.500=175.00；公摊费50×0.800=40.00", "收款合计", "壹仟肆佰玖拾捌元叁角",
                                    "1288.80", "№：2603150001"})
            QVERIFY2(page.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + page));

        // The next load starts 物业费 where the business ended; the meter amounts are charged.
        frame->load(QStringLiteral("1-1-0301"), QString());
        QCOMPARE(text(t, rowOf(t, "物业费"), ColStart), QStringLiteral("2027-01-01"));
        QVERIFY(!editable(t, rowOf(t, "物业费"), ColStart));
        QCOMPARE(rowOf(t, "电费#A"), -1);

        // Reprint on a site that numbers by the month now: "20" + yyMM + serial, two receipts
        // under 主附分页 (the surcharge on the second).
        lshDateFormat = QStringLiteral("yyyyMM");
        extraFeePrintMode = QStringLiteral("主附分页");
        auto *reprint = new FrmFeeCharge(QStringLiteral("收费"), &printer, &host);
        QString number = QStringLiteral("2603150001");
        QVERIFY(reprint->loadByBusinessNo(number));
        QCOMPARE(number, QStringLiteral("2026030001"));
        QCOMPARE(reprint->labLSH->text(), QStringLiteral("№：2026030001"));
        QCOMPARE(reprint->sumMoney, qint64(149830));
        QCOMPARE(summary(reprint->tableWgtFee),
                 QStringList({QStringLiteral("电费#A|2200|2250|50|175.00"),
                              QStringLiteral("物业费|2026-01-01|2027-01-01|12.00|1,288.80")}));
        QCOMPARE(text(reprint->tableWgtFee, 1, ColPrice), QStringLiteral("1.20"));
        reprint->print(true);
        QCOMPARE(pdfs.size(), 3);
        page = pdfPages(pdfs.at(1), &error).join('\n');
        QVERIFY2(page.contains(QStringLiteral("补打")) && page.contains(QStringLiteral("收款合计"))
                     && !page.contains(QStringLiteral("公摊费")),
                 qPrintable(page));
        page = pdfPages(pdfs.at(2), &error).join('\n');
        QVERIFY2(page.contains(QStringLiteral("公摊费")) && page.contains(QStringLiteral("40.00"))
                     && page.contains(QStringLiteral("优惠5.50")) && !page.contains(QStringLiteral("收款合计")),
                 qPrintable(page));

        // An unknown number finds nothing.
        QString none = QStringLiteral("2603150099");
        QVERIFY(!reprint->loadByBusinessNo(none));
        QCOMPARE(reprint->tableWgtFee->rowCount(), 0);
        reprint->print(true);
        QCOMPARE(pdfs.size(), 3);
    }

    // Two desks (and a third) load one property; the first saves 物业费 × 12 and the meter row.
    // The second, which chose the same, and the third, which chose only the meter row, are
    // refused naming the fee or the meter, and nothing of theirs is written; loaded again, the
    // second desk goes on from where the first one ended.
    void twoDesksOnOneProperty()
    {
        FeeSite site(QStringLiteral("ff2"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        meterSummaryColumn = QStringLiteral("抄表分组");
        MsgBoxRecorder boxes;
        QWidget host;
        QList<FrmFeeCharge *> desks;
        for (int k = 0; k < 3; ++k) {
            desks << new FrmFeeCharge(QStringLiteral("收费"), nullptr, &host);
            desks.last()->load(QStringLiteral("1-1-0301"), QString());
        }
        for (FrmFeeCharge *desk : desks.mid(0, 2)) {
            QTableWidget *t = desk->tableWgtFee;
            select(t, rowOf(t, "物业费"));
            type(t, rowOf(t, "物业费"), ColQuantity, QStringLiteral("12"));
            select(t, rowOf(t, "电费#A"));
        }
        select(desks.at(2)->tableWgtFee, rowOf(desks.at(2)->tableWgtFee, "电费#A"));

        QVERIFY(desks.at(0)->save());
        const QStringList saved = site.snapshot("money") + site.snapshot("feelist") + site.snapshot("meterbalance");
        QVERIFY(!desks.at(1)->save());
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text, QStringLiteral("“物业费”在读取之后已由№2603150001号业务收取。本次业务没有保存，请重新读取该房产后再办理。"));
        QVERIFY(!desks.at(2)->save());
        QCOMPARE(boxes.last().text, QStringLiteral("“电费#A”（电表）在读取之后有变化：2026-02-20的抄表记录已被收取或删除。"
                                                   "本次业务没有保存，请重新读取该房产后再办理。"));
        QCOMPARE(site.snapshot("money") + site.snapshot("feelist") + site.snapshot("meterbalance"), saved);
        QCOMPARE(desks.at(1)->labLSH->text(), QStringLiteral("№："));

        desks.at(1)->load(QStringLiteral("1-1-0301"), QString());
        QTableWidget *t = desks.at(1)->tableWgtFee;
        QCOMPARE(rowOf(t, "电费#A"), -1);
        QCOMPARE(text(t, rowOf(t, "物业费"), ColStart), QStringLiteral("2027-01-01"));
        select(t, rowOf(t, "物业费"));
        type(t, rowOf(t, "物业费"), ColQuantity, QStringLiteral("12"));
        QVERIFY(desks.at(1)->save());
        QCOMPARE(site.rows("SELECT `流水号`, `计费日期` FROM `feelist` ORDER BY `流水号`"),
                 QStringList({QStringLiteral("1|2027-01-01"), QStringLiteral("2|2028-01-01")}));
    }

    // The reading desk corrects a reading after the cashier loaded the property: the save is
    // refused (the old amount is not charged and the reading not marked); loaded again the row
    // shows the corrected reading and amount, and saves.
    void readingCorrectedBetweenLoadAndSave()
    {
        FeeSite site(QStringLiteral("ffr"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        meterSummaryColumn = QStringLiteral("抄表分组");
        MsgBoxRecorder boxes;
        QWidget host;
        auto *frame = new FrmFeeCharge(QStringLiteral("收费"), nullptr, &host);
        frame->load(QStringLiteral("1-1-0301"), QString());
        QTableWidget *t = frame->tableWgtFee;
        select(t, rowOf(t, "电费#A"));
        QCOMPARE(frame->sumMoney, qint64(21500));
        // the reading desk saves its correction as it does: the row replaced
        QVERIFY(site.exec("REPLACE INTO meterbalance (房产编号, 仪表名称, 安装位置, 抄表日期, 表显数字, 费率, 抄表员工, 用量, "
                          "费用金额, 附加费率, 附加金额) VALUES ('1-1-0301', '电表', '', '2026-02-20', 2045, 3.5, '抄表员', "
                          "45, 15750, 0.8, 3600)"));
        QVERIFY(!frame->save());
        QCOMPARE(boxes.last().text, QStringLiteral("“电费#A”（电表）在读取之后有变化：2026-02-20的抄表记录的读数或金额已修改。"
                                                   "本次业务没有保存，请重新读取该房产后再办理。"));
        QCOMPARE(site.value("SELECT COUNT(*) FROM money WHERE 收取日期 = '2026-03-15'").toInt(), 0);
        QCOMPARE(site.value("SELECT COUNT(*) FROM meterbalance WHERE 收取日期 = '2026-03-15'").toInt(), 0);

        frame->load(QStringLiteral("1-1-0301"), QString());
        const int meter = rowOf(t, "电费#A");
        QCOMPARE(summary(t).at(meter), QStringLiteral("电费#A|2200|2265|65|227.50"));
        select(t, meter);
        QVERIFY(frame->save());
        QCOMPARE(site.rows("SELECT 金额 FROM money WHERE 收取日期 = '2026-03-15'"), QStringList{QStringLiteral("27950")});
        QCOMPARE(site.value("SELECT COUNT(*) FROM meterbalance WHERE 收取日期 = '2026-03-15' AND 流水号 = 1").toInt(), 2);
    }

    // Meters without a reading group are charged like a named group: NULL (meter management,
    // the meter import) and '' (registration) are one "no group". The two 电表 of 1-1-0301 get
    // the groups of the case; a third one in group B stands beside them throughout.
    void meterGroups_data()
    {
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<QString>("name");
        QTest::newRow("NULL") << QVariant() << QVariant() << "电费";
        QTest::newRow("empty") << QVariant(QString("")) << QVariant(QString("")) << "电费";
        QTest::newRow("NULL and empty together") << QVariant() << QVariant(QString("")) << "电费";
        QTest::newRow("named") << QVariant(QString("A")) << QVariant(QString("A")) << "电费#A";
    }
    void meterGroups()
    {
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        QFETCH(QString, name);
        FeeSite site(QStringLiteral("ffg"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        meterSummaryColumn = QStringLiteral("抄表分组");
        QVERIFY(site.exec("UPDATE meter SET 抄表分组 = ? WHERE 房产编号 = '1-1-0301' AND 仪表名称 = '电表' AND 安装位置 = ''", {first}));
        QVERIFY(site.exec("UPDATE meter SET 抄表分组 = ? WHERE 房产编号 = '1-1-0301' AND 仪表名称 = '电表' AND 安装位置 = '二楼'", {second}));
        QVERIFY(site.insert("meter", {{"房产编号", "1-1-0301"}, {"仪表名称", "电表"}, {"安装位置", "三楼"}, {"抄表分组", "B"}}));
        QVERIFY(site.insert("meterbalance", {{"房产编号", "1-1-0301"}, {"仪表名称", "电表"}, {"安装位置", "三楼"},
                                             {"抄表日期", "2025-12-31"}, {"表显数字", 500}, {"抄表方式", "登记"},
                                             {"收取日期", "2025-12-31"}, {"流水号", 0}}));
        QVERIFY(site.insert("meterbalance", {{"房产编号", "1-1-0301"}, {"仪表名称", "电表"}, {"安装位置", "三楼"},
                                             {"抄表日期", "2026-02-20"}, {"表显数字", 512}, {"用量", 12}, {"费率", "3.500"},
                                             {"附加费率", "0.800"}, {"费用金额", 4200}, {"附加金额", 960}, {"抄表方式", "抄表"}}));
        PdfReceipts receipts;
        PrinterCharge &printer = receipts.printer;
        const QStringList &pdfs = receipts.pdfs;
        MsgBoxRecorder boxes;
        QWidget host;
        auto *frame = new FrmFeeCharge(QStringLiteral("收费"), &printer, &host);
        frame->load(QStringLiteral("1-1-0301"), QString());
        QTableWidget *t = frame->tableWgtFee;
        const int main = rowOf(t, name);
        const int other = rowOf(t, "电费#B");
        QVERIFY(main >= 0 && other >= 0);
        QCOMPARE(summary(t).at(main), name + QStringLiteral("|2200|2250|50|175.00"));
        QCOMPARE(summary(t).at(other), QStringLiteral("电费#B|500|512|12|42.00"));

        // Charged: every reading marked, the discount on one reading of the row's own group.
        select(t, main);
        select(t, other);
        type(t, main, ColDiscount, QStringLiteral("5.5"));
        QVERIFY2(frame->save(), qPrintable(boxes.last().text));
        QCOMPARE(site.rows("SELECT 安装位置, 收取日期, 流水号 FROM meterbalance WHERE 抄表日期 = '2026-02-20' ORDER BY 安装位置"),
                 QStringList({QStringLiteral("|2026-03-15|1"), QStringLiteral("三楼|2026-03-15|1"),
                              QStringLiteral("二楼|2026-03-15|1")}));
        QCOMPARE(site.rows("SELECT 安装位置, 优惠金额 FROM meterbalance WHERE 优惠金额 IS NOT NULL"),
                 QStringList{QStringLiteral("|-550")});
        QCOMPARE(site.rows("SELECT 金额 FROM money WHERE 收取日期 = '2026-03-15'"),
                 QStringList{QString::number(17500 + 4000 - 550 + 4200 + 960)});
        frame->print(false);
        QString error;
        const QString page = pdfPages(pdfs.last(), &error).join('\n');
        QVERIFY2(page.contains(QStringLiteral("2250-2200=50×3.500=175.00；公摊费50×0.800=40.00"))
                     && page.contains(QStringLiteral("512-500=12×3.500=42.00")),
                 qPrintable(page + error));

        // Not offered again; the reprint shows the same rows and total.
        frame->load(QStringLiteral("1-1-0301"), QString());
        QCOMPARE(rowOf(t, name), -1);
        QCOMPARE(rowOf(t, "电费#B"), -1);
        auto *reprint = new FrmFeeCharge(QStringLiteral("收费"), &printer, &host);
        QString number = QStringLiteral("2603150001");
        QVERIFY(reprint->loadByBusinessNo(number));
        QCOMPARE(summary(reprint->tableWgtFee).at(rowOf(reprint->tableWgtFee, name)), name + QStringLiteral("|2200|2250|50|175.00"));
        QCOMPARE(summary(reprint->tableWgtFee).at(rowOf(reprint->tableWgtFee, "电费#B")), QStringLiteral("电费#B|500|512|12|42.00"));
        QCOMPARE(reprint->sumMoney, qint64(17500 + 4000 - 550 + 4200 + 960));

        // Deleted: the readings are uncharged again, discount included, and offered again.
        const BusinessDeletion::Outcome out =
            BusinessDeletion(QSqlDatabase::database(), lshDateFormat).remove("260315", "0001", "错误收取", curUser);
        QVERIFY2(out.ok, qPrintable(out.message));
        QCOMPARE(site.value("SELECT COUNT(*) FROM meterbalance WHERE 收取日期 = '2026-03-15' OR 优惠金额 IS NOT NULL").toInt(), 0);
        frame->load(QStringLiteral("1-1-0301"), QString());
        QCOMPARE(summary(t).at(rowOf(t, name)), name + QStringLiteral("|2200|2250|50|175.00"));
    }
};

} // namespace tst_frmfeecharge

VARNEK_TEST_MAIN(tst_frmfeecharge::TestFrmFeeCharge)
#include "tst_frmfeecharge.moc"
