/*
 * Writes a save's log row on the transaction's connection; a failed write fails the run.
 */
#include "property/txlog.h"

#include "foundation/logrow.h"

bool writeLogInTransaction(TxContext &tx, const QString &user, const QString &module, const QString &text)
{
    QSqlError error;
    if (LogRow::write(QString(), user, module, text, &error, tx.database()))
        return true;
    // An unclassified error is reported as Other.
    tx.fail(txErrorMessage(sqlErrorKind(error) == SqlErrorKind::None ? SqlErrorKind::Other : sqlErrorKind(error), error));
    return false;
}
