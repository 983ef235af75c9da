#pragma once
// Small pieces shared by the statements of the account report views (prepayments, deposits,
// reminders, the meter-fee notice, the yearly grid, progress, the log): the property-code
// pattern condition, placeholder lists and running one statement with its bound values.
#include "foundation/transactionrunner.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

class QSqlQueryModel;

namespace AccountViewSql {

// "<column> RLIKE ?" with "^" + pattern appended to values, when the pattern is not empty;
// else an empty text. The column is written as given (already qualified and quoted).
QString patternCondition(const QString &column, const QString &pattern, QVariantList &values);

// "?,?,?" for n values (n >= 1).
QString placeholders(int n);

// Prepares, binds and runs one statement on the default connection. On failure returns false
// and sets *error to the Chinese message of the error (sqlErrorText: by its number first).
bool exec(QSqlQuery &query, const SqlStatement &statement, QString *error);

// Runs a statement into a query model (read-only). False with *error on failure; the model then
// holds no rows.
bool setModelQuery(QSqlQueryModel *model, const SqlStatement &statement, QString *error);
// Hands a query that has run (exec) to the model; false with *error when the model cannot take it.
bool setModelQuery(QSqlQueryModel *model, const QSqlQuery &query, QString *error);

} // namespace AccountViewSql
