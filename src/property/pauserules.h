#pragma once
// Suspension and resumption of a property: its state (from the customer row and the latest
// `pauselist` row), the operation a mode and a state stand for, the checks made before a save,
// the statements and the log text of each operation, and the save itself (one transaction,
// every statement tried, rolled back when any failed). UI-free.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace Pause {

// pauseState: 0 no property (no customer row), 1 no suspension, 2 suspended, 3 resumed.
enum State { NoProperty = 0, NoRecord = 1, Suspended = 2, Resumed = 3 };

// "无此房产", "无暂停记录", "已经暂停", "已经恢复".
QString statusText(int state);

// The customer fields copied at suspension and restored when a resumption is undone.
struct Customer
{
    QString name;     // 客户姓名
    QString idType;   // 证件类型
    QString idNo;     // 证件号码
    QString tel;      // 电话号码
};

// The latest `pauselist` row of a property (by 暂停日期).
struct LatestRow
{
    bool exists = false;
    QDate pauseDate;
    QDate resumeDate;   // invalid while suspended
    Customer customer;
};

// State from whether a customer row exists and from the latest row.
int stateOf(bool hasCustomer, const LatestRow &latest);

// What the look-up of a code finds.
struct Lookup
{
    bool queryFailed = false;
    QString error;          // translated error text when a query failed
    int state = NoProperty;
    QString code;           // the code as stored (empty in state 0)
    Customer customer;      // the current customer
    LatestRow latest;
};
Lookup lookup(const QString &typedCode, const QSqlDatabase &db = QSqlDatabase::database());

// Modes of the input form: 1 add, 3 delete (browse and edit save nothing).
constexpr int ModeAdd = 1;
constexpr int ModeDelete = 3;

enum class Operation { None, Suspend, Resume, DeleteSuspension, DeleteResumption };

//   add    + 1 or 3 -> suspend          add    + 2 -> resume
//   delete + 2      -> delete suspension delete + 3 -> delete resumption
//   anything else (state 0, browse, edit) -> None
Operation operationFor(int mode, int state);

// Everything a save needs.
struct Request
{
    int mode = 0;
    int stateAtStart = NoProperty;   // the state when the operation was started
    Lookup current;                  // the look-up the form shows at save time
    QDate date;                      // 生效日期
    Customer newCustomer;            // resumption only; name is trimmed here
    QString user;
    QString module;
};

// The reason the save is refused before anything is written, empty when it may run:
//   no valid property / no operation: "请先输入一个有效房产编号，然后再试！"
//   the state changed since the operation started (another code typed): a request to start again;
//   resume on the suspension date / before it: the two "保存失败：" texts;
//   suspend before the latest resumption date.
QString refusal(const Request &request);

// The statements of the operation, in order (without the log row).
SqlStatementList statements(const Request &request);

// The log text of the operation.
QString logText(const Request &request);

// Checks, then runs the statements and the log row in one transaction (every statement tried,
// rolled back when any failed). A refused request returns ok=false with the refusal as message
// and nothing run. Inside the transaction the property's guard row is changed first
// (realtyguard.h: a business that charges the property runs before or after it, also on a
// cluster), then what the form showed is read again with locking reads and must still hold:
// the latest suspension row, and the customer where the operation copies, replaces or restores
// it; otherwise nothing is saved. A deadlock or a cluster conflict runs it again.
TxResult save(const Request &request, const QSqlDatabase &db = QSqlDatabase::database());

// Inside the transaction of a business that charges the property (fees, agent collections,
// prepayments), after its number was drawn: the property is not suspended (its latest
// `pauselist` row has a resumption date, or it has none), as the charging centre refuses to
// open a business for a suspended property. A plain read, locking nothing (a locking read of a
// property with no suspension would lock the gap where the next property's suspension goes):
// the transaction's snapshot was taken after the property's guard row, which every save of the
// suspension screen changes first, so it holds every suspension committed before, and one saved
// later waits for the business (on a cluster, the two cannot both commit). A site without the
// suspension table passes. False (tx.fail naming the suspension) when it is suspended.
bool recheckNotSuspended(TxContext &tx, const QString &realtyCode);

// The suspension list's query: all columns of `pauselist` with 暂停日期 in [from, to], still
// suspended (pausing), resumed (restored) or both, and with a pattern, codes matching "^" +
// pattern as a regular expression. An empty statement when neither state is ticked.
SqlStatement listStatement(bool pausing, bool restored, const QString &pattern, const QDate &from, const QDate &to);

} // namespace Pause
