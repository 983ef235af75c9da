#pragma once
// The rules of a prepayment business, free of widgets. The prepayment frame reads its item table
// into a list of Row values (amounts in cents), calls these and writes the rows back:
//  - ticking: a meter group follows its first row, a lower row ticks the rows above it, and the
//    fee rows above the electricity row follow that row (a plain loop, no re-entry);
//  - a tied fee row's amount with the base-electricity rule;
//  - a meter group's new balance, the subtotal, the lock rule and the distribution of a
//    received amount over the ticked accounts;
//  - what a save writes (refusals first, then the statements under the drawn number, with the
//    tied fees' latest businesses and the account's latest row read again with locking reads
//    inside the transaction);
//  - the start of a reprinted tied fee.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "charging/businesswriter.h"
#include "charging/feesaveplan.h"
#include "foundation/money.h"

namespace PreCharge {

// The item table's columns.
enum Column {
    ColName = 0, ColRange, ColQuantity, ColPrice, ColFee, ColSurchargePrice, ColSurcharge,
    ColSubtotal, ColOpening, ColPaid, ColBalance, ColRemark, ColMeterName, ColLatest, ColEarliest,
    ColUnit, ColMethod, ColDecimals, ColVersionDate, ColumnCount
};

// One row of the item table.
struct Row
{
    QString name;              // 费用名称 cell: a fee name, or fee name + "#" + group
    bool checked = false;
    QString meterName;         // 仪表名称: empty on fee rows
    QString method;            // 计费方式: empty on meter rows (that is how they are told apart)
    QString quantity;          // 数量 as shown
    QString price;             // 单价 (a rate text; the part before "/" counts)
    int decimals = 2;          // 保留小数 of a fee row
    QString unit;              // 计量单位 of a fee row
    QDate start;               // 起止 of a fee row (the first day to charge)
    qint64 feeCents = 0;       // 费用
    qint64 surchargeCents = 0; // 附加
    qint64 subtotalCents = 0;  // 小计
    qint64 openingCents = 0;   // 原存 (first row of a meter group)
    qint64 paidCents = 0;      // 收款
    bool paidShown = true;     // false: the 收款 cell is empty
    qint64 balanceCents = 0;   // 新存 (first row of a meter group)
    bool balanceShown = false; // false: the 新存 cell is empty
    bool spanned = false;      // the 收款 cell is covered by the group's first row
    QDate earliest;            // 最小抄表 of a meter row
    QDate latest;              // 最大抄表 of a meter row

    bool isMeter() const { return method.isEmpty(); }
    // The fee name: the name up to the first "#".
    QString feeName() const;
    // The meter group value: the name after the first "#" (up to a second one).
    QString group() const;
};

// ---- the electricity row and the groups ----

// The electricity row: the first cell beginning with "电表", searched column by column (all rows
// of column 0, then of column 1, ...). -1 when there is none.
int electricRow(int rowCount, int columnCount, const std::function<QString(int row, int column)> &text);

// The first row of row's meter group (the rows above with the same meter name).
int groupFirst(const QList<Row> &rows, int row);
// Whether row is the first row of a meter group.
bool isGroupFirst(const QList<Row> &rows, int row);

// Ticks or unticks row as the cashier did, with everything that follows from it: a group's first
// row carries every row of that meter; a lower row ticked ticks the rows above it up to the
// first; the fee rows above the electricity row take the electricity row's state when that row
// or a row of its meter changed (a meter account ordered above electricity stays on its own). Returns the rows whose state changed, row itself included.
QList<int> tick(QList<Row> &rows, int row, bool checked, int electric);

// ---- amounts ----

// The amount of a tied fee row: quantity × price × factor (the billed area for "面积"), rounded
// once to the row's decimals. Base-electricity rule: with a quantity of exactly one period, an
// electricity row, and its usage (read as a number, "215.5" is 215.5) below baseUsage, the fee
// costs nothing (a home that used less than the base usage counts as not moved in).
struct Amount
{
    qint64 cents = 0;
    QString text;              // with the row's decimals
    bool overflow = false;
};
Amount feeRowAmount(const Row &row, const Decimal &billedArea, bool hasElectricRow,
                    const QString &electricUsage, int baseUsage);

// Whether the 收款 cell of a tied row may be typed in: quantities of two periods or more.
bool paidEditable(const QString &quantity);

// The due of a meter group: 小计 of first plus the ticked rows below it of the same meter.
qint64 groupDue(const QList<Row> &rows, int first);
// Recomputes the group's 新存 (= 收款 + 原存 − due) when its first row is ticked; empties 收款
// and 新存 otherwise. A row without meter name is left alone.
void groupBalance(QList<Row> &rows, int first);

// The subtotal: 小计 of the ticked rows.
qint64 sumFee(const QList<Row> &rows);
// What the ticked rows take in: 收款 of the ticked rows whose cell is not covered.
qint64 paidTotal(const QList<Row> &rows);

// The lock rule after the cashier changed row. locked: the centre's lock is on.
struct LockOutcome
{
    qint64 sumMoney = 0;       // the received amount now
    qint64 writeMoney = 0;     // what the centre's received field should show
};
// Lock on and a difference: the first ticked, uncovered row from the electricity row down that
// is not row takes the difference into its 收款; when no row can take it the locked amount
// stays as it is (the save then refuses until the rows add up to it). Lock off: the received
// amount follows the rows.
LockOutcome sumAllCharged(QList<Row> &rows, int row, int electric, qint64 sumMoney, bool locked);

// Spreads a received amount: the tied rows first, then, from the bottom up to the electricity
// row, every ticked account that would end negative is filled (100 yuan more when 500 yuan or
// more would still remain with the electricity balance counted in), an amount typed into an
// account stays; the remainder goes to the electricity account. Without an electricity row the
// remainder stays unassigned (the save then refuses until the rows take the whole amount).
void assignCharge(QList<Row> &rows, int electric, qint64 chargeMoney);

// ---- meter rows as loaded ----

// The 起止 text of a meter row: "更换-<end>" when the readings include a meter change, else
// "<end − usage>-<end>".
QString rangeText(bool meterChanged, const Decimal &endReading, const Decimal &usage);
// The 备注 of a meter row: the months of its readings, each date taken meterMonthDay days back.
QString readingRemark(const QDate &earliest, const QDate &latest, int meterMonthDay);

// ---- periods ----

// The first day after n units from start: "日" days, "年" years, anything else months.
QDate periodEnd(const QDate &start, int n, const QString &unit);
// The start of a stored period of n units that ends before next (a reprint).
QDate periodStartBefore(const QDate &next, int n, const QString &unit);

} // namespace PreCharge

// ---- saving ----
namespace PreChargeSave {

struct FeeItem
{
    QString name;
    qint64 feeCents = 0;       // computed amount
    qint64 paidCents = 0;      // paid in: stored as 费用金额
    int quantity = 0;
    QDate end;                 // 计费日期
    FeeLoad::LastCharge loaded; // the fee's latest business when the frame loaded
};

struct MeterMark
{
    QString meterName;
    QString group;
    QString rate;              // 费率 of the row
    QDate earliest;
    QDate latest;
    qint64 dueCents = 0;       // 小计 of the row as loaded: what its readings come to, surcharges included
};

struct Account
{
    QString feeName;
    qint64 openingCents = 0;   // 原存 as shown when loaded
    qint64 paidCents = 0;      // 收取金额
    qint64 deductedCents = 0;  // 扣费金额
};

struct Business
{
    QString realtyCode;
    QString user;
    QString module;            // 模块 of the log row
    QDate workDate;
    QString meterColumn;       // the meter grouping column, already checked
    qint64 receivedCents = 0;  // the received amount
    bool receivedLocked = false; // the centre's lock of the received amount (chbLock) is on
    bool separateSurcharges = false; // surcharges print as lines of their own
};

struct Plan
{
    bool ok = false;
    QString message;           // the refusal, for a box titled "错误"
    QList<FeeItem> fees;
    QList<MeterMark> marks;
    QList<Account> accounts;
    qint64 deductedCents = 0;
};

// Everything the save writes, or why it is refused. loaded: what the frame read when it loaded
// the property; its charges give the latest business of every tied fee (a fee that is not listed
// had none), which the save checks again.
Plan plan(const QList<PreCharge::Row> &rows, const Business &business,
          const FeeSave::Loaded &loaded = FeeSave::Loaded());

// The log text: 预存<code>,№<yyMMdd + serial>,收取<yuan>元,扣费<yuan>元.
QString logText(const QString &realtyCode, const DrawnNumber &number, qint64 receivedCents,
                qint64 deductedCents);

// What recheck() found, for write() of the same run: the open readings of each meter mark (in
// the plan's order), each by its 安装位置 and 抄表日期, and each account's latest balance (in the
// plan's order).
struct Checked
{
    QList<QList<QPair<QString, QDate>>> openReadings;
    QList<qint64> balances;
};

// The guard of the business (BusinessWriter: before its number is drawn): every guard row first,
// the property's (realtyguard.h) and those of the fees paid and prepaid, each still a fee type
// (chargerecheck.h); then, with locking reads by key: with tied fees to charge, the fee save's check
// (FeeSave::recheckCharges: the property's `realty` row locked, every fee still has the latest
// business the frame loaded), so that a fee business saved meanwhile for the same months refuses
// the prepayment; the readings of each mark locked and refused when the open ones no longer come
// to what the row showed; each account's latest row locked and refused when its balance is not
// what was shown or it is dated after the working date. *checked is filled for write().
bool recheck(TxContext &tx, const Plan &plan, const Business &business, const DrawnNumber &number,
             Checked *checked);

// The body under the drawn number, after recheck() of the same run: the money row, the fee
// periods, the marked readings (every one marked that recheck() found open), the account rows and
// the log row.
bool write(TxContext &tx, const DrawnNumber &number, const Plan &plan, const Business &business,
           const Checked &checked);

// Saves a plan that is ok under a number drawn inside the transaction.
BusinessResult save(const Plan &plan, const Business &business, const QString &numberFormat,
                    const QSqlDatabase &db = QSqlDatabase::database());

} // namespace PreChargeSave
