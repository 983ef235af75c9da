/*
 * Opens a connection and sets its character set. A failed SET NAMES closes the connection again,
 * so a connection left open has both.
 */
#include "foundation/dbconnection.h"

#include <QSqlQuery>

bool openConnection(QSqlDatabase &db, QSqlError *error)
{
    if (!db.open()) {
        if (error)
            *error = db.lastError();
        return false;
    }
    QSqlQuery names(db);
    if (!names.exec(QStringLiteral("SET NAMES utf8mb4"))) {
        if (error)
            *error = names.lastError();
        db.close();
        return false;
    }
    return true;
}
