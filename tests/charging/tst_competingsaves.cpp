// What the screens of other desks change while a cashier works on a property, and the business
// that the cashier then saves: a suspension saved meanwhile (the centre charges no suspended
// property) and the deletion of the fee type being charged are seen inside the business's
// transaction, and the business is refused with nothing written; each desk on a connection of
// its own.
#include "heldsave.h"
#include "seededsite.h"
#include "testdb.h"
#include "testenv.h"

#include "charging/depositbusiness.h"
#include "charging/feeloadsql.h"
#include "charging/feesaveplan.h"
#include "charging/prechargerules.h"
#include "foundation/appstate.h"
#include "foundation/mysqltablemodel.h"
#include "property/feetyperules.h"
#include "property/pauserules.h"
#include "property/wgtmanagefeetype.h"

#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>

namespace {

const QString flatCode = Seed::flatWithMeters;   // 1-1-0301: no business yet, 水费 prepaid 50.00
const QDate day(2026, 3, 15);

// A fee business of 1-1-0301 as the fee frame builds it from what it loaded on `db`: one row of
// `fee`, a household fee, from 2026-01-01 (a temporary fee: no period).
struct FeeBusiness
{
    FeeSave::Business business;
    FeeSave::Plan plan;
};
FeeBusiness loadFee(const QSqlDatabase &db, const QString &fee, bool regular)
{
    FeeSave::Loaded loaded;
    loaded.charges = FeeLoad::lastCharges(flatCode, nullptr, db);
    FeeSave::ItemRow row;
    row.name = fee;
    row.selected = row.checked = true;
    row.method = QStringLiteral("按户");
    row.nature = regular ? QStringLiteral("常规") : QStringLiteral("临时");
    row.start = QDate(2026, 1, 1);
    row.startText = QStringLiteral("2026-01-01");
    if (regular)
        row.nextStart = QDate(2026, 2, 1);
    row.quantity = QStringLiteral("1");
    row.amount = QStringLiteral("10.00");
    FeeBusiness f;
    f.business = FeeSave::Business{flatCode, QStringLiteral("收费"), QStringLiteral("收费员"), QStringLiteral("收费中心"), day,
                                   QString()};
    f.plan = FeeSave::plan({row}, f.business, loaded);
    return f;
}

// A prepayment of 100.00 into 1-1-0301's 水费 account, as loaded on `db`.
PreChargeSave::Plan loadPrepayment(const QSqlDatabase &db, PreChargeSave::Business *business)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT `余额` FROM `precharge` WHERE `房产编号` = ? AND `费用名称` = ? "
                             "ORDER BY `收取日期` DESC, `流水号` DESC LIMIT 1"));
    q.addBindValue(flatCode);
    q.addBindValue(Seed::waterFee);
    const qint64 opening = q.exec() && q.next() ? q.value(0).toLongLong() : 0;
    business->realtyCode = flatCode;
    business->user = QStringLiteral("收费员");
    business->module = QStringLiteral("收费中心");
    business->workDate = day;
    business->receivedCents = 10000;
    PreChargeSave::Plan plan;
    plan.ok = true;
    plan.accounts << PreChargeSave::Account{Seed::waterFee, opening, 10000, 0};
    return plan;
}

BusinessResult saveLoaded(const QSqlDatabase &db, const QString &what, const FeeBusiness &fee,
                          const PreChargeSave::Plan &prepayment, const PreChargeSave::Business &prepaid)
{
    if (what == QLatin1String("fee"))
        return FeeSave::save(fee.plan, fee.business, QStringLiteral("yyMMdd"), db);
    return PreChargeSave::save(prepayment, prepaid, QStringLiteral("yyMMdd"), db);
}

// The suspension screen's save of `mode` for 1-1-0301 as looked up on `db`.
TxResult pauseSave(const QSqlDatabase &db, int mode, const QDate &date)
{
    Pause::Request r;
    r.mode = mode;
    r.current = Pause::lookup(flatCode, db);
    r.stateAtStart = r.current.state;
    r.date = date;
    r.user = QStringLiteral("管理员");
    r.module = QStringLiteral("暂停与恢复");
    return Pause::save(r, db);
}

} // namespace

class TestCompetingSaves : public QObject
{
    Q_OBJECT

    std::unique_ptr<SeededSite> site;
    QSqlDatabase cashier;

    QStringList business() const
    {
        return site->snapshot(QStringLiteral("money")) + site->snapshot(QStringLiteral("feelist"))
               + site->snapshot(QStringLiteral("precharge"));
    }

private slots:
    void init()
    {
        site = std::make_unique<SeededSite>(QStringLiteral("cs"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        QVERIFY2(site->addPauseList(), qPrintable(site->error()));
        cashier = TestDb::openNamed(QStringLiteral("cashier"), site->siteDb());
        QVERIFY(cashier.isOpen());
    }
    void cleanup()
    {
        cashier = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("cashier"));
        site.reset();
    }

    // The cashier has loaded the property; then the suspension screen suspends it. The fee or
    // prepayment saved after that is refused, naming the suspension, and nothing is stored;
    // once the property is resumed, the same save goes through.
    void suspensionSavedWhileTheCashierWorks_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("fee") << "fee";
        QTest::newRow("prepayment") << "prepayment";
    }
    void suspensionSavedWhileTheCashierWorks()
    {
        QFETCH(QString, what);
        const FeeBusiness fee = loadFee(cashier, Seed::householdFee, true);
        QVERIFY2(fee.plan.ok, qPrintable(fee.plan.message));
        PreChargeSave::Business prepaid;
        const PreChargeSave::Plan prepayment = loadPrepayment(cashier, &prepaid);

        const TxResult suspended = pauseSave(QSqlDatabase::database(), Pause::ModeAdd, QDate(2026, 3, 10));
        QVERIFY2(suspended.ok, qPrintable(suspended.message));

        const QStringList before = business();
        const BusinessResult refused = saveLoaded(cashier, what, fee, prepayment, prepaid);
        QVERIFY2(!refused.ok, "a suspended property was charged");
        for (const QString &n : {flatCode, QStringLiteral("2026-03-10"), QStringLiteral("暂停")})
            QVERIFY2(refused.message.contains(n), qPrintable(refused.message));
        QCOMPARE(business(), before);

        const TxResult resumed = pauseSave(QSqlDatabase::database(), Pause::ModeAdd, QDate(2026, 3, 12));
        QVERIFY2(resumed.ok, qPrintable(resumed.message));
        const BusinessResult saved = saveLoaded(cashier, what, fee, prepayment, prepaid);
        QVERIFY2(saved.ok, qPrintable(saved.message));
    }

    // The cashier has loaded a fee that was never charged; then the fee-type editor deletes its
    // fee type (nothing uses it yet). The charge saved after that is refused, naming the fee:
    // no charge of a fee type that no longer exists is stored. A prepayment into an account of a
    // deleted fee is refused alike.
    void feeTypeDeletedWhileTheCashierWorks_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("fee") << "fee";
        QTest::newRow("prepayment") << "prepayment";
    }
    void feeTypeDeletedWhileTheCashierWorks()
    {
        QFETCH(QString, what);
        const QString newFee = QStringLiteral("保洁费");
        QVERIFY(site->insert(QStringLiteral("feetype"),
                             {{QStringLiteral("费用名称"), newFee}, {QStringLiteral("计费方式"), QStringLiteral("按户")},
                              {QStringLiteral("启用"), QStringLiteral("Y")}, {QStringLiteral("顺序"), 8},
                              {QStringLiteral("费用性质"), QStringLiteral("临时")}, {QStringLiteral("保留小数"), 2}}));
        const FeeBusiness fee = loadFee(cashier, newFee, false);
        QVERIFY2(fee.plan.ok, qPrintable(fee.plan.message));
        PreChargeSave::Business prepaid;
        PreChargeSave::Plan prepayment = loadPrepayment(cashier, &prepaid);
        prepayment.accounts.first().feeName = newFee;
        prepayment.accounts.first().openingCents = 0;

        {
            // The fee-type editor of another desk (the default connection): 删除, then 保存.
            MsgBoxRecorder boxes;
            WgtManageFeeType editor(nullptr);
            int row = -1;
            for (int r = 0; r < editor.model->rowCount(); ++r)
                if (editor.model->index(r, editor.column(QStringLiteral("费用名称"))).data().toString() == newFee)
                    row = r;
            QVERIFY(row >= 0);
            editor.tableView->selectRow(row);
            editor.pbDele->click();
            editor.pbSave->click();
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
            QCOMPARE(site->value(QStringLiteral("SELECT COUNT(*) FROM feetype WHERE `费用名称` = ?"), {newFee}).toInt(), 0);
        }

        const QStringList before = business();
        const BusinessResult refused = saveLoaded(cashier, what, fee, prepayment, prepaid);
        QVERIFY2(!refused.ok, "a fee type deleted meanwhile was charged");
        QVERIFY2(refused.message.contains(newFee) && refused.message.contains(QStringLiteral("删除")),
                 qPrintable(refused.message));
        QCOMPARE(business(), before);
    }

    // A fee type's deletion is held before its COMMIT; a cashier charging that fee on 1-1-0301
    // waits for it (the fee's guard row: the two never both commit). While that business waits,
    // it holds nothing another desk needs: a deposit taken for 1-1-0101 (whose guard row is new,
    // just before 1-1-0301's) goes through at once. It used to wait: the waiting business had
    // read its locking reads first, at REPEATABLE READ, and held the gap before its property's
    // guard row. The charge is then refused, naming the deleted fee.
    void businessWaitingForAFeeHoldsNoOtherDesk()
    {
        const QString newFee = QStringLiteral("保安费");
        QVERIFY(site->insert(QStringLiteral("feetype"),
                             {{QStringLiteral("费用名称"), newFee}, {QStringLiteral("计费方式"), QStringLiteral("按户")},
                              {QStringLiteral("启用"), QStringLiteral("Y")}, {QStringLiteral("费用性质"), QStringLiteral("临时")},
                              {QStringLiteral("保留小数"), 2}}));
        // 1-1-0301 has been charged before: its guard row is there.
        QVERIFY(site->exec(QStringLiteral("INSERT INTO `realtyguard` (`房产编号`, `版本`) VALUES (?, 1)"), {flatCode}));
        const FeeBusiness fee = loadFee(cashier, newFee, false);
        QVERIFY2(fee.plan.ok, qPrintable(fee.plan.message));

        BusinessResult charged, deposit;
        qint64 depositMs = -1;
        HeldSave meet(QSqlDatabase::database().connectionName(), site->siteDb(), [&](const QSqlDatabase &db) {
            charged = FeeSave::save(fee.plan, fee.business, QStringLiteral("yyMMdd"), db);
        });
        meet.whileWaiting = [&] {
            {
                QSqlDatabase third = TestDb::openNamed(QStringLiteral("thirddesk"), site->siteDb());
                Deposit::Taking t;
                t.itemName = QStringLiteral("装修押金");
                t.amountCents = 50000;
                t.amountText = QStringLiteral("500");
                t.reference = QStringLiteral("1-1-0101");
                t.customer = QStringLiteral("业主");
                t.cashier = QStringLiteral("收费员");
                t.module = QStringLiteral("收费中心");
                BusinessWriter writer(third);
                // A deposit that waited for a lock held here would wait until the writer's lock
                // wait ends it (the held save goes on only after this): its time tells a wait
                // from a busy machine.
                writer.lockWaitSeconds = 5;
                QElapsedTimer timer;
                timer.start();
                deposit = Deposit::saveTaking(writer, day, QStringLiteral("yyMMdd"), t);
                depositMs = timer.elapsed();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("thirddesk"));
        };
        TransactionRunner runner;
        runner.setReadCommitted(true);
        const TxResult deletion = runner.runAgainOnConflict([&](TxContext &tx) {
            const QString refusal = FeeTypeRules::checkDeleteInTransaction(tx, {FeeTypeRules::FeeNames{newFee, newFee, QString(), QString()}});
            return !tx.failed() && refusal.isEmpty() && tx.exec(QStringLiteral("DELETE FROM `feetype` WHERE `费用名称` = ?"), {newFee});
        });
        meet.finish();
        QVERIFY2(deletion.ok, qPrintable(deletion.message));
        QVERIFY2(meet.otherWaited(), "the charge of the fee did not wait for its deletion");
        QVERIFY2(deposit.ok, qPrintable(QStringLiteral("the deposit of another property waited %1 ms: %2").arg(depositMs).arg(deposit.message)));
        QVERIFY2(depositMs < 5000, qPrintable(QStringLiteral("the deposit took %1 ms").arg(depositMs)));
        QVERIFY(!charged.ok);
        QVERIFY2(charged.message.contains(newFee), qPrintable(charged.message));
    }
};

VARNEK_TEST_MAIN(TestCompetingSaves)
#include "tst_competingsaves.moc"
