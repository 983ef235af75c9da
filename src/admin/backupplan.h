#pragma once
// What a data backup dumps and where it goes, without any widget: the dump program's argument
// list, the proposed and the final file name, the compressed file layout, and the run itself.
//
// A backup file is either the plain dump text (a name ending in ".sql") or that text in
// qCompress's layout at level 9 (4-byte big-endian length, then a zlib stream), named "*.vkd".
// The database restore reads both back: ".vkd" is uncompressed first, anything else runs as it
// stands.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include "platform/sqlclientrunner.h"

struct BackupChoice {
    QString companyDb;           // "varnek!" + company code
    QString siteDb;              // the current site database
    int userRank = 4;            // below 100: company-level login, else site-level
    bool includeCompany = false; // dump the company database too
    bool includeDatabase = true; // "--databases": creation and selection statements included
    bool includeLog = true;      // a site-level backup keeps the site's `log`
    QStringList checkedSites;    // site databases ticked by the user, in the order shown
    int mysqlVersion = 50510;    // major*10000 + minor*100 + patch
    QString gtidMode;            // the server's gtid_mode, empty when it has none
};

namespace BackupPlan {

// Where the proposed backup is placed: the user's documents folder, else the home folder.
QString defaultFolder();

// The proposed file name: folder + "/" + companyDb + "!" + the site codes of the ticked sites
// joined by "_" + "-com" + "-log" (each when chosen) + "-yyyyMMdd" + ".vkd". A site's code is its
// database name with every companyDb + "!" removed.
QString defaultFileName(const QString &folder, const BackupChoice &choice, const QDate &date);

// The name the backup is written under: a name that ends neither in ".sql" nor in ".vkd" gets
// ".vkd" appended, so that every compressed backup carries the name the restore uncompresses.
QString finalFileName(const QString &chosen);

// True when the backup is written as plain dump text (the name ends in ".sql").
bool isPlainDump(const QString &fileName);

// True when the dump must be told not to write GTID statements: server later than 5.7.6 with
// gtid_mode exactly "ON".
bool needsGtidPurgedOff(int mysqlVersion, const QString &gtidMode);

// Empty when the choice can be dumped, else the message for the user.
QString checkChoice(const BackupChoice &choice);

// The dump program's arguments after the login ones (user, host, port and the password's
// option file are the runner's): character set, GTID switch, the company database, the
// "--databases" switch and the site databases, or for a site-level login the current site and
// the log's "--ignore-table".
QStringList dumpArguments(const BackupChoice &choice);

// The compressed layout of dump text; empty text gives an empty result.
QByteArray compress(const QByteArray &dumpText);

// The default connection's login (host, port, user, password) for the dump program.
SqlClientLogin defaultLogin();

// Reads the server's gtid_mode over the default connection; empty when it has none.
QString serverGtidMode();

// Runs the dump with the given login and arguments and writes the backup to fileName (plain or
// compressed by the name). The dump goes to a private temporary file; the target is replaced
// only after the dump and every write succeeded, so a failed backup never truncates or replaces
// an existing file. On failure returns false with the message (the client's own text
// included) in *error.
struct RunOptions {
    int timeoutMs = SqlClientRunner::DefaultTimeoutMs;
    bool processEvents = true;
    QString workingDirectory;    // empty: the program's directory
};
bool writeBackup(const QString &fileName, const SqlClientLogin &login, const QStringList &arguments,
                 const RunOptions &options, QString *error);

} // namespace BackupPlan
