#pragma once
// The rules and statements of meter management: adding a meter with its opening reading,
// renaming, deleting, switching off and on, and recording or undoing a meter change.
// UI-free: QtCore and QtSql only.
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include "connection/transactionrunner.h"
#include "meters/meterrules.h"

namespace MeterManage {

struct MeterKey
{
    QString realtyCode;
    QString meterName;
    QString position;
};

// The newest reading of a meter (by 抄表日期).
struct Latest
{
    bool exists = false;
    QDate date;
    qint64 reading = 0;        // 表显数字
    QDate chargeDate;          // 收取日期, invalid when uncharged
    int serial = 0;            // 流水号
    qint64 usage = 0;          // 用量
    qint64 amountCents = 0;    // 费用金额
    QString kind;              // 抄表方式
};
bool latestReading(const QSqlDatabase &db, const MeterKey &key, Latest *latest, QSqlError *error = nullptr);

// The date proposed for a new meter's opening reading: one calendar month before workDate
// (31 March gives the last day of February).
QDate openingReadingDate(const QDate &workDate);

// A meter may be deleted only while it has no reading but its opening one ('登记').
bool hasBusinessReadings(const QSqlDatabase &db, const MeterKey &key, bool *has, QSqlError *error = nullptr);

// A meter may be switched off only when its latest reading was charged.
bool maySwitchOff(const Latest &latest);

// The change date of a meter change: always after the meter's latest reading. minimum is
// invalid when the meter has no reading; proposed is workDate, raised to the minimum.
struct ChangeBounds
{
    QDate minimum;
    QDate proposed;
};
ChangeBounds changeBounds(const QDate &latestReadingDate, const QDate &workDate);

// The '更换' row of a meter change: the old meter's remaining consumption and its cost.
struct ChangeRow
{
    MeterKey key;
    QDate date;
    qint64 newStart = 0;       // 表显数字: the new meter's starting reading
    qint64 usage = 0;          // the old meter's final reading - its latest reading
    MeterRules::Amounts amounts;
};
ChangeRow changeRow(const MeterKey &key, const QDate &date, qint64 oldFinal, qint64 latestReading, qint64 newStart,
                    const QList<MeterRules::RateRow> &rates, const QString &realtyType, int floor, int decimals);

// What an undo of the meter's latest change shows and whether it is allowed.
struct UndoInfo
{
    bool isChange = false;     // the latest reading is a meter change
    QDate date;
    qint64 oldFinal = 0;       // the change's usage + the reading before it
    qint64 newStart = 0;       // the change's 表显数字
    bool collected = false;    // the change row's own 收取日期 is set
    QString refusal;           // the message when collected
};
bool undoInfo(const QSqlDatabase &db, const MeterKey &key, UndoInfo *info, QSqlError *error = nullptr);
// "此仪表更换产生费用已经收取，流水号:yyMMdd0007，不能删除！"
QString undoRefusal(const QDate &chargeDate, int serial);

// ---- the save ----

enum class Op { Add, Edit, Delete, Switch, Change, Undo };

struct Request
{
    Op op = Op::Add;
    MeterKey key;              // the current meter (Add: the new meter)
    QString user;
    QString module;
    // Add and Edit
    QString newName;
    QString newPosition;
    QString newGroup;
    bool edited = true;        // Edit: false when nothing was changed (only the log row is written)
    qint64 openingReading = 0;
    QDate openingDate;
    // Switch
    bool enable = false;
    // Change and Undo
    ChangeRow change;
    qint64 oldFinal = 0;       // for the log text
    QDate undoDate;
    // Change: the meter's latest reading as the screen showed it (exists false: it showed none),
    // from which the old meter's usage was computed.
    Latest shownLatest;
    // Edit: the reading group the screen showed for the meter (NULL shows empty); the edit writes
    // the meter's name, position and group over the stored ones.
    QString shownGroup;
};

// The log text of a request (Change and Undo quote the old and new readings).
QString logText(const Request &request);
// The changing statements of a request, without the log row.
SqlStatementList statements(const Request &request);

struct Result
{
    TxResult tx;
    bool duplicate = false;    // Add or Edit gave a key that exists
    bool refused = false;      // what the screen showed no longer holds (tx.message says what changed)
};
// Runs a request in one transaction with TxMode::RunOn (every statement is tried, the first
// error is reported, everything is rolled back when one failed). Every request first changes
// the property's guard row (realtyguard.h), so that it and every other save of the property's
// meters, readings and charges run one after the other, also on a cluster. An edit locks the
// meter and is refused when it is gone (moved or deleted by another desk) or its group is no
// longer the one the screen showed. A change locks the
// meter's latest reading and is refused unless it is still the one the screen showed (date and
// reading: the old meter's usage counts from it) and the change date follows it; an undo deletes
// only an uncollected change row, is refused once a reading follows the change, and when the
// change is no longer the one shown (its new reading, or the old final reading); a delete locks
// the meter and its readings and is refused when it has a reading besides its opening one or is
// gone (a reading written by another desk since 删除 was pressed is never cascaded away); a
// switch-off locks the latest reading and is refused unless it is charged (maySwitchOff).
// The locking reads take the meter's own rows only, by key (lockedread.h). A deadlock or a
// cluster conflict runs the whole request again (TransactionRunner::runAgainOnConflict()).
Result save(const QSqlDatabase &db, const Request &request);

} // namespace MeterManage
