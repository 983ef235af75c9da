// The cashier's desk when the server stops answering or COMMIT's answer is lost, on a server of
// this test's own (it is stopped with SIGSTOP, which the shared test server must never be):
//  - a save whose COMMIT meets a stopped server, and the look-up after it, never freeze the desk:
//    the GUI thread keeps handling events, a window says what is awaited, and the cashier may
//    stop waiting; the longest time without an event is measured;
//  - a business whose outcome stayed unknown is kept by the desk, not by the frame: switching the
//    business type, closing the frame or the centre, or starting the program again forgets
//    nothing, and the next save of any type settles it first, so that it is never stored twice;
//  - the site's selection at login settles it and says what became of it.
#include "chargingseed.h"
#include "killpoint.h"
#include "linkproxy.h"
#include "privateserver.h"
#include "testdb.h"
#include "testenv.h"
#include "waitwatch.h"

#include "charging/feereceiptrows.h"
#include "charging/frmdepositcharge.h"
#include "charging/frmfeecharge.h"
#include "charging/frmprecharge.h"
#include "charging/prechargerules.h"
#include "charging/unsettledbusinesses.h"
#include "charging/wgtmoneycenter.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/siteidentity.h"
#include "property/realtyguard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const int stallBoundMs = 1000;
// The longest the GUI thread may go without an event in an operation of short waits (the quiet
// quarter second, with room for the program's own work between two waits), and when its window
// is up at the latest (a second of the operation, with the same room). Gaps and the window's
// time count the GUI thread's own time, not its waits for a processor (waitwatch.h).
const int operationStallBoundMs = 600;
const int windowShownByMs = 1500;

// One business of a type, as a cashier enters it in its frame.
struct Business
{
    QString mode;      // 代收, 预存 or 押收
    QString code;      // the property
    QString counted;   // counts the businesses of its kind that are stored
};

Business businessOf(const QString &mode)
{
    if (mode == QStringLiteral("代收"))
        return {mode, QStringLiteral("A-1-101"),
                QStringLiteral("SELECT COUNT(*) FROM money m JOIN feelist f ON f.收取日期 = m.收取日期 AND f.流水号 = m.流水号 "
                               "WHERE f.费用名称 = '有线电视' AND m.金额 = 30000")};
    if (mode == QStringLiteral("预存"))
        return {mode, Seed::shop,
                QStringLiteral("SELECT COUNT(*) FROM money m JOIN precharge p ON p.收取日期 = m.收取日期 AND p.流水号 = m.流水号 "
                               "WHERE p.收取金额 = 30000")};
    return {mode, QStringLiteral("A-1-101"),
            QStringLiteral("SELECT COUNT(*) FROM money m JOIN deposit d ON d.收取日期 = m.收取日期 AND d.流水号收 = m.流水号 "
                           "WHERE d.项目名称 = '装修押金' AND m.金额 = 50000")};
}

int rowNamed(QTableWidget *t, const QString &name)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0) && t->item(r, 0)->text() == name)
            return r;
    return -1;
}

// A frame of the business's type on host, with the business entered; null (and *error) when
// the frame did not offer it.
ClsMoneyFrm *enter(const Business &b, QWidget *host, QString *error)
{
    if (b.mode == QStringLiteral("代收")) {
        auto *f = new FrmFeeCharge(b.mode, nullptr, host);
        f->load(b.code, QString());
        const int row = rowNamed(f->tableWgtFee, QStringLiteral("有线电视"));
        if (row < 0) {
            *error = QStringLiteral("no 有线电视 row");
            return nullptr;
        }
        f->tableWgtFee->item(row, FeeReceipt::ColName)->setCheckState(Qt::Checked);
        f->tableWgtFee->item(row, FeeReceipt::ColQuantity)->setData(Qt::EditRole, QStringLiteral("1.00"));
        if (f->sumMoney != 30000) {
            *error = QStringLiteral("有线电视 comes to %1 cents").arg(f->sumMoney);
            return nullptr;
        }
        return f;
    }
    if (b.mode == QStringLiteral("预存")) {
        auto *f = new FrmPreCharge(b.mode, nullptr, host);
        f->load(b.code, QString());
        if (f->tableWgtFee->rowCount() != 1) {
            *error = QStringLiteral("the shop shows %1 rows").arg(f->tableWgtFee->rowCount());
            return nullptr;
        }
        f->tableWgtFee->item(0, PreCharge::ColName)->setCheckState(Qt::Checked);
        QMetaObject::invokeMethod(f, "slotAssignCharge", Q_ARG(qint64, 30000));
        return f;
    }
    auto *f = new FrmDepositCharge(b.mode, nullptr, host);
    f->load(b.code, QString());
    f->chkBox->setChecked(true);
    f->cbxItemName->setCurrentText(QStringLiteral("装修押金"));
    f->sbxMoney->setValue(500);
    return f;
}

// The business of a type entered in the centre as a cashier enters it: the type chosen, the
// property opened (办理), the item chosen. False (and *error) when the centre did not offer it.
bool enterInCentre(WgtMoneyCenter &c, const QString &mode, QString *error)
{
    QRadioButton *type = mode == QStringLiteral("代收") ? c.radioAgent
                         : mode == QStringLiteral("预存") ? c.radioPrecharge
                         : mode == QStringLiteral("押收") ? c.radioDepositIn
                                                          : c.radioDepositOut;
    type->setChecked(true);
    c.lineRealCode->setText(mode == QStringLiteral("预存") ? Seed::shop : QStringLiteral("A-1-101"));
    QMetaObject::invokeMethod(&c, "lineRealCodeEditFinished");
    c.pbAdd->click();
    if (c.status != 1) {
        *error = QStringLiteral("no business open");
        return false;
    }
    if (auto *fee = qobject_cast<FrmFeeCharge *>(c.currentFrame)) {
        const int row = rowNamed(fee->tableWgtFee, QStringLiteral("有线电视"));
        if (row < 0) {
            *error = QStringLiteral("no 有线电视 row");
            return false;
        }
        fee->tableWgtFee->item(row, FeeReceipt::ColName)->setCheckState(Qt::Checked);
        fee->tableWgtFee->item(row, FeeReceipt::ColQuantity)->setData(Qt::EditRole, QStringLiteral("1.00"));
    } else if (auto *pre = qobject_cast<FrmPreCharge *>(c.currentFrame)) {
        pre->tableWgtFee->item(0, PreCharge::ColName)->setCheckState(Qt::Checked);
        QMetaObject::invokeMethod(pre, "slotAssignCharge", Q_ARG(qint64, 30000));
    } else if (auto *deposit = qobject_cast<FrmDepositCharge *>(c.currentFrame)) {
        deposit->chkBox->setChecked(true);
        deposit->cbxItemName->setCurrentText(QStringLiteral("装修押金"));
        deposit->sbxMoney->setValue(500);
    }
    return true;
}

} // namespace

class TestWaitingDesk : public QObject
{
    Q_OBJECT

    PrivateServer m_server;
    std::unique_ptr<SeededSite> m_site;

    int count(const QString &sql) { return m_site->value(sql).toInt(); }

    // The program's connection opened again through another port of the server's host (a proxy).
    bool reopenThrough(int port)
    {
        QSqlDatabase d = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
        d.close();
        d.setPort(port);
        return DbSession::open(d);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.message()));
        // Every fixture of this test works on this server.
        qputenv("VARNEK_TESTDB_DIR", m_server.facts().dir.toLocal8Bit());
        WaitWindow::install();
    }
    void init()
    {
        ClsMoneyFrm::liveWait() = nullptr;
        QFile::remove(UnsettledBusinesses::defaultPath());
        m_site.reset(new SeededSite(QStringLiteral("wd")));
        QVERIFY2(m_site->ok(), qPrintable(m_site->error()));
        QVERIFY2(seedChargingSite(*m_site), qPrintable(m_site->error()));
        // 电费 prepaid (the shop's account), 有线电视 300.00 a year for a flat.
        QVERIFY(m_site->exec(QStringLiteral("UPDATE feetype SET 收取方式 = '预存扣费' WHERE 费用名称 = '电费'")));
        QVERIFY(m_site->exec(QStringLiteral("UPDATE feetype SET 缺省数量 = 1 WHERE 费用名称 = '有线电视'")));
        QVERIFY(m_site->insert("feerate", {{"费用名称", "有线电视"}, {"房产类型", "住宅"}, {"要求楼层", 0},
                                           {"日期", "2020-01-01"}, {"费率", "300.000"}}));
        lshDateFormat = QStringLiteral("yyMMdd");
        receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
        meterSummaryColumn = QStringLiteral("抄表分组");
        // The site's identity, read as the site's selection reads it.
        QVERIFY(!SiteIdentity::read(QSqlDatabase::database()).isEmpty());
        DbWait::takeStopped();
    }
    void cleanup()
    {
        DbSession::notifier() = nullptr;
        TransactionRunner::commitHook() = nullptr;
        m_server.thaw();
        if (QSqlDatabase::database(QSqlDatabase::defaultConnection, false).port() != m_server.facts().port)
            QVERIFY(reopenThrough(m_server.facts().port));
        m_site.reset();
    }
    void cleanupTestCase()
    {
        QVERIFY2(m_server.stop(), qPrintable(m_server.message()));
    }

    // The server stops while COMMIT is under way. The desk waits in the window (the GUI thread
    // handles events all along) until the cashier stops waiting; the look-up after it does not
    // wait again, and the message says that the outcome is not known, which business to look
    // for, and that the desk's next save looks it up first. The server goes on and stores the
    // business. The cashier switches the business type and saves a prepayment: the deposit is
    // found stored first, and the prepayment is not saved in that press; the next press saves it.
    void commitOfAStoppedServer()
    {
        GuiStallProbe stall;
        MsgBoxRecorder boxes;
        QWidget host;
        QString error;
        ClsMoneyFrm *deposit = enter(businessOf(QStringLiteral("押收")), &host, &error);
        QVERIFY2(deposit, qPrintable(error));
        // The server is stopped right before COMMIT is sent (the stopping itself, which waits until
        // every thread of the server has stopped, is not the desk's stall).
        TransactionRunner::commitHook() = [this, &stall](const QSqlDatabase &) {
            QVERIFY(m_server.freeze());
            stall.restart();
        };
        bool saved = true;
        QElapsedTimer t;
        t.start();
        {
            ThawLater safety(m_server, 60000);
            WaitWindowWatch window(1500);
            saved = deposit->save();
            QVERIFY(window.wasShown());
            QVERIFY2(window.text.contains(QStringLiteral("保存业务")), qPrintable(window.text));
        }
        TransactionRunner::commitHook() = nullptr;
        const qint64 took = t.elapsed();
        const qint64 longest = stall.longestMs();
        qInfo("save with the server stopped at COMMIT: %lld ms, longest GUI stall %lld ms", took, longest);
        QVERIFY(!saved);
        QVERIFY2(took < 8000, qPrintable(QString::number(took)));
        QVERIFY2(longest < stallBoundMs, qPrintable(QString::number(longest)));
        QCOMPARE(boxes.count(), 1);
        const QString told = boxes.last().text;
        QVERIFY2(told.contains(QStringLiteral("无法确定")) && told.contains(QStringLiteral("2603150001"))
                     && told.contains(UnsettledBusinesses::promise()) && !told.contains(QStringLiteral("没有改变")),
                 qPrintable(told));
        QCOMPARE(UnsettledBusinesses().of(UnsettledBusinesses::siteOf(QSqlDatabase::database())).size(), 1);

        // The server goes on and commits; the cashier switches to 预存 and opens the shop (on a new
        // session, as the centre does after a lost one). The GUI thread's gaps are measured over
        // what the desk does, not over the test's own look at the tables (a plain connection,
        // which blocks while the server is busy).
        QVERIFY(m_server.thaw());
        delete deposit;
        boxes.clear();
        qint64 longestAfter = 0;
        const auto measured = [&stall, &longestAfter](const std::function<void()> &action) {
            stall.restart();
            action();
            longestAfter = qMax(longestAfter, stall.longestMs());
        };
        DbSession::Check renewed = DbSession::Check::Lost;
        measured([&renewed] { renewed = DbSession::ensureDefault(); });
        QCOMPARE(renewed, DbSession::Check::Reconnected);
        ClsMoneyFrm *prepayment = nullptr;
        measured([&] { prepayment = enter(businessOf(QStringLiteral("预存")), &host, &error); });
        QVERIFY2(prepayment, qPrintable(error));
        // Not saved in this press: the prepayment stays open in its frame, without a number.
        bool savedNow = true;
        measured([&] { savedNow = prepayment->save(); });
        QVERIFY(!savedNow);
        QCOMPARE(prepayment->shownNumber(), QString());
        QCOMPARE(boxes.count(), 1);
        const QString found = boxes.last().text;
        QVERIFY2(found.contains(QStringLiteral("已经保存")) && found.contains(QStringLiteral("2603150001"))
                     && found.contains(QStringLiteral("这次的业务没有保存")) && found.contains(QStringLiteral("现金流水账")),
                 qPrintable(found));
        QCOMPARE(count(businessOf(QStringLiteral("押收")).counted), 1);
        QCOMPARE(count(businessOf(QStringLiteral("预存")).counted), 0);
        QVERIFY(UnsettledBusinesses().of(UnsettledBusinesses::siteOf(QSqlDatabase::database())).isEmpty());
        boxes.clear();
        measured([&] { savedNow = prepayment->save(); });
        QVERIFY2(savedNow, qPrintable(boxes.texts().join('\n')));
        QCOMPARE(prepayment->shownNumber(), QStringLiteral("2603150002"));
        QCOMPARE(count(businessOf(QStringLiteral("预存")).counted), 1);
        QVERIFY2(longestAfter < stallBoundMs, qPrintable(QString::number(longestAfter)));
    }

    // A business saved over a link with 120 ms round trips: a few seconds of short statements,
    // each answered within the quiet quarter second. The desk keeps handling events, and the
    // window comes within a second of the save, saying that the business is being saved.
    void saveOverASlowLink()
    {
        LinkProxy link(m_server.facts().host, m_server.facts().port);
        QVERIFY(link.start());
        QVERIFY(reopenThrough(link.port()));
        MsgBoxRecorder boxes;
        QWidget host;
        QString error;
        ClsMoneyFrm *deposit = enter(businessOf(QStringLiteral("押收")), &host, &error);
        QVERIFY2(deposit, qPrintable(error));
        link.setDelayMs(60);
        GuiStallProbe stall;
        WaitWindowWatch window;
        QElapsedTimer t;
        t.start();
        const bool saved = deposit->save();
        const qint64 took = t.elapsed();
        const qint64 longest = stall.longestMs();
        qInfo("a business saved over 120 ms round trips: %lld ms, longest GUI stall %lld ms (%lld ms on the wall clock), "
              "window first shown at %lld ms (%lld ms of its own)",
              took, longest, stall.longestWallMs(), window.firstShownMs, window.firstShownOwnMs);
        link.setDelayMs(0);
        QVERIFY2(saved, qPrintable(boxes.texts().join('\n')));
        QCOMPARE(count(businessOf(QStringLiteral("押收")).counted), 1);
        QVERIFY2(longest < operationStallBoundMs, qPrintable(QString::number(longest)));
        QVERIFY(window.wasShown());
        QVERIFY2(window.firstShownOwnMs < windowShownByMs, qPrintable(QString::number(window.firstShownOwnMs)));
        QVERIFY2(window.text.contains(QStringLiteral("保存业务")), qPrintable(window.text));
    }

    // COMMIT's answer is lost, and every new connection of the look-up after it fails at once:
    // the server refuses it (1040, too many connections), something on the way closes it, or the
    // session is killed as it opens. The look-up's tries and its pauses between them are waits of
    // the save: the desk keeps handling events, the window comes within a second of the save and
    // names the look-up, and the cashier's 停止等待 ends it; the desk then says that the outcome
    // is not known and which business to look for.
    void lookUpWhoseReconnectsFailAtOnce_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("too many connections (1040)") << int(LinkProxy::Mode::TooManyConnections);
        QTest::newRow("each connection closed at once") << int(LinkProxy::Mode::CloseAtOnce);
        QTest::newRow("each session killed as it opens") << int(LinkProxy::Mode::Forward);
    }
    void lookUpWhoseReconnectsFailAtOnce()
    {
        QFETCH(int, failure);
        const auto mode = LinkProxy::Mode(failure);
        LinkProxy link(m_server.facts().host, m_server.facts().port);
        QVERIFY(link.start());
        link.setMode(mode);
        // Sessions killed as they open: each session through the link is ended on the server as
        // soon as it shows in the server's process list (the link's delay gives it the time).
        std::atomic<bool> done{false};
        std::thread killer;
        if (mode == LinkProxy::Mode::Forward) {
            link.setDelayMs(20);
            killer = std::thread([&]() {
                {
                    QSqlDatabase k = TestDb::openNamed(QStringLiteral("wd-killer"));
                    QSqlQuery q(k);
                    while (!done) {
                        for (int port : link.serverSidePorts()) {
                            QList<qlonglong> ids;
                            if (q.exec(QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST "
                                                      "WHERE SUBSTRING_INDEX(HOST, ':', -1) = '%1'")
                                           .arg(port)))
                                while (q.next())
                                    ids << q.value(0).toLongLong();
                            for (qlonglong id : ids)
                                q.exec(QStringLiteral("KILL CONNECTION %1").arg(id));
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                }
                QSqlDatabase::removeDatabase(QStringLiteral("wd-killer"));
            });
        }
        // (also when a check below fails: a thread left running ends the whole test program)
        const auto stopKiller = qScopeGuard([&] {
            done = true;
            if (killer.joinable())
                killer.join();
        });
        MsgBoxRecorder boxes;
        QWidget host;
        QString error;
        ClsMoneyFrm *deposit = enter(businessOf(QStringLiteral("押收")), &host, &error);
        QVERIFY2(deposit, qPrintable(error));
        GuiStallProbe stall;
        WaitWindowWatch window(3000);
        QElapsedTimer t;
        t.start();
        bool saved = true;
        {
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            lose.connectAfterwardsTo(link.port());
            saved = deposit->save();
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        const qint64 took = t.elapsed();
        const qint64 longest = stall.longestMs();
        done = true;
        if (killer.joinable())
            killer.join();
        qInfo("a look-up whose new connections fail at once, stopped at 3 s: %lld ms, %d connections tried, longest GUI "
              "stall %lld ms (%lld ms on the wall clock), window first shown at %lld ms (%lld ms of its own)",
              took, link.accepted(), longest, stall.longestWallMs(), window.firstShownMs, window.firstShownOwnMs);
        QVERIFY(!saved);
        QVERIFY2(link.accepted() >= 2, qPrintable(QString::number(link.accepted())));
        QVERIFY2(took < 8000, qPrintable(QString::number(took)));
        QVERIFY2(longest < operationStallBoundMs, qPrintable(QString::number(longest)));
        QVERIFY(window.wasShown());
        QCOMPARE(window.stops, 1);
        QVERIFY2(window.firstShownOwnMs < windowShownByMs, qPrintable(QString::number(window.firstShownOwnMs)));
        QVERIFY2(window.text.contains(QStringLiteral("查找")) && window.text.contains(QStringLiteral("是否已经保存")),
                 qPrintable(window.text));
        QCOMPARE(boxes.count(), 1);
        const QString told = boxes.last().text;
        QVERIFY2(told.contains(QStringLiteral("无法确定")) && told.contains(QStringLiteral("2603150001"))
                     && told.contains(QStringLiteral("已停止等待")),
                 qPrintable(told));
    }

    // Another desk holds the property (its save is open at the property's guard row): the desk's
    // save waits for it in the window, at most the program's lock wait of 20 seconds (the
    // server's default is 50), then says that another user is saving these data; nothing is
    // stored. The GUI thread keeps handling events all along.
    void busyPropertyWaitsTwentySeconds()
    {
        QSqlQuery wait;
        QVERIFY(wait.exec(QStringLiteral("SELECT @@SESSION.innodb_lock_wait_timeout")) && wait.next());
        QCOMPARE(wait.value(0).toInt(), DbSession::lockWaitSeconds);
        QSqlDatabase other = TestDb::openNamed(QStringLiteral("otherdesk"), m_site->siteDb());
        QVERIFY(other.isOpen());
        QVERIFY(other.transaction());
        QSqlQuery hold(other);
        const SqlStatement guard = RealtyGuard::touch(QStringLiteral("A-1-101"));
        hold.prepare(guard.sql);
        hold.addBindValue(guard.values.first());
        QVERIFY2(hold.exec(), qPrintable(hold.lastError().text()));
        MsgBoxRecorder boxes;
        GuiStallProbe stall;
        QWidget host;
        QString error;
        ClsMoneyFrm *deposit = enter(businessOf(QStringLiteral("押收")), &host, &error);
        QVERIFY2(deposit, qPrintable(error));
        QElapsedTimer t;
        t.start();
        WaitWindowWatch window;
        QVERIFY(!deposit->save());
        const qint64 took = t.elapsed();
        const qint64 longest = stall.longestMs();
        qInfo("save waiting for a busy property: %lld ms, longest GUI stall %lld ms", took, longest);
        other.rollback();
        QVERIFY2(took >= 19000 && took < 25000, qPrintable(QString::number(took)));
        QVERIFY2(longest < stallBoundMs, qPrintable(QString::number(longest)));
        QVERIFY(window.wasShown());
        QVERIFY2(window.time == QStringLiteral("已等待 19 秒。") || window.time == QStringLiteral("已等待 20 秒。"),
                 qPrintable(window.time));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("数据正由其他用户保存，等待超时，本次操作没有完成，数据没有改变，请稍后重试。"));
        QCOMPARE(count(businessOf(QStringLiteral("押收")).counted), 0);
    }

    // COMMIT's answer lost and no server to look the business up; the frame goes (the type is
    // switched, the centre closed or the program ended: nothing of the business stays in memory).
    // The same business is entered again in a new frame of its type and saved: the desk looks the
    // earlier one up first. Stored: nothing more is stored, and the cashier is told so; not
    // stored: the business at hand is saved once, and the earlier one is named as not saved,
    // without the number the business at hand now takes.
    void unknownOutcomeOutlivesTheFrame_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("committed");
        for (const char *mode : {"代收", "预存", "押收"})
            for (bool committed : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QString::fromUtf8(mode),
                                                                       committed ? QStringLiteral("stored")
                                                                                 : QStringLiteral("not stored"))))
                    << QString::fromUtf8(mode) << committed;
    }
    void unknownOutcomeOutlivesTheFrame()
    {
        QFETCH(QString, mode);
        QFETCH(bool, committed);
        const Business b = businessOf(mode);
        MsgBoxRecorder boxes;
        QString error;
        {
            QWidget host;
            ClsMoneyFrm *frame = enter(b, &host, &error);
            QVERIFY2(frame, qPrintable(error + boxes.texts().join('\n')));
            LostCommitAnswer lose(committed);
            lose.noServerAfterwards();
            QVERIFY(!frame->save());
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        QVERIFY2(boxes.last().text.contains(QStringLiteral("无法确定")) && boxes.last().text.contains(UnsettledBusinesses::promise()),
                 qPrintable(boxes.last().text));
        QVERIFY(m_site->reopenDefault());
        QCOMPARE(count(b.counted), committed ? 1 : 0);

        // Another type in between, then the same business again in a new frame.
        {
            QWidget other;
            QVERIFY(enter(businessOf(mode == QStringLiteral("预存") ? QStringLiteral("押收") : QStringLiteral("预存")), &other, &error));
        }
        boxes.clear();
        QWidget host;
        ClsMoneyFrm *again = enter(b, &host, &error);
        QVERIFY2(again, qPrintable(error));
        QVERIFY2(again->save(), qPrintable(boxes.texts().join('\n')));
        QCOMPARE(count(b.counted), 1);
        QCOMPARE(boxes.count(), 1);
        const QString told = boxes.last().text;
        if (committed) {
            QVERIFY2(told.contains(QStringLiteral("已经保存")) && told.contains(QStringLiteral("2603150001"))
                         && told.contains(QStringLiteral("这次的业务没有保存")),
                     qPrintable(told));
            QCOMPARE(again->shownNumber(), QStringLiteral("2603150001"));
        } else {
            // This business is saved, under the number the earlier one had; the earlier one is
            // named without it, and not as money still owed if this one took it: it has its type,
            // property and amount.
            const QStringList lines = told.split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines.first(), QStringLiteral("这次的业务已经保存，业务号2603150001。"));
            QVERIFY2(lines.last().contains(QStringLiteral("查明没有保存")) && !lines.last().contains(QStringLiteral("2603150001"))
                         && lines.last().contains(QStringLiteral("这次保存的业务与它的类型、房产和金额都相同"))
                         && !lines.last().contains(QStringLiteral("重新办理")),
                     qPrintable(told));
            QCOMPARE(again->shownNumber(), QStringLiteral("2603150001"));
        }
        QVERIFY(UnsettledBusinesses().of(UnsettledBusinesses::siteOf(QSqlDatabase::database())).isEmpty());
    }

    // 停止等待 while the press of 保存 waits on one of the save's first statements (the centre's
    // check of the session, then the transaction's beginning), for every type of business: the
    // press ends there. Nothing is saved, the cashier is told so and that the wait was stopped,
    // and no new session is opened in that press (it would save the whole business on it). The
    // next press opens one, says so, and saves.
    void stopAtTheFirstStatementsOfTheSave_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("held");
        const struct {
            const char *name, *sql;
        } points[] = {{"the check of the session", "SELECT 1"},
                      {"the binary log's check", "SELECT @@log_bin = 1 AND @@binlog_format = 'STATEMENT'"},
                      {"SET TRANSACTION", "SET TRANSACTION ISOLATION LEVEL READ COMMITTED"},
                      {"BEGIN WORK", "BEGIN WORK"}};
        for (const char *mode : {"代收", "预存", "押收", "押退"})
            for (const auto &p : points)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QString::fromUtf8(mode), QLatin1String(p.name))))
                    << QString::fromUtf8(mode) << QString::fromLatin1(p.sql);
    }
    void stopAtTheFirstStatementsOfTheSave()
    {
        QFETCH(QString, mode);
        QFETCH(QString, held);
        MsgBoxRecorder boxes;
        QList<DbSession::Check> notices;
        DbSession::notifier() = [&notices](DbSession::Check c) { notices << c; };
        QString error;
        if (mode == QStringLiteral("押退")) {
            // The deposit to refund.
            QWidget host;
            ClsMoneyFrm *taking = enter(businessOf(QStringLiteral("押收")), &host, &error);
            QVERIFY2(taking && taking->save(), qPrintable(error + boxes.texts().join('\n')));
        }
        LinkProxy link(m_server.facts().host, m_server.facts().port);
        QVERIFY(link.start());
        QVERIFY(reopenThrough(link.port()));
        WgtMoneyCenter centre(QStringLiteral("收费中心"), nullptr);
        QVERIFY2(enterInCentre(centre, mode, &error), qPrintable(error + boxes.texts().join('\n')));
        const QString businesses = QStringLiteral("SELECT COUNT(*) FROM money");
        const int before = count(businesses);
        // A prepayment with nothing due asks first whether all of it goes to the account: yes.
        const auto press = [&]() {
            boxes.clear();
            if (mode == QStringLiteral("预存"))
                boxes.answer(QMessageBox::Yes);
            centre.pbSave->click();
            QStringList told;
            for (const MsgBox::Request &box : boxes.boxes())
                if (box.icon != QMessageBox::Question)
                    told << box.text;
            return told;
        };
        link.holdNext(held.toUtf8(), 3000);
        QStringList told;
        {
            WaitWindowWatch window(1200);
            told = press();
            QCOMPARE(window.stops, 1);
        }
        QVERIFY(link.held());
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.last().startsWith(QStringLiteral("已停止等待数据库服务器的答复"))
                     && told.last().contains(QStringLiteral("这次的业务没有保存，数据没有改变")),
                 qPrintable(told.join('\n')));
        QVERIFY(notices.isEmpty());
        QCOMPARE(centre.status, 1);
        QCOMPARE(count(businesses), before);

        // The next press is a new action: a new session, told, and the business saved.
        QCoreApplication::processEvents();
        press();
        DbSession::notifier() = nullptr;
        QCOMPARE(notices, QList<DbSession::Check>{DbSession::Check::Reconnected});
        QCOMPARE(centre.status, 0);
        QCOMPARE(count(businesses), before + 1);
    }

    // The window of a business save names it from the press of 保存 on: the centre's check of
    // the session and the frame's own reads before the transaction are waits of 保存业务 too.
    void saveNamedFromItsStart_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("held");
        QTest::newRow("押收, the check of the session") << "押收" << "SELECT 1";
        QTest::newRow("代收, the fee frame's check of its meter column") << "代收" << "SHOW COLUMNS FROM `meter`";
    }
    void saveNamedFromItsStart()
    {
        QFETCH(QString, mode);
        QFETCH(QString, held);
        MsgBoxRecorder boxes;
        LinkProxy link(m_server.facts().host, m_server.facts().port);
        QVERIFY(link.start());
        QVERIFY(reopenThrough(link.port()));
        WgtMoneyCenter centre(QStringLiteral("收费中心"), nullptr);
        QString error;
        QVERIFY2(enterInCentre(centre, mode, &error), qPrintable(error));
        link.holdNext(held.toUtf8(), 1500);
        WaitWindowWatch window;
        centre.pbSave->click();
        QVERIFY(link.held());
        QVERIFY(window.wasShown());
        QVERIFY2(window.firstText.contains(QStringLiteral("保存业务")), qPrintable(window.firstText));
        QCOMPARE(centre.status, 0);
    }

    // The desk's session was lost since the last action: the press of 保存 opens a new one, and
    // then the server stands still at COMMIT and the cashier stops waiting, which gives that new
    // session up as well. "……已用原来的登录重新连接。" is not said after the save's box while the
    // server stands still (no new session stands then); the next action, once the server answers
    // again, opens one and says so, and why the connection was given up.
    void renewalToldOnlyWhileItsSessionStands()
    {
        const QString notice = QStringLiteral("会话");
        DbSession::notifier() = [&notice](DbSession::Check c) {
            // As the main window tells it.
            MsgBox::warning(nullptr, notice,
                            (DbSession::takeRenewalAfterStop() ? DbWait::stoppedText() : QString())
                                + (c == DbSession::Check::Reconnected ? DbSession::reconnectedMessage() : DbSession::lostMessage()));
        };
        MsgBoxRecorder boxes;
        WgtMoneyCenter centre(QStringLiteral("收费中心"), nullptr);
        QString error;
        QVERIFY2(enterInCentre(centre, QStringLiteral("押收"), &error), qPrintable(error));
        QVERIFY2(KillPoint::killSession(QSqlDatabase::database(), &error), qPrintable(error));
        TransactionRunner::commitHook() = [this](const QSqlDatabase &) { QVERIFY(m_server.freeze()); };
        boxes.clear();
        {
            ThawLater safety(m_server, 60000);
            WaitWindowWatch window(1500);
            centre.pbSave->click();
            QVERIFY(window.stops >= 1);
            TransactionRunner::commitHook() = nullptr;
            QVERIFY2(boxes.count() >= 1 && boxes.boxes().first().text.contains(QStringLiteral("无法确定")),
                     qPrintable(boxes.texts().join('\n')));
            for (const QString &told : boxes.texts())
                QVERIFY2(!told.contains(DbSession::reconnectedMessage()), qPrintable(told));
            QVERIFY(m_server.thaw());
        }
        boxes.clear();
        QCoreApplication::processEvents();
        QCOMPARE(DbSession::ensureDefault(), DbSession::Check::Reconnected);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, notice);
        QCOMPARE(boxes.last().text, DbWait::stoppedText() + DbSession::reconnectedMessage());
    }

    // The server stands still before the desk's save has sent COMMIT, and the cashier stops
    // waiting: in the save itself (its transaction's first statement), or at the press of 保存
    // (the centre's check of the session); or the server went away before the save (its session
    // killed, no server to open a new one). The first box says that this business was not saved
    // and nothing changed; the notice of the session, which says that the result is as told at
    // the time, comes after it: in the same press for a session the save found gone (and could
    // not open again), at the next action for one the cashier gave up (nothing of the stopped
    // press opens a new one).
    void stoppedWaitingBeforeCommit_data()
    {
        QTest::addColumn<bool>("atThePress");
        QTest::addColumn<bool>("serverGone");
        QTest::newRow("stopped in the save") << false << false;
        QTest::newRow("stopped at the press of 保存") << true << false;
        QTest::newRow("server gone before the save") << false << true;
    }
    void stoppedWaitingBeforeCommit()
    {
        QFETCH(bool, atThePress);
        QFETCH(bool, serverGone);
        const QString notice = QStringLiteral("会话");
        DbSession::notifier() = [&notice](DbSession::Check c) {
            // As the main window tells it.
            MsgBox::warning(nullptr, notice,
                            (DbSession::takeRenewalAfterStop() ? DbWait::stoppedText() : QString())
                                + (c == DbSession::Check::Reconnected ? DbSession::reconnectedMessage() : DbSession::lostMessage()));
        };
        MsgBoxRecorder boxes;
        QWidget host;
        std::unique_ptr<WgtMoneyCenter> centre;
        ClsMoneyFrm *deposit = nullptr;
        QString error;
        if (atThePress) {
            centre.reset(new WgtMoneyCenter(QStringLiteral("收费中心"), nullptr));
            centre->radioDepositIn->setChecked(true);
            centre->lineRealCode->setText(QStringLiteral("A-1-101"));
            centre->pbAdd->click();
            auto *f = qobject_cast<FrmDepositCharge *>(centre->currentFrame);
            QVERIFY(f);
            f->chkBox->setChecked(true);
            f->cbxItemName->setCurrentText(QStringLiteral("装修押金"));
            f->sbxMoney->setValue(500);
        } else {
            deposit = enter(businessOf(QStringLiteral("押收")), &host, &error);
            QVERIFY2(deposit, qPrintable(error));
        }
        boxes.clear();
        if (serverGone) {
            QSqlDatabase db = QSqlDatabase::database();
            const int port = db.port();
            QVERIFY2(KillPoint::killSession(db, &error), qPrintable(error));
            db.setPort(1);
            QVERIFY(!deposit->save());
            db.setPort(port);
        } else {
            QVERIFY(m_server.freeze());
            ThawLater safety(m_server, 60000);
            WaitWindowWatch window(1500);
            if (atThePress)
                centre->pbSave->click();
            else
                QVERIFY(!deposit->save());
            QVERIFY(window.stops >= 1);
            QVERIFY(m_server.thaw());
        }
        if (!serverGone) {
            QCOMPARE(boxes.count(), 1);
            QCoreApplication::processEvents();   // the next action
            QCOMPARE(DbSession::ensureDefault(), DbSession::Check::Reconnected);
            QCOMPARE(boxes.last().text, DbWait::stoppedText() + DbSession::reconnectedMessage());
        }
        DbSession::notifier() = nullptr;
        QVERIFY2(boxes.count() >= 2, qPrintable(boxes.texts().join('\n')));
        QVERIFY2(boxes.boxes().first().title == QStringLiteral("错误")
                     && boxes.boxes().first().text.contains(QStringLiteral("这次的业务没有保存，数据没有改变")),
                 qPrintable(boxes.texts().join('\n')));
        QCOMPARE(boxes.boxes().at(1).title, notice);
        QVERIFY(m_site->reopenDefault());
        QCOMPARE(count(businessOf(QStringLiteral("押收")).counted), 0);
        if (atThePress)
            QCOMPARE(centre->status, 1);
    }
};

VARNEK_TEST_MAIN(TestWaitingDesk)
#include "tst_waitingdesk.moc"
