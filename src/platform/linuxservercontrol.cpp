/*
 * Controls one configured MariaDB/MySQL instance on Linux. Detection scans /proc through ProcScan
 * and keeps the processes that both run the configured program (runsProgram) and use the
 * configured option file (inScope); each match counts as a service process when the backend claims
 * it or, outside systemd, when a safe wrapper is among its ancestors. Service commands go to the
 * backend chosen in the constructor, and console servers are started with DetachedProcess and
 * stopped with SIGTERM only. Every wait polls /proc every 100 ms through pause(), bounded by
 * commandTimeoutMs, and setConfig supplies the m_config that the commands read.
 */
#include "platform/linuxservercontrol.h"

#include "platform/detachedprocess.h"
#include "platform/pathtrust.h"
#include "platform/procscan.h"
#include "platform/servergreeting.h"
#include "platform/systemdservice.h"
#include "platform/sysvservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <signal.h>
#include <unistd.h>

namespace {

QString baseName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Only exact names match, so a renamed binary such as "mysqld-debug" is not taken for a server.
bool isServerName(const QString &name)
{
    return name == QLatin1String("mariadbd") || name == QLatin1String("mysqld");
}

bool isSafeWrapper(const ProcInfo &p)
{
    static const QSet<QString> names{QStringLiteral("mysqld_safe"), QStringLiteral("mariadbd-safe")};
    // A wrapper is recognised by its kernel name or by the base name of one of its first two
    // arguments, so "/bin/sh /usr/bin/mysqld_safe --datadir=..." matches through args[1].
    if (names.contains(p.comm))
        return true;
    // A script: the interpreter first, then the script's path.
    for (int i = 0; i < qMin(2, p.args.size()); ++i)
        if (names.contains(baseName(p.args.at(i))))
            return true;
    return false;
}

// The process was started by mysqld_safe (as the SysV init scripts of the packages do).
bool startedBySafeWrapper(const ProcInfo &process, const QList<ProcInfo> &all)
{
    // Walks up at most 8 ancestors, stopping at pid 1 or below, or at a parent missing from the
    // snapshot; for example mariadbd with ppid 900, where 900 runs mysqld_safe, returns true on
    // the first step.
    qint64 ppid = process.ppid;
    for (int depth = 0; depth < 8 && ppid > 1; ++depth) {
        const ProcInfo *parent = nullptr;
        for (const ProcInfo &p : all)
            if (p.pid == ppid) {
                parent = &p;
                break;
            }
        if (!parent)
            return false;
        if (isSafeWrapper(*parent))
            return true;
        ppid = parent->ppid;
    }
    return false;
}

// A relative path is resolved against base first; canonicalFilePath is empty for a missing file,
// so the cleaned absolute path is returned instead, e.g. "my.cnf" with base "/etc/mysql" gives
// "/etc/mysql/my.cnf" even when that file is gone.
QString canonicalOrClean(const QString &path, const QString &base = QString())
{
    QString abs = path;
    if (QFileInfo(path).isRelative() && !base.isEmpty())
        abs = QDir(base).filePath(path);
    const QString canonical = QFileInfo(abs).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(abs) : canonical;
}

} // namespace

LinuxServerControl::LinuxServerControl(std::unique_ptr<ServiceBackend> backend)
    : m_backend(std::move(backend))
{
    // The backend is chosen once, here; SystemdService::isRunning() is consulted only when no
    // backend was passed in.
    if (!m_backend) {
        if (SystemdService::isRunning())
            m_backend.reset(new SystemdService);
        else
            m_backend.reset(new SysvService);
    }
}

LinuxServerControl::~LinuxServerControl() = default;

void LinuxServerControl::setConfig(const ServerConfig &config)
{
    m_config = config;
    m_backend->setServiceName(config.serviceName);
}

bool LinuxServerControl::privileged() const
{
    // The effective user id decides, so a set-uid start counts as privileged.
    return ::geteuid() == 0;
}

void LinuxServerControl::pause(int ms)
{
    // Keeps the event loop alive while waiting: each round handles non-input events for up to 20
    // ms, then sleeps 1 to 50 ms without sleeping past the deadline (ms=100 with 90 ms gone sleeps
    // 10); without an application object it only sleeps.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(qBound<qint64>(1, ms - t.elapsed(), 50));
    }
}

bool LinuxServerControl::runsProgram(const ProcInfo &process) const
{
    // canonicalFilePath is empty when the configured program does not exist, and then any
    // mariadbd/mysqld matches through the name checks below.
    const QString wanted = m_config.program.isEmpty() ? QString() : QFileInfo(m_config.program).canonicalFilePath();
    if (!wanted.isEmpty()) {
        // Both sides are canonical, so a server started through a symbolic link to the configured
        // program still matches; argv[0] is used only when absolute, since a relative one depends
        // on the process's own directory.
        if (!process.exe.isEmpty())
            return canonicalOrClean(process.exe) == wanted;
        // Another user's process without root: its program file cannot be read, its
        // argument vector can.
        return !process.args.isEmpty() && QFileInfo(process.args.first()).isAbsolute()
               && canonicalOrClean(process.args.first()) == wanted;
    }
    // Without a configured program, the name comes from the program file when readable, otherwise
    // from the kernel name or argv[0].
    if (!process.exe.isEmpty())
        return isServerName(baseName(process.exe));
    return isServerName(process.comm) || (!process.args.isEmpty() && isServerName(baseName(process.args.first())));
}

bool LinuxServerControl::inScope(const ProcInfo &process) const
{
    QString defaultsFile;
    bool noDefaults = false;
    // The first --no-defaults or --defaults-file= after argv[0] decides and later ones are
    // ignored; 16 is the length of "--defaults-file=".
    for (int i = 1; i < process.args.size(); ++i) {
        const QString &a = process.args.at(i);
        if (a == QLatin1String("--no-defaults")) {
            noDefaults = true;
            break;
        }
        if (a.startsWith(QLatin1String("--defaults-file="))) {
            defaultsFile = a.mid(16);
            break;
        }
    }
    // Without a configured file, only processes naming neither option belong here; with one, the
    // process's file, taken relative to its working directory, must resolve to it, e.g. cwd
    // /etc/mysql and --defaults-file=inst2.cnf match /etc/mysql/inst2.cnf.
    if (m_config.defaultsFile.isEmpty())
        return !noDefaults && defaultsFile.isEmpty();
    if (defaultsFile.isEmpty())
        return false;
    return canonicalOrClean(defaultsFile, process.cwd) == canonicalOrClean(m_config.defaultsFile);
}

QList<ProcInfo> LinuxServerControl::instanceProcesses(QList<ProcInfo> *allOut) const
{
    const QList<ProcInfo> all = ProcScan::scan();
    QList<ProcInfo> mine;
    for (const ProcInfo &p : all) {
        // Zombies and this program's own process are left out; the whole scan goes back through
        // allOut so ancestry checks use the same snapshot as the matches.
        if (p.isZombie() || p.pid == QCoreApplication::applicationPid())
            continue;
        if (runsProgram(p) && inScope(p))
            mine << p;
    }
    if (allOut)
        *allOut = all;
    return mine;
}

bool LinuxServerControl::isServiceProcess(const ProcInfo &process, const QList<ProcInfo> &all) const
{
    // The backend's own claim decides first; the safe-wrapper ancestry is consulted only when the
    // backend kind is not "systemd".
    if (m_backend->hosts(process, all))
        return true;
    // Without systemd, a server under mysqld_safe was started by an init script.
    return m_backend->kind() != QLatin1String("systemd") && startedBySafeWrapper(process, all);
}

ServerDetection LinuxServerControl::detect()
{
    QList<ProcInfo> all;
    const QList<ProcInfo> mine = instanceProcesses(&all);
    ServerDetection d;
    for (const ProcInfo &p : mine) {
        ServerProcess sp;
        sp.pid = p.pid;
        sp.user = ProcScan::userName(p.uid);
        sp.args = p.args;
        sp.service = isServiceProcess(p, all);
        d.processes << sp;
    }
    return d;
}

ControlResult LinuxServerControl::checkProgram() const
{
    QString why;
    // Checks run in order and the first failure is returned: program trusted, program executable,
    // then the defaults file trusted only when one is configured.
    if (!PathTrust::isTrusted(m_config.program, &why))
        return ControlResult::failed(QStringLiteral("不运行服务器程序：%1").arg(why));
    if (!QFileInfo(m_config.program).isExecutable())
        return ControlResult::failed(QStringLiteral("%1 不是可执行文件。").arg(m_config.program));
    if (!m_config.defaultsFile.isEmpty() && !PathTrust::isTrusted(m_config.defaultsFile, &why))
        return ControlResult::failed(QStringLiteral("不使用配置文件：%1").arg(why));
    return ControlResult::done(QString());
}

ControlResult LinuxServerControl::installService()
{
    const ControlResult check = checkProgram();
    if (!check.ok)
        return check;
    // The backend is asked to install only after checkProgram passed.
    return m_backend->install(m_config);
}

// Returns result unchanged once any service process of the instance has been greeted; one
// ServerGreeting per pid is created on first sight and kept across rounds. Seeing no service
// process for over 3000 ms fails: with none from the start, at about 3 s; one seen until 2000 ms
// fails after 5000 ms. On timeout the result stays as it was.
ControlResult LinuxServerControl::waitForServiceReady(ControlResult result)
{
    QElapsedTimer t;
    t.start();
    qint64 lastSeen = 0;
    // Started means taking connections: a stop sent while the server still starts up could
    // leave it hanging.
    std::map<qint64, std::unique_ptr<ServerGreeting>> greetings;
    while (t.elapsed() < commandTimeoutMs) {
        QList<ProcInfo> all;
        bool any = false;
        for (const ProcInfo &p : instanceProcesses(&all)) {
            if (!isServiceProcess(p, all))
                continue;
            any = true;
            auto &greeting = greetings[p.pid];
            if (!greeting)
                greeting.reset(new ServerGreeting(p.pid));
            if (greeting->received())
                return result;
        }
        if (any)
            lastSeen = t.elapsed();
        else if (t.elapsed() - lastSeen > 3000) {
            // No server of the service appeared, or it went away again.
            result.ok = false;
            result.output = (result.output + QStringLiteral("\n服务已启动，但没有找到它的服务器进程，请查看服务器的错误日志。")).trimmed();
            return result;
        }
        pause(100);
    }
    return result;
}

ControlResult LinuxServerControl::startService()
{
    ControlResult r = m_backend->start();
    // Only a start that was launched and succeeded is waited for; any other backend result goes
    // back untouched.
    if (!r.launched || !r.ok)
        return r;
    return waitForServiceReady(r);
}

ControlResult LinuxServerControl::stopService()
{
    ControlResult r = m_backend->stop();
    // The wait runs whenever the stop was launched, even if it reported failure, and r is returned
    // as the backend gave it, whether or not the processes left in time.
    if (!r.launched)
        return r;
    // Packaged scripts return before the server has gone: wait for its exit, bounded.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < commandTimeoutMs) {
        QList<ProcInfo> all;
        bool any = false;
        for (const ProcInfo &p : instanceProcesses(&all))
            if (isServiceProcess(p, all))
                any = true;
        if (!any)
            break;
        pause(100);
    }
    return r;
}

ControlResult LinuxServerControl::removeService()
{
    return m_backend->remove();
}

ControlResult LinuxServerControl::startConsole()
{
    const ControlResult check = checkProgram();
    if (!check.ok)
        return check;
    QString error;
    // The working directory is "/", and the arguments are the same list describe(StartConsole)
    // shows, passed unquoted.
    const qint64 pid = DetachedProcess::start(m_config.program, ServiceBackend::serverArguments(m_config), QStringLiteral("/"), &error);
    if (pid <= 0)
        return ControlResult::failed(QStringLiteral("不能启动%1：%2").arg(m_config.program, error));

    // Wait until the server takes connections (a listening socket alone is not enough: the
    // server opens it before its start-up ends), or has ended, at most the command time.
    ServerGreeting greeting(pid);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < commandTimeoutMs) {
        // Exit is checked before the greeting each round; reaching the time limit still counts as
        // started, with a message saying connections are not yet taken.
        if (!ProcScan::isAlive(pid))
            return ControlResult{true, false, QStringLiteral("服务器进程 %1 启动后又退出了，请查看它的错误日志。").arg(pid)};
        if (greeting.received())
            return ControlResult::done(QStringLiteral("服务器进程 %1 已启动。").arg(pid));
        pause(100);
    }
    return ControlResult::done(QStringLiteral("服务器进程 %1 已启动，尚未开始接受连接。").arg(pid));
}

ControlResult LinuxServerControl::stopConsole(const QList<qint64> &pids)
{
    // Only processes that are still console servers of this instance get the signal: a pid
    // reused by another program since the detection is left alone.
    QList<qint64> targets;
    // A fresh detection, so pids passed in are matched against what runs now.
    const ServerDetection now = detect();
    const QList<qint64> current = now.consolePids();
    for (qint64 pid : pids)
        if (current.contains(pid))
            targets << pid;
    if (targets.isEmpty())
        return ControlResult::done(QStringLiteral("没有需要停止的MySQL进程。"));

    QStringList problems;
    for (qint64 pid : targets) {
        // A failing kill (for instance no permission for another user's server) is recorded with
        // its errno text and the remaining pids are still signalled.
        if (::kill(pid_t(pid), SIGTERM) != 0)
            problems << QStringLiteral("PID %1：%2").arg(pid).arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    QElapsedTimer t;
    t.start();
    QList<qint64> left = targets;
    while (!left.isEmpty() && t.elapsed() < commandTimeoutMs) {
        // Walks backwards so removeAt does not shift the entries still to be checked; processes
        // still running at the limit are reported, never sent SIGKILL.
        for (int i = left.size() - 1; i >= 0; --i)
            if (!ProcScan::isAlive(left.at(i)))
                left.removeAt(i);
        if (!left.isEmpty())
            pause(100);
    }
    if (!left.isEmpty()) {
        QStringList ids;
        for (qint64 pid : left)
            ids << QString::number(pid);
        problems << QStringLiteral("进程 %1 在%2秒内没有退出；为免损坏数据表，没有强行结束。")
                        .arg(ids.join(QLatin1Char(' ')))
                        .arg(commandTimeoutMs / 1000);
    }
    // Any problem turns the whole result into a failure listing every problem line.
    if (!problems.isEmpty())
        return ControlResult{true, false, problems.join(QLatin1Char('\n'))};
    QStringList ids;
    for (qint64 pid : targets)
        ids << QString::number(pid);
    return ControlResult::done(QStringLiteral("MySQL进程 %1 已正常退出。").arg(ids.join(QLatin1Char(' '))));
}

QString LinuxServerControl::describe(Command command) const
{
    switch (command) {
    case Detect:
        // Display text only; for StartConsole the words are shell-quoted for reading, while
        // startConsole passes the list directly.
        return QStringLiteral("scan /proc for %1").arg(m_config.program.isEmpty() ? QStringLiteral("mariadbd/mysqld") : m_config.program);
    case StartConsole: {
        QStringList words{SysvService::shellQuote(m_config.program)};
        for (const QString &a : ServiceBackend::serverArguments(m_config))
            words << SysvService::shellQuote(a);
        return words.join(QLatin1Char(' '));
    }
    case StopConsole:
        return QStringLiteral("kill -TERM (detected PIDs)");
    default:
        return m_backend->describe(command);
    }
}
