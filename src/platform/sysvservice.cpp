#include "platform/sysvservice.h"

#include "platform/pathtrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

SysvService::SysvService() = default;

SysvService::SysvService(const Paths &paths)
    : m_paths(paths)
{
}

QString SysvService::scriptPath() const
{
    return QDir(m_paths.initDir).filePath(m_name);
}

QString SysvService::pidFile() const
{
    return QDir(m_paths.runDir).filePath(m_name + QStringLiteral(".pid"));
}

bool SysvService::exists() const
{
    return isValidName(m_name) && QFileInfo::exists(scriptPath());
}

bool SysvService::isOwnInstall() const
{
    if (!isValidName(m_name))
        return false;
    const QFileInfo info(scriptPath());
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return false;
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return QString::fromUtf8(f.read(4096)).contains(marker());
}

QString SysvService::shellQuote(const QString &word)
{
    QString out = word;
    out.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

QString SysvService::scriptText(const QString &name, const ServerConfig &config, const QString &pidFile)
{
    QStringList quotedArgs;
    for (const QString &a : serverArguments(config))
        quotedArgs << shellQuote(a);
    const QString runDir = QFileInfo(pidFile).path();

    QString s;
    s += QStringLiteral("#!/bin/sh\n");
    s += QStringLiteral("### BEGIN INIT INFO\n");
    s += QStringLiteral("# Provides:          %1\n").arg(name);
    s += QStringLiteral("# Required-Start:    $remote_fs $syslog $network\n");
    s += QStringLiteral("# Required-Stop:     $remote_fs $syslog $network\n");
    s += QStringLiteral("# Default-Start:     2 3 4 5\n");
    s += QStringLiteral("# Default-Stop:      0 1 6\n");
    s += QStringLiteral("# Short-Description: MariaDB server %1\n").arg(name);
    s += QStringLiteral("### END INIT INFO\n");
    s += marker() + QLatin1Char('\n');
    s += QStringLiteral("\nPATH=/sbin:/usr/sbin:/bin:/usr/bin\n");
    s += QStringLiteral("PROGRAM=%1\n").arg(shellQuote(config.program));
    s += QStringLiteral("PIDFILE=%1\n").arg(shellQuote(pidFile));
    s += QStringLiteral("RUNDIR=%1\n\n").arg(shellQuote(runDir));
    s += QStringLiteral("case \"$1\" in\n");
    s += QStringLiteral("  start)\n");
    s += QStringLiteral("    if start-stop-daemon --status --pidfile \"$PIDFILE\"; then\n");
    s += QStringLiteral("      echo \"%1 is already running\"\n      exit 0\n    fi\n").arg(name);
    s += QStringLiteral("    mkdir -p \"$RUNDIR\" || exit 1\n");
    s += QStringLiteral("    start-stop-daemon --start --quiet --background --make-pidfile --pidfile \"$PIDFILE\" \\\n");
    s += QStringLiteral("      --startas \"$PROGRAM\" -- %1\n").arg(quotedArgs.join(QLatin1Char(' ')));
    s += QStringLiteral("    ;;\n");
    s += QStringLiteral("  stop)\n");
    // SIGTERM and a wait of up to 50 seconds; never SIGKILL, which could damage tables.
    s += QStringLiteral("    start-stop-daemon --stop --quiet --oknodo --retry TERM/50 --pidfile \"$PIDFILE\" --remove-pidfile\n");
    s += QStringLiteral("    ;;\n");
    s += QStringLiteral("  restart|force-reload)\n");
    s += QStringLiteral("    \"$0\" stop && \"$0\" start\n");
    s += QStringLiteral("    ;;\n");
    s += QStringLiteral("  status)\n");
    s += QStringLiteral("    start-stop-daemon --status --pidfile \"$PIDFILE\"\n");
    s += QStringLiteral("    ;;\n");
    s += QStringLiteral("  *)\n");
    s += QStringLiteral("    echo \"Usage: $0 {start|stop|restart|force-reload|status}\" >&2\n");
    s += QStringLiteral("    exit 3\n");
    s += QStringLiteral("    ;;\n");
    s += QStringLiteral("esac\n");
    return s;
}

ControlResult SysvService::install(const ServerConfig &config)
{
    ControlResult refusal;
    if (installRefused(&refusal))
        return refusal;
    QString why;
    if (!PathTrust::isTrusted(m_paths.initDir, &why))
        return ControlResult::failed(QStringLiteral("不能安装服务：%1").arg(why));

    const ControlResult written = writeServiceFile(
        scriptPath(), scriptText(m_name, config, pidFile()),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    if (!written.ok)
        return written;
    QString text = QStringLiteral("已安装服务%1（%2）。").arg(m_name, scriptPath());
    if (m_paths.bootLinks) {
        const ControlResult links = run(QStringLiteral("update-rc.d"), {m_name, QStringLiteral("defaults")});
        if (!links.ok)
            return ControlResult{true, false, text + QLatin1Char('\n') + links.output};
    }
    return ControlResult::done(text);
}

ControlResult SysvService::runScript(const QString &action) const
{
    if (!exists())
        return ControlResult::failed(QStringLiteral("服务%1没有安装。").arg(m_name));
    QString why;
    if (!PathTrust::isTrusted(scriptPath(), &why))
        return ControlResult::failed(QStringLiteral("不运行服务脚本：%1").arg(why));
    return run(scriptPath(), {action});
}

ControlResult SysvService::start()
{
    return runScript(QStringLiteral("start"));
}

ControlResult SysvService::stop()
{
    return runScript(QStringLiteral("stop"));
}

ControlResult SysvService::remove()
{
    if (!exists())
        return ControlResult::done(QStringLiteral("服务%1没有安装。").arg(m_name));
    if (!isOwnInstall())
        return ControlResult::failed(QStringLiteral("服务%1不是本程序安装的，没有移除。").arg(m_name));
    const ControlResult stopped = stop();
    if (!stopped.ok)
        return ControlResult{true, false, stopped.output + QStringLiteral("\n服务%1没有停止，没有移除。").arg(m_name)};
    QString text = stopped.output;
    if (m_paths.bootLinks) {
        const ControlResult links = run(QStringLiteral("update-rc.d"), {QStringLiteral("-f"), m_name, QStringLiteral("remove")});
        text += QLatin1Char('\n') + links.output;
    }
    if (!QFile::remove(scriptPath()))
        return ControlResult{true, false, text + QStringLiteral("\n不能删除%1。").arg(scriptPath())};
    return ControlResult::done((text + QStringLiteral("\n已移除服务%1。").arg(m_name)).trimmed());
}

bool SysvService::hosts(const ProcInfo &process, const QList<ProcInfo> &) const
{
    if (!isOwnInstall())
        return false;
    QFile f(pidFile());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.readAll().trimmed().toLongLong() == process.pid;
}

QString SysvService::describe(ServerControl::Command command) const
{
    switch (command) {
    case ServerControl::InstallService:
        return QStringLiteral("install %1").arg(scriptPath());
    case ServerControl::StartService:
        return scriptPath() + QStringLiteral(" start");
    case ServerControl::StopService:
        return scriptPath() + QStringLiteral(" stop");
    case ServerControl::RemoveService:
        return QStringLiteral("remove %1").arg(scriptPath());
    default:
        return QString();
    }
}
