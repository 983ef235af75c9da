/*
 * Builds and prints the deposit receipt and the deposit refund voucher. The two factory functions
 * fill a DepositVoucher with the texts that differ between the kinds. depositBodyPieces turns it
 * into alternating plain and underlined pieces, and buildDepositVoucherDocument lays the date
 * line, the bordered body and the signature line into rows 1 to 3 of the receipt frame's outer
 * table. printDepositVoucher refuses when there is no business number or reference, takes the head
 * from the ClsMoneyFrm, and sizes the font from the printer's page width. It then builds the
 * document and passes it to the frame's printDocument.
 */
#include "charging/depositvoucher.h"

#include "charging/clsmoneyfrm.h"
#include "charging/receiptdocument.h"
#include "foundation/appstate.h"
#include "foundation/money.h"
#include "foundation/msgbox.h"
#include "foundation/mytools.h"

#include <QApplication>
#include <QLabel>
#include <QPrinter>
#include <QScopedPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace {

QTextBlockFormat alignedBlock(Qt::Alignment a)
{
    QTextBlockFormat f;
    f.setAlignment(a);
    return f;
}

QTextCharFormat smallFormat()
{
    QTextCharFormat f;
    f.setFontPointSize(12);
    return f;
}

QTextCharFormat underlinedFormat()
{
    QTextCharFormat f;
    f.setFontUnderline(true);
    return f;
}

// A borderless, centred two-column row sized in percentages of the page. The callers leave 4%
// (48+48) or 6% (47+47) unallocated, so the two cells do not span the full width.
QTextTableFormat lineTable(int leftPercent, int rightPercent)
{
    QTextTableFormat f;
    f.setBorder(0);
    f.setAlignment(Qt::AlignHCenter);
    f.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, leftPercent),
                                 QTextLength(QTextLength::PercentageLength, rightPercent)});
    return f;
}

} // namespace

DepositVoucher depositReceiptVoucher(bool reprint, const QString &customer, const QString &reference,
                                     const QString &item, qint64 amountCents, const QString &receiver,
                                     const QString &phone)
{
    DepositVoucher v;
    // A reprint differs from a first print only in this label; the date printed after it is always
    // the head's date.
    v.dateLabel = reprint ? QStringLiteral("补打：") : QStringLiteral("打印：");
    v.leadText = QStringLiteral("    今收到业主：");
    v.customer = customer;
    v.realtyCode = reference;
    v.itemName = item;
    v.amountCents = amountCents;
    v.closingLines = QStringLiteral("    凭此收据到物业管理办公室退款。");
    // The phone is trimmed before both the test and the output, so a value made only of spaces
    // adds no second closing line.
    if (!phone.trimmed().isEmpty())   // no telephone set: no empty line for it
        v.closingLines += QStringLiteral("\n    联系电话：") + phone.trimmed() + QStringLiteral("。");
    v.bottomLeft = QStringLiteral("退款日期：          业主签字：");
    v.bottomRight = QStringLiteral("经办人:") + receiver;
    // The receipt stays shown twice as long as the refund voucher (1000 ms), through
    // printDocument's wait argument.
    v.waitMs = 2000;
    return v;
}

DepositVoucher depositRefundVoucher(const QString &takingNumber, const QString &customer,
                                    const QString &reference, const QString &item, qint64 amountCents,
                                    const QString &printedBy)
{
    DepositVoucher v;
    v.dateLabel = QStringLiteral("打印:");
    // The refund lead carries the taking number inline, where the receipt's lead is fixed text.
    v.leadText = QStringLiteral("    业务号№：") + takingNumber + QStringLiteral("  收到业主");
    v.customer = customer;
    v.realtyCode = reference;
    v.itemName = item;
    v.amountCents = amountCents;
    // Unlike the receipt, the refund voucher's closing paragraph is fixed and has no optional
    // phone line.
    v.closingLines = QStringLiteral("    现已办理退还手续。\n    业主签字：");
    v.bottomLeft = QStringLiteral("会计：");
    v.bottomRight = QStringLiteral("打印:") + printedBy;
    v.waitMs = 1000;
    return v;
}

QList<VoucherPiece> depositBodyPieces(const DepositVoucher &v)
{
    // Each underlined value is padded with a space on both sides inside its own piece, so the
    // underline runs a little past the value and an empty value still shows a short underlined
    // gap.
    const QString space = QStringLiteral(" ");
    return {
        {v.leadText, false},
        {space + v.customer + space, true},
        {QStringLiteral("，房产编号："), false},
        {space + v.realtyCode + space, true},
        {QStringLiteral(" ，项目名称："), false},
        {space + v.itemName + space, true},
        {QStringLiteral("。金额："), false},
        {QStringLiteral(" ￥") + centsToYuanText(v.amountCents, false) + QStringLiteral("元 "), true},
        {QStringLiteral("，金额大写："), false},
        {space + MyTools().moneyToChinese(centsToYuan(v.amountCents)) + space, true},
        {QStringLiteral("。"), false},
    };
}

int depositVoucherPointSize(int pageWidthPixels)
{
    // 804 pixels or fewer (including 0, passed when the frame has no printer) give 13 points; 805
    // or more give 14.
    return pageWidthPixels > 804 ? 14 : 13;
}

QTextDocument *buildDepositVoucherDocument(const DepositVoucherHead &head, const DepositVoucher &v,
                                           const QFont &font, QObject *parent)
{
    auto *doc = new QTextDocument(parent);
    doc->setDefaultFont(font);
    QTextCursor cursor(doc);

    QTextTableFormat outerFormat;
    outerFormat.setBorder(0);
    // Rows 1, 2 and 3 of the returned table are filled below, so insertReceiptFrame must return a
    // table with at least four rows.
    QTextTable *outer = insertReceiptFrame(cursor, outerFormat, head.title, head.attribution);
    // Print date and number.
    {
        QTextCursor c = outer->cellAt(1, 0).firstCursorPosition();
        QTextTableFormat f = lineTable(48, 48);
        f.setTopMargin(10);
        QTextTable *line = c.insertTable(1, 2, f);
        line->cellAt(0, 0).firstCursorPosition().insertText(
            v.dateLabel + head.date.toString(QStringLiteral("yyyy年M月d日")), smallFormat());
        QTextCursor right = line->cellAt(0, 1).firstCursorPosition();
        right.setBlockFormat(alignedBlock(Qt::AlignRight));
        right.insertText(head.numberLabel, QTextCharFormat());
    }
    // The framed paragraph.
    {
        QTextCursor c = outer->cellAt(2, 0).firstCursorPosition();
        QTextTableFormat f;
        f.setCellSpacing(0);
        f.setCellPadding(23);
        f.setBorder(1);
        f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable *frame = c.insertTable(1, 1, f);
        QTextCursor body = frame->cellAt(0, 0).firstCursorPosition();
        QTextBlockFormat bodyBlock;
        // The fixed 35-point line height is reapplied to the block inserted for the closing text,
        // so both paragraphs share the same spacing.
        bodyBlock.setLineHeight(35, QTextBlockFormat::FixedHeight);
        body.setBlockFormat(bodyBlock);
        for (const VoucherPiece &p : depositBodyPieces(v))
            body.insertText(p.text, p.underlined ? underlinedFormat() : QTextCharFormat());
        body.insertBlock(bodyBlock, QTextCharFormat());
        body.insertText(v.closingLines, QTextCharFormat());
    }
    // Signature line.
    {
        QTextCursor c = outer->cellAt(3, 0).firstCursorPosition();
        QTextTable *line = c.insertTable(1, 2, lineTable(47, 47));
        line->cellAt(0, 0).firstCursorPosition().insertText(v.bottomLeft, smallFormat());
        QTextCursor right = line->cellAt(0, 1).firstCursorPosition();
        right.setBlockFormat(alignedBlock(Qt::AlignRight));
        right.insertText(v.bottomRight, QTextCharFormat());
    }
    return doc;
}

bool printDepositVoucher(ClsMoneyFrm *frame, const DepositVoucher &voucher)
{
    if (!frame)
        return false;
    // Either condition refuses: the number label still showing the noBusinessNumber text, or a
    // voucher without a realty code. Nothing is built or printed in that case.
    if (frame->labLSH->text() == noBusinessNumber || voucher.realtyCode.isEmpty()) {
        MsgBox::warning(nullptr, QStringLiteral("提示"), QStringLiteral("业务号空，不能打印"));
        QApplication::beep();
        return false;
    }
    DepositVoucherHead head;
    head.title = frame->labHeader->text();
    head.numberLabel = frame->labLSH->text();
    // The global work date is used, not the current system date, and a reprint uses it too.
    head.date = workDate;
    head.attribution = copyAttribution;
    QFont font;
    // Without a printer the width is 0, which selects the smaller 13-point font.
    const int width = frame->printer ? frame->printer->pageLayout().paintRectPixels(frame->printer->resolution()).width() : 0;
    font.setPointSize(depositVoucherPointSize(width));
    // The document has no parent, so the scoped pointer deletes it when printDepositVoucher
    // returns, after printDocument has finished with it.
    QScopedPointer<QTextDocument> doc(buildDepositVoucherDocument(head, voucher, font));
    return frame->printDocument(doc.data(), voucher.waitMs);
}
