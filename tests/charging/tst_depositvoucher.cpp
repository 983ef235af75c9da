// The deposit receipt and the refund voucher as documents (the body pieces with their
// underlining, the head, the attribution column, the font by page width), the refusal without
// a number or reference, and both printed to PDF through the printing seam and read back.
#include "testenv.h"
#include "../printing/pdftext.h"

#include "charging/clsmoneyfrm.h"
#include "charging/depositvoucher.h"
#include "foundation/appstate.h"
#include "printing/printercharge.h"
#include "printing/printseam.h"

#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// The fragments of the block that opens with the voucher's lead text, as "text|u" (underlined)
// or "text|-".
QStringList bodyFragments(const QTextDocument &doc, const QString &lead)
{
    // Walks the blocks in document order and takes the first one whose text starts with the lead.
    // A fragment is a run of text with one character format, so underlined and plain pieces come
    // out as separate entries. An empty list means no block matched.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (!b.text().startsWith(lead))
            continue;
        QStringList out;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out << it.fragment().text() + (it.fragment().charFormat().fontUnderline() ? "|u" : "|-");
        return out;
    }
    return {};
}

// Takes the first child frame of the root frame and returns it only if it is a table. A document
// with no child frames, or one whose first frame is not a table, gives nullptr.
QTextTable *outerTable(const QTextDocument &doc)
{
    const QList<QTextFrame *> frames = doc.rootFrame()->childFrames();
    return frames.isEmpty() ? nullptr : qobject_cast<QTextTable *>(frames.first());
}

// Selects from the cell's first to its last position and returns the selection.
// QTextCursor::selectedText joins the lines of a cell with U+2029 rather than a newline, so
// callers look for substrings on a single line.
QString cellText(QTextTable *t, int row, int column)
{
    QTextCursor c = t->cellAt(row, column).firstCursorPosition();
    c.setPosition(t->cellAt(row, column).lastPosition(), QTextCursor::KeepAnchor);
    return c.selectedText();
}

// A frame as the deposit frames place the head labels.
class VoucherFrame : public ClsMoneyFrm
{
public:
    // Places both head labels under this frame. labLSH is where printDepositVoucher finds the
    // voucher number, as the refusal and PDF tests show by setting its text.
    explicit VoucherFrame(QPrinter *p, QWidget *parent = nullptr) : ClsMoneyFrm(QStringLiteral("押收"), p, parent)
    {
        labHeader->setParent(this);
        labLSH->setParent(this);
    }
};

} // namespace

class TestDepositVoucher : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // liveWait is a static hook shared by every test. Clearing it here and in cleanup keeps
        // the lambda from printsToPdf, which captures a local by reference, from outliving that
        // test.
        ClsMoneyFrm::liveWait() = nullptr;
        // The placeholder in brackets is replaced by the frame's kind when printing. With the
        // VoucherFrame kind, the PDF head reads 阳光小区押收凭证.
        receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
        copyAttribution = QStringLiteral("第二联　客户");
        sitePhone = QStringLiteral("0571-88886666");
        curUser = QStringLiteral("测试员");
        // The printed date line uses this working date, as the first case in printsToPdf expects.
        workDate = QDate(2026, 3, 15);
    }
    void cleanup()
    {
        // An empty redirect stops later tests from sending their printing to a file path left over
        // from this one.
        PrintSeam::setRedirect({});
        ClsMoneyFrm::liveWait() = nullptr;
    }

    // The body sentence piece by piece, and the exact texts of both kinds.
    void bodyPieces()
    {
        // 50000 cents becomes ￥500.00元 plus its amount in words. Each variable field is wrapped in
        // single spaces and is the only underlined kind of piece, so the underlined and plain
        // pieces alternate.
        const DepositVoucher r = depositReceiptVoucher(false, "户101", "A-1-101", "装修押金", 50000, "收银员", "0571-1");
        const QStringList expected{"    今收到业主：|-", " 户101 |u", "，房产编号：|-", " A-1-101 |u", " ，项目名称：|-",
                                   " 装修押金 |u", "。金额：|-", " ￥500.00元 |u", "，金额大写：|-", " 伍佰元整 |u", "。|-"};
        QStringList got;
        for (const VoucherPiece &p : depositBodyPieces(r))
            got << p.text + (p.underlined ? "|u" : "|-");
        QCOMPARE(got, expected);
        QCOMPARE(r.dateLabel, QStringLiteral("打印："));
        // The first argument selects the reprint label for the date line, whatever the other
        // fields hold.
        QCOMPARE(depositReceiptVoucher(true, "", "", "", 1, "", "").dateLabel, QStringLiteral("补打："));
        QCOMPARE(r.closingLines, QStringLiteral("    凭此收据到物业管理办公室退款。\n    联系电话：0571-1。"));
        // A site without a telephone prints no empty "联系电话：。".
        QCOMPARE(depositReceiptVoucher(false, "户101", "A-1-101", "装修押金", 50000, "收银员", "").closingLines,
                 QStringLiteral("    凭此收据到物业管理办公室退款。"));
        // Ten spaces separate the two signature labels. The document test expects the same gap.
        QCOMPARE(r.bottomLeft, QStringLiteral("退款日期：") + QString(10, ' ') + QStringLiteral("业主签字："));
        QCOMPARE(r.bottomRight, QStringLiteral("经办人:收银员"));
        // The receipt asks for a 2000 ms wait and the refund voucher for 1000. printsToPdf checks
        // that these values reach liveWait.
        QCOMPARE(r.waitMs, 2000);

        // 1234567 cents gives ￥12345.67元. The refund voucher uses ASCII colons in its date and
        // bottom labels, unlike the receipt.
        const DepositVoucher v = depositRefundVoucher("2603150007", "户101", "A-1-101", "装修押金", 1234567, "出纳");
        QCOMPARE(v.dateLabel, QStringLiteral("打印:"));
        QCOMPARE(v.leadText, QStringLiteral("    业务号№：2603150007  收到业主"));
        QCOMPARE(v.closingLines, QStringLiteral("    现已办理退还手续。\n    业主签字："));
        QCOMPARE(v.bottomLeft, QStringLiteral("会计："));
        QCOMPARE(v.bottomRight, QStringLiteral("打印:出纳"));
        QCOMPARE(v.waitMs, 1000);
        // After the lead the refund body has the same piece order as the receipt, so index 7 is
        // the amount and index 9 its words.
        const QList<VoucherPiece> pieces = depositBodyPieces(v);
        QCOMPARE(pieces.at(7).text, QStringLiteral(" ￥12345.67元 "));
        QCOMPARE(pieces.at(9).text, QStringLiteral(" 壹万贰仟叁佰肆拾伍元陆角柒分 "));
    }

    // The document: title, date line (a reprint's date is the working date of the reprint, the
    // number stays), the framed paragraph with its underlining, closing lines, signature line,
    // the attribution beside it (an empty one leaves the cell empty).
    void document_data()
    {
        // Rows with and without attribution check that an empty attribution leaves its cell empty
        // and adds no text elsewhere.
        QTest::addColumn<QString>("attribution");
        QTest::newRow("attribution") << QStringLiteral("第二联　客户");
        QTest::newRow("no attribution") << QString();
    }
    void document()
    {
        QFETCH(QString, attribution);
        // The head carries the title, number, date and attribution directly, so this document does
        // not depend on the app-state values set in init.
        DepositVoucherHead head{QStringLiteral("阳光小区押收凭证"), QStringLiteral("№：2603150007"), QDate(2026, 4, 2),
                                attribution};
        const DepositVoucher v = depositReceiptVoucher(true, "户101", "A-1-101", "装修押金", 50000, "收银员", "0571");
        QFont font;
        font.setPointSize(13);
        // The caller owns the returned document, which the scoped pointer deletes.
        QScopedPointer<QTextDocument> doc(buildDepositVoucherDocument(head, v, font));
        QCOMPARE(doc->defaultFont().pointSize(), 13);
        QTextTable *outer = outerTable(*doc);
        QVERIFY(outer);
        // The layout is four rows by two columns: title, date with number, body, then signatures.
        // Only the body row's right cell holds the attribution.
        QCOMPARE(outer->rows(), 4);
        QCOMPARE(outer->columns(), 2);
        QCOMPARE(outer->format().border(), 0.0);
        QCOMPARE(cellText(outer, 0, 0), QStringLiteral("阳光小区押收凭证"));
        // The title cell's first character format must be underlined.
        QVERIFY(outer->cellAt(0, 0).firstCursorPosition().charFormat().fontUnderline());
        QCOMPARE(cellText(outer, 2, 1), attribution);
        for (int row : {0, 1, 3})
            QVERIFY(cellText(outer, row, 1).isEmpty());
        // The reprint label is followed by the head's date in year, month and day form. The
        // message shows the whole cell on failure.
        QVERIFY2(cellText(outer, 1, 0).contains(QStringLiteral("补打：2026年4月2日")), qPrintable(cellText(outer, 1, 0)));
        QVERIFY(cellText(outer, 1, 0).contains(QStringLiteral("№：2603150007")));
        QVERIFY(cellText(outer, 3, 0).contains(QStringLiteral("退款日期：          业主签字：")));
        QVERIFY(cellText(outer, 3, 0).contains(QStringLiteral("经办人:收银员")));

        // The underlining found by depositBodyPieces must survive into the built document as
        // separate format runs.
        QCOMPARE(bodyFragments(*doc, v.leadText),
                 (QStringList{"    今收到业主：|-", " 户101 |u", "，房产编号：|-", " A-1-101 |u", " ，项目名称：|-", " 装修押金 |u",
                              "。金额：|-", " ￥500.00元 |u", "，金额大写：|-", " 伍佰元整 |u", "。|-"}));
        QString all = doc->toPlainText();
        QVERIFY(all.contains(QStringLiteral("    凭此收据到物业管理办公室退款。\n    联系电话：0571。")));
        // The paragraph's frame: a bordered 1×1 table, padding 23.
        QTextCursor inBody = doc->find(v.leadText);
        QVERIFY(!inBody.isNull());
        QTextTable *framed = inBody.currentTable();
        QVERIFY(framed && framed != outer);
        QCOMPARE(framed->format().border(), 1.0);
        QCOMPARE(framed->format().cellPadding(), 23.0);
        // The line height is read from the block holding the lead.
        QCOMPARE(inBody.blockFormat().lineHeight(), 35.0);
    }

    void pointSizeByPageWidth()
    {
        // Pixel widths up to 804, and a zero width, give 13 points. Widths of 805 and above give
        // 14.
        QCOMPARE(depositVoucherPointSize(804), 13);
        QCOMPARE(depositVoucherPointSize(805), 14);
        QCOMPARE(depositVoucherPointSize(0), 13);
        QCOMPARE(depositVoucherPointSize(2000), 14);
    }

    // No number ("№：" exactly) or no reference: the warning, nothing printed.
    void refusedWithoutNumberOrReference_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("reference");
        // A label holding only the number prefix counts as having no number.
        QTest::newRow("no number") << QStringLiteral("№：") << QStringLiteral("A-1-101");
        QTest::newRow("no reference") << QStringLiteral("№：2603150001") << QString();
    }
    void refusedWithoutNumberOrReference()
    {
        QFETCH(QString, number);
        QFETCH(QString, reference);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const QString pdf = dir.filePath("none.pdf");
        // Every printer name is redirected to the same PDF path. A refused print must not create
        // that file.
        PrintSeam::setRedirect([pdf](const QString &) { return pdf; });
        PrinterCharge printer(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        printer.setPrinterName(QStringLiteral("Receipt"));
        VoucherFrame frame(&printer);
        frame.labLSH->setText(number);
        // Both refusal cases return false, show exactly one message box, and share its title and
        // text.
        QVERIFY(!printDepositVoucher(&frame, depositReceiptVoucher(false, "户101", reference, "装修押金", 100, "甲", "")));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("提示"));
        QCOMPARE(boxes.last().text, QStringLiteral("业务号空，不能打印"));
        QVERIFY(!QFile::exists(pdf));
    }

    // Both kinds printed to PDF and read back; the wait is the voucher's.
    void printsToPdf()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const QString pdf = dir.filePath("voucher.pdf");
        PrintSeam::setRedirect([pdf](const QString &) { return pdf; });
        PrinterCharge printer(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        printer.setPrinterName(QStringLiteral("Receipt"));
        // The value -1 is a marker for "no wait seen". The hook records the requested milliseconds
        // instead of waiting.
        int waited = -1;
        ClsMoneyFrm::liveWait() = [&](int ms) { waited = ms; };
        VoucherFrame frame(&printer);
        frame.labLSH->setText(QStringLiteral("№：2603150007"));

        struct Case
        {
            DepositVoucher voucher;
            int wait;
            QStringList parts;
        };
        // Each case lists substrings that must all appear on the single page read back from the
        // PDF. The attribution is checked only as the two separate characters 第 and 二.
        const QList<Case> cases{
            {depositReceiptVoucher(false, "户101", "A-1-101", "装修押金", 50000, "收银员", "0571-1"), 2000,
             {"阳光小区押收凭证", "打印：2026年3月15日", "№：2603150007", "今收到业主：", "户101", "A-1-101", "装修押金",
              "￥500.00元", "伍佰元整", "凭此收据到物业管理办公室退款。", "联系电话：0571-1。", "退款日期：", "业主签字：",
              "经办人:收银员", "第", "二"}},
            {depositRefundVoucher("2603150001", "户101", "A-1-101", "装修押金", 50000, "出纳"), 1000,
             {"打印:2026年3月15日", "业务号№：2603150001", "收到业主", "￥500.00元", "伍佰元整", "现已办理退还手续。", "会计：",
              "打印:出纳"}},
        };
        for (const Case &c : cases) {
            // The old file is removed and the marker is reset, so each case is judged only by its
            // own output and its own wait.
            QFile::remove(pdf);
            waited = -1;
            QVERIFY(printDepositVoucher(&frame, c.voucher));
            QCOMPARE(waited, c.wait);
            QString error;
            const QStringList pages = pdfPages(pdf, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(pages.size(), 1);
            for (const QString &part : c.parts)
                QVERIFY2(pages.first().contains(part), qPrintable(part + "\n" + pages.first()));
        }
        // Neither successful print may raise a message box.
        QCOMPARE(boxes.count(), 0);
    }
};

VARNEK_TEST_MAIN(TestDepositVoucher)
#include "tst_depositvoucher.moc"
