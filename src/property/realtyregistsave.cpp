#include "property/realtyregistsave.h"

#include "connection/lockedread.h"
#include "foundation/money.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlnames.h"
#include "property/customerchange.h"
#include "property/realtyarea.h"
#include "property/realtycode.h"
#include "property/realtyguard.h"
#include "property/txlog.h"

#include <QSet>
#include <QSqlQuery>
#include <QStringList>

namespace RealtyRegist {

namespace {

const QString areaColumn = QStringLiteral("计费面积");
const QString floorColumn = QStringLiteral("楼层");

QVariant fieldValue(const Assignments &fields, const QString &column, bool *present = nullptr)
{
    for (const auto &f : fields) {
        if (f.first == column) {
            if (present) *present = true;
            return f.second;
        }
    }
    if (present) *present = false;
    return QVariant();
}

// "`a`=?,`b`=?" and the values, the fields' own first, then the extra ones; an extra column
// replaces a field of the same name.
QString assignmentList(const Assignments &fields, const Assignments &extra, QVariantList *values)
{
    QSet<QString> overridden;
    for (const auto &e : extra)
        overridden.insert(e.first);
    QStringList sets;
    for (const auto &f : fields) {
        if (overridden.contains(f.first))
            continue;
        sets << sqlIdent(f.first) + QStringLiteral("=?");
        *values << f.second;
    }
    for (const auto &e : extra) {
        sets << sqlIdent(e.first) + QStringLiteral("=?");
        *values << e.second;
    }
    return sets.join(QLatin1Char(','));
}

// A reading typed into the table: a whole number under the one rule of typed whole numbers
// (wholeNumberFromText, as reading entry and the meter import read them). *ok false when the
// text is no whole number; an empty text reads 0.
qint64 readingValue(const QString &text, bool *ok)
{
    bool empty = false;
    const qint64 value = wholeNumberFromText(text, ok, &empty);
    if (empty)
        *ok = true;
    return value;
}

QString feeLabel(const MeterWrite &w)
{
    return w.feeName.isEmpty() ? w.kind : w.feeName;
}

// The titles of the cells of a meter row that hold text (blanks are none), but for the kind.
QStringList typedCells(const MeterRow &r)
{
    QStringList typed;
    const QPair<const QString *, const char *> cells[] = {{&r.location, "安装位置"}, {&r.group, "抄表分组"},
                                                          {&r.reading, "抄表数字"},  {&r.date, "起费日期"},
                                                          {&r.balance, "预存余额"}};
    for (const auto &c : cells)
        if (!c.first->trimmed().isEmpty())
            typed << QString::fromUtf8(c.second);
    return typed;
}

// Inside the transaction of an edit or delete, before anything is deleted, after the property's
// guard row was changed (as every business of the property and every save of its readings
// changes it, realtyguard.h: on one server they wait for each other there, on a cluster they
// cannot both commit): the property still has no business, checked with locking reads so that
// none can be committed until this save ends (the deletes would take its readings and, on
// delete, its fee and prepayment rows with them). Its `realty` row is locked; then an undeleted
// `money` row of the property and a reading other than the opening one are looked for, each
// with a locking read of its own by key (lockedread.h: only this property's rows are locked,
// not the first row of the next property, which another desk's save may hold). False
// (tx.fail saying what was found) when the property is gone or has business.
bool recheckNoBusiness(TxContext &tx, const QString &code)
{
    if (!tx.exec(QStringLiteral("SELECT `房产编号` FROM realty WHERE `房产编号`=? FOR UPDATE"), {code}))
        return false;
    if (!tx.query().next()) {
        tx.fail(QStringLiteral("房产编号“%1”在读取之后已被删除，请重新输入房产编号读取。本次没有保存。").arg(code));
        return false;
    }
    // Found through `money`'s index by property, locked by the table's key.
    LockedRead money;
    money.plainFrom = QStringLiteral("`money`");
    money.from = QStringLiteral("`money` FORCE INDEX (PRIMARY)");
    money.key = QStringList{QStringLiteral("`收取日期`"), QStringLiteral("`流水号`")};
    money.columns = QStringLiteral("`收取日期`, `流水号`, `业务类型`");
    money.where = QStringLiteral("`房产编号`=? AND `删除时间` IS NULL");
    money.values = {code};
    money.limit = 1;
    QList<QVariantList> rows;
    if (!lockedRead(tx, money, &rows))
        return false;
    if (!rows.isEmpty()) {
        tx.fail(QStringLiteral("房产%1在读取之后新增了%2的“%3”业务（流水号%4）。")
                    .arg(code, rows.first().at(0).toDate().toString(QStringLiteral("yyyy-MM-dd")), rows.first().at(2).toString())
                    .arg(rows.first().at(1).toInt())
                + businessMessage());
        return false;
    }
    LockedRead readings;
    readings.from = QStringLiteral("`meterbalance` FORCE INDEX (PRIMARY)");
    readings.key = QStringList{QStringLiteral("`房产编号`"), QStringLiteral("`仪表名称`"), QStringLiteral("`安装位置`"),
                               QStringLiteral("`抄表日期`")};
    readings.columns = QStringLiteral("`仪表名称`, `抄表日期`, `抄表方式`");
    readings.where = QStringLiteral("`房产编号`=? AND `抄表方式`<>'登记'");
    readings.values = {code};
    readings.limit = 1;
    if (!lockedRead(tx, readings, &rows))
        return false;
    if (!rows.isEmpty()) {
        tx.fail(QStringLiteral("房产%1在读取之后新增了%2的%3“%4”记录。")
                    .arg(code, rows.first().at(1).toDate().toString(QStringLiteral("yyyy-MM-dd")), rows.first().at(0).toString(),
                         rows.first().at(2).toString())
                + businessMessage());
        return false;
    }
    return true;
}

// How a meter is named in a message: its kind, and its location when it has one.
QString meterLabel(const QString &kind, const QString &location)
{
    return location.isEmpty() ? kind : kind + QStringLiteral("（") + location + QStringLiteral("）");
}

// A meter as loadMeters() shows it, in one text: group, 启用, 排序编号 and its latest opening
// reading with its date; NULL reads as empty.
QString meterState(const QVariant &group, const QVariant &enabled, const QVariant &sortKey, const QString &reading,
                   const QString &date)
{
    return QStringList{group.toString(), enabled.toString(), sortKey.toString(), reading, date}.join(QLatin1Char('|'));
}

// Inside the transaction of an edit, after the property's row is locked: its meters and their
// opening readings are still those the screen loaded. Both are read with locking reads by key
// (lockedread.h; the property's guard row keeps its other saves out), so that none can be
// changed or removed until this save ends; the edit deletes them all and writes back what the table shows, which would
// otherwise remove a meter another desk added since the look-up, or undo its change. False
// (tx.fail naming the meter) when they differ.
bool recheckMeters(TxContext &tx, const QString &code, const QList<MeterRow> &loaded)
{
    using Key = QPair<QString, QString>;   // kind, location
    QMap<Key, QString> shown;
    for (const MeterRow &r : loaded)
        shown.insert(Key(r.kind, r.location), meterState(r.group, r.enabled, r.sortKey, r.reading, r.date));

    LockedRead meters;
    meters.from = QStringLiteral("meter FORCE INDEX (PRIMARY)");
    meters.key = QStringList{QStringLiteral("`房产编号`"), QStringLiteral("`仪表名称`"), QStringLiteral("`安装位置`")};
    meters.columns = QStringLiteral("`仪表名称`, `安装位置`, `抄表分组`, `启用`, `排序编号`");
    meters.where = QStringLiteral("`房产编号`=?");
    meters.values = {code};
    QList<QVariantList> rows;
    if (!lockedRead(tx, meters, &rows))
        return false;
    struct Stored { QVariant group, enabled, sortKey; QDate date; qint64 reading = 0; };
    QMap<Key, Stored> stored;
    for (const QVariantList &row : qAsConst(rows))
        stored.insert(Key(row.at(0).toString(), row.at(1).toString()), Stored{row.at(2), row.at(3), row.at(4), QDate(), 0});
    LockedRead opening;
    opening.from = QStringLiteral("meterbalance FORCE INDEX (PRIMARY)");
    opening.key = QStringList{QStringLiteral("`房产编号`"), QStringLiteral("`仪表名称`"), QStringLiteral("`安装位置`"),
                              QStringLiteral("`抄表日期`")};
    opening.columns = QStringLiteral("`仪表名称`, `安装位置`, `抄表日期`, `表显数字`");
    opening.where = QStringLiteral("`房产编号`=? AND `抄表方式`='登记'");
    opening.values = {code};
    if (!lockedRead(tx, opening, &rows))
        return false;
    for (const QVariantList &row : qAsConst(rows)) {
        const auto it = stored.find(Key(row.at(0).toString(), row.at(1).toString()));
        const QDate date = row.at(2).toDate();
        if (it != stored.end() && (!it->date.isValid() || date > it->date)) {
            it->date = date;
            it->reading = row.at(3).toLongLong();
        }
    }

    auto refuse = [&](const Key &k, const QString &what) {
        tx.fail(QStringLiteral("房产%1的仪表“%2”在读取之后%3，请重新输入房产编号读取后再修改。本次没有保存。")
                    .arg(code, meterLabel(k.first, k.second), what));
        return false;
    };
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        if (!shown.contains(it.key()))
            return refuse(it.key(), QStringLiteral("由其他操作新增"));
        const Stored &s = it.value();
        const QString now = meterState(s.group, s.enabled, s.sortKey,
                                       s.date.isValid() ? QString::number(s.reading) : QString(),
                                       s.date.isValid() ? s.date.toString(QStringLiteral("yyyy-MM-dd")) : QString());
        if (now != shown.value(it.key()))
            return refuse(it.key(), QStringLiteral("已被修改"));
    }
    for (auto it = shown.constBegin(); it != shown.constEnd(); ++it)
        if (!stored.contains(it.key()))
            return refuse(it.key(), QStringLiteral("已被删除"));
    return true;
}

// Inside the edit's transaction: the property's row is still as the look-up read it, and stays
// so until the save ends (it is locked). False (tx.fail naming the property) when it is not.
bool recheckRealty(TxContext &tx, const QString &code, const ShownRows::Row &loaded)
{
    if (loaded.columns.isEmpty())
        return true;
    const QString changed = ShownRows::recheck(tx, QStringLiteral("realty"), loaded);
    if (tx.failed())
        return false;
    if (changed.isEmpty())
        return true;
    tx.fail(QStringLiteral("房产%1在读取之后已被其他用户修改或删除，请重新输入房产编号读取后再修改。本次没有保存。").arg(code));
    return false;
}

} // namespace

bool writesCustomer(const SaveInput &in)
{
    if (in.mode != Edit || !in.customerLoaded || !in.loadedCustomer.isEmpty())
        return true;
    for (const auto &f : in.customerFields)
        if (!f.second.isNull() && !f.second.toString().trimmed().isEmpty())
            return true;
    return false;
}

QString actionWord(int mode)
{
    switch (mode) {
    case Add: return QStringLiteral("增加");
    case Edit: return QStringLiteral("修改");
    case Delete: return QStringLiteral("删除");
    default: return QString();
    }
}

QString businessQuery()
{
    return QStringLiteral("SELECT EXISTS(SELECT 1 FROM money WHERE `房产编号`=? AND `删除时间` IS NULL) "
                          "OR EXISTS(SELECT 1 FROM meterbalance WHERE `房产编号`=? AND `抄表方式`<>'登记')");
}

QString businessMessage()
{
    return QStringLiteral("该房产编号已发生有收费或者抄表业务，不能修改！\t\n"
                          "若想修改客户信息，请用“客户信息变更”。若想修改房产面积、楼层、性质等信息，请用“内部管理/数据修改工具”");
}

QString duplicateMeterMessage()
{
    return QStringLiteral("同名仪表请用不同位置进行区分后，再行保存！");
}

QString areaValue(const QString &typed, bool *ok)
{
    const RealtyArea::Area area = RealtyArea::read(typed);
    if (area.fault == RealtyArea::Fault::None) {
        *ok = true;
        return area.value;
    }
    bool parsed = false;
    const Decimal d = decimalFromText(typed, &parsed);
    *ok = parsed && d.units > 0;
    return *ok ? d.rescaled(2).toString() : QString();
}

Check checkBeforeSave(const SaveInput &in)
{
    Check c;
    auto refuse = [&c](const QString &title, const QString &message, Focus focus) {
        c.ok = false;
        c.title = title;
        c.message = message;
        c.focus = focus;
        return c;
    };
    if (in.mode == Delete)
        return c;
    if (in.mode == Add && in.exists)
        return refuse(QStringLiteral("警告"), QStringLiteral("已经有此房产编号，不能增加保存！"), Focus::None);
    // An empty code is told as such before anything that follows from it (the floor); a pasted
    // line feed or tab would be stored with a new code and break every list that prints it.
    if (in.mode == Add) {
        RealtyCode::TypedCode typed{in.code, RealtyCode::codeFault(in.code)};
        if (typed.fault == RealtyCode::CodeFault::Empty && !in.codeText.trimmed().isEmpty())
            typed.fault = RealtyCode::CodeFault::PromptOnly;
        if (typed.fault != RealtyCode::CodeFault::None)
            return refuse(QStringLiteral("提示"), RealtyCode::codeFaultMessage(typed, QStringLiteral("，请改正后再试保存！")),
                          Focus::Code);
    }
    const QString typedArea = fieldValue(in.realtyFields, areaColumn).toString().trimmed();
    const RealtyArea::Fault areaFault = RealtyArea::read(typedArea).fault;
    if (areaFault != RealtyArea::Fault::None)
        return refuse(QStringLiteral("提示"), RealtyArea::formMessage(areaFault, typedArea), Focus::Area);
    bool hasFloor = false;
    const QVariant floor = fieldValue(in.realtyFields, floorColumn, &hasFloor);
    if (hasFloor && !RealtyCode::floorIsValid(floor.toInt()))
        return refuse(QStringLiteral("提示"), QStringLiteral("请输入楼层！楼层须大于0。"), Focus::Floor);
    if (!RealtyCode::satisfiesRule(in.code, in.rule, in.separator))
        return refuse(QStringLiteral("提示"), QStringLiteral("房产编号不符合规则，请改正后再试保存！"), Focus::Code);
    QString meterError;
    MeterFault fault = MeterFault::None;
    meterWrites(in.meters, in.meterFeeMap, &meterError, &fault);
    if (fault == MeterFault::NoKind && in.meterKinds.isEmpty())
        meterError += QLatin1Char('\n') + noMeterKindsText(in.type);
    if (!meterError.isEmpty())
        return refuse(QStringLiteral("提示"), meterError, Focus::Meters);
    return c;
}

QList<MeterWrite> meterWrites(const QList<MeterRow> &rows, const QMap<QString, QString> &meterFeeMap, QString *error,
                              MeterFault *fault)
{
    if (error)
        error->clear();
    if (fault)
        *fault = MeterFault::None;
    const auto refuse = [error, fault](MeterFault why, const QString &message) {
        if (error)
            *error = message;
        if (fault)
            *fault = why;
        return QList<MeterWrite>();
    };
    QList<MeterWrite> writes;
    for (int i = 0; i < rows.size(); ++i) {
        const MeterRow &r = rows.at(i);
        // A row with anything typed in it is written whole or refused: only a row left empty is
        // passed over.
        if (r.kind.trimmed().isEmpty()) {
            const QStringList typed = typedCells(r);
            if (typed.isEmpty())
                continue;
            return refuse(MeterFault::NoKind,
                          QStringLiteral("第%1行填写了%2，但没有选择仪表名称：请选择仪表名称，或清空这一行，然后再保存！")
                              .arg(i + 1)
                              .arg(typed.join(QStringLiteral("、"))));
        }
        // A reading that is no reading is refused, never taken as none: the row would be lost.
        bool readingOk = false;
        const qint64 reading = readingValue(r.reading, &readingOk);
        if (!readingOk)
            return refuse(MeterFault::Reading,
                          QStringLiteral("第%1行抄表数字不是有效的读数：“%2”").arg(i + 1).arg(r.reading.trimmed()));
        const QString dateText = r.date.trimmed();
        const QDate date = QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
        if (!dateText.isEmpty() && !date.isValid())
            return refuse(MeterFault::Date, QStringLiteral("第%1行起费日期“%2”不是有效的日期（如2026-02-01），请改正后再保存！")
                                                .arg(i + 1)
                                                .arg(dateText));
        // The opening reading is stored with its date; a meter without one is stored alone.
        if (!date.isValid() && reading > 0)
            return refuse(MeterFault::Date,
                          QStringLiteral("第%1行“%2”的抄表数字%3没有起费日期（期初读数的日期），请填写后再保存！")
                              .arg(i + 1)
                              .arg(meterLabel(r.kind, r.location.trimmed()))
                              .arg(reading));
        MeterWrite w;
        w.row = i;
        w.kind = r.kind;
        // Never filled cells are stored as empty texts, not NULL.
        w.location = r.location.isNull() ? QString(QLatin1String("")) : r.location;
        w.group = r.group.isNull() ? QString(QLatin1String("")) : r.group;
        w.reading = reading;
        w.date = date;
        w.feeName = meterFeeMap.value(r.kind);
        w.writeBalance = r.hasBalance;
        // An emptied cell writes 0; a typed text that is no amount is refused, not stored as 0.
        bool amountOk = true;
        QString why;
        w.balanceCents = r.hasBalance && !r.balance.trimmed().isEmpty() ? yuanTextToCents(r.balance, &amountOk, &why) : 0;
        if (!amountOk)
            return refuse(MeterFault::Balance, QStringLiteral("第%1行预存余额%2：“%3”").arg(i + 1).arg(why, r.balance.trimmed()));
        w.enabled = r.enabled;
        w.sortKey = r.sortKey;
        writes << w;
    }
    // One opening balance per fee: a typed amount wins over cells left empty; two typed amounts
    // of one fee are refused (both would be the same prepayment row).
    QMap<QString, int> typed;     // fee -> index in writes of the row with a typed amount
    QMap<QString, int> first;     // fee -> first row with a balance cell
    for (int i = 0; i < writes.size(); ++i) {
        const MeterWrite &w = writes.at(i);
        if (!w.writeBalance)
            continue;
        if (!first.contains(w.feeName))
            first.insert(w.feeName, i);
        if (rows.at(w.row).balance.trimmed().isEmpty())
            continue;
        if (typed.contains(w.feeName))
            return refuse(MeterFault::Balance,
                          QStringLiteral("“%1”的期初预存余额填在了多行，一种费用只能有一个期初预存，请只在一行填写！")
                              .arg(feeLabel(w)));
        typed.insert(w.feeName, i);
    }
    for (int i = 0; i < writes.size(); ++i) {
        MeterWrite &w = writes[i];
        if (w.writeBalance)
            w.writeBalance = typed.contains(w.feeName) ? typed.value(w.feeName) == i : first.value(w.feeName) == i;
    }
    return writes;
}

QString noMeterKindsText(const QString &type)
{
    return QStringLiteral("“%1”类房产没有可选的仪表名称：这里只列出按“仪表”计费、启用、费用性质为“常规”并且在收费标准管理中"
                          "有“%1”收费标准的费用的仪表名称（见费用类型管理、收费标准管理）。")
        .arg(type);
}

TxResult save(const SaveInput &in, const QSqlDatabase &db)
{
    QString meterError;
    const QList<MeterWrite> meters = in.mode == Delete ? QList<MeterWrite>() : meterWrites(in.meters, in.meterFeeMap, &meterError);
    if (!meterError.isEmpty()) {
        TxResult r;
        r.kind = SqlErrorKind::Other;
        r.message = meterError;
        return r;
    }
    const QString code = in.code;
    // The run goes on after an ordinary failure, and the rows that refer to a row that was not
    // written then fail as well (a meter without its property, a reading without its meter):
    // the first failure is the one at fault, and the one the runner reports.
    TransactionRunner runner(db);
    runner.setReadCommitted(true);
    return runner.runAgainOnConflict([&](TxContext &tx) {
        if (in.mode == Edit || in.mode == Delete) {
            // The property's guard row before every locking read (an edit or delete checks what
            // the property's other saves change).
            if (!tx.exec(RealtyGuard::touch(code)))
                return false;
            // Business done at another desk since the look-up forbids the change as well, and
            // none can be done until this save ends.
            if (!recheckNoBusiness(tx, code))
                return false;
            if (in.mode == Edit && !recheckMeters(tx, code, in.loadedMeters))
                return false;
            if (in.mode == Edit && in.customerLoaded && !CustomerChange::recheckCustomer(tx, code, in.loadedCustomer))
                return false;
            if (in.mode == Edit && !recheckRealty(tx, code, in.loadedRealty))
                return false;
            tx.exec(QStringLiteral("DELETE FROM meterbalance WHERE `房产编号`=?"), {code});
            tx.exec(QStringLiteral("DELETE FROM meter WHERE `房产编号`=?"), {code});
            tx.exec(QStringLiteral("DELETE FROM customer WHERE `房产编号`=?"), {code});
            if (in.mode == Delete) {
                tx.exec(QStringLiteral("DELETE FROM precharge WHERE `房产编号`=?"), {code});
                tx.exec(QStringLiteral("DELETE FROM realty WHERE `房产编号`=?"), {code});
            } else {
                // Exactly the opening balances the screen showed are replaced: a second opening
                // balance of a fee (the meter import may write one), later prepayments and the
                // balances of other fees stay. One changed or removed since the look-up refuses
                // the edit rather than being written back over.
                for (const MeterRow &row : in.meters) {
                    const StoredBalance &b = row.storedBalance;
                    if (!b.valid)
                        continue;
                    if (!tx.exec(QStringLiteral("DELETE FROM precharge WHERE `房产编号`=? AND `费用名称`=? AND `收取日期`=? "
                                                "AND `流水号`=? AND `余额`=?"),
                                 {code, b.fee, b.date, b.serial, b.cents}))
                        return false;
                    if (tx.query().numRowsAffected() != 1) {
                        tx.fail(QStringLiteral("房产%1“%2”的期初预存余额在读取之后已被修改或删除，请重新输入房产编号读取后再保存。"
                                               "本次没有保存。")
                                    .arg(code, b.fee.isEmpty() ? row.kind : b.fee));
                        return false;
                    }
                }
            }
        }
        if (tx.ended())
            return false;
        if (in.mode == Add || in.mode == Edit) {
            bool areaOk = false;
            const QString area = areaValue(fieldValue(in.realtyFields, areaColumn).toString(), &areaOk);
            Assignments extra{{areaColumn, area.isEmpty() ? QVariant(QStringLiteral("0")) : QVariant(area)},
                              {QStringLiteral("房产类型"), in.type},
                              {QStringLiteral("登记日期"), in.workDate}};
            QVariantList values;
            if (in.mode == Add) {
                extra << qMakePair(QStringLiteral("房产编号"), QVariant(code));
                const QString sets = assignmentList(in.realtyFields, extra, &values);
                tx.exec(QStringLiteral("INSERT INTO realty SET ") + sets, values);
            } else {
                const QString sets = assignmentList(in.realtyFields, extra, &values);
                values << code;
                tx.exec(QStringLiteral("UPDATE realty SET ") + sets + QStringLiteral(" WHERE `房产编号`=?"), values);
            }
            for (const MeterWrite &w : meters) {
                if (tx.ended())
                    return false;
                QVariantList mv{code, w.kind, w.location, w.group,
                                w.enabled.isValid() && !w.enabled.isNull() ? w.enabled : QVariant(QStringLiteral("Y")),
                                w.sortKey.isValid() ? w.sortKey : QVariant(QVariant::String)};
                if (!tx.exec(QStringLiteral("INSERT INTO meter (`房产编号`,`仪表名称`,`安装位置`,`抄表分组`,`启用`,`排序编号`) "
                                            "VALUES (?,?,?,?,?,?)"),
                             mv)
                    && sqlErrorKind(tx.query().lastError()) == SqlErrorKind::Duplicate) {
                    tx.fail(duplicateMeterMessage());
                    return false;
                }
                if (w.reading > 0 && w.date.isValid())
                    tx.exec(QStringLiteral("INSERT INTO meterbalance (`房产编号`,`仪表名称`,`安装位置`,`抄表日期`,`表显数字`,"
                                           "`抄表员工`,`抄表方式`,`收取日期`,`流水号`) VALUES (?,?,?,?,?,?,'登记',?,0)"),
                            {code, w.kind, w.location, w.date, w.reading, in.user, w.date});
                if (w.writeBalance)
                    tx.exec(QStringLiteral("INSERT INTO precharge (`房产编号`,`费用名称`,`收取日期`,`流水号`,`收取金额`,"
                                           "`扣费金额`,`余额`) VALUES (?,?,?,0,?,0,?)"),
                            {code, w.feeName, in.workDate, w.balanceCents, w.balanceCents});
            }
            if (tx.ended())
                return false;
            if (writesCustomer(in)) {
                QVariantList cv;
                const QString sets = assignmentList(in.customerFields, {{QStringLiteral("房产编号"), code}}, &cv);
                tx.exec(QStringLiteral("INSERT INTO customer SET ") + sets, cv);
            }
        }
        if (tx.ended())
            return false;
        writeLogInTransaction(tx, in.user, in.module, actionWord(in.mode) + code);
        return !tx.failed();
    }, TxMode::RunOn);
}

bool loadMeters(const QString &code, const QMap<QString, QString> &meterFeeMap, QList<MeterRow> *rows, QSqlError *error,
                const QSqlDatabase &db)
{
    rows->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const bool ok = q.prepare(QStringLiteral(
        "SELECT m.`仪表名称`, m.`安装位置`, m.`抄表分组`, b.`表显数字`, b.`抄表日期`, m.`启用`, m.`排序编号` "
        "FROM meter m LEFT JOIN meterbalance b ON b.`房产编号`=m.`房产编号` AND b.`仪表名称`=m.`仪表名称` "
        "AND b.`安装位置`=m.`安装位置` AND b.`抄表方式`='登记' AND b.`抄表日期`=("
        "SELECT MAX(x.`抄表日期`) FROM meterbalance x WHERE x.`房产编号`=m.`房产编号` AND x.`仪表名称`=m.`仪表名称` "
        "AND x.`安装位置`=m.`安装位置` AND x.`抄表方式`='登记') "
        "WHERE m.`房产编号`=? ORDER BY m.`仪表名称`, m.`安装位置`"));
    if (ok)
        q.addBindValue(code);
    if (!ok || !q.exec()) {
        if (error) *error = q.lastError();
        return false;
    }
    while (q.next()) {
        MeterRow r;
        r.kind = q.value(0).toString();
        r.location = q.value(1).toString();
        r.group = q.value(2).toString();
        r.reading = q.value(3).isNull() ? QString() : QString::number(q.value(3).toLongLong());
        r.date = q.value(4).isNull() ? QString() : q.value(4).toDate().toString(QStringLiteral("yyyy-MM-dd"));
        r.registered = true;
        r.enabled = q.value(5);
        r.sortKey = q.value(6);
        rows->prepend(r);   // shown in the reverse order of the query
    }
    // The opening balance of each kind's fee, in the first row of the kind.
    QSet<QString> placed;
    QSqlQuery b(db);
    b.setForwardOnly(true);
    if (!b.prepare(QStringLiteral("SELECT `余额`, `收取日期`, `流水号` FROM precharge WHERE `房产编号`=? AND `费用名称`=? AND `流水号`<=0 "
                                  "ORDER BY `收取日期`, `流水号` LIMIT 1"))) {
        if (error) *error = b.lastError();
        return false;
    }
    for (MeterRow &r : *rows) {
        if (placed.contains(r.kind))
            continue;
        placed.insert(r.kind);
        const QString fee = meterFeeMap.value(r.kind);
        if (fee.isEmpty())
            continue;   // the fee-less opening balance belongs to no meter
        b.bindValue(0, code);
        b.bindValue(1, fee);
        if (!b.exec()) {
            if (error) *error = b.lastError();
            return false;
        }
        if (b.next()) {
            r.hasBalance = true;
            r.balance = centsToYuanText(b.value(0).toLongLong(), false);
            r.storedBalance.valid = true;
            r.storedBalance.fee = fee;
            r.storedBalance.date = b.value(1).toDate();
            r.storedBalance.serial = b.value(2).toInt();
            r.storedBalance.cents = b.value(0).toLongLong();
        }
    }
    return true;
}

bool hasBusiness(const QString &code, QSqlError *error, const QSqlDatabase &db)
{
    QSqlQuery q(db);
    const bool ok = q.prepare(businessQuery());
    if (ok) {
        q.addBindValue(code);
        q.addBindValue(code);
    }
    if (!ok || !q.exec() || !q.next()) {
        if (error) *error = q.lastError();
        return true;
    }
    return q.value(0).toInt() != 0;
}

} // namespace RealtyRegist
