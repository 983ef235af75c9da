#pragma once
// Kelmor's INI file: the server program ("/MySqld/File") and the optional service name,
// defaults file and server account of the instance. The program runs as root, so a file that
// other users could have changed is not read.
#include "platform/servercontrol.h"

#include <QString>
#include <QStringList>

class RunModeSettings
{
public:
    explicit RunModeSettings(const QString &iniFile);

    QString fileName() const { return m_file; }

    // The configured instance; defaults for what the file lacks. A file that exists but is
    // not trusted is ignored as a whole and *notice says so.
    ServerConfig load(QString *notice = nullptr) const;

    // Writes "/MySqld/File". Refuses a file that is not trusted.
    bool saveProgram(const QString &path, QString *error = nullptr);

    // The server programs looked for when the file names none.
    static QStringList programCandidates();
    static QString defaultServiceName() { return QStringLiteral("mariadb"); }
    // "mysql" when that account exists, else "root".
    static QString defaultUser();

private:
    bool trusted(QString *why) const;
    QString m_file;
};
