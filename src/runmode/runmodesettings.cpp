/*
 * Reads and writes the INI file named at construction, with a trust check in both directions: load
 * falls back to defaults for an untrusted file, and saveProgram refuses to write one. Each call
 * opens the file afresh through QSettings, so nothing is cached between calls.
 */
#include "runmode/runmodesettings.h"

#include "platform/pathtrust.h"
#include "runmode/runmodelogic.h"

#include <QFileInfo>
#include <QSettings>

#include <pwd.h>

RunModeSettings::RunModeSettings(const QString &iniFile)
    : m_file(iniFile)
{
}

QStringList RunModeSettings::programCandidates()
{
    return {QStringLiteral("/usr/sbin/mariadbd"), QStringLiteral("/usr/sbin/mysqld")};
}

QString RunModeSettings::defaultUser()
{
    // getpwnam returns null when no such account exists.
    return ::getpwnam("mysql") ? QStringLiteral("mysql") : QStringLiteral("root");
}

bool RunModeSettings::trusted(QString *why) const
{
    if (!QFileInfo::exists(m_file))
        return true;   // nothing to read; a new file is written by us
    return PathTrust::isTrusted(m_file, why);
}

ServerConfig RunModeSettings::load(QString *notice) const
{
    ServerConfig c;
    c.serviceName = defaultServiceName();
    c.user = defaultUser();
    QString why;
    if (!trusted(&why)) {
        c.program = RunModeLogic::defaultServerPath(programCandidates());
        if (notice)
            *notice = QStringLiteral("配置文件%1可被其他用户修改，已忽略其中的设置（%2）。").arg(m_file, why);
        return c;
    }
    QSettings s(m_file, QSettings::IniFormat);
    s.setIniCodec("gb2312");
    // contains is tested instead of passing a default, so a key that is present with an empty
    // value stays empty rather than falling back to a candidate. The program path is the only
    // value that is not trimmed.
    if (s.contains(QStringLiteral("/MySqld/File")))
        c.program = s.value(QStringLiteral("/MySqld/File")).toString();
    else
        c.program = RunModeLogic::defaultServerPath(programCandidates());
    // A Service or User key that is present but blank likewise gives an empty string, not the
    // default.
    c.serviceName = s.value(QStringLiteral("/MySqld/Service"), c.serviceName).toString().trimmed();
    c.defaultsFile = s.value(QStringLiteral("/MySqld/DefaultsFile")).toString().trimmed();
    c.user = s.value(QStringLiteral("/MySqld/User"), c.user).toString().trimmed();
    return c;
}

bool RunModeSettings::saveProgram(const QString &path, QString *error)
{
    QString why;
    if (!trusted(&why)) {
        if (error)
            *error = QStringLiteral("配置文件%1可被其他用户修改，不能写入（%2）。").arg(m_file, why);
        return false;
    }
    QSettings s(m_file, QSettings::IniFormat);
    s.setIniCodec("gb2312");
    s.setValue(QStringLiteral("/MySqld/File"), path);
    // sync writes at once, so status reports a failed write here.
    s.sync();
    if (s.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("不能写入配置文件%1。").arg(m_file);
        return false;
    }
    return true;
}
