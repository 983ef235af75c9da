#pragma once
// Writing one row of a company or site `log` table (日期 = the server's NOW(), 用户, 模块, 描述).
//
// The table's key is (日期, 描述), so a second row with the same text in the same second is
// refused by the server. A log row must never make the save it belongs to fail for that reason:
// write() retries such a row with a counter appended to its text ("（2）", "（3）", …), so both
// rows are kept and stay distinguishable. Every other failure is reported to the caller.
// Business log texts carry their business number and so never repeat in the first place.
//
// A row with the same text that another desk's save wrote in the same second and has not
// committed yet (two reading desks saving the same date, say) would hold the insert until that
// save ends, so that a desk waited for another group or property. write() does not wait for it
// (where a lock wait time-out leaves the transaction open, the server's default) and takes the
// next counter instead.
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantList>

class TxContext;

namespace LogRow {

// Widths of the log columns, in characters.
constexpr int userWidth = 5;
constexpr int moduleWidth = 10;
constexpr int textWidth = 200;

// INSERT INTO [`database`.]`log` (`日期`,`用户`,`模块`,`描述`) VALUES (NOW(),?,?,?)
QString insertStatement(const QString &database = QString());

// The three bound values of insertStatement(): user, module (NULL when empty) and text, each
// cut to its column's width (never inside a surrogate pair).
QVariantList values(const QString &user, const QString &module, const QString &text);

// The text with the counter of its n-th repeat (n >= 2) appended, cut so that it fits.
QString repeatedText(const QString &text, int n);

// Writes one log row on the given connection, inside the caller's transaction when one is
// open. A duplicate-key refusal is retried with repeatedText(); other failures return false
// with the server's error in *error.
bool write(const QString &database, const QString &user, const QString &module,
           const QString &text, QSqlError *error = nullptr,
           const QSqlDatabase &connection = QSqlDatabase::database());
// The same inside a transaction of TransactionRunner: a failure fails the run.
bool write(TxContext &tx, const QString &database, const QString &user, const QString &module,
           const QString &text);

} // namespace LogRow
