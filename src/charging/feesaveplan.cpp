#include "charging/feesaveplan.h"

#include "charging/feecalc.h"
#include "foundation/sqlnames.h"

namespace FeeSave {

bool ItemRow::isMeter() const { return method == FeeCalc::methodMeter; }
bool ItemRow::isRegular() const { return nature == FeeCalc::natureRegular && !isMeter(); }
bool ItemRow::isAdjustment() const { return name.endsWith(FeeCalc::adjustmentSuffix); }

QString ItemRow::group() const
{
    const int hash = name.indexOf(QLatin1Char('#'));
    return hash < 0 ? QString() : name.mid(hash + 1);
}

QString ItemRow::logName() const
{
    const QString g = group();
    if (name.indexOf(QLatin1Char('#')) < 0)
        return name;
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
    if (positiveDiscount == 0)
        return QVariant(QVariant::LongLong);
    return QVariant(-positiveDiscount);
}

} // namespace

QString adjustmentRefusal(const QList<ItemRow> &rows)
{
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

Plan plan(const QList<ItemRow> &rows, const Business &business)
{
    Plan p;
    p.message = adjustmentRefusal(rows);
    if (!p.message.isEmpty())
        return p;

    for (int i = 0; i < rows.size(); ++i) {
        const ItemRow &row = rows.at(i);
        if (!row.selected || row.hidden)
            continue;
        ++p.itemCount;
        p.totalCents += FeeCalc::rowNetCents(row.amount, row.surcharge, row.discount);
        p.logNames << row.logName();
        if (row.isMeter()) {
            if (business.meterColumn.isEmpty()) {
                p.message = QStringLiteral("不能保存！收据仪表汇总方式不是仪表表格中的列，无法收取仪表费用。");
                return p;
            }
            MeterMark m;
            m.meterName = row.meterName;
            m.group = row.group();
            m.latestReading = row.latestReading;
            m.discountCents = FeeCalc::centsFromCell(row.discount);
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
            p.logNames.removeLast();
            continue;
        }
        FeelistRow f;
        f.name = row.name;
        f.cents = cents;
        f.discountCents = discount;
        f.quantity = quantity;
        f.hasQuantity = hasQuantity;
        f.nextStart = row.isRegular() ? row.nextStart : QDate();
        f.firstRow = f.lastRow = i;
        p.fees << f;
    }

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

SqlStatementList statements(const Plan &plan, const Business &business, const DrawnNumber &number)
{
    SqlStatementList list;
    const QString date = number.date.toString(QStringLiteral("yyyy-MM-dd"));
    const int serial = number.serial;
    list << BusinessWriter::moneyRow(number, plan.totalCents, business.businessType, business.realtyCode,
                                     business.user);
    for (const FeelistRow &f : plan.fees) {
        list << SqlStatement(QStringLiteral("INSERT INTO `feelist` (`房产编号`,`费用名称`,`费用金额`,`优惠金额`,"
                                            "`收取日期`,`流水号`,`计费日期`,`数量`) VALUES (?,?,?,?,?,?,?,?)"),
                             {business.realtyCode, f.name, f.cents, nullableCents(f.discountCents), date, serial,
                              f.nextStart.isValid() ? f.nextStart.toString(QStringLiteral("yyyy-MM-dd"))
                                                    : QStringLiteral("1000-01-01"),
                              f.hasQuantity ? QVariant(f.quantity.toString()) : QVariant(QVariant::String)});
    }
    const QString column = sqlIdent(business.meterColumn);
    for (const MeterMark &m : plan.meters) {
        const QString latest = m.latestReading.toString(QStringLiteral("yyyy-MM-dd"));
        if (m.discountCents != 0) {
            list << SqlStatement(
                QStringLiteral("UPDATE `meterbalance` SET `优惠金额` = ? WHERE `收取日期` IS NULL AND `仪表名称` = ? "
                               "AND `抄表日期` <= ? AND `房产编号` = ? AND `安装位置` IN (SELECT `安装位置` FROM `meter` "
                               "WHERE `房产编号` = ? AND `仪表名称` = ? AND IFNULL(%1, '') = ?) "
                               "ORDER BY `抄表日期` DESC, `安装位置` LIMIT 1").arg(column),
                {-m.discountCents, m.meterName, latest, business.realtyCode, business.realtyCode, m.meterName, m.group});
        }
        list << SqlStatement(
            QStringLiteral("UPDATE `meterbalance` b LEFT JOIN `meter` m ON (b.`房产编号` = m.`房产编号` "
                           "AND b.`仪表名称` = m.`仪表名称` AND b.`安装位置` = m.`安装位置`) "
                           "SET b.`收取日期` = ?, b.`流水号` = ? WHERE b.`收取日期` IS NULL AND b.`仪表名称` = ? "
                           "AND b.`抄表日期` <= ? AND IFNULL(m.%1, '') = ? AND b.`房产编号` = ?").arg(column),
            {date, serial, m.meterName, latest, m.group, business.realtyCode});
    }
    list << BusinessWriter::logRow(business.user, business.module,
                                   logText(business.realtyCode, number, plan.logNames, plan.totalCents));
    return list;
}

BusinessResult save(const Plan &plan, const Business &business, const QString &numberFormat, const QSqlDatabase &db)
{
    BusinessWriter writer(db);
    return writer.save(business.workDate, numberFormat,
                       BusinessWriter::Builder([&](const DrawnNumber &number) {
                           return statements(plan, business, number);
                       }));
}

} // namespace FeeSave
