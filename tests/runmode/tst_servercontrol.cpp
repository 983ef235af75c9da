// Kelmor's server control on the real machine, against a throw-away MariaDB of its own: a
// console start is found as a console server and takes connections, a stop ends it cleanly,
// the SysV service path runs through an init script in a private directory, arguments reach
// the program unchanged, and no other server (the test suite's own) is ever reported or touched.
#include "servercontrol_instance.h"
#include "testdb.h"
#include "testenv.h"

#include "platform/kelmorlauncher.h"
#include "platform/linuxservercontrol.h"
#include "platform/procscan.h"
#include "platform/systemdservice.h"
#include "platform/sysvservice.h"
#include "runmode/runmodelogic.h"
#include "runmode/wgtmanageserver.h"
#include "wgtmanageserver_fakecontrol.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStatusBar>

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends the first ten hex digits of a fresh UUID (Id128 has no braces or dashes) to the prefix,
// so service and connection names do not clash between rows or runs.
QString uniqueName(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(10);
}

// The test suite's own server, from its pid file.
qint64 suiteServerPid()
{
    // Reads the pid file from the suite's database directory; a missing file gives 0, which
    // initTestCase rejects, and unparsable text also gives 0 through toLongLong.
    QFile f(TestDb::facts().dir + QStringLiteral("/mysqld.pid"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().trimmed().toLongLong();
}

// The QSqlDatabase handle lives in an inner scope so it is gone before removeDatabase; removing a
// connection that is still held would leave it in use.
bool suiteServerAnswers(QString *error)
{
    const QString name = uniqueName(QStringLiteral("suite"));
    bool ok = false;
    {
        QSqlDatabase db = TestDb::openNamed(name);
        ok = db.isOpen();
        if (!ok)
            *error = QStringLiteral("the test suite's server does not answer");
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The fake server ends every argument with a NUL, so the trailing NUL is dropped before splitting;
// otherwise split would yield an empty last entry. A file that cannot be opened gives "<no file>",
// which makes the later comparison fail visibly.
QStringList readArgs(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no file>")};
    QStringList out;
    QByteArray data = f.readAll();
    if (data.endsWith('\0'))
        data.chop(1);
    for (const QByteArray &a : data.split('\0'))
        out << QString::fromLocal8Bit(a);
    return out;
}

// Polls every 50 ms until the file holds data or ms milliseconds pass; a missing file has size 0
// and so counts as not yet written.
bool waitForFile(const QString &path, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (QFileInfo(path).size() > 0)
            return true;
        LinuxServerControl::pause(50);
    }
    return false;
}

// Builds a control whose SysV backend keeps its init script and run files under base, so
// installing, starting and removing never touch the machine's own directories. The init directory
// is created here because the script is written into it.
std::unique_ptr<LinuxServerControl> isolatedControl(const QString &base, const ServerConfig &config)
{
    SysvService::Paths paths;
    paths.initDir = base + QStringLiteral("/init.d");
    paths.runDir = base + QStringLiteral("/run");
    paths.bootLinks = false;   // update-rc.d would write the machine's own /etc/rc?.d
    QDir().mkpath(paths.initDir);
    auto control = std::make_unique<LinuxServerControl>(std::make_unique<SysvService>(paths));
    control->setConfig(config);
    return control;
}

} // namespace

class TestServerControl : public QObject
{
    Q_OBJECT

private slots:
    // Checked once for all tests: the suite database is usable, the MariaDB program is executable,
    // and the suite's server pid is known, since later tests check that this server stays alive.
    void initTestCase()
    {
        QVERIFY2(TestDb::facts().valid, qPrintable(TestDb::facts().error));
        QVERIFY2(QFileInfo(ThrowawayInstance::serverProgram()).isExecutable(), "the MariaDB server program is missing");
        QVERIFY2(suiteServerPid() > 0, "the test suite's server has no pid file");
    }

    // Console start, detection, a working connection, a clean stop; the suite's own server
    // is neither reported by any scope nor signalled even when its pid is handed in.
    void consoleLifecycle()
    {
        // Each test builds its own instance; its destructor sends SIGTERM to any server of it
        // still running.
        ThrowawayInstance instance;
        QString error;
        QVERIFY2(instance.setUp(&error), qPrintable(error));
        auto control = isolatedControl(instance.root(), instance.config(uniqueName(QStringLiteral("kelmor"))));

        // Nothing of this instance runs before the start, so the single process found afterwards
        // is the one this start launched.
        QVERIFY(control->detect().processes.isEmpty());

        const ControlResult started = control->startConsole();
        QVERIFY2(started.launched && started.ok, qPrintable(started.output));
        const ServerDetection running = control->detect();
        QCOMPARE(running.processes.size(), 1);
        QVERIFY(!running.processes.first().service);
        // runStatus 2 is the console state.
        QCOMPARE(RunModeLogic::runStatusOf(running), 2);
        // args.value(1) is the first argument after the program name; it must be this instance's
        // defaults file, which ties the process to this instance.
        QCOMPARE(running.processes.first().args.value(1), QStringLiteral("--defaults-file=") + instance.defaultsFile());
        QVERIFY(running.summary().contains(QString::number(running.processes.first().pid)));
        QVERIFY2(instance.connects(&error), qPrintable(error));

        // Other scopes do not see this instance, and none sees the suite's server.
        const qint64 suitePid = suiteServerPid();
        // ours is taken from the detection, not from the start result, so the stop below is handed
        // the pid the control itself found.
        const qint64 ours = running.processes.first().pid;
        // The second control uses the system service name and no defaults file; it is tried once
        // with the real program path and once with an empty program.
        ServerConfig systemScope = instance.config(QStringLiteral("mariadb"));
        systemScope.defaultsFile.clear();
        for (const QString &program : {ThrowawayInstance::serverProgram(), QString()}) {
            systemScope.program = program;
            LinuxServerControl system;
            system.setConfig(systemScope);
            for (const ServerProcess &p : system.detect().processes) {
                QVERIFY(p.pid != suitePid);
                QVERIFY(p.pid != ours);
            }
        }

        // A stop asked for the suite's server too signals only ours.
        const ControlResult stopped = control->stopConsole({suitePid, ours});
        QVERIFY2(stopped.launched && stopped.ok, qPrintable(stopped.output));
        QVERIFY(control->detect().processes.isEmpty());
        QVERIFY(!ProcScan::isAlive(ours));
        QVERIFY2(ProcScan::isAlive(suitePid), "the test suite's server was stopped");
        QVERIFY2(suiteServerAnswers(&error), qPrintable(error));
        const QString log = instance.lastRunLog();
        // "Shutdown complete" shows the server ended its own shutdown, and the absence of "Got
        // signal 9" shows it was not killed.
        QVERIFY2(log.contains(QStringLiteral("Shutdown complete")), qPrintable(log.right(2000)));
        QVERIFY2(!log.contains(QStringLiteral("Got signal 9")), qPrintable(log.right(2000)));
    }

    // The service path without systemd: Kelmor's own init script in a private init directory
    // installs, starts the server as a service, stops it cleanly and is removed again.
    void sysvServiceLifecycle()
    {
        // Both skips leave the test passing: on systemd machines this path is not used, and the
        // init script cannot run without start-stop-daemon.
        if (SystemdService::isRunning())
            QSKIP("systemd runs here: the SysV path is not the one Kelmor uses on this machine");
        if (QStandardPaths::findExecutable(QStringLiteral("start-stop-daemon"), {"/sbin", "/usr/sbin"}).isEmpty())
            QSKIP("start-stop-daemon is missing, which Kelmor's init script needs");
        ThrowawayInstance instance;
        QString error;
        QVERIFY2(instance.setUp(&error), qPrintable(error));
        const QString name = uniqueName(QStringLiteral("kelmor"));
        auto control = isolatedControl(instance.root(), instance.config(name));
        // The cast holds because isolatedControl always gives the control a SysvService backend.
        auto *sysv = static_cast<SysvService *>(control->backend());

        const ControlResult installed = control->installService();
        QVERIFY2(installed.ok, qPrintable(installed.output));
        // The script must be Kelmor's own, be executable and lie in the private init directory;
        // the machine's /etc/init.d must not gain a file of this name.
        QVERIFY(sysv->isOwnInstall());
        QVERIFY(QFileInfo(sysv->scriptPath()).isExecutable());
        QVERIFY2(!QFileInfo::exists(QStringLiteral("/etc/init.d/") + name), "the machine's /etc/init.d was touched");

        const ControlResult started = control->startService();
        QVERIFY2(started.ok, qPrintable(started.output));
        const ServerDetection running = control->detect();
        QCOMPARE(running.processes.size(), 1);
        QVERIFY(running.processes.first().service);
        // runStatus 1 is the service state, and detection must mark the process as a service.
        QCOMPARE(RunModeLogic::runStatusOf(running), 1);
        QVERIFY2(instance.connects(&error), qPrintable(error));

        const ControlResult stopped = control->stopService();
        QVERIFY2(stopped.ok, qPrintable(stopped.output));
        QVERIFY(control->detect().processes.isEmpty());
        // A clean service stop also removes the pid file that the backend keeps in its private run
        // directory.
        QVERIFY(!QFileInfo::exists(sysv->pidFile()));
        const QString log = instance.lastRunLog();
        QVERIFY2(log.contains(QStringLiteral("Shutdown complete")), qPrintable(log.right(2000)));

        const ControlResult removed = control->removeService();
        QVERIFY2(removed.ok, qPrintable(removed.output));
        QVERIFY(!QFileInfo::exists(sysv->scriptPath()));
        // The suite's server must survive the whole service cycle.
        QVERIFY2(ProcScan::isAlive(suiteServerPid()), "the test suite's server was stopped");
    }

    // A service of that name that Kelmor did not write is used but never changed or removed.
    void foreignScriptIsLeftAlone()
    {
        // Writing a script at scriptPath before any install makes the control see a service it did
        // not write, such as one a package installed.
        QTemporaryDir dir;
        ServerConfig config;
        config.program = ThrowawayInstance::serverProgram();
        config.serviceName = QStringLiteral("mariadb");
        config.user = ThrowawayInstance::serverUser();
        auto control = isolatedControl(dir.path(), config);
        auto *sysv = static_cast<SysvService *>(control->backend());
        const QByteArray packaged = "#!/bin/sh\n# a packaged init script\nexit 0\n";
        QFile f(sysv->scriptPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(packaged);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // Install succeeds with the foreign script in place, yet remove refuses without launching
        // anything, and the script's bytes stay exactly as written.
        const ControlResult installed = control->installService();
        QVERIFY2(installed.ok, qPrintable(installed.output));
        const ControlResult removed = control->removeService();
        QVERIFY(!removed.ok);
        QVERIFY(!removed.launched);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), packaged);

        // A service name that would leave the init directory is refused.
        config.serviceName = QStringLiteral("../evil");
        // Install with "../evil" must launch nothing, and no file may appear one level above the
        // init directory.
        control->setConfig(config);
        QVERIFY(!control->installService().launched);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("evil"))));
    }

    // Blanks, quotes and shell characters in the program path and its arguments reach the
    // program unchanged, directly and through the init script; nothing of them is executed.
    void argumentsReachTheProgram_data()
    {
        // Both routes run the same fake program: the console route starts it directly, the service
        // route through the installed init script.
        QTest::addColumn<QString>("route");
        QTest::newRow("console") << "console";
        QTest::newRow("init script") << "service";
    }
    void argumentsReachTheProgram()
    {
        QFETCH(QString, route);
        QTemporaryDir base;
        // marker is a unique name that every embedded touch command would create, so a file of
        // that name in any checked directory proves a shell ran part of an argument.
        const QString marker = uniqueName(QStringLiteral("pwned"));
        // The directory name carries blanks, both quote kinds, a command substitution and the
        // characters ;, & and |.
        const QString progDir = base.filePath(QStringLiteral("prog dir 'x' \"y\" $(touch %1);&|").arg(marker));
        QVERIFY(QDir().mkpath(progDir));
        const QString program = progDir + QStringLiteral("/fake mariadbd");
        QFile p(program);
        QVERIFY(p.open(QIODevice::WriteOnly));
        // The fake server writes each of its arguments, each followed by a NUL, into args.out
        // beside its own path, then exits at once; the file is the only trace left once it has
        // run.
        p.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$(dirname \"$0\")/args.out\"\n");
        p.close();
        QVERIFY(p.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // The defaults file name adds backticks, $HOME and a literal backslash-n, none of which
        // may be expanded.
        const QString defaults = progDir + QStringLiteral("/my 'cnf' `touch %1` $HOME \\n.cnf").arg(marker);
        QFile d(defaults);
        QVERIFY(d.open(QIODevice::WriteOnly));
        d.close();

        ServerConfig config;
        config.program = program;
        config.serviceName = uniqueName(QStringLiteral("kelmor"));
        config.defaultsFile = defaults;
        // The user value mixes a blank, ;, a command substitution, | and both quote kinds.
        config.user = QStringLiteral("us er;$(touch %1)|'\"").arg(marker);
        auto control = isolatedControl(base.path(), config);

        if (route == QLatin1String("console")) {
            // The fake ends at once: the start is reported as a server that went away.
            const ControlResult r = control->startConsole();
            // The fake exits at once, so the start must be launched but not ok.
            QVERIFY(r.launched);
            QVERIFY(!r.ok);
        } else {
            // Install must succeed in the private init directory before the service route can
            // start anything.
            QVERIFY2(control->installService().ok, "install failed");
            // The script starts the fake, which ends at once: no server of the service stays.
            const ControlResult r = control->startService();
            // The start runs but leaves no server behind, so it must be launched and not ok.
            QVERIFY(r.launched);
            QVERIFY2(!r.ok, qPrintable(r.output));
        }
        const QString out = progDir + QStringLiteral("/args.out");
        // 20 s leaves room for the slower init-script route before the fake counts as never run.
        QVERIFY2(waitForFile(out, 20000), "the program did not run");
        // Exactly two arguments in this order, each byte for byte as configured.
        QCOMPARE(readArgs(out), (QStringList{QStringLiteral("--defaults-file=") + defaults,
                                             QStringLiteral("--user=") + config.user}));
        // The marker is searched in the root, the temp base, the program directory and the working
        // directory, where a touch could have landed.
        for (const QString &where : {QStringLiteral("/"), base.path(), progDir, QDir::currentPath()})
            QVERIFY2(!QFileInfo::exists(where + QLatin1Char('/') + marker), "a shell ran part of an argument");
    }

    // Commands that cannot run are reported as such, with the reason.
    void unrunnableStartsAreReported_data()
    {
        // content and mode build the program file; reason is a piece of text that the start's
        // output must contain.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("reason");
        // Mode 0644 leaves the file without execute permission; the next row points the shebang at
        // an interpreter that does not exist, and the last makes the file world-writable with
        // 0757.
        QTest::newRow("not executable") << QByteArray("#!/bin/sh\n") << 0644 << "不是可执行文件";
        QTest::newRow("missing interpreter") << QByteArray("#!/nonexistent/interpreter\n") << 0755 << "No such file";
        QTest::newRow("writable by others") << QByteArray("#!/bin/sh\n") << 0757 << "writable by other users";
    }
    void unrunnableStartsAreReported()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(QString, reason);
        QTemporaryDir base;
        const QString program = base.filePath(QStringLiteral("mariadbd"));
        QFile p(program);
        QVERIFY(p.open(QIODevice::WriteOnly));
        p.write(content);
        p.close();
        QCOMPARE(::chmod(QFile::encodeName(program).constData(), mode_t(mode)), 0);
        ServerConfig config;
        config.program = program;
        config.serviceName = QStringLiteral("kelmor-none");
        auto control = isolatedControl(base.path(), config);
        const ControlResult r = control->startConsole();
        // None of the three may even launch.
        QVERIFY(!r.launched);
        QVERIFY2(r.output.contains(reason), qPrintable(r.output));
        // The service of a name that is not installed cannot start either.
        const ControlResult s = control->startService();
        // kelmor-none was never installed in the private init directory, so startService launches
        // nothing but must still give a reason.
        QVERIFY(!s.launched);
        QVERIFY(!s.output.isEmpty());
    }

    // The window on the real machine: console start and stop, then install, start and stop of
    // the service, and its removal when the console mode is picked.
    void windowRunsTheRealServer()
    {
        // The window's service part would go to the machine's systemd, so it is skipped there.
        if (SystemdService::isRunning())
            QSKIP("systemd runs here: the service part would use the machine's systemd");
        ThrowawayInstance instance;
        QString error;
        QVERIFY2(instance.setUp(&error), qPrintable(error));
        TempWorkDir work;
        // The name "kelmor" matches the kelmor.ini written below in the working directory; it is
        // set back to "Varnek" at the end.
        QCoreApplication::setApplicationName(QStringLiteral("kelmor"));
        const ServerConfig config = instance.config(uniqueName(QStringLiteral("kelmor")));
        {
            QSettings ini(work.filePath(QStringLiteral("kelmor.ini")), QSettings::IniFormat);
            // GB2312 is the codec used whenever these tests read or write the window's settings
            // file.
            ini.setIniCodec("gb2312");
            ini.setValue(QStringLiteral("MySqld/File"), config.program);
            ini.setValue(QStringLiteral("MySqld/Service"), config.serviceName);
            ini.setValue(QStringLiteral("MySqld/DefaultsFile"), config.defaultsFile);
            ini.setValue(QStringLiteral("MySqld/User"), config.user);
        }
        // The control starts with an empty config; the window passes it the one from kelmor.ini.
        auto control = isolatedControl(instance.root(), ServerConfig());
        auto *sysv = static_cast<SysvService *>(control->backend());
        // The recorder captures the window's message boxes, so any box that appears in this
        // sequence shows up in the checks.
        KelmorBoxRecorder boxes;
        wgtManageServer w(control.get());
        auto *run = w.findChild<QPushButton *>(QStringLiteral("pbRunMysqld"));
        auto *radService = w.findChild<QRadioButton *>(QStringLiteral("radService"));
        auto *radConsole = w.findChild<QRadioButton *>(QStringLiteral("radConsole"));
        auto *status = w.findChild<QStatusBar *>(QStringLiteral("statusBar"));
        // Nothing of this instance runs when the window first detects.
        QCOMPARE(w.currentRunStatus(), 0);

        // Console radio, then run, starts the console server; a second run click stops it, and no
        // box may appear at either step.
        radConsole->click();
        run->click();
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join("\n")));
        QCOMPARE(w.currentRunStatus(), 2);
        QCOMPARE(status->currentMessage(), QStringLiteral("启动MySQL进程操作OK！"));
        QVERIFY2(instance.connects(&error), qPrintable(error));
        run->click();
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join("\n")));
        QCOMPARE(w.currentRunStatus(), 0);
        QCOMPARE(status->currentMessage(), QStringLiteral("停止MySQL进程操作OK！"));

        // No service was seen yet, so this run installs the service first, as the status message
        // shows.
        radService->click();
        run->click();
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join("\n")));
        QCOMPARE(w.currentRunStatus(), 1);
        QCOMPARE(status->currentMessage(), QStringLiteral("安装并启动MySQL服务操作OK！"));
        run->click();
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join("\n")));
        QCOMPARE(w.currentRunStatus(), 0);
        QCOMPARE(status->currentMessage(), QStringLiteral("停止MySQL服务操作OK！"));
        QVERIFY(instance.lastRunLog().contains(QStringLiteral("Shutdown complete")));

        QVERIFY(sysv->isOwnInstall());
        // A queued Yes answers the one question that picking the console radio asks after a
        // service was seen; agreeing removes Kelmor's script.
        boxes.answers << QMessageBox::Yes;
        radConsole->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(!QFileInfo::exists(sysv->scriptPath()));
        QVERIFY2(ProcScan::isAlive(suiteServerPid()), "the test suite's server was stopped");
        QCoreApplication::setApplicationName(QStringLiteral("Varnek"));
    }

    // Varnek looks for Kelmor beside its own executable and says which file is missing.
    void launcherLooksBesideTheProgram()
    {
        // programPath must lie in the test binary's directory and be named Kelmor.
        QCOMPARE(QFileInfo(KelmorLauncher::programPath()).absolutePath(), QCoreApplication::applicationDirPath());
        QCOMPARE(QFileInfo(KelmorLauncher::programPath()).fileName(), QStringLiteral("Kelmor"));
        if (QFileInfo::exists(KelmorLauncher::programPath()))
            QSKIP("a Kelmor lies beside the test program; not starting a window here");
        QString error;
        // With no such file the start fails, and the error names the full path looked for.
        QVERIFY(!KelmorLauncher::start(&error));
        QVERIFY(error.contains(KelmorLauncher::programPath()));
    }
};

VARNEK_TEST_MAIN(TestServerControl)
#include "tst_servercontrol.moc"
