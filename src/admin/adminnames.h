#pragma once
// The few server look-ups the administration screens share (the names themselves are built by
// foundation/sitenames.h).
#include <QString>

class DdlSteps;
class QSqlError;

namespace AdminNames {

// Whether a database of exactly this name exists (compared exactly, never as a pattern).
// False with *error set when the server could not be asked.
bool databaseExists(const QString &name, QString *error = nullptr);
// The same look-up as a step of a creation: false when it failed (steps.lastError() says why).
bool databaseExists(DdlSteps &steps, const QString &name, bool *exists);

// The server's native stored form of an account password ("*" and 40 upper-case hex digits of
// SHA1(SHA1(UTF-8 bytes))), made here so that no password is ever sent to the server inside a
// statement (where the general query log would keep it).
QString nativePasswordHash(const QString &password);

// The message for a failed statement that commits on its own (CREATE, DROP, GRANT, a statement
// outside a transaction): sqlErrorText(), except after a lost connection, when the statement
// may have run or not.
QString writeErrorText(const QSqlError &error);

// Runs one statement on the default connection; on failure false with writeErrorText() in
// *error (when given).
bool run(const QString &sql, QString *error);
// DROP DATABASE IF EXISTS with the name quoted, as run() reports it.
bool dropDatabase(const QString &name, QString *error = nullptr);

// Two parts of a message: run on after a closing 。 or ！, else on a line of its own.
QString sentences(const QString &first, const QString &second);

} // namespace AdminNames
