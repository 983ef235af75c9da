#pragma once
// A throw-away MariaDB instance of its own for the server-control tests: a fresh data
// directory, an option file in a directory whose name holds blanks and shell characters, a
// free port on 127.0.0.1. Nothing is started here: the tests start it through Kelmor's layer.
// On destruction any server of this instance still running gets SIGTERM and is waited for.
#include "platform/servercontrol.h"

#include <QString>
#include <QTemporaryDir>

class ThrowawayInstance
{
public:
    ThrowawayInstance();
    ~ThrowawayInstance();

    bool setUp(QString *error);

    QString root() const { return m_dir.path(); }
    QString defaultsFile() const { return m_defaultsFile; }
    QString errorLog() const { return m_errorLog; }
    int port() const { return m_port; }

    // The instance as Kelmor's settings would name it.
    ServerConfig config(const QString &serviceName) const;

    // A connection over TCP as root works and answers a query.
    bool connects(QString *error) const;

    // The error log's text after the last start.
    QString lastRunLog() const;

    static QString serverProgram();
    static QString serverUser();
    static int freePort();

private:
    QTemporaryDir m_dir;
    QString m_defaultsFile;
    QString m_dataDir;
    QString m_errorLog;
    int m_port = 0;
};
