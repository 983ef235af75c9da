#pragma once
// Single-row inserts folded into multi-row ones, so that many rows reach the server in a few
// statements instead of a statement (and its round trips) per row.
#include "connection/bulkinsert.h"
#include "connection/transactionrunner.h"

#include <limits>
#include <vector>

namespace MultiRowInsert {

// The most values the server binds to one prepared statement.
constexpr int maxBoundValues = 65535;

// What a statement sends the server beside its values, at most, counted against its packet.
constexpr qint64 packetOverhead = 64 * 1024;

// The bytes a statement takes on its way to the server, near enough to keep it within a
// packet: its text and its values in UTF-8, and a few bytes a value.
qint64 wireBytes(const SqlStatement &statement);

// Folds statements of the form "INSERT INTO … VALUES (…)" (nothing after the row's
// parentheses): those of the same text become one statement "… VALUES (…),(…),…" of their rows
// in their order, split where a statement would bind more than maxValues values or take more
// than maxBytes (wireBytes()). Each folded statement stands where its first row stood. A
// statement without " VALUES " is kept as it is.
SqlStatementList fold(const SqlStatementList &inserts, int maxValues = maxBoundValues,
                      qint64 maxBytes = std::numeric_limits<qint64>::max());

// The rows of single-row inserts of one text ("INSERT INTO t (…) VALUES (…)", each row's
// values bound in order) as one statement that reads them from one bound value, a JSON array
// of the rows' values: INSERT INTO t (…) SELECT … FROM JSON_TABLE(?, '$[*]' COLUMNS (…)). Every
// value goes as text (numbers in decimal, dates as yyyy-MM-dd), NULL as null, so the server
// converts it to its column as it converts a bound text; literal items of the rows' VALUES
// (0, '登记') stay in the select list. The server then reads the rows as it reads the rows of a
// multi-row insert, with no value of its own to bind per cell. False when a value cannot go so:
// another type, a text with half of a surrogate pair, or a text longer than 255 bytes (the
// server cuts such a text into a TEXT column from JSON_TABLE, where it refuses it bound).
// Those rows are then written bound. With maxBytes, the rows go as several statements, each
// of at most maxBytes (wireBytes()); false when one row alone is larger.
bool jsonRows(const SqlStatementList &rowsOfOneText, SqlStatement *statement);
bool jsonRows(const SqlStatementList &rowsOfOneText, qint64 maxBytes, SqlStatementList *statements);

enum class GroupResult {
    Written,   // every row went in
    Undone,    // the server refused a statement: the group is undone to its savepoint, and the
               // caller writes its rows again one by one to find the row at fault
    TooLarge,  // a row alone is larger than the server takes in one statement: nothing of the
               // group was written (undone to its savepoint); Oversized names the row
    Failed     // the run ended (a lost connection, a deadlock) or the savepoint failed
};
// A row that cannot go to the server: its statement's place in the group, its largest value's
// column, the bytes the statement would take and the most the server takes.
struct Oversized {
    int statement = -1;
    QString column;
    qint64 bytes = 0;
    qint64 limit = 0;
};
// The column of value `index` of a single-row insert "INSERT INTO t (`a`,`b`) VALUES (…)" (the
// index-th "?" of its VALUES), unquoted; empty when the text is not of that form.
QString columnOfValue(const QString &insert, int index);
// Writes a group of single-row inserts under the savepoint `savepoint`: the rows of each text
// in bulk (bulkinsert.h) where the connection can send them so, else as statements of
// jsonRows(), or folded (fold()) where they cannot go so; none larger than the server's
// max_allowed_packet (asked of the server once a group). A row that alone is larger is not sent
// (the server would end the connection): TooLarge, with *oversized.
GroupResult writeGroup(TxContext &tx, const SqlStatementList &inserts, const QString &savepoint,
                       Oversized *oversized = nullptr);

// writeGroup() in steps, for a caller that makes a group's statements while the server writes
// the group before:
// - statementBudget(): the most bytes a statement may take, asked of the server (the session's
//   max_allowed_packet, which stays as it is for the session); 0 when it could not be asked;
// - bulkAvailable(): whether the connection sends rows in bulk (asked of the client library);
// - prepareGroup(): what writeGroup() would send for the inserts, within that budget, made
//   without the server (on any thread; nothing it reads is changed meanwhile); tooLarge and
//   oversized when a row alone is larger;
// - runGroup(): sends it under the savepoint, as writeGroup() does.
qint64 statementBudget(TxContext &tx);
bool bulkAvailable(TxContext &tx);
struct PreparedGroup {
    // What runGroup() sends, in order: a statement, or (bulk.rowCount() > 0) the rows of the
    // single-row insert statement.sql in one bulk execution.
    struct Step {
        SqlStatement statement;
        BulkInsert::Rows bulk;
    };
    std::vector<Step> steps;
    bool tooLarge = false;
    Oversized oversized;
};
PreparedGroup prepareGroup(const SqlStatementList &inserts, qint64 budget, bool bulk);
GroupResult runGroup(TxContext &tx, const PreparedGroup &group, const QString &savepoint,
                     Oversized *oversized = nullptr);

} // namespace MultiRowInsert
