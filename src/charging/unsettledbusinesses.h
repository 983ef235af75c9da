#pragma once
// The businesses of this desk whose outcome is not known: COMMIT's answer was lost (or the user
// stopped waiting for it, or a node of a cluster failed the COMMIT) and the look-up could not
// tell whether the server stored them. They are kept in a small file of the desk's own
// (unsettled-businesses.json in the working directory, beside the desk's INI file), with the
// server and site database they were saved on, so that they outlive the frame that saved them,
// the charging centre and the program: every business the desk saves on that site looks them
// up first, and so does the selection of the site (at login and at a change of site).
//
// A business stays in the file until a look-up could tell what became of it; only then is it
// removed. The file is rewritten whole each time (QSaveFile), so it is never left half written.
#include "charging/businesswriter.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

class UnsettledBusinesses
{
public:
    explicit UnsettledBusinesses(const QString &path = defaultPath());
    // unsettled-businesses.json in the working directory.
    static QString defaultPath();
    // The site a connection works on, as the file keeps it: its server, port and database. A
    // business is looked up only on the server it was saved on: a site of the same name on
    // another server knows nothing of it.
    static QString siteOf(const QSqlDatabase &db);

    // The unsettled businesses of a site, in the order they were kept; *error when the file
    // exists but cannot be read.
    QList<BusinessResult> of(const QString &site, QString *error = nullptr) const;
    // Keeps a business whose outcome stayed unknown; false with *error when the file could not
    // be written.
    bool add(const QString &site, const BusinessResult &business, QString *error = nullptr) const;
    // Forgets a business once its outcome is known (by its token).
    bool remove(const QString &site, const QString &token, QString *error = nullptr) const;

    // What settleAll() found.
    struct Settled
    {
        QList<BusinessResult> stored;      // found stored: ok, earlierStored, notice names it
        QList<BusinessResult> notStored;   // found not stored: notice names it without a number
        QList<BusinessResult> unknown;     // still not known: message says what to check
        QString error;                     // the file could not be read or written
        bool isEmpty() const { return stored.isEmpty() && notStored.isEmpty() && unknown.isEmpty() && error.isEmpty(); }
        // Every notice and message, one after the other.
        QString text() const;
    };
    // Looks up every unsettled business of the writer's site (BusinessWriter::settleEarlier) and
    // forgets those whose outcome is now known.
    Settled settleAll(BusinessWriter &writer) const;

    // What the unknown-outcome message ends with once the business is kept.
    static QString promise();

private:
    QString m_path;
};
