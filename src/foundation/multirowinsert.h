#pragma once
// Single-row inserts folded into multi-row ones, so that many rows reach the server in a few
// statements instead of a statement (and its round trips) per row.
#include "foundation/transactionrunner.h"

namespace MultiRowInsert {

// The most values the server binds to one prepared statement.
constexpr int maxBoundValues = 65535;

// Folds statements of the form "INSERT INTO … VALUES (…)" (nothing after the row's
// parentheses): those of the same text become one statement "… VALUES (…),(…),…" of their rows
// in their order, split where a statement would bind more than maxValues values. Each folded
// statement stands where its first row stood. A statement without " VALUES " is kept as it is.
SqlStatementList fold(const SqlStatementList &inserts, int maxValues = maxBoundValues);

// The rows of single-row inserts of one text ("INSERT INTO t (…) VALUES (…)", each row's
// values bound in order) as one statement that reads them from one bound value, a JSON array
// of the rows' values: INSERT INTO t (…) SELECT … FROM JSON_TABLE(?, '$[*]' COLUMNS (…)). Every
// value goes as text (numbers in decimal, dates as yyyy-MM-dd), NULL as null, so the server
// converts it to its column as it converts a bound text; literal items of the rows' VALUES
// (0, '登记') stay in the select list. The server then reads the rows as it reads the rows of a
// multi-row insert, with no value of its own to bind per cell. False when a value cannot go so
// (another type, a text with half of a surrogate pair): those rows are then written bound.
bool jsonRows(const SqlStatementList &rowsOfOneText, SqlStatement *statement);

enum class GroupResult {
    Written,   // every row went in
    Undone,    // the server refused a statement: the group is undone to its savepoint, and the
               // caller writes its rows again one by one to find the row at fault
    Failed     // the run ended (a lost connection, a deadlock) or the savepoint failed
};
// Writes a group of single-row inserts under the savepoint `savepoint`: the rows of each text as
// one statement of jsonRows(), or folded (fold()) where they cannot go so.
GroupResult writeGroup(TxContext &tx, const SqlStatementList &inserts, const QString &savepoint);

} // namespace MultiRowInsert
