#pragma once
// Many rows of one single-row insert ("INSERT INTO t (…) VALUES (?, …)") sent to the server in
// one execution of the prepared statement, with an array of values for each "?": the server's
// bulk operations (MariaDB's array binding). The server checks and converts every value as it
// does a value bound to a single row (a text too long for its column is refused, never cut), but
// reads the statement once and the rows from one packet; it writes them faster than a multi-row
// INSERT whose values are written into its text.
#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantList>

#include <vector>

namespace BulkInsert {

// The rows' values, in UTF-8 as the connection's character set takes them: texts as they are,
// whole numbers in decimal, dates as yyyy-MM-dd; a null value as NULL. Made without the server
// (on any thread).
class Rows
{
public:
    explicit Rows(int columns = 0) : m_columns(columns) {}

    // Adds a row of `columns` values; false (nothing added) when it has another count of
    // values or a value that cannot go as text (another type, a date outside the years 1 to
    // 9999).
    bool append(const QVariantList &values);

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_columns > 0 ? int(m_nulls.size()) / m_columns : 0; }

    // Value `column` of row `row`: its bytes, or null.
    bool isNull(int row, int column) const { return m_nulls[size_t(row) * m_columns + column] != 0; }
    const char *data(int row, int column) const { return m_data.constData() + m_starts[size_t(row) * m_columns + column]; }
    int size(int row, int column) const
    {
        const size_t at = size_t(row) * m_columns + column;
        return m_starts[at + 1] - m_starts[at];
    }

private:
    int m_columns;
    QByteArray m_data;           // every value's bytes, row after row
    std::vector<int> m_starts{0};   // where each value begins in m_data, and where the last ends
    std::vector<char> m_nulls;   // per value: 1 when null
};

// Whether the connection can send rows so: a MariaDB server that takes bulk operations, through
// the client library. False for any other driver or server, or when it could not be asked.
bool available(const QSqlDatabase &db);

// Runs the single-row insert `sql` once for every row of `rows`, in one execution. False, with
// the error as the driver reports a failed statement (the server's number and text), when it
// failed; the server then may have written some of the rows, and the caller undoes them (a
// savepoint). A lost connection or a deadlock ends the transaction as for any statement.
bool execute(const QSqlDatabase &db, const QString &sql, const Rows &rows, QSqlError *error);

} // namespace BulkInsert
