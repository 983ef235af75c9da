#include "platform/servercontrol.h"

bool ServerDetection::hasService() const
{
    for (const ServerProcess &p : processes)
        if (p.service)
            return true;
    return false;
}

bool ServerDetection::hasConsole() const
{
    for (const ServerProcess &p : processes)
        if (!p.service)
            return true;
    return false;
}

QList<qint64> ServerDetection::consolePids() const
{
    QList<qint64> pids;
    for (const ServerProcess &p : processes)
        if (!p.service)
            pids << p.pid;
    return pids;
}

QString ServerDetection::summary() const
{
    if (processes.isEmpty())
        return QStringLiteral("未找到MySQL服务器进程。");
    QStringList lines;
    for (const ServerProcess &p : processes) {
        lines << QStringLiteral("PID %1  %2  用户 %3  %4")
                     .arg(p.pid)
                     .arg(p.service ? QStringLiteral("系统服务") : QStringLiteral("进程"))
                     .arg(p.user, p.args.join(QLatin1Char(' ')));
    }
    return lines.join(QLatin1Char('\n'));
}

ControlResult ControlResult::failed(const QString &why)
{
    ControlResult r;
    r.output = why;
    return r;
}

ControlResult ControlResult::done(const QString &text)
{
    ControlResult r;
    r.launched = true;
    r.ok = true;
    r.output = text;
    return r;
}
