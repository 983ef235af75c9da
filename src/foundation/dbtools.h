#pragma once
// Small database and text services without a user interface. The look-ups use the default
// connection.
#include <QDate>
#include <QMap>
#include <QString>

// MD5 of the text's GB18030 bytes as 32 upper-case hexadecimal digits (stored passwords).
QString md5Hex(const QString &text);

// A billing period as "yyyyMM", "yyyyMM-MM" (same year) or "yyyyMM-yyyyMM".
QString periodText(const QDate &from, const QDate &to);

// Local column name -> referenced table, "` (`" and referenced column, from SHOW CREATE
// TABLE. Empty when the table has no foreign keys or cannot be read.
QMap<QString, QString> foreignKeysOf(const QString &table);

// Comment of one column; empty when there is none or the column does not exist. The table
// may be given as "table" or "database.table".
QString columnComment(const QString &table, const QString &field);
// The same comment as a note of a help text: "field：comment", ended with "。" unless it ends
// in punctuation, so that notes put one after the other do not run together; a comment that
// names its column first is not named twice. Empty when there is no comment.
QString columnNote(const QString &table, const QString &field);

// Declared length of a char/varchar column; -1 for other types and missing columns. The
// table may be given as "table" or "database.table".
int columnLength(const QString &table, const QString &field);
