#pragma once
// Database and text services the screens share. Built on the stack, used and dropped; every
// member that touches the database uses the default connection.
#include <QDate>
#include <QFont>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "connection/transactionrunner.h"   // SqlStatement

class MyTools : public QObject
{
public:
    MyTools() = default;
    ~MyTools() override;

    // Set by moneyToChinese when the amount is too large to be written.
    QString errorText;

    // MD5 of the text's GB18030 bytes as 32 upper-case hexadecimal digits (stored passwords).
    QString md5Hex(const QString &text);

    // A font rebuilt from QFont::toString() text (family, size, -, -, weight, italic,
    // underline, strike-out).
    QFont fontFromString(const QString &text);

    // A billing period as "yyyyMM", "yyyyMM-MM" (same year) or "yyyyMM-yyyyMM".
    QString periodText(const QDate &from, const QDate &to);

    // Local column name -> referenced table, "` (`" and referenced column, from SHOW CREATE
    // TABLE. Empty when the table has no foreign keys or cannot be read.
    QMap<QString, QString> getForeignKeys(const QString &table);

    // Comment of one column; empty when there is none or the column does not exist. The table
    // may be given as "table" or "database.table".
    QString getColumnComment(const QString &table, const QString &field);

    // Declared length of a char/varchar column; -1 for other types and missing columns. The
    // table may be given as "table" or "database.table".
    int getColumnLength(const QString &table, const QString &field);

    // The Chinese message for a database error text (QSqlError::text() of the MySQL driver,
    // plain or prepared statement); a text no rule recognises comes back unchanged.
    static QString translateSqlError(const QString &errorText);

    // Runs the statements in one transaction on the default connection, stopping at the first
    // failure. Begin, every statement and the commit are checked; on any failure the
    // transaction is rolled back, a critical box "错误" shows the translated error, and the
    // result is false. True only when everything was committed.
    bool execTransaction(const QStringList &statements);
    // The same with every statement's values bound.
    bool execTransaction(const QList<SqlStatement> &statements);

    // The amount in yuan in Chinese capital numerals ("壹佰零壹元整"); "负" in front of a
    // negative amount; empty for 0, and empty with errorText set from 1e16 yuan on.
    QString moneyToChinese(double amount);

    // Test seam: called after the last statement succeeded, just before the commit.
    static std::function<void()> &beforeCommitHook();

private:
    bool runTransaction(const SqlStatementList &statements);
};
