#include "foundation/inisettings.h"

#include <QCoreApplication>

IniSettings::IniSettings(const QString &fileName)
    : QSettings(fileName, QSettings::IniFormat)
{
    setIniCodec("gb2312");
}

QString IniSettings::defaultFileName()
{
    return QCoreApplication::applicationName() + QStringLiteral(".ini");
}
