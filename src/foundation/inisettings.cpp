#include "foundation/inisettings.h"

#include <QCoreApplication>

IniSettings::IniSettings(const QString &fileName)
    : QSettings(fileName, QSettings::IniFormat)
{
    setIniCodec("gb2312");
}

bool IniSettings::writeOut(QSettings &settings, QString *error)
{
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    if (error)
        *error = QStringLiteral("设置没有保存：无法写入文件“%1”（%2）。")
                     .arg(settings.fileName(),
                          settings.status() == QSettings::AccessError ? QStringLiteral("没有写入权限或磁盘已满")
                                                                      : QStringLiteral("文件格式错误"));
    return false;
}

QString IniSettings::defaultFileName()
{
    return QCoreApplication::applicationName() + QStringLiteral(".ini");
}
