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

enum class GroupResult {
    Written,   // every row went in
    Undone,    // the server refused a statement: the group is undone to its savepoint, and the
               // caller writes its rows again one by one to find the row at fault
    Failed     // the run ended (a lost connection, a deadlock) or the savepoint failed
};
// Writes a group of single-row inserts folded (fold()) under the savepoint `savepoint`.
GroupResult writeGroup(TxContext &tx, const SqlStatementList &inserts, const QString &savepoint);

} // namespace MultiRowInsert
