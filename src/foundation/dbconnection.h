#pragma once
// Opening a connection the way the program always does: open it, then SET NAMES utf8mb4, and
// count the connection as open only when both succeeded (a session left in another character
// set would store question marks for Chinese text).
#include <QSqlDatabase>
#include <QSqlError>

// Opens `db` (already given host, port, login and database) and sets its character set. On
// failure the connection is closed again, false is returned and the error is in *error.
bool openConnection(QSqlDatabase &db, QSqlError *error = nullptr);
