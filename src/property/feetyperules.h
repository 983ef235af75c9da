#pragma once
// The rules of the fee-type editor, free of widgets: which columns a charging method
// (计费方式) clears and locks, the check before saving (every meter-charged fee names a meter
// kind of its own), the guard that refuses to delete a fee type still in use, and the guard
// that refuses to rename a fee whose charges or prepayments name it.
//
// The history tables (feelist, precharge) name a fee by its text without a foreign key, so a
// rename would leave that history behind; the meters follow a renamed meter kind through
// their foreign key.
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "connection/transactionrunner.h"

namespace FeeTypeRules {

// The charging methods and the columns the rules touch.
extern const QString ByMeter;       // 仪表
extern const QString ByArea;        // 面积
extern const QString PerHousehold;  // 按户
extern const QString NameColumn;        // 费用名称
extern const QString MethodColumn;      // 计费方式
extern const QString QuantityColumn;    // 缺省数量
extern const QString MeterColumn;       // 仪表名称
extern const QString SurchargeColumn;   // 附加费名
extern const QString CollectionColumn;  // 收取方式

// What setting 计费方式 to `method` does to the other cells of the row, in order: column ->
// new value (an invalid QVariant stands for NULL). "仪表" clears the default quantity; any
// other method (the empty text too) clears the meter name and the surcharge name to NULL and
// the collection to the empty text.
QList<QPair<QString, QVariant>> clearedByMethod(const QString &method);

// The methods in whose rows a cell of `column` cannot be edited: 缺省数量 in meter rows,
// 仪表名称 and 附加费名 in rows charged by area or per household; empty for other columns.
QStringList methodsLocking(const QString &column);
bool cellEditable(const QString &method, const QString &column);

// The warning when a cell of `column` is edited in a row charged by `method`, empty when there is
// none: a meter fee's new name reaches the windows that are open (here and at other desks) only
// when they are opened again; no new login is needed, as every window reads the meter fees
// when it opens.
QString editWarning(const QString &column, const QString &method);

// A row of the grid as the save check reads it (the texts the grid shows; NULL shows empty).
struct ShownRow {
    QString method;
    QString meterName;
};

struct Refusal {
    bool refused = false;
    QString title;      // 警告 or 错误
    QString text;
    int row = -1;       // the grid row that decided it (from 0), -1 when none
};

// The check before saving, rows in grid order: the first meter-charged row without a meter
// name, or whose meter name another row (of any method) also carries, refuses.
Refusal checkMeterNames(const QList<ShownRow> &rows);

// A fee type under the names the grid shows and the names stored for it (empty for a row not
// saved yet). A pending rename makes them differ.
struct FeeNames {
    QString shownName;
    QString storedName;
    QString shownMeter;
    QString storedMeter;
};

// The delete guard for one row: charge records first, then prepayment records, then (only
// when the row has a meter name) meters; each counted under the shown and the stored names.
// Refuses as well when the counts cannot be read (the reason in the text).
Refusal checkDelete(QSqlDatabase db, const FeeNames &names);

// The guard rows of fee types (`feeguard`, one row per fee name): the deletion of a fee type and
// every business that charges or prepays a fee change the fee's row before they check (the
// deletion: that nothing uses the fee; the business: that the fee type still exists), so that on
// one server the second waits for the first and then sees what it did, and on a cluster of
// several servers the two never both commit (the second fails with 1213 and runs again, its
// check redone). A charge names its fee by text, without a foreign key, so no other row meets
// them. One statement for the names given, each once and in name order (so that two saves take
// the rows in the same order); none for no names.
SqlStatementList touchFeeGuards(const QStringList &feeNames);

// Inside the transaction of a business that charges or prepays the fees named: their guard rows
// changed (touchFeeGuards()), then every one of them read in `feetype` with a locking read. False
// (tx.fail naming the fee: it was deleted since the frame read it) when one is no fee type any
// more.
bool holdFeeTypes(TxContext &tx, const QStringList &feeNames);

// The delete guard again, inside the transaction that deletes the fee types named (a fee type
// no longer stored passes): the fee types' guard rows are changed first (touchFeeGuards()), then
// each fee type's row is locked, also its record in the index by meter name, then charge,
// prepayment and meter rows are counted as they are now. A business that charges or prepays the
// fee changes its guard row as well; a new meter of the kind (added, edited to the kind,
// imported or registered, with its opening reading and prepayment) has its foreign key checked
// on that index record, which it holds in share mode to its end. Each ran before (and is
// counted: this deletion waited for its COMMIT) or waits until this deletion ends (and then
// finds the fee type gone: the meter's foreign key refuses it). Returns the refusal text for
// the first fee type in use, saying that its use appeared since 删除 was pressed ("" when
// none); on a failed read, "" with tx failed.
QString checkDeleteInTransaction(TxContext &tx, const QList<FeeNames> &fees);

// The rename guard for one row whose stored name differs from the shown one: refuses when
// charge or prepayment records name the stored fee, with both counts in the message.
// rowNumber counts from 1, for the message.
Refusal checkRename(QSqlDatabase db, const QString &storedName, const QString &newName, int rowNumber);

// The meter name stored for the fee type `storedName` (empty when none or not found).
QString storedMeterName(QSqlDatabase db, const QString &storedName);

// Where a meter fee's 收取方式 sends its readings' amounts: NULL or a text ending in "收费" to
// the charging desk, a text beginning with "预存" to the prepayment, anything else (the empty
// text too) nowhere.
enum class Collection { Desk, Prepayment, Nowhere };
Collection collectionOf(const QVariant &collection);

// A row of the grid that the coming save writes (a new row or one with changes).
struct SavedRow {
    QString name;
    QString method;
    QString enabled;
    QVariant collection;   // NULL stays NULL
    QString nature;        // 费用性质 as shown (NULL shows empty)
    QString meterName;     // 仪表名称 as shown
};

// The warning on saving for the enabled meter fees among the rows whose 收取方式 sends them
// nowhere (their readings never reach the charging desk): the text naming them, empty when
// there is none. Saving goes on; the warning says what to set.
QString uncollectedMeterFeesWarning(const QList<SavedRow> &rows);

// The note on saving for the enabled fees among the rows whose 费用性质 makes screens pass them
// over (the column may stay empty, as the table allows): a meter fee that is not "常规" is not
// offered by 房产入住登记 (its meter name), 当月水电费公示 or 工作进度图表; another fee without
// 费用性质 is offered by neither "收费" nor "代收" of the charging centre, so it cannot be charged;
// a fee without one is not in 浏览业务台账 either. Each fee named with where it will not appear
// and what to set; empty when there is none. Saving goes on.
QString unlistedFeesWarning(const QList<SavedRow> &rows);

} // namespace FeeTypeRules
