// The run-mode decisions without widgets: the run button's table, the start name, the default
// server program, and which files a root program may trust.
#include "testenv.h"

#include "platform/pathtrust.h"
#include "runmode/runmodelogic.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

// Registers RunModeLogic::Action as a metatype so that QTest::addColumn and QFETCH can carry the
// expected action in planRun's data table.
Q_DECLARE_METATYPE(RunModeLogic::Action)

class TestRunModeLogic : public QObject
{
    Q_OBJECT

private slots:
    // Each row feeds planRun the button state (true while it offers a start), which radio is
    // checked, the detected runStatus (0 stopped, 1 service, 2 console, as in view_data's rows)
    // and serviceMode, and gives the Plan expected back.
    void planRun_data()
    {
        QTest::addColumn<bool>("startButton");
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("console");
        QTest::addColumn<int>("runStatus");
        QTest::addColumn<bool>("serviceMode");
        QTest::addColumn<RunModeLogic::Action>("action");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<bool>("checkPath");

        using L = RunModeLogic;
        // With neither radio checked a start only prompts and sets no checkPath, whether or not a
        // service was seen.
        QTest::newRow("start, no mode") << true << false << false << 0 << false << L::Prompt << "" << "" << false;
        QTest::newRow("start, no mode, service seen") << true << false << false << 0 << true << L::Prompt << "" << "" << false;
        QTest::newRow("start service, seen") << true << true << false << 0 << true << L::StartService << "启动MySQL服务"
                                             << "正在启动MySQL服务……" << false;
        // Without serviceMode the service start installs first and, like the console start, sets
        // checkPath; starting a service already seen leaves checkPath false.
        QTest::newRow("start service, not seen") << true << true << false << 0 << false << L::InstallAndStartService
                                                 << "安装并启动MySQL服务" << "正在启动MySQL服务……" << true;
        QTest::newRow("start console") << true << false << true << 0 << false << L::StartConsole << "启动MySQL进程"
                                       << "正在启动MySQL进程……" << true;
        QTest::newRow("start console, service seen") << true << false << true << 0 << true << L::StartConsole
                                                     << "启动MySQL进程" << "正在启动MySQL进程……" << true;
        // In these stop rows the radios do not decide: runStatus 1 gives StopService and 2 gives
        // StopConsole, even with the other radio or none checked, and no stop sets checkPath.
        QTest::newRow("stop service") << false << true << false << 1 << true << L::StopService << "停止MySQL服务"
                                      << "停止MySQL服务……" << false;
        QTest::newRow("stop service, no radio") << false << false << false << 1 << true << L::StopService
                                                << "停止MySQL服务" << "停止MySQL服务……" << false;
        QTest::newRow("stop console") << false << false << true << 2 << false << L::StopConsole << "停止MySQL进程"
                                      << "停止MySQL进程……" << false;
        QTest::newRow("stop console, service radio") << false << true << false << 2 << true << L::StopConsole
                                                     << "停止MySQL进程" << "停止MySQL进程……" << false;
    }
    void planRun()
    {
        QFETCH(bool, startButton);
        QFETCH(bool, service);
        QFETCH(bool, console);
        QFETCH(int, runStatus);
        QFETCH(bool, serviceMode);
        QFETCH(RunModeLogic::Action, action);
        QFETCH(QString, operation);
        QFETCH(QString, progress);
        QFETCH(bool, checkPath);

        // planRun takes all five inputs at once, so every row is checked on all four fields of the
        // Plan.
        const RunModeLogic::Plan p = RunModeLogic::planRun(startButton, service, console, runStatus, serviceMode);
        QCOMPARE(p.action, action);
        QCOMPARE(p.operation, operation);
        QCOMPARE(p.progress, progress);
        QCOMPARE(p.checkPath, checkPath);
    }

    // In these rows a stopped machine (runStatus 0) keeps the radios enabled with the start text,
    // and serviceMode alone checks the service radio; a running server checks its own radio,
    // disables both and offers the stop text.
    void view_data()
    {
        QTest::addColumn<int>("runStatus");
        QTest::addColumn<bool>("serviceMode");
        QTest::addColumn<bool>("serviceChecked");
        QTest::addColumn<bool>("consoleChecked");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("button");
        QTest::newRow("stopped") << 0 << false << false << false << true << "启动";
        QTest::newRow("stopped, service seen") << 0 << true << true << false << true << "启动";
        QTest::newRow("service") << 1 << true << true << false << false << "停止";
        QTest::newRow("console") << 2 << false << false << true << false << "停止";
    }
    void view()
    {
        QFETCH(int, runStatus);
        QFETCH(bool, serviceMode);
        QFETCH(bool, serviceChecked);
        QFETCH(bool, consoleChecked);
        QFETCH(bool, enabled);
        QFETCH(QString, button);
        const RunModeLogic::View v = RunModeLogic::view(runStatus, serviceMode);
        QCOMPARE(v.serviceChecked, serviceChecked);
        QCOMPARE(v.consoleChecked, consoleChecked);
        QCOMPARE(v.radiosEnabled, enabled);
        QCOMPARE(v.buttonText, button);
    }

    // The rows show that only a lower-case ".exe" is removed, at every place it occurs and inside
    // directory parts too: "a.exe/Kelmor.exe" becomes "a/Kelmor". An empty name stays empty.
    void applicationName_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("name");
        QTest::newRow("bare") << "Kelmor" << "Kelmor";
        QTest::newRow("windows name") << "Kelmor.exe" << "Kelmor";
        QTest::newRow("full path") << "/opt/varnek/Kelmor" << "/opt/varnek/Kelmor";
        QTest::newRow("full path with .exe") << "/opt/varnek/Kelmor.exe" << "/opt/varnek/Kelmor";
        QTest::newRow("upper case stays") << "Kelmor.EXE" << "Kelmor.EXE";
        QTest::newRow("every occurrence") << "a.exe/Kelmor.exe" << "a/Kelmor";
        QTest::newRow("none") << "" << "";
    }
    void applicationName()
    {
        QFETCH(QString, start);
        QFETCH(QString, name);
        QCOMPARE(RunModeLogic::applicationName(start), name);
    }

    // An empty file is enough to count as present. With the first candidate missing, the second
    // one is returned; with no candidate present the result is an empty QString.
    void defaultServerPath()
    {
        QTemporaryDir dir;
        const QString present = dir.filePath(QStringLiteral("mysqld"));
        QFile f(present);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(RunModeLogic::defaultServerPath({dir.filePath("mariadbd"), present}), present);
        QCOMPARE(RunModeLogic::defaultServerPath({dir.filePath("mariadbd")}), QString());
        // A directory of that name is no program.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("mariadbd")));
        QCOMPARE(RunModeLogic::defaultServerPath({dir.filePath("mariadbd")}), QString());
    }

    // Layouts of a file and its directories, and whether the file may be trusted.
    void pathTrust_data()
    {
        // dirMode is applied to the directory that holds the file and fileMode to the file; link
        // selects whether the path handed to isTrusted is the file itself or a symlink to it.
        QTest::addColumn<int>("dirMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("fileOwnedByOther");
        QTest::addColumn<QString>("link");     // "", "safe link", "link in open dir"
        QTest::addColumn<bool>("trusted");
        // Across these rows a file or directory writable by group or others makes the path
        // untrusted, and so does a file owned by another user.
        QTest::newRow("private") << 0755 << 0755 << false << "" << true;
        QTest::newRow("file writable by others") << 0755 << 0757 << false << "" << false;
        QTest::newRow("file writable by group") << 0755 << 0775 << false << "" << false;
        QTest::newRow("directory writable by others") << 0777 << 0755 << false << "" << false;
        // 01777 adds the sticky bit to an open directory: a file of our own there passes, while
        // the same layout with another user's file is refused.
        QTest::newRow("sticky open directory, own file") << 01777 << 0644 << false << "" << true;
        QTest::newRow("sticky open directory, other's file") << 01777 << 0644 << true << "" << false;
        QTest::newRow("file of another user") << 0755 << 0755 << true << "" << false;
        // A link is judged both by its target's modes and by the directory the link sits in, so a
        // safe target behind a link in a 0777 directory fails.
        QTest::newRow("safe link to a safe file") << 0755 << 0755 << false << "safe link" << true;
        QTest::newRow("safe link to an open file") << 0755 << 0666 << false << "safe link" << false;
        QTest::newRow("link in an open directory") << 0755 << 0755 << false << "link in open dir" << false;
    }
    void pathTrust()
    {
        QFETCH(int, dirMode);
        QFETCH(int, fileMode);
        QFETCH(bool, fileOwnedByOther);
        QFETCH(QString, link);
        QFETCH(bool, trusted);

        // chown to another uid needs root, so rows that give the file away are skipped for other
        // users.
        if (fileOwnedByOther && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString dir = base.filePath(QStringLiteral("d"));
        QVERIFY(QDir().mkdir(dir));
        const QString file = dir + QStringLiteral("/mariadbd");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The modes are set with chmod after creation, so the umask cannot change them; the
        // directory's mode follows only after the file exists and has its owner.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)), 0);
        // 65534 serves here only as a uid and gid other than the test's own.
        if (fileOwnedByOther)
            QCOMPARE(::chown(QFile::encodeName(file).constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir).constData(), mode_t(dirMode)), 0);

        QString path = file;
        if (!link.isEmpty()) {
            // The links live in a directory of their own so that its mode can differ from the
            // target's directory.
            const QString linkDir = base.filePath(QStringLiteral("links"));
            QVERIFY(QDir().mkdir(linkDir));
            // Only this variant opens the link directory to everyone; "safe link" keeps it at its
            // creation mode.
            if (link == QLatin1String("link in open dir"))
                QCOMPARE(::chmod(QFile::encodeName(linkDir).constData(), 0777), 0);
            path = linkDir + QStringLiteral("/mysqld");
            QVERIFY(QFile::link(file, path));
        }
        QString why;
        // The reason must be filled exactly when the path is refused, so an untrusted result with
        // an empty reason fails as well.
        QCOMPARE(PathTrust::isTrusted(path, &why), trusted);
        QCOMPARE(why.isEmpty(), trusted);
        // A path that does not exist is refused, here without a reason pointer.
        QVERIFY(!PathTrust::isTrusted(dir + QStringLiteral("/missing")));
    }
};

VARNEK_TEST_MAIN(TestRunModeLogic)
#include "tst_runmodelogic.moc"
