#pragma once
// Saves one business of the cashier's desk: every statement of it in one checked transaction on
// the TransactionRunner, under a business number drawn inside that same transaction.
//
// How two desks never share a number: the `money` key (收取日期, 流水号) keeps two businesses of
// one day apart, but not two days of one month when the site numbers by the month. So the first
// statement of the saving transaction changes the period's row of the site's `numbering` table
// (one row per period: its first day and whether it is a month), and the serial is then drawn as
// the largest of the period plus one. On one server the changed row stays locked to the end of
// the transaction: the next desk's draw waits there and then sees the committed business. On a
// cluster of several servers (Galera), where locks hold on one node only, two desks that draw at
// the same time both wrote that row, so the cluster lets only one of them commit.
//
// A business whose transaction lost such a conflict, or a deadlock (1213, at any statement or at
// COMMIT: nothing of it was stored), is run again whole, with a new number and its checks redone,
// up to eight times within about a second, before the caller hears of it. Bodies must therefore
// keep no state from one run to the next. Never after a lost connection, a lock wait time-out or
// a refusal of the business itself.
//
// The writer shows nothing and reads no application state: the caller passes the connection,
// the working date and the number format, and shows the result's message (title "错误").
//
// Use (a frame's save):
//     BusinessWriter writer(QSqlDatabase::database());
//     const BusinessResult r = writer.save(workDate, lshDateFormat,
//         [&](TxContext &tx, const DrawnNumber &n) {
//             return tx.exec(BusinessWriter::moneyRow(n, cents, modeName, code, curUser))
//                 && tx.exec(... feelist rows with n.date, n.serial ...)
//                 && tx.exec(BusinessWriter::logRow(curUser, windowTitle(), text));
//         });
//     if (!r.ok) MsgBox::critical(this, "错误", r.message);
//
// The body runs once per attempt. With TxMode::RunOn every statement is still tried after an ordinary
// failure (the fee frame's save) and the run rolls back at the end.
//
// A COMMIT whose answer is lost (the connection ended while the server answered it) leaves the
// outcome open: the server may have committed the business. The writer then reconnects (quietly:
// its result says it all) and looks the business up by the money row the body wrote (moneyRow()):
// its number together with property, type, amount and cashier. Found: the result is ok and
// carries a notice for the user; absent: nothing was saved; when it cannot look (no server),
// outcomeUnknown says so and the caller must settle() it before it saves that business again.
// The look-up relies on nothing of how the number was drawn.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <functional>

#include "charging/businessnumber.h"
#include "foundation/transactionrunner.h"

// The number a business is saved under.
struct DrawnNumber
{
    QDate date;             // 收取日期: the working date
    int serial = 0;         // 流水号
    QString format;         // the site's number format it was drawn for

    QString siteText() const { return BusinessNumber::siteNumber(date, serial, format); }
    QString logText() const { return BusinessNumber::logNumber(date, serial); }
};

// The money row a business wrote, as bound: what identifies the business afterwards.
struct MoneyRow
{
    QDate date;             // 收取日期
    int serial = 0;         // 流水号
    qint64 amountCents = 0; // 金额
    QString type;           // 业务类型
    QString realtyCode;     // 房产编号
    QString cashier;        // 收取人 (already cut to the column)

    bool isValid() const { return date.isValid() && serial > 0; }
};

struct BusinessResult
{
    bool ok = false;
    DrawnNumber number;     // valid (serial > 0) once drawn, kept on failure for the message
    TxResult tx;            // the transaction's result (kind, error, failed statement)
    QString message;        // Chinese text for the user; empty when ok
    MoneyRow written;       // the money row the body wrote (valid once it was written)
    // COMMIT's answer was lost and the business was looked up afterwards: ok tells what was
    // found, and notice (when ok) tells the user that it is saved under its number.
    bool lookedUp = false;
    QString notice;
    // COMMIT's answer was lost and the look-up could not be made: the business may be stored.
    // The message says what to check; settle() looks again.
    bool outcomeUnknown = false;
    int attempts = 0;       // transactions run: 1, or more when conflicts made the writer run it again

    bool connectionLost() const { return tx.connectionLost(); }
};

class BusinessWriter
{
public:
    explicit BusinessWriter(const QSqlDatabase &db = QSqlDatabase::database());

    // Seconds a save waits for another desk's save of the same site to finish (on one server).
    int lockWaitSeconds = 20;

    using Body = std::function<bool(TxContext &tx, const DrawnNumber &number)>;
    using Builder = std::function<SqlStatementList(const DrawnNumber &number)>;

    // Draws the next serial of the period of `date` inside the transaction and runs the body.
    // A period whose 9999 serials are used is refused with a message, nothing written.
    BusinessResult save(const QDate &date, const QString &format, const Body &body,
                        TxMode mode = TxMode::StopAtFirst);
    // The same with a list of statements built for the drawn number.
    BusinessResult save(const QDate &date, const QString &format, const Builder &build,
                        TxMode mode = TxMode::StopAtFirst);

    // Runs a change that draws no number (a deletion) as one transaction on the connection, again
    // when it lost a conflict as save() does.
    TxResult run(const std::function<bool(TxContext &)> &body, TxMode mode = TxMode::StopAtFirst);

    // Looks up a business whose outcome is unknown (outcomeUnknown, or a lost COMMIT answer),
    // reconnecting first when the session is gone: returns the result as found (ok with a
    // notice, not saved, or still unknown). Any other result comes back unchanged.
    BusinessResult settle(const BusinessResult &result);

    // save() of the next business after one whose outcome stayed unknown (`previous`): that one
    // is looked up first. Still not known: refused, nothing sent. Not stored: this one is saved
    // as usual. Stored: when this business is the same one again (property, type, amount and
    // cashier) it is not saved a second time and the result is the stored one (ok, its number,
    // a notice); any other business is saved, and the result names the stored one too.
    BusinessResult saveAfter(const BusinessResult &previous, const QDate &date, const QString &format,
                             const Body &body, TxMode mode = TxMode::StopAtFirst);

    // ---- statements every business writes ----
    // INSERT INTO money (收取日期, 流水号, 金额, 业务类型, 房产编号, 收取人); the cashier is cut
    // to the column as the log's 用户 is. Every business writes its money row with this
    // statement: the writer recognises it and looks the business up by its values after a lost
    // COMMIT answer.
    static SqlStatement moneyRow(const DrawnNumber &number, qint64 amountCents, const QString &type,
                                 const QString &realtyCode, const QString &cashier);
    // The site log row (日期 = NOW()), user, module and text cut to their columns. Business texts
    // name their number, so they never repeat within a second.
    static SqlStatement logRow(const QString &user, const QString &module, const QString &text);
    // A user name as the 5-character person columns (用户, 收取人, 删除人) take it.
    static QString personName(const QString &user);
    // "SET STATEMENT … FOR " of a look-up after a lost COMMIT answer: it waits up to waitSeconds
    // for the old session's locks and, on a node of a cluster, first until the node has applied
    // everything the cluster committed before it (wsrep_sync_wait), so that a COMMIT certified
    // through another node (the one the desk used before) is seen.
    static QString lookupPrefix(const QSqlDatabase &db, int waitSeconds);

    // False only in the soak's self-test build (CMake option VARNEK_SELFTEST_NO_NUMBERING_LOCK):
    // numbers are then drawn without the numbering row, so two desks can draw the same one.
    static bool numberingLocked();

private:
    enum class DrawFailure { None, WaitedTooLong, RowCreatedMeanwhile };
    // Draws the next serial of the period of `date` inside the transaction (numbering row, then
    // the largest serial of the period); 0 when the draw failed (the run has failed).
    int draw(TxContext &tx, const QDate &date, const QString &format, DrawFailure *failure);

    QSqlDatabase m_db;
    MoneyRow m_stored;      // saveAfter(): the stored business this one must not repeat
    bool m_repeated = false; // the last save was that business again and was rolled back
};
