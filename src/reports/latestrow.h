#pragma once
// The latest rows of a business table (precharge, feelist) as a derived table, built on the
// charging centre's one latest-row form (greatest 收取日期, then greatest 流水号 as numbers),
// the latest row's value of one column per key in one grouped pass, and the same value of one
// key as a probe.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A SELECT of `columns` of `table` giving, among the rows that satisfy `where` (may hold ?
// placeholders; empty: every row), the latest row of every key (keyColumns). The latest row is
// taken among all rows of its key, so `where` may only narrow by key columns. With asOf the
// rows after a date are left out first: the statement then ends with two date placeholders,
// bound after the values of `where`. With a database name the outer table is read from that
// database (the comparison reads the connection's own, which is the same site).
// Use it as a derived table:  FROM (<latestRowsSql(...)>) AS x
QString latestRowsSql(const QString &table, const QStringList &keyColumns,
                      const QStringList &columns, const QString &where = QString(),
                      const QString &database = QString(), bool asOf = false);

// The value of one column in the latest row of every key (greatest 收取日期, then greatest
// 流水号 as numbers, the rows of latestRowsSql), in one pass over the rows grouped by the key
// instead of a probe for later rows per row: SELECT <keyColumns>, <value> AS `alias`. The
// value column must be NOT NULL (计费日期, 余额); it is cast to castType ("DATE", "SIGNED";
// empty: text). `where` may hold ? placeholders; the latest row is taken among the rows it
// leaves, so it narrows by the key columns or by a column it holds to one value (`费用名称`=?,
// the key of the rows left), never by a date or the like; with a database name the table is
// read from that database.
// Use it as a derived table:  LEFT JOIN (<latestValueSql(...)>) AS x ON ...
QString latestValueSql(const QString &table, const QStringList &keyColumns, const QString &valueColumn,
                       const QString &alias, const QString &castType = QString(),
                       const QString &where = QString(), const QString &database = QString());

// The value of one column in the latest row (greatest 收取日期, then greatest 流水号, both INT or
// DATE columns compared as such) among the rows of `table` whose columns equal what `match`
// gives them (a column of `table` -> an outer query's column or a ?), as a scalar subquery:
// NULL when no row matches. Its rows are one key's: an index that starts with the matched
// columns and goes on with 收取日期, 流水号 (and holds the value) answers it by reading one
// entry, so a report takes each property's latest row with one probe instead of grouping all
// of the table's rows. With a database name the table is read from that database.
//     (SELECT `x`.`计费日期` FROM `feelist` `x` WHERE `x`.`费用名称`=? AND `x`.`房产编号`=r.`房产编号`
//      ORDER BY `x`.`收取日期` DESC,`x`.`流水号` DESC LIMIT 1)
QString latestValueProbe(const QString &table, const QString &valueColumn,
                         const QList<QPair<QString, QString>> &match, const QString &database = QString());

// Text that orders the rows of one key as the latest-row form does (收取日期, then 流水号 as a
// number, for every INT serial), 20 characters, for MAX() over a group; a value appended to it
// comes back from the group's latest row with SUBSTRING(MAX(...), 21).
QString latestOrderText(const QString &qualifier = QString());
