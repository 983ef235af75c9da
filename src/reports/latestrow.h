#pragma once
// The latest row per key of a business table (precharge, feelist): the row with the greatest
// 收取日期 and, within that day, the greatest 流水号 compared as numbers. Every report that
// needs "the current balance" or "the last charge" takes it from here.
#include <QString>
#include <QStringList>

// A SELECT giving, for every key (partitionColumns) among the rows of `table` that satisfy
// `where` (may hold ? placeholders, bound by the caller; empty: every row), that key's latest
// row with the columns `columns` (plain column names). With a database name the table is
// read from that database. Use it as a derived table:
//   FROM (<latestRowsSql(...)>) AS x
QString latestRowsSql(const QString &table, const QStringList &partitionColumns,
                      const QStringList &columns, const QString &where = QString(),
                      const QString &database = QString());
