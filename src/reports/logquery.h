#pragma once
// The log browser's statement: the rows of one database's log in a date range (the end date's
// whole day included), optionally those whose description contains a keyword, oldest first.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QString>

namespace LogQuery {

// keyword: used as typed inside "%...%" (its own % and _ stay wildcards); blank: no condition.
SqlStatement rows(const QString &database, const QDate &from, const QDate &to, const QString &keyword);

// The range's start when the view opens: one year before the working date (29 February falls
// back to 28 February).
QDate defaultFrom(const QDate &workDate);

} // namespace LogQuery
