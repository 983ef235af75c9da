#pragma once
// The Chinese message shown for a database error. An error is recognised by its native number
// (the server's or the client library's); its wording is read only for what the message quotes
// (column, value, table), and to recognise a bare text that carries no number. The message is
// one Chinese sentence: it names the column (and the value where the server gives it), never
// the driver's own text ("QMYSQL: Unable to execute query"), the server's English wording or a
// database name. What kind of error it is, and what a caller does about it, is decided by
// sqlErrorKind() alone.
#include <QString>

class QSqlError;

// The Chinese message for a database error text (QSqlError::text() of the MySQL driver, plain
// or prepared statement), recognised by its wording; a text no rule recognises comes back
// unchanged, less the driver's part.
QString translateSqlError(const QString &errorText);
// The Chinese message for an error: by its native number first, by its wording when it has
// none. A number without a sentence of its own is named by its number.
QString sqlErrorText(const QSqlError &error);
// The same for a statement that changes a table's structure (ALTER TABLE): a value that no
// longer fits its changed column (1265) is one that the column already holds.
QString sqlStructureErrorText(const QSqlError &error);

// The server's message of an error as it was sent: the driver decodes the messages of prepared
// statements as Latin-1, which turns a quoted Chinese name or value into mojibake; that is
// undone here.
QString sqlServerText(const QSqlError &error);
// The value a duplicate-key error (1062) quotes, as it was typed (without its quotes); empty
// for any other error.
QString sqlDuplicateValue(const QSqlError &error);

// The cause of a failed read that was to find out what became of a save whose COMMIT answer was
// lost: why the read could not be made, never that nothing changed (the save may be stored).
QString sqlLookupErrorText(const QSqlError &error);
