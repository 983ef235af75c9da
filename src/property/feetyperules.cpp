/*
 * Holds the fee-type editor's rules: which cells a charging method clears or locks, the meter-name
 * check before saving, the delete and rename guards counted in feelist, precharge and meter, and
 * the warnings shown on saving. The delete guard is written once in deleteRefusal over a Counter,
 * so checkDelete counts with plain queries on the database and checkDeleteInTransaction counts
 * through the transaction after taking its locks. touchFeeGuards builds the feeguard upsert that
 * both holdFeeTypes (a charging business) and checkDeleteInTransaction (a deletion) run before
 * anything else, so the two always meet on the same guard row.
 */
#include "property/feetyperules.h"

#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"

#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace FeeTypeRules {

const QString ByMeter = QStringLiteral("仪表");
const QString ByArea = QStringLiteral("面积");
const QString PerHousehold = QStringLiteral("按户");
const QString NameColumn = QStringLiteral("费用名称");
const QString MethodColumn = QStringLiteral("计费方式");
const QString QuantityColumn = QStringLiteral("缺省数量");
const QString MeterColumn = QStringLiteral("仪表名称");
const QString SurchargeColumn = QStringLiteral("附加费名");
const QString CollectionColumn = QStringLiteral("收取方式");

namespace {

QVariant nameOrNull(const QString &name)
{
    // An empty name is bound as NULL, and `x IN (NULL, ?)` never matches through the NULL, so an
    // empty shown or stored name counts nothing instead of matching rows whose fee text is empty.
    return name.isEmpty() ? QVariant(QVariant::String) : QVariant(name);
}

// The statement that counts the `table` rows whose `column` is one of two names (bound: see
// nameOrNull).
QString countStatement(const QString &table, const QString &column)
{
    // Both names in one IN count a row under either name once; checkRename passes the same name
    // twice, which counts it once.
    return QStringLiteral("SELECT COUNT(*) FROM ") + sqlIdent(table) + QStringLiteral(" WHERE ") + sqlIdent(column)
           + QStringLiteral(" IN (?, ?)");
}

// COUNT(*) of `table` rows whose `column` is one of the two names; -1 with *error on failure.
qint64 countUnder(QSqlDatabase db, const QString &table, const QString &column, const QString &a,
                  const QString &b, QString *error)
{
    QSqlQuery q(db);
    q.prepare(countStatement(table, column));
    q.addBindValue(nameOrNull(a));
    q.addBindValue(nameOrNull(b));
    // A failed exec or a result with no row both give -1 with the driver's error text.
    if (!q.exec() || !q.next()) {
        *error = sqlErrorText(q.lastError());
        return -1;
    }
    return q.value(0).toLongLong();
}

Refusal refuse(const QString &title, const QString &text, int row = -1)
{
    Refusal r;
    r.refused = true;
    r.title = title;
    r.text = text;
    r.row = row;
    return r;
}

Refusal unreadable(const QString &error)
{
    return refuse(QStringLiteral("错误"), QStringLiteral("无法读取费用的使用记录，不能继续：") + error);
}

} // namespace

QList<QPair<QString, QVariant>> clearedByMethod(const QString &method)
{
    if (method == ByMeter)
        return {{QuantityColumn, QVariant()}};
    // The collection is a non-null empty QString, so it is written as the empty text, not NULL;
    // e.g. choosing 按户 gives 仪表名称 NULL, 附加费名 NULL, 收取方式 "".
    return {{MeterColumn, QVariant()}, {SurchargeColumn, QVariant()}, {CollectionColumn, QString(QLatin1String(""))}};
}

QStringList methodsLocking(const QString &column)
{
    if (column == QuantityColumn)
        return {ByMeter};
    if (column == MeterColumn || column == SurchargeColumn)
        return {PerHousehold, ByArea};
    return {};
}

bool cellEditable(const QString &method, const QString &column)
{
    // A column no method locks gives an empty list, so it is editable in every row.
    return !methodsLocking(column).contains(method);
}

QString editWarning(const QString &column, const QString &method)
{
    // Only renaming a meter-charged fee warns; every other column or method returns the null
    // string.
    if (column != NameColumn || method != ByMeter)
        return QString();
    return QStringLiteral("按表收费的费用名称改变并保存后，已经打开的收费、登记和仪表窗口（包括其他电脑上的）"
                          "要关闭后重新打开才用新的名称，否则收费时可能出现错误；不需要退出重新登录。");
}

Refusal checkMeterNames(const QList<ShownRow> &rows)
{
    // Rows are checked in grid order and the first failing meter row decides; i+1 in the message
    // is the 1-based grid row while Refusal.row keeps i.
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).method != ByMeter)
            continue;
        const QString name = rows.at(i).meterName;
        if (name.isEmpty())
            return refuse(QStringLiteral("警告"),
                          QStringLiteral("第%1行为按仪表计费，但没有输入仪表名称，保存失败！").arg(i + 1), i);
        // Every other row is compared, of any method: with row 0 (仪表, "水表") and row 2 (面积, "水表"),
        // row 0 refuses. Empty names never reach here, as they return above.
        for (int j = 0; j < rows.size(); ++j) {
            if (j != i && rows.at(j).meterName == name)
                return refuse(QStringLiteral("错误"),
                              QStringLiteral("检查发现“%1”已经存在。一种仪表只能收取一种费用，不能保存。").arg(name), i);
        }
    }
    return Refusal();
}

namespace {

// COUNT(*) of `table` rows whose `column` is one of two names; -1 with *error on failure.
using Counter = std::function<qint64(const QString &table, const QString &column, const QString &a,
                                     const QString &b, QString *error)>;

// The delete guard's order and texts, counted by `count`.
Refusal deleteRefusal(const FeeNames &names, const Counter &count)
{
    QString error;
    // Charges, then prepayments, then meters; the first non-zero count returns, so the text names
    // one kind of use only.
    const qint64 charges = count(QStringLiteral("feelist"), NameColumn, names.shownName, names.storedName, &error);
    if (charges < 0)
        return unreadable(error);
    if (charges > 0)
        return refuse(QStringLiteral("警告"), QStringLiteral("当前费用已有 %1 条收取记录，不能删除!").arg(charges));
    const qint64 prepayments = count(QStringLiteral("precharge"), NameColumn, names.shownName, names.storedName, &error);
    if (prepayments < 0)
        return unreadable(error);
    if (prepayments > 0)
        return refuse(QStringLiteral("警告"), QStringLiteral("当前费用已有 %1 条预存记录，不能删除!").arg(prepayments));
    // With no meter name under either name there are no meters to count, and the query is skipped.
    if (names.shownMeter.isEmpty() && names.storedMeter.isEmpty())
        return Refusal();
    const qint64 meters = count(QStringLiteral("meter"), MeterColumn, names.shownMeter, names.storedMeter, &error);
    if (meters < 0)
        return unreadable(error);
    if (meters > 0) {
        // The text names the shown meter, falling back to the stored one when the grid shows none.
        const QString meter = names.shownMeter.isEmpty() ? names.storedMeter : names.shownMeter;
        return refuse(QStringLiteral("警告"), QStringLiteral("“%1”下有%2 个表，不能删除!").arg(meter, QString::number(meters)));
    }
    return Refusal();
}

} // namespace

Refusal checkDelete(QSqlDatabase db, const FeeNames &names)
{
    // The lambda holds db by reference; it is only called inside deleteRefusal, before this
    // function returns.
    return deleteRefusal(names, [&db](const QString &table, const QString &column, const QString &a, const QString &b,
                                      QString *error) { return countUnder(db, table, column, a, b, error); });
}

SqlStatementList touchFeeGuards(const QStringList &feeNames)
{
    QStringList names;
    // Empty names are dropped and duplicates kept once; e.g. {"水费", "", "电费", "水费"} leaves two
    // names.
    for (const QString &name : feeNames)
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    if (names.isEmpty())
        return {};
    // Sorted so that every transaction writes its guard rows in one order.
    names.sort();
    QStringList rows;
    QVariantList values;
    for (const QString &name : qAsConst(names)) {
        rows << QStringLiteral("(?, 1)");
        values << name;
    }
    // One multi-row INSERT: three names give "(?, 1), (?, 1), (?, 1)" with three bound values. A
    // missing guard row is created with 版本 1, an existing one gets 版本 + 1; either way the row is
    // written and stays locked until the transaction ends.
    return {SqlStatement(QStringLiteral("INSERT INTO `feeguard` (`费用名称`, `版本`) VALUES %1 "
                                        "ON DUPLICATE KEY UPDATE `版本` = `版本` + 1")
                             .arg(rows.join(QStringLiteral(", "))),
                         values)};
}

bool holdFeeTypes(TxContext &tx, const QStringList &feeNames)
{
    // Guard rows first, the same order checkDeleteInTransaction takes, before the fee types are
    // read.
    for (const SqlStatement &guard : touchFeeGuards(feeNames))
        if (!tx.exec(guard))
            return false;
    for (const QString &name : feeNames) {
        if (name.isEmpty())
            continue;
        // The share-mode read keeps the fee type's row from being deleted until this transaction
        // ends; no row means it is gone already.
        if (!tx.exec(QStringLiteral("SELECT 1 FROM `feetype` WHERE `费用名称` = ? LOCK IN SHARE MODE"), {name}))
            return false;
        if (!tx.query().next()) {
            tx.fail(QStringLiteral("费用“%1”已在费用类型管理中被删除，不能再收取或预存。本次业务没有保存，请重新读取该房产。")
                        .arg(name));
            return false;
        }
    }
    return true;
}

QString checkDeleteInTransaction(TxContext &tx, const QList<FeeNames> &fees)
{
    // The fee types' guard rows first, every name the rows go by (shown and stored).
    QStringList guarded;
    // Both names are passed; touchFeeGuards drops the empty and repeated ones, so an unchanged
    // saved row guards one name.
    for (const FeeNames &names : fees)
        guarded << names.shownName << names.storedName;
    for (const SqlStatement &guard : touchFeeGuards(guarded))
        if (!tx.exec(guard))
            return QString();
    // Inside the transaction a failed count fails the run. The counts are plain reads made after
    // the rows below are locked (a locking count would lock every row of the fee on every
    // property, and the first row after them): every save that adds a use of the fee meets this
    // deletion on one of those rows, so what committed before is counted and nothing can commit
    // until this deletion ends.
    const Counter current = [&tx](const QString &table, const QString &column, const QString &a, const QString &b,
                                 QString *) -> qint64 {
        // The error pointer is ignored: the failure stays in tx, and the refusal deleteRefusal
        // then builds is dropped by the tx.failed() check in the loop below.
        if (!tx.exec(countStatement(table, column), {nameOrNull(a), nameOrNull(b)}) || !tx.query().next())
            return -1;
        return tx.query().value(0).toLongLong();
    };
    // Every fee type's row locked first, then the counts.
    QList<FeeNames> stored;
    // Taken by value so storedMeter can be replaced by the value read under the lock.
    for (FeeNames names : fees) {
        // A row never saved has no stored name, locks nothing and is still counted under its shown
        // name.
        if (!names.storedName.isEmpty()) {
            if (!tx.exec(QStringLiteral("SELECT `仪表名称` FROM `feetype` WHERE `费用名称` = ? FOR UPDATE"),
                         {names.storedName}))
                return QString();
            if (!tx.query().next())
                continue;   // deleted meanwhile: its delete removes nothing
            // The meter count uses the meter name stored now, read under the lock, not the one the
            // grid loaded.
            names.storedMeter = tx.query().value(0).toString();
            // A new meter's foreign key is checked on the record of this name in the fee type's
            // index by meter name, not on the row: locked as well, so that this deletion waits
            // for a meter of the kind being added (and then counts it) or the meter waits for
            // the deletion (and then finds the kind gone), whichever screen adds it.
            if (!names.storedMeter.isEmpty()
                && !tx.exec(QStringLiteral("SELECT `费用名称` FROM `feetype` FORCE INDEX (`仪表名称`) WHERE `仪表名称` = ? "
                                           "FOR UPDATE"),
                            {names.storedMeter}))
                return QString();
        }
        // stored keeps the unsaved rows and leaves out the fee types already deleted.
        stored << names;
    }
    // Counting starts only after every fee type's lock is taken, so no count runs while a later
    // lock is still pending.
    for (const FeeNames &names : qAsConst(stored)) {
        const Refusal refusal = deleteRefusal(names, current);
        if (tx.failed())
            return QString();
        if (refusal.refused)
            return QStringLiteral("费用“%1”在点击删除之后有了新的使用记录（其他用户刚刚录入）：%2\t\n本次保存没有进行，"
                                  "请放弃删除。")
                .arg(names.storedName.isEmpty() ? names.shownName : names.storedName, refusal.text);
    }
    return QString();
}

Refusal checkRename(QSqlDatabase db, const QString &storedName, const QString &newName, int rowNumber)
{
    QString error;
    // Only the stored name is counted, passed twice; e.g. stored "水费" with 3 charges and 0
    // prepayments refuses, naming both counts, with row rowNumber - 1.
    const qint64 charges = countUnder(db, QStringLiteral("feelist"), NameColumn, storedName, storedName, &error);
    if (charges < 0)
        return unreadable(error);
    const qint64 prepayments = countUnder(db, QStringLiteral("precharge"), NameColumn, storedName, storedName, &error);
    if (prepayments < 0)
        return unreadable(error);
    if (charges == 0 && prepayments == 0)
        return Refusal();
    return refuse(QStringLiteral("警告"),
                  QStringLiteral("第%1行的费用“%2”已有 %3 条收取记录、%4 条预存记录，改名为“%5”后这些记录将与费用脱节，不能保存！")
                      .arg(QString::number(rowNumber), storedName, QString::number(charges),
                           QString::number(prepayments), newName),
                  rowNumber - 1);
}

QString storedMeterName(QSqlDatabase db, const QString &storedName)
{
    // A row not saved yet has no stored meter; no query is made.
    if (storedName.isEmpty())
        return QString();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT `仪表名称` FROM `feetype` WHERE `费用名称` = ?"));
    q.addBindValue(storedName);
    // A failed query and a missing row both give the empty text.
    if (!q.exec() || !q.next())
        return QString();
    return q.value(0).toString();
}

Collection collectionOf(const QVariant &collection)
{
    // NULL goes to the desk; the prefix test comes first, so "预存收费" is Prepayment, "现金收费" is Desk
    // and the empty text is Nowhere.
    if (collection.isNull())
        return Collection::Desk;
    const QString text = collection.toString();
    if (text.startsWith(QStringLiteral("预存")))
        return Collection::Prepayment;
    if (text.endsWith(QStringLiteral("收费")))
        return Collection::Desk;
    return Collection::Nowhere;
}

QString uncollectedMeterFeesWarning(const QList<SavedRow> &rows)
{
    QStringList names;
    for (const SavedRow &row : rows) {
        // Only rows whose enabled text is exactly "Y" are warned about.
        if (row.method == ByMeter && row.enabled == QStringLiteral("Y")
            && collectionOf(row.collection) == Collection::Nowhere)
            names << QStringLiteral("“%1”").arg(row.name);
    }
    if (names.isEmpty())
        return QString();
    return QStringLiteral("按仪表计费的%1的收取方式为空或不是“收费”“预存”，其抄表金额不会出现在收费中心，也不从预存中扣取。\n"
                          "在收费中心收取的，请把收取方式设为“收费”；从预存中扣取的，设为以“预存”开头，例如“预存扣费”。")
        .arg(names.join(QStringLiteral("、")));
}

QString unlistedFeesWarning(const QList<SavedRow> &rows)
{
    const QString regular = QStringLiteral("常规");
    QStringList notes;
    for (const SavedRow &row : rows) {
        // Disabled rows and 常规 rows are passed over; every other nature, empty included, is looked
        // at.
        if (row.enabled != QStringLiteral("Y") || row.nature == regular)
            continue;
        const bool none = row.nature.isEmpty();
        const QString nature = none ? QStringLiteral("费用性质为空") : QStringLiteral("费用性质为“%1”").arg(row.nature);
        // A meter fee is named by its meter name when it has one, else by its fee name; the 浏览业务台账
        // clause is added only for an empty nature.
        if (row.method == ByMeter) {
            QString where = QStringLiteral("房产入住登记的仪表名称中不会列出“%1”（新房产的这种仪表只能在仪表管理中增加），"
                                           "当月水电费公示和工作进度图表也不列出它")
                                .arg(row.meterName.isEmpty() ? row.name : row.meterName);
            if (none)
                where += QStringLiteral("，浏览业务台账也没有它的列");
            notes << QStringLiteral("按仪表计费的“%1”%2：%3。按月抄表收取的仪表费用，费用性质请设为“常规”。")
                         .arg(row.name, nature, where);
        } else if (none) {
            notes << QStringLiteral("“%1”费用性质为空：收费中心的“收费”和“代收”都不会列出它，不能收取，浏览业务台账也没有它的列。"
                                    "按期收取的请设为“常规”，一次性收取的设为“临时”，代收其他单位的设为“代收”。")
                         .arg(row.name);
        }
    }
    // One note per line; the empty text when no row needed one.
    return notes.join(QLatin1Char('\n'));
}

} // namespace FeeTypeRules
