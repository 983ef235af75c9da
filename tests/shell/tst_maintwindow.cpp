// The main window's maintenance commands against the real test server: the dialogs they ask,
// the messages they give, the log rows they write, honest failure, and no second client on top
// of a running one.
#include <QtTest>

#include "fixtures.h"
#include "foundation/appstate.h"
#include "connection/sqlnames.h"
#include "platform/sqlclientrunner.h"
#include "foundation/dbmaintenance.h"
#include "shell/mainwindow.h"
#include "testdb.h"
#include "testenv.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>

namespace {

// Reads the log through the current default connection, sorted by date and then text so rows of
// the same moment come out in a fixed order; a failing query gives an empty list.
QStringList logTexts()
{
    QStringList out;
    QSqlQuery q;
    if (q.exec(QStringLiteral("SELECT `描述` FROM log ORDER BY `日期`, `描述`")))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY in a void helper only returns from the helper on failure; Truncate makes a reused
    // name such as bad.sql replace earlier contents.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestMaintWindow : public QObject
{
    Q_OBJECT

private:
    // Holds backups and scripts the tests write; m_company and m_site are the database names
    // created in initTestCase.
    QTemporaryDir m_files;
    QString m_company;
    QString m_site;

    // A site user logged in: connection on the site, rank 103 (or as given). The main window's
    // login dialog replaces the default connection, so this comes after the window is built.
    void login(int rank = 103)
    {
        QString err;
        QVERIFY2(TestDb::openDefault(m_site, &err), qPrintable(err));
        curUser = QStringLiteral("测试员");
        userRank = rank;
        companyDb = m_company;
        siteDb = m_site;
    }

    // Empty when no main status bar exists, so message checks fail instead of crashing.
    static QString message() { return mainStatusBar ? mainStatusBar->currentMessage() : QString(); }

    static void invoke(MainWindow &w, const char *slot)
    {
        // A direct invocation finishes the slot before returning; the check fails when no slot of
        // that name exists.
        QVERIFY(QMetaObject::invokeMethod(&w, slot, Qt::DirectConnection));
    }

    // A .vkd of a dump that creates a second site of the test company.
    QString secondSiteBackup()
    {
        // init drops this database before every test, so each restore that creates it starts from
        // its absence.
        const QString site2 = m_company + QStringLiteral("!s2");
        const QByteArray sql = "CREATE DATABASE IF NOT EXISTS `" + site2.toUtf8() + "`;\nUSE `" + site2.toUtf8()
                               + "`;\nCREATE TABLE variable (`类别` VARCHAR(10), `变量名` VARCHAR(20) PRIMARY KEY, "
                                 "`变量值` VARCHAR(100));\nINSERT INTO variable VALUES ('物业','小区名称','第二小区');\n"
                                 "-- Dump completed on 2026-03-15 10:00:00\n";
        const QString file = m_files.filePath(QStringLiteral("second.vkd"));
        // The SQL is compressed with qCompress, the form the restore command uncompresses for .vkd
        // files.
        writeBytes(file, qCompress(sql, 9));
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QString err;
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        // A unique company code keeps repeated runs apart; cleanupTestCase drops the company and
        // its sites.
        m_company = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("mw")), QStringLiteral("窗口测试"), &err);
        QVERIFY2(!m_company.isEmpty(), qPrintable(err));
        m_site = TestDb::createSite(m_company, QStringLiteral("s1"), &err);
        QVERIFY2(!m_site.isEmpty(), qPrintable(err));
    }

    void cleanupTestCase()
    {
        QString err;
        // Tests leave the connection on the site, so the default connection is reopened without a
        // database before dropping the company.
        TestDb::openDefault(QString(), &err);
        TestDb::dropCompany(m_company);
    }

    void init()
    {
        // Removing the second site, logging in and emptying the log give every test the same
        // start: one site and no log rows.
        TestDb::dropDatabase(m_company + QStringLiteral("!s2"));
        login();
        QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM log")));
    }

    // A restore that works says so and logs it; one that fails says so, shows the reason and
    // logs nothing. A site user's restore leaves the selection lists alone; a company manager's
    // refills the site list.
    void restoreData_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rank");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("boxPart");
        QTest::addColumn<int>("sitesAfter");
        // sitesAfter: a site user's restore leaves the one site added by hand in the list; a
        // rank-1 manager's refill lists both sites.
        QTest::newRow("vkd by a site user") << "vkd" << 103 << true << "" << 1;
        QTest::newRow("vkd by a company manager") << "vkd" << 1 << true << "" << 2;
        QTest::newRow("corrupt vkd") << "corrupt" << 103 << false << "无法解压" << 1;
        QTest::newRow("sql with an error") << "badsql" << 103 << false << "ERROR 1146" << 1;
    }
    void restoreData()
    {
        QFETCH(QString, kind);
        QFETCH(int, rank);
        QFETCH(bool, ok);
        QFETCH(QString, boxPart);
        QFETCH(int, sitesAfter);
        QString file;
        if (kind == QLatin1String("vkd")) {
            file = secondSiteBackup();
        } else if (kind == QLatin1String("corrupt")) {
            file = m_files.filePath(QStringLiteral("bad.vkd"));
            // These bytes cannot be uncompressed, so the restore fails before any client starts.
            writeBytes(file, "\x00\x00\x00\x20garbage, not a zlib stream");
        } else {
            file = m_files.filePath(QStringLiteral("bad.sql"));
            // The statement names a database that does not exist, so the real client reports error
            // 1146.
            writeBytes(file, "INSERT INTO nosuchdb.nosuch VALUES (1);\n-- Dump completed on 2026-03-15 10:00:00\n");
        }
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        FileAnswers files;
        files.answers << file;
        MainWindow w;   // its login replaces the default connection: log in after it
        login(rank);
        // Signals are blocked while the lists are filled so their change handlers cannot switch
        // the connection or the globals set by login.
        w.cbxComp->blockSignals(true);
        w.cbxComp->addItem(QStringLiteral("窗口测试"), m_company);
        w.cbxComp->blockSignals(false);
        w.cbxSite->blockSignals(true);
        w.cbxSite->addItem(QStringLiteral("一号"), m_site);
        w.cbxSite->blockSignals(false);
        invoke(w, "restoreData");

        QCOMPARE(files.requests.size(), 1);
        QCOMPARE(files.requests.first().caption, QStringLiteral("打开备份数据文件："));
        QCOMPARE(files.requests.first().filter, QStringLiteral("Varnek data (*.vkd);;text data (*.sql)"));
        if (ok) {
            QCOMPARE(boxes.count(), 0);
            QCOMPARE(message(), QStringLiteral(" 信息：数据恢复完成！"));
            QCOMPARE(logTexts(), QStringList{QStringLiteral("恢复数据")});
        } else {
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.last().title, QStringLiteral("错误"));
            QVERIFY2(boxes.last().text.contains(boxPart), qPrintable(boxes.last().text));
            QCOMPARE(message(), QStringLiteral(" 信息：数据恢复失败！"));
            QCOMPARE(logTexts(), QStringList());
        }
        QCOMPARE(w.cbxSite->count(), sitesAfter);
        // Whether the restore worked or failed, the cursor must be back to the normal arrow.
        QCOMPARE(w.cursor().shape(), Qt::ArrowCursor);

        // The next restore dialog starts in the folder of the backup just restored.
        if (ok) {
            // Only one answer was queued, so this second dialog is checked only for the folder it
            // starts in.
            invoke(w, "restoreData");
            QCOMPARE(files.requests.size(), 2);
            QCOMPARE(files.requests.last().directory, QFileInfo(file).absolutePath());
        }
    }

    void restoreCancelled()
    {
        // No answers are queued, so each of the four commands gets a cancelled file dialog and
        // must then give no box and write no log row.
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        FileAnswers files;
        MainWindow w;
        login();
        invoke(w, "restoreData");
        invoke(w, "restoreLog");
        invoke(w, "backupLog");
        invoke(w, "updateDatabase");
        QCOMPARE(files.requests.size(), 4);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(logTexts(), QStringList());
    }

    // Log backup under a proposed name without extension, then the log restored from it.
    void logBackupAndRestore()
    {
        // Written before the backup, so after the restore the log holds it plus the restore's own
        // entry.
        QVERIFY(DbMaintenance::writeLog(QStringLiteral("备份前的记录")));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        FileAnswers files;
        const QString base = m_files.filePath(QStringLiteral("sitelog"));
        // The backup gets a name without extension and the window adds ".log", checked below; the
        // second answer is the file the restore opens.
        files.answers << base << base + QStringLiteral(".log");
        // Set before the window is built because the proposed backup name, which appears as the
        // dialog's directory, is taken from it.
        workDate = QDate(2026, 5, 17);
        MainWindow w;
        login();
        invoke(w, "backupLog");
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(files.requests.first().save, true);
        QCOMPARE(files.requests.first().caption, QStringLiteral("备份日志"));
        QCOMPARE(files.requests.first().directory, QStringLiteral("vkd20260517.log"));
        QCOMPARE(message(), QStringLiteral(" 信息：日志备份完成！"));
        QVERIFY(QFile::exists(base + QStringLiteral(".log")));
        QVERIFY(!QFile::exists(base));

        // Emptying the log first means every row afterwards comes from the restored file or from
        // the restore's own entry.
        QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM log")));
        invoke(w, "restoreLog");
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(message(), QStringLiteral(" 信息：日志恢复完成！"));
        QCOMPARE(logTexts(), (QStringList{QStringLiteral("备份前的记录"), QStringLiteral("恢复日志")}));
    }

    // A failing log backup is reported as such.
    void logBackupFailure()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        FileAnswers files;
        // The folder nodir does not exist, so writing the backup must fail.
        files.answers << m_files.filePath(QStringLiteral("nodir/x.log"));
        MainWindow w;
        login();
        invoke(w, "backupLog");
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(message(), QStringLiteral(" 信息：日志备份失败！"));
    }

    // The upgrade asks first; a failing package names the failing statement and logs nothing;
    // a good one logs the versions.
    void updateDatabase_data()
    {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("boxPart");      // of the second box, empty: none
        QTest::addColumn<QStringList>("logs");
        // Declining the confirmation runs nothing: the version stays and no log row appears.
        QTest::newRow("declined") << QByteArray("UPDATE variable SET `变量值`='9' WHERE `变量名`='数据库版本';")
                                  << int(QMessageBox::No) << QString() << QStringList();
        // The first statement sets the version, yet the checks below expect the old version back,
        // so a failure must leave no change from earlier statements; statements are counted from
        // 1.
        QTest::newRow("fails at the second statement")
            << QByteArray("UPDATE variable SET `变量值`='2.6' WHERE `变量名`='数据库版本';\nDELETE FROM nosuch;\n")
            << int(QMessageBox::Yes) << QStringLiteral("第 2 条语句") << QStringList();
        QTest::newRow("succeeds")
            << QByteArray("UPDATE variable SET `变量值`='2.6' WHERE `变量名`='数据库版本';\n") << int(QMessageBox::Yes)
            << QString() << QStringList{QStringLiteral("升级数据库，原版本:2.5，新版本:2.6")};
    }
    void updateDatabase()
    {
        QFETCH(QByteArray, package);
        QFETCH(int, answer);
        QFETCH(QString, boxPart);
        QFETCH(QStringList, logs);
        // Every row starts from the same version, which the expected log text of the successful
        // upgrade names as the old one.
        QVERIFY(TestDb::exec(QStringLiteral("UPDATE variable SET `变量值`='2.5' WHERE `变量名`='数据库版本'")));
        const QString file = m_files.filePath(QStringLiteral("up.sql"));
        // Upgrade packages are GB18030 text.
        writeBytes(file, QTextCodec::codecForName("GB18030")->fromUnicode(QString::fromUtf8(package)));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        // The recorder returns this answer to the confirmation box.
        boxes.answer(answer);
        FileAnswers files;
        files.answers << file;
        MainWindow w;
        login();
        invoke(w, "updateDatabase");
        QVERIFY(boxes.count() >= 1);
        QCOMPARE(boxes.boxes().first().title, QStringLiteral("对话"));
        QVERIFY(boxes.boxes().first().text.contains(QStringLiteral("无法撤销")));
        // The confirmation is always the first box; a second one appears only for a failed
        // upgrade.
        QCOMPARE(boxes.count(), boxPart.isEmpty() ? 1 : 2);
        if (!boxPart.isEmpty()) {
            QVERIFY(boxes.last().text.startsWith(QStringLiteral("升级失败。错误：")));
            QVERIFY2(boxes.last().text.contains(boxPart), qPrintable(boxes.last().text));
        }
        QCOMPARE(logTexts(), logs);
        QCOMPARE(DbMaintenance::databaseVersion(), logs.isEmpty() ? QStringLiteral("2.5") : QStringLiteral("2.6"));
        if (!logs.isEmpty())
            QCOMPARE(message(), QStringLiteral(" 信息：数据库升级完成！"));
    }

    // While a client runs the maintenance actions are disabled and a second command is refused;
    // afterwards they are as they were.
    void noSecondClientWhileRunning()
    {
        // Half a second of sleep keeps the first run going long enough for the timer callback to
        // fire inside it.
        const QString slow = m_files.filePath(QStringLiteral("slow.sql"));
        writeBytes(slow, "SELECT SLEEP(0.5);\n");
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        FileAnswers files;
        MainWindow w;
        login();
        QAction *restore = w.findAction(QStringLiteral("恢复备份数据"));
        QAction *restoreLog = w.findAction(QStringLiteral("恢复小区备份日志"));
        QVERIFY(restore && restoreLog);
        // Enabled by hand, so their disabled state during the run can only come from the running
        // client.
        restore->setEnabled(true);
        restoreLog->setEnabled(true);

        bool enabledWhileRunning = true;
        // Start values are the opposite of what is expected, so a callback that never ran fails
        // the checks.
        bool secondResult = true;
        int secondBoxes = -1;
        // A zero-delay timer fires once the event loop turns, which here happens inside the first
        // runSqlScript while its client runs; it records the actions' state and tries a second
        // run.
        QTimer::singleShot(0, [&] {
            enabledWhileRunning = restore->isEnabled() || restoreLog->isEnabled();
            secondResult = w.runSqlScript(slow, QString());
            secondBoxes = boxes.count();
        });
        QVERIFY(w.runSqlScript(slow, QString()));
        QVERIFY(!enabledWhileRunning);
        QVERIFY(!secondResult);
        QCOMPARE(secondBoxes, 1);
        // The refusal box of the second run says a command is already in progress.
        QVERIFY(boxes.last().text.contains(QStringLiteral("正在进行")));
        QVERIFY(restore->isEnabled() && restoreLog->isEnabled());
    }

    // The public script runner (used to build new sites) reports the client's error.
    void runSqlScriptFailure()
    {
        // The first statement creates table x before the syntax error, so x is dropped afterwards
        // to keep reruns and later tests from finding it.
        const QString script = m_files.filePath(QStringLiteral("bad.sql"));
        writeBytes(script, "CREATE TABLE x (id INT);\nSELEKT 1;\n");
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        login();
        QVERIFY(!w.runSqlScript(script, m_site));
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.last().text.contains(QStringLiteral("ERROR 1064")), qPrintable(boxes.last().text));
        QVERIFY(TestDb::exec(QStringLiteral("DROP TABLE IF EXISTS x")));
    }

    // Without the server tool beside the program: the warning and nothing started.
    void manageServerWithoutTool()
    {
        // The check only means something if the server tool is really absent beside the test
        // program.
        QVERIFY(!QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Kelmor")));
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        MainWindow w;
        login();
        invoke(w, "manageServer");
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QCOMPARE(boxes.last().text, QStringLiteral("找不到Kelmor文件！"));
    }
};

VARNEK_TEST_MAIN(TestMaintWindow)
#include "tst_maintwindow.moc"
