#include "foundation/installsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <sys/stat.h>

namespace {

const char *const fileName = "varnek-install.conf";

InstallSettings &current()
{
    static InstallSettings settings = InstallSettings::fromFile(InstallSettings::locate());
    return settings;
}

} // namespace

QString InstallSettings::locate()
{
    const QString fromEnv = qEnvironmentVariable("VARNEK_SETTINGS");
    if (!fromEnv.isEmpty())
        return QFileInfo(fromEnv).isFile() ? fromEnv : QString();
    const QString inWorkDir = QDir::current().absoluteFilePath(QLatin1String(fileName));
    if (QFileInfo(inWorkDir).isFile())
        return inWorkDir;
    if (QCoreApplication::instance()) {
        const QString besideExe = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QLatin1String(fileName));
        if (QFileInfo(besideExe).isFile())
            return besideExe;
    }
    return QString();
}

InstallSettings InstallSettings::fromFile(const QString &path)
{
    InstallSettings s;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        s.problem = QStringLiteral("未找到安装设置文件 %1（或环境变量 VARNEK_SETTINGS 所指的文件）")
                        .arg(QLatin1String(fileName));
        return s;
    }
    s.filePath = path;

    QSettings ini(path, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    const QString admin = ini.value(QStringLiteral("adminLoginName")).toString().trimmed();
    if (!admin.isEmpty())
        s.adminLoginName = admin;
    const QString initial = ini.value(QStringLiteral("initialUserPassword")).toString();
    if (!initial.isEmpty())
        s.initialUserPassword = initial;
    s.depositRuleSiteSuffix = ini.value(QStringLiteral("depositRuleSiteSuffix")).toString().trimmed();
    s.serverHost = ini.value(QStringLiteral("server/host")).toString().trimmed();
    s.specialSiteSuffix = ini.value(QStringLiteral("specialSiteSuffix")).toString().trimmed();
    bool portOk = false;
    const int port = ini.value(QStringLiteral("server/port")).toInt(&portOk);
    s.serverPort = portOk && port > 0 && port < 65536 ? port : 0;

    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0) {
        s.problem = QStringLiteral("无法读取安装设置文件 %1 的权限").arg(path);
        return s;
    }
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        s.problem = QStringLiteral("安装设置文件 %1 可被其他用户读写，其中的账户密码前缀不予使用。"
                                   "请执行 chmod 600 修正其权限。").arg(path);
        return s;
    }
    s.accountPasswordPrefix = ini.value(QStringLiteral("accountPasswordPrefix")).toString();
    if (s.accountPasswordPrefix.isEmpty())
        s.problem = QStringLiteral("安装设置文件 %1 中缺少 accountPasswordPrefix").arg(path);
    return s;
}

const InstallSettings &installSettings()
{
    return current();
}

void setInstallSettings(const InstallSettings &settings)
{
    current() = settings;
}

QString companyAccountPassword(const QString &accountName)
{
    const InstallSettings &s = installSettings();
    if (!s.hasAccountPrefix())
        return QString();
    return s.accountPasswordPrefix + accountName;
}
