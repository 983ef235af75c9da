#include "platform/systemdservice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const char *const unitDirs[] = {"/etc/systemd/system", "/run/systemd/system", "/lib/systemd/system",
                                "/usr/lib/systemd/system"};
}

bool SystemdService::isRunning()
{
    return QFileInfo(QStringLiteral("/run/systemd/system")).isDir();
}

QString SystemdService::unitPath() const
{
    return QStringLiteral("/etc/systemd/system/") + unitName();
}

bool SystemdService::exists() const
{
    if (!isValidName(m_name))
        return false;
    for (const char *dir : unitDirs) {
        const QFileInfo info(QDir(QString::fromLatin1(dir)).filePath(unitName()));
        if (info.exists() || info.isSymLink())
            return true;
    }
    return false;
}

bool SystemdService::isOwnInstall() const
{
    if (!isValidName(m_name))
        return false;
    const QFileInfo info(unitPath());
    if (info.isSymLink() || !info.isFile())
        return false;
    QFile f(unitPath());
    return f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.read(4096)).contains(marker());
}

QString SystemdService::unitQuote(const QString &word)
{
    QString out;
    for (const QChar c : word) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        if (c == QLatin1Char('$'))
            out += QLatin1Char('$');
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString SystemdService::unitText(const QString &name, const ServerConfig &config)
{
    QStringList words{unitQuote(config.program)};
    for (const QString &a : serverArguments(config))
        words << unitQuote(a);
    QString s;
    s += marker() + QLatin1Char('\n');
    s += QStringLiteral("[Unit]\nDescription=MariaDB server %1\nAfter=network.target\n\n").arg(name);
    s += QStringLiteral("[Service]\nType=simple\nExecStart=%1\n").arg(words.join(QLatin1Char(' ')));
    // A graceful stop only: SIGTERM and up to 50 seconds, no SIGKILL afterwards.
    s += QStringLiteral("KillMode=mixed\nKillSignal=SIGTERM\nTimeoutStopSec=50\nSendSIGKILL=no\n");
    s += QStringLiteral("LimitNOFILE=32768\n\n");
    s += QStringLiteral("[Install]\nWantedBy=multi-user.target\n");
    return s;
}

ControlResult SystemdService::install(const ServerConfig &config)
{
    ControlResult refusal;
    if (installRefused(&refusal))
        return refusal;
    const ControlResult written = writeServiceFile(
        unitPath(), unitText(m_name, config),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!written.ok)
        return written;
    const ControlResult reload = run(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
    if (!reload.ok)
        return reload;
    const ControlResult enable = run(QStringLiteral("systemctl"), {QStringLiteral("enable"), unitName()});
    if (!enable.ok)
        return enable;
    return ControlResult::done(QStringLiteral("已安装服务%1（%2）。\n%3").arg(m_name, unitPath(), enable.output).trimmed());
}

ControlResult SystemdService::start()
{
    if (!exists())
        return ControlResult::failed(QStringLiteral("服务%1没有安装。").arg(m_name));
    m_controlGroup.clear();
    return run(QStringLiteral("systemctl"), {QStringLiteral("start"), unitName()});
}

ControlResult SystemdService::stop()
{
    if (!exists())
        return ControlResult::failed(QStringLiteral("服务%1没有安装。").arg(m_name));
    return run(QStringLiteral("systemctl"), {QStringLiteral("stop"), unitName()});
}

ControlResult SystemdService::remove()
{
    if (!exists())
        return ControlResult::done(QStringLiteral("服务%1没有安装。").arg(m_name));
    if (!isOwnInstall())
        return ControlResult::failed(QStringLiteral("服务%1不是本程序安装的，没有移除。").arg(m_name));
    const ControlResult stopped = stop();
    if (!stopped.ok)
        return ControlResult{true, false, stopped.output + QStringLiteral("\n服务%1没有停止，没有移除。").arg(m_name)};
    const ControlResult disabled = run(QStringLiteral("systemctl"), {QStringLiteral("disable"), unitName()});
    if (!QFile::remove(unitPath()))
        return ControlResult{true, false, QStringLiteral("不能删除%1。").arg(unitPath())};
    run(QStringLiteral("systemctl"), {QStringLiteral("daemon-reload")});
    return ControlResult::done((disabled.output + QStringLiteral("\n已移除服务%1。").arg(m_name)).trimmed());
}

bool SystemdService::hosts(const ProcInfo &process, const QList<ProcInfo> &) const
{
    if (process.cgroup.isEmpty() || !isValidName(m_name))
        return false;
    if (m_controlGroup.isEmpty()) {
        const ControlResult r = run(QStringLiteral("systemctl"),
                                    {QStringLiteral("show"), QStringLiteral("-p"), QStringLiteral("ControlGroup"),
                                     QStringLiteral("--value"), unitName()},
                                    10000);
        if (r.ok)
            m_controlGroup = r.output.trimmed();
    }
    if (!m_controlGroup.isEmpty())
        return process.cgroup == m_controlGroup;
    return process.cgroup.endsWith(QLatin1Char('/') + unitName());
}

QString SystemdService::describe(ServerControl::Command command) const
{
    switch (command) {
    case ServerControl::InstallService:
        return QStringLiteral("systemctl enable %1 (%2)").arg(unitName(), unitPath());
    case ServerControl::StartService:
        return QStringLiteral("systemctl start %1").arg(unitName());
    case ServerControl::StopService:
        return QStringLiteral("systemctl stop %1").arg(unitName());
    case ServerControl::RemoveService:
        return QStringLiteral("systemctl disable %1; rm %2").arg(unitName(), unitPath());
    default:
        return QString();
    }
}
