#pragma once
// Quoting of what cannot be bound: identifiers (database, table and column names) and the
// fixed part of LIKE patterns. Every identifier that comes from data, settings or user input
// goes through sqlIdent(); values are bound, never quoted by hand.
#include <QString>
#include <QVariantList>

class QSqlQuery;

// `name` with every backquote doubled.
QString sqlIdent(const QString &name);
// `db`.`table`
QString sqlIdent(const QString &db, const QString &table);
// A table name as the forms and tools are given it ("table" or "db.table", either possibly
// already backquoted) as a quoted identifier: `table` or `db`.`table`.
QString tableIdentifier(const QString &table);
// The text with LIKE's special characters (\, % and _) escaped by a backslash, to be used as a
// literal part of a LIKE pattern (the default escape character).
QString likeEscape(const QString &text);
// A string literal for the few places where the server takes no bound value (account names in
// CREATE USER / GRANT, patterns of SHOW ... LIKE, the filters of models that take their
// condition as text): single-quoted, with backslash, quote, NUL and line ends escaped. This is
// the one way the program writes a literal, and it holds for every session of the program: each
// is set up without NO_BACKSLASH_ESCAPES (DbSession::sqlMode()), whatever the server's default.
// It never asks a connection, so what a literal means does not depend on the connection's state.
QString sqlLiteral(const QString &text);
// Any value as a literal in the same way: NULL for a null or invalid value, a number as its
// digits, a date or time in the server's form, bytes as a hexadecimal literal, anything else as
// its text through sqlLiteral(). A number that is no number (NaN, an infinity) has none: the
// text is empty, and a statement written with it does not run.
QString sqlValueLiteral(const QVariant &value);

// Runs sql on q: as it stands when there are no values, else prepared with the values bound to
// its placeholders in order. False when preparing or running failed (q.lastError() says why).
bool execBound(QSqlQuery &q, const QString &sql, const QVariantList &values);
