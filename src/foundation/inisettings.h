#pragma once
// The program's INI file in the working directory: QSettings' INI format with the gb2312 codec.
// Every reader and writer of the INI file uses this class.
#include <QSettings>
#include <QString>

class IniSettings : public QSettings
{
public:
    // The default file is the application name followed by ".ini".
    explicit IniSettings(const QString &fileName = defaultFileName());
    static QString defaultFileName();

    // Writes what is pending to the file and checks that it was written (QSettings::status()
    // after sync()). False with the message for the user when it was not.
    static bool writeOut(QSettings &settings, QString *error = nullptr);
};
