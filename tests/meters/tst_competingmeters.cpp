// Saves of meters that meet another desk's save, each desk on a connection of its own, the
// program's own save functions: a fee type deleted while a meter of its kind is being added
// (by the meter management, the meter import or a registration edit) is never deleted with the
// new meter cascading away; a meter edit made on a screen that showed the meter before another
// desk moved or regrouped it is refused and names what changed.
#include "heldsave.h"
#include "seededsite.h"
#include "testdb.h"
#include "testenv.h"

#include "foundation/appstate.h"
#include "meters/meterimport.h"
#include "meters/metermanage.h"
#include "property/customerchange.h"
#include "property/feetyperules.h"
#include "property/realtyregistsave.h"

#include <QSqlQuery>

namespace {

const QString code = Seed::flatWithMeters;   // 1-1-0301: 水表 and 电表, no business
const QString gasFee = QStringLiteral("燃气费");
const QString gasMeter = QStringLiteral("燃气表");

// The fee-type editor's deletion of one fee type as its table model saves it: the delete guard
// again inside the transaction, then the row's DELETE (at READ COMMITTED, run again after a lost
// conflict).
TxResult deleteFeeType(const QSqlDatabase &db, const QString &fee)
{
    TransactionRunner runner(db);
    runner.setReadCommitted(true);
    return runner.runAgainOnConflict([&](TxContext &tx) {
        const QString refusal = FeeTypeRules::checkDeleteInTransaction(tx, {FeeTypeRules::FeeNames{fee, fee, QString(), QString()}});
        if (tx.failed())
            return false;
        if (!refusal.isEmpty()) {
            tx.fail(refusal);
            return false;
        }
        return tx.exec(QStringLiteral("DELETE FROM `feetype` WHERE `费用名称` = ?"), {fee});
    });
}

const QMap<QString, QString> fees{{QStringLiteral("水表"), QStringLiteral("水费")},
                                  {QStringLiteral("电表"), QStringLiteral("电费")},
                                  {gasMeter, gasFee}};

// The saves that give 1-1-0301 a gas meter, each as its screen makes it.
TxResult addGasMeter(const QSqlDatabase &db, const QString &how)
{
    if (how == QLatin1String("add")) {
        MeterManage::Request r;
        r.op = MeterManage::Op::Add;
        r.key = {code, gasMeter, QStringLiteral("厨房")};
        r.newName = gasMeter;
        r.newPosition = QStringLiteral("厨房");
        r.openingReading = 5;
        r.openingDate = QDate(2026, 2, 15);
        r.user = QStringLiteral("测试员");
        r.module = QStringLiteral("仪表管理");
        return MeterManage::save(db, r).tx;
    }
    if (how == QLatin1String("edit")) {
        // The water meter becomes a gas meter (its kind is what the edit changes).
        MeterManage::Request r;
        r.op = MeterManage::Op::Edit;
        r.key = {code, QStringLiteral("水表"), QString()};
        r.newName = gasMeter;
        r.shownGroup = QString();
        r.user = QStringLiteral("测试员");
        r.module = QStringLiteral("仪表管理");
        return MeterManage::save(db, r).tx;
    }
    if (how == QLatin1String("import")) {
        const MeterImport::Row row{code, gasMeter, QStringLiteral("厨房"), QString(), QStringLiteral("5"),
                                   QStringLiteral("20"), QString()};
        return MeterImport::save(db, {row}, fees, QDate(2026, 3, 15), QStringLiteral("测试员"), QStringLiteral("仪表导入")).tx;
    }
    // The registration edit: the property as looked up, and a gas meter row with an opening
    // reading and an opening prepayment of 20.00.
    RealtyRegist::SaveInput in;
    in.mode = RealtyRegist::Edit;
    in.code = code;
    in.type = Seed::flatType;
    in.rule = Seed::flatRule;
    in.separator = QStringLiteral("-");
    in.exists = true;
    in.realtyFields = {{QStringLiteral("楼层"), 3}, {QStringLiteral("计费面积"), QStringLiteral("89.50")}};
    in.customerFields = {{QStringLiteral("客户姓名"), QStringLiteral("张三")}};
    QList<RealtyRegist::MeterRow> rows;
    QSqlError error;
    RealtyRegist::loadMeters(code, fees, &rows, &error, db);
    in.loadedMeters = rows;
    RealtyRegist::MeterRow gas;
    gas.kind = gasMeter;
    gas.location = QStringLiteral("厨房");
    gas.reading = QStringLiteral("5");
    gas.date = QStringLiteral("2026-02-15");
    gas.hasBalance = true;
    gas.balance = QStringLiteral("20.00");
    rows << gas;
    in.meters = rows;
    in.loadedCustomer = CustomerChange::customerState(code, db, &in.customerLoaded);
    in.user = QStringLiteral("测试员");
    in.workDate = QDate(2026, 3, 15);
    in.meterFeeMap = fees;
    in.module = QStringLiteral("房产登记");
    return RealtyRegist::save(in, db);
}

} // namespace

class TestCompetingMeters : public QObject
{
    Q_OBJECT

    std::unique_ptr<SeededSite> site;

    int gasMeters() { return site->value(QStringLiteral("SELECT COUNT(*) FROM `meter` WHERE `仪表名称` = ?"), {gasMeter}).toInt(); }
    int gasReadings()
    {
        return site->value(QStringLiteral("SELECT COUNT(*) FROM `meterbalance` WHERE `仪表名称` = ?"), {gasMeter}).toInt();
    }
    int gasPrepayments()
    {
        return site->value(QStringLiteral("SELECT COUNT(*) FROM `precharge` WHERE `费用名称` = ?"), {gasFee}).toInt();
    }
    bool gasFeeType() { return site->value(QStringLiteral("SELECT COUNT(*) FROM `feetype` WHERE `费用名称` = ?"), {gasFee}).toInt() == 1; }

private slots:
    void init()
    {
        site = std::make_unique<SeededSite>(QStringLiteral("cm"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        // A metered fee whose kind no meter has yet: it may be deleted.
        QVERIFY2(site->insert(QStringLiteral("feetype"),
                              {{QStringLiteral("费用名称"), gasFee}, {QStringLiteral("计费方式"), QStringLiteral("仪表")},
                               {QStringLiteral("仪表名称"), gasMeter}, {QStringLiteral("收取方式"), QStringLiteral("预存扣费")},
                               {QStringLiteral("启用"), QStringLiteral("Y")}, {QStringLiteral("费用性质"), QStringLiteral("常规")},
                               {QStringLiteral("保留小数"), 2}}),
                 qPrintable(site->error()));
    }
    void cleanup() { site.reset(); }

    // A desk saves a gas meter for 1-1-0301 and is held right before its COMMIT; another desk
    // deletes the gas fee type meanwhile. The deletion waits for the meter and then refuses,
    // naming the meter now there; the meter, its opening reading and its opening prepayment
    // stay. (The deletion used to see nothing, delete the fee type after the meter's COMMIT and
    // take the meter and its reading along by the cascade: both desks told "saved".)
    void feeTypeDeletedWhileAMeterOfItsKindIsSaved_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("readings");
        QTest::addColumn<int>("prepayments");
        QTest::newRow("meter management: add") << "add" << 1 << 0;
        QTest::newRow("meter management: edit to the kind") << "edit" << 1 << 0;
        QTest::newRow("meter import") << "import" << 1 << 1;
        QTest::newRow("registration edit") << "registration" << 1 << 1;
    }
    void feeTypeDeletedWhileAMeterOfItsKindIsSaved()
    {
        QFETCH(QString, how);
        QFETCH(int, readings);
        QFETCH(int, prepayments);
        TxResult deletion;
        HeldSave meet(QSqlDatabase::database().connectionName(), site->siteDb(),
                      [&](const QSqlDatabase &db) { deletion = deleteFeeType(db, gasFee); });
        const TxResult meter = addGasMeter(QSqlDatabase::database(), how);
        meet.finish();
        QVERIFY2(meter.ok, qPrintable(meter.message));
        QVERIFY(meet.held());
        QVERIFY2(meet.otherWaited(), "the deletion did not wait for the meter being saved");
        QVERIFY2(!deletion.ok, "the fee type was deleted although a meter of its kind was saved");
        // It names the first use it counts: the prepayment, else the meter.
        QVERIFY2(deletion.message.contains(QStringLiteral("有了新的使用记录"))
                     && deletion.message.contains(prepayments > 0 ? QStringLiteral("1 条预存记录") : gasMeter),
                 qPrintable(deletion.message));
        QVERIFY(gasFeeType());
        QCOMPARE(gasMeters(), 1);
        QCOMPARE(gasReadings(), readings);
        QCOMPARE(gasPrepayments(), prepayments);
    }

    // The other way round: the deletion is held before its COMMIT, the meter import waits and
    // then fails as a whole (its kind is gone): no meter, no reading, no prepayment of the
    // deleted fee stays.
    void meterImportedWhileItsFeeTypeIsDeleted()
    {
        TxResult import;
        HeldSave meet(QSqlDatabase::database().connectionName(), site->siteDb(),
                      [&](const QSqlDatabase &db) { import = addGasMeter(db, QStringLiteral("import")); });
        const TxResult deletion = deleteFeeType(QSqlDatabase::database(), gasFee);
        meet.finish();
        QVERIFY2(deletion.ok, qPrintable(deletion.message));
        QVERIFY(meet.otherWaited());
        QVERIFY(!import.ok);
        QVERIFY(!gasFeeType());
        QCOMPARE(gasMeters(), 0);
        QCOMPARE(gasReadings(), 0);
        QCOMPARE(gasPrepayments(), 0);
    }

    // A meter edit whose screen showed the meter before another desk changed it: moved (its
    // key is gone) or regrouped. The edit is refused, says what changed, and saves nothing; the
    // other desk's change stays. (It used to be told saved: its UPDATE matched nothing, or it
    // wrote the old group back over the other desk's.)
    void meterEditAfterAnotherDeskChangedTheMeter_data()
    {
        QTest::addColumn<QString>("otherPosition");
        QTest::addColumn<QString>("otherGroup");
        QTest::addColumn<QString>("said");
        QTest::newRow("moved to 客厅") << "客厅" << "" << "已不存在";
        QTest::newRow("regrouped") << "" << "二组" << "“二组”";
    }
    void meterEditAfterAnotherDeskChangedTheMeter()
    {
        QFETCH(QString, otherPosition);
        QFETCH(QString, otherGroup);
        QFETCH(QString, said);
        // Both screens showed 1-1-0301's water meter: no position, no group.
        auto edit = [&](const QSqlDatabase &db, const QString &position, const QString &group) {
            MeterManage::Request r;
            r.op = MeterManage::Op::Edit;
            r.key = {code, QStringLiteral("水表"), QString()};
            r.newName = QStringLiteral("水表");
            r.newPosition = position;
            r.newGroup = group;
            r.shownGroup = QString();
            r.user = QStringLiteral("测试员");
            r.module = QStringLiteral("仪表管理");
            return MeterManage::save(db, r);
        };
        QSqlDatabase other = TestDb::openNamed(QStringLiteral("otherdesk"), site->siteDb());
        const MeterManage::Result first = edit(other, otherPosition, otherGroup);
        QVERIFY2(first.tx.ok, qPrintable(first.tx.message));
        const QStringList stored = site->snapshot(QStringLiteral("meter"));

        const MeterManage::Result mine = edit(QSqlDatabase::database(), QString(), QStringLiteral("一组"));
        QVERIFY2(!mine.tx.ok, "a meter edit was told saved over another desk's change it never saw");
        QVERIFY(mine.refused);
        QVERIFY2(mine.tx.message.contains(code) && mine.tx.message.contains(said), qPrintable(mine.tx.message));
        QCOMPARE(site->snapshot(QStringLiteral("meter")), stored);
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("otherdesk"));
    }
};

VARNEK_TEST_MAIN(TestCompetingMeters)
#include "tst_competingmeters.moc"
