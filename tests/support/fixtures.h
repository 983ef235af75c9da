#pragma once
// Company and site databases on the test server, built from the program's own company
// statements and the real site template (model/model25.sql). Names are the program's:
// "varnek!" + company code, then "!" + site code. Use TestDb::uniqueCode() for the codes so that
// tests running in parallel never meet; drop what you made with TestDb::dropCompany().
//
// The fixtures work on a connection of their own; the default connection and its current
// database are left alone.
#include <QString>
#include <QStringList>

namespace TestDb {

// Creates the database "varnek!" + code (lower-cased; dropped first when it exists) with the
// company tables `log`, `user`, `name` and the display-name row. Returns the database name,
// or an empty text with the reason in *err.
QString createCompany(const QString &code, const QString &displayName, QString *err = nullptr);

// Creates the site database companyDb + "!" + siteCode (lower-cased; dropped first when it
// exists) and applies the site template to it, statement by statement. Returns the database
// name, or an empty text with the reason in *err (a half-built database is dropped).
QString createSite(const QString &companyDb, const QString &siteCode, QString *err = nullptr);

// Creates the suspension table `pauselist` in a site database.
bool createPauseList(const QString &siteDb, QString *err = nullptr);

// Drops a company database and every site database of it ("companyDb!…").
bool dropCompany(const QString &companyDb, QString *err = nullptr);

// The statements of the site template, as the fixtures apply them.
QStringList siteTemplateStatements(QString *err = nullptr);

} // namespace TestDb
