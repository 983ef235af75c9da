// The run-mode window against a fake server control: the state each detection leaves, what
// every row of the run button's decision table asks the machine to do and what it reports, the
// removal of the service, and the settings file.
#include "testenv.h"
#include "wgtmanageserver_fakecontrol.h"

#include "runmode/wgtmanageserver.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextCodec>

#include <memory>
#include <sys/stat.h>

namespace {

// Owns the window under test and holds pointers to its child widgets, found by object name;
// findChild returns nullptr for a name that does not exist.
struct Window {
    std::unique_ptr<wgtManageServer> w;
    QLineEdit *lineFile = nullptr;
    QRadioButton *radService = nullptr;
    QRadioButton *radConsole = nullptr;
    QPushButton *run = nullptr;
    QPushButton *save = nullptr;
    QPushButton *refresh = nullptr;
    QStatusBar *status = nullptr;
    QLabel *runIcon = nullptr;
    QLabel *notice = nullptr;

    // Constructing the window already runs one detection, so the fake's state must be set before
    // this constructor runs.
    explicit Window(FakeControl *control)
        : w(new wgtManageServer(control))
    {
        lineFile = w->findChild<QLineEdit *>(QStringLiteral("lineFile"));
        radService = w->findChild<QRadioButton *>(QStringLiteral("radService"));
        radConsole = w->findChild<QRadioButton *>(QStringLiteral("radConsole"));
        run = w->findChild<QPushButton *>(QStringLiteral("pbRunMysqld"));
        save = w->findChild<QPushButton *>(QStringLiteral("pbSave"));
        refresh = w->findChild<QPushButton *>(QStringLiteral("pbRefresh"));
        status = w->findChild<QStatusBar *>(QStringLiteral("statusBar"));
        runIcon = w->findChild<QLabel *>(QStringLiteral("labRunStatus"));
        notice = w->findChild<QLabel *>(QStringLiteral("labNotice"));
    }
};

// A file that may be used as the server program: owned by us, not writable by others.
QString makeProgram(const QString &path, mode_t mode = 0755)
{
    // An empty return marks failure; init checks for it.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // The mode is applied with chmod after writing, so the umask cannot change it; 0777 builds the
    // program that is writable by others.
    f.write("#!/bin/sh\nexit 0\n");
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

// Writes each key with the GB2312 codec and syncs, so the file is on disk before a window reads
// it.
void writeIni(const QString &file, const QMap<QString, QString> &values)
{
    QSettings s(file, QSettings::IniFormat);
    s.setIniCodec("gb2312");
    for (auto it = values.begin(); it != values.end(); ++it)
        s.setValue(it.key(), it.value());
    s.sync();
}

} // namespace

class TestWgtManageServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempWorkDir> m_dir;
    QString m_program;

private slots:
    // Each test gets a fresh working directory, the application name "kelmor", a program file
    // mariadbd and a kelmor.ini whose only key, MySqld/File, names that program.
    void init()
    {
        m_dir.reset(new TempWorkDir);
        QVERIFY(m_dir->isValid());
        QCoreApplication::setApplicationName(QStringLiteral("kelmor"));
        m_program = makeProgram(m_dir->filePath(QStringLiteral("mariadbd")));
        QVERIFY(!m_program.isEmpty());
        writeIni(m_dir->filePath(QStringLiteral("kelmor.ini")), {{QStringLiteral("MySqld/File"), m_program}});
    }

    // Dropping the TempWorkDir removes the files; the application name goes back to "Varnek".
    void cleanup()
    {
        m_dir.reset();
        QCoreApplication::setApplicationName(QStringLiteral("Varnek"));
    }

    // What each detected machine state makes of the window.
    void detectedStates_data()
    {
        // service and consoles set the fake's detection, and the other columns give the window
        // state expected right after construction.
        QTest::addColumn<bool>("service");
        QTest::addColumn<int>("consoles");
        QTest::addColumn<int>("runStatus");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("serviceChecked");
        QTest::addColumn<bool>("consoleChecked");
        QTest::addColumn<bool>("radiosEnabled");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("icon");

        QTest::newRow("nothing runs") << false << 0 << 0 << "启动" << false << false << true << "无MySQL运行。"
                                      << ":/image/stop.png";
        QTest::newRow("service") << true << 0 << 1 << "停止" << true << false << false << "MySQL服务运行中……"
                                 << ":/image/running.png";
        QTest::newRow("console") << false << 1 << 2 << "停止" << false << true << false << "MySQL进程运行中……"
                                 << ":/image/running.png";
        // When a service and console servers run together, the window reports the service
        // (runStatus 1).
        QTest::newRow("service and console: service") << true << 2 << 1 << "停止" << true << false << false
                                                       << "MySQL服务运行中……" << ":/image/running.png";
    }
    void detectedStates()
    {
        QFETCH(bool, service);
        QFETCH(int, consoles);
        QFETCH(int, runStatus);
        QFETCH(QString, button);
        QFETCH(bool, serviceChecked);
        QFETCH(bool, consoleChecked);
        QFETCH(bool, radiosEnabled);
        QFETCH(QString, message);
        QFETCH(QString, icon);

        KelmorBoxRecorder boxes;
        FakeControl control;
        control.serviceRunning = service;
        // The fake gets console pids 300, 301, … one for each expected console server.
        for (int i = 0; i < consoles; ++i)
            control.consolePids << 300 + i;
        Window win(&control);

        QCOMPARE(win.w->currentRunStatus(), runStatus);
        QCOMPARE(win.run->text(), button);
        QCOMPARE(win.radService->isChecked(), serviceChecked);
        QCOMPARE(win.radConsole->isChecked(), consoleChecked);
        QCOMPARE(win.radService->isEnabled(), radiosEnabled);
        QCOMPARE(win.radConsole->isEnabled(), radiosEnabled);
        QCOMPARE(win.status->currentMessage(), message);
        // The label's pixmap is compared pixel by pixel with the resource image, converted first
        // to the label's image format so that format alone cannot fail the comparison.
        QVERIFY(!win.runIcon->pixmap(Qt::ReturnByValue).isNull());
        QCOMPARE(win.runIcon->pixmap(Qt::ReturnByValue).toImage(), QImage(icon).convertToFormat(
                     win.runIcon->pixmap(Qt::ReturnByValue).toImage().format()));
        // Construction must issue exactly one command, the detection.
        QCOMPARE(control.calls, QStringList{QStringLiteral("detect")});
        QCOMPARE(win.w->windowTitle(), QStringLiteral("MySQL服务器配置"));
        QVERIFY(boxes.boxes.isEmpty());
        // The program name and the settings reach the control.
        QCOMPARE(control.lastConfig.program, m_program);
        // init writes no MySqld/Service key, so "mariadb" is what the window passes when the key
        // is missing.
        QCOMPARE(control.lastConfig.serviceName, QStringLiteral("mariadb"));
    }

    // serviceMode remembers a service seen since the start: after the service stopped, the
    // service radio stays checked; a console server clears it.
    void serviceModeRemembered()
    {
        KelmorBoxRecorder boxes;
        FakeControl control;
        control.serviceRunning = true;
        Window win(&control);
        QVERIFY(win.w->inServiceMode());

        control.serviceRunning = false;
        win.refresh->click();
        QCOMPARE(win.w->currentRunStatus(), 0);
        QVERIFY(win.w->inServiceMode());
        QVERIFY(win.radService->isChecked());
        QVERIFY(!win.radConsole->isChecked());
        QVERIFY(win.radService->isEnabled());

        // Any console server found clears serviceMode, and it stays cleared after that server is
        // gone, so neither radio is checked any more.
        control.consolePids << 301;
        win.refresh->click();
        QVERIFY(!win.w->inServiceMode());
        control.consolePids.clear();
        win.refresh->click();
        QVERIFY(!win.w->inServiceMode());
        QVERIFY(!win.radService->isChecked());
        QVERIFY(!win.radConsole->isChecked());
    }

    // Every row of the run button's decision table, with the failures around it.
    void runButton_data()
    {
        // unlaunchable lists fake commands that fail without running; ineffective lists commands
        // that run but change nothing.
        QTest::addColumn<QString>("machine");       // "stopped", "stopped, service seen", "service", "console"
        QTest::addColumn<QString>("radio");         // radio clicked before the run button, or ""
        QTest::addColumn<QString>("path");          // "good", "missing", "unsafe"
        QTest::addColumn<QStringList>("unlaunchable");
        QTest::addColumn<QStringList>("ineffective");
        QTest::addColumn<QStringList>("calls");     // commands after the first detection
        QTest::addColumn<QStringList>("messages");  // status messages in order (a subsequence)
        QTest::addColumn<QStringList>("boxes");     // title|text
        QTest::addColumn<int>("runStatus");

        // An empty list stands for no calls, no messages or no boxes.
        const QStringList none;
        // Neither radio is checked, so only the prompt box appears and no command is issued.
        QTest::newRow("start without a mode: prompt only")
            << "stopped" << "" << "good" << none << none << none << none
            << QStringList{"提示|请先选择一种模式，然后“启动”"} << 0;
        QTest::newRow("start service, service seen: no install")
            << "stopped, service seen" << "" << "good" << none << none
            << QStringList{"startService", "detect"}
            << QStringList{"正在启动MySQL服务……", "MySQL服务运行中……", "启动MySQL服务操作OK！"} << none << 1;
        // No service has been seen, so install comes before startService; a successful service
        // start is followed by a detection.
        QTest::newRow("start service, not seen: install first")
            << "stopped" << "radService" << "good" << none << none
            << QStringList{"install", "startService", "detect"}
            << QStringList{"正在安装MySQL服务……", "正在启动MySQL服务……", "安装并启动MySQL服务操作OK！"} << none << 1;
        QTest::newRow("start console")
            << "stopped" << "radConsole" << "good" << none << none
            << QStringList{"startConsole", "detect"}
            << QStringList{"正在启动MySQL进程……", "MySQL进程运行中……", "启动MySQL进程操作OK！"} << none << 2;
        QTest::newRow("stop service")
            << "service" << "" << "good" << none << none
            << QStringList{"stopService", "detect"}
            << QStringList{"停止MySQL服务……", "无MySQL运行。", "停止MySQL服务操作OK！"} << none << 0;
        QTest::newRow("stop console")
            << "console" << "" << "good" << none << none
            << QStringList{"stopConsole", "detect"}
            << QStringList{"停止MySQL进程……", "无MySQL运行。", "停止MySQL进程操作OK！"} << none << 0;
        // Stopping the service while a console server also runs leaves runStatus 2, since the next
        // detection still finds the console server.
        QTest::newRow("stop service beside a console server: the console server stays")
            << "service and console" << "" << "good" << none << none
            << QStringList{"stopService", "detect"}
            << QStringList{"停止MySQL服务……", "MySQL进程运行中……", "停止MySQL服务操作OK！"} << none << 2;

        // An ineffective start is still followed by a detection; the error box appends the
        // command's output after a line break.
        QTest::newRow("console start that changes nothing")
            << "stopped" << "radConsole" << "good" << none << QStringList{"startConsole"}
            << QStringList{"startConsole", "detect"} << QStringList{"无MySQL运行。"}
            << QStringList{"错误|启动MySQL进程失败！\nstartConsole did nothing"} << 0;
        // A start that cannot run is reported without any detection after it.
        QTest::newRow("console start that cannot run: reported, no detection")
            << "stopped" << "radConsole" << "good" << QStringList{"startConsole"} << none
            << QStringList{"startConsole"} << QStringList{"startConsole cannot run"}
            << QStringList{"错误|启动MySQL进程失败！\nstartConsole cannot run"} << 0;
        // A failed install ends the chain before startService.
        QTest::newRow("install that fails: no start")
            << "stopped" << "radService" << "good" << QStringList{"install"} << none
            << QStringList{"install"} << QStringList{"正在安装MySQL服务……"}
            << QStringList{"错误|安装并启动MySQL服务失败！\ninstall cannot run"} << 0;
        QTest::newRow("service stop that cannot run")
            << "service" << "" << "good" << QStringList{"stopService"} << none
            << QStringList{"stopService"} << none
            << QStringList{"错误|停止MySQL服务失败！\nstopService cannot run"} << 1;
        // A console server that keeps running after stopConsole leaves runStatus 2 and an error
        // box.
        QTest::newRow("console that does not exit in time")
            << "console" << "" << "good" << none << QStringList{"stopConsole"}
            << QStringList{"stopConsole", "detect"} << QStringList{"MySQL进程运行中……"}
            << QStringList{"错误|停止MySQL进程失败！\nstopConsole did nothing"} << 2;
        // A missing or unsafe path stops everything before any command; the box names the path.
        QTest::newRow("missing program: nothing runs")
            << "stopped" << "radConsole" << "missing" << none << none << none << none
            << QStringList{"错误|%MISSING%文件不存在！"} << 0;
        QTest::newRow("program writable by others: nothing runs")
            << "stopped" << "radService" << "unsafe" << none << none << none << none
            << QStringList{"错误|%UNSAFE%文件可被其他用户修改，不能使用！"} << 0;
    }
    void runButton()
    {
        QFETCH(QString, machine);
        QFETCH(QString, radio);
        QFETCH(QString, path);
        QFETCH(QStringList, unlaunchable);
        QFETCH(QStringList, ineffective);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, boxes);
        QFETCH(int, runStatus);

        KelmorBoxRecorder recorder;
        FakeControl control;
        // "service…" and "…seen" machines begin with a running, installed service; "console"
        // machines add pid 201.
        control.serviceRunning = machine.startsWith(QLatin1String("service")) || machine.contains(QLatin1String("seen"));
        control.serviceInstalled = control.serviceRunning;
        if (machine.contains(QLatin1String("console")))
            control.consolePids << 201;
        Window win(&control);
        // For "seen" the service stops and a refresh follows, which leaves serviceMode set while
        // nothing runs.
        if (machine.contains(QLatin1String("seen"))) {
            control.serviceRunning = false;
            win.refresh->click();
            QCOMPARE(win.w->currentRunStatus(), 0);
        }

        // missing lies in a directory that does not exist; unsafe is a 0777 program, writable by
        // others.
        const QString missing = m_dir->filePath(QStringLiteral("no such dir/mariadbd"));
        const QString unsafe = makeProgram(m_dir->filePath(QStringLiteral("open-mariadbd")), 0777);
        // With "good" the line keeps the program path from kelmor.ini.
        if (path == QLatin1String("missing"))
            win.lineFile->setText(missing);
        else if (path == QLatin1String("unsafe"))
            win.lineFile->setText(unsafe);
        if (radio == QLatin1String("radService"))
            win.radService->click();
        else if (radio == QLatin1String("radConsole"))
            win.radConsole->click();

        // The call log is cleared and the failure lists are set only now, so the constructor's
        // detection and any radio clicks neither count nor fail.
        control.calls.clear();
        control.unlaunchable = unlaunchable;
        control.ineffective = ineffective;
        // The spy records every status message that the run click shows.
        QSignalSpy shown(win.status, &QStatusBar::messageChanged);
        win.run->click();

        QCOMPARE(control.calls, calls);
        QStringList seen;
        for (const QList<QVariant> &args : shown)
            seen << args.at(0).toString();
        // The expected messages must appear in order as a subsequence of those shown; other
        // messages may come between. at moves past each match, so a message found earlier cannot
        // match twice.
        int at = 0;
        for (const QString &m : messages) {
            const int found = seen.indexOf(m, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("message \"%1\" not shown in order: %2").arg(m, seen.join(" / "))));
            at = found + 1;
        }
        QStringList expectedBoxes;
        // The loop takes each row by value, so replace changes a copy and fills the paths for
        // %MISSING% and %UNSAFE%.
        for (QString b : boxes)
            expectedBoxes << b.replace(QLatin1String("%MISSING%"), missing).replace(QLatin1String("%UNSAFE%"), unsafe);
        QStringList shownBoxes = recorder.texts();
        // The unsafe-path box names why after a line break; compare its first line.
        if (path == QLatin1String("unsafe") && !shownBoxes.isEmpty())
            shownBoxes.first() = shownBoxes.first().section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(shownBoxes, expectedBoxes);
        QCOMPARE(win.w->currentRunStatus(), runStatus);
        // The stop request must carry only pid 201, the one the last detection found.
        if (machine == QLatin1String("console") && calls.contains(QStringLiteral("stopConsole"))) {
            // Only the processes found by the last detection are asked to stop.
            QCOMPARE(control.stopRequests, QList<QList<qint64>>{{201}});
        }
    }

    // Picking "进程" after a service was seen removes the service only when the user agrees;
    // serviceMode stays, so a later service start does not install again.
    void consoleRadioRemovesServiceAfterConfirmation_data()
    {
        // answer is the button the recorder returns to the confirmation box; removed tells whether
        // the remove command is expected.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }
    void consoleRadioRemovesServiceAfterConfirmation()
    {
        QFETCH(int, answer);
        QFETCH(bool, removed);

        KelmorBoxRecorder recorder;
        FakeControl control;
        control.serviceInstalled = true;
        control.serviceRunning = true;
        Window win(&control);
        // The service stops and a refresh follows: nothing runs now, but serviceMode stays set and
        // the service stays installed.
        control.serviceRunning = false;
        win.refresh->click();
        control.calls.clear();

        recorder.answers << answer;
        QSignalSpy shown(win.status, &QStatusBar::messageChanged);
        win.radConsole->click();
        QCOMPARE(recorder.boxes.size(), 1);
        // The question's default button is No, so accepting the box's default keeps the service.
        QCOMPARE(recorder.boxes.first().icon, QMessageBox::Question);
        QCOMPARE(recorder.boxes.first().defaultButton, QMessageBox::No);
        // Remove is called only on Yes, and the fake's installed flag follows it.
        QCOMPARE(control.calls, removed ? QStringList{"remove"} : QStringList());
        QCOMPARE(control.serviceInstalled, !removed);
        bool progress = false;
        // The progress message about removing the service is shown exactly when remove runs.
        for (const QList<QVariant> &args : shown)
            progress |= args.at(0).toString() == QStringLiteral("停止删除MySQL服务……");
        QCOMPARE(progress, removed);
        // serviceMode survives either answer.
        QVERIFY(win.w->inServiceMode());

        // Back to the service radio: a start runs the service without installing it.
        recorder.boxes.clear();
        // Because serviceMode is still set, the start skips install; after a removal the expected
        // error box shows this start failing.
        control.calls.clear();
        win.radService->click();
        win.run->click();
        QCOMPARE(control.calls, (QStringList{"startService", "detect"}));
        if (removed)
            QCOMPARE(recorder.texts(), QStringList{"错误|启动MySQL服务失败！"});
        else
            QVERIFY(recorder.boxes.isEmpty());
    }

    // With no service seen, the console radio neither asks anything nor issues any command.
    void consoleRadioWithoutServiceAsksNothing()
    {
        KelmorBoxRecorder recorder;
        FakeControl control;
        Window win(&control);
        control.calls.clear();
        win.radConsole->click();
        QVERIFY(recorder.boxes.isEmpty());
        QVERIFY(control.calls.isEmpty());
    }

    // The settings file: the optional keys reach the control; saving writes only an existing,
    // safe path.
    void settingsReachTheControl()
    {
        // The three optional keys are added to the MySqld/File key that init wrote.
        KelmorBoxRecorder recorder;
        writeIni(m_dir->filePath(QStringLiteral("kelmor.ini")),
                 {{QStringLiteral("MySqld/Service"), QStringLiteral("kelmordb")},
                  {QStringLiteral("MySqld/DefaultsFile"), QStringLiteral("/srv/db/my.cnf")},
                  {QStringLiteral("MySqld/User"), QStringLiteral("dbuser")}});
        FakeControl control;
        Window win(&control);
        QCOMPARE(win.lineFile->text(), m_program);
        QCOMPARE(control.lastConfig.program, m_program);
        QCOMPARE(control.lastConfig.serviceName, QStringLiteral("kelmordb"));
        QCOMPARE(control.lastConfig.defaultsFile, QStringLiteral("/srv/db/my.cnf"));
        QCOMPARE(control.lastConfig.user, QStringLiteral("dbuser"));
        // The notice stays hidden while the settings file is trusted and the fake reports root.
        QVERIFY(win.notice->isHidden());

        // The path as typed (not yet saved) is the one the commands use.
        const QString other = makeProgram(m_dir->filePath(QStringLiteral("mysqld")));
        // The typed path, not the saved one, goes to the control on the next refresh.
        win.lineFile->setText(other);
        win.refresh->click();
        QCOMPARE(control.lastConfig.program, other);
    }

    void untrustedSettingsFileIsIgnored()
    {
        KelmorBoxRecorder recorder;
        const QString ini = m_dir->filePath(QStringLiteral("kelmor.ini"));
        // Mode 0666 below makes the settings file writable by others, so the window must ignore
        // all of it, including the program path from init.
        writeIni(ini, {{QStringLiteral("MySqld/User"), QStringLiteral("intruder")}});
        ::chmod(QFile::encodeName(ini).constData(), 0666);
        FakeControl control;
        Window win(&control);
        QVERIFY(win.lineFile->text() != m_program);
        QVERIFY(control.lastConfig.user != QStringLiteral("intruder"));
        QVERIFY(!win.notice->isHidden());
        // The notice names the ignored file.
        QVERIFY(win.notice->text().contains(ini));

        // Saving into it is refused as well.
        const QString other = makeProgram(m_dir->filePath(QStringLiteral("mysqld")));
        win.lineFile->setText(other);
        // setText emits no editingFinished, so the save button is enabled directly.
        win.save->setEnabled(true);
        win.save->click();
        QCOMPARE(recorder.boxes.size(), 1);
        QVERIFY(recorder.boxes.first().text.contains(ini));
        QCOMPARE(win.status->currentMessage(), QStringLiteral("Sorry，保存失败！"));
        QSettings s(ini, QSettings::IniFormat);
        // The file still holds init's path, so the refused save wrote nothing.
        QCOMPARE(s.value(QStringLiteral("MySqld/File")).toString(), m_program);
    }

    void saveWritesOnlyAnExistingPath()
    {
        KelmorBoxRecorder recorder;
        FakeControl control;
        Window win(&control);
        // Save is disabled until the path is edited.
        QVERIFY(!win.save->isEnabled());

        // An edit enables saving once the editing ends.
        const QString missing = m_dir->filePath(QStringLiteral("gone/mariadbd"));
        win.lineFile->setFocus();
        win.lineFile->selectAll();
        QTest::keyClicks(win.lineFile, missing);
        // editingFinished is invoked directly, because the key clicks alone neither press Return
        // nor move the focus.
        QVERIFY(QMetaObject::invokeMethod(win.lineFile, "editingFinished"));
        QVERIFY(win.save->isEnabled());
        win.save->click();
        QCOMPARE(recorder.texts(), QStringList{"错误|" + missing + "文件不存在！"});
        QCOMPARE(win.status->currentMessage(), QStringLiteral("Sorry，保存失败！"));
        // After a failed save the button stays enabled, so the user can try again.
        QVERIFY(win.save->isEnabled());
        QSettings before(m_dir->filePath(QStringLiteral("kelmor.ini")), QSettings::IniFormat);
        QCOMPARE(before.value(QStringLiteral("MySqld/File")).toString(), m_program);

        // A Chinese path survives the INI codec.
        const QString chinese = makeProgram(m_dir->filePath(QStringLiteral("服务器 mariadbd")));
        // The blank and the Chinese characters must come back unchanged through the GB2312 codec.
        win.lineFile->setText(chinese);
        win.save->click();
        QCOMPARE(win.status->currentMessage(), QStringLiteral("OK，保存成功！"));
        // A successful save disables the button again.
        QVERIFY(!win.save->isEnabled());
        QSettings after(m_dir->filePath(QStringLiteral("kelmor.ini")), QSettings::IniFormat);
        after.setIniCodec("gb2312");
        QCOMPARE(after.value(QStringLiteral("MySqld/File")).toString(), chinese);
    }

    void notRootIsSaid()
    {
        KelmorBoxRecorder recorder;
        FakeControl control;
        // A fake without root must make the notice mention root, without any box.
        control.root = false;
        Window win(&control);
        QVERIFY(!win.notice->isHidden());
        QVERIFY(win.notice->text().contains(QStringLiteral("root")));
        QVERIFY(recorder.boxes.isEmpty());
    }
};

VARNEK_TEST_MAIN(TestWgtManageServer)
#include "tst_wgtmanageserver.moc"
