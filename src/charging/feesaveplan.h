#pragma once
// What saving a fee business writes, worked out from the rows of the item table before any
// statement runs: the checks that refuse a save (adjustment fees, the item limit, a periodic
// row without a next start, a fee selected twice, a total beyond the money column), the one
// `feelist` row per fee (a chain of rate versions is one row), the meter readings to mark,
// the amount of the `money` row and the log text; then the business inside its transaction.
//
// A save trusts nothing the frame loaded. The frame hands over what it read (Loaded: the latest
// business of every fee of the property, the readings behind every meter row), and recheck()
// reads it again inside the transaction with locking reads before anything is written: when
// another desk charged one of the fees or readings meanwhile, or the reading desk corrected a
// reading, nothing is saved and the message names the fee or meter. Every marking UPDATE must
// then mark exactly the readings the frame showed.
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "charging/businesswriter.h"
#include "charging/feeloadsql.h"
#include "foundation/money.h"
#include "connection/transactionrunner.h"

namespace FeeSave {

// The most item rows one receipt can hold.
constexpr int itemLimit = 6;

// The reading group of a meter row named name#group: the text after the first "#"; "" (never a
// null text) for a row of meters without a group.
QString meterGroup(const QString &rowName);

// One row of the item table as the save reads it.
struct ItemRow
{
    QString name;              // 费用名称 cell (a meter row: name#group)
    bool selected = false;     // check state not Unchecked
    bool checked = false;      // check state Checked (the adjustment rules test this)
    bool hidden = false;
    QString method;            // 计费方式
    QString nature;            // 费用性质
    QDate start;               // 起 as a date (fee rows)
    QString startText;         // 起 as shown
    bool startLocked = false;  // 起 not editable (the fee has a payment history)
    QDate nextStart;           // the next period's first day (periodic rows); invalid otherwise
    QString quantity;          // 数量
    QString amount;            // 费用额
    QString surcharge;         // 附加额
    QString discount;          // 优惠额
    QString meterName;         // 仪表名称 (meter rows)
    QDate latestReading;       // 费率生效日 of a meter row: its latest reading date

    bool isMeter() const;
    bool isRegular() const;    // a periodic fee row
    bool isAdjustment() const;
    // The meter row's group value: meterGroup(name).
    QString group() const;
    // The name written to the log: a meter row's name without "#group".
    QString logName() const;
};

// One `feelist` row: a fee row, or a chain of a fee's rate versions summed.
struct FeelistRow
{
    QString name;
    qint64 cents = 0;
    qint64 discountCents = 0;  // positive; stored negated, NULL when 0
    Decimal quantity;
    bool hasQuantity = false;
    QDate nextStart;           // invalid: FeeCalc::noPeriodDate
    int firstRow = -1;
    int lastRow = -1;
    FeeLoad::LastCharge loaded; // the fee's latest business when the frame loaded
};

// The readings of one meter row's group.
struct MeterMark
{
    QString label;             // the row's name as shown ("电费#A", "电费")
    QString meterName;
    QString group;             // "" for meters without a group
    QDate latestReading;
    qint64 discountCents = 0;  // positive; written negated onto one reading
    QList<FeeLoad::GroupReading> readings; // what the row was built from: exactly what is marked
    // The reading that carries the discount: the latest one (the first place among equals).
    QString discountPlace;
    QDate discountDate;
};

// What the frame read for the property when it loaded, for the save's recheck.
struct Loaded
{
    // Fee name -> its latest `feelist` row; a fee that is not listed had none.
    QMap<QString, FeeLoad::LastCharge> charges;
    // meterKey() -> the uncharged readings of the group that its meter row shows.
    QMap<QString, QList<FeeLoad::GroupReading>> readings;

    static QString meterKey(const QString &meterName, const QString &group);
};

struct Plan
{
    bool ok = false;
    QString message;           // the refusal, for a box titled "错误"
    QList<FeelistRow> fees;
    QList<MeterMark> meters;
    QStringList logNames;      // in table order, one per saved item
    int itemCount = 0;
    qint64 totalCents = 0;     // `money`.`金额`: Σ amount + surcharge − discount
};

struct Business
{
    QString realtyCode;
    QString businessType;      // 收费 or 代收
    QString user;
    QString module;            // 模块 of the log row
    QDate workDate;
    QString meterColumn;       // the meter grouping column, already checked; empty: none
};

// The adjustment-fee check: empty when the arrangement may be saved, else the refusal.
QString adjustmentRefusal(const QList<ItemRow> &rows);

// Everything the save needs, or the refusal. loaded: what the frame read when it loaded the
// property (an empty one: no fee had a business, no reading was shown).
Plan plan(const QList<ItemRow> &rows, const Business &business, const Loaded &loaded = Loaded());

// The log text: 收取<code>,№<yyMMdd + serial>,<names>,计<total in yuan with two decimals>.
QString logText(const QString &realtyCode, const DrawnNumber &number, const QStringList &names,
                qint64 totalCents);

// One fee a save charges periods of, with the latest business of it that the frame loaded.
struct ChargedFee
{
    QString name;
    FeeLoad::LastCharge loaded;
};

// Inside a save's transaction, before anything is written, after the property's guard row was
// changed (realtyguard.h: so that the saves that charge fees of one property run one after the
// other, on one server and on a cluster): the property still exists (read as it is now, and kept
// until the save ends), and, with a locking read by key, every fee still has the latest business the
// frame loaded (its period starts where the frame shows it). The fee save and the prepayment's
// tied fees both check here.
// False (tx.fail with a message naming the fee and the business) when anything changed or the
// property is gone.
bool recheckCharges(TxContext &tx, const QString &realtyCode, const QList<ChargedFee> &fees,
                    const DrawnNumber &number);

// The guard of the business (BusinessWriter: before its number is drawn): what the frame loaded
// still holds. Every guard row first: the property's (realtyguard.h), then those of the fees
// charged, each of which is still a fee type (chargerecheck.h); then recheckCharges() for the
// fees of the plan, then, with locking reads by key, every meter group still has exactly the
// uncharged readings, with the readings and amounts, that its row was built from. False (tx.fail
// with a message naming the fee or meter) when anything changed. number: its format only.
bool recheck(TxContext &tx, const Plan &plan, const Business &business, const DrawnNumber &number);

// The statements of the business under its drawn number, in order: the `money` row, the
// `feelist` rows, the readings of each meter row marked (the discount on one of them), the
// `log` row. write() runs them after recheck() and checks what each marking UPDATE marked.
SqlStatementList statements(const Plan &plan, const Business &business, const DrawnNumber &number);

// The body of the business under its drawn number, after recheck(): the property not suspended
// (chargerecheck.h), then the `money` row, the
// `feelist` rows, the readings of each meter row marked (the discount on one of them; each
// UPDATE must mark exactly the readings the row showed), the `log` row. False at the first
// failure.
bool write(TxContext &tx, const DrawnNumber &number, const Plan &plan, const Business &business);

// Saves a plan that is ok: recheck() as the guard, the number drawn inside the transaction,
// write() checked step by step; the first failure (a lost connection included) ends the run and
// nothing stays.
BusinessResult save(const Plan &plan, const Business &business, const QString &numberFormat,
                    const QSqlDatabase &db = QSqlDatabase::database());

} // namespace FeeSave
