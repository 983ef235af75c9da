/*
 * Lays out a fee business's receipt rows from plain line data, without changing the input lines.
 * Changes are recorded as per-row text overrides in ArrangedRow.texts. Each checked adjustment
 * line is merged into the line directly above it, and surcharges are placed according to the mode.
 * The layout always ends with a total row, either new or reusing a last line with an empty name.
 * Helpers give the second receipt's sum and remark and the total row's text.
 */
#include "charging/feereceiptrows.h"

#include "charging/feecalc.h"
#include "foundation/money.h"

namespace FeeReceipt {

const QString modeSameLine = QStringLiteral("主附同行");
const QString modeOwnLine = QStringLiteral("主附分行");
const QString modeOwnPage = QStringLiteral("主附分页");

namespace {

Decimal plus(const Decimal &a, const Decimal &b)
{
    const int scale = qMax(a.scale, b.scale);
    return Decimal{a.rescaled(scale).units + b.rescaled(scale).units, scale};
}

Line withTexts(const Line &line, const QMap<int, QString> &texts)
{
    // Padding to ColumnCount lets an override land on any column, even when the source line was
    // short.
    Line l = line;
    while (l.cells.size() < ColumnCount)
        l.cells << QString();
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
        l.cells[it.key()] = it.value();
    return l;
}

} // namespace

QString sameLineText(const Line &l)
{
    return l.cell(ColEnd) + QLatin1Char('-') + l.cell(ColStart) + QLatin1Char('=') + l.cell(ColQuantity)
           + QStringLiteral("×") + l.cell(ColPrice) + QLatin1Char('=') + l.cell(ColAmount) + QStringLiteral("；")
           + l.cell(ColSurchargeName) + l.cell(ColQuantity) + QStringLiteral("×") + l.cell(ColSurchargePrice)
           + QLatin1Char('=') + l.cell(ColSurcharge);
}

Arrangement arrange(const QList<Line> &lines, const QString &mode)
{
    Arrangement a;
    // Adjustment fees merge into the base fee directly above them.
    QList<int> kept;
    QMap<int, QMap<int, QString>> texts;
    QList<bool> removed;
    for (int i = 0; i < lines.size(); ++i)
        removed << false;
    // The scan runs bottom-up. After a merge, i -= 2 skips the base, so a base line is never
    // merged into the line above it. Because of i > 0 the first line never merges, and unchecked
    // adjustments stay as rows of their own.
    for (int i = lines.size() - 1; i >= 0;) {
        const Line &line = lines.at(i);
        if (i > 0 && line.checked && line.cell(ColName).endsWith(FeeCalc::adjustmentSuffix)) {
            const Line &base = lines.at(i - 1);
            const Decimal price = plus(FeeCalc::priceFromText(base.cell(ColPrice)),
                                       FeeCalc::priceFromText(line.cell(ColPrice)));
            // The decimals are clamped to 0–6; an empty cell gives 0 and so a whole-unit amount.
            const int decimals = qBound(0, base.cell(ColDecimals).toInt(), 6);
            const Decimal amount = plus(FeeCalc::decimalFromCell(base.cell(ColAmount)),
                                        FeeCalc::decimalFromCell(line.cell(ColAmount)));
            // The merged price always carries 3 decimals, for example 2.5 + 0.3 gives 2.800.
            texts[i - 1][ColPrice] = price.rescaled(3).toString();
            texts[i - 1][ColAmount] = amount.rescaled(decimals).toString();
            removed[i] = true;
            i -= 2;
            continue;
        }
        --i;
    }
    for (int i = 0; i < lines.size(); ++i)
        if (!removed.at(i))
            kept << i;

    // With an unknown mode the rows are still produced, but no surcharge is laid out.
    a.knownMode = mode == modeSameLine || mode == modeOwnLine || mode == modeOwnPage;
    for (int source : kept) {
        ArrangedRow row;
        row.source = source;
        row.texts = texts.value(source);
        const Line line = withTexts(lines.at(source), row.texts);
        // The surcharge test reads the merged view of the line, including any overrides.
        const bool hasSurcharge = FeeCalc::centsFromCell(line.cell(ColSurcharge)) != 0;
        if (hasSurcharge && mode == modeSameLine) {
            // The whole summary goes into 起, which then spans six columns, covering 起 through 备注.
            row.texts[ColStart] = sameLineText(line);
            row.spanColumns = 6;
        }
        a.rows << row;
        if (hasSurcharge && (mode == modeOwnLine || mode == modeOwnPage)) {
            ArrangedRow extra;
            extra.kind = ArrangedRow::Surcharge;
            extra.source = source;
            extra.texts[ColName] = line.cell(ColSurchargeName);
            extra.texts[ColPrice] = line.cell(ColSurchargePrice);
            extra.texts[ColAmount] = line.cell(ColSurcharge);
            // Only 主附分页 sends the surcharge row to the second receipt.
            extra.addedLine = mode == modeOwnPage;
            a.rows << extra;
        }
    }

    // The total row: the last row when its name is empty (a total row left from before),
    // otherwise a new one.
    if (!a.rows.isEmpty() && a.rows.last().kind == ArrangedRow::Item) {
        const ArrangedRow &last = a.rows.last();
        if (withTexts(lines.at(last.source), last.texts).cell(ColName).isEmpty()) {
            a.rows.last().kind = ArrangedRow::Total;
            a.rows.last().texts.clear();
            a.rows.last().spanColumns = 0;
            a.totalReusesLastLine = true;
            return a;
        }
    }
    ArrangedRow total;
    total.kind = ArrangedRow::Total;
    a.rows << total;
    return a;
}

qint64 secondPageCents(const QList<Line> &addedLines)
{
    // Here selected also counts partially checked rows. Each row adds 费用额 minus 优惠额.
    qint64 cents = 0;
    for (const Line &l : addedLines)
        if (l.selected)
            cents += FeeCalc::centsFromCell(l.cell(ColAmount)) - FeeCalc::centsFromCell(l.cell(ColDiscount));
    return cents;
}

QString secondPageRemark(const Line &addedLine)
{
    const qint64 discount = FeeCalc::centsFromCell(addedLine.cell(ColDiscount));
    // A row without a discount gets an empty remark.
    if (discount == 0)
        return QString();
    return QStringLiteral("优惠") + centsToYuanText(discount, false);
}

QString totalText(const QString &capitals, qint64 cents)
{
    return capitals + QString(18, QLatin1Char(' ')) + QStringLiteral("￥") + centsToYuanText(cents, false);
}

} // namespace FeeReceipt
