// Saving a fee business: what the plan refuses before anything is written, and what its
// statements leave in the site's tables on the real server (one feelist row per fee, the meter
// readings of a group, the money amount equal to the detail rows, the log text), also when the
// connection is killed in the middle. What the desk loaded is checked again inside the save:
// a fee charged or a reading changed by another connection since refuses the save, and of
// eight desks saving one month at once exactly one succeeds.
#include "testenv.h"
#include "feesite.h"
#include "testdb.h"

#include "charging/feesaveplan.h"
#include "foundation/appstate.h"

#include <QMutex>
#include <QThread>

namespace tst_feesave {
using namespace FeeSave;

namespace {


ItemRow feeRow(const QString &name, const QString &start, const QString &next, const QString &quantity,
               const QString &amount, const QString &nature = QStringLiteral("常规"))
{
    ItemRow r;
    r.name = name;
    r.selected = r.checked = true;
    r.method = QStringLiteral("面积");
    r.nature = nature;
    r.start = isoDate(qPrintable(start));
    r.startText = start;
    r.startLocked = true;
    r.nextStart = isoDate(qPrintable(next));
    r.quantity = quantity;
    r.amount = amount;
    return r;
}

ItemRow waterRow()
{
    ItemRow r;
    r.name = QStringLiteral("电费#A");
    r.selected = r.checked = true;
    r.method = QStringLiteral("仪表");
    r.nature = QStringLiteral("常规");
    r.quantity = QStringLiteral("50");
    r.amount = QStringLiteral("175.00");
    r.surcharge = QStringLiteral("40.00");
    r.discount = QStringLiteral("5.50");
    r.meterName = QStringLiteral("电表");
    r.latestReading = isoDate("2026-02-20");
    return r;
}

Business business()
{
    Business b;
    b.realtyCode = QStringLiteral("1-1-0301");
    b.businessType = QStringLiteral("收费");
    b.user = QStringLiteral("测试员");
    b.module = QStringLiteral("收费中心");
    b.workDate = isoDate("2026-03-15");
    b.meterColumn = QStringLiteral("抄表分组");
    return b;
}

// What a desk loads for 1-1-0301 (as the fee frame does): the latest business of each fee and
// the uncharged readings of 电表 group A up to 2026-02-20.
Loaded loadedNow(const QSqlDatabase &db = QSqlDatabase::database())
{
    Loaded l;
    l.charges = FeeLoad::lastCharges(QStringLiteral("1-1-0301"), nullptr, db);
    const SqlStatement s = FeeLoad::groupReadingsStatement(QStringLiteral("1-1-0301"), QStringLiteral("电表"),
                                                           QStringLiteral("A"), isoDate("2026-02-20"),
                                                           QStringLiteral("抄表分组"), false);
    QSqlQuery q(db);
    q.prepare(s.sql);
    for (const QVariant &v : s.values)
        q.addBindValue(v);
    if (q.exec())
        l.readings.insert(Loaded::meterKey(QStringLiteral("电表"), QStringLiteral("A")), FeeLoad::groupReadingsFromQuery(q));
    return l;
}

// Saves the plan under the day's next number, as the frame does.
BusinessResult runPlan(const Plan &plan, const Business &b, int *serial = nullptr)
{
    const BusinessResult r = save(plan, b, QStringLiteral("yyMMdd"));
    if (serial)
        *serial = r.number.serial;
    return r;
}

DrawnNumber number(int serial)
{
    DrawnNumber n;
    n.date = QDate(2026, 3, 15);
    n.serial = serial;
    n.format = QStringLiteral("yyyyMM");
    return n;
}

} // namespace

class TestFeeSave : public QObject
{
    Q_OBJECT
private slots:
    void adjustmentRefusals_data()
    {
        QTest::addColumn<bool>("withBase");
        QTest::addColumn<bool>("baseChecked");
        QTest::addColumn<bool>("adjChecked");
        QTest::addColumn<QString>("adjStart");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no base above") << false << false << true << "2024-03-01"
                                       << "不能保存！“物业费[调整]”行前面没有找到“物业费”，可能没有设置、启用，或者排序错误。";
        QTest::newRow("different starts") << true << true << true << "2024-05-01"
                                          << "不能保存！“物业费[调整]”与上一行开始日期不一致，不能同时选择。";
        QTest::newRow("due but not chosen") << true << true << false << "2024-03-01"
                                            << "不能保存！“物业费[调整]”应该收取，但没有选择。";
        QTest::newRow("without its base") << true << false << true << "2024-03-01"
                                          << "不能保存！“物业费[调整]”选择，但上一行基本费没有选择。";
        QTest::newRow("both at one start") << true << true << true << "2024-03-01" << "";
    }
    void adjustmentRefusals()
    {
        QFETCH(bool, withBase);
        QFETCH(bool, baseChecked);
        QFETCH(bool, adjChecked);
        QFETCH(QString, adjStart);
        QFETCH(QString, refusal);
        QList<ItemRow> rows;
        if (withBase) {
            ItemRow base = feeRow(QStringLiteral("物业费"), QStringLiteral("2024-03-01"), QStringLiteral("2025-03-01"),
                                  QStringLiteral("12"), QStringLiteral("1231.20"));
            base.checked = base.selected = baseChecked;
            rows << base;
        }
        ItemRow adj = feeRow(QStringLiteral("物业费[调整]"), adjStart, QStringLiteral("2025-03-01"), QStringLiteral("12"),
                             QStringLiteral("307.80"));
        adj.checked = adj.selected = adjChecked;
        rows << adj;
        QCOMPARE(adjustmentRefusal(rows), refusal);
        const Plan p = plan(rows, business());
        QCOMPARE(p.ok, refusal.isEmpty());
        QCOMPARE(p.message, refusal);
    }

    void planRefusals()
    {
        const Business b = business();
        // Seven items: the receipt holds six.
        QList<ItemRow> seven;
        for (int i = 0; i < 7; ++i)
            seven << feeRow(QStringLiteral("费%1").arg(i), "2024-03-01", "2024-04-01", "1", "1.00");
        Plan p = plan(seven, b);
        QVERIFY(!p.ok);
        QCOMPARE(p.message, QStringLiteral("收取项目数超过允许数，不能保存！"));
        // A periodic row whose 止 was cleared has no next start.
        ItemRow cleared = feeRow(QStringLiteral("物业费"), "2024-03-01", "", "12", "1231.20");
        p = plan({cleared}, b);
        QVERIFY(!p.ok);
        QVERIFY(p.message.contains(QStringLiteral("“物业费”没有有效的“止”日")));
        // Two temporary rows of one fee are no chain.
        p = plan({feeRow(QStringLiteral("装修管理费"), "2026-03-15", "", "1", "100.00", QStringLiteral("临时")),
                  feeRow(QStringLiteral("装修管理费"), "2026-03-15", "", "1", "120.00", QStringLiteral("临时"))},
                 b);
        QVERIFY(!p.ok);
        QVERIFY(p.message.contains(QStringLiteral("“装修管理费”选择了多行")));
        // Two versions whose periods do not meet are no chain either.
        p = plan({feeRow(QStringLiteral("物业费"), "2024-03-01", "2024-06-01", "3", "307.80"),
                  feeRow(QStringLiteral("物业费"), "2024-07-01", "2024-08-01", "1", "128.25")},
                 b);
        QVERIFY(!p.ok);
        // A total beyond the money column.
        p = plan({feeRow(QStringLiteral("物业费"), "2024-03-01", "2025-03-01", "12", "21,474,836.48")}, b);
        QVERIFY(!p.ok);
        QVERIFY(p.message.contains(QStringLiteral("超出了允许的范围")));
        // A meter row while the grouping setting names no meter column.
        Business noColumn = b;
        noColumn.meterColumn.clear();
        QVERIFY(!plan({waterRow()}, noColumn).ok);
        // A meter row whose readings the desk did not read, or whose readings do not add up to
        // what the row shows.
        p = plan({waterRow()}, b);
        QVERIFY(!p.ok);
        QCOMPARE(p.message, QStringLiteral("“电费#A”（电表）的抄表记录与读取时显示的不一致。本次业务没有保存，请重新读取该房产后再办理。"));
        Loaded shown;
        shown.readings.insert(Loaded::meterKey(QStringLiteral("电表"), QStringLiteral("A")),
                              {FeeLoad::GroupReading{QString(), isoDate("2026-02-20"), 2030, 30, 10500, 2400},
                               FeeLoad::GroupReading{QStringLiteral("二楼"), isoDate("2026-02-20"), 220, 20, 7000, 1600}});
        QVERIFY(plan({waterRow()}, b, shown).ok);
        shown.readings.first()[1].cents = 7100;
        QVERIFY(!plan({waterRow()}, b, shown).ok);
    }

    // A meter without a reading group (NULL or '') has the group '', never a null text: bound as
    // NULL it would match no meter.
    void noGroupIsEmptyText()
    {
        ItemRow r = waterRow();
        r.name = QStringLiteral("电费");
        QVERIFY(!r.group().isNull());
        QCOMPARE(r.group(), QStringLiteral(""));
        QCOMPARE(Loaded::meterKey(QStringLiteral("电表"), QString()), Loaded::meterKey(QStringLiteral("电表"), QStringLiteral("")));
        QVERIFY(!FeeLoad::groupValue(QString()).isNull());
        QCOMPARE(FeeLoad::endReadingStatement("1-1-0301", "电表", QString(), isoDate("2026-02-20"), "抄表分组").values.at(2),
                 QVariant(QStringLiteral("")));
    }

    // What the desk loaded for a fee no longer holds when the save runs: another connection
    // charged it, or deleted the business it was loaded with. Nothing is saved and the message
    // names the fee; an unchanged history saves.
    void feeChangedSinceLoad_data()
    {
        QTest::addColumn<bool>("withHistory");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("charged by another desk")
            << false << "charge" << "“物业费”在读取之后已由№2603140005号业务收取。本次业务没有保存，请重新读取该房产后再办理。";
        QTest::newRow("charged again after a charge")
            << true << "charge" << "“物业费”在读取之后已由№2603140005号业务收取。本次业务没有保存，请重新读取该房产后再办理。";
        QTest::newRow("its last business deleted")
            << true << "delete" << "“物业费”读取时的最后一笔业务№2602010003已被删除或修改，收费期间已经改变。本次业务没有保存，请重新读取该房产后再办理。";
        QTest::newRow("unchanged") << true << "" << "";
    }
    void feeChangedSinceLoad()
    {
        QFETCH(bool, withHistory);
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        FeeSite site(QStringLiteral("fsr"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        if (withHistory)
            QVERIFY(site.insert("feelist", {{"房产编号", "1-1-0301"}, {"费用名称", "物业费"}, {"费用金额", 10740},
                                            {"收取日期", "2026-02-01"}, {"流水号", 3}, {"计费日期", "2026-03-01"}, {"数量", "1.00"}}));
        const Business b = business();
        const Loaded loaded = loadedNow();
        QCOMPARE(loaded.charges.contains(QStringLiteral("物业费")), withHistory);
        const QString start = withHistory ? QStringLiteral("2026-03-01") : QStringLiteral("2026-01-01");
        const Plan p = plan({feeRow(QStringLiteral("物业费"), start, QDate::fromString(start, Qt::ISODate).addMonths(12).toString(Qt::ISODate),
                                    "12", "1288.80")},
                            b, loaded);
        QVERIFY2(p.ok, qPrintable(p.message));
        // the other desk, on a connection of its own
        if (change == QLatin1String("charge")) {
            QVERIFY(site.insert("money", {{"收取日期", "2026-03-14"}, {"流水号", 5}, {"金额", 128880}, {"业务类型", "收费"},
                                          {"房产编号", "1-1-0301"}, {"收取人", "乙"}}));
            QVERIFY(site.insert("feelist", {{"房产编号", "1-1-0301"}, {"费用名称", "物业费"}, {"费用金额", 128880},
                                            {"收取日期", "2026-03-14"}, {"流水号", 5}, {"计费日期", "2027-03-01"}, {"数量", "12.00"}}));
        } else if (change == QLatin1String("delete")) {
            QVERIFY(site.exec("DELETE FROM feelist WHERE 流水号 = 3"));
        }
        const QStringList before = site.snapshot("feelist") + site.snapshot("money") + site.snapshot("log");
        const BusinessResult r = runPlan(p, b);
        QCOMPARE(r.ok, refusal.isEmpty());
        QCOMPARE(r.message, refusal);
        if (!r.ok)
            QCOMPARE(site.snapshot("feelist") + site.snapshot("money") + site.snapshot("log"), before);
        else
            QCOMPARE(site.value("SELECT COUNT(*) FROM feelist WHERE 收取日期 = '2026-03-15'").toInt(), 1);
    }

    // The readings of a meter row change between the load and the save on another connection:
    // the reading desk corrects one (REPLACE, as it saves), another desk charges one, one is
    // deleted, one is added inside the period. Nothing is saved and the message names the row,
    // its meter and the reading; the readings stay as the other connection left them.
    void readingsChangedSinceLoad_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("what");
        QTest::newRow("corrected at the reading desk")
            << "REPLACE INTO meterbalance (房产编号, 仪表名称, 安装位置, 抄表日期, 表显数字, 费率, 抄表员工, 用量, 费用金额, 附加费率, 附加金额) "
               "VALUES ('1-1-0301', '电表', '', '2026-02-20', 2045, 3.5, '抄表员', 45, 15750, 0.8, 3600)"
            << "2026-02-20的抄表记录的读数或金额已修改";
        QTest::newRow("charged by another desk")
            << "UPDATE meterbalance SET 收取日期 = '2026-03-14', 流水号 = 9 WHERE 安装位置 = '二楼' AND 抄表日期 = '2026-02-20'"
            << "“二楼”2026-02-20的抄表记录已被收取或删除";
        QTest::newRow("deleted")
            << "DELETE FROM meterbalance WHERE 安装位置 = '' AND 抄表日期 = '2026-02-20'"
            << "2026-02-20的抄表记录已被收取或删除";
        QTest::newRow("added inside the period")
            << "INSERT INTO meterbalance (房产编号, 仪表名称, 安装位置, 抄表日期, 表显数字, 用量, 费用金额) "
               "VALUES ('1-1-0301', '电表', '二楼', '2026-01-20', 210, 10, 3500)"
            << "新增了“二楼”2026-01-20的抄表记录";
    }
    void readingsChangedSinceLoad()
    {
        QFETCH(QString, sql);
        QFETCH(QString, what);
        FeeSite site(QStringLiteral("fsm"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const Business b = business();
        const Plan p = plan({feeRow(QStringLiteral("物业费"), "2026-01-01", "2027-01-01", "12", "1288.80"), waterRow()}, b,
                            loadedNow());
        QVERIFY2(p.ok, qPrintable(p.message));
        QVERIFY2(site.exec(sql), qPrintable(site.error()));
        const QStringList before = site.snapshot("meterbalance") + site.snapshot("feelist") + site.snapshot("money");
        const BusinessResult r = runPlan(p, b);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("“电费#A”（电表）在读取之后有变化：") + what
                                + QStringLiteral("。本次业务没有保存，请重新读取该房产后再办理。"));
        QCOMPARE(site.snapshot("meterbalance") + site.snapshot("feelist") + site.snapshot("money"), before);
    }

    // The property is deleted at another desk after the frame loaded it, as the save waits for the
    // property's guard row (here: right before the save changes it): the save reads the property
    // as it is now, and refuses saying that the property is gone; nothing is written.
    void propertyDeletedWhileTheSaveWaits()
    {
        FeeSite site(QStringLiteral("fsd"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const Business b = business();
        const Plan p = plan({feeRow(QStringLiteral("物业费"), "2026-01-01", "2027-01-01", "12", "1288.80")}, b, loadedNow());
        QVERIFY2(p.ok, qPrintable(p.message));
        const QStringList before = site.snapshot("money") + site.snapshot("log");
        bool deleted = false;
        TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &) {
            if (k == 0)   // the guard row next
                deleted = site.exec("DELETE FROM realty WHERE 房产编号 = '1-1-0301'");
        };
        const BusinessResult r = runPlan(p, b);
        TransactionRunner::statementHook() = nullptr;
        QVERIFY2(deleted, qPrintable(site.error()));
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("房产编号“1-1-0301”已不存在。本次业务没有保存，请重新读取该房产后再办理。"));
        QCOMPARE(site.snapshot("money") + site.snapshot("log"), before);
    }

    // While the save runs, its readings are held: the reading desk's correction waits for it
    // (here until its lock wait runs out) instead of changing what is being charged.
    void readingsHeldWhileSaving()
    {
        FeeSite site(QStringLiteral("fsh"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        QSqlDatabase readingDesk = TestDb::openNamed(QStringLiteral("readingdesk"), site.siteDb());
        QVERIFY(QSqlQuery(readingDesk).exec("SET SESSION innodb_lock_wait_timeout = 1"));
        QString deskError;
        TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &) {
            if (k == 8) {   // after the recheck, before the readings are marked
                QSqlQuery q(readingDesk);
                if (!q.exec("UPDATE meterbalance SET 表显数字 = 2045, 用量 = 45, 费用金额 = 15750 "
                            "WHERE 房产编号 = '1-1-0301' AND 安装位置 = '' AND 抄表日期 = '2026-02-20'"))
                    deskError = q.lastError().nativeErrorCode();
            }
        };
        const Business b = business();
        const Plan p = plan({feeRow(QStringLiteral("物业费"), "2026-01-01", "2027-01-01", "12", "1288.80"), waterRow()}, b,
                            loadedNow());
        QVERIFY(p.ok);
        const BusinessResult r = runPlan(p, b);
        TransactionRunner::statementHook() = nullptr;
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(deskError, QStringLiteral("1205"));
        QCOMPARE(site.rows("SELECT 表显数字, 费用金额, 收取日期 FROM meterbalance WHERE 抄表日期 = '2026-02-20' ORDER BY 安装位置"),
                 QStringList({QStringLiteral("2030|10500|2026-03-15"), QStringLiteral("220|7000|2026-03-15")}));
        readingDesk.close();
        readingDesk = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("readingdesk"));
    }

    // Eight desks load the property at once and save the same month, each on its connection:
    // exactly one business is stored, the others are refused naming the fee.
    void eightDesksOneMonth()
    {
        FeeSite site(QStringLiteral("fs8"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QString dbName = site.siteDb();
        const Business loaded = business();
        const Plan p = plan({feeRow(QStringLiteral("电梯费"), "2026-01-01", "2026-02-01", "1", "10.00"), waterRow()}, loaded,
                            loadedNow());
        QVERIFY2(p.ok, qPrintable(p.message));
        QMutex mutex;
        QStringList refusals;
        QStringList failures;
        int saved = 0;
        QList<QThread *> desks;
        for (int k = 0; k < 8; ++k) {
            desks << QThread::create([&, k] {
                const QString name = QStringLiteral("feedesk%1").arg(k);
                {
                    QSqlDatabase db = TestDb::openNamed(name, dbName);
                    const BusinessResult r = save(p, loaded, QStringLiteral("yyMMdd"), db);
                    QMutexLocker lock(&mutex);
                    if (r.ok)
                        ++saved;
                    else if (r.message.startsWith(QStringLiteral("“电梯费”在读取之后已由№")))
                        refusals << r.message;
                    else
                        failures << r.message + r.tx.error.text();
                    db.close();
                }
                QSqlDatabase::removeDatabase(name);
            });
        }
        for (QThread *t : desks)
            t->start();
        for (QThread *t : desks) {
            QVERIFY(t->wait(120000));
            delete t;
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QCOMPARE(saved, 1);
        QCOMPARE(refusals.size(), 7);
        QCOMPARE(site.rows("SELECT 费用名称, 计费日期 FROM feelist"), QStringList{QStringLiteral("电梯费|2026-02-01")});
        QCOMPARE(site.value("SELECT COUNT(*) FROM money WHERE 收取日期 = '2026-03-15'").toInt(), 1);
        QCOMPARE(site.rows("SELECT DISTINCT CONCAT(收取日期, '/', 流水号) FROM meterbalance WHERE 抄表日期 = '2026-02-20'"),
                 QStringList{QStringLiteral("2026-03-15/1")});
    }

    void logTextUsesMoneyText()
    {
        QCOMPARE(logText(QStringLiteral("1-1-301"), number(7), {QStringLiteral("物业费"), QStringLiteral("水费")},
                         1234567),
                 QStringLiteral("收取1-1-301,№2603150007,物业费,水费,计12345.67"));
        QCOMPARE(logText(QStringLiteral("1-1-301"), number(12), {}, 0),
                 QStringLiteral("收取1-1-301,№2603150012,,计0.00"));
    }

    void savesFeesAndMeters()
    {
        FeeSite site(QStringLiteral("fsv"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const Business b = business();
        ItemRow area = feeRow(QStringLiteral("物业费"), "2024-03-01", "2025-03-01", "12", "1,231.20");
        ItemRow unselected = feeRow(QStringLiteral("电梯费"), "2024-03-01", "2024-04-01", "1", "10.00");
        unselected.selected = unselected.checked = false;
        ItemRow temporary = feeRow(QStringLiteral("装修管理费"), "2026-03-15", "", "3", "300.00", QStringLiteral("临时"));
        temporary.discount = QStringLiteral("5.50");
        const Plan p = plan({area, unselected, temporary, waterRow()}, b, loadedNow());
        QVERIFY2(p.ok, qPrintable(p.message));
        QCOMPARE(p.itemCount, 3);
        QCOMPARE(p.totalCents, qint64(123120 + 30000 - 550 + 17500 + 4000 - 550));
        int serial = 0;
        const BusinessResult r = runPlan(p, b, &serial);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(serial, 1);
        QCOMPARE(site.rows(QStringLiteral("SELECT `收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人` FROM `money` WHERE `收取日期` = '2026-03-15'")),
                 QStringList{QStringLiteral("2026-03-15|1|173520|收费|1-1-0301|测试员")});
        QCOMPARE(site.rows(QStringLiteral("SELECT `费用名称`,`费用金额`,IFNULL(`优惠金额`,'<null>'),`计费日期`,CAST(`数量` AS CHAR) "
                                          "FROM `feelist` ORDER BY `费用名称`")),
                 QStringList({QStringLiteral("物业费|123120|<null>|2025-03-01|12.00"),
                              QStringLiteral("装修管理费|30000|-550|1000-01-01|3.00")}));
        // Both meters of group A are charged up to 02-20; the discount sits on one reading.
        QCOMPARE(site.rows(QStringLiteral("SELECT `安装位置`,`抄表日期`,`收取日期`,`流水号` "
                                          "FROM `meterbalance` WHERE `抄表日期` = '2026-02-20' ORDER BY `安装位置`")),
                 QStringList({QStringLiteral("|2026-02-20|2026-03-15|1"),
                              QStringLiteral("二楼|2026-02-20|2026-03-15|1")}));
        QCOMPARE(site.rows(QStringLiteral("SELECT `优惠金额` FROM `meterbalance` WHERE `优惠金额` IS NOT NULL")),
                 QStringList{QStringLiteral("-550")});
        // money equals its detail rows
        QCOMPARE(site.value(QStringLiteral("SELECT (SELECT SUM(`费用金额` + IFNULL(`优惠金额`,0)) FROM `feelist`) + "
                                           "(SELECT SUM(`费用金额` + IFNULL(`附加金额`,0) + IFNULL(`优惠金额`,0)) "
                                           "FROM `meterbalance` WHERE `流水号` = 1 AND `收取日期` = '2026-03-15')"))
                     .toLongLong(),
                 qint64(173520));
        QCOMPARE(site.rows(QStringLiteral("SELECT `用户`,`模块`,`描述` FROM `log` WHERE `描述` LIKE '收取%'")),
                 QStringList{QStringLiteral("测试员|收费中心|收取1-1-0301,№2603150001,物业费,装修管理费,电费,计1735.20")});
    }

    void chainIsOneFeelistRow()
    {
        FeeSite site(QStringLiteral("fsc"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        // 4 months at 1.2 up to the new rate, 8 months at 1.5 after it.
        ItemRow first = feeRow(QStringLiteral("物业费"), "2024-03-01", "2024-07-01", "4", "410.40");
        ItemRow second = feeRow(QStringLiteral("物业费"), "2024-07-01", "2025-03-01", "8", "1,026.00");
        second.discount = QStringLiteral("128.25");
        const Plan p = plan({first, second}, business());
        QVERIFY2(p.ok, qPrintable(p.message));
        QCOMPARE(p.itemCount, 2);
        QCOMPARE(p.fees.size(), 1);
        QCOMPARE(p.logNames, QStringList{QStringLiteral("物业费")});
        const BusinessResult r = runPlan(p, business());
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(site.rows(QStringLiteral("SELECT `费用名称`,`费用金额`,`优惠金额`,`计费日期`,CAST(`数量` AS CHAR) FROM `feelist`")),
                 QStringList{QStringLiteral("物业费|143640|-12825|2025-03-01|12.00")});
        QCOMPARE(site.value(QStringLiteral("SELECT `金额` FROM `money` WHERE `收取日期` = '2026-03-15'")).toLongLong(), qint64(143640 - 12825));
    }

    void nothingSelectedStillSaves()
    {
        FeeSite site(QStringLiteral("fsn"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        ItemRow none = feeRow(QStringLiteral("物业费"), "2024-03-01", "2025-03-01", "12", "1231.20");
        none.selected = none.checked = false;
        const Plan p = plan({none}, business());
        QVERIFY(p.ok);
        QVERIFY(runPlan(p, business()).ok);
        QCOMPARE(site.rows(QStringLiteral("SELECT `金额` FROM `money` WHERE `收取日期` = '2026-03-15'")), QStringList{QStringLiteral("0")});
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM `feelist`")).toInt(), 0);
        QCOMPARE(site.rows(QStringLiteral("SELECT `描述` FROM `log` WHERE `描述` LIKE '收取%'")),
                 QStringList{QStringLiteral("收取1-1-0301,№2603150001,,计0.00")});
    }

    void killedConnectionWritesNothing_data()
    {
        QTest::addColumn<int>("at");
        // 0 the numbering row, 1 the serial, 2 the period's numbering row created, 3 the
        // property's guard row, 4 the property, 5 the fee's latest row, 6 the group's readings,
        // 7 money, 8 feelist, 9 the readings marked, 10 the log, 11 COMMIT
        QTest::newRow("in the recheck") << 5;
        QTest::newRow("before the money row") << 7;
        QTest::newRow("before the feelist row") << 8;
        QTest::newRow("before the readings") << 9;
        QTest::newRow("before the commit") << 11;
    }
    void killedConnectionWritesNothing()
    {
        QFETCH(int, at);
        FeeSite site(QStringLiteral("fsk"));
        QVERIFY2(site.ok(), qPrintable(site.error()));
        const QStringList before = site.snapshot(QStringLiteral("meterbalance"));
        QSqlQuery idq;
        QVERIFY(idq.exec(QStringLiteral("SELECT CONNECTION_ID()")) && idq.next());
        const qlonglong id = idq.value(0).toLongLong();
        TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &) {
            if (k == at)
                site.exec(QStringLiteral("KILL CONNECTION %1").arg(id));
        };
        const Business b = business();
        const Plan p = plan({feeRow(QStringLiteral("物业费"), "2024-03-01", "2025-03-01", "12", "1231.20"), waterRow()}, b,
                            loadedNow());
        QVERIFY2(p.ok, qPrintable(p.message));
        const BusinessResult r = runPlan(p, b);
        TransactionRunner::statementHook() = nullptr;
        QVERIFY(!r.ok);
        QVERIFY(r.connectionLost());
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM `money` WHERE `收取日期` = '2026-03-15'")).toInt(), 0);
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM `feelist`")).toInt(), 0);
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM `log` WHERE `描述` LIKE '收取%'")).toInt(), 0);
        QCOMPARE(site.snapshot(QStringLiteral("meterbalance")), before);
        QVERIFY(site.reopenDefault());
    }
};

} // namespace tst_feesave

VARNEK_TEST_MAIN(tst_feesave::TestFeeSave)
#include "tst_feesave.moc"
