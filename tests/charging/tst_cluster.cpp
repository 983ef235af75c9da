// The cashier's saves on a three-node Galera cluster (scripts/cluster): two desks on two nodes
// that save at the same moment, made to meet exactly (the second desk's whole save runs on node 1
// while the first one's transaction on node 0 waits for its COMMIT, and node 0 applies the second
// one only after that COMMIT was certified), never share a number and never both pass a check the
// other one's save makes false: the first one's transaction fails certification, is run again by
// the writer, draws a new number and checks again. A node cut off from the others refuses a
// save as a server that cannot serve. Then the concurrent-desk soak runs briefly on the cluster,
// desks spread over the nodes, without and with killed connections.
// Skipped when the Galera library is not installed; the cluster is its own (under
// <build>/chargingcluster) and is stopped at the end.
#include "chargingseed.h"
#include "deskbusinesses.h"
#include "linkproxy.h"
#include "seededsite.h"
#include "testcluster.h"
#include "testdb.h"
#include "testenv.h"
#include "testpaths.h"
#include "waitwatch.h"

#include "charging/businessdeletion.h"
#include "charging/businessnumber.h"
#include "charging/businesswriter.h"
#include "charging/depositbusiness.h"
#include "charging/feeloadsql.h"
#include "charging/feesaveplan.h"
#include "charging/frmdepositcharge.h"
#include "charging/unsettledbusinesses.h"
#include "charging/prechargerules.h"
#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlerrortext.h"
#include "foundation/sitesettings.h"
#include "foundation/waitwindow.h"
#include "meters/metermanage.h"
#include "meters/readingbook.h"
#include "foundation/mysqltablemodel.h"
#include "property/pauserules.h"
#include "property/wgtmanagefeetype.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QSpinBox>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QSqlError>
#include <QSqlQuery>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

const QString monthly = BusinessNumber::monthlyFormat();
const QString daily = BusinessNumber::dailyFormat();
const QString code = Seed::flatWithMeters;   // 1-1-0301: no business yet, 水费 prepaid 50.00

// Holds up node 0's applier (the cluster applies with one thread per node, the default) until a
// moment after release(): a session of node 0 keeps a table of its own locked (FLUSH TABLES … WITH
// READ LOCK) and node 2 writes a row into it, which node 0 cannot apply until the lock is given
// up; everything committed after it waits behind it. A transaction of node 0 that commits
// meanwhile is certified against the other nodes' transactions before node 0 has their rows:
// only the rows both write make it fail.
class ApplyBlocker
{
public:
    ApplyBlocker(const TestDb::Facts &node0, const TestDb::Facts &node2)
        : m_thread([this, node0, node2] {
              {
                  QSqlDatabase db = TestDb::openNamedOn(node0, QStringLiteral("blocker"));
                  QSqlDatabase writer = TestDb::openNamedOn(node2, QStringLiteral("blockedwrite"));
                  QSqlQuery q(db);
                  QSqlQuery w(writer);
                  m_locked = q.exec(QStringLiteral("FLUSH TABLES `clusterhold`.`t` WITH READ LOCK"))
                             && w.exec(QStringLiteral("INSERT INTO `clusterhold`.`t` VALUES (NULL)"));
                  if (!m_locked)
                      m_error = q.lastError().text() + w.lastError().text();
                  m_ready = true;
                  for (int i = 0; i < 1000 && !m_release; ++i)
                      QThread::msleep(10);
                  QThread::msleep(150);   // the other save's COMMIT is sent meanwhile
                  q.exec(QStringLiteral("UNLOCK TABLES"));
              }
              QSqlDatabase::removeDatabase(QStringLiteral("blocker"));
              QSqlDatabase::removeDatabase(QStringLiteral("blockedwrite"));
          })
    {
        while (!m_ready)
            QThread::msleep(5);
    }
    ~ApplyBlocker()
    {
        m_release = true;
        m_thread.join();
    }
    bool locked() const { return m_locked; }
    QString error() const { return m_error; }
    void release() { m_release = true; }

private:
    std::atomic<bool> m_ready{false}, m_release{false}, m_locked{false};
    QString m_error;
    std::thread m_thread;
};

// Runs `second` once, on the other node, while `first` runs on its node with its transaction
// waiting for COMMIT: the two saves overlap as closely as two desks can.
template <typename First>
auto whileWaitingForCommit(const QSqlDatabase &firstDb, const std::function<void()> &second, First first)
{
    bool done = false;
    TransactionRunner::commitHook() = [&](const QSqlDatabase &db) {
        if (done || db.connectionName() != firstDb.connectionName())
            return;
        done = true;
        second();
    };
    const auto result = first();
    TransactionRunner::commitHook() = nullptr;
    return result;
}

} // namespace

class TestChargingCluster : public QObject
{
    Q_OBJECT

    TestCluster m_cluster{QStringLiteral(VARNEK_BINARY_DIR "/chargingcluster")};
    std::unique_ptr<SeededSite> m_site;

    QSqlDatabase desk(int node)
    {
        const QString name = QStringLiteral("node%1").arg(node);
        if (QSqlDatabase::contains(name))
            return QSqlDatabase::database(name);
        return TestDb::openNamedOn(m_cluster.nodes().at(node), name, m_site->siteDb());
    }
    // A desk that looks the property up after another desk's save: its node first applies
    // everything the cluster committed before (on a loaded machine a node applies late, and a
    // desk that loaded older figures is refused by the save's re-check, rightly, but not as the
    // test means). Never while ApplyBlocker holds that node's applier.
    void caughtUp(int node)
    {
        QSqlQuery q(desk(node));
        QVERIFY2(q.exec(QStringLiteral("SET STATEMENT wsrep_sync_wait = 1 FOR SELECT 1")), qPrintable(q.lastError().text()));
    }
    // A causal read on node 2: it waits until the node has applied everything committed before.
    QStringList rowsOnNode2(const QString &sql)
    {
        QSqlDatabase db = desk(2);
        QSqlQuery q(db);
        q.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
        q.exec(sql);
        return TestDb::rowsOf(q);
    }

private slots:
    void initTestCase()
    {
        switch (m_cluster.start()) {
        case TestCluster::Start::NotInstalled:
            QSKIP("the Galera library (Debian package galera-4) is not installed: no cluster to save on; "
                  "scripts/install-deps installs it");
        case TestCluster::Start::Failed:
            QFAIL(qPrintable(QStringLiteral("scripts/cluster start failed: ") + m_cluster.message()));
        case TestCluster::Start::Started:
            break;
        }
        // The fixtures' server is node 0 of this cluster.
        qputenv("VARNEK_TESTDB_DIR", m_cluster.nodes().at(0).dir.toLocal8Bit());
        // The table ApplyBlocker holds node 0's applier up with.
        QSqlDatabase setup = TestDb::openNamedOn(m_cluster.nodes().at(0), QStringLiteral("setup"));
        QSqlQuery q(setup);
        QVERIFY2(q.exec(QStringLiteral("CREATE DATABASE `clusterhold`"))
                     && q.exec(QStringLiteral("CREATE TABLE `clusterhold`.`t` (id INT AUTO_INCREMENT PRIMARY KEY) ENGINE=InnoDB")),
                 qPrintable(q.lastError().text()));
        for (int n = 1; n < 3; ++n) {
            QSqlDatabase other = TestDb::openNamedOn(m_cluster.nodes().at(n), QStringLiteral("setup%1").arg(n));
            QSqlQuery o(other);
            QVERIFY(o.exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1")));
            QVERIFY2(o.exec(QStringLiteral("SELECT COUNT(*) FROM `clusterhold`.`t`")), qPrintable(o.lastError().text()));
        }
    }
    void cleanupTestCase()
    {
        m_site.reset();
        for (const QString &name : QSqlDatabase::connectionNames())
            QSqlDatabase::database(name, false).close();
        if (m_cluster.nodes().size() == 3)
            QVERIFY2(m_cluster.stop(), qPrintable(m_cluster.message()));
    }
    void init()
    {
        TransactionRunner::commitHook() = nullptr;
        for (const QString &name : {QStringLiteral("node0"), QStringLiteral("node1"), QStringLiteral("node2")})
            if (QSqlDatabase::contains(name)) {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
        m_site = std::make_unique<SeededSite>(QStringLiteral("cl"));
        QVERIFY2(m_site->ok(), qPrintable(m_site->error()));
        QVERIFY2(seedChargingSite(*m_site), qPrintable(m_site->error()));
        for (int n = 0; n < 3; ++n) {
            QVERIFY2(desk(n).isOpen(), qPrintable(desk(n).lastError().text()));
            caughtUp(n);
        }
    }

    // Monthly numbering, the two desks on different days of the month and on two properties:
    // only the numbering row keeps their numbers apart. The first desk's transaction loses and
    // draws the next serial.
    void numbersDrawnOnTwoNodes()
    {
        ApplyBlocker blocker(m_cluster.nodes().at(0), m_cluster.nodes().at(2));
        QVERIFY2(blocker.locked(), qPrintable(blocker.error()));
        BusinessResult second;
        const BusinessResult first = whileWaitingForCommit(desk(0), [&] {
            second = saveFee(desk(1), QDate(2026, 3, 20), monthly, QStringLiteral("乙"), Seed::flatWithBusiness);
            blocker.release();
        }, [&] { return savePrepayment(desk(0), QDate(2026, 3, 3), monthly, 10000); });
        QVERIFY2(second.ok, qPrintable(second.message));
        QVERIFY2(first.ok, qPrintable(first.message));
        QVERIFY(first.attempts >= 2);
        QCOMPARE(second.number.serial, 1);
        QCOMPARE(first.number.serial, 2);
        QCOMPARE(rowsOnNode2(QStringLiteral("SELECT `收取日期`, `流水号`, `业务类型` FROM `money` "
                                            "WHERE `收取日期` >= '2026-03-01' ORDER BY `流水号`")),
                 (QStringList{QStringLiteral("2026-03-20|1|收费"), QStringLiteral("2026-03-03|2|预存")}));
    }

    // Two saves of one property whose check the other one makes false, on two nodes, drawing
    // from two different numbering rows (daily numbering, two working days), so that only the
    // property's guard row makes them meet: the first desk's save is run again and then refused
    // with the check's message, and what the other one stored stays whole.
    void checksHoldAcrossNodes_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("one fee period charged by a fee and a prepayment") << "fee" << "在读取之后已由№";
        QTest::newRow("a prepayment deleted while the next one is saved") << "deletion" << "后又发生了";
        QTest::newRow("one deposit refunded on both") << "refund" << "不能再次退还";
    }
    void checksHoldAcrossNodes()
    {
        QFETCH(QString, what);
        QFETCH(QString, refusal);
        QString firstMessage;
        bool firstOk = true;
        int firstAttempts = 0;
        BusinessResult second;
        if (what == QLatin1String("fee")) {
            // The other desk charges the fee with a prepayment.
            ApplyBlocker blocker(m_cluster.nodes().at(0), m_cluster.nodes().at(2));
            QVERIFY2(blocker.locked(), qPrintable(blocker.error()));
            const BusinessResult first = whileWaitingForCommit(desk(0), [&] {
                second = savePrepayment(desk(1), QDate(2026, 3, 16), daily, 10000, true);
                blocker.release();
            }, [&] { return saveFee(desk(0), QDate(2026, 3, 15), daily, QStringLiteral("甲")); });
            firstOk = first.ok;
            firstMessage = first.message;
            firstAttempts = first.attempts;
            QCOMPARE(rowsOnNode2(QStringLiteral("SELECT `收取日期`, `计费日期` FROM `feelist` WHERE `费用名称` = '垃圾费'")),
                     QStringList{QStringLiteral("2026-03-16|2026-02-01")});
        } else if (what == QLatin1String("deletion")) {
            const BusinessResult taken = savePrepayment(desk(0), QDate(2026, 3, 15), daily, 10000);
            QVERIFY2(taken.ok, qPrintable(taken.message));
            QCOMPARE(rowsOnNode2(QStringLiteral("SELECT COUNT(*) FROM `precharge` WHERE `收取日期` = '2026-03-15'")),
                     QStringList{QStringLiteral("1")});
            ApplyBlocker blocker(m_cluster.nodes().at(0), m_cluster.nodes().at(2));
            QVERIFY2(blocker.locked(), qPrintable(blocker.error()));
            const BusinessDeletion::Outcome first = whileWaitingForCommit(desk(0), [&] {
                caughtUp(1);
                second = savePrepayment(desk(1), QDate(2026, 3, 16), daily, 20000);
                blocker.release();
            }, [&] {
                return BusinessDeletion(desk(0), daily)
                    .remove(BusinessNumber::periodKey(taken.number.date, daily), BusinessNumber::serialText(taken.number.serial),
                            QStringLiteral("错误收取"), QStringLiteral("甲"));
            });
            firstOk = first.ok;
            firstMessage = first.message;
            firstAttempts = -1;   // a deletion tells no count; its refusal shows that it ran again
            QVERIFY2(second.ok, qPrintable(second.message));
            QCOMPARE(rowsOnNode2(QStringLiteral("SELECT COUNT(*) FROM `money` WHERE `删除时间` IS NULL")),
                     QStringList{QStringLiteral("2")});
            // The account's chain: opening 50.00, +100.00, +200.00, and its latest balance is the sum.
            QCOMPARE(rowsOnNode2(QStringLiteral("SELECT `收取金额`, `余额` FROM `precharge` WHERE `房产编号` = '1-1-0301' "
                                                "AND `费用名称` = '水费' ORDER BY `收取日期`, `流水号`")),
                     (QStringList{QStringLiteral("5000|5000"), QStringLiteral("10000|15000"), QStringLiteral("20000|35000")}));
        } else {
            Deposit::Taking t;
            t.itemName = QStringLiteral("装修押金");
            t.amountCents = 200000;
            t.amountText = QStringLiteral("2000");
            t.reference = code;
            t.customer = QStringLiteral("张三");
            t.cashier = QStringLiteral("甲");
            t.module = QStringLiteral("押金收取");
            BusinessWriter takingDesk(desk(0));
            const BusinessResult taken = Deposit::saveTaking(takingDesk, QDate(2026, 3, 14), daily, t);
            QVERIFY2(taken.ok, qPrintable(taken.message));
            const Deposit::Refund refund{Deposit::takingNumber(taken.number.date, taken.number.serial), QStringLiteral("甲"),
                                         QStringLiteral("押金退还")};
            auto refundOn = [&](int node, const QDate &day) {
                BusinessWriter writer(desk(node));
                return Deposit::saveRefund(writer, day, daily, refund);
            };
            const BusinessResult first = whileWaitingForCommit(desk(0), [&] {
                caughtUp(1);
                second = refundOn(1, QDate(2026, 3, 16));
            },
                                                               [&] { return refundOn(0, QDate(2026, 3, 15)); });
            firstOk = first.ok;
            firstMessage = first.message;
            firstAttempts = first.attempts;
            QCOMPARE(rowsOnNode2(QStringLiteral("SELECT `退还日期` FROM `deposit`")), QStringList{QStringLiteral("2026-03-16")});
            QCOMPARE(rowsOnNode2(QStringLiteral("SELECT COUNT(*) FROM `money` WHERE `业务类型` = '押退'")),
                     QStringList{QStringLiteral("1")});
        }
        QVERIFY2(second.ok, qPrintable(second.message));
        QVERIFY2(!firstOk, "both saves passed their checks");
        QVERIFY(firstAttempts == -1 || firstAttempts >= 2);
        QVERIFY2(firstMessage.contains(refusal), qPrintable(firstMessage));
    }

    // What another screen changes meets the business on a row both write, also on two nodes:
    // a suspension saved on node 1 while a fee of the property is saved on node 0 (the property's
    // guard row), and the fee type deleted with the fee-type editor on node 0 while its first
    // charge is saved on node 1 (the fee's guard row), or while the first meter of its kind is
    // added on node 1 (the fee type's row, which the meter's foreign key refers to). The save on
    // node 0 loses the conflict, is run again and is then refused by its check; what node 1
    // stored stays whole.
    void otherScreensMeetTheBusinessAcrossNodes_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("suspended while a fee is saved") << "suspension" << "尚在暂停中";
        QTest::newRow("fee type deleted while its first charge is saved") << "feetype" << "有了新的使用记录";
        QTest::newRow("fee type deleted while a meter of its kind is added") << "meter" << "有了新的使用记录";
    }
    void otherScreensMeetTheBusinessAcrossNodes()
    {
        QFETCH(QString, what);
        QFETCH(QString, refusal);
        const bool meter = what == QLatin1String("meter");
        const QString fee = meter ? QStringLiteral("燃气费") : QStringLiteral("保洁费");
        QVERIFY2(m_site->addPauseList(), qPrintable(m_site->error()));
        QVERIFY(m_site->insert(QStringLiteral("feetype"),
                               {{QStringLiteral("费用名称"), fee},
                                {QStringLiteral("计费方式"), meter ? QStringLiteral("仪表") : QStringLiteral("按户")},
                                {QStringLiteral("仪表名称"), meter ? QVariant(QStringLiteral("燃气表")) : QVariant()},
                                {QStringLiteral("启用"), QStringLiteral("Y")}, {QStringLiteral("顺序"), 8},
                                {QStringLiteral("费用性质"), QStringLiteral("临时")}, {QStringLiteral("保留小数"), 2}}));
        for (int n = 0; n < 3; ++n)
            caughtUp(n);
        if (what == QLatin1String("suspension")) {
            ApplyBlocker blocker(m_cluster.nodes().at(0), m_cluster.nodes().at(2));
            QVERIFY2(blocker.locked(), qPrintable(blocker.error()));
            TxResult suspended;
            const BusinessResult first = whileWaitingForCommit(desk(0), [&] {
                Pause::Request r;
                r.mode = Pause::ModeAdd;
                r.current = Pause::lookup(code, desk(1));
                r.stateAtStart = r.current.state;
                r.date = QDate(2026, 3, 10);
                r.user = QStringLiteral("乙");
                suspended = Pause::save(r, desk(1));
                blocker.release();
            }, [&] { return saveFee(desk(0), QDate(2026, 3, 15), daily, QStringLiteral("甲")); });
            QVERIFY2(suspended.ok, qPrintable(suspended.message));
            QVERIFY2(!first.ok, "a property suspended on another node was charged");
            QVERIFY(first.attempts >= 2);
            QVERIFY2(first.message.contains(refusal), qPrintable(first.message));
            QCOMPARE(rowsOnNode2(QStringLiteral("SELECT COUNT(*) FROM `feelist`")), QStringList{QStringLiteral("0")});
            QCOMPARE(rowsOnNode2(QStringLiteral("SELECT `暂停日期` FROM `pauselist`")), QStringList{QStringLiteral("2026-03-10")});
            return;
        }
        // The fee-type editor works on the default connection, on node 0.
        MsgBoxRecorder boxes;
        WgtManageFeeType editor(nullptr);
        for (int r = 0; r < editor.model->rowCount(); ++r)
            if (editor.model->index(r, editor.column(QStringLiteral("费用名称"))).data().toString() == fee)
                editor.tableView->selectRow(r);
        editor.pbDele->click();
        QCOMPARE(boxes.count(), 0);
        ApplyBlocker blocker(m_cluster.nodes().at(0), m_cluster.nodes().at(2));
        QVERIFY2(blocker.locked(), qPrintable(blocker.error()));
        if (meter) {
            MeterManage::Result added;
            whileWaitingForCommit(QSqlDatabase::database(), [&] {
                MeterManage::Request r;
                r.op = MeterManage::Op::Add;
                r.key = {code, QStringLiteral("燃气表"), QStringLiteral("厨房")};
                r.newName = QStringLiteral("燃气表");
                r.newPosition = QStringLiteral("厨房");
                r.openingReading = 5;
                r.openingDate = QDate(2026, 2, 15);
                r.user = QStringLiteral("乙");
                r.module = QStringLiteral("仪表管理");
                added = MeterManage::save(desk(1), r);
                blocker.release();
            }, [&] {
                editor.pbSave->click();
                return 0;
            });
            QVERIFY2(added.tx.ok, qPrintable(added.tx.message));
            QCOMPARE(boxes.count(), 1);
            QVERIFY2(boxes.last().text.contains(refusal), qPrintable(boxes.last().text));
            QCOMPARE(rowsOnNode2(QStringLiteral("SELECT COUNT(*) FROM `feetype` WHERE `费用名称` = '燃气费'")),
                     QStringList{QStringLiteral("1")});
            QCOMPARE(rowsOnNode2(QStringLiteral("SELECT `安装位置` FROM `meter` WHERE `仪表名称` = '燃气表'")),
                     QStringList{QStringLiteral("厨房")});
            return;
        }
        BusinessResult charged;
        whileWaitingForCommit(QSqlDatabase::database(), [&] {
            FeeSave::ItemRow row;
            row.name = fee;
            row.selected = row.checked = true;
            row.method = QStringLiteral("按户");
            row.nature = QStringLiteral("临时");
            row.start = QDate(2026, 3, 16);
            row.startText = QStringLiteral("2026-03-16");
            row.quantity = QStringLiteral("1");
            row.amount = QStringLiteral("30.00");
            const FeeSave::Business business{code, QStringLiteral("收费"), QStringLiteral("乙"), QStringLiteral("收费"),
                                             QDate(2026, 3, 16), QString()};
            FeeSave::Loaded loaded;
            loaded.charges = FeeLoad::lastCharges(code, nullptr, desk(1));
            charged = FeeSave::save(FeeSave::plan({row}, business, loaded), business, daily, desk(1));
            blocker.release();
        }, [&] {
            editor.pbSave->click();
            return 0;
        });
        QVERIFY2(charged.ok, qPrintable(charged.message));
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(refusal), qPrintable(boxes.last().text));
        QCOMPARE(rowsOnNode2(QStringLiteral("SELECT COUNT(*) FROM `feetype` WHERE `费用名称` = '保洁费'")),
                 QStringList{QStringLiteral("1")});
        QCOMPARE(rowsOnNode2(QStringLiteral("SELECT `费用金额` FROM `feelist` WHERE `费用名称` = '保洁费'")),
                 QStringList{QStringLiteral("3000")});
    }

    // Two reading saves of one property on two nodes (its water and its electricity meters) meet
    // on the property's guard row: the one on node 0 loses the conflict and is run again whole,
    // and then both readings are stored, instead of the reader being told to try again.
    void readingSaveRunsAgainAfterAConflict()
    {
        auto entry = [&](int node, const QString &meter, qint64 previous) {
            ReadingBook::SaveRequest r;
            r.mode = ReadingBook::SaveMode::Entry;
            r.meterName = meter;
            r.date = QDate(2026, 3, 5);
            r.user = QStringLiteral("抄表员");
            r.module = QStringLiteral("抄表计费");
            ReadingBook::EditedRow row;
            row.realtyCode = code;
            row.reading = previous + 30;
            row.usage = 30;
            row.previousDate = QDate(2025, 12, 31);
            row.previousReading = previous;
            r.rows << row;
            return ReadingBook::save(desk(node), r);
        };
        ApplyBlocker blocker(m_cluster.nodes().at(0), m_cluster.nodes().at(2));
        QVERIFY2(blocker.locked(), qPrintable(blocker.error()));
        TxResult second;
        const TxResult first = whileWaitingForCommit(desk(0), [&] {
            second = entry(1, Seed::powerMeter, 2000);
            blocker.release();
        }, [&] { return entry(0, Seed::waterMeter, 100); });
        QVERIFY2(second.ok, qPrintable(second.message));
        QVERIFY2(first.ok, qPrintable(first.message));
        QVERIFY(first.attempts >= 2);
        QCOMPARE(rowsOnNode2(QStringLiteral("SELECT `仪表名称`, `表显数字` FROM `meterbalance` WHERE `房产编号` = '1-1-0301' "
                                            "AND `抄表日期` = '2026-03-05' ORDER BY `仪表名称`")),
                 (QStringList{QStringLiteral("水表|130"), QStringLiteral("电表|2030")}));
    }

    // A node cut off from the other two (here told to isolate itself) serves nothing until it is
    // back: a save on it fails at once, says that this server cannot serve and that another one
    // of the cluster can, stores nothing and is not run again; the other nodes go on.
    void saveOnANodeCutOffFromTheOthers()
    {
        QSqlDatabase cutOff = desk(2);
        QSqlQuery q(cutOff);
        auto status = [&](const char *name) {
            QSqlQuery s(cutOff);
            return s.exec(QStringLiteral("SHOW STATUS LIKE '%1'").arg(QLatin1String(name))) && s.next()
                       ? s.value(1).toString() : QString();
        };
        QVERIFY2(q.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'")),
                 qPrintable(q.lastError().text()));
        bool refusing = false;
        for (int i = 0; i < 150 && !refusing; ++i) {
            refusing = !q.exec(QStringLiteral("SELECT COUNT(*) FROM `money`"))
                       && sqlErrorKind(q.lastError()) == SqlErrorKind::NodeUnavailable;
            if (!refusing)
                QThread::msleep(100);
        }
        const BusinessResult r = refusing ? savePrepayment(cutOff, QDate(2026, 3, 15), daily, 10000) : BusinessResult();
        QVERIFY(q.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'")));
        QString state;
        for (int i = 0; i < 600 && (state != QLatin1String("Synced") || status("wsrep_cluster_size") != QLatin1String("3")); ++i) {
            QThread::msleep(100);
            state = status("wsrep_local_state_comment");
        }
        QVERIFY2(refusing, "node 2 did not leave the cluster");
        QCOMPARE(state, QStringLiteral("Synced"));
        QVERIFY(!r.ok);
        QCOMPARE(sqlErrorKindName(r.tx.kind), sqlErrorKindName(SqlErrorKind::NodeUnavailable));
        QCOMPARE(r.attempts, 1);
        QVERIFY2(r.message.contains(QStringLiteral("另一台服务器")) && r.message.contains(QStringLiteral("数据没有改变")),
                 qPrintable(r.message));
        QCOMPARE(rowsOnNode2(QStringLiteral("SELECT COUNT(*) FROM `money`")), QStringList{QStringLiteral("0")});
        const BusinessResult elsewhere = savePrepayment(desk(1), QDate(2026, 3, 15), daily, 10000);
        QVERIFY2(elsewhere.ok, qPrintable(elsewhere.message));
    }

    // The site selected on a node: on a healthy cluster it runs no schema statement for the
    // tables the site has (each one, even one that changes nothing, is a step of the whole
    // cluster, which aborted other desks' saves); on a node cut off from the others, right after
    // it lost them and once it knows, the selection either works as on any node that still serves
    // or is refused as on a node that cannot serve now (the sentence of 1047), never as a wait
    // for another user's save.
    void siteSelectedOnANodeCutOffFromTheOthers()
    {
        const TestDb::Facts node = m_cluster.nodes().at(2);
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        const QString host = db.hostName();
        const int port = db.port();
        db.close();
        db.setHostName(node.host);
        db.setPort(node.port);
        QVERIFY(DbSession::open(db));
        const auto created = [&db]() {
            QSqlQuery q(db);
            return q.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_create_table'")) && q.next() ? q.value(1).toInt() : -1;
        };
        QString error;
        QVERIFY2(SiteSelection::useSite(m_site->siteDb(), &error), qPrintable(error));
        const int before = created();
        QVERIFY2(SiteSelection::useSite(m_site->siteDb(), &error), qPrintable(error));
        QCOMPARE(created(), before);

        QSqlDatabase isolating = TestDb::openNamedOn(node, QStringLiteral("cutoff"), m_site->siteDb());
        QSqlQuery iso(isolating);
        QVERIFY2(iso.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'")),
                 qPrintable(iso.lastError().text()));
        QString atOnce;
        const bool selectedAtOnce = SiteSelection::useSite(m_site->siteDb(), &atOnce);
        bool refusing = false;
        for (int i = 0; i < 150 && !refusing; ++i) {
            QSqlQuery probe(isolating);
            refusing = !probe.exec(QStringLiteral("SELECT COUNT(*) FROM `money`"))
                       && sqlErrorKind(probe.lastError()) == SqlErrorKind::NodeUnavailable;
            if (!refusing)
                QThread::msleep(100);
        }
        QString cutOff;
        const bool selectedCutOff = refusing && SiteSelection::useSite(m_site->siteDb(), &cutOff);
        QVERIFY(iso.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'")));
        QString state;
        for (int i = 0; i < 600 && state != QLatin1String("Synced"); ++i) {
            QThread::msleep(100);
            QSqlQuery s(isolating);
            state = s.exec(QStringLiteral("SHOW STATUS LIKE 'wsrep_local_state_comment'")) && s.next() ? s.value(1).toString()
                                                                                                      : QString();
        }
        isolating.close();
        isolating = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("cutoff"));
        const QString cannotServe = sqlErrorText(QSqlError(QString(), QString(), QSqlError::StatementError, QStringLiteral("1047")));
        qInfo("selected right after the node lost the others: %s; once it knew: %s", selectedAtOnce ? "yes" : qPrintable(atOnce),
              selectedCutOff ? "yes" : qPrintable(cutOff));
        QVERIFY2(refusing, "node 2 did not leave the cluster");
        QCOMPARE(state, QStringLiteral("Synced"));
        QVERIFY2(selectedAtOnce || atOnce == cannotServe, qPrintable(atOnce));
        QVERIFY(!selectedCutOff);
        QCOMPARE(cutOff, cannotServe);
        // Back in the cluster, the node serves the site again.
        QVERIFY(DbSession::ensureQuietly(db) != DbSession::Check::Lost);
        QVERIFY2(SiteSelection::useSite(m_site->siteDb(), &error), qPrintable(error));
        db.close();
        db.setHostName(host);
        db.setPort(port);
        QVERIFY(DbSession::open(db));
    }

    // A look-up's read on a node whose applier is held up waits for the node to catch up at most
    // the cluster's causal-read time-out (here 5 seconds instead of the default 30) once a
    // round, not twice (once to prepare the read and once to run it), and then says that it
    // waited too long.
    void lookUpWaitsTheCausalReadTimeOutOnce()
    {
        QSqlDatabase setup = TestDb::openNamedOn(m_cluster.nodes().at(0), QStringLiteral("causal"));
        QSqlQuery q(setup);
        QVERIFY2(q.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'repl.causal_read_timeout=PT5S'")),
                 qPrintable(q.lastError().text()));
        QElapsedTimer t;
        bool found = true;
        QString why;
        {
            ApplyBlocker blocker(m_cluster.nodes().at(0), m_cluster.nodes().at(2));
            QVERIFY2(blocker.locked(), qPrintable(blocker.error()));
            t.start();
            QSqlQuery out;
            found = BusinessWriter::lookUp(desk(0), SqlStatement(QStringLiteral("SELECT COUNT(*) FROM `businesstoken` "
                                                                               "WHERE `标记` = ? LOCK IN SHARE MODE"),
                                                                {QStringLiteral("0123456789abcdef0123456789abcdef")}),
                                           &out, &why, 3);
        }
        const qint64 took = t.elapsed();
        QVERIFY(q.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'repl.causal_read_timeout=PT30S'")));
        qInfo("a look-up on a node held up: %lld ms, %s", took, qPrintable(why));
        QVERIFY(!found);
        QVERIFY2(took >= 4500 && took < 8000, qPrintable(QString::number(took)));
        QVERIFY2(why.contains(QStringLiteral("超时")), qPrintable(why));
    }

    // The desk's own connection on node 2, which is cut off from the others while a business's
    // transaction is open: its next statement is refused, and so is its ROLLBACK. The session,
    // still inside that transaction, is given up: the cashier's next press while the node cannot
    // serve is refused as on a node that cannot serve (never at once by the old transaction,
    // 1568), and once the node is back the next press saves the business.
    void rollbackRefusedByANodeThatCannotServe()
    {
        const TestDb::Facts node = m_cluster.nodes().at(2);
        QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        const QString host = db.hostName();
        const int port = db.port();
        db.close();
        db.setHostName(node.host);
        db.setPort(node.port);
        QVERIFY(DbSession::open(db));
        QSqlDatabase isolating = TestDb::openNamedOn(node, QStringLiteral("cutoff"), m_site->siteDb());
        QSqlQuery iso(isolating);
        const auto state = [&]() {
            QSqlQuery s(isolating);
            return s.exec(QStringLiteral("SHOW STATUS LIKE 'wsrep_local_state_comment'")) && s.next() ? s.value(1).toString()
                                                                                                      : QString();
        };
        bool refusing = false;
        TransactionRunner::statementHook() = [&](int k, const QSqlDatabase &d) {
            if (k != 2 || refusing || d.connectionName() != db.connectionName())
                return;
            QVERIFY2(iso.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'")),
                     qPrintable(iso.lastError().text()));
            for (int i = 0; i < 150 && !refusing; ++i) {
                QSqlQuery probe(isolating);
                refusing = !probe.exec(QStringLiteral("SELECT COUNT(*) FROM `money`"))
                           && sqlErrorKind(probe.lastError()) == SqlErrorKind::NodeUnavailable;
                if (!refusing)
                    QThread::msleep(100);
            }
        };
        const BusinessResult cut = savePrepayment(db, QDate(2026, 3, 15), daily, 10000);
        TransactionRunner::statementHook() = nullptr;
        const BusinessResult meanwhile = refusing ? savePrepayment(db, QDate(2026, 3, 15), daily, 10000) : BusinessResult();
        QVERIFY(iso.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'")));
        QString synced;
        for (int i = 0; i < 600 && synced != QLatin1String("Synced"); ++i) {
            QThread::msleep(100);
            synced = state();
        }
        QVERIFY2(refusing, "node 2 did not leave the cluster");
        QCOMPARE(synced, QStringLiteral("Synced"));
        QVERIFY(!cut.ok);
        QCOMPARE(sqlErrorKindName(cut.tx.kind), sqlErrorKindName(SqlErrorKind::NodeUnavailable));
        QVERIFY2(cut.message.contains(QStringLiteral("请稍后再试")), qPrintable(cut.message));
        qInfo("the next press while the node cannot serve: %s", qPrintable(meanwhile.message));
        QVERIFY(!meanwhile.ok);
        QVERIFY2(meanwhile.tx.error.nativeErrorCode() != QLatin1String("1568"), qPrintable(meanwhile.message));
        QVERIFY2(meanwhile.tx.kind == SqlErrorKind::NodeUnavailable || meanwhile.tx.kind == SqlErrorKind::ConnectionLost,
                 qPrintable(meanwhile.message));
        const BusinessResult back = savePrepayment(db, QDate(2026, 3, 15), daily, 10000);
        QVERIFY2(back.ok, qPrintable(back.message));
        QCOMPARE(rowsOnNode2(QStringLiteral("SELECT COUNT(*) FROM `money`")), QStringList{QStringLiteral("1")});
        isolating.close();
        isolating = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("cutoff"));
        db.close();
        db.setHostName(host);
        db.setPort(port);
        QVERIFY(DbSession::open(db));
    }

    // A node that loses the other two while a business's COMMIT is under way fails the COMMIT with
    // 1180: the outcome is not known (the others might have the business). The look-up on that
    // node meets a node that cannot serve; the cashier is told that this server lost the cluster
    // (never that the connection broke), with the sentence of a node that cannot serve, and what
    // to look for. Once the node is back, the business is looked up again and found not stored,
    // as it is on every node.
    void commitOnANodeThatLosesTheCluster()
    {
        QSqlDatabase node = desk(2);
        QSqlDatabase isolating = TestDb::openNamedOn(m_cluster.nodes().at(2), QStringLiteral("isolating"));
        QSqlQuery iso(isolating);
        TransactionRunner::commitHook() = [&](const QSqlDatabase &db) {
            if (db.connectionName() == node.connectionName())
                QVERIFY2(iso.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=1'")),
                         qPrintable(iso.lastError().text()));
        };
        Deposit::Taking t;
        t.itemName = QStringLiteral("装修押金");
        t.amountCents = 50000;
        t.amountText = QStringLiteral("500");
        t.reference = code;
        t.customer = QStringLiteral("张三");
        t.cashier = QStringLiteral("甲");
        t.module = QStringLiteral("押金收取");
        BusinessWriter writer(node);
        writer.lookupSeconds = 3;
        const BusinessResult r = Deposit::saveTaking(writer, QDate(2026, 3, 15), daily, t);
        TransactionRunner::commitHook() = nullptr;
        QVERIFY(iso.exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gmcast.isolate=0'")));
        QCOMPARE(r.tx.error.nativeErrorCode(), QStringLiteral("1180"));
        QVERIFY(!r.ok);
        QVERIFY(r.outcomeUnknown);
        QVERIFY2(r.message.startsWith(QStringLiteral("保存时这台数据库服务器与数据库集群中的其他服务器失去了联系，提交没有完成，"
                                                     "无法确定本次业务是否已经保存"))
                     && r.message.contains(QStringLiteral("这台数据库服务器暂时不能提供服务"))
                     && r.message.contains(r.number.siteText()) && !r.message.contains(QStringLiteral("连接断开"))
                     && !r.message.contains(QStringLiteral("没有改变")),
                 qPrintable(r.message));
        // Back in the cluster: looked up again, not stored (the node rolled it back, and the
        // others never had it).
        QString state;
        for (int i = 0; i < 600 && state != QLatin1String("Synced"); ++i) {
            QThread::msleep(100);
            QSqlQuery s(isolating);
            state = s.exec(QStringLiteral("SHOW STATUS LIKE 'wsrep_local_state_comment'")) && s.next() ? s.value(1).toString()
                                                                                                      : QString();
        }
        QCOMPARE(state, QStringLiteral("Synced"));
        BusinessWriter again(desk(2));
        const BusinessResult settled = again.settleEarlier(r);
        QVERIFY2(!settled.outcomeUnknown && !settled.ok, qPrintable(settled.message));
        QVERIFY2(settled.notice.contains(QStringLiteral("查明没有保存")), qPrintable(settled.notice));
        for (int n = 0; n < 3; ++n) {
            caughtUp(n);
            QSqlQuery c(desk(n));
            QVERIFY(c.exec(QStringLiteral("SELECT COUNT(*) FROM `deposit` WHERE `押金金额` = 50000")) && c.next());
            QCOMPARE(c.value(0).toInt(), 0);
        }
    }

    // A deposit saved at a desk logged in to node 2 whose COMMIT answer was lost (the node stored
    // it, and no server answers the look-up afterwards) is kept by the desk. The cashier logs in
    // to node 0, as the message advises, and enters the same deposit again: the desk finds the
    // kept one stored (the site's identity is the same on every node) and stores nothing more.
    void keptBusinessFoundFromAnotherNode()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        ClsMoneyFrm::liveWait() = nullptr;
        const auto deskOn = [this](int node) {
            QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
            db.close();
            const TestDb::Facts &n = m_cluster.nodes().at(node);
            db.setHostName(n.host);
            db.setPort(n.port);
            db.setUserName(n.user);
            db.setPassword(n.password);
            db.setDatabaseName(m_site->siteDb());
            return DbSession::open(db);
        };
        const auto saveDeposit = [] {
            QWidget host;
            auto *f = new FrmDepositCharge(QStringLiteral("押收"), nullptr, &host);
            f->load(QStringLiteral("A-1-101"), QString());
            f->chkBox->setChecked(true);
            f->cbxItemName->setCurrentText(QStringLiteral("装修押金"));
            f->sbxMoney->setValue(500);
            return f->save();
        };
        QVERIFY(deskOn(2));
        // Right before COMMIT: committed on the desk's session, the session ended from another
        // session of node 2, and the desk's connection pointed where no server listens.
        QString hookError;
        bool fired = false;
        TransactionRunner::commitHook() = [&](const QSqlDatabase &db) {
            if (fired || db.connectionName() != QLatin1String(QSqlDatabase::defaultConnection))
                return;
            fired = true;
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT CONNECTION_ID()")) || !q.next()) {
                hookError = q.lastError().text();
                return;
            }
            const qlonglong id = q.value(0).toLongLong();
            QSqlQuery kill(desk(2));
            if (!q.exec(QStringLiteral("COMMIT")) || !kill.exec(QStringLiteral("KILL CONNECTION %1").arg(id)))
                hookError = q.lastError().text() + kill.lastError().text();
            QSqlDatabase(db).setPort(1);
        };
        QVERIFY(!saveDeposit());
        TransactionRunner::commitHook() = nullptr;
        QVERIFY2(fired && hookError.isEmpty(), qPrintable(hookError));
        QVERIFY2(boxes.last().text.contains(QStringLiteral("无法确定")) && boxes.last().text.contains(QStringLiteral("另一台服务器")),
                 qPrintable(boxes.last().text));

        QVERIFY(deskOn(0));
        caughtUp(0);
        boxes.clear();
        saveDeposit();
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(QStringLiteral("查明已经保存（业务号2603150001"))
                     && boxes.last().text.contains(QStringLiteral("这次的业务没有保存")),
                 qPrintable(boxes.last().text));
        QCOMPARE(rowsOnNode2(QStringLiteral("SELECT COUNT(*) FROM `money` WHERE `业务类型` = '押收'")),
                 QStringList{QStringLiteral("1")});
    }

    // Node 2's applier is held (a row lock of a session outside replication) and its queue past
    // the flow-control limit, so the cluster pauses replication. The desk saves a deposit on node
    // 0, its COMMIT waits, the cashier stops waiting, and the desk goes on on node 1 (logged in
    // there as the box advises, or behind a round-robin balancer that deals the next session to
    // node 1), where the kept deposit is looked up. The look-up there must not take the absence
    // of a write set still held back for "not stored": it waits until the hold goes, and what it
    // says is so: done as told (a deposit not stored taken again), the deposit is stored once.
    void commitHeldBackByFlowControl_data()
    {
        QTest::addColumn<bool>("balancer");
        QTest::newRow("logged in on another node") << false;
        QTest::newRow("behind a round-robin balancer") << true;
    }
    void commitHeldBackByFlowControl()
    {
        QFETCH(bool, balancer);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        ClsMoneyFrm::liveWait() = nullptr;
        const TestDb::Facts &node0 = m_cluster.nodes().at(0), &node1 = m_cluster.nodes().at(1), &node2 = m_cluster.nodes().at(2);
        {
            QSqlQuery q(desk(0));
            QVERIFY2(q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS `clusterhold`.`fc` (id INT PRIMARY KEY, v INT) ENGINE=InnoDB"))
                         && q.exec(QStringLiteral("INSERT IGNORE INTO `clusterhold`.`fc` VALUES (1, 0)")),
                     qPrintable(q.lastError().text()));
            caughtUp(2);
        }
        LinkProxy link(node0.host, node0.port);
        link.addServer(node1.host, node1.port);
        QVERIFY(link.start());
        const auto deskOn = [this](const QString &host, int port) {
            QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
            db.close();
            db.setHostName(host);
            db.setPort(port);
            db.setUserName(m_cluster.nodes().at(0).user);
            db.setPassword(m_cluster.nodes().at(0).password);
            db.setDatabaseName(m_site->siteDb());
            return DbSession::open(db);
        };
        QVERIFY(balancer ? deskOn(QStringLiteral("127.0.0.1"), link.port()) : deskOn(node0.host, node0.port));
        const auto enterDeposit = [](QWidget *host) {
            auto *f = new FrmDepositCharge(QStringLiteral("押收"), nullptr, host);
            f->load(QStringLiteral("A-1-101"), QString());
            f->chkBox->setChecked(true);
            f->cbxItemName->setCurrentText(QStringLiteral("装修押金"));
            f->sbxMoney->setValue(500);
            return f;
        };
        QWidget host;
        FrmDepositCharge *first = enterDeposit(&host);
        // The site as the desk has used it before (its identity made on its first use).
        QVERIFY(!UnsettledBusinesses::siteOf(QSqlDatabase::database()).isEmpty());

        // The hold on node 2, and a flow-control limit of one write set there.
        QVERIFY(QSqlQuery(desk(2)).exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gcs.fc_limit=1'")));
        std::atomic<bool> release{false}, holding{false};
        std::vector<std::thread> threads;
        struct Cleanup {
            std::atomic<bool> &release;
            std::vector<std::thread> &threads;
            QSqlDatabase node2;
            ~Cleanup()
            {
                release = true;
                for (std::thread &t : threads)
                    if (t.joinable())
                        t.join();
                QSqlQuery(node2).exec(QStringLiteral("SET GLOBAL wsrep_provider_options = 'gcs.fc_limit=16'"));
            }
        } cleanup{release, threads, desk(2)};
        threads.emplace_back([&, node2]() {
            {
                QSqlDatabase db = TestDb::openNamedOn(node2, QStringLiteral("fcholder"));
                QSqlQuery q(db);
                holding = q.exec(QStringLiteral("SET SESSION wsrep_on = OFF")) && q.exec(QStringLiteral("BEGIN"))
                          && q.exec(QStringLiteral("SELECT * FROM `clusterhold`.`fc` WHERE id = 1 FOR UPDATE"));
                while (!release)
                    QThread::msleep(20);
                q.exec(QStringLiteral("ROLLBACK"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("fcholder"));
        });
        QTRY_VERIFY_WITH_TIMEOUT(holding.load(), 5000);
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([i, node0]() {
                const QString name = QStringLiteral("fcfill%1").arg(i);
                {
                    QSqlDatabase db = TestDb::openNamedOn(node0, name);
                    QSqlQuery(db).exec(QStringLiteral("UPDATE `clusterhold`.`fc` SET v = v + 1 WHERE id = 1"));
                    db.close();
                }
                QSqlDatabase::removeDatabase(name);
            });
        // Flow control pauses the cluster.
        const auto paused = [&node0]() {
            QSqlDatabase db = TestDb::openNamedOn(node0, QStringLiteral("fcwatch"));
            QSqlQuery q(db);
            const bool on = q.exec(QStringLiteral("SHOW STATUS LIKE 'wsrep_flow_control_active'")) && q.next()
                            && q.value(1).toString() == QLatin1String("true");
            return on;
        };
        QTRY_VERIFY_WITH_TIMEOUT(paused(), 10000);
        QSqlDatabase::removeDatabase(QStringLiteral("fcwatch"));

        // The desk's COMMIT waits; the cashier stops waiting.
        WaitWindow::install();
        {
            WaitWindowWatch window(1500);
            QVERIFY(!first->save());
            QVERIFY(window.stops >= 1);
        }
        QVERIFY2(boxes.last().text.contains(QStringLiteral("无法确定")), qPrintable(boxes.last().text));
        if (!balancer)
            QVERIFY(deskOn(node1.host, node1.port));
        DbWait::takeStopped();   // the stopped action is over
        if (balancer)   // the next action's renewal: the balancer deals it to node 1
            QCOMPARE(DbSession::ensureQuietly(QSqlDatabase::database()), DbSession::Check::Reconnected);

        // The hold goes while the desk looks the deposit up on node 1 (as at the login there).
        threads.emplace_back([&release]() {
            QThread::msleep(3000);
            release = true;
        });
        BusinessWriter writer(QSqlDatabase::database());
        const UnsettledBusinesses::Settled settled = UnsettledBusinesses().settleAll(writer, UnsettledBusinesses::siteOf(writer.database()));
        for (std::thread &t : threads)
            t.join();
        threads.clear();
        WaitWindow::uninstall();
        caughtUp(2);
        // The cashier does as told: a deposit found not stored is taken again.
        QCOMPARE(settled.stored.size() + settled.notStored.size(), 1);
        if (!settled.notStored.isEmpty()) {
            boxes.clear();
            QWidget again;
            QVERIFY2(enterDeposit(&again)->save(), qPrintable(boxes.texts().join('\n')));
        }
        QCOMPARE(rowsOnNode2(QStringLiteral("SELECT COUNT(*) FROM `money` WHERE `业务类型` = '押收' AND `删除时间` IS NULL")),
                 QStringList{QStringLiteral("1")});
        QVERIFY(deskOn(node0.host, node0.port));
    }

    // The soak, briefly: six desks spread over the three nodes, without kills and with a kill
    // every ~300 ms on the nodes; its six counts are 0 and under 1 % of the businesses failed for
    // another reason than a killed connection (the program exits 0 only then).
    void soakOnTheCluster_data()
    {
        QTest::addColumn<int>("killMs");
        QTest::newRow("without kills") << 0;
        QTest::newRow("a kill every ~300 ms") << 300;
    }
    void soakOnTheCluster()
    {
        QFETCH(int, killMs);
#ifndef BENCH_SOAK
        QSKIP("the soak program (bench/soak) is not part of this build");
#else
        const QString clusterDir = QFileInfo(m_cluster.nodes().at(0).dir).path();
        QProcess soak;
        soak.setProcessChannelMode(QProcess::MergedChannels);
        soak.start(QStringLiteral(BENCH_SOAK),
                   {QStringLiteral("--cluster"), clusterDir, QStringLiteral("--desks"), QStringLiteral("6"),
                    QStringLiteral("--businesses"), QStringLiteral("200"), QStringLiteral("--kill-ms"),
                    QString::number(killMs), QStringLiteral("--seed"), QString::number(7 + killMs)});
        QVERIFY2(soak.waitForFinished(300000), "the soak did not finish within 5 minutes");
        QStringList shown;
        for (const QString &line : QString::fromUtf8(soak.readAll()).split(QLatin1Char('\n')))
            if (!line.contains(QLatin1String("QMYSQLResult::cleanup")))
                shown << line;
        qInfo().noquote() << shown.join(QLatin1Char('\n'));
        QCOMPARE(soak.exitStatus(), QProcess::NormalExit);
        QCOMPARE(soak.exitCode(), 0);
#endif
    }
};

VARNEK_TEST_MAIN(TestChargingCluster)
#include "tst_cluster.moc"
