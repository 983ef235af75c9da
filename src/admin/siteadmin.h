#pragma once
// The statements behind site management, without widgets: creating a site database from the
// site template, saving a site's settings rows (`variable`, category '物业') and the suspension
// table switch, and deleting a site with its users.
//
// CREATE DATABASE and CREATE/DROP TABLE commit at once on the server, so they never run inside
// the transaction of the settings rows: a new suspension table is created before it (and
// dropped again when the rows fail), an unwanted one is dropped only after the rows were
// committed, and a site whose creation fails anywhere is dropped again.
#include "connection/transactionrunner.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QSqlError;

namespace SiteAdmin {

// Width of `user`.`小区` in the company layout, used when the column cannot be read.
constexpr int defaultCodeLength = 5;

// The message for a (normalised) site code that cannot be used; empty when it is fine.
QString checkCode(const QString &code, int maxLength = defaultCodeLength);

// The site template: model/model25.sql in the working directory, else beside the program.
QString templateFile();

// Feeds an SQL file to the mysql client on a database; false (with a message) when it did
// not run through.
using ScriptRunner = std::function<bool(const QString &fileName, const QString &database, QString *error)>;

// One settings row to write: `变量名` and its new `变量值`. An edit of a site's settings also
// says what the form showed (checkShown): the row's `变量值` as read (shownStored), or that the
// row was missing and the form showed the default; the save refuses when it is no longer so.
struct Setting {
    QString name;
    QString value;
    bool checkShown = false;
    bool shownStored = false;
    QString shown;
};

// The suspension table switch: left alone, switched on or switched off.
enum class Pause { Unchanged, On, Off };

// Checks the values before anything is written; may tidy them (the meter-month day is
// trimmed). Returns the message for the first bad value, empty when all are fine.
QString checkSettings(QList<Setting> *values);

// Whether the site database has the suspension table.
bool pauseListExists(const QString &siteDb);

// Writes the rows into `siteDb`.`variable` (category '物业'); a row that is missing is
// inserted. Each row is read first with a locking read; a row whose form showed something else
// than what is stored now (checkShown) fails the run with a message naming the setting, unless
// what is stored now is the value to be saved. Runs inside the caller's transaction. Stops at
// the first failure. *changed (when given): whether a row was not as it is to be (else nothing
// was written).
bool saveSiteSettings(TxContext &tx, const QString &siteDb, const QList<Setting> &values, bool *changed = nullptr);

// Refreshes the application-state fields that these rows and the switch stand for; for the
// site that is the current one.
void applyToAppState(const QList<Setting> &values, Pause pause);

enum class Failure {
    None,
    BadInput,         // code or a settings value refused (nothing done)
    Exists,           // the site database exists already (nothing done)
    AccessDenied,     // CREATE DATABASE refused for want of rights
    CreateDatabase,   // CREATE DATABASE failed otherwise
    TemplateMissing,  // the template file is not there (the new database was dropped again)
    Template,         // the template did not run through (dropped again)
    Save,             // settings rows, suspension table or log row failed (rolled back)
    Drop,             // the site database could not be dropped (nothing changed)
    Users,            // the database was dropped, but its users could not be removed
};

struct Result {
    bool ok = false;
    Failure failure = Failure::None;
    QString error;    // message for the user
    QString notice;   // when ok: what the user is told besides (a lost COMMIT answer settled)
};

// Creates companyDb!code from the template, writes the settings and the company log row
// "创建小区:" + code. When the answer to the COMMIT of the settings and the log row is lost,
// the log row is looked up on a new session: found, the site stands (ok, with a notice that
// says so); not found or not known, the site is removed again with any log row of it, and the
// message says which it was and what could not be removed. Stopped by the user (停止等待)
// anywhere, the site is removed (or looked up) on a session of its own, and the message says that
// the user stopped waiting.
Result createSite(const QString &companyDb, const QString &code, QList<Setting> values, Pause pause,
                  const QString &user, const ScriptRunner &runScript);
// Saves the settings of an existing site and the company log row; refreshes the application
// state when the site is the current one (siteDb). Settings that are all as they are to be
// already, the suspension table as well (the save made again after its outcome was not known),
// get no log row. Switched on, the suspension table is made
// first and dropped again (on a new session after a lost connection) when the rows are not
// saved; switched off, it is dropped after them.
Result saveSite(const QString &companyDb, const QString &code, QList<Setting> values, Pause pause,
                const QString &user);
// Drops the site database, then removes the company's users of that site. No log row.
Result deleteSite(const QString &companyDb, const QString &code);

} // namespace SiteAdmin
