#pragma once
// Saves one business of the cashier's desk: every statement of it in one checked transaction on
// the TransactionRunner, under a business number drawn inside that same transaction.
//
// A business runs in two parts, in this order:
//   1. its guard: every guard row first, the properties' it works on (realtyguard.h) and then
//      those of the fees it charges or prepays (feeguard), then with locking reads the checks of
//      everything the save relies on. No number is drawn yet.
//   2. its body: the rows of the business under its number.
// Between the two the writer draws the number. So a desk that waits for its own property (a
// reading being saved there, another desk charging it) waits at that property's guard row while
// it holds nothing that a business of another property needs; the period's numbering row, which
// every business of the site changes, is held only from the draw to COMMIT. The transaction runs
// at READ COMMITTED where the server allows it: a locking read locks the rows it reads and no gap
// beside them. The writer refuses a business that changes a guard row after the draw (the old
// wait would be back), and at REPEATABLE READ one that reads without a lock in its guard (see
// the draw below).
//
// How two desks never share a number: the `money` key (收取日期, 流水号) keeps two businesses of
// one day apart, but not two days of one month when the site numbers by the month. So right after
// the guard the transaction changes the period's row of the site's `numbering` table (one row per
// period: its first day and whether it is a month), and the serial is then drawn as the largest
// of the period plus one. On one server the changed row stays locked to the end of the
// transaction: the next desk's draw waits there and then sees the committed business (at READ
// COMMITTED every read sees what was committed when it began; at REPEATABLE READ, on a server that
// logs statements, the draw's read is the transaction's first plain read, so its snapshot is taken
// after that wait, and a plain read in the guard would take it before). On a cluster of several servers (Galera), where locks
// hold on one node only, two desks that draw at the same time both wrote that row, so the
// cluster lets only one of them commit.
//
// A business whose transaction lost such a conflict, or a deadlock (1213, at any statement or at
// COMMIT: nothing of it was stored), is run again whole, with a new number and its checks redone,
// up to eight times within about a second, before the caller hears of it. Guards and bodies must
// therefore keep no state from one run to the next. Never after a lost connection, a lock wait
// time-out or a refusal of the business itself.
//
// The writer shows nothing and reads no application state: the caller passes the connection,
// the working date and the number format, and shows the result's message (title "错误").
//
// Use (a frame's save):
//     BusinessWriter writer(QSqlDatabase::database());
//     const BusinessResult r = writer.save(workDate, lshDateFormat,
//         [&](TxContext &tx, const DrawnNumber &) {        // guard and checks
//             return tx.exec(RealtyGuard::touch(code)) && ...locking reads...;
//         },
//         [&](TxContext &tx, const DrawnNumber &n) {       // the rows
//             return tx.exec(BusinessWriter::moneyRow(n, cents, modeName, code, curUser))
//                 && tx.exec(... feelist rows with n.date, n.serial ...)
//                 && tx.exec(BusinessWriter::logRow(curUser, windowTitle(), text));
//         });
//     if (!r.ok) MsgBox::critical(this, "错误", r.message);
//
// With TxMode::RunOn every statement of the body is still tried after an ordinary failure (the
// fee frame's save) and the run rolls back at the end.
//
// A COMMIT whose answer is lost (the connection ended while the server answered it) leaves the
// outcome open: the server may have committed the business. Every run writes a token of its own
// (128 random bits) into the site's `businesstoken` table, in the business's transaction, under
// the table's key; a token is never written by anything else, so finding it is finding this very
// business, whatever another desk under the same login saved meanwhile under the number the
// rollback freed. The writer reconnects (quietly: its result says it all) and settles the
// business by a write, never by a read that finds nothing: it writes the same token as abandoned
// (流水号 0). The key lets only one of the two be stored (on one server the write waits for the
// old transaction's row; on a cluster certification refuses the second), so the token found means
// stored, and the write committed means not stored, for good. It tries again within a bounded
// time when the new session is lost as well or the old transaction keeps the row; when it cannot
// tell, outcomeUnknown says so and the desk must settle the business before its next save
// (settleEarlier()).
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>

#include "charging/businessnumber.h"
#include "connection/serveridentity.h"
#include "connection/transactionrunner.h"

// The number a business is saved under.
struct DrawnNumber
{
    QDate date;             // 收取日期: the working date
    int serial = 0;         // 流水号; 0 in the guard, before it is drawn
    QString format;         // the site's number format it was drawn for

    QString siteText() const { return BusinessNumber::siteNumber(date, serial, format); }
    QString logText() const { return BusinessNumber::logNumber(date, serial); }
};

// The money row a business wrote, as bound: what the messages about it name.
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
    QString token;          // the token the last run wrote with the business
    QDateTime savedAt;      // when the save ran, by the desk's clock (shown; it decides nothing)
    // The site keeps the token for as long as the desk keeps the business: saved by this version
    // of the program, which never removes a token by its age. A token kept by an earlier version
    // may have been removed after 40 days, so its absence proves nothing.
    bool tokenKept = false;
    // COMMIT's answer was lost and the business was looked up afterwards: ok tells what was
    // found, and notice (when ok) tells the user that it is saved under its number.
    bool lookedUp = false;
    QString notice;
    // COMMIT's answer was lost and the look-up could not tell: the business may be stored. The
    // message says what to check, unknownWhy (one sentence) why it could not be told; settle()
    // looks again.
    bool outcomeUnknown = false;
    QString unknownWhy;
    // Still unknown although a write settled that its transaction can never commit any more
    // (what its money row shows cannot change): a person may decide it now.
    bool fenced = false;
    // Still unknown because the server at hand does not hold the data the business was saved
    // into, or cannot be told from a copy of it (a server moved, a copy of the site).
    bool otherServer = false;
    // settleEarlier(): the earlier business is stored. number and written are that business;
    // nothing of the business at hand was sent.
    bool earlierStored = false;
    // The business was found stored, and its money row has been marked deleted since (at
    // another desk, in the cash journal): it counts no more. deletedText names who deleted it,
    // when and why. A look-up right after the save then says so (ok false: the frame holds it
    // unsaved); settleEarlier() sets earlierStored as well.
    bool deleted = false;
    QString deletedText;
    // The server the business was saved on and the session that saved it, read in its
    // transaction: only that data answers what became of it (a copy of the site on another
    // server does not), and only that session can still change the answer.
    ServerIdentity server;
    int attempts = 0;       // transactions run: 1, or more when conflicts made the writer run it again

    bool connectionLost() const { return tx.connectionLost(); }
};

class BusinessWriter
{
public:
    explicit BusinessWriter(const QSqlDatabase &db = QSqlDatabase::database());
    QSqlDatabase database() const { return m_db; }

    // Seconds a save waits for another desk's save of the same site to finish (on one server).
    int lockWaitSeconds = 20;
    // How long a look-up after a lost COMMIT answer goes on trying before it says that it cannot
    // tell (a new session lost as well, the old transaction still holding its rows, a node of a
    // cluster still applying what was committed before).
    int lookupSeconds = 90;
    // How long one read of the look-up waits for the rows the old transaction holds before it
    // is made again (the look-up's time permitting).
    int lookupReadSeconds = 10;

    using Body = std::function<bool(TxContext &tx, const DrawnNumber &number)>;
    using Builder = std::function<SqlStatementList(const DrawnNumber &number)>;

    // Runs guard (the guard rows and checks; number.serial is 0 there), then draws the next
    // serial of the period of `date` and runs body, all in one transaction. A period whose 9999
    // serials are used is refused with a message, nothing written. An empty guard: the body
    // alone (a business that relies on nothing of a property).
    BusinessResult save(const QDate &date, const QString &format, const Body &guard, const Body &body,
                        TxMode mode = TxMode::StopAtFirst);
    BusinessResult save(const QDate &date, const QString &format, const Body &body,
                        TxMode mode = TxMode::StopAtFirst);
    // The same with a list of statements built for the drawn number.
    BusinessResult save(const QDate &date, const QString &format, const Builder &build,
                        TxMode mode = TxMode::StopAtFirst);
    // What the waiting cashier is told a save is for (the operation of save(), and of the press
    // of 保存 that leads to it).
    static QString saveWaitName() { return QStringLiteral("保存业务"); }

    // Runs a change that draws no number (a deletion) as one transaction on the connection (at
    // READ COMMITTED, as save()), again when it lost a conflict as save() does.
    TxResult run(const std::function<bool(TxContext &)> &body, TxMode mode = TxMode::StopAtFirst);

    // Looks up a business whose outcome is unknown (outcomeUnknown, or a COMMIT whose answer was
    // lost or that a node of a cluster failed when it lost the others, 1180) by its token,
    // reconnecting first when the session is gone: returns the result as found (ok with a
    // notice, not saved, or still unknown). The messages name the cause: a lost connection, a
    // wait the user stopped, or a node that lost the cluster. Any other result comes back
    // unchanged.
    BusinessResult settle(const BusinessResult &result);

    // Before the next save of a desk that kept a business whose outcome stayed unknown
    // (`earlier`, unsettledbusinesses.h): looks it up. The caller says what became of the
    // business at hand.
    //  - still not known: outcomeUnknown, and the message says so and what to look for;
    //  - stored: ok and earlierStored, the result is the earlier business, and notice names it
    //    with its number (the desk shows the stored one and saves nothing more in that press;
    //    the cashier then opens the property again and saves deliberately);
    //  - not stored: !ok, lookedUp, and notice names the earlier business as not saved by its
    //    type, property and amount, never by the number it had (the business saved next may
    //    take that number): the desk saves the business at hand as usual.
    // A business found stored whose money row was marked deleted since is told as deleted
    // (deleted, with earlierStored).
    // An unknown outcome is settled by a write, never by a read that finds nothing: while the
    // old transaction may still commit (its COMMIT on its way, waiting for certification, held
    // back by a cluster's flow control) absence proves nothing. So the business's token is
    // written as abandoned under its own key (fence()): found there, the business is stored;
    // committed, the old transaction can never commit any more, and a token the site keeps
    // (tokenKept) then proves it not stored. A business whose token may have been removed (kept
    // by an earlier version), or that has none, is fenced likewise (by its token, else by its
    // numbering period's row) and then looked up by what its money row holds: another business
    // under its number (收取日期, 流水号: one business a number), or none where the site still
    // holds the businesses of that day, says that it was not stored. A money row of its number
    // with the same type, property, amount and cashier is no answer: a desk of the same login may
    // have saved an equal business under the number the rollback freed. It stays unknown, and
    // unknownWhy says what was found. When the write cannot be made (another session holds the
    // rows, no server, a stopped wait) it stays unknown and nothing is stated.
    // Only the data the business was saved into answers (its server, or a node of its cluster:
    // `server`); a copy of the site elsewhere, or a server that cannot be told from one, leaves
    // it unknown. The notice says how it was found.
    BusinessResult settleEarlier(const BusinessResult &earlier);
    // A kept business released on the server at hand when the server it was saved on can no
    // longer be reached (a person with the right decided so): its token written as abandoned
    // there, whatever server that is. Found there, it is stored (as settleEarlier() says it);
    // written, it counts as not stored on this server (lookedUp, !ok, notice empty); when the
    // write could not be made, outcomeUnknown. A business without a token is fenced by its
    // numbering period's row and counts as not stored. Nothing at all is written for one without
    // a number.
    BusinessResult releaseHere(const BusinessResult &earlier);
    // Whether a kept business can be fenced by its token: a token of 32 hexadecimal digits and a
    // number. Else false with *why. The desk's clock decides nothing here.
    static bool tokenCanTell(const BusinessResult &earlier, QString *why = nullptr);
    // Only reads: whether the site the connection works on holds the business's token (*found).
    // False with *why when it could not be read. For an entry that may not be this site's: a
    // token found proves it is, and nothing is written.
    bool tokenFound(const BusinessResult &earlier, bool *found, QString *why);

    // ---- statements every business writes ----
    // INSERT INTO money (收取日期, 流水号, 金额, 业务类型, 房产编号, 收取人); the cashier is cut
    // to the column as the log's 用户 is. Every business writes its money row with this
    // statement: the writer notes its values for its messages.
    static SqlStatement moneyRow(const DrawnNumber &number, qint64 amountCents, const QString &type,
                                 const QString &realtyCode, const QString &cashier);
    // The site log row (日期 = NOW()), user, module and text cut to their columns. Business texts
    // name their number, so they never repeat within a second.
    static SqlStatement logRow(const QString &user, const QString &module, const QString &text);
    // A user name as the 5-character person columns (用户, 收取人, 删除人) take it.
    static QString personName(const QString &user);

    // A read after a lost COMMIT answer (a save or a deletion finding out what became of it): on
    // a new session when the old one is gone, with a locking read's wait for the old session's
    // transaction (up to readWaitSeconds) and, on a node of a cluster, first until the node has
    // applied everything the cluster committed before it (wsrep_sync_wait, up to the cluster's
    // causal-read time-out, 30 seconds by default). When the new session is lost too, or the
    // read waited too long or met a conflict, it is made again, on a new session when needed,
    // while `seconds` have not passed (a round begun before then may end up to those two waits
    // later); its reconnects, reads and pauses are waits of the caller's operation (DbWait: the
    // GUI keeps handling events), and it ends at once when the user stopped waiting.
    // With savedData (ServerIdentity::data of the server the business was saved on), each round
    // first checks that the session reaches that data: a copy of the site on another server
    // answers nothing (false at once, *why says so).
    // True with the rows in *query; false with *why, a sentence on why it could not be made that
    // never says that nothing changed (the save may be stored).
    static bool lookUp(QSqlDatabase db, const SqlStatement &read, QSqlQuery *query, QString *why,
                       int seconds, int readWaitSeconds = 10, const QString &savedData = QString());
    // Test seam: called with the round (1, 2 …) right before each read of a look-up, on the
    // session the read is about to use. A test ends that session from here.
    using LookupHook = std::function<void(int round, const QSqlDatabase &db)>;
    static LookupHook &lookupHook();
    // False only in the soak's self-test build (CMake option VARNEK_SELFTEST_NO_NUMBERING_LOCK):
    // numbers are then drawn without the numbering row, so two desks can draw the same one.
    static bool numberingLocked();

private:
    enum class DrawFailure { None, WaitedTooLong, RowCreatedMeanwhile };
    // What a write that settles an unknown outcome found.
    struct Fence
    {
        enum What {
            Written,   // committed: the old transaction can no longer commit
            Found,     // the token was there: number (serial 0: written as abandoned before)
            Unknown    // the write could not be made (why says why)
        } what = Unknown;
        DrawnNumber number;
        bool deleted = false;
        QString deletedText;
        bool otherData = false;   // Unknown: the server at hand holds other data (or cannot tell)
    };
    // Writes the business's token as abandoned (byToken), else changes its numbering period's
    // row, in rounds as lookUp() reads, each write waiting up to lookupReadSeconds for the rows
    // another session holds.
    Fence fence(const BusinessResult &business, bool byToken, QString *why, bool anyServer = false);
    // settleEarlier() of a business whose token proves nothing by its absence (notByToken says
    // why): fenced, then looked up by its money row.
    BusinessResult settleWithoutKeptToken(const BusinessResult &earlier, bool byToken, const QString &notByToken);
    // The rounds of a look-up or a fence: a new session when needed, the data checked, on a
    // cluster the node caught up, then `attempt`; again (Again) while `seconds` have not passed.
    enum class Round { Done, Again, Fail };
    static bool inRounds(QSqlDatabase db, int seconds, const QString &savedData, QString *why,
                         const std::function<Round(QSqlDatabase &db, QString *why)> &attempt,
                         bool *otherData = nullptr);
    // Draws the next serial of the period of `date` inside the transaction (numbering row, then
    // the largest serial of the period); 0 when the draw failed (the run has failed).
    // The server and session the transaction runs on are read with it (*where).
    int draw(TxContext &tx, const QDate &date, const QString &format, DrawFailure *failure, ServerIdentity *where);

    QSqlDatabase m_db;
};
