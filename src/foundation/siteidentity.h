#pragma once
// What identifies a site database in its own data: a random id kept in the site's one-row table
// `siteidentity`. What the program keeps on disk about a site (the desk's unsettled businesses)
// is keyed by it, never by how the server's host, port or path is spelt: every spelling of the
// host, every port form and every node of a cluster read the same id, and a site of the same
// name on another server has another one.
//
// The row is made once per site database, on the first use of a site that lacks it (a site made
// from an older template, or whose table is new): INSERT IGNORE of a fixed key, so two programs
// that open the site at once keep one id. On a cluster two nodes that insert at the same moment
// conflict; the loser reads the winner's row.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace SiteIdentity {

// CREATE TABLE IF NOT EXISTS of `siteidentity`, for the connection's current database.
QString createStatement();

// The id of the site that is the connection's current database, made when the site has none
// yet (its table as well, only when the site lacks it). Empty with *error when it could not be
// read or made (on a node of a cluster that cannot serve: that node's error, 1047). The id read is
// remembered for the connection and its database (current()).
QString read(QSqlDatabase db, QSqlError *error = nullptr);

// The id of the site the connection works on: the one read last for the connection and its
// database (the site's selection, after every login, reads it), else read() now. So a save
// knows its site without a statement, also when its server has just gone away.
QString current(QSqlDatabase db, QSqlError *error = nullptr);

// Whether a text has the form of an id (32 lower-case hexadecimal digits).
bool isId(const QString &text);

} // namespace SiteIdentity
