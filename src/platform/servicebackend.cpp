#include "platform/servicebackend.h"

#include <QProcess>
#include <QSaveFile>
#include <QRegularExpression>

bool ServiceBackend::isValidName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_@][A-Za-z0-9_.@-]{0,63}$"));
    return re.match(name).hasMatch();
}

QString ServiceBackend::marker()
{
    return QStringLiteral("# Installed by Kelmor: removed again by Kelmor when the console mode is chosen.");
}

QStringList ServiceBackend::serverArguments(const ServerConfig &config)
{
    QStringList args;
    // The server reads --defaults-file only as its first option.
    if (!config.defaultsFile.isEmpty())
        args << QStringLiteral("--defaults-file=") + config.defaultsFile;
    if (!config.user.isEmpty())
        args << QStringLiteral("--user=") + config.user;
    return args;
}

ControlResult ServiceBackend::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setInputChannelMode(QProcess::ManagedInputChannel);
    p.start(program, arguments, QIODevice::ReadOnly);
    if (!p.waitForStarted(10000)) {
        return ControlResult::failed(QStringLiteral("%1 %2: %3")
                                         .arg(program, arguments.join(QLatin1Char(' ')), p.errorString()));
    }
    const bool finished = p.waitForFinished(timeoutMs);
    QString text = QString::fromLocal8Bit(p.readAll()).trimmed();
    ControlResult r;
    r.launched = true;
    if (!finished) {
        // Ends the command, not what it started: a server it launched lives in its own session.
        p.terminate();
        if (!p.waitForFinished(3000))
            p.kill();
        p.waitForFinished(3000);
        text += QStringLiteral("\n%1 在%2秒内没有结束。").arg(program).arg(timeoutMs / 1000);
        r.ok = false;
    } else {
        r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!r.ok && p.exitStatus() == QProcess::NormalExit)
            text += QStringLiteral("\n%1 退出码 %2").arg(program).arg(p.exitCode());
        else if (!r.ok)
            text += QStringLiteral("\n%1 异常结束").arg(program);
    }
    r.output = text.trimmed();
    return r;
}

bool ServiceBackend::installRefused(ControlResult *result) const
{
    if (!isValidName(m_name))
        *result = ControlResult::failed(QStringLiteral("服务名“%1”无效。").arg(m_name));
    else if (exists() && !isOwnInstall())
        *result = ControlResult::done(QStringLiteral("服务%1已存在（不是本程序安装的），保持原样。").arg(m_name));
    else
        return false;
    return true;
}

ControlResult ServiceBackend::writeServiceFile(const QString &path, const QString &text,
                                               QFileDevice::Permissions permissions)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(permissions)
        || out.write(text.toUtf8()) < 0 || !out.commit())
        return ControlResult::failed(QStringLiteral("不能写入%1：%2").arg(path, out.errorString()));
    return ControlResult::done(QString());
}
