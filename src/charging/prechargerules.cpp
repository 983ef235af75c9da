/*
 * Holds the row logic of the prepayment item table and the save of a prepayment. Adjacent meter
 * rows with the same meterName form a group, and the group's first row carries the account: paid,
 * opening and balance. tick propagates check marks through groups and to the fee rows tied to the
 * electric row. groupDue and groupBalance derive balances, and sumAllCharged and assignCharge
 * spread the received money. PreChargeSave::plan turns the ticked rows into fee periods, meter
 * marks and accounts, or refuses them. save then runs recheck and write inside one BusinessWriter
 * transaction, and they share a Checked that recheck fills and write relies on.
 */
#include "charging/prechargerules.h"

#include <QMap>
#include <QSqlQuery>
#include <QVariant>

#include "charging/feecalc.h"
#include "charging/feesaveplan.h"
#include "foundation/dbtools.h"
#include "connection/sqlnames.h"
#include "connection/lockedread.h"
#include "property/chargerecheck.h"
#include "property/realtyguard.h"

namespace PreCharge {

namespace {
// A row counts as the electric row when any of its cells starts with this text.
const QString electricPrefix = QStringLiteral("电表");
constexpr qint64 fillMoreFrom = 50000;   // 500 yuan
constexpr qint64 fillMore = 10000;       // 100 yuan
} // namespace

// Returns the text before the first '#'. For example, "水费#A" gives "水费", and a name without '#' is
// returned whole.
QString Row::feeName() const
{
    return name.section(QLatin1Char('#'), 0, 0);
}

QString Row::group() const
{
    // never a null text: it is bound, and NULL would match no group
    const QString group = name.section(QLatin1Char('#'), 1, 1);
    // A name without a second section gives "", so the value bound in markedReadings is an empty
    // text.
    return group.isNull() ? QStringLiteral("") : group;
}

// Scans column by column, and each column from top to bottom. A match in an earlier column
// therefore wins over a higher row in a later column. Returns −1 when no cell matches.
int electricRow(int rowCount, int columnCount, const std::function<QString(int, int)> &text)
{
    for (int c = 0; c < columnCount; ++c)
        for (int r = 0; r < rowCount; ++r)
            if (text(r, c).startsWith(electricPrefix))
                return r;
    return -1;
}

// Walks up through consecutive rows with an equal meterName. Rows with an empty meterName chain
// together in the same way.
int groupFirst(const QList<Row> &rows, int row)
{
    int first = row;
    while (first > 0 && rows.at(first - 1).meterName == rows.at(row).meterName)
        --first;
    return first;
}

bool isGroupFirst(const QList<Row> &rows, int row)
{
    return row == 0 || rows.at(row - 1).meterName != rows.at(row).meterName;
}

// Returns the rows whose mark changed, and always includes the clicked row so the caller redraws
// it. Toggling a group's first row sets every row with that meterName, not only the adjacent ones.
// Ticking a lower row also ticks the rows above it up to the group's first row, while unticking a
// lower row changes only that row. For example, with electric = 3, ticking row 3 also ticks every
// non-meter row among rows 0 to 2.
QList<int> tick(QList<Row> &rows, int row, bool checked, int electric)
{
    QList<int> changed;
    auto set = [&](int r, bool state) {
        if (rows[r].checked != state) {
            rows[r].checked = state;
            changed << r;
        }
    };
    set(row, checked);
    if (!changed.contains(row))
        changed << row;
    const Row &current = rows.at(row);
    if (current.isMeter() && !current.meterName.isEmpty()) {
        const int first = groupFirst(rows, row);
        if (row == first) {
            for (int r = 0; r < rows.size(); ++r)
                if (rows.at(r).meterName == current.meterName)
                    set(r, checked);
        } else if (checked) {
            for (int r = row - 1; r >= first; --r)
                set(r, true);
        }
    }
    if (electric >= 0 && electric < rows.size()) {
        // The tie uses the electric row's state after the group step, because that step may have
        // changed it.
        const bool tied = row == electric
                          || (row > electric && rows.at(row).meterName == rows.at(electric).meterName);
        if (tied)
            for (int r = 0; r < electric; ++r)
                if (!rows.at(r).isMeter())
                    set(r, rows.at(electric).checked);
    }
    return changed;
}

// The price drops to zero only when the quantity is exactly one whole unit, an electric row
// exists, and its usage is below baseUsage. For example, with baseUsage 30 and usage "25.5", the
// scale is 1, and 255 < 300 sets the price to 0.
Amount feeRowAmount(const Row &row, const Decimal &billedArea, bool hasElectricRow,
                    const QString &electricUsage, int baseUsage)
{
    const Decimal quantity = FeeCalc::decimalFromCell(row.quantity);
    Decimal price = FeeCalc::priceFromText(row.price);
    bool one = false;
    // wholeUnits clears the flag for a fractional quantity, so one stays true only for a whole
    // quantity of exactly 1.
    if (FeeCalc::wholeUnits(quantity, &one) != 1)
        one = false;
    if (one && hasElectricRow) {
        const Decimal usage = FeeCalc::decimalFromCell(electricUsage);
        const Decimal base{baseUsage, 0};
        // usage < base, compared exactly at the larger scale
        const int scale = qMax(usage.scale, 0);
        if (usage.rescaled(scale).units < base.rescaled(scale).units)
            price = Decimal{0, 0};
    }
    const FeeCalc::RowAmount a = FeeCalc::rowAmount(
        quantity, price, FeeCalc::methodFactor(row.method, billedArea), row.decimals);
    return Amount{a.cents, a.text, a.overflow};
}

// Compares scaled units against 2 raised to the same scale. For example, "1.50" gives 150 < 200,
// which is false, and "2.0" gives 20 ≥ 20, which is true.
bool paidEditable(const QString &quantity)
{
    // a quantity of two periods or more; what is below counts as one period or none
    const Decimal q = FeeCalc::decimalFromCell(quantity);
    qint64 two = 2;
    for (int i = 0; i < q.scale; ++i)
        two *= 10;
    return q.units >= two;
}

// The first row's subtotal always counts, even when that row is unticked; the lower rows of the
// group count only when ticked. For example, first 300, ticked 200 and unticked 100 give 500.
qint64 groupDue(const QList<Row> &rows, int first)
{
    qint64 due = rows.at(first).subtotalCents;
    for (int r = first + 1; r < rows.size() && rows.at(r).meterName == rows.at(first).meterName; ++r)
        if (rows.at(r).checked)
            due += rows.at(r).subtotalCents;
    return due;
}

// Rows with an empty meterName are left unchanged. An unticked group's first row loses its paid
// amount and its balance, so they are neither shown nor saved.
void groupBalance(QList<Row> &rows, int first)
{
    Row &row = rows[first];
    if (row.meterName.isEmpty())
        return;
    if (row.checked) {
        // For example, paid 1000, opening 200 and due 500 give a balance of 700.
        row.balanceCents = row.paidCents + row.openingCents - groupDue(rows, first);
        row.balanceShown = true;
    } else {
        row.paidCents = 0;
        row.paidShown = false;
        row.balanceCents = 0;
        row.balanceShown = false;
    }
}

qint64 sumFee(const QList<Row> &rows)
{
    qint64 sum = 0;
    for (const Row &r : rows)
        if (r.checked)
            sum += r.subtotalCents;
    return sum;
}

// Only ticked rows that are not spanned count, which matches what plan credits.
qint64 paidTotal(const QList<Row> &rows)
{
    qint64 sum = 0;
    for (const Row &r : rows)
        if (r.checked && !r.spanned)
            sum += r.paidCents;
    return sum;
}

// When unlocked, both sums become the rows' paid total. When locked and the rows do not add up,
// the difference goes to the first ticked, non-spanned row at or below the electric row other than
// the edited row. For example, locked 1000 against rows totalling 800 adds 200 to that row. With
// no electric row, no row takes the difference.
LockOutcome sumAllCharged(QList<Row> &rows, int row, int electric, qint64 sumMoney, bool locked)
{
    LockOutcome out;
    const qint64 total = paidTotal(rows);
    const qint64 rest = sumMoney - total;
    out.sumMoney = sumMoney;
    if (locked) {
        if (rest == 0) {
            out.writeMoney = total;
            return out;
        }
        if (electric >= 0) {
            for (int j = electric; j < rows.size(); ++j) {
                Row &r = rows[j];
                if (!r.checked || r.spanned || j == row)
                    continue;
                r.paidCents += rest;
                r.paidShown = true;
                if (!r.meterName.isEmpty())
                    groupBalance(rows, j);
                break;
            }
        }
        // Taken by a row, or by none: either way the locked amount stays what the cashier
        // locked; rows that do not add up to it are refused at the save.
        out.writeMoney = sumMoney;
        return out;
    }
    out.sumMoney = total;
    out.writeMoney = total;
    return out;
}

// rest begins as chargeMoney minus what the ticked rows above the electric row have paid. Meter
// rows are walked from the bottom up, so the electric row's group, which starts at the electric
// row, is reached last and gets whatever rest remains.
void assignCharge(QList<Row> &rows, int electric, qint64 chargeMoney)
{
    qint64 rest = chargeMoney;
    for (int r = 0; r < electric && r < rows.size(); ++r)
        if (rows.at(r).checked)
            rest -= rows.at(r).paidCents;
    qint64 electricBalance = 0;
    QString electricMeter;
    if (electric >= 0 && electric < rows.size()) {
        // The electric row's earlier payment is cleared so that it is not counted again; its
        // balance is kept for the top-up test below.
        rows[electric].paidCents = 0;
        rows[electric].paidShown = false;
        electricBalance = rows.at(electric).balanceCents;
        electricMeter = rows.at(electric).meterName;
    }
    for (int r = rows.size() - 1; r >= qMax(electric, 0); --r) {
        Row &row = rows[r];
        if (!row.checked || row.spanned || !row.isMeter() || row.meterName.isEmpty())
            continue;
        if (electric >= 0 && row.meterName == electricMeter) {
            // rest is not reduced here, so each payable row of the electric group is set to the
            // same remainder.
            row.paidCents = rest;
            row.paidShown = true;
            groupBalance(rows, r);
            continue;
        }
        qint64 pay = row.paidCents;
        const qint64 balance = row.balanceCents;
        if (pay == 0 && balance < 0) {
            pay = -balance;
            // A negative balance is paid off, plus 100 yuan more when the money left covers at
            // least 500 yuan. For example, balance −12000, rest 80000 and electric balance 0 give
            // 68000 ≥ 50000, so the payment is 22000 cents.
            if (balance + rest + electricBalance >= fillMoreFrom)
                pay = -balance + fillMore;
            row.paidCents = pay;
            row.paidShown = true;
            groupBalance(rows, r);
        }
        // A row already paid keeps its amount, and that amount still reduces rest.
        rest -= pay;
    }
}

// For a meter change, the text is "更换-" followed by the end reading. Otherwise the start is end
// minus usage, computed at the larger scale. For example, end 1250 and usage 150 give "1100-1250".
QString rangeText(bool meterChanged, const Decimal &endReading, const Decimal &usage)
{
    const QString end = endReading.rescaled(0).toString();
    if (meterChanged)
        return QStringLiteral("更换-") + end;
    const int scale = qMax(endReading.scale, usage.scale);
    const Decimal from{endReading.rescaled(scale).units - usage.rescaled(scale).units, scale};
    return from.rescaled(0).toString() + QLatin1Char('-') + end;
}

QString readingRemark(const QDate &earliest, const QDate &latest, int meterMonthDay)
{
    // Both dates are moved back by meterMonthDay days before they are formatted.
    if (!earliest.isValid() || !latest.isValid())
        return QString();
    return periodText(earliest.addDays(-meterMonthDay), latest.addDays(-meterMonthDay));
}

QDate periodEnd(const QDate &start, int n, const QString &unit)
{
    if (!start.isValid())
        return QDate();
    if (unit == QStringLiteral("日"))
        return start.addDays(n);
    if (unit == QStringLiteral("年"))
        return start.addYears(n);
    return start.addMonths(n);
}

QDate periodStartBefore(const QDate &next, int n, const QString &unit)
{
    // Negating n steps backward by the same unit.
    return periodEnd(next, -n, unit);
}

} // namespace PreCharge

namespace PreChargeSave {

using PreCharge::Row;

namespace {

QString yuan(qint64 cents)
{
    return centsToYuanText(cents, false);
}

} // namespace

// Each ticked row adds one printed line, plus one more when surcharges print separately. Non-meter
// rows add fee periods, and meter rows add marks and, on a group's first row, an account. A ticked
// lower meter row whose first row is unticked is refused. The received amount must equal the
// credited sum.
Plan plan(const QList<Row> &rows, const Business &business, const FeeSave::Loaded &loaded)
{
    Plan p;
    // A refused plan is returned with ok false, but it still carries the items gathered before the
    // refusal.
    auto refuse = [&p](const QString &message) {
        p.ok = false;
        p.message = message;
        return p;
    };
    qint64 credited = 0;
    int itemRows = 0;
    // Keyed by the full row name, so two rate versions of the same fee collide here.
    QMap<QString, int> chargedFees;
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        if (!row.checked)
            continue;
        ++itemRows;
        if (business.separateSurcharges && row.surchargeCents != 0)
            ++itemRows;
        if (!row.isMeter()) {
            credited += row.paidCents;
            bool whole = false;
            const int n = FeeCalc::wholeUnits(FeeCalc::decimalFromCell(row.quantity), &whole);
            if (!whole)
                return refuse(QStringLiteral("“%1”的数量%2不是整数，预存捆绑的费用只能按整期收取。")
                                  .arg(row.name, row.quantity));
            // A zero-quantity row has already added its paid amount to credited, but it creates no
            // fee item.
            if (n == 0)
                continue;
            if (!row.start.isValid())
                return refuse(QStringLiteral("“%1”的起始日期无效。").arg(row.name));
            if (chargedFees.contains(row.name))
                return refuse(QStringLiteral("“%1”有两个费率版本都填了数量，同一期间不能收取两次；"
                                             "请把其中一行的数量改为0。").arg(row.name));
            chargedFees.insert(row.name, i);
            FeeItem fee;
            fee.name = row.name;
            fee.feeCents = row.feeCents;
            fee.paidCents = row.paidCents;
            fee.quantity = n;
            fee.end = PreCharge::periodEnd(row.start, n, row.unit);
            fee.loaded = loaded.charges.value(row.name);
            p.fees << fee;
            continue;
        }
        // A meter row without a meterName is skipped whole, including its paid amount.
        if (row.meterName.isEmpty())
            continue;
        if (row.earliest.isValid() && row.latest.isValid()) {
            MeterMark mark;
            mark.meterName = row.meterName;
            mark.group = row.group();
            mark.rate = row.price;
            mark.earliest = row.earliest;
            mark.latest = row.latest;
            mark.dueCents = row.subtotalCents;
            p.marks << mark;
        }
        const int first = PreCharge::groupFirst(rows, i);
        // A lower group row adds only its mark; its paid amount is neither credited nor given an
        // account.
        if (first != i)
            continue;
        credited += row.paidCents;
        Account account;
        account.feeName = row.feeName();
        account.openingCents = row.openingCents;
        account.paidCents = row.paidCents;
        account.deductedCents = PreCharge::groupDue(rows, i);
        p.deductedCents += account.deductedCents;
        p.accounts << account;
    }
    // a ticked lower row whose group's first row is not ticked would mark readings unpaid for
    for (int i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        if (row.checked && row.isMeter() && !row.meterName.isEmpty()
            && !rows.at(PreCharge::groupFirst(rows, i)).checked)
            return refuse(QStringLiteral("“%1”所在的仪表组首行没有选中。").arg(row.name));
    }
    if (itemRows > FeeSave::itemLimit)
        return refuse(QStringLiteral("选中的项目（含附加费行）共%1行，一张收据最多打印%2行，请分次收取。")
                          .arg(itemRows).arg(FeeSave::itemLimit));
    // The locked case is tested first so that its message names both remedies; any other mismatch
    // gets the generic message.
    if (credited != business.receivedCents && business.receivedLocked)
        return refuse(QStringLiteral("收取金额已锁定为%1元，但各行收款合计%2元，没有可以承接差额的行。"
                                     "请把各行的收款改为合计%1元，或者取消“锁定收取金额”后把收取金额改为%2元，再保存。")
                          .arg(yuan(business.receivedCents), yuan(credited)));
    if (credited != business.receivedCents)
        return refuse(QStringLiteral("收取金额%1元与各行收款合计%2元不一致，请核对各行的收款后再保存。")
                          .arg(yuan(business.receivedCents), yuan(credited)));
    if (!FeeCalc::fitsMoneyColumn(business.receivedCents))
        return refuse(QStringLiteral("金额过大，无法保存。"));
    p.ok = true;
    return p;
}

QString logText(const QString &realtyCode, const DrawnNumber &number, qint64 receivedCents,
                qint64 deductedCents)
{
    return QStringLiteral("预存") + realtyCode + QStringLiteral(",№") + number.logText()
           + QStringLiteral(",收取") + yuan(receivedCents) + QStringLiteral("元,扣费")
           + yuan(deductedCents) + QStringLiteral("元");
}

namespace {

// The open readings a meter mark deducts, read with a locking read by key (lockedread.h):
// `meterbalance` joined to its meters (for the group), the mark's condition, and per reading
// what it comes to in cents (NULL without an amount), its 安装位置 and its 抄表日期.
LockedRead markedReadings(const MeterMark &mark, const Business &business)
{
    // Without a grouping column, "? = ''" is true only for a mark with an empty group, and then no
    // group filter applies.
    const QString column = business.meterColumn.isEmpty() ? QString() : sqlIdent(business.meterColumn);
    const QString groupCondition = column.isEmpty() ? QStringLiteral("? = ''")
                                                    : QStringLiteral("IFNULL(m.%1, '') = ?").arg(column);
    LockedRead r;
    r.from = QStringLiteral("`meterbalance` b FORCE INDEX (PRIMARY) LEFT JOIN `meter` m ON (b.`房产编号` = m.`房产编号` "
                            "AND b.`仪表名称` = m.`仪表名称` AND b.`安装位置` = m.`安装位置`)");
    r.key = QStringList{QStringLiteral("b.`房产编号`"), QStringLiteral("b.`仪表名称`"), QStringLiteral("b.`安装位置`"),
                        QStringLiteral("b.`抄表日期`")};
    r.columns = QStringLiteral("b.`费用金额` + IFNULL(b.`附加金额`, 0), b.`安装位置`, b.`抄表日期`");
    r.where = QStringLiteral("b.`收取日期` IS NULL AND b.`仪表名称` = ? AND %1 AND b.`房产编号` = ? "
                             "AND b.`费率` <=> ? AND b.`抄表日期` BETWEEN ? AND ?").arg(groupCondition);
    // These values follow the order of the ? placeholders in where: meter, group, property, rate,
    // then the two dates.
    r.values = QVariantList{mark.meterName, mark.group, business.realtyCode,
                            mark.rate.isEmpty() ? QVariant() : QVariant(mark.rate),
                            mark.earliest.toString(QStringLiteral("yyyy-MM-dd")),
                            mark.latest.toString(QStringLiteral("yyyy-MM-dd"))};
    return r;
}

} // namespace

// The order matters: the property guard, then the fee guard rows, then the locking reads of
// readings and accounts. Any failure returns false and leaves checked partly filled.
bool recheck(TxContext &tx, const Plan &plan, const Business &business, const DrawnNumber &number, Checked *checked)
{
    *checked = Checked();
    const QString date = number.date.toString(QStringLiteral("yyyy-MM-dd"));
    // The property's guard row first: the account chain, the fee periods and the readings below
    // are checked against what no other save of the property can change meanwhile, on one server
    // or on a cluster (realtyguard.h).
    if (!tx.exec(RealtyGuard::touch(business.realtyCode)))
        return false;
    // Then the guard rows of the fees paid or prepaid, and they are still fee types (held until
    // the save ends): every guard row before the locking reads.
    QStringList feeNames;
    for (const FeeItem &fee : plan.fees)
        feeNames << fee.name;
    for (const Account &account : plan.accounts)
        feeNames << account.feeName;
    if (!ChargeRecheck::fees(tx, feeNames))
        return false;
    if (!plan.fees.isEmpty()) {
        QList<FeeSave::ChargedFee> fees;
        for (const FeeItem &fee : plan.fees)
            fees << FeeSave::ChargedFee{fee.name, fee.loaded};
        if (!FeeSave::recheckCharges(tx, business.realtyCode, fees, number))
            return false;
    }
    for (const MeterMark &mark : plan.marks) {
        // The readings about to be marked, locked by key: what is deducted is what they came to
        // when loaded, so one charged by another business since (or made uncharged again by a
        // deletion) must not be marked, or deducted, on that basis.
        const LockedRead read = markedReadings(mark, business);
        QList<QVariantList> rows;
        if (!lockedRead(tx, read, &rows))
            return false;
        const int open = rows.size();
        qint64 openCents = 0;
        QList<QPair<QString, QDate>> keys;
        for (const QVariantList &row : qAsConst(rows)) {
            openCents += row.at(0).toLongLong();
            keys << qMakePair(row.at(1).toString(), row.at(2).toDate());
        }
        // No open reading at all means another business has charged them since the load.
        if (open <= 0) {
            tx.fail(QStringLiteral("“%1”的抄表读数已被其他业务收取，请重新读取该房产。").arg(mark.meterName));
            return false;
        }
        if (openCents != mark.dueCents) {
            tx.fail(QStringLiteral("“%1”未收的抄表读数在读取之后有变化（读取时%2元，现在%3元），可能另一收款台刚办理了业务，"
                                   "本次业务没有保存，请重新读取该房产。")
                        .arg(mark.meterName, yuan(mark.dueCents), yuan(openCents)));
            return false;
        }
        // The keys are appended in mark order, so write pairs them with plan.marks by index.
        checked->openReadings << keys;
    }
    for (const Account &account : plan.accounts) {
        LockedRead read;
        read.from = QStringLiteral("`precharge` FORCE INDEX (PRIMARY)");
        read.key = QStringList{QStringLiteral("`房产编号`"), QStringLiteral("`费用名称`"), QStringLiteral("`收取日期`"),
                               QStringLiteral("`流水号`")};
        read.columns = QStringLiteral("`余额`, `收取日期`");
        read.where = QStringLiteral("`房产编号` = ? AND `费用名称` = ?");
        read.values = {business.realtyCode, account.feeName};
        read.order = QStringLiteral("ORDER BY `收取日期` DESC, `流水号` DESC");
        read.limit = 1;
        QList<QVariantList> rows;
        if (!lockedRead(tx, read, &rows))
            return false;
        // An account with no row yet starts from a balance of 0.
        qint64 previous = 0;
        if (!rows.isEmpty()) {
            previous = rows.first().at(0).toLongLong();
            const QDate latest = rows.first().at(1).toDate();
            // A later-dated row would put this business out of date order in the balance chain, so
            // it is refused.
            if (latest > number.date) {
                tx.fail(QStringLiteral("“%1”的预存账户在%2已有业务，不能在更早的日期%3预存。")
                            .arg(account.feeName, latest.toString(QStringLiteral("yyyy-MM-dd")), date));
                return false;
            }
        }
        if (previous != account.openingCents) {
            tx.fail(QStringLiteral("“%1”的预存余额已变为%2元（读取时为%3元），可能另一收款台刚办理了业务，请重新读取该房产。")
                        .arg(account.feeName, yuan(previous), yuan(account.openingCents)));
            return false;
        }
        // The balances are appended in account order, and write pairs them with plan.accounts by
        // index.
        checked->balances << previous;
    }
    return true;
}

bool write(TxContext &tx, const DrawnNumber &number, const Plan &plan, const Business &business, const Checked &checked)
{
    const QString date = number.date.toString(QStringLiteral("yyyy-MM-dd"));
    // Both lists must match the plan in size, which holds only after a recheck that succeeded for
    // this plan.
    if (checked.openReadings.size() != plan.marks.size() || checked.balances.size() != plan.accounts.size()) {
        tx.fail(QStringLiteral("程序错误：预存业务没有检查就要保存，本次业务没有保存。"));
        return false;
    }
    // Not suspended meanwhile (read after the number: chargerecheck.h).
    if (!ChargeRecheck::notSuspended(tx, business.realtyCode))
        return false;
    if (!tx.exec(BusinessWriter::moneyRow(number, business.receivedCents, QStringLiteral("预存"),
                                          business.realtyCode, business.user)))
        return false;
    for (const FeeItem &fee : plan.fees) {
        // A zero discount is stored as a null long long rather than as 0.
        const qint64 discount = fee.feeCents - fee.paidCents;
        if (!tx.exec(QStringLiteral("INSERT INTO `feelist` (`房产编号`, `费用名称`, `费用金额`, `优惠金额`, "
                                    "`收取日期`, `流水号`, `计费日期`, `数量`) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {business.realtyCode, fee.name, fee.paidCents,
                      discount == 0 ? QVariant(QVariant::LongLong) : QVariant(discount), date,
                      number.serial, fee.end.toString(QStringLiteral("yyyy-MM-dd")), fee.quantity}))
            return false;
    }
    for (int i = 0; i < plan.marks.size(); ++i) {
        const MeterMark &mark = plan.marks.at(i);
        // Exactly the open readings recheck() locked, each by its key: the statement reads no
        // other property's readings, which another desk may hold.
        const QList<QPair<QString, QDate>> &keys = checked.openReadings.at(i);
        const int open = keys.size();
        QStringList which;
        // The values follow the placeholders: date and serial in SET, then property and meter,
        // then one location and date pair per key.
        QVariantList values{date, number.serial, business.realtyCode, mark.meterName};
        for (const auto &key : keys) {
            which << QStringLiteral("(`安装位置` = ? AND `抄表日期` = ?)");
            values << key.first << key.second.toString(QStringLiteral("yyyy-MM-dd"));
        }
        // recheck refuses a mark with no open readings, so the OR list always has at least one
        // term.
        if (!tx.exec(QStringLiteral("UPDATE `meterbalance` SET `收取日期` = ?, `流水号` = ? WHERE `收取日期` IS NULL "
                                    "AND `房产编号` = ? AND `仪表名称` = ? AND (%1)")
                         .arg(which.join(QStringLiteral(" OR "))),
                     values))
            return false;
        // The update must mark exactly the rows that were locked; any other count means they
        // changed in between.
        if (tx.query().numRowsAffected() != open) {
            tx.fail(QStringLiteral("“%1”应标记%2条抄表记录为已收，实际为%3条，本次业务没有保存，请重新读取该房产。")
                        .arg(mark.meterName).arg(open).arg(tx.query().numRowsAffected()));
            return false;
        }
    }
    for (int i = 0; i < plan.accounts.size(); ++i) {
        const Account &account = plan.accounts.at(i);
        const qint64 previous = checked.balances.at(i);
        // The new balance is previous + paid − deducted. For example, 5000 + 20000 − 12000 =
        // 13000.
        if (!tx.exec(QStringLiteral("INSERT INTO `precharge` (`收取日期`, `费用名称`, `流水号`, `房产编号`, "
                                    "`收取金额`, `余额`, `扣费金额`) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {date, account.feeName, number.serial, business.realtyCode, account.paidCents,
                      previous + account.paidCents - account.deductedCents, account.deductedCents}))
            return false;
    }
    return tx.exec(BusinessWriter::logRow(business.user, business.module,
                                          logText(business.realtyCode, number, business.receivedCents,
                                                  plan.deductedCents)));
}

BusinessResult save(const Plan &plan, const Business &business, const QString &numberFormat,
                    const QSqlDatabase &db)
{
    BusinessWriter writer(db);
    // Shared by reference between the two callbacks: recheck fills it and write reads it, so it
    // has to outlive both of them.
    Checked checked;
    return writer.save(business.workDate, numberFormat,
                       [&](TxContext &tx, const DrawnNumber &number) { return recheck(tx, plan, business, number, &checked); },
                       [&](TxContext &tx, const DrawnNumber &number) { return write(tx, number, plan, business, checked); });
}

} // namespace PreChargeSave
