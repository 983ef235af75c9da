/*
 * Turns the fee item rows of a frame into a save plan, rechecks it inside the transaction, and
 * writes it. plan() refuses misplaced adjustments and rejoins chained rate versions of one fee
 * into one feelist row. It also checks each meter row against the readings read at load time.
 * save() hands BusinessWriter two callbacks. recheck() touches the property's guard row, then the
 * fees' guard rows, and then compares locked reads of the latest charges and meter readings with
 * what was loaded. write() runs the steps: the money row, the feelist rows, one marking UPDATE per
 * meter group, and the log row.
 */
#include "charging/feesaveplan.h"

#include "charging/businessnumber.h"
#include "charging/feecalc.h"
#include "connection/sqlnames.h"
#include "connection/lockedread.h"
#include "property/chargerecheck.h"
#include "property/realtyguard.h"

namespace FeeSave {

bool ItemRow::isMeter() const { return method == FeeCalc::methodMeter; }
// A meter row is never regular, even when its nature is 常规.
bool ItemRow::isRegular() const { return nature == FeeCalc::natureRegular && !isMeter(); }
bool ItemRow::isAdjustment() const { return name.endsWith(FeeCalc::adjustmentSuffix); }

QString meterGroup(const QString &rowName)
{
    // The group is the text after the first '#'. "水费#A" gives "A", and "水费" gives '' through
    // groupValue. This undoes the name that meterSql builds.
    const int hash = rowName.indexOf(QLatin1Char('#'));
    return FeeLoad::groupValue(hash < 0 ? QString() : rowName.mid(hash + 1));
}

QString ItemRow::group() const
{
    return meterGroup(name);
}

QString Loaded::meterKey(const QString &meterName, const QString &group)
{
    // The key has the same form in which Loaded.readings is filled, so a null and an empty group
    // reach the same entry.
    return meterName + QLatin1Char('#') + FeeLoad::groupValue(group);
}

QString ItemRow::logName() const
{
    const QString g = group();
    if (name.indexOf(QLatin1Char('#')) < 0)
        return name;
    // The "#group" part is removed from the name, so "水费#A" is logged as "水费".
    QString n = name;
    n.remove(QLatin1Char('#') + g);
    return n;
}

namespace {

QString quoted(const QString &name)
{
    return QStringLiteral("“") + name + QStringLiteral("”");
}

Decimal plus(const Decimal &a, const Decimal &b)
{
    const int scale = qMax(a.scale, b.scale);
    return Decimal{a.rescaled(scale).units + b.rescaled(scale).units, scale};
}

QVariant nullableCents(qint64 positiveDiscount)
{
    // No discount is written as a NULL LongLong. Otherwise the discount is stored negative: 550 is
    // stored as -550.
    if (positiveDiscount == 0)
        return QVariant(QVariant::LongLong);
    return QVariant(-positiveDiscount);
}

QString reloadAsked()
{
    return QStringLiteral("本次业务没有保存，请重新读取该房产后再办理。");
}

QString meterLabel(const MeterMark &m)
{
    return quoted(m.label) + QStringLiteral("（") + m.meterName + QStringLiteral("）");
}

QString readingText(const FeeLoad::GroupReading &r)
{
    return (r.place.isEmpty() ? QString() : QStringLiteral("“") + r.place + QStringLiteral("”"))
           + r.date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("的抄表记录");
}

// What differs between the readings the row was built from and those found now.
QString readingsChange(const QList<FeeLoad::GroupReading> &shown, const QList<FeeLoad::GroupReading> &now)
{
    // Readings are matched by (安装位置, 抄表日期). The first loaded reading that is gone or altered is
    // reported; after that, the first new reading. Only one difference is returned, and equal sets
    // give an empty text.
    for (const FeeLoad::GroupReading &r : shown) {
        const FeeLoad::GroupReading *found = nullptr;
        for (const FeeLoad::GroupReading &n : now)
            if (n.place == r.place && n.date == r.date)
                found = &n;
        if (!found)
            return readingText(r) + QStringLiteral("已被收取或删除");
        if (*found != r)
            return readingText(r) + QStringLiteral("的读数或金额已修改");
    }
    for (const FeeLoad::GroupReading &n : now) {
        bool known = false;
        for (const FeeLoad::GroupReading &r : shown)
            known = known || (n.place == r.place && n.date == r.date);
        if (!known)
            return QStringLiteral("新增了") + readingText(n);
    }
    return QString();
}

} // namespace

QString adjustmentRefusal(const QList<ItemRow> &rows)
{
    // The scan runs bottom-up, and the base name is the adjustment name without its suffix. The
    // base must sit directly above the adjustment. When both are checked, their starts must match.
    // When the base is checked, the adjustment is unchecked, the starts match and the start is
    // locked, the adjustment must be charged. A checked adjustment under an unchecked base is
    // refused.
    for (int i = rows.size() - 1; i >= 0; --i) {
        const ItemRow &row = rows.at(i);
        if (!row.isAdjustment())
            continue;
        const QString adjustment = row.name;
        const QString base = adjustment.left(adjustment.size() - FeeCalc::adjustmentSuffix.size());
        if (i == 0 || rows.at(i - 1).name != base)
            return QStringLiteral("不能保存！") + quoted(adjustment) + QStringLiteral("行前面没有找到")
                   + quoted(base) + QStringLiteral("，可能没有设置、启用，或者排序错误。");
        const ItemRow &above = rows.at(i - 1);
        if (above.checked) {
            if (row.checked && row.startText != above.startText)
                return QStringLiteral("不能保存！") + quoted(adjustment)
                       + QStringLiteral("与上一行开始日期不一致，不能同时选择。");
            if (!row.checked && row.startText == above.startText && row.startLocked)
                return QStringLiteral("不能保存！") + quoted(adjustment) + QStringLiteral("应该收取，但没有选择。");
        } else if (row.checked) {
            return QStringLiteral("不能保存！") + quoted(adjustment)
                   + QStringLiteral("选择，但上一行基本费没有选择。");
        }
    }
    return QString();
}

Plan plan(const QList<ItemRow> &rows, const Business &business, const Loaded &loaded)
{
    Plan p;
    p.message = adjustmentRefusal(rows);
    if (!p.message.isEmpty())
        return p;

    for (int i = 0; i < rows.size(); ++i) {
        const ItemRow &row = rows.at(i);
        // A partially checked row counts as selected, while hidden rows are skipped. Every kept
        // row is counted, summed and logged before any type-specific check.
        if (!row.selected || row.hidden)
            continue;
        ++p.itemCount;
        p.totalCents += FeeCalc::rowNetCents(row.amount, row.surcharge, row.discount);
        p.logNames << row.logName();
        if (row.isMeter()) {
            // With an empty meter column, any selected meter row stops the plan.
            if (business.meterColumn.isEmpty()) {
                p.message = QStringLiteral("不能保存！收据仪表汇总方式不是仪表表格中的列，无法收取仪表费用。");
                return p;
            }
            MeterMark m;
            m.label = row.name;
            m.meterName = row.meterName;
            m.group = row.group();
            m.latestReading = row.latestReading;
            m.discountCents = FeeCalc::centsFromCell(row.discount);
            m.readings = loaded.readings.value(Loaded::meterKey(m.meterName, m.group));
            // The row shows the sums of its readings of non-zero usage; readings read apart from
            // it at the load that do not add up to it were changed in between.
            Decimal usage{0, 0};
            qint64 cents = 0;
            qint64 surcharge = 0;
            // Only readings with non-zero usage are summed, as the loaded row was. Readings of
            // usage 0 stay in m.readings, so they are marked too. The discount goes to the latest
            // reading, with ties broken by the smallest 安装位置: (A, 04-01), (B, 04-01) and (A,
            // 03-01) give (A, 04-01).
            for (const FeeLoad::GroupReading &r : m.readings) {
                if (r.usage == 0)
                    continue;
                usage.units += r.usage;
                cents += r.cents;
                surcharge += r.surchargeCents;
                if (!m.discountDate.isValid() || r.date > m.discountDate
                    || (r.date == m.discountDate && r.place < m.discountPlace)) {
                    m.discountDate = r.date;
                    m.discountPlace = r.place;
                }
            }
            const Decimal shownUsage = FeeCalc::decimalFromCell(row.quantity);
            const int scale = qMax(0, shownUsage.scale);
            // The summed usage is compared at the scale of the shown quantity. A sum of 12 shown
            // as "12.5" compares 120 with 125 and is refused. A row without any readings is always
            // refused.
            if (m.readings.isEmpty() || usage.rescaled(scale).units != shownUsage.units
                || cents != FeeCalc::centsFromCell(row.amount) || surcharge != FeeCalc::centsFromCell(row.surcharge)) {
                p.message = meterLabel(m) + QStringLiteral("的抄表记录与读取时显示的不一致。") + reloadAsked();
                return p;
            }
            p.meters << m;
            continue;
        }
        if (row.isRegular() && !row.nextStart.isValid()) {
            p.message = QStringLiteral("不能保存！") + quoted(row.name)
                        + QStringLiteral("没有有效的“止”日，请重新输入数量或“止”日。");
            return p;
        }
        bool hasQuantity = false;
        const Decimal quantity = decimalFromText(row.quantity, &hasQuantity);
        const qint64 cents = FeeCalc::centsFromCell(row.amount);
        const qint64 discount = FeeCalc::centsFromCell(row.discount);
        bool joined = false;
        // The same fee may appear twice only as chained regular rows. The row must sit directly
        // below the fee's last joined row and start on that row's nextStart: a period ending 06-30
        // has nextStart 07-01, so the next row must start on 07-01. Amounts and discounts are
        // summed, quantities are summed when present, and nextStart moves on.
        for (FeelistRow &f : p.fees) {
            if (f.name != row.name)
                continue;
            // A later rate version of the fee continues the period of the row directly above.
            const ItemRow &above = rows.at(f.lastRow);
            const bool chain = f.lastRow == i - 1 && row.isRegular() && above.isRegular()
                               && above.nextStart.isValid() && above.nextStart == row.start;
            if (!chain) {
                p.message = QStringLiteral("不能保存！") + quoted(row.name)
                            + QStringLiteral("选择了多行，但不是前后相连的费率期间；同一费用在一笔业务中只能收取一次。");
                return p;
            }
            f.cents += cents;
            f.discountCents += discount;
            if (hasQuantity)
                f.quantity = f.hasQuantity ? plus(f.quantity, quantity) : quantity;
            f.hasQuantity = f.hasQuantity || hasQuantity;
            f.nextStart = row.nextStart;
            f.lastRow = i;
            joined = true;
            break;
        }
        if (joined) {
            // A joined row was already logged under its fee, so its second log name is dropped.
            p.logNames.removeLast();
            continue;
        }
        FeelistRow f;
        f.name = row.name;
        f.cents = cents;
        f.discountCents = discount;
        f.quantity = quantity;
        f.hasQuantity = hasQuantity;
        // A non-regular fee has no period; its invalid date is later written as
        // FeeCalc::noPeriodDate.
        f.nextStart = row.isRegular() ? row.nextStart : QDate();
        f.firstRow = f.lastRow = i;
        // A fee never charged keeps a default LastCharge, whose found() is false. recheckCharges
        // compares against it.
        f.loaded = loaded.charges.value(row.name);
        p.fees << f;
    }

    // The limits are checked once the whole list has been built. The count includes meter rows and
    // every row that was joined.
    if (p.itemCount > itemLimit) {
        p.message = QStringLiteral("收取项目数超过允许数，不能保存！");
        return p;
    }
    if (!FeeCalc::fitsMoneyColumn(p.totalCents)) {
        p.message = QStringLiteral("不能保存！收取金额合计") + centsToYuanText(p.totalCents)
                    + QStringLiteral("元超出了允许的范围。");
        return p;
    }
    for (const FeelistRow &f : p.fees) {
        if (!FeeCalc::fitsMoneyColumn(f.cents) || !FeeCalc::fitsMoneyColumn(f.discountCents)) {
            p.message = QStringLiteral("不能保存！") + quoted(f.name) + QStringLiteral("的金额超出了允许的范围。");
            return p;
        }
    }
    p.ok = true;
    return p;
}

QString logText(const QString &realtyCode, const DrawnNumber &number, const QStringList &names,
                qint64 totalCents)
{
    return QStringLiteral("收取") + realtyCode + QStringLiteral(",№") + number.logText() + QLatin1Char(',')
           + names.join(QLatin1Char(',')) + QStringLiteral(",计") + centsToYuanText(totalCents, false);
}

bool recheckCharges(TxContext &tx, const QString &realtyCode, const QList<ChargedFee> &fees,
                    const DrawnNumber &number)
{
    // The caller has changed the property's guard row: a save of the property on another desk
    // (of this server or another node) has committed before, and is read here, or cannot commit.
    // The property is read as it is now (a locking read: the transaction's snapshot may predate a
    // deletion committed while the guard row was awaited) and kept until the save ends.
    if (!tx.exec(QStringLiteral("SELECT `房产编号` FROM `realty` WHERE `房产编号` = ? LOCK IN SHARE MODE"), {realtyCode}))
        return false;
    // Finding no row means the property was deleted while the guard row was being awaited.
    if (!tx.query().next()) {
        tx.fail(QStringLiteral("房产编号“") + realtyCode + QStringLiteral("”已不存在。") + reloadAsked());
        return false;
    }
    // Each fee's newest row is read under lock and compared with the LastCharge of the load. The
    // check stops at the first fee that differs.
    for (const ChargedFee &f : fees) {
        QList<QVariantList> rows;
        if (!lockedRead(tx, FeeLoad::feeLastChargeRead(realtyCode, f.name), &rows))
            return false;
        FeeLoad::LastCharge now;
        if (!rows.isEmpty())
            now = FeeLoad::LastCharge{rows.first().at(0).toDate(), rows.first().at(1).toInt(), rows.first().at(2).toDate()};
        if (now == f.loaded)
            continue;
        // A newer row, such as (05-02, 1) against a loaded (05-01, 3), means another business
        // charged the fee. A missing or older row means the loaded business was deleted or
        // changed.
        if (now.found() && (!f.loaded.found() || now.date > f.loaded.date
                            || (now.date == f.loaded.date && now.serial > f.loaded.serial))) {
            tx.fail(quoted(f.name) + QStringLiteral("在读取之后已由№")
                    + BusinessNumber::siteNumber(now.date, now.serial, number.format)
                    + QStringLiteral("号业务收取。") + reloadAsked());
        } else {
            // the business the frame went on from was deleted (or its row changed)
            tx.fail(quoted(f.name) + QStringLiteral("读取时的最后一笔业务№")
                    + BusinessNumber::siteNumber(f.loaded.date, f.loaded.serial, number.format)
                    + QStringLiteral("已被删除或修改，收费期间已经改变。") + reloadAsked());
        }
        return false;
    }
    return true;
}

bool recheck(TxContext &tx, const Plan &plan, const Business &business, const DrawnNumber &number)
{
    // Every save that changes what the property has been charged changes its guard row first:
    // on one server a second desk waits here until the first one has committed and then reads
    // what it wrote; on a cluster the two cannot both commit (realtyguard.h).
    if (!tx.exec(RealtyGuard::touch(business.realtyCode)))
        return false;
    // Then the guard rows of the fees charged, and they are still fee types (held until the
    // save ends): every guard row before the locking reads, so that a business that waits for a
    // fee's row (its deletion being saved) holds no row that a business of another fee needs.
    QStringList feeNames;
    // Guard rows are taken for the fee names in plan order. Meter rows are not among them.
    for (const FeelistRow &f : plan.fees)
        feeNames << f.name;
    if (!ChargeRecheck::fees(tx, feeNames))
        return false;
    QList<ChargedFee> fees;
    for (const FeelistRow &f : plan.fees)
        fees << ChargedFee{f.name, f.loaded};
    if (!recheckCharges(tx, business.realtyCode, fees, number))
        return false;
    for (const MeterMark &m : plan.meters) {
        QList<QVariantList> rows;
        if (!lockedRead(tx, FeeLoad::groupReadingsRead(business.realtyCode, m.meterName, m.group, m.latestReading,
                                                       business.meterColumn),
                        &rows))
            return false;
        const QList<FeeLoad::GroupReading> now = FeeLoad::groupReadingsFromRows(rows);
        // The lists are compared as a whole and in order. Both come from reads ordered by 安装位置 and
        // then 抄表日期.
        if (now != m.readings) {
            tx.fail(meterLabel(m) + QStringLiteral("在读取之后有变化：") + readingsChange(m.readings, now) + QStringLiteral("。")
                    + reloadAsked());
            return false;
        }
    }
    return true;
}

namespace {

// One statement of the business; a marking UPDATE must mark exactly `marks` rows.
struct Step
{
    SqlStatement statement;
    // marks is the exact row count that the UPDATE must report.
    int marks = -1;            // -1: not a marking UPDATE
    // meter points into plan.meters and is only used while write() runs over that plan.
    const MeterMark *meter = nullptr;
};

QList<Step> steps(const Plan &plan, const Business &business, const DrawnNumber &number)
{
    QList<Step> list;
    const QString date = number.date.toString(QStringLiteral("yyyy-MM-dd"));
    const int serial = number.serial;
    // The money row comes first and the log row last, with the fees and the meter marks in
    // between.
    list << Step{BusinessWriter::moneyRow(number, plan.totalCents, business.businessType, business.realtyCode,
                                          business.user)};
    for (const FeelistRow &f : plan.fees) {
        // 计费日期 is the next start or FeeCalc::noPeriodDate. A fee without a quantity stores 数量 as a
        // NULL string.
        list << Step{SqlStatement(QStringLiteral("INSERT INTO `feelist` (`房产编号`,`费用名称`,`费用金额`,`优惠金额`,"
                                                 "`收取日期`,`流水号`,`计费日期`,`数量`) VALUES (?,?,?,?,?,?,?,?)"),
                                  {business.realtyCode, f.name, f.cents, nullableCents(f.discountCents), date, serial,
                                   f.nextStart.isValid() ? f.nextStart.toString(QStringLiteral("yyyy-MM-dd"))
                                                         : FeeCalc::noPeriodDate,
                                   f.hasQuantity ? QVariant(f.quantity.toString()) : QVariant(QVariant::String)})};
    }
    for (const MeterMark &m : plan.meters) {
        // Exactly the readings the row was built from (recheck() locked them and found them
        // unchanged), each by its key: the statement reads no other property's readings, which
        // another desk may hold. The discount rides on the marking of its reading.
        QString discount;
        QVariantList values{date, serial};
        // The IF writes the negative discount only on the chosen reading and leaves 优惠金额 unchanged
        // on every other row. Its three values come right after the date and serial, matching the
        // placeholders.
        if (m.discountCents != 0) {
            discount = QStringLiteral(", `优惠金额` = IF(`安装位置` = ? AND `抄表日期` = ?, ?, `优惠金额`)");
            values << m.discountPlace << m.discountDate.toString(QStringLiteral("yyyy-MM-dd")) << -m.discountCents;
        }
        values << business.realtyCode << m.meterName;
        QStringList readings;
        for (const FeeLoad::GroupReading &r : m.readings) {
            readings << QStringLiteral("(`安装位置` = ? AND `抄表日期` = ?)");
            values << r.place << r.date.toString(QStringLiteral("yyyy-MM-dd"));
        }
        // With no readings the condition reads FALSE and marks nothing, which matches marks = 0.
        list << Step{SqlStatement(QStringLiteral("UPDATE `meterbalance` SET `收取日期` = ?, `流水号` = ?%1 WHERE `收取日期` IS NULL "
                                                 "AND `房产编号` = ? AND `仪表名称` = ? AND (%2)")
                                      .arg(discount, readings.isEmpty() ? QStringLiteral("FALSE")
                                                                        : readings.join(QStringLiteral(" OR "))),
                                  values),
                     int(m.readings.size()), &m};
    }
    list << Step{BusinessWriter::logRow(business.user, business.module,
                                        logText(business.realtyCode, number, plan.logNames, plan.totalCents))};
    return list;
}

} // namespace

SqlStatementList statements(const Plan &plan, const Business &business, const DrawnNumber &number)
{
    SqlStatementList list;
    // This is the same list write() runs, minus the expected marking counts.
    for (const Step &step : steps(plan, business, number))
        list << step.statement;
    return list;
}

bool write(TxContext &tx, const DrawnNumber &number, const Plan &plan, const Business &business)
{
    // Not suspended meanwhile (read after the number: chargerecheck.h).
    if (!ChargeRecheck::notSuspended(tx, business.realtyCode))
        return false;
    // The steps are rebuilt from the same plan, business and number, so they match statements().
    for (const Step &step : steps(plan, business, number)) {
        if (!tx.exec(step.statement))
            return false;
        if (step.marks < 0)
            continue;
        // Each marking UPDATE must change exactly the rows that recheck() locked. Any other count
        // fails the transaction.
        const int marked = tx.query().numRowsAffected();
        if (marked != step.marks) {
            tx.fail(meterLabel(*step.meter) + QStringLiteral("应标记%1条抄表记录为已收，实际为%2条。").arg(step.marks).arg(marked)
                    + reloadAsked());
            return false;
        }
    }
    return true;
}

BusinessResult save(const Plan &plan, const Business &business, const QString &numberFormat, const QSqlDatabase &db)
{
    BusinessWriter writer(db);
    // recheck is passed as the first callback and write as the second. Both receive the number
    // that BusinessWriter draws.
    return writer.save(business.workDate, numberFormat,
                       [&](TxContext &tx, const DrawnNumber &number) { return recheck(tx, plan, business, number); },
                       [&](TxContext &tx, const DrawnNumber &number) { return write(tx, number, plan, business); });
}

} // namespace FeeSave
