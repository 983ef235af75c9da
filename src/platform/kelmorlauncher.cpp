#include "platform/kelmorlauncher.h"

#include "platform/detachedprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString KelmorLauncher::programPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Kelmor"));
}

bool KelmorLauncher::start(QString *error)
{
    const QString program = programPath();
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable()) {
        if (error)
            *error = QStringLiteral("没有找到“%1”文件！").arg(program);
        return false;
    }
    QString why;
    // Started under its bare name in our working directory, Kelmor reads its settings
    // (Kelmor.ini) from there: the installation's server is the one it shows and controls.
    if (DetachedProcess::start(program, {}, QDir::currentPath(), &why, QStringLiteral("Kelmor")) <= 0) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}
