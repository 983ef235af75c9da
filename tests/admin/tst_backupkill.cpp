// A backup whose program is killed while the dump runs (SIGTERM, SIGKILL) leaves its private
// part file beside the target; the next start of the program removes it and says so in the
// log. The backup runs in a child process (this test program started again) with a stand-in
// dump program that writes part of a dump and waits.
#include "mainwindowtest.h"
#include "testenv.h"

#include "admin/backupplan.h"
#include "foundation/inisettings.h"
#include "foundation/unfinishedfiles.h"
#include "platform/sqlclientrunner.h"
#include "shell/mainwindow.h"

#include <QtTest>
#include <QtWidgets>

#include <csignal>

namespace {
const char *const ChildTarget = "VARNEK_BACKUPKILL_TARGET";
const char *const ChildClients = "VARNEK_BACKUPKILL_CLIENTS";

// The child: one plain backup through the stand-in dump program; it is killed before the end.
int runChild()
{
    QCoreApplication::setApplicationName(QStringLiteral("Varnek"));
    SqlClientRunner::setClientDirectory(qEnvironmentVariable(ChildClients));
    BackupPlan::RunOptions options;
    options.processEvents = false;
    options.timeoutMs = 60000;
    QString error;
    return BackupPlan::writeBackup(qEnvironmentVariable(ChildTarget), SqlClientLogin(),
                                   {QStringLiteral("--databases"), QStringLiteral("x")}, options, &error) ? 0 : 1;
}

QStringList partsIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral(".xz.sql."));
}
} // namespace

class TestBackupKill : public QObject
{
    Q_OBJECT
private slots:
    void killedBackupLeavesNoPartAfterTheNextStart_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void killedBackupLeavesNoPartAfterTheNextStart()
    {
        QFETCH(int, signal);
        TempWorkDir work;
        QTemporaryDir clients;
        QTemporaryDir target;
        const QString dumpPid = clients.filePath(QStringLiteral("dump.pid"));
        QFile dump(clients.filePath(QStringLiteral("mysqldump")));
        QVERIFY(dump.open(QIODevice::WriteOnly));
        dump.write(QStringLiteral("#!/bin/sh\necho $$ > '%1'\necho '-- partial dump'\nexec sleep 30\n").arg(dumpPid).toUtf8());
        dump.close();
        QVERIFY(dump.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(ChildTarget), target.filePath(QStringLiteral("xz.sql")));
        env.insert(QLatin1String(ChildClients), clients.path());
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(work.path());
        child.start(QCoreApplication::applicationFilePath(), TestSuite::childArguments());
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dumpPid) && partsIn(target.path()).size() == 1, 20000);
        QTRY_VERIFY(QFileInfo(target.filePath(partsIn(target.path()).first())).size() > 0);
        ::kill(pid_t(child.processId()), signal);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QFile pidFile(dumpPid);
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        ::kill(pid_t(pidFile.readAll().trimmed().toLongLong()), SIGKILL);   // the orphaned dump

        // What the killed program left beside the target.
        const QStringList parts = partsIn(target.path());
        QCOMPARE(parts.size(), 1);
        const QString part = target.filePath(parts.first());
        QVERIFY(!QFile::exists(target.filePath(QStringLiteral("xz.sql"))));

        // The next start removes it and says so.
        MsgBoxRecorder boxes;
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("已删除上次中断的备份留下的不完整文件：") + part));
        {
            MainWindow w;
            MainWindowTest::closeLogin(w);
        }
        QVERIFY(partsIn(target.path()).isEmpty());
        QVERIFY(UnfinishedFiles::removeLeftovers().isEmpty());   // the note went with it
    }

    // A file noted by a process that still runs stays; one whose writer is gone goes.
    void notesOfRunningWritersStay()
    {
        TempWorkDir work;
        QTemporaryDir dir;
        const QString mine = dir.filePath(QStringLiteral(".a.sql.x1"));
        const QString theirs = dir.filePath(QStringLiteral(".b.sql.x2"));
        for (const QString &f : {mine, theirs}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        {
            UnfinishedFiles::Guard guard(mine);
            QCOMPARE(UnfinishedFiles::removeLeftovers(), QStringList{mine});   // noted by this very process: not running elsewhere
        }
        QVERIFY(QFile::exists(theirs));
        QProcess sleeper;
        sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(sleeper.waitForStarted());
        {
            IniSettings ini;
            ini.setValue(QStringLiteral("/Unfinished/Files"),
                         QStringList{QString::number(sleeper.processId()) + QLatin1Char('|') + theirs});
        }
        QVERIFY(UnfinishedFiles::removeLeftovers().isEmpty());
        QVERIFY(QFile::exists(theirs));
        sleeper.kill();
        QVERIFY(sleeper.waitForFinished());
        QCOMPARE(UnfinishedFiles::removeLeftovers(), QStringList{theirs});
        QVERIFY(!QFile::exists(theirs));
    }
};

namespace {
int backupKillMain(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(ChildTarget)) {
        QCoreApplication app(argc, argv);
        return runChild();
    }
    QApplication app(argc, argv);
    initTestEnvironment();
    TestBackupKill tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
} // namespace

VARNEK_TEST_ENTRY(backupKillMain)

#include "tst_backupkill.moc"
