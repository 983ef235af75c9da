#pragma once
// The program's own table statements: the tables of a company database and the optional
// suspension table of a site database. The site's other tables come from the site template
// (model/model25.sql).
#include <QString>
#include <QStringList>

namespace CompanySchema {

// DROP TABLE IF EXISTS and CREATE TABLE for `log`, `user` and `name`, one statement per
// entry, in the order to run them. With an empty database the statements name the tables
// alone (for the connection's current database); otherwise every table is qualified with it.
QStringList tableStatements(const QString &database = QString());

// CREATE TABLE of the suspension table `pauselist` (foreign key `pauselist_ibfk_1` to the
// site's `realty`), qualified with the database when one is given.
QString pauseListCreateStatement(const QString &database = QString());
// DROP TABLE IF EXISTS of `pauselist`, qualified like the create statement.
QString pauseListDropStatement(const QString &database = QString());

// CREATE TABLE IF NOT EXISTS of the site tables through which concurrent saves meet, for the
// connection's current database: `numbering` (one row per numbering period, changed by every
// business saved in it), `realtyguard` (one row per property, changed by every save that checks
// and changes the property's charges, prepayments or charged readings), `feeguard` (one row per
// fee name, changed by a fee type's deletion and every business that charges or prepays the fee)
// and `businesstoken` (one row per business, written by its own transaction with a token the desk
// drew: what the desk looks the business up by when the answer to its COMMIT was lost). The site
// template creates them alike; a site made from an older template gets them when it is opened.
struct TableStatement
{
    QString table;    // the table's name
    QString create;   // its CREATE TABLE IF NOT EXISTS
};
QList<TableStatement> siteMeetingTables();

// Business tokens are never removed by their age (earlier versions removed those older than 40
// days when a desk opened the site): a desk settles a business whose outcome stayed unknown by
// writing its token as abandoned, which proves it not stored only while a stored business's
// token is still there. The data clean-up removes them with their businesses.

} // namespace CompanySchema
