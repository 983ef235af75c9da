#pragma once
// A window's own work table: a TEMPORARY table of the connection whose name no other window of
// the program shares (every window of one program uses the one default connection, where a
// fixed name such as `mytmp` would be overwritten by the next window). The object belongs to
// the window (a member), so the table is dropped with it: handed to the connection's thread as
// the window goes, never waited for (or left to the session's end, which takes it along).
//
//     WindowWorkTable tmp(QStringLiteral("mytmp"));
//     q.exec("CREATE TEMPORARY TABLE " + tmp.ident() + " AS SELECT ...");
#include <QSqlDatabase>
#include <QString>

class WindowWorkTable
{
public:
    // base: letters, digits and "_" (the kind of table, e.g. "mytmp"); the name is the base
    // followed by "_w" and a number unique in this program.
    explicit WindowWorkTable(const QString &base, const QSqlDatabase &db = QSqlDatabase::database());
    ~WindowWorkTable();
    WindowWorkTable(const WindowWorkTable &) = delete;
    WindowWorkTable &operator=(const WindowWorkTable &) = delete;

    QString name() const { return m_name; }
    // The name quoted as an identifier, ready for SQL text.
    QString ident() const;
    // DROP TEMPORARY TABLE IF EXISTS, waited for as any statement. False when the drop failed
    // on an open connection. The destructor sends it without waiting
    // (ThreadedMysql::sendUnawaited()).
    bool drop();

private:
    QString m_name;
    QSqlDatabase m_db;
};
