// Deleting a saved business, per type, on the real server: snapshot, save, delete, compare.
// The guards (refunded deposit, later prepayment, already deleted) and their locking reads; the
// question before deleting a business whose months a later business continues.
#include "chargingseed.h"
#include "killpoint.h"
#include "sitefixture.h"
#include "testdb.h"
#include "testenv.h"

#include "charging/businessdeletion.h"
#include "charging/businesswriter.h"
#include "charging/clsdelebusiness.h"
#include "foundation/appstate.h"

#include <QSqlQuery>
#include <QThread>

#include <thread>

namespace {

const QStringList detailTables{"feelist", "meterbalance", "precharge", "deposit"};

QStringList details(SiteFixture &site)
{
    QStringList all;
    for (const QString &t : detailTables)
        all << t + QStringLiteral(":") << site.snapshot(t);
    return all;
}

// Saves a business of the type as the frames write it and returns its site number.
QString save(const QString &type, const QDate &date, qint64 cents,
             const std::function<bool(TxContext &, const DrawnNumber &)> &details)
{
    const BusinessResult r = BusinessWriter().save(date, lshDateFormat, [&](TxContext &tx, const DrawnNumber &n) {
        return tx.exec(BusinessWriter::moneyRow(n, cents, type, QStringLiteral("A-1-101"), curUser)) && details(tx, n)
               && tx.exec(BusinessWriter::logRow(curUser, QStringLiteral("收费中心"), type + QStringLiteral("№") + n.logText()));
    });
    return r.ok ? r.number.siteText() : QStringLiteral("failed: ") + r.message;
}

BusinessDeletion::Outcome remove(const QString &number, const QString &reason = QStringLiteral("错误收取"))
{
    return BusinessDeletion(QSqlDatabase::database(), lshDateFormat)
        .remove(number.left(6), number.right(4), reason, QStringLiteral("删除员甲乙丙"));
}

bool feeRows(TxContext &tx, const DrawnNumber &n)
{
    return tx.exec("INSERT INTO feelist (房产编号, 费用名称, 费用金额, 优惠金额, 收取日期, 流水号) VALUES ('A-1-101','水费',3000,-500,?,?)",
                   {n.date, n.serial})
           && tx.exec("UPDATE meterbalance SET 收取日期 = ?, 流水号 = ?, 优惠金额 = -500 WHERE 房产编号 = 'A-1-101' AND 收取日期 IS NULL",
                      {n.date, n.serial});
}

// A fee business of A-1-101 charging one fee up to `next` ('1000-01-01': a fee without periods).
std::function<bool(TxContext &, const DrawnNumber &)> charges(const QString &fee, const QString &next)
{
    return [fee, next](TxContext &tx, const DrawnNumber &n) {
        return tx.exec("INSERT INTO feelist (房产编号, 费用名称, 费用金额, 收取日期, 流水号, 计费日期, 数量) "
                       "VALUES ('A-1-101', ?, 10000, ?, ?, ?, 1)",
                       {fee, n.date, n.serial, next});
    };
}

bool prechargeRow(TxContext &tx, const DrawnNumber &n, int balance)
{
    return tx.exec("INSERT INTO precharge (房产编号, 费用名称, 收取日期, 流水号, 收取金额, 余额) VALUES ('A-1-101','水费',?,?,10000,?)",
                   {n.date, n.serial, balance});
}

} // namespace

class TestBusinessDeletion : public QObject
{
    Q_OBJECT

    SeededSite *site = nullptr;

private slots:
    void init()
    {
        site = new SeededSite(QStringLiteral("bd"));
        QVERIFY2(site->ok(), qPrintable(site->error()));
        QVERIFY2(seedChargingSite(*site), qPrintable(site->error()));
        QVERIFY(site->insert("meterbalance", {{"房产编号", "A-1-101"}, {"仪表名称", "水表"}, {"抄表日期", "2026-03-01"},
                                              {"表显数字", 120}, {"用量", 20}, {"费用金额", 3000}}));
        lshDateFormat = QStringLiteral("yyMMdd");
    }
    void cleanup()
    {
        delete site;
        site = nullptr;
        lshDateFormat = QStringLiteral("yyMMdd");
    }

    // 收费 (and 预存) make their meter amounts uncharged again, discount included; 代收 deletes
    // its fee rows only and leaves meterbalance; on daily and monthly sites.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("format");
        for (const char *format : {"yyMMdd", "yyyyMM"}) {
            QTest::newRow(qPrintable(QStringLiteral("收费 ") + format)) << "收费" << format;
            QTest::newRow(qPrintable(QStringLiteral("代收 ") + format)) << "代收" << format;
            QTest::newRow(qPrintable(QStringLiteral("预存 ") + format)) << "预存" << format;
        }
    }
    void roundTrip()
    {
        QFETCH(QString, type);
        QFETCH(QString, format);
        lshDateFormat = format;
        // An earlier business of the month on another day, which the deletion must not touch.
        QVERIFY(!save("收费", QDate(2026, 3, 2), 100, [](TxContext &tx, const DrawnNumber &n) {
                    return tx.exec("INSERT INTO feelist (房产编号, 费用名称, 费用金额, 收取日期, 流水号) VALUES ('A-1-102','水费',100,?,?)",
                                   {n.date, n.serial});
                }).startsWith("failed"));
        if (type == QStringLiteral("代收")) // a reading that carries the same number stays as it is
            QVERIFY(site->exec("UPDATE meterbalance SET 收取日期 = '2026-03-15', 流水号 = ? WHERE 房产编号 = 'A-1-101'",
                               {format == QLatin1String("yyyyMM") ? 2 : 1}));
        const QStringList before = details(*site);
        const QString number = save(type, QDate(2026, 3, 15), 3000, [&type](TxContext &tx, const DrawnNumber &n) {
            if (type == QStringLiteral("代收"))
                return tx.exec("INSERT INTO feelist (房产编号, 费用名称, 费用金额, 收取日期, 流水号) VALUES ('A-1-101','有线电视',3000,?,?)",
                               {n.date, n.serial});
            if (type == QStringLiteral("预存") && !prechargeRow(tx, n, 10000))
                return false;
            return feeRows(tx, n);
        });
        QCOMPARE(number, format == QLatin1String("yyyyMM") ? QStringLiteral("2026030002") : QStringLiteral("2603150001"));
        QVERIFY(details(*site) != before);

        const BusinessDeletion::Outcome out = remove(number);
        QVERIFY2(out.ok, qPrintable(out.message));
        QCOMPARE(out.type, type);
        QCOMPARE(details(*site), before);
        QCOMPARE(site->rows("SELECT 删除人, 删除原因, 删除时间 IS NOT NULL FROM money WHERE 收取日期 = '2026-03-15'"),
                 QStringList{"删除员甲乙|错误收取|1"});
        QCOMPARE(site->value("SELECT COUNT(*) FROM money WHERE 删除时间 IS NULL").toInt(), 1);
        QCOMPARE(site->rows("SELECT 用户, 模块, 描述 FROM log WHERE 描述 LIKE '删除%'"),
                 QStringList{QStringLiteral("删除员甲乙|%1|删除№%2号业务").arg(type, number)});
    }

    // A prepayment with a later prepayment of the property cannot be deleted; once the later
    // one is deleted, it can.
    void laterPrepaymentBlocks()
    {
        const QString first = save("预存", QDate(2026, 3, 15), 10000, [](TxContext &tx, const DrawnNumber &n) {
            return prechargeRow(tx, n, 10000);
        });
        const QString later = save("预存", QDate(2026, 3, 15), 10000, [](TxContext &tx, const DrawnNumber &n) {
            return prechargeRow(tx, n, 20000);
        });
        const QStringList before = details(*site) + site->snapshot("money");
        BusinessDeletion::Outcome out = remove(first);
        QVERIFY(!out.ok);
        QCOMPARE(out.message, QStringLiteral("房产编号：A-1-101后又发生了№2603150002号预存业务，不能删除！"));
        QCOMPARE(details(*site) + site->snapshot("money"), before);
        QVERIFY(remove(later).ok);
        out = remove(first);
        QVERIFY2(out.ok, qPrintable(out.message));
        QCOMPARE(site->value("SELECT COUNT(*) FROM precharge WHERE 房产编号 = 'A-1-101'").toInt(), 0);
    }

    // A deposit taken and refunded cannot be deleted; deleting the refund puts it back to held,
    // after which the deposit itself can be deleted.
    void refundedDepositBlocks()
    {
        const QString taken = save("押收", QDate(2026, 3, 15), 50000, [](TxContext &tx, const DrawnNumber &n) {
            return tx.exec("INSERT INTO deposit (收取日期, 流水号收, 项目名称, 押金金额, 房产编号, 客户姓名) VALUES (?,?,'装修押金',50000,'A-1-101','户101')",
                           {n.date, n.serial});
        });
        const QStringList held = details(*site);
        const QString refund = save("押退", QDate(2026, 3, 15), -50000, [](TxContext &tx, const DrawnNumber &n) {
            return tx.exec("UPDATE deposit SET 退还日期 = ?, 流水号退 = ? WHERE 流水号收 = 1", {n.date, n.serial});
        });
        BusinessDeletion::Outcome out = remove(taken);
        QVERIFY(!out.ok);
        QCOMPARE(out.message, QStringLiteral("房产编号：A-1-101，户101的押金已退(№：2603150002)，不能删除！"));
        out = remove(refund);
        QVERIFY2(out.ok, qPrintable(out.message));
        QCOMPARE(details(*site), held);
        out = remove(taken);
        QVERIFY2(out.ok, qPrintable(out.message));
        QCOMPARE(site->value("SELECT COUNT(*) FROM deposit").toInt(), 0);
    }

    // Refusals change nothing: an unknown type, a number not found, a second deletion (the first
    // deleter, time and reason stay).
    void refusalsChangeNothing()
    {
        const QString number = save("收费", QDate(2026, 3, 15), 3000, feeRows);
        QVERIFY(site->insert("money", {{"收取日期", "2026-03-15"}, {"流水号", 7}, {"金额", 1}, {"业务类型", "换表"},
                                       {"房产编号", "A-1-101"}, {"收取人", "前任"}}));
        QVERIFY(remove(number).ok);
        QVERIFY(site->exec("UPDATE money SET 删除时间 = '2026-03-15 09:00:00' WHERE 流水号 = 1"));
        const QStringList before = details(*site) + site->snapshot("money") + site->snapshot("log");

        BusinessDeletion::Outcome out = remove(QStringLiteral("2603150007"));
        QVERIFY(!out.ok);
        QCOMPARE(out.message, QStringLiteral("不理解“换表”类型业务！"));
        out = remove(QStringLiteral("2603150008"));
        QCOMPARE(out.message, QStringLiteral("找不到№2603150008笔业务。"));
        out = remove(number, QStringLiteral("另一理由"));
        QVERIFY(!out.ok);
        QCOMPARE(out.message, QStringLiteral("№2603150001号业务已于2026-03-15 09:00:00由删除员甲乙删除（错误收取），不能再次删除。"));
        out = remove(QStringLiteral("26031500x1"));
        QVERIFY(!out.ok);
        QCOMPARE(details(*site) + site->snapshot("money") + site->snapshot("log"), before);
    }

    // A refund saved at the moment of the deletion: the deletion's guard is a locking read, so it
    // waits for the refund's transaction and then sees the refund, instead of deleting a deposit
    // that has just been paid back.
    void guardWaitsForARefundInProgress()
    {
        const QString taken = save("押收", QDate(2026, 3, 15), 50000, [](TxContext &tx, const DrawnNumber &n) {
            return tx.exec("INSERT INTO deposit (收取日期, 流水号收, 项目名称, 押金金额, 房产编号, 客户姓名) VALUES (?,?,'装修押金',50000,'A-1-101','户101')",
                           {n.date, n.serial});
        });
        QSqlDatabase refundDesk = TestDb::openNamed(QStringLiteral("refund"), site->siteDb());
        QSqlQuery refund(refundDesk);
        QVERIFY(refund.exec("START TRANSACTION"));
        QVERIFY(refund.exec("INSERT INTO money (收取日期, 流水号, 金额, 业务类型, 房产编号, 收取人) VALUES ('2026-03-15', 2, -50000, '押退', 'A-1-101', '乙')"));
        QVERIFY(refund.exec("UPDATE deposit SET 退还日期 = '2026-03-15', 流水号退 = 2 WHERE 流水号收 = 1"));

        BusinessDeletion::Outcome out;
        const QString dbName = site->siteDb();
        QThread *deleter = QThread::create([&out, dbName, taken] {
            {
                QSqlDatabase db = TestDb::openNamed(QStringLiteral("deleter"), dbName);
                out = BusinessDeletion(db, QStringLiteral("yyMMdd")).remove(taken.left(6), taken.right(4), "x", "甲");
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("deleter"));
        });
        deleter->start();
        QVERIFY(!deleter->wait(1500));           // waits for the refund's lock
        QVERIFY(refund.exec("COMMIT"));
        QVERIFY(deleter->wait(30000));
        delete deleter;
        QVERIFY(!out.ok);
        QVERIFY2(out.message.contains(QStringLiteral("押金已退")), qPrintable(out.message));
        QCOMPARE(site->value("SELECT COUNT(*) FROM deposit WHERE 退还日期 IS NOT NULL").toInt(), 1);
    }

    // Deleting a business whose periodic fee a later business of the property continues: the
    // months it charged would never be charged again. The question names the later business and
    // says so, No is the default; no question for a fee without periods, another fee, or the
    // latest business.
    void laterBusinessAsksFirst_data()
    {
        QTest::addColumn<QString>("laterFee");
        QTest::addColumn<QString>("laterNext");
        QTest::addColumn<bool>("deleteLater");
        QTest::addColumn<bool>("asks");
        QTest::newRow("the same fee later") << "物业费" << "2026-05-01" << false << true;
        QTest::newRow("another fee later") << "垃圾费" << "2026-05-01" << false << false;
        QTest::newRow("the latest business") << "物业费" << "2026-05-01" << true << false;
        QTest::newRow("a fee without periods") << "有线电视" << "1000-01-01" << false << false;
    }
    void laterBusinessAsksFirst()
    {
        QFETCH(QString, laterFee);
        QFETCH(QString, laterNext);
        QFETCH(bool, deleteLater);
        QFETCH(bool, asks);
        const QString first = save("收费", QDate(2026, 3, 15), 10000,
                                   charges(laterFee == QLatin1String("有线电视") ? laterFee : QStringLiteral("物业费"),
                                           laterFee == QLatin1String("有线电视") ? laterNext : QStringLiteral("2026-04-01")));
        const QString later = save("收费", QDate(2026, 3, 15), 10000, charges(laterFee, laterNext));
        QCOMPARE(later, QStringLiteral("2603150002"));
        const QString number = deleteLater ? later : first;
        MsgBoxRecorder boxes;
        ClsDeleBusiness::reasonAsker() = [](QWidget *, const QString &, const QStringList &, QString *reason) {
            *reason = QStringLiteral("错误收取");
            return true;
        };
        ClsDeleBusiness deletion(number.left(6), number.right(4));
        if (asks) {
            const QStringList before = details(*site) + site->snapshot("money");
            boxes.answer(QMessageBox::No);
            QVERIFY(!deletion.deleteBusiness());
            QCOMPARE(deletion.message, QStringLiteral("放弃删除。"));
            QCOMPARE(details(*site) + site->snapshot("money"), before);
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().title, QStringLiteral("对话"));
            QCOMPARE(boxes.last().text, QStringLiteral("№2603150001号业务中，“物业费”已由其后的№2603150002号业务接着收取。\n"
                                                       "删除本业务后，这些费用仍从后一笔业务所收期间之后计起，"
                                                       "本业务所收的月份将不会再次计收。\n确定要删除吗？"));
            QCOMPARE(boxes.last().buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(boxes.last().defaultButton, QMessageBox::No);
            boxes.answer(QMessageBox::Yes);
        }
        QVERIFY2(deletion.deleteBusiness(), qPrintable(deletion.message));
        QCOMPARE(boxes.count(), asks ? 2 : 0);
        QCOMPARE(site->value("SELECT COUNT(*) FROM feelist WHERE 流水号 = ?", {number.right(4).toInt()}).toInt(), 0);
        ClsDeleBusiness::reasonAsker() = nullptr;
    }

    // A later business of the fee saved after the operator was asked (or by a caller that did
    // not ask): the deletion's locking read finds it and refuses, nothing changed.
    void laterBusinessNotAcceptedIsRefused()
    {
        const QString first = save("收费", QDate(2026, 3, 15), 10000, charges("物业费", "2026-04-01"));
        const BusinessDeletion deletion(QSqlDatabase::database(), lshDateFormat);
        const BusinessNumber::Stored b = deletion.look(first.left(6), first.right(4));
        QVERIFY(deletion.laterCharges(b).isEmpty());
        save("收费", QDate(2026, 3, 15), 10000, charges("物业费", "2026-05-01"));
        const QList<BusinessDeletion::LaterCharge> later = deletion.laterCharges(b);
        QCOMPARE(later.size(), 1);
        QCOMPARE(later.first().serial, 2);
        const QStringList before = details(*site) + site->snapshot("money") + site->snapshot("log");
        BusinessDeletion::Outcome out = remove(first);
        QVERIFY(!out.ok);
        QCOMPARE(out.message, QStringLiteral("№2603150001号业务的“物业费”已由其后的№2603150002号业务接着收取，删除前没有确认，本次没有删除。"));
        QCOMPARE(details(*site) + site->snapshot("money") + site->snapshot("log"), before);
        out = deletion.remove(first.left(6), first.right(4), QStringLiteral("错误收取"), curUser, later);
        QVERIFY2(out.ok, qPrintable(out.message));
    }

    // A look-up before the question that fails is told by the error's number, never by the
    // server's or driver's wording: a session killed while its look-up waits (the server's own
    // "Connection was killed") reads as every lost connection does, a server answering in another
    // language still gives the Chinese sentence, which is the whole message (nothing before it);
    // nothing is asked.
    void lookUpErrorsToldByNumber_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QString>("message");
        QTest::newRow("killed while waiting") << true << QStringLiteral("与服务器的连接已断开，本次操作没有完成。");
        QTest::newRow("lock wait, German server texts")
            << false << QStringLiteral("数据正由其他用户保存，等待超时，本次操作没有完成，数据没有改变，请稍后重试。");
    }
    void lookUpErrorsToldByNumber()
    {
        QFETCH(bool, killed);
        QFETCH(QString, message);
        const QString number = save("收费", QDate(2026, 3, 15), 10000, charges("物业费", "2026-04-01"));
        QCOMPARE(number, QStringLiteral("2603150001"));
        int asked = 0;
        ClsDeleBusiness::reasonAsker() = [&asked](QWidget *, const QString &, const QStringList &, QString *reason) {
            ++asked;
            *reason = QStringLiteral("错误收取");
            return true;
        };
        ClsDeleBusiness deletion(number.left(6), number.right(4));
        const QStringList before = details(*site) + site->snapshot("money");
        QSqlDatabase db = QSqlDatabase::database();
        QSqlQuery desk(db);
        QVERIFY(desk.exec(QStringLiteral("SELECT CONNECTION_ID()")) && desk.next());
        const qlonglong deskId = desk.value(0).toLongLong();
        QVERIFY(desk.exec(QStringLiteral("SET SESSION lock_wait_timeout = %1").arg(killed ? 30 : 1)));
        QVERIFY(desk.exec(QStringLiteral("SET SESSION lc_messages = 'de_DE'")));
        // Another session holds the money table: the look-up waits for it.
        QSqlDatabase holder = TestDb::openNamed(QStringLiteral("holder"), db.databaseName());
        QSqlQuery hold(holder);
        QVERIFY2(hold.exec(QStringLiteral("LOCK TABLES `money` WRITE")), qPrintable(hold.lastError().text()));
        std::thread killer;
        if (killed) {
            killer = std::thread([deskId] {
                QThread::msleep(500);
                QSqlDatabase k = TestDb::openNamed(QStringLiteral("killer"));
                QSqlQuery(k).exec(QStringLiteral("KILL CONNECTION %1").arg(deskId));
                k.close();
            });
        }
        MsgBoxRecorder boxes;
        const bool deleted = deletion.deleteBusiness();
        if (killer.joinable())
            killer.join();
        QSqlDatabase::removeDatabase(QStringLiteral("killer"));
        QVERIFY(hold.exec(QStringLiteral("UNLOCK TABLES")));
        ClsDeleBusiness::reasonAsker() = nullptr;
        QVERIFY(!deleted);
        QCOMPARE(deletion.message, message);
        QCOMPARE(asked, 0);
        QCOMPARE(boxes.count(), 0);
        QVERIFY(site->reopenDefault());
        QCOMPARE(details(*site) + site->snapshot("money"), before);
    }

    // A deletion that fails inside its transaction (the session killed at each of its
    // statements) tells the failure as its whole message, beginning with the sentence itself.
    void failedDeletionMessage()
    {
        const QString number = save("收费", QDate(2026, 3, 15), 3000, feeRows);
        ClsDeleBusiness::reasonAsker() = [](QWidget *, const QString &, const QStringList &, QString *reason) {
            *reason = QStringLiteral("错误收取");
            return true;
        };
        MsgBoxRecorder boxes;
        int failures = 0;
        for (int k = 0;; ++k) {
            const QStringList before = details(*site) + site->snapshot("money");
            ClsDeleBusiness deletion(number.left(6), number.right(4));
            bool deleted = false;
            bool fired = false;
            {
                KillPoint kill(k);
                deleted = deletion.deleteBusiness();
                fired = kill.fired();
            }
            QVERIFY(site->reopenDefault());
            if (deleted)
                break;   // the last point (or a lost COMMIT answer found deleted on a new session)
            QVERIFY(fired);
            ++failures;
            QVERIFY2(deletion.message.startsWith(QStringLiteral("与服务器的连接"))
                         || deletion.message.startsWith(QStringLiteral("删除时与服务器的连接")),
                     qPrintable(deletion.message));
            QCOMPARE(details(*site) + site->snapshot("money"), before);
        }
        QVERIFY(failures > 2);
        ClsDeleBusiness::reasonAsker() = nullptr;
    }

    // A refusal that no reason can change (a later prepayment, a refunded deposit) is told
    // before anything is asked: no question about later charges, no reason.
    void refusalBeforeAnyQuestion_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("message");
        QTest::newRow("prepayment continued by a later one")
            << "预存" << "房产编号：A-1-101后又发生了№2603150002号预存业务，不能删除！";
        QTest::newRow("deposit refunded") << "押收" << "房产编号：A-1-101，户101的押金已退(№：2603150002)，不能删除！";
    }
    void refusalBeforeAnyQuestion()
    {
        QFETCH(QString, type);
        QFETCH(QString, message);
        QString first;
        if (type == QStringLiteral("预存")) {
            // Each prepayment also charges a periodic fee, so the later one continues its months.
            first = save("预存", QDate(2026, 3, 15), 10000, [](TxContext &tx, const DrawnNumber &n) {
                return prechargeRow(tx, n, 10000) && charges("物业费", "2026-04-01")(tx, n);
            });
            save("预存", QDate(2026, 3, 15), 10000, [](TxContext &tx, const DrawnNumber &n) {
                return prechargeRow(tx, n, 20000) && charges("物业费", "2026-05-01")(tx, n);
            });
        } else {
            first = save("押收", QDate(2026, 3, 15), 50000, [](TxContext &tx, const DrawnNumber &n) {
                return tx.exec("INSERT INTO deposit (收取日期, 流水号收, 项目名称, 押金金额, 房产编号, 客户姓名) VALUES (?,?,'装修押金',50000,'A-1-101','户101')",
                               {n.date, n.serial});
            });
            save("押退", QDate(2026, 3, 15), -50000, [](TxContext &tx, const DrawnNumber &n) {
                return tx.exec("UPDATE deposit SET 退还日期 = ?, 流水号退 = ? WHERE 流水号收 = 1", {n.date, n.serial});
            });
        }
        QCOMPARE(first, QStringLiteral("2603150001"));
        int asked = 0;
        ClsDeleBusiness::reasonAsker() = [&asked](QWidget *, const QString &, const QStringList &, QString *reason) {
            ++asked;
            *reason = QStringLiteral("错误收取");
            return true;
        };
        MsgBoxRecorder boxes;
        boxes.answer(QMessageBox::Yes);
        const QStringList before = details(*site) + site->snapshot("money");
        ClsDeleBusiness deletion(first.left(6), first.right(4));
        QVERIFY(!deletion.deleteBusiness());
        ClsDeleBusiness::reasonAsker() = nullptr;
        QCOMPARE(deletion.message, message);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(asked, 0);
        QCOMPARE(details(*site) + site->snapshot("money"), before);
    }

    void undoStatementsPerType()
    {
        QCOMPARE(BusinessDeletion::undoStatements("换表", "260315", "0001", "yyMMdd").size(), 0);
        QCOMPARE(BusinessDeletion::undoStatements("收费", "2603xx", "0001", "yyMMdd").size(), 0);
        QCOMPARE(BusinessDeletion::undoStatements("代收", "260315", "0001", "yyMMdd").size(), 1);
        QCOMPARE(BusinessDeletion::undoStatements("收费", "260315", "0001", "yyMMdd").size(), 2);
        QCOMPARE(BusinessDeletion::undoStatements("预存", "202603", "0001", "yyyyMM").size(), 3);
        const SqlStatementList refund = BusinessDeletion::undoStatements("押退", "202603", "0012", "yyyyMM");
        QCOMPARE(refund.size(), 1);
        QVERIFY(refund.first().sql.contains("`退还日期` BETWEEN ? AND ? AND `流水号退` = ?"));
        QCOMPARE(refund.first().values, (QVariantList{QDate(2026, 3, 1), QDate(2026, 3, 31), 12}));
    }

    // Reasons already used come first, most frequent first; the standard ones follow once.
    void reasons()
    {
        for (int i = 1; i <= 4; ++i)
            QVERIFY(site->insert("money", {{"收取日期", "2026-03-01"}, {"流水号", i}, {"金额", 1}, {"业务类型", "收费"},
                                           {"房产编号", "A-1-101"}, {"收取人", "甲"}, {"删除时间", "2026-03-02 00:00:00"},
                                           {"删除原因", i == 1 ? "客户撤销" : (i == 4 ? "" : "重复收取")}}));
        QCOMPARE(BusinessDeletion(QSqlDatabase::database(), "yyMMdd").reasons(),
                 (QStringList{"重复收取", "客户撤销", "错误收取", "业务测试"}));
    }
};

VARNEK_TEST_MAIN(TestBusinessDeletion)
#include "tst_businessdeletion.moc"
