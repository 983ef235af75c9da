#pragma once
// The statements behind company management, without widgets: creating a company (database,
// tables, display name, log row, connection account), renaming it and deleting it with all of
// its site databases and its account.
//
// Databases, tables and accounts are created by statements that the server commits at once;
// they run outside any transaction (DdlSteps), and when a later step fails what this call
// created is removed again (the new database, the new accounts with their rights), on a new
// session with the same login when the connection was lost, on a session of its own when the
// user stopped waiting (DdlSteps), so a failed creation leaves nothing half-made; the message
// says what could not be removed. Only the display-name and log rows are
// written in a transaction.
//
// The account password is the installation's secret prefix followed by the account name. It
// never reaches the server: the statements carry only its stored hash, made here
// (AdminNames::nativePasswordHash), and no message or log row shows it.
#include <QString>
#include <QStringList>

namespace CompanyAdmin {

constexpr int maxCodeLength = 6;

// The message for a typed company code that cannot be used (empty, too long, other characters
// than letters and digits); empty when the (normalised) code is fine.
QString checkCode(const QString &code);

// What to do when the database of a new company exists already.
enum class Existing {
    Keep,       // keep it with its tables and rows; only the display name and account are set
    Recreate,   // drop it (its site databases stay) and create it anew
};

struct Result {
    bool ok = false;
    QString error;              // message for the user when !ok
    bool databaseCreated = false;
    bool accountCreated = false;
    // The answer to the rows' COMMIT was lost and they may stand (a rename, or a creation in a
    // database that was kept): error says that the outcome is not known.
    bool outcomeUnknown = false;
    // The creation failed at its last step and nothing of it could be removed: the company
    // stands (error says so, and whether its name was saved).
    bool stands = false;
    // A rename refused because another user renamed the company after the screen read its name:
    // the name stored now (error says so).
    QString storedName;
};

// Creates the company `companyDb` with its display name. `user` goes into the log row.
Result createCompany(const QString &companyDb, const QString &displayName, Existing existing,
                     const QString &user);
// Sets the display name (the one row of `name`) and writes the log row. shownName is the name
// the screen read: inside the transaction the name is read again with a locking read, and when
// another user has renamed the company since (to another name than the one typed) nothing is
// saved; the message and storedName say what it is called now. A company called so already (the
// rename made again after its outcome was not known) keeps its rows, and no log row is written.
Result renameCompany(const QString &companyDb, const QString &shownName, const QString &displayName,
                     const QString &user);
// Drops the company database and every site database of it, then its two accounts. Stops at
// the first database that cannot be dropped.
Result deleteCompany(const QString &companyDb);

// The company database and its site databases ("companyDb!…"), matched exactly by prefix
// (LIKE's special characters of the company part escaped). The company database comes first.
QStringList companyDatabases(const QString &companyDb, QString *error = nullptr);

// Drops the account for both hosts (when they exist).
void dropAccount(const QString &account);

} // namespace CompanyAdmin
