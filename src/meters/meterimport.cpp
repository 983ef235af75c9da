#include "meters/meterimport.h"

#include "connection/lockedread.h"
#include "foundation/logrow.h"
#include "foundation/money.h"
#include "connection/multirowinsert.h"
#include "connection/sqlerrortext.h"
#include "meters/meterrules.h"
#include "property/realtyguard.h"

#include <QSet>
#include <QVariant>
#include <QVector>

namespace MeterImport {

namespace {

const QString dateFormat = QStringLiteral("yyyy-MM-dd");

// An empty group or sort code is stored as NULL, as registration stores it.
QVariant nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(text);
}

int nativeCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code : 0;
}

// Rows written together as multi-row inserts.
constexpr int saveGroupRows = 1000;

// Writes one planned row by itself: its meter, then its opening reading, then its opening
// prepayment, each only when the one before went in. A failing statement gives the row its
// check text; a lost connection or a deadlock is no row's fault and gives none. False when
// something of the row failed.
bool writeRow(TxContext &tx, const RowPlan &plan, QString *check)
{
    if (!tx.exec(plan.meter)) {
        if (tx.ended())
            return false;
        const QSqlError e = tx.query().lastError();
        const int code = nativeCode(e);
        *check = code == 1062 ? duplicateMeterText() : code == 1452 ? missingKeyText() : sqlErrorText(e);
        return false;
    }
    if (plan.hasReading && !tx.exec(plan.reading)) {
        if (!tx.ended())
            *check = sqlErrorText(tx.query().lastError());
        return false;
    }
    if (plan.hasPrepay && !tx.exec(plan.prepay)) {
        if (tx.ended())
            return false;
        const QSqlError e = tx.query().lastError();
        *check = nativeCode(e) == 1062 ? duplicatePrepayText() : sqlErrorText(e);
        return false;
    }
    return true;
}

// A (房产编号, 费用名称) pair as the server compares it: without regard to letter case or
// trailing blanks.
QString prepayKey(const QString &code, const QString &fee)
{
    auto folded = [](QString text) {
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text.toCaseFolded();
    };
    return folded(code) + QChar(0) + folded(fee);
}

// The (房产编号, 费用名称) pairs among the group's opening prepayments that already have a
// prepayment row, read with a locking read after the properties' guard rows were changed, so
// that none can be added before COMMIT. False when the read failed (the run has its error).
// *held may also name pairs of other fees of the same properties.
bool heldPrepayments(TxContext &tx, const QList<Row> &rows, const QList<int> &index, const QVector<RowPlan> &plans,
                     const QMap<QString, QString> &meterFeeMap, QSet<QString> *held)
{
    QSet<QString> asked;
    QStringList codes, fees;
    for (int k = 0; k < plans.size(); ++k) {
        if (!plans.at(k).hasPrepay)
            continue;
        const Row &row = rows.at(index.at(k));
        const QString fee = meterFeeMap.value(row.meter);
        const QString key = prepayKey(row.code, fee);
        if (asked.contains(key))
            continue;
        asked.insert(key);
        codes << row.code;
        fees << fee;
    }
    if (codes.isEmpty())
        return true;
    // The properties' guard rows were changed first (save()): a prepayment of one of these
    // accounts saved meanwhile, on this server or another node of a cluster, is seen below or
    // cannot commit (realtyguard.h).
    // The prepayment rows of these properties in the imported meters' fees, found by the first
    // two columns of the key: the server plans a list of codes and a list of fees at once, where
    // a chain of ORs of (code, fee) pairs costs it time that grows with the square of their
    // number (and a list of pairs with bound values is compared row by row over the whole
    // table). A property's pairs of the other listed fees are read and locked too; the guard
    // rows hold the businesses of these properties anyway. Rows of other fees (a property's
    // prepayment without a fee) are left alone.
    // They are locked by key, nothing beside them (lockedread.h).
    codes.removeDuplicates();
    fees.removeDuplicates();
    QStringList marks, feeMarks;
    LockedRead read;
    read.from = QStringLiteral("`precharge` FORCE INDEX (PRIMARY)");
    read.key = QStringList{QStringLiteral("`房产编号`"), QStringLiteral("`费用名称`"), QStringLiteral("`收取日期`"),
                           QStringLiteral("`流水号`")};
    read.columns = QStringLiteral("`房产编号`, `费用名称`");
    for (const QString &code : qAsConst(codes)) {
        marks << QStringLiteral("?");
        read.values << code;
    }
    for (const QString &fee : qAsConst(fees)) {
        feeMarks << QStringLiteral("?");
        read.values << fee;
    }
    read.where = QStringLiteral("`房产编号` IN (%1) AND `费用名称` IN (%2)")
                     .arg(marks.join(QStringLiteral(", ")), feeMarks.join(QStringLiteral(", ")));
    read.share = true;
    QList<QVariantList> found;
    if (!lockedRead(tx, read, &found))
        return false;
    for (const QVariantList &row : qAsConst(found))
        held->insert(prepayKey(row.at(0).toString(), row.at(1).toString()));
    return true;
}

} // namespace

QStringList templateTitles()
{
    return {QStringLiteral("房产编号*"), QStringLiteral("仪表名称*"), QStringLiteral("安装位置*"),
            QStringLiteral("抄表分组"),  QStringLiteral("抄表数字"),  QStringLiteral("预存余额"),
            QStringLiteral("排序编号"),  QStringLiteral("数据检查")};
}

QString positionToolTip()
{
    return QStringLiteral("安装位置可以空，但“仪表名称+安装位置”不能重");
}

QString helpText()
{
    return QStringLiteral(" 说明：1、读取第一个工作簿，表格第一行为标题栏；2、*为重要数据，要求精准；"
                          "3、抄表分组一般空，目的区分住（宅）、储（藏室）、充（电桩）；"
                          "4、排序编号控制抄表时的顺序（一般为空，抄表时按房号排序）；5、数据检查为系统保留使用；"
                          "5、右击表格可复制、粘贴。");
}

QString columnsProblem(int columnCount)
{
    if (columnCount >= ColumnCount)
        return QString();
    return QStringLiteral("表格只有%1列，少于模板的%2列（%3），不能保存。请按模板的列顺序准备数据。")
        .arg(columnCount)
        .arg(int(ColumnCount))
        .arg(templateTitles().join(QStringLiteral("、")));
}

Row rowFromTexts(const QStringList &cells)
{
    const auto at = [&](int i) { return i < cells.size() ? cells.at(i) : QString(); };
    // A code typed in full-width forms names the property registered in ASCII (RealtyCode::typedCode).
    return Row{halfWidthText(at(ColCode)), at(ColMeter), at(ColPosition), at(ColGroup), at(ColReading), at(ColPrepay),
               at(ColSortCode)};
}

QDate openingDate(const QDate &workDate)
{
    return workDate.addMonths(-1);
}

QString skippedText() { return QStringLiteral("房产编号空，无效行，自动路过。"); }
QString duplicateMeterText() { return QStringLiteral("仪表重复（要求仪表名称 + 安装位置不能相重）。"); }
QString missingKeyText() { return QStringLiteral("房号或表名不存在"); }
QString duplicatePrepayText() { return QStringLiteral("该费用已有预存，不能重复。"); }

namespace {

// planRow with the opening date as the statements bind it: the same for every row of an import,
// so save() makes its text once.
RowPlan planRowOn(const Row &row, const QMap<QString, QString> &meterFeeMap, const QString &day)
{
    RowPlan plan;
    if (row.code.isEmpty()) {
        plan.skip = true;
        plan.check = skippedText();
        return plan;
    }
    plan.meter = SqlStatement(QStringLiteral("INSERT INTO `meter` (`房产编号`, `仪表名称`, `安装位置`, `抄表分组`, `排序编号`)"
                                             " VALUES (?, ?, ?, ?, ?)"),
                              {row.code, MeterRules::notNull(row.meter), MeterRules::notNull(row.position),
                               nullIfEmpty(row.group), nullIfEmpty(row.sortCode)});

    QStringList faults;
    qint64 reading = 0;
    if (MeterRules::parseReading(row.reading, &reading) == MeterRules::ReadingInput::Invalid)
        faults << QStringLiteral("抄表数字“%1”不是整数").arg(row.reading.trimmed());
    qint64 cents = 0;
    if (!row.prepay.trimmed().isEmpty()) {
        bool ok = false;
        QString why;
        cents = yuanTextToCents(row.prepay, &ok, &why);
        if (!ok)
            faults << QStringLiteral("预存余额“%1”%2").arg(row.prepay.trimmed(), why);
    }
    if (cents != 0 && !meterFeeMap.contains(row.meter))
        faults << QStringLiteral("仪表“%1”没有启用的仪表计费项目，预存余额无处可记").arg(row.meter);
    if (!faults.isEmpty()) {
        plan.check = faults.join(QStringLiteral("；")) + QStringLiteral("。");
        return plan;
    }
    if (reading != 0) {
        plan.hasReading = true;
        plan.reading = SqlStatement(
            QStringLiteral("INSERT INTO `meterbalance` (`房产编号`, `仪表名称`, `安装位置`, `抄表日期`, `表显数字`,"
                           " `抄表方式`, `收取日期`) VALUES (?, ?, ?, ?, ?, '登记', ?)"),
            {row.code, MeterRules::notNull(row.meter), MeterRules::notNull(row.position), day, reading, day});
    }
    if (cents != 0) {
        plan.hasPrepay = true;
        plan.prepay = SqlStatement(
            QStringLiteral("INSERT INTO `precharge` (`房产编号`, `费用名称`, `收取日期`, `流水号`, `收取金额`, `扣费金额`, `余额`)"
                           " VALUES (?, ?, ?, 0, ?, 0, ?)"),
            {row.code, meterFeeMap.value(row.meter), day, cents, cents});
    }
    return plan;
}

} // namespace

RowPlan planRow(const Row &row, const QMap<QString, QString> &meterFeeMap, const QDate &opening)
{
    return planRowOn(row, meterFeeMap, opening.toString(dateFormat));
}

Result save(const QSqlDatabase &db, const QList<Row> &rows, const QMap<QString, QString> &meterFeeMap,
            const QDate &workDate, const QString &user, const QString &module)
{
    Result result;
    const QString openingDay = openingDate(workDate).toString(dateFormat);
    result.checks.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i)
        result.checks << QString();

    // Rows go to the server in groups, each table's rows of a group as multi-row inserts. A
    // group that fails is undone to its savepoint and written again row by row, which gives
    // every row of it the check text a row-by-row save gives.
    // The guard rows of every property the import adds meters to, all at once and in code
    // order (as every save that takes several takes them), before anything is read or written:
    // the property's other saves (its registration's edit, which counts its meters, a
    // prepayment of its accounts, the reading book) run before or after the import, also on a
    // cluster (realtyguard.h).
    QStringList codes;
    for (const Row &row : rows)
        if (!row.code.isEmpty())
            codes << row.code;
    const SqlStatementList guards = RealtyGuard::touchAll(codes);

    // A deadlock or a cluster conflict runs the import again whole, its checks redone.
    TransactionRunner runner(db);
    runner.setReadCommitted(true);
    result.tx = runner.runAgainOnConflict(
        [&](TxContext &tx) {
            // Nothing of an earlier run that lost a conflict is kept.
            result.rowErrors = false;
            for (QString &check : result.checks)
                check.clear();
            for (const SqlStatement &guard : guards)
                if (!tx.exec(guard))
                    return false;
            for (int first = 0; first < rows.size() && !tx.ended(); first += saveGroupRows) {
                QList<int> index;
                QVector<RowPlan> plans;
                plans.reserve(qMin(rows.size() - first, saveGroupRows));
                for (int i = first; i < qMin(rows.size(), first + saveGroupRows); ++i) {
                    RowPlan plan = planRowOn(rows.at(i), meterFeeMap, openingDay);
                    if (plan.skip) {
                        result.checks[i] = plan.check;
                        continue;
                    }
                    if (!plan.check.isEmpty()) {
                        result.checks[i] = plan.check;
                        result.rowErrors = true;
                        tx.fail(QStringLiteral("数据有错误，不能保存。请看数据检查列错误内容"));
                        continue;
                    }
                    index << i;
                    plans.append(std::move(plan));
                }
                if (plans.isEmpty())
                    continue;
                // A property holds one prepayment balance per fee (the desk reads its latest row):
                // an opening prepayment for a fee the property already holds a prepayment of, on
                // any date, is refused. Its other rows are still written, for their own checks.
                QSet<QString> held;
                if (!heldPrepayments(tx, rows, index, plans, meterFeeMap, &held))
                    break;
                QList<int> prepayHeld;   // positions in plans
                for (int k = 0; k < plans.size(); ++k) {
                    const Row &row = rows.at(index.at(k));
                    if (plans.at(k).hasPrepay && held.contains(prepayKey(row.code, meterFeeMap.value(row.meter)))) {
                        plans[k].hasPrepay = false;
                        prepayHeld << k;
                    }
                }
                // The group's statements: its meters, then its readings, then its prepayments.
                SqlStatementList group;
                group.reserve(3 * plans.size());
                QList<int> readingOf, prepayOf;   // the plan of each reading and prepayment
                for (const RowPlan &plan : qAsConst(plans))
                    group << plan.meter;
                for (int k = 0; k < plans.size(); ++k) {
                    if (plans.at(k).hasReading) {
                        group << plans.at(k).reading;
                        readingOf << k;
                    }
                }
                for (int k = 0; k < plans.size(); ++k) {
                    if (plans.at(k).hasPrepay) {
                        group << plans.at(k).prepay;
                        prepayOf << k;
                    }
                }
                MultiRowInsert::Oversized oversized;
                const MultiRowInsert::GroupResult written
                    = MultiRowInsert::writeGroup(tx, group, QStringLiteral("meter_import_group"), &oversized);
                if (written == MultiRowInsert::GroupResult::Failed)
                    break;
                if (written == MultiRowInsert::GroupResult::TooLarge) {
                    // sent, the row would end the connection: named, and the import stops there
                    const int i = oversized.statement, m = plans.size(), r = readingOf.size();
                    const int k = i < m ? i : i < m + r ? readingOf.value(i - m) : prepayOf.value(i - m - r);
                    result.checks[index.at(k)] = QStringLiteral("“%1”的内容太长（%2 字节），超过了数据库服务器一次能接收的 %3 字节。")
                                                     .arg(oversized.column)
                                                     .arg(oversized.bytes)
                                                     .arg(oversized.limit);
                    result.rowErrors = true;
                    tx.fail(QStringLiteral("数据有错误，不能保存。请看数据检查列错误内容"));
                    break;
                }
                if (written == MultiRowInsert::GroupResult::Undone) {
                    for (int k = 0; k < plans.size() && !tx.ended(); ++k) {
                        if (!writeRow(tx, plans.at(k), &result.checks[index.at(k)])
                            && !result.checks.at(index.at(k)).isEmpty())
                            result.rowErrors = true;
                    }
                }
                // A row whose meter or reading failed keeps that text, as a row written by itself.
                for (int k : qAsConst(prepayHeld)) {
                    if (!result.checks.at(index.at(k)).isEmpty())
                        continue;
                    result.checks[index.at(k)] = duplicatePrepayText();
                    result.rowErrors = true;
                    tx.fail(QStringLiteral("数据有错误，不能保存。请看数据检查列错误内容"));
                }
            }
            // A second import in the same second writes the same text: LogRow numbers it.
            if (!tx.ended())
                LogRow::write(tx, QString(), user, module, QStringLiteral("批量导入仪表信息"));
            return true;
        },
        TxMode::RunOn);
    result.ok = result.tx.ok;
    return result;
}

} // namespace MeterImport
