#pragma once
// The few server look-ups the administration screens share (the names themselves are built by
// foundation/sitenames.h).
#include <QString>

namespace AdminNames {

// Whether a database of exactly this name exists (compared exactly, never as a pattern).
// False with *error set when the server could not be asked.
bool databaseExists(const QString &name, QString *error = nullptr);

// Runs one statement on the default connection; on failure false with sqlErrorText() in *error
// (when given).
bool run(const QString &sql, QString *error);
// DROP DATABASE IF EXISTS with the name quoted, as run() reports it.
bool dropDatabase(const QString &name, QString *error = nullptr);

} // namespace AdminNames
