// The plain rules of a prepayment business: ticking a meter group and the tied rows, a tied
// fee's amount with the base-electricity rule, a group's new balance, the distribution of a
// received amount and the lock rule, what a save plans and refuses, and the periods.
#include "testenv.h"

#include "charging/prechargerules.h"

namespace tst_prechargerules {
using namespace PreCharge;

namespace {


Row feeRow(const QString &name, const QString &quantity, const QString &price,
           const QString &method = QStringLiteral("按户"))
{
    Row r;
    r.name = name;
    r.method = method;
    r.quantity = quantity;
    r.price = price;
    r.decimals = 2;
    r.unit = QStringLiteral("月");
    r.start = isoDate("2024-01-31");
    return r;
}

Row meterRow(const QString &name, const QString &meter, qint64 subtotal, qint64 opening = 0)
{
    Row r;
    r.name = name;
    r.meterName = meter;
    r.subtotalCents = subtotal;
    r.feeCents = subtotal;
    r.openingCents = opening;
    r.price = QStringLiteral("3.500");
    return r;
}

// 0 公摊 (tied), 1 电费 (electricity), 2..4 水费 in three groups.
QList<Row> table()
{
    QList<Row> rows;
    rows << feeRow(QStringLiteral("公摊"), QStringLiteral("1"), QStringLiteral("20"));
    rows << meterRow(QStringLiteral("电费"), QStringLiteral("电表"), 5000, 1000);
    rows << meterRow(QStringLiteral("水费#A"), QStringLiteral("水表"), 1000, 2000);
    rows << meterRow(QStringLiteral("水费#B"), QStringLiteral("水表"), 2000);
    rows << meterRow(QStringLiteral("水费#C"), QStringLiteral("水表"), 4000);
    rows[3].spanned = rows[4].spanned = true;
    return rows;
}

QString states(const QList<Row> &rows)
{
    QString s;
    for (const Row &r : rows)
        s += r.checked ? QLatin1Char('x') : QLatin1Char('-');
    return s;
}

} // namespace

class TestPreChargeRules : public QObject
{
    Q_OBJECT
private slots:
    void electricRowSearchesColumnByColumn()
    {
        const QList<QStringList> cells{{QStringLiteral("公摊"), QStringLiteral("电表x")},
                                       {QStringLiteral("电表费"), QString()}};
        QCOMPARE(electricRow(2, 2, [&](int r, int c) { return cells.at(r).at(c); }), 1);
        QCOMPARE(electricRow(2, 2, [&](int r, int c) { return c == 0 ? cells.at(r).at(0) : QString(); }), 1);
        QCOMPARE(electricRow(2, 2, [](int, int) { return QStringLiteral("水表"); }), -1);
    }

    void ticking_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("after");
        QTest::addColumn<qint64>("groupDue");
        QTest::newRow("first of three ticks all") << "-----" << 2 << true << "--xxx" << qint64(7000);
        QTest::newRow("first of three unticks all") << "--xxx" << 2 << false << "-----" << qint64(1000);
        QTest::newRow("third alone ticks the two above") << "-----" << 4 << true << "--xxx" << qint64(7000);
        QTest::newRow("third unticked leaves the two") << "--xxx" << 4 << false << "--xx-" << qint64(3000);
        QTest::newRow("second unticked leaves the others") << "--xxx" << 3 << false << "--x-x" << qint64(5000);
        QTest::newRow("electricity ticks the tied row") << "-----" << 1 << true << "xx---" << qint64(1000);
        QTest::newRow("electricity unticks the tied row") << "xx---" << 1 << false << "-----" << qint64(1000);
    }
    void ticking()
    {
        QFETCH(QString, before);
        QFETCH(int, row);
        QFETCH(bool, checked);
        QFETCH(QString, after);
        QFETCH(qint64, groupDue);
        QList<Row> rows = table();
        for (int i = 0; i < rows.size(); ++i)
            rows[i].checked = before.at(i) == QLatin1Char('x');
        const QList<int> changed = tick(rows, row, checked, 1);
        QCOMPARE(states(rows), after);
        QVERIFY(changed.contains(row));
        for (int i = 0; i < rows.size(); ++i)
            if (i != row)
                QCOMPARE(changed.contains(i), before.at(i) != after.at(i));
        QCOMPARE(PreCharge::groupDue(rows, 2), groupDue);
    }

    void feeAmounts_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("hasElectric");
        QTest::addColumn<QString>("usage");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("text");
        QTest::newRow("below base, one period: free") << "1" << "20/月" << "按户" << true << "30" << qint64(0) << "0.00";
        QTest::newRow("below base, two periods: charged") << "2" << "20/月" << "按户" << true << "30" << qint64(4000) << "40.00";
        QTest::newRow("decimal usage above base") << "1" << "20" << "按户" << true << "215.5" << qint64(2000) << "20.00";
        QTest::newRow("usage with zero decimals") << "1" << "20" << "按户" << true << "215.00" << qint64(2000) << "20.00";
        QTest::newRow("decimal usage below base") << "1" << "20" << "按户" << true << "49.9" << qint64(0) << "0.00";
        QTest::newRow("usage equal to base") << "1" << "20" << "按户" << true << "50" << qint64(2000) << "20.00";
        QTest::newRow("no electricity row") << "1" << "20" << "按户" << false << "" << qint64(2000) << "20.00";
        QTest::newRow("by area") << "3" << "1.5" << "面积" << true << "300" << qint64(40275) << "402.75";
        QTest::newRow("quantity 0") << "0" << "20" << "按户" << true << "300" << qint64(0) << "0.00";
    }
    void feeAmounts()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, price);
        QFETCH(QString, method);
        QFETCH(bool, hasElectric);
        QFETCH(QString, usage);
        QFETCH(qint64, cents);
        QFETCH(QString, text);
        const Amount a = feeRowAmount(feeRow(QStringLiteral("公摊"), quantity, price, method),
                                      Decimal{8950, 2}, hasElectric, usage, 50);
        QCOMPARE(a.cents, cents);
        QCOMPARE(a.text, text);
        QVERIFY(!a.overflow);
    }

    void paidCellOpensFromTwoPeriods()
    {
        QVERIFY(!paidEditable(QStringLiteral("1")));
        QVERIFY(!paidEditable(QStringLiteral("0")));
        QVERIFY(!paidEditable(QStringLiteral("")));
        QVERIFY(!paidEditable(QStringLiteral("1.999")));
        QVERIFY(paidEditable(QStringLiteral("2")));
        QVERIFY(paidEditable(QStringLiteral("2.00")));
        QVERIFY(paidEditable(QStringLiteral("12")));
    }

    void groupBalanceCountsTickedRows()
    {
        QList<Row> rows{meterRow(QStringLiteral("水费"), QStringLiteral("水表"), 3550, 2000)};
        rows[0].checked = true;
        rows[0].paidCents = 10000;
        groupBalance(rows, 0);
        QCOMPARE(rows[0].balanceCents, qint64(8450));
        QVERIFY(rows[0].balanceShown);
        rows[0].checked = false;
        groupBalance(rows, 0);
        QVERIFY(!rows[0].balanceShown);
        QVERIFY(!rows[0].paidShown);
        QCOMPARE(rows[0].paidCents, qint64(0));
    }

    // Electricity (E = 10 yuan) above a water account whose new balance is -30 yuan.
    void distribution_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("typedWater");
        QTest::addColumn<qint64>("water");
        QTest::addColumn<qint64>("electric");
        QTest::newRow("600: water filled 100 more") << qint64(60000) << qint64(0) << qint64(13000) << qint64(47000);
        QTest::newRow("300: water filled to zero") << qint64(30000) << qint64(0) << qint64(3000) << qint64(27000);
        QTest::newRow("a typed amount stays") << qint64(60000) << qint64(12000) << qint64(12000) << qint64(48000);
    }
    void distribution()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, typedWater);
        QFETCH(qint64, water);
        QFETCH(qint64, electric);
        QList<Row> rows{meterRow(QStringLiteral("电费"), QStringLiteral("电表"), 0, 1000),
                        meterRow(QStringLiteral("水费"), QStringLiteral("水表"), 3000, 0)};
        rows[0].checked = rows[1].checked = true;
        rows[1].paidCents = typedWater;
        groupBalance(rows, 0);
        groupBalance(rows, 1);
        assignCharge(rows, 0, received);
        QCOMPARE(rows[1].paidCents, water);
        QCOMPARE(rows[0].paidCents, electric);
        QCOMPARE(paidTotal(rows), received);
        QCOMPARE(rows[0].balanceCents, 1000 + electric);
    }

    void distributionPaysTiedRowsFirst()
    {
        QList<Row> rows = table();
        tick(rows, 1, true, 1);
        rows[0].paidCents = 2000;
        assignCharge(rows, 1, 10000);
        QCOMPARE(rows[1].paidCents, qint64(8000));
        QCOMPARE(paidTotal(rows), qint64(10000));
    }

    void distributionWithoutElectricityLeavesTheRest()
    {
        QList<Row> rows{meterRow(QStringLiteral("水费"), QStringLiteral("水表"), 3000, 0)};
        rows[0].checked = true;
        groupBalance(rows, 0);
        assignCharge(rows, -1, 10000);
        QCOMPARE(rows[0].paidCents, qint64(3000));
        QCOMPARE(paidTotal(rows), qint64(3000));
    }

    void lockRule()
    {
        QList<Row> rows{meterRow(QStringLiteral("电费"), QStringLiteral("电表"), 0, 0),
                        meterRow(QStringLiteral("水费"), QStringLiteral("水表"), 0, 0)};
        rows[0].checked = rows[1].checked = true;
        rows[0].paidCents = 50000;
        rows[1].paidCents = 12000;   // typed into the water account
        // locked: electricity takes the difference, the received amount stays
        QList<Row> locked = rows;
        LockOutcome out = sumAllCharged(locked, 1, 0, 50000, true);
        QCOMPARE(locked[0].paidCents, qint64(38000));
        QCOMPARE(out.sumMoney, qint64(50000));
        QCOMPARE(out.writeMoney, qint64(50000));
        QCOMPARE(locked[0].balanceCents, qint64(38000));
        // unlocked: the received amount follows the rows
        QList<Row> open = rows;
        out = sumAllCharged(open, 1, 0, 50000, false);
        QCOMPARE(open[0].paidCents, qint64(50000));
        QCOMPARE(out.sumMoney, qint64(62000));
        QCOMPARE(out.writeMoney, qint64(62000));
        // locked without a row to take the difference: the locked amount stays (the save
        // refuses until the rows add up to it)
        for (const int electric : {-1, 0}) {
            QList<Row> alone{rows[1]};
            out = sumAllCharged(alone, 0, electric, 50000, true);
            QCOMPARE(out.sumMoney, qint64(50000));
            QCOMPARE(out.writeMoney, qint64(50000));
            QCOMPARE(alone[0].paidCents, qint64(12000));
        }
    }

    void meterTexts()
    {
        QCOMPARE(rangeText(false, Decimal{1735, 0}, Decimal{215, 0}), QStringLiteral("1520-1735"));
        QCOMPARE(rangeText(true, Decimal{1735, 0}, Decimal{215, 0}), QStringLiteral("更换-1735"));
        QCOMPARE(readingRemark(isoDate("2024-02-25"), isoDate("2024-04-20"), 20), QStringLiteral("202402-03"));
        QCOMPARE(readingRemark(QDate(), QDate(), 20), QString());
    }

    void periods_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QDate>("end");
        QTest::newRow("months clamp to the month's end") << isoDate("2024-01-31") << 3 << "月" << isoDate("2024-04-30");
        QTest::newRow("years") << isoDate("2024-03-01") << 1 << "年" << isoDate("2025-03-01");
        QTest::newRow("days") << isoDate("2024-02-28") << 2 << "日" << isoDate("2024-03-01");
    }
    void periods()
    {
        QFETCH(QDate, start);
        QFETCH(int, n);
        QFETCH(QString, unit);
        QFETCH(QDate, end);
        QCOMPARE(periodEnd(start, n, unit), end);
        QCOMPARE(PreCharge::periodStartBefore(end, n, unit).isValid(), true);
        if (unit != QStringLiteral("月"))
            QCOMPARE(PreCharge::periodStartBefore(end, n, unit), start);
    }

    void planWritesWhatWasCredited()
    {
        QList<Row> rows = table();
        tick(rows, 1, true, 1);
        tick(rows, 2, true, 1);
        tick(rows, 4, false, 1);
        rows[0].feeCents = rows[0].subtotalCents = 12000;
        rows[0].paidCents = 10000;
        rows[0].quantity = QStringLiteral("3");
        rows[1].paidCents = 30000;
        rows[2].paidCents = 5000;
        rows[2].earliest = rows[3].earliest = rows[4].earliest = isoDate("2024-02-01");
        rows[2].latest = rows[3].latest = rows[4].latest = isoDate("2024-02-29");
        PreChargeSave::Business b;
        b.receivedCents = 45000;
        PreChargeSave::Plan p = PreChargeSave::plan(rows, b);
        QVERIFY2(p.ok, qPrintable(p.message));
        QCOMPARE(p.fees.size(), 1);
        QCOMPARE(p.fees[0].end, isoDate("2024-04-30"));
        QCOMPARE(p.fees[0].paidCents, qint64(10000));
        QCOMPARE(p.fees[0].feeCents, qint64(12000));
        QCOMPARE(p.accounts.size(), 2);
        QCOMPARE(p.accounts[0].feeName, QStringLiteral("电费"));
        QCOMPARE(p.accounts[0].deductedCents, qint64(5000));
        QCOMPARE(p.accounts[1].feeName, QStringLiteral("水费"));
        QCOMPARE(p.accounts[1].deductedCents, qint64(3000));   // the third row is not ticked
        QCOMPARE(p.marks.size(), 2);                            // only the ticked rows' readings
        QCOMPARE(p.marks[1].group, QStringLiteral("B"));
        QCOMPARE(p.deductedCents, qint64(8000));

        // a tied fee of quantity 0 writes no period
        rows[0].quantity = QStringLiteral("0");
        p = PreChargeSave::plan(rows, b);
        QVERIFY(p.ok);
        QVERIFY(p.fees.isEmpty());
    }

    void planRefusals_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("received differs") << 0 << "收取金额500.00元与各行收款合计450.00元不一致";
        QTest::newRow("locked amount differs") << 6 << "收取金额已锁定为500.00元，但各行收款合计450.00元";
        QTest::newRow("electricity unticked") << 1 << "收取金额450.00元与各行收款合计0.00元不一致";
        QTest::newRow("fractional quantity") << 2 << "不是整数";
        QTest::newRow("two versions charged") << 3 << "两个费率版本";
        QTest::newRow("seven receipt rows") << 4 << "最多打印6行";
        QTest::newRow("surcharge lines count") << 5 << "最多打印6行";
    }
    void planRefusals()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QList<Row> rows = table();
        tick(rows, 1, true, 1);
        rows[0].paidCents = 10000;
        rows[1].paidCents = 35000;
        PreChargeSave::Business b;
        b.receivedCents = 45000;
        switch (kind) {
        case 0: b.receivedCents = 50000; break;
        case 6: b.receivedCents = 50000; b.receivedLocked = true; break;
        case 1: tick(rows, 1, false, 1); break;
        case 2: rows[0].quantity = QStringLiteral("1.5"); break;
        case 3: {
            Row older = rows[0];
            older.paidCents = 0;
            rows.insert(0, older);
            break;
        }
        case 4:
        case 5:
            for (int i = 0; i < (kind == 4 ? 5 : 3); ++i) {
                Row extra = meterRow(QStringLiteral("燃气%1").arg(i), QStringLiteral("燃气表%1").arg(i), 100);
                extra.checked = true;
                extra.surchargeCents = 50;
                rows << extra;
            }
            b.separateSurcharges = kind == 5;
            break;
        }
        const PreChargeSave::Plan p = PreChargeSave::plan(rows, b);
        QVERIFY(!p.ok);
        QVERIFY2(p.message.contains(message), qPrintable(p.message));
    }
};

} // namespace tst_prechargerules

VARNEK_TEST_MAIN(tst_prechargerules::TestPreChargeRules)
#include "tst_prechargerules.moc"
