#pragma once
// The deposit receipt (押收) and the refund voucher (押退): one framed paragraph saying who paid
// or got back how much for what, under a title and a line with the print date and the business
// number, with a closing paragraph, a signature line and the copy attribution beside it.
//
// The document is built by a plain builder (no printer, no widget) so it can be checked as a
// document; printDepositVoucher() shows it over the work area, prints it on the frame's receipt
// printer and keeps it shown for the voucher's wait (ClsMoneyFrm::liveWait()).
#include <QDate>
#include <QFont>
#include <QList>
#include <QString>

class ClsMoneyFrm;
class QObject;
class QTextDocument;

// What differs between the receipt and the voucher.
struct DepositVoucher
{
    QString dateLabel;      // before the print date: "打印：", "补打：" or "打印:"
    QString leadText;       // opens the framed paragraph
    QString customer;
    QString realtyCode;     // the reference; an empty one refuses printing
    QString itemName;
    qint64 amountCents = 0;
    QString closingLines;   // the closing paragraph (two lines, "\n" between them)
    QString bottomLeft;
    QString bottomRight;
    int waitMs = 2000;      // how long the printed document stays shown
};

// The texts of one voucher kind, filled by the frames.
DepositVoucher depositReceiptVoucher(bool reprint, const QString &customer, const QString &reference,
                                     const QString &item, qint64 amountCents, const QString &receiver,
                                     const QString &phone);
DepositVoucher depositRefundVoucher(const QString &takingNumber, const QString &customer,
                                    const QString &reference, const QString &item, qint64 amountCents,
                                    const QString &printedBy);

// One piece of the body sentence.
struct VoucherPiece
{
    QString text;
    bool underlined = false;
};
// The body sentence: lead, customer, reference, item, amount, amount in capitals, alternating
// plain and underlined text.
QList<VoucherPiece> depositBodyPieces(const DepositVoucher &voucher);

// The head of the document, taken from the frame.
struct DepositVoucherHead
{
    QString title;          // the frame's labHeader
    QString numberLabel;    // the frame's labLSH ("№：…")
    QDate date;             // the working date, printed on a reprint too
    QString attribution;    // copyAttribution
};

// The default point size of the document for a page this many device pixels wide: 14 from 805
// pixels on, else 13.
int depositVoucherPointSize(int pageWidthPixels);

// The document, in the given default font; owned by the caller.
QTextDocument *buildDepositVoucherDocument(const DepositVoucherHead &head, const DepositVoucher &voucher,
                                           const QFont &font, QObject *parent = nullptr);

// Prints the voucher for the frame (its labHeader, labLSH and printer). Refused with the
// warning "业务号空，不能打印" (title "提示") and a beep while the frame shows no number or the
// reference is empty. False when nothing was printed.
bool printDepositVoucher(ClsMoneyFrm *frame, const DepositVoucher &voucher);
