#pragma once
// Names of company and site databases as the administration screens build them from typed
// codes, and the few server look-ups they share. A company database is "varnek!" + company
// code, a site database the company database + "!" + site code; codes are letters and digits,
// stored trimmed and lower-cased (database names are case-sensitive on Linux).
#include <QString>
#include <QStringList>

class QSqlError;

namespace AdminNames {

// The code as it becomes part of a name: surrounding blanks removed, lower case.
QString normalizeCode(const QString &typed);
// Letters and digits (ASCII) only, not empty, at most maxLength characters (0: no limit).
bool isValidCode(const QString &code, int maxLength = 0);

QString companyDbFor(const QString &companyCode);
QString siteDbFor(const QString &companyDb, const QString &siteCode);
// The part of a database name after the first "!" (the company code of a company database).
QString companyCodeOf(const QString &database);
// The part of a database name after the second "!" (the site code of a site database; the
// text "所有小区" for the item data "!!所有小区").
QString siteCodeOf(const QString &database);

// Whether a database of exactly this name exists (compared exactly, never as a pattern).
// False with *error set when the server could not be asked.
bool databaseExists(const QString &name, QString *error = nullptr);

// The message for a failed statement: the server's error in Chinese where it is known.
QString errorText(const QSqlError &error);

// The server's native stored form of an account password ("*" and 40 upper-case hex digits of
// SHA1(SHA1(UTF-8 bytes))), made here so that no password is ever sent to the server inside a
// statement (where the general query log would keep it).
QString nativePasswordHash(const QString &password);

// Runs one statement on the default connection; on failure false with errorText() in *error
// (when given).
bool run(const QString &sql, QString *error);
// DROP DATABASE IF EXISTS with the name quoted, as run() reports it.
bool dropDatabase(const QString &name, QString *error = nullptr);

} // namespace AdminNames
