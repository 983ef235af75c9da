#pragma once
// Small pieces shared by the statements of the account report views (prepayments, deposits,
// reminders, the meter-fee notice, the yearly grid, progress, the log): the property-code
// pattern condition, placeholder lists and running one statement with its bound values.
#include "connection/transactionrunner.h"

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

// The condition that the money row of the alias ("m") is a business that stands (not deleted),
// for the statements that read a period's businesses by 收取日期. Written so that the server
// reads the period's rows by the date (the primary key): with `删除时间` IS NULL it takes the
// index on 删除时间 instead whenever the period holds a good part of the table's rows by its
// estimate, walks the undeleted businesses of every year before the period's end in it and
// looks each row of the period up by its key (for a year of 20 000 properties 159 707 pages
// where the date's range reads 252).
QString standingBusiness(const QString &alias);

// Prepares, binds and runs one statement on the default connection. On failure returns false
// and sets *error to the Chinese message of the error (sqlErrorText: by its number first).
bool exec(QSqlQuery &query, const SqlStatement &statement, QString *error);

// Runs a statement into a query model (read-only). False with *error on failure; the model then
// holds no rows.
bool setModelQuery(QSqlQueryModel *model, const SqlStatement &statement, QString *error);
// Hands a query that has run (exec) to the model; false with *error when the model cannot take it.
bool setModelQuery(QSqlQueryModel *model, const QSqlQuery &query, QString *error);

} // namespace AccountViewSql
