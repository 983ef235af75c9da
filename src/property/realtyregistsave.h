#pragma once
// What the property registration screen writes and reads, as plain functions of the screen's
// values: the checks before a save, the meter rows that are written, the save itself (one
// transaction that runs on after an ordinary failure and rolls back at the end), the meters of
// a registered property and the business check that guards Edit and Delete. UI-free.
#include "foundation/shownrows.h"
#include "connection/transactionrunner.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace RealtyRegist {

// Column name -> value, as a generated form gives them.
using Assignments = QList<QPair<QString, QVariant>>;

enum Mode { Add = 1, Edit = 2, Delete = 3 };

// A stored opening balance (a precharge row with 流水号 <= 0) as the look-up showed it.
struct StoredBalance
{
    bool valid = false;
    QString fee;
    QDate date;
    int serial = 0;
    qint64 cents = 0;          // 余额
};

// One row of the meter table as the screen holds it.
struct MeterRow
{
    QString kind;              // column 0, 仪表名称 (empty when never chosen)
    QString location;          // column 1, 安装位置
    QString group;             // column 2, 抄表分组
    QString reading;           // column 3 as shown ("1,234" allowed; empty = none)
    QString date;              // column 4, "yyyy-MM-dd" or empty
    bool hasBalance = false;   // column 5 holds an item
    QString balance;           // column 5, yuan text
    // Set on rows read from a registered meter: such a meter is kept even without an opening
    // reading date, with its 启用 and 排序编号 as they were.
    bool registered = false;
    QVariant enabled;
    QVariant sortKey;
    // Set on the row whose balance cell shows a stored opening balance: the row it came from.
    // An edit replaces exactly the balances it showed and keeps every other one.
    StoredBalance storedBalance;
};

// A meter row that will be written.
struct MeterWrite
{
    int row = -1;              // index in the table
    QString kind;
    QString location;
    QString group;
    qint64 reading = 0;        // opening reading; written when above 0 and the date is valid
    QDate date;                // null: the meter is written without an opening reading
    bool writeBalance = false;
    qint64 balanceCents = 0;
    QString feeName;           // the kind's fee (empty when the kind is not a metered fee's)
    QVariant enabled;
    QVariant sortKey;
};

struct SaveInput
{
    int mode = Add;
    QString code;              // as it will be stored (RealtyCode::readTypedCode of codeText)
    QString codeText;          // the code field's text as typed (tells the prompt alone from nothing)
    QString type;              // 房产类型
    QString rule;              // the type's coding rule
    QString separator;         // the site's code separator
    bool exists = false;       // the code was found registered by the last look-up
    Assignments realtyFields;  // the realty form's fields (计费面积 as typed, 楼层 …)
    Assignments customerFields;
    QList<MeterRow> meters;
    // Edit: the property's meters as the look-up read them (loadMeters), before any change in
    // the table. The edit deletes and re-creates the meters, so it refuses when the stored ones
    // are no longer exactly these.
    QList<MeterRow> loadedMeters;
    // Edit: the customer row as the look-up read it (CustomerChange::customerState()). The edit
    // writes the form's customer back, so it refuses when another desk changed the customer
    // since (a customer change, a resumption with a new customer). Checked when customerLoaded.
    bool customerLoaded = false;
    QStringList loadedCustomer;
    // Edit: the property's row as the look-up read it (its key and the columns of the form).
    // The edit writes the form back over the row, so it refuses when another desk changed one
    // of them since (银行代收 switched, the area corrected). Checked when it has columns.
    ShownRows::Row loadedRealty;
    QString user;              // curUser
    QDate workDate;
    QMap<QString, QString> meterFeeMap;   // only read
    QStringList meterKinds;    // the meter kinds the table offers for the type (a refusal says why none)
    QString module;            // the window title, for the log
};

enum class Focus { None, Code, Area, Floor, Meters };

struct Check
{
    bool ok = true;
    QString title;
    QString message;
    Focus focus = Focus::None;
};

// Whether the save writes a customer row: always, but for an edit of a property that had none
// (as the look-up read it) while the customer form was left empty; that property stays without
// a customer rather than getting one without a name.
bool writesCustomer(const SaveInput &in);

// The action word of a mode: 增加, 修改, 删除.
QString actionWord(int mode);

// The checks before writing (add and edit; delete has none): registered code on add, a new code
// that is one (not empty, without control characters or the prompt typed into), area above 0
// with at most two decimals, floor above 0, code satisfying the rule, and the meter rows
// (meterWrites: each row with anything typed in it whole, at most one opening balance per
// meter fee, each typed balance an amount).
Check checkBeforeSave(const SaveInput &in);

// The billed area typed ("1,234.50") as the decimal stored: an area the check accepts as it reads
// it (RealtyArea), any other number as it stands (the server refuses what does not fit); *ok
// false when not above 0.
QString areaValue(const QString &typed, bool *ok);

// Why the meter rows were refused.
enum class MeterFault { None, NoKind, Reading, Date, Balance };

// The rows of the meter table that are written, in table order: every row with anything typed
// in it, whole, or none at all. Only a row left empty (no cell with more than blanks) is passed
// over. A refusal empties the list and *error names the row and what it lacks or what is wrong:
//  - a row with text in any cell but no kind (NoKind, naming the cells typed);
//  - a reading that is no whole number (full-width digits and group commas allowed; not a
//    number, or negative) (Reading);
//  - a date that is not one ("yyyy-MM-dd"), or a reading above 0 without a date (Date): the
//    opening reading is stored with its date. A meter without a reading may stand without one;
//  - of the balances of one fee only one row may carry a typed amount (*error names the fee),
//    and a balance typed in a row that is no amount (yuanTextToCents: also one of more than two
//    decimals, never rounded) (Balance, naming the row, the fault and the text).
QList<MeterWrite> meterWrites(const QList<MeterRow> &rows, const QMap<QString, QString> &meterFeeMap,
                              QString *error = nullptr, MeterFault *fault = nullptr);
// Why a property type offers no meter kind, said after a row refused for having none.
QString noMeterKindsText(const QString &type);

// Writes the property (see checkBeforeSave for what the caller checks first). Edit and delete
// first check again, with locking reads, that the property still exists and has no business
// (refused with a message naming what was found, then businessMessage()); an edit also that
// the property's meters with their opening readings are exactly in.loadedMeters (a meter added,
// changed or removed at another desk since the look-up is named and the edit refused, rather
// than deleted or written back over), and that the customer is still in.loadedCustomer (when
// in.customerLoaded). Then they remove what
// registration wrote for the code (readings, meters, customer and, on edit, only the opening
// balances the screen showed: the storedBalance of its rows, each of which must still be stored
// as shown, else the edit is refused); delete then removes the property. A duplicate meter ends
// the run with duplicateMeterMessage(); other failures are recorded and the run goes on, rolling
// back at the end; a lost connection or a deadlock ends it at once. An edit or delete changes
// the property's guard row first; the locking reads take the property's own rows only, by key
// (lockedread.h; the guard row keeps its other saves out), and a
// deadlock or a cluster conflict runs the whole save again.
TxResult save(const SaveInput &in, const QSqlDatabase &db = QSqlDatabase::database());

QString duplicateMeterMessage();   // "同名仪表请用不同位置进行区分后，再行保存！"
// The warning for Edit and Delete of a property with business (also given by save()).
QString businessMessage();
// One row, one column: non-zero when the property (bound twice) has business.
QString businessQuery();

// The meters of a registered property, each with its latest opening reading ('登记') when it
// has one, in the order the screen shows them; the opening balance of a kind's fee (流水号 ≤ 0,
// the earliest) stands in the first row of that kind, with the row it came from. False with *error on a failed query.
bool loadMeters(const QString &code, const QMap<QString, QString> &meterFeeMap, QList<MeterRow> *rows,
                QSqlError *error, const QSqlDatabase &db = QSqlDatabase::database());

// Whether the property has business that forbids editing or deleting its registration: an
// undeleted money row or a reading other than the opening one. A failed query counts as
// business, with *error set.
bool hasBusiness(const QString &code, QSqlError *error, const QSqlDatabase &db = QSqlDatabase::database());

} // namespace RealtyRegist
