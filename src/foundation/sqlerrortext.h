#pragma once
// The Chinese message shown for a database error. The wording follows the server's message
// text because the message quotes it (column, value, key); what kind of error it is, and what
// a caller does about it, is decided by sqlErrorKind() alone.
#include <QString>

class QSqlError;

// The Chinese message for a database error text (QSqlError::text() of the MySQL driver, plain
// or prepared statement); a text no rule recognises comes back unchanged.
QString translateSqlError(const QString &errorText);
// translateSqlError() of the error's text.
QString sqlErrorText(const QSqlError &error);
