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
//
// The store is SQLite (Qt's QSQLITE driver): each change is one transaction under SQLite's own
// file locking, so two programs started from one working folder never lose each other's
// entries. It is readable by its owner only. Entries of the earlier JSON file
// (unsettled-businesses.json) are taken over once, under their old key (server:port/database
// as the connection spelt it), and moved to the site's identity when the site they name is
// opened. A store (or old file) that cannot be read is set aside whole, renamed beside, and
// what the cashier should check is said (setAsideNotice()): the desk goes on with a new store.
//
// A business stays in the store until a look-up could tell what became of it, or a user with
// the right to delete businesses settles it by hand (settleByHand(): the choice is logged in
// the site's log).
#include "charging/businesswriter.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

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

    // One entry of the store.
    struct Kept
    {
        qint64 id = 0;
        QString site;              // siteOf() (or an earlier version's key)
        BusinessResult business;   // what the save left: number, money row, token, time
    };

    // The unsettled businesses kept under a site key, in the order they were kept; *error when
    // the store cannot be read.
    QList<Kept> of(const QString &site, QString *error = nullptr) const;
    // Keeps a business whose outcome stayed unknown; false with *error when it could not be
    // written.
    bool add(const QString &site, const BusinessResult &business, QString *error = nullptr) const;
    // Forgets an entry. False when it was gone already (another program of the desk settled
    // it) or, with *error, when the store could not be written.
    bool remove(qint64 id, QString *error = nullptr) const;

    // What settleAll() found.
    struct Settled
    {
        QList<BusinessResult> stored;      // found stored: ok, earlierStored, notice names it
        QList<BusinessResult> notStored;   // found not stored: notice names it without a number
        QList<Kept> unknown;               // still not known: business.message and unknownWhy say why
        QString error;                     // the store could not be read or written
        QString setAside;                  // a store that could not be read was set aside: what to check
        bool isEmpty() const
        {
            return stored.isEmpty() && notStored.isEmpty() && unknown.isEmpty() && error.isEmpty()
                   && setAside.isEmpty();
        }
        // What was found and what went wrong, one line each (the businesses still unknown are
        // shown in the window of the desk's unsettled businesses).
        QString text() const;
    };
    // Looks up every unsettled business of the site that the writer's connection works on
    // (BusinessWriter::settleEarlier), `site` being its siteOf(), and forgets those whose
    // outcome is now known. Entries an earlier version kept for this site under its old key are
    // moved to the identity first: those under the connection's own spelling or naming this
    // very server (its port, and its host name or a name of this machine when the server runs
    // here), and those of another spelling whose token the site holds. A business another
    // program of the desk settled meanwhile is not told twice.
    Settled settleAll(BusinessWriter &writer, const QString &site) const;

    // Settles an entry by hand, after a user checked the cash journal: the choice (stored or
    // not) is written to the site's log (user, module) and the entry is forgotten. False with
    // *error when the log row could not be written (the entry stays) or the entry was gone.
    bool settleByHand(BusinessWriter &writer, const Kept &entry, bool stored, const QString &user,
                      const QString &module, QString *error) const;
    // The log text of such a choice.
    static QString handLogText(const BusinessResult &business, bool stored);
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
    QString m_path;
    mutable QStringList m_setAside;
};
