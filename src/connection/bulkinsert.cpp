/*
 * Converts rows of values to UTF-8 bytes without touching the server (Rows::append), asks whether
 * the connection's server takes bulk operations (available), and sends every row in one execution
 * of a prepared statement with an array bound to each "?" (execute). Both server steps run on the
 * connection's thread through ThreadedMysql::withPlainConnection and reach the client library's
 * handle with handleOf. Each worker lambda writes its result into a shared pointer it co-owns with
 * the caller, so the memory it writes stays valid whether or not the caller is still waiting.
 */
#include "connection/bulkinsert.h"

#include "connection/threadedmysql.h"

#include <QDate>
#include <QSqlDriver>
#include <QTextCodec>

#include <mysql.h>

#include <cstring>
#include <memory>

namespace BulkInsert {

namespace {

// The client library's connection under a plain driver's connection; null for another driver.
MYSQL *handleOf(QSqlDatabase &plain)
{
    const QVariant handle = plain.driver() ? plain.driver()->handle() : QVariant();
    // The handle is taken only when the QVariant's type name is exactly "MYSQL*"; any other name,
    // or no driver, gives null.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "MYSQL*") != 0)
        return nullptr;
    return *static_cast<MYSQL *const *>(handle.constData());
}

// A failed step as the plain driver reports a failed statement: the server's number and text.
QSqlError statementError(MYSQL_STMT *statement)
{
    return QSqlError(QStringLiteral("QMYSQL3: Unable to execute statement"), QString::fromUtf8(mysql_stmt_error(statement)),
                     QSqlError::StatementError, QString::number(mysql_stmt_errno(statement)));
}

} // namespace

bool Rows::append(const QVariantList &values)
{
    // Texts as the driver converts a bound one (its codec leaves out half of a surrogate pair at
    // the end, where QString::toUtf8() writes '?').
    static QTextCodec *const utf8 = QTextCodec::codecForName("UTF-8");
    // A wrong count is refused before anything is added, so the Rows stay as they were.
    if (values.size() != m_columns)
        return false;
    // Sizes before the row, so that a value refused later in the row can undo the values of this
    // row already added.
    const int dataBefore = m_data.size();
    const size_t valuesBefore = m_nulls.size();
    for (const QVariant &value : values) {
        const bool null = value.isNull();
        if (!null) {
            switch (value.userType()) {
            case QMetaType::QString:
                m_data += utf8->fromUnicode(*static_cast<const QString *>(value.constData()));
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
                m_data += QByteArray::number(value.toLongLong());
                break;
            case QMetaType::UInt:
            case QMetaType::ULongLong:
                m_data += QByteArray::number(value.toULongLong());
                break;
            case QMetaType::QDate: {
                // yyyy-MM-dd, digit by digit (QDate::toString() reads its pattern anew each time)
                const QDate date = value.toDate();
                if (date.isValid() && date.year() >= 1 && date.year() <= 9999) {
                    // A -1 marks a dash. Since the year lies in 1 to 9999, each part is below 100
                    // and takes exactly two digits: a year of 987 gives parts 9 and 87, written
                    // "09" and "87".
                    const int parts[] = {date.year() / 100, date.year() % 100, -1, date.month(), -1, date.day()};
                    for (const int part : parts) {
                        if (part < 0) {
                            m_data += '-';
                            continue;
                        }
                        m_data += char('0' + part / 10);
                        m_data += char('0' + part % 10);
                    }
                    break;
                }
            }
                // An invalid date, or one outside 1 to 9999, falls through to the refusal below.
                Q_FALLTHROUGH();
            default:
                m_data.truncate(dataBefore);
                // m_starts always holds one entry more than there are values, hence valuesBefore +
                // 1.
                m_starts.resize(valuesBefore + 1);
                m_nulls.resize(valuesBefore);
                return false;
            }
        }
        // A null value adds no bytes, so its start equals the previous end and its size is 0.
        m_starts.push_back(m_data.size());
        m_nulls.push_back(null ? 1 : 0);
    }
    return true;
}

bool available(const QSqlDatabase &db)
{
    auto yes = std::make_shared<bool>(false);
    QSqlError error;
    ThreadedMysql::withPlainConnection(db, [yes](QSqlDatabase &plain) {
        MYSQL *mysql = handleOf(plain);
        if (!mysql)
            return;
        size_t server = 0, extended = 0;
        if (mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_CAPABILITIES, &server) != 0
            || mariadb_get_infov(mysql, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extended) != 0)
            return;
        // A MariaDB server says so by leaving out the flag a MySQL server sends.
        *yes = !(server & CLIENT_MYSQL) && (extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
    }, &error);
    // False when the worker could not run, the driver has no client handle, or either capability
    // query failed; the error is not passed on.
    return *yes;
}

bool execute(const QSqlDatabase &db, const QString &sql, const Rows &rows, QSqlError *error)
{
    // Zero columns also count as zero rows, so nothing is sent.
    if (rows.rowCount() == 0)
        return true;   // nothing to write
    struct Out {
        bool ok = false;
        QSqlError error;
    };
    auto out = std::make_shared<Out>();
    // The worker gets copies of its own: a connection given up under a wait leaves it running.
    const QByteArray text = sql.toUtf8();
    // When the worker cannot run, false comes back at once and out is not read.
    if (!ThreadedMysql::withPlainConnection(db, [out, text, rows](QSqlDatabase &plain) {
            MYSQL *mysql = handleOf(plain);
            if (!mysql) {
                out->error = QSqlError(QStringLiteral("QMYSQL3: Unable to execute statement"),
                                       QStringLiteral("the connection cannot send rows in bulk"), QSqlError::StatementError);
                return;
            }
            MYSQL_STMT *statement = mysql_stmt_init(mysql);
            if (!statement) {
                out->error = QSqlError(QStringLiteral("QMYSQL3: Unable to execute statement"), QString::fromUtf8(mysql_error(mysql)),
                                       QSqlError::StatementError, QString::number(mysql_errno(mysql)));
                return;
            }
            // Each "?" takes an array of the rows' values: their addresses, lengths and null marks.
            const int columns = rows.columnCount();
            const unsigned int count = unsigned(rows.rowCount());
            // Column-major: value r of column c sits at c * count + r, so each bind points at one
            // contiguous run of count entries. With 3 rows, column 1 starts at index 3.
            std::vector<const char *> data(size_t(columns) * count);
            std::vector<unsigned long> lengths(data.size());
            std::vector<char> indicators(data.size());
            std::vector<MYSQL_BIND> binds(static_cast<size_t>(columns));
            static const char empty = 0;
            for (int c = 0; c < columns; ++c) {
                const size_t at = size_t(c) * count;
                for (unsigned int r = 0; r < count; ++r) {
                    const bool null = rows.isNull(int(r), c);
                    const int size = rows.size(int(r), c);
                    // An empty or null value points at a static zero byte, so no address in the
                    // array is null.
                    data[at + r] = size > 0 ? rows.data(int(r), c) : &empty;
                    lengths[at + r] = static_cast<unsigned long>(size);
                    indicators[at + r] = null ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE;
                }
                MYSQL_BIND &b = binds[size_t(c)];
                std::memset(&b, 0, sizeof b);
                // Every value goes as text; the server converts it to its column's type.
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = data.data() + at;
                b.length = lengths.data() + at;
                b.u.indicator = indicators.data() + at;
            }
            unsigned int arraySize = count;
            // The chain stops at the first failing step; the parameter count check makes sure each
            // "?" has a bind before the arrays are bound.
            out->ok = mysql_stmt_prepare(statement, text.constData(), text.size()) == 0
                      && mysql_stmt_param_count(statement) == unsigned(columns)
                      && mysql_stmt_attr_set(statement, STMT_ATTR_ARRAY_SIZE, &arraySize) == 0
                      && mysql_stmt_bind_param(statement, binds.data()) == 0 && mysql_stmt_execute(statement) == 0;
            // An errno of 0 means only the parameter count check failed, so that mismatch is
            // reported in its own words.
            if (!out->ok)
                out->error = mysql_stmt_errno(statement) != 0
                                 ? statementError(statement)
                                 : QSqlError(QStringLiteral("QMYSQL3: Unable to execute statement"),
                                             QStringLiteral("the statement takes %1 values a row, not %2")
                                                 .arg(mysql_stmt_param_count(statement)).arg(columns),
                                             QSqlError::StatementError);
            // Reached on every path after a successful init, so the statement is always closed.
            mysql_stmt_close(statement);
        }, error))
        return false;
    // On failure error is written through without a null check: a caller must pass a valid
    // pointer.
    if (!out->ok)
        *error = out->error;
    return out->ok;
}

} // namespace BulkInsert
