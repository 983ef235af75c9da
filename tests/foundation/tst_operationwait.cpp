// The wait belongs to the operation, not to one statement: an operation made of many short
// waits (statements that each answer within the quiet quarter second, pauses, a save over a
// slow link) keeps the GUI thread handling events at least every quarter second, and its window
// comes once the operation has run a second, naming the operation. Nothing a timer tries meanwhile
// runs inside it. Each case measures the longest time the GUI thread handled no event.
#include "linkproxy.h"
#include "testdb.h"
#include "testenv.h"
#include "waitwatch.h"

#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "foundation/myeditdatatable.h"
#include "foundation/mysqltablemodel.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"
#include "foundation/waitwindow.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

namespace {

// The longest the GUI thread may go without an event during an operation: the quiet quarter
// second, with room for the program's own work between two waits.
const qint64 operationStallBoundMs = 600;
// The window is up by then: a second of the operation, with the same room. Gaps and the window's
// time count the GUI thread's own time, not its waits for a processor (waitwatch.h).
const qint64 windowShownByMs = 1500;

} // namespace

class TestOperationWait : public QObject
{
    Q_OBJECT

    QString m_db;

    QSqlDatabase db() const { return QSqlDatabase::database(QSqlDatabase::defaultConnection, false); }

    // The program's connection through another port of the test server's host (a proxy).
    bool openThrough(int port, QString *error)
    {
        QSqlDatabase d = db();
        d.close();
        d.setHostName(TestDb::facts().host);
        d.setPort(port);
        d.setUserName(TestDb::facts().user);
        d.setPassword(TestDb::facts().password);
        d.setDatabaseName(m_db);
        QSqlError e;
        if (!DbSession::open(d, &e)) {
            *error = e.text();
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        m_db = QStringLiteral("ow_") + TestDb::uniqueCode();
        QString error;
        QVERIFY2(TestDb::openDefault(QString(), &error), qPrintable(error));
        QVERIFY(TestDb::exec(QStringLiteral("CREATE DATABASE %1").arg(sqlIdent(m_db)), &error));
        QVERIFY2(TestDb::openDefault(m_db, &error), qPrintable(error));
        QVERIFY(TestDb::exec(QStringLiteral("CREATE TABLE item (`编号` INT PRIMARY KEY, `名称` VARCHAR(20) NOT NULL) ENGINE=InnoDB"),
                             &error));
        WaitWindow::install();
    }
    void cleanupTestCase()
    {
        WaitWindow::uninstall();
        QString error;
        TestDb::openDefault(QString(), &error);
        TestDb::dropDatabase(m_db);
    }
    void init()
    {
        QString error;
        QVERIFY2(TestDb::openDefault(m_db, &error), qPrintable(error));
        DbWait::takeStopped();
    }
    void cleanup()
    {
        DbSession::notifier() = nullptr;
    }

    // 30 statements of 240 ms each, every one answered within the quiet quarter second: the GUI
    // thread still handles events between them, the window comes after a second and names the
    // operation, and a timer's statement meanwhile is refused, never run inside the operation.
    void manyShortStatements()
    {
        int timerRan = 0, timerRefused = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&]() {
            QSqlQuery q;
            if (q.exec(QStringLiteral("SELECT 1")))
                ++timerRan;
            else
                ++timerRefused;
        });
        GuiStallProbe stall;
        WaitWindowWatch window;
        QElapsedTimer took;
        took.start();
        timer.start(100);
        {
            const DbWait::Scope waiting(QStringLiteral("核对三十笔数据"));
            for (int i = 0; i < 30; ++i) {
                QSqlQuery q;
                QVERIFY2(q.exec(QStringLiteral("SELECT SLEEP(0.24)")), qPrintable(q.lastError().text()));
            }
        }
        timer.stop();
        const qint64 longest = stall.longestMs();
        qInfo("30 statements of 240 ms in %lld ms: longest GUI stall %lld ms, window first shown at %lld ms", took.elapsed(),
              longest, window.firstShownMs);
        QVERIFY2(longest < operationStallBoundMs, qPrintable(QString::number(longest)));
        QVERIFY(window.wasShown());
        QVERIFY2(window.firstShownMs >= 1000 && window.firstShownOwnMs < windowShownByMs,
                 qPrintable(QStringLiteral("%1 (%2 of its own)").arg(window.firstShownMs).arg(window.firstShownOwnMs)));
        QVERIFY2(window.text.contains(QStringLiteral("核对三十笔数据")), qPrintable(window.text));
        QCOMPARE(timerRan, 0);
        QVERIFY(timerRefused > 0);
    }

    // Outside a named operation the statements of one event (a click, a key, a timer) are one
    // operation: 30 statements of 240 ms run by one event keep the GUI thread handling events,
    // the window comes a second after the event began and stays up from one statement to the
    // next, and it goes once the event is over. The next event's statements count afresh.
    void statementsOfOneEvent()
    {
        const auto waitWindows = []() {
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<WaitWindow *>(w) && w->isVisible())
                    ++n;
            return n;
        };
        GuiStallProbe stall;
        WaitWindowWatch window;
        QElapsedTimer took;
        int failed = 0, upBetween = 0;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&]() {
            took.start();
            for (int i = 0; i < 30; ++i) {
                QSqlQuery q;
                if (!q.exec(QStringLiteral("SELECT SLEEP(0.24)")))
                    ++failed;
                if (i >= 10 && waitWindows() == 1)
                    ++upBetween;
            }
            loop.quit();
        });
        loop.exec();
        const qint64 firstEventMs = took.elapsed();
        const qint64 longest = stall.longestMs();
        qInfo("30 unnamed statements of 240 ms in one event, %lld ms: longest GUI stall %lld ms, window first shown at "
              "%lld ms",
              firstEventMs, longest, window.firstShownMs);
        QCOMPARE(failed, 0);
        QVERIFY2(longest < operationStallBoundMs, qPrintable(QString::number(longest)));
        QVERIFY(window.wasShown());
        QVERIFY2(window.firstShownMs >= 1000 && window.firstShownOwnMs < windowShownByMs,
                 qPrintable(QStringLiteral("%1 (%2 of its own)").arg(window.firstShownMs).arg(window.firstShownOwnMs)));
        QVERIFY2(window.text.contains(QStringLiteral("数据库操作")), qPrintable(window.text));
        QCOMPARE(upBetween, 20);
        QTRY_COMPARE(waitWindows(), 0);

        // A quick statement of the next event shows no window: its clock starts with its event.
        // (A server too busy to answer it within a second shows the window, at a second of this
        // event, not of the one before.)
        WaitWindowWatch next;
        QEventLoop again;
        QElapsedTimer nextTook;
        QTimer::singleShot(0, &again, [&]() {
            nextTook.start();
            QSqlQuery q;
            if (!q.exec(QStringLiteral("SELECT SLEEP(0.3)")))
                ++failed;
            again.quit();
        });
        again.exec();
        const qint64 nextMs = nextTook.elapsed();
        QCOMPARE(failed, 0);
        QVERIFY2(!next.wasShown() || (nextMs >= 1000 && next.firstShownMs >= 1000 && next.firstShownMs < firstEventMs),
                 qPrintable(QStringLiteral("a statement of %1 ms showed the window at %2 ms").arg(nextMs).arg(next.firstShownMs)));
    }

    // The window kept up between two waits of an operation gives way to a window the operation
    // shows itself (a message, a question, a summary): it would stand, modal and stale, over it.
    // The operation's next wait shows it again at once.
    void windowGivesWayToTheOperationsOwn()
    {
        const auto waitWindows = []() {
            int n = 0;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<WaitWindow *>(w) && w->isVisible())
                    ++n;
            return n;
        };
        WaitWindowWatch window;
        const DbWait::Scope waiting(QStringLiteral("统计"));
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("SELECT SLEEP(1.3)")));
        QCOMPARE(waitWindows(), 1);   // kept for the next wait of the operation
        QDialog own;
        own.show();
        QCOMPARE(waitWindows(), 0);
        own.hide();
        const int looks = window.shown;
        QVERIFY(q.exec(QStringLiteral("SELECT SLEEP(0.3)")));
        QVERIFY(window.shown > looks);
        QCOMPARE(waitWindows(), 1);
    }

    // The pauses of an operation (between two tries), however short each, are waits like any
    // other: events go on, the window comes, and 停止等待 ends the pause and the operation.
    void pausesOfAnOperation()
    {
        GuiStallProbe stall;
        QElapsedTimer took;
        took.start();
        int paused = 0;
        bool stopped = false;
        QString windowText;
        {
            // (停止等待 pressed for the pauses only, not for the statement after them)
            WaitWindowWatch window(1500);
            const DbWait::Scope waiting(QStringLiteral("等一下再试"));
            while (paused < 25 && DbWait::pause(200))
                ++paused;
            stopped = DbWait::stopped();
            windowText = window.text;
        }
        const qint64 longest = stall.longestMs();
        qInfo("pauses of 200 ms stopped after %lld ms: longest GUI stall %lld ms", took.elapsed(), longest);
        QVERIFY(paused < 25);
        QVERIFY(stopped);
        QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(longest < operationStallBoundMs, qPrintable(QString::number(longest)));
        QVERIFY2(windowText.contains(QStringLiteral("等一下再试")), qPrintable(windowText));
        // A pause does not give the connection up: it still answers.
        QSqlQuery q;
        QVERIFY2(q.exec(QStringLiteral("SELECT 1")), qPrintable(q.lastError().text()));
    }

    // 停止等待 while a save waits on one of its first statements: the check of the session that
    // the action makes first, the binary log's check, SET TRANSACTION, BEGIN WORK, the check of the
    // transaction's session. The save ends there: nothing is stored, and its message says that
    // the wait was stopped. Nothing of that action opens a new session (on which the save would
    // run whole): the next action does, and says so.
    void stopAtTheFirstStatementsOfASave_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("readCommitted");
        QTest::newRow("the action's check of the session") << "SELECT 1" << true;
        QTest::newRow("the binary log's check") << "SELECT @@log_bin = 1 AND @@binlog_format = 'STATEMENT'" << true;
        QTest::newRow("SET TRANSACTION") << "SET TRANSACTION ISOLATION LEVEL READ COMMITTED" << true;
        QTest::newRow("BEGIN WORK") << "BEGIN WORK" << false;
        QTest::newRow("the transaction's check of its session") << "SELECT CONNECTION_ID()" << false;
    }
    void stopAtTheFirstStatementsOfASave()
    {
        QFETCH(QString, held);
        QFETCH(bool, readCommitted);
        QSqlQuery clear;
        QVERIFY(clear.exec(QStringLiteral("DELETE FROM item")));
        LinkProxy link(TestDb::facts().host, TestDb::facts().port);
        QVERIFY(link.start());
        QString error;
        QVERIFY2(openThrough(link.port(), &error), qPrintable(error));
        QList<DbSession::Check> notices;
        DbSession::notifier() = [&notices](DbSession::Check c) { notices << c; };
        link.holdNext(held.toUtf8(), 3000);
        TxResult r;
        {
            WaitWindowWatch window(1200);
            // As a screen's 保存 does: the session checked first, then the save.
            DbSession::ensureDefault();
            TransactionRunner runner;
            runner.setReadCommitted(readCommitted);
            r = runner.runAgainOnConflict(SqlStatementList{SqlStatement(QStringLiteral("INSERT INTO item VALUES (1, '停')"))});
            QCOMPARE(window.stops, 1);
        }
        QVERIFY(link.held());
        QVERIFY(!r.ok);
        QVERIFY(!r.outcomeUnknown);
        QVERIFY2(r.message.startsWith(DbWait::stoppedText()) && r.message.contains(QStringLiteral("数据没有改变")),
                 qPrintable(r.message));
        QVERIFY(notices.isEmpty());
        const auto stored = [this]() {
            QSqlQuery q(TestDb::openNamed(QStringLiteral("ow-check"), m_db));
            return q.exec(QStringLiteral("SELECT COUNT(*) FROM item")) && q.next() ? q.value(0).toInt() : -1;
        };
        QCOMPARE(stored(), 0);

        // The next action: its check opens a new session and tells it.
        QCoreApplication::processEvents();
        QCOMPARE(DbSession::ensureDefault(), DbSession::Check::Reconnected);
        DbSession::notifier() = nullptr;
        QCOMPARE(notices, QList<DbSession::Check>{DbSession::Check::Reconnected});
        QVERIFY(DbWait::takeStopped());
        QVERIFY2(TransactionRunner().run(SqlStatementList{SqlStatement(QStringLiteral("INSERT INTO item VALUES (1, '停')"))}).ok,
                 "the next save");
        QCOMPARE(stored(), 1);
    }

    // 停止等待 in a look-up whose later steps check the session again before they read (as a
    // report's checks and models do): the look-up ends there. Nothing of it opens a new session,
    // which its next wait would give up again at once: the user is told of a new session once,
    // at the next action, not once as the window closes and again at the next click.
    void stopInALookUpToldOnce()
    {
        QSqlQuery fill;
        QVERIFY(fill.exec(QStringLiteral("DELETE FROM item")));
        LinkProxy link(TestDb::facts().host, TestDb::facts().port);
        QVERIFY(link.start());
        QString error;
        QVERIFY2(openThrough(link.port(), &error), qPrintable(error));
        QList<DbSession::Check> notices;
        DbSession::notifier() = [&notices](DbSession::Check c) { notices << c; };
        link.holdNext(QByteArrayLiteral("SELECT COUNT(*) FROM item"), 3000);
        {
            WaitWindowWatch window(1200);
            const DbWait::Scope looking(QStringLiteral("查询“项目”"));
            QSqlQuery q;
            QVERIFY(!q.exec(QStringLiteral("SELECT COUNT(*) FROM item")));
            QCOMPARE(window.stops, 1);
            // The look-up's next step.
            DbSession::ensureDefault();
            QSqlQuery next;
            QVERIFY(!next.exec(QStringLiteral("SELECT SLEEP(0.4)")));
        }
        QVERIFY(link.held());
        QCOMPARE(notices, QList<DbSession::Check>());
        QCoreApplication::processEvents();
        QCOMPARE(DbSession::ensureDefault(), DbSession::Check::Reconnected);
        QCOMPARE(DbSession::ensureDefault(), DbSession::Check::Alive);
        QCOMPARE(notices, QList<DbSession::Check>{DbSession::Check::Reconnected});
    }

    // A table editor's save of 10 changed rows over a link with 120 ms round trips: every row is
    // read again with a locking read and written, a few seconds of short statements. The GUI
    // thread keeps handling events, and the window names the save and the editor.
    void tableEditorSaveOverASlowLink()
    {
        QSqlQuery fill;
        QVERIFY(fill.exec(QStringLiteral("DELETE FROM item")));
        for (int i = 1; i <= 10; ++i)
            QVERIFY(fill.exec(QStringLiteral("INSERT INTO item VALUES (%1, 'a%1')").arg(i)));
        LinkProxy link(TestDb::facts().host, TestDb::facts().port);
        QVERIFY(link.start());
        QString error;
        QVERIFY2(openThrough(link.port(), &error), qPrintable(error));
        MyEditDataTable t(nullptr, false, true);
        t.setWindowTitle(QStringLiteral("项目管理"));
        t.setTable(QStringLiteral("item"), 0, Qt::AscendingOrder);
        QCOMPARE(t.model->rowCount(), 10);
        for (int r = 0; r < 10; ++r)
            QVERIFY(t.model->setData(t.model->index(r, 1), QStringLiteral("b%1").arg(r + 1)));
        link.setDelayMs(60);
        MsgBoxRecorder boxes;
        GuiStallProbe stall;
        WaitWindowWatch window;
        QElapsedTimer took;
        took.start();
        QMetaObject::invokeMethod(&t, "pbSaveClicked");
        const qint64 longest = stall.longestMs();
        qInfo("a table editor's save of 10 rows over 120 ms round trips in %lld ms: longest GUI stall %lld ms, "
              "window first shown at %lld ms",
              took.elapsed(), longest, window.firstShownMs);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存成功！")});
        QVERIFY2(longest < operationStallBoundMs, qPrintable(QString::number(longest)));
        QVERIFY(window.wasShown());
        QVERIFY2(window.firstShownOwnMs < windowShownByMs, qPrintable(QString::number(window.firstShownOwnMs)));
        QVERIFY2(window.text.contains(QStringLiteral("保存“项目管理”")), qPrintable(window.text));
        link.setDelayMs(0);
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE `名称` LIKE 'b%'").arg(sqlIdent(m_db, QStringLiteral("item")))),
                 QStringList{QStringLiteral("10")});
    }
};

VARNEK_TEST_MAIN(TestOperationWait)
#include "tst_operationwait.moc"
