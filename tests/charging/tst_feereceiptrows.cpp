// The receipt layout of a fee business as plain data: adjustment merge, the three surcharge
// layouts, the second receipt's amount and the total row.
#include "testenv.h"

#include "charging/feereceiptrows.h"

namespace tst_feereceiptrows {
using namespace FeeReceipt;

namespace {

// Builds a Line with all ColumnCount cells present, so the tests can set any column by index;
// decimals is stored as text, and checked and selected both start true so the line takes part in
// the arrangement.
Line line(const QString &name, const QString &start, const QString &end, const QString &price,
          const QString &quantity, const QString &amount, int decimals = 2)
{
    Line l;
    l.cells = QStringList();
    // The list is filled with empty cells before the indexed writes below, because QStringList's
    // operator[] needs an existing index.
    for (int i = 0; i < ColumnCount; ++i)
        l.cells << QString();
    l.cells[ColName] = name;
    l.cells[ColStart] = start;
    l.cells[ColEnd] = end;
    l.cells[ColPrice] = price;
    l.cells[ColQuantity] = quantity;
    l.cells[ColAmount] = amount;
    l.cells[ColDecimals] = QString::number(decimals);
    l.checked = l.selected = true;
    return l;
}

// A meter line reading from 1200 to 1250: 50 units at 3.5 give 175.00, and its surcharge of 50 at
// 0.8 gives 40.00.
Line meterLine()
{
    Line l = line(QStringLiteral("水费#A"), QStringLiteral("1200"), QStringLiteral("1250"), QStringLiteral("3.5"),
                  QStringLiteral("50"), QStringLiteral("175.00"));
    l.cells[ColSurchargePrice] = QStringLiteral("0.8");
    l.cells[ColSurcharge] = QStringLiteral("40.00");
    l.cells[ColSurchargeName] = QStringLiteral("污水费");
    l.cells[ColMethod] = QStringLiteral("仪表");
    return l;
}

} // namespace

class TestFeeReceiptRows : public QObject
{
    Q_OBJECT
private slots:
    void adjustmentMerges()
    {
        const QList<Line> lines{line(QStringLiteral("物业费"), "2024-03-01", "2025-03-01", QStringLiteral("1.20"), "12",
                                     QStringLiteral("1,231.20")),
                                line(QStringLiteral("物业费[调整]"), "2024-03-01", "2025-03-01", QStringLiteral("0.3"), "12",
                                     QStringLiteral("307.80"))};
        // The adjustment folds into the base line above it: the price is 1.20 + 0.3 = 1.500, and
        // the amount is 1,231.20 + 307.80 = 1539.00 with the thousands separator dropped. That
        // leaves one item row plus the total.
        const Arrangement a = arrange(lines, modeSameLine);
        QCOMPARE(a.rows.size(), 2);
        QCOMPARE(a.rows.at(0).source, 0);
        QCOMPARE(a.rows.at(0).texts.value(ColPrice), QStringLiteral("1.500"));
        QCOMPARE(a.rows.at(0).texts.value(ColAmount), QStringLiteral("1539.00"));
        QCOMPARE(a.rows.at(1).kind, ArrangedRow::Total);
        // An adjustment that is not checked stays a row of its own.
        QList<Line> unchecked = lines;
        unchecked[1].checked = unchecked[1].selected = false;
        // With the adjustment unchecked, the rows are base, adjustment and total, so three.
        QCOMPARE(arrange(unchecked, modeSameLine).rows.size(), 3);
    }

    void sameLineText()
    {
        const Arrangement a = arrange({meterLine()}, modeSameLine);
        QCOMPARE(a.rows.size(), 2);
        // In the same-line layout the start column holds the whole calculation: end minus start
        // equals quantity, times price equals amount, then the surcharge name with quantity times
        // its price. The row spans six columns.
        QCOMPARE(a.rows.at(0).texts.value(ColStart),
                 QStringLiteral("1250-1200=50×3.5=175.00；污水费50×0.8=40.00"));
        QCOMPARE(a.rows.at(0).spanColumns, 6);
    }

    void ownLineAndOwnPage()
    {
        for (const QString &mode : {modeOwnLine, modeOwnPage}) {
            // In both own-line and own-page layouts the rows are the plain item, the meter item,
            // its surcharge row and the total. The surcharge row's source is 1, the meter line's
            // index, and it is marked addedLine only in the own-page layout.
            const Arrangement a = arrange({line(QStringLiteral("物业费"), "", "", "1.2", "12", "1231.20"), meterLine()}, mode);
            QCOMPARE(a.rows.size(), 4);
            QCOMPARE(a.rows.at(1).kind, ArrangedRow::Item);
            QCOMPARE(a.rows.at(2).kind, ArrangedRow::Surcharge);
            QCOMPARE(a.rows.at(2).source, 1);
            QCOMPARE(a.rows.at(2).texts.value(ColName), QStringLiteral("污水费"));
            QCOMPARE(a.rows.at(2).texts.value(ColPrice), QStringLiteral("0.8"));
            QCOMPARE(a.rows.at(2).texts.value(ColAmount), QStringLiteral("40.00"));
            QCOMPARE(a.rows.at(2).addedLine, mode == modeOwnPage);
            QCOMPARE(a.rows.at(3).kind, ArrangedRow::Total);
        }
        // Meter rows without surcharge print the same under every layout.
        Line plain = meterLine();
        // A surcharge of 0 gives no surcharge row and no composed text, whatever the layout.
        plain.cells[ColSurcharge] = QStringLiteral("0");
        for (const QString &mode : {modeSameLine, modeOwnLine, modeOwnPage}) {
            const Arrangement a = arrange({plain}, mode);
            QCOMPARE(a.rows.size(), 2);
            QVERIFY(a.rows.at(0).texts.isEmpty());
        }
        // A mode string that matches none of the three layouts is reported through knownMode being
        // false.
        QVERIFY(!arrange({plain}, QStringLiteral("别的")).knownMode);
    }

    void secondPage()
    {
        Line surcharge = meterLine();
        surcharge.cells[ColAmount] = QStringLiteral("1,040.00");
        surcharge.cells[ColDiscount] = QStringLiteral("5.50");
        // The second receipt's amount here is 1,040.00 less the 5.50 discount: 104000 − 550 =
        // 103450 cents.
        QCOMPARE(secondPageCents({surcharge}), qint64(103450));
        QCOMPARE(secondPageRemark(surcharge), QStringLiteral("优惠5.50"));
        // Net 0: the second receipt is skipped.
        surcharge.cells[ColAmount] = QStringLiteral("5.50");
        QCOMPARE(secondPageCents({surcharge}), qint64(0));
        // An unselected line adds nothing, even when it has an amount.
        surcharge.selected = false;
        surcharge.cells[ColAmount] = QStringLiteral("40.00");
        QCOMPARE(secondPageCents({surcharge}), qint64(0));
    }

    void totalRow()
    {
        // The amount in words is followed by 18 spaces, then ￥ and the cents as yuan with two
        // decimals: 120000 becomes 1200.00.
        QCOMPARE(totalText(QStringLiteral("壹仟贰佰元整"), 120000),
                 QStringLiteral("壹仟贰佰元整") + QString(18, QLatin1Char(' ')) + QStringLiteral("￥1200.00"));
        // With no lines at all, the total row is still produced on its own.
        const Arrangement empty = arrange({}, modeSameLine);
        QCOMPARE(empty.rows.size(), 1);
        QCOMPARE(empty.rows.at(0).kind, ArrangedRow::Total);
        // A last line without a name becomes the total row.
        const Arrangement reuse = arrange({meterLine(), line(QString(), "", "", "", "", "")}, modeOwnLine);
        QVERIFY(reuse.totalReusesLastLine);
        QCOMPARE(reuse.rows.last().kind, ArrangedRow::Total);
        QCOMPARE(reuse.rows.last().source, 1);
    }
};

} // namespace tst_feereceiptrows

VARNEK_TEST_MAIN(tst_feereceiptrows::TestFeeReceiptRows)
#include "tst_feereceiptrows.moc"
