#pragma once
// Writes the log row of a save inside its open transaction. A row with the same text in the
// same second is kept with a counter (LogRow::write); any other failure fails the run with the
// message the user is shown (a lost connection ends it).
#include "connection/transactionrunner.h"

#include <QString>

bool writeLogInTransaction(TxContext &tx, const QString &user, const QString &module, const QString &text);
