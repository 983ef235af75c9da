#pragma once
// The common base of the charging frames (fees and agent fees, prepayments, deposits taken and
// refunded). The charging centre hosts one frame at a time and drives it through four virtual
// operations; the cash journal creates one to reprint a saved business.
//
// What a frame gets from the base:
//  - the receipt head labels (labHeader, labRealInfo, labLSH), placed by the frame in its layout;
//  - saveBusiness(): the whole business in one transaction under a number drawn inside it
//    (BusinessWriter); on success labLSH shows "№：" + the number, on failure a box "错误";
//  - print(): the receipt of tableWgtFee (at most six item rows and the total row);
//    printDocument() for a frame's own document (the deposit vouchers);
//  - nextLsh()/nextLshForKey(): what the next serial would be (a look; saving draws its own).
//
// Money is in cents throughout: sumMoney, sumFee and the amounts the signals carry are qint64
// cents; yuan text only through foundation/money.h.
//
// While a document prints, the frame and its parent (the centre, the journal) take no input:
// the print waits with the user interface live, and a click could otherwise rebuild the table
// under the receipt.
#include <QDate>
#include <QFrame>
#include <QString>
#include <functional>

#include "charging/businesswriter.h"
#include "charging/receiptlayout.h"
#include "charging/unsettledbusinesses.h"

// What labLSH shows until a business is saved or reloaded.
inline const QString noBusinessNumber = QStringLiteral("№：");
// The Qt::UserRole data of the name cell of a row the user added to a frame's item table.
inline const QString addedLineMark = QStringLiteral("Added Line");

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPrinter;
class QTableWidget;
class QTableWidgetItem;
class QTextDocument;

class ClsMoneyFrm : public QFrame
{
    Q_OBJECT

public:
    // printer: the receipt printer to use (not owned); null: the frame makes its own, at screen
    // resolution with margins 10, 10, 2, 10 mm (left, top, right, bottom).
    ClsMoneyFrm(const QString &modeName, QPrinter *printer, QWidget *parent);
    ~ClsMoneyFrm() override;

    QString operatorName;              // curUser at construction; printed after "经办人："
    QString modeName;                  // "收费", "代收", "预存", "押收" or "押退"
    QLabel *labRealInfo = nullptr;     // "业主：…"
    QLabel *labHeader = nullptr;       // receiptTitle with "[收取方式]" replaced by modeName
    QLabel *labLSH = nullptr;          // exactly "№：" until a business is saved or reloaded
    bool skipSpannedColumns = true;    // how the receipt continues after a column span
    bool receiptPrepared = false;      // the print override has arranged the table
    qint64 sumMoney = 0;               // cents: the frame's business amount
    qint64 sumFee = 0;                 // cents: FrmPreCharge's total of item subtotals
    int itemCount = 0;                 // items selected for charging (FrmFeeCharge)
    QString unlistedNote;              // FrmFeeCharge: the property's fees left out of the table, and why
    QPrinter *printer = nullptr;
    QTableWidget *tableWgtFee = nullptr;   // the frame's item table, created by the subclass
    // The centre's lock box of the received amount ("锁定收取金额"), stored by the centre right
    // after creating a 预存 frame (not owned; null otherwise and in frames made for a reprint).
    // The centre's sigChargeMoneyChanged(qint64 cents) goes to the frame's
    // slotAssignCharge(qint64), and the frame's signalWriteLineMoney(qint64) to the centre.
    QCheckBox *chbLock = nullptr;

    // ---- the operations the centre and the cash journal call ----
    // Opens a business for the property (the centre has checked the code for fee types).
    virtual void load(QString realtyCode, QString pauseStatus);
    // Saves the open business; true when saved (labLSH then shows its number).
    virtual bool save();
    // Prints the receipt of tableWgtFee; reprint selects "补打：" instead of "打印：".
    virtual void print(bool reprint);
    // Loads a saved business by its number ("yyMMdd" + serial in both schemes) for a reprint.
    virtual bool loadByBusinessNo(QString &number);

    // The next serial of the date's period (date in lshDateFormat), or of a period key, as four
    // digits; empty when the period is full or the database could not be read.
    QString nextLsh(const QDate &date);
    QString nextLshForKey(const QString &key);

    // Locks (grey "#e0e0e0") or unlocks (white) one cell of the item table.
    static void setItemEditable(QTableWidgetItem *item, bool editable);

    // True while a document of this frame is printing.
    bool isPrinting() const { return m_printing; }
    // Why the last print did not happen or failed; empty after a good one.
    QString lastPrintError() const { return m_lastPrintError; }

    // The time the printed document stays on screen, processing events, after a print: the
    // argument is the wait in ms (2000 for receipts, 1000 for refund vouchers). Tests replace
    // it (an empty function: no wait).
    using LiveWait = std::function<void(int ms)>;
    static LiveWait &liveWait();

    // ---- for the frames ----
    // The receipt's plain source read from tableWgtFee.
    Receipt::Source receiptSource() const;
    // The receipt's head and foot texts for this frame.
    Receipt::Head receiptHead(bool reprint) const;
    // The receipt's default font for the frame's printer (11 or 12 points).
    QFont receiptFont() const;

    // Saves a business through BusinessWriter on the default connection with workDate and
    // lshDateFormat: guard (the property's guard row and the checks) before the number is drawn,
    // body (the rows) after. Success: labLSH = "№：" + number. Failure: critical box "错误" with
    // the message, which says that this business was not saved (the frame shows it; the
    // business stays open). A notice of a session renewed meanwhile comes after that box.
    // A save whose COMMIT answer was lost is looked up: found saved, it is a success (a box
    // "提示" says so first). When it could not be looked up, the business is kept in the desk's
    // store of unsettled businesses under the site's identity (unsettledbusinesses.h), and every
    // later save of the desk on this site (in any frame, also after the program was started
    // again, whatever the server is called) looks it up before anything else, whatever the
    // cashier saves now:
    //  - still not known: refused, nothing sent; the window of the desk's unsettled businesses
    //    (WgtUnsettledBusinesses) says why and offers the way on;
    //  - stored: the business at hand is not saved in this press and a box "提示" says so; the
    //    frame shows the stored business when it is of the frame's type (loadByBusinessNo, its
    //    number in labLSH, its receipt printable; the result is ok with earlierStored and the
    //    frame's save() returns true without its own after-save steps), else the business at
    //    hand stays open without a number (the result is not ok) for the cashier to save
    //    deliberately or give up;
    //  - stored and deleted since: told as such; nothing is saved in this press, and the business
    //    at hand stays open without a number;
    //  - not stored: the business at hand is saved, and the box says so with its number and
    //    names the earlier one (without the number it had, which the next business takes) with
    //    whether its money is still owed.
    // The frame keeps holding a business kept so (keptToken()): whoever settles it in this
    // program (a press of any frame, the site's selection, the window of unsettled businesses)
    // tells the frame (businessSettled()), which then shows it when it was stored (its number,
    // its receipt printable; signalBusinessSettled(true): the centre closes the business) and
    // otherwise keeps it open to be saved. A business stored and deleted since, found right
    // after the save, is told as such and stays open (a box "提示", the result not ok).
    // A store that could not be read is set aside and the box says what to check.
    BusinessResult saveBusiness(const BusinessWriter::Body &guard, const BusinessWriter::Body &body,
                                TxMode mode = TxMode::StopAtFirst);

    // Shows the document over the work area, prints it on `printer`, keeps it shown for waitMs
    // (through liveWait()) with the frame and its parent taking no input. False when it could
    // not be printed (a box "警告" said why). A call while printing does nothing (false).
    bool printDocument(QTextDocument *document, int waitMs = 2000);

    // saveBusiness() of a business whose guard is a list of statements and whose body follows
    // from its number: they run in order, the first that fails ends the business.
    BusinessResult saveStatements(const SqlStatementList &guard,
                                  const std::function<SqlStatementList(const DrawnNumber &)> &statements);

    // The number shown in labLSH ("" while none).
    QString shownNumber() const;

    // A load that, from startLoad() on, met a lost session or the user's 停止等待 stops at its
    // next step instead of reading on (a renewal in the middle of it, a message about what it
    // could not read); the centre then empties the frame and tells the user.
    void startLoad();
    bool loadBroken() const;

    // The token of the business the frame holds whose outcome stayed unknown ("" while none).
    QString keptToken() const { return m_keptToken; }
    // The frame no longer holds that business (the centre opens another one in it).
    void forgetKeptBusiness() { m_keptToken.clear(); }

    // The head row of a receipt frame: labRealInfo on the left, labLSH on the right.
    QHBoxLayout *receiptHeadRow();
    // Creates tableWgtFee named objectName: texts not elided, no row numbers.
    void createItemTable(const QString &objectName);

    // The item of a cell of tableWgtFee, made when the cell has none.
    QTableWidgetItem *cell(int row, int column);
    // A cell's text; a date shows as yyyy-MM-dd; "" for a cell without an item.
    QString cellText(int row, int column) const;

protected:
    // A frame does not close while its document prints.
    void closeEvent(QCloseEvent *event) override;

signals:
    // The receivable of the open business is now sumFeeCents.
    void signalSumFee(qint64 sumFeeCents);
    // FrmPreCharge: the centre's received field should read moneyCents.
    void signalWriteLineMoney(qint64 moneyCents);
    // The business the frame held with an unknown outcome was settled: closed when it was found
    // stored (the frame shows it), else it stays open to be saved.
    void signalBusinessSettled(bool closed);

private slots:
    // UnsettledBusinessEvents::settled: the business of token, when it is the one the frame
    // holds, takes the outcome.
    void businessSettled(const QString &token, int settledAs, const QDate &date, int serial);

private:
    // What saveBusiness() says and shows when an earlier business was found stored (or deleted
    // since): nothing is saved in that press.
    BusinessResult showEarlierFound(const UnsettledBusinesses::Settled &earlier, const QString &heldToken);

    QString m_keptToken;
    QPrinter *m_ownPrinter = nullptr;
    int m_lostAtLoad = 0;   // ThreadedMysql::lostStatements() at startLoad()
    bool m_printing = false;
    QString m_lastPrintError;
};
