#pragma once
// The businesses of this desk whose outcome is not known: COMMIT's answer was lost (or the user
// stopped waiting for it, or a node of a cluster failed the COMMIT) and the look-up could not
// tell whether the server stored them. They are kept in a small database of the desk's own
// (unsettled-businesses.db in the working directory, beside the desk's INI file), under the
// identity of the site they were saved on (SiteIdentity, with the site's database name), so
// that they outlive the frame that
// saved them, the charging centre and the program: every business the desk saves on that site
// looks them up first, and so does the selection of the site (at login and at a change of
// site), whatever the server is called and whichever node of a cluster the desk reaches.
// With each business the store keeps the server and session it was saved on
// (ServerIdentity): only that data answers for it (a copy of the site on another server leaves
// it kept), and only that session could still change the answer.
//
// The store is SQLite (Qt's QSQLITE driver): each change is one transaction under SQLite's own
// file locking, so two programs started from one working folder never lose each other's
// entries. It is readable by its owner only. Entries of the earlier JSON file
// (unsettled-businesses.json) are taken over once, under their old key (server:port/database
// as the connection spelt it), and moved to the site's identity when the site they name is
// opened. A store (or old file) that cannot be read, or whose tables are not of the program's
// shape, is set aside whole, renamed beside, and what the cashier should check is said
// (setAsideNotice()): the desk goes on with a new store. A store of the previous version gets
// the columns it lacks. The store's file work runs on a thread of its own (SQLite waits for the
// disk several times for each change), awaited as part of the user's operation (DbWait: the
// wait window, 停止等待), and so does a wait while another program holds the store, at most
// storeWaitMs.
//
// The program also knows, while it runs, every business it kept (add() notes it before it writes
// the file): a store deleted, overwritten or set aside since, or a keeping that failed, never lets
// its next save take the same money again; settleAll() settles such a business too and keeps it
// in the store again while it stays unknown.
//
// Each entry belongs to the program that kept it (programId(): one per running program, held
// in a lock file beside the store while it runs). What a look-up finds about the entry of
// another program that still runs is kept in the store for it (outcome): that program tells its
// own cashier, and its frame that still holds the business takes the outcome, at its next look
// (a press of 保存, the selection of the site, the window). An entry of a program that has ended
// is told by whichever program settles it.
//
// A business stays in the store until a look-up could tell what became of it, or a user with
// the right to delete businesses settles it by hand (settleByHand(): the choice is logged in
// the site's log), which the window allows only once nothing on the server can change the
// answer (checkBeforeHand()), or releases one whose server can no longer be reached (release()).
#include "charging/businesswriter.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// What a look-up (or a hand choice) found about a business this program kept.
enum class SettledAs { NotStored, Stored, Deleted };

// Told, inside the program, of every business of its own that was settled and told to its
// cashier (by a press, the site's selection or the window of unsettled businesses): the frame
// that still holds the business takes the outcome (stored: it shows the stored business;
// deleted or not stored: it stays open to be saved).
class UnsettledBusinessEvents : public QObject
{
    Q_OBJECT
public:
    static UnsettledBusinessEvents *instance();

signals:
    // token: the business's token; date and serial: its number.
    void settled(const QString &token, int settledAs, const QDate &date, int serial);

private:
    UnsettledBusinessEvents() = default;
};

class UnsettledBusinesses
{
public:
    explicit UnsettledBusinesses(const QString &path = defaultPath());
    // unsettled-businesses.db in the working directory.
    static QString defaultPath();
    // The JSON file of earlier versions beside a store.
    static QString oldFilePath(const QString &storePath);
    // The key the desk keeps the businesses of the site a connection works on under: the site's
    // identity (SiteIdentity) and its database name, so that a copy of a site restored under
    // another name is another site. Empty with *error when the identity could not be read.
    static QString siteOf(const QSqlDatabase &db, QString *error = nullptr);
    // How earlier versions keyed a site: the connection's server, port and database as spelt.
    static QString spelledSiteOf(const QSqlDatabase &db);
    // This running program's id (32 hexadecimal digits), under which it keeps its entries.
    static QString programId();
    // How long store work waits for another program that holds the store.
    static constexpr int storeWaitMs = 10000;

    // One entry of the store.
    struct Kept
    {
        qint64 id = 0;
        QString site;              // siteOf() (or an earlier version's key)
        BusinessResult business;   // what the save left: number, money row, token, time, server;
                                   // unknownWhy as the last look-up left it
        QString owner;             // the program that kept it; empty: an earlier version's
        // What another program found for this entry's program, which has not told its cashier
        // yet: SettledAs as text ("stored", "notstored", "deleted"), its notice in
        // business.notice. Empty while unknown.
        QString outcome;
        QString handMark;          // a hand choice under way: the mark its log row carries
    };

    // The unsettled businesses kept under a site key, in the order they were kept (those whose
    // outcome another program found for its owner too); *error when the store cannot be read.
    QList<Kept> of(const QString &site, QString *error = nullptr) const;
    // Keeps a business whose outcome stayed unknown, as this program's; false with *error when
    // it could not be written.
    bool add(const QString &site, const BusinessResult &business, QString *error = nullptr) const;

    // What settleAll() found.
    struct Settled
    {
        QList<BusinessResult> stored;      // found stored: ok, earlierStored, notice names it
        QList<BusinessResult> deleted;     // found stored and deleted since: deleted, notice says so
        QList<BusinessResult> notStored;   // found not stored: notice names it without a number
        QList<Kept> unknown;               // still not known: business.message and unknownWhy say why
        // Found about businesses of another program of the desk that still runs: kept for that
        // program (which tells its own cashier and frame), and told here too, once.
        QList<BusinessResult> othersFound;
        QString error;                     // the store could not be read or written
        QString setAside;                  // a store that could not be read was set aside: what to check
        bool isEmpty() const
        {
            return stored.isEmpty() && deleted.isEmpty() && notStored.isEmpty() && unknown.isEmpty()
                   && othersFound.isEmpty() && error.isEmpty() && setAside.isEmpty();
        }
        // What was found and what went wrong, one line each (the businesses still unknown are
        // shown in the window of the desk's unsettled businesses).
        QString text() const;
        // Whether another program's business was found stored (and not deleted since): the
        // press that found it saves nothing, as for one of this program's own.
        bool othersStored() const
        {
            for (const BusinessResult &r : othersFound)
                if (r.earlierStored && !r.deleted)
                    return true;
            return false;
        }
    };
    // Looks up every unsettled business of the site that the writer's connection works on
    // (BusinessWriter::settleEarlier), `site` being its siteOf(). Entries of this program (and of
    // programs that have ended) whose outcome is now known, or was found by another program,
    // are forgotten and returned (and UnsettledBusinessEvents told); what is found about an
    // entry of another program that runs is kept for it, and returned in othersFound the first
    // time this program finds it. Entries an earlier
    // version kept for this site under its old key are moved to the identity first: those under
    // the connection's own spelling or naming this very server (its port, and its host name or a
    // name of this machine when the server runs here), and those of another spelling whose token
    // the site holds. A business another program of the desk settled meanwhile is not told
    // twice.
    Settled settleAll(BusinessWriter &writer, const QString &site) const;

    // Before a user settles an entry by hand: looks it up again (briefly), and when that cannot
    // tell, makes sure that nothing on the server can still change the answer: the session that
    // saved it is ended on its server (ServerSessions::endSession(): only from a session of that
    // same server process) and seen gone, and the business is looked up once more. Told: a
    // look-up told (found, the entry is settled, as settleAll() does), or the entry is no longer
    // kept; MayChoose: nothing can change the answer any more (why says so); Refused: a choice
    // cannot be offered now (why says why: another server, the session still there, the user
    // stopped waiting …). Stopping a wait is never a reason to choose.
    struct HandCheck
    {
        enum What { Told, MayChoose, Refused } what = Refused;
        Settled found;
        QString why;
        // Refused because the server at hand is not (or cannot be told to be) the one it was
        // saved on: a person may release it instead (release()). savedOn and here name the two.
        bool mayRelease = false;
        QString savedOn, here;
    };
    HandCheck checkBeforeHand(BusinessWriter &writer, const Kept &entry) const;

    // Settles an entry by hand, after checkBeforeHand() allowed it and a user checked the cash
    // journal: the choice (stored or not) is written to the site's log (user, module) and the
    // entry is forgotten (or its outcome kept for the program that kept it, when that one still
    // runs). The log row carries a mark that only this choice wrote, kept with the entry before
    // the row is written: a try whose row went in although its answer was lost, or which is made
    // again, finds it and writes no second row. False with *error when the row could not be
    // written or its outcome is not known (the entry stays, with its mark), or the entry is no
    // longer kept.
    bool settleByHand(BusinessWriter &writer, const Kept &entry, bool stored, const QString &user,
                      const QString &module, QString *error) const;
    // The log text of such a choice (mark: its mark, at the end).
    static QString handLogText(const BusinessResult &business, bool stored, const QString &mark);

    // Releases an entry whose server can no longer be reached (checkBeforeHand() said
    // mayRelease, and a user with the right agreed to a box that named both servers): its token
    // is written as abandoned on the server at hand (BusinessWriter::releaseHere()), so that it
    // can never be stored there from now on; found there, it is stored. The release is written
    // to the site's log as a hand choice is (once, by its mark) and the entry forgotten. *told
    // says what came of it. False with *error when the write or the log row failed (the entry
    // stays).
    bool release(BusinessWriter &writer, const Kept &entry, const QString &user, const QString &module, QString *told,
                 QString *error) const;
    // The log text of a release (where: the server it was released on).
    static QString releaseLogText(const BusinessResult &business, bool stored, const QString &where, const QString &mark);
    // Whether a login may settle a business by hand: who may delete it from the cash journal (a
    // manager any business; a cashier one of the current month of `today`).
    static bool maySettleByHand(int userRank, const QDate &businessDate, const QDate &today);

    // The sentence that says whether an earlier business found not stored is still owed: yes,
    // unless the business saved now (`saved`, the money row it wrote; invalid when nothing was
    // saved) has its type, property and amount, when it is owed no more if it took that money.
    static QString owedText(const BusinessResult &earlier, const MoneyRow &saved);

    // Notices of stores set aside by this object's operations (what the cashier should check).
    QString setAsideNotice() const { return m_setAside.join(QLatin1Char('\n')); }

    // What the unknown-outcome message ends with once the business is kept.
    static QString promise();
    // What the window of the desk's unsettled businesses says of the businesses it shows.
    static QString stillUnknownText();

private:
    Settled settle(BusinessWriter &writer, const QString &site, qint64 onlyId) const;
    enum class Choice { Hand, Release };
    bool settleByHand(BusinessWriter &writer, const Kept &entry, bool stored, const QString &user, const QString &module,
                      QString *error, Choice choice, const QString &where) const;

    QString m_path;
    mutable QStringList m_setAside;
};
