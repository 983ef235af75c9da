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
// CREATE USER / GRANT, patterns of SHOW ... LIKE): single-quoted, with backslash, quote, NUL and
// line ends escaped.
QString sqlLiteral(const QString &text);

// Runs sql on q: as it stands when there are no values, else prepared with the values bound to
// its placeholders in order. False when preparing or running failed (q.lastError() says why).
bool execBound(QSqlQuery &q, const QString &sql, const QVariantList &values);
