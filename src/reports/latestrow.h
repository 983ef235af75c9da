#pragma once
// The latest rows of a business table (precharge, feelist) as a derived table, built on the
// charging centre's one latest-row form (greatest 收取日期, then greatest 流水号 as numbers).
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
