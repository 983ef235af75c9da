#pragma once
// A service manager that runs the server as a system service: systemd when it runs, else the
// SysV init scripts. A backend installs and removes only a service that Kelmor wrote itself;
// a packaged service of the same name is used as it is and never changed.
#include "platform/procscan.h"
#include "platform/servercontrol.h"

#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>

class ServiceBackend
{
public:
    virtual ~ServiceBackend() = default;

    virtual QString kind() const = 0;
    virtual void setServiceName(const QString &name) { m_name = name; }
    QString serviceName() const { return m_name; }

    // A service of this name exists (Kelmor's own or another one).
    virtual bool exists() const = 0;
    // The service of this name was written by Kelmor.
    virtual bool isOwnInstall() const = 0;

    virtual ControlResult install(const ServerConfig &config) = 0;
    virtual ControlResult start() = 0;
    virtual ControlResult stop() = 0;
    virtual ControlResult remove() = 0;

    // The process is run by this service.
    virtual bool hosts(const ProcInfo &process, const QList<ProcInfo> &all) const = 0;

    virtual QString describe(ServerControl::Command command) const = 0;

    // Letters, digits and "-_.@" only, so a name can become a file name.
    static bool isValidName(const QString &name);
    // Marks the files that Kelmor writes.
    static QString marker();
    // The arguments the server gets besides its program path.
    static QStringList serverArguments(const ServerConfig &config);

    // Runs a program with an argument list (no shell), output and errors merged, ending it
    // when it runs longer than timeoutMs. ok when it exited normally with code 0.
    static ControlResult run(const QString &program, const QStringList &arguments,
                             int timeoutMs = ServerControl::commandTimeoutMs);

protected:
    // True when this service is not to be installed: an invalid name (a failure), or a service
    // of this name that Kelmor did not write and leaves as it is (done). *result says which.
    bool installRefused(ControlResult *result) const;
    // Writes a service file whole, with its permissions, or not at all.
    static ControlResult writeServiceFile(const QString &path, const QString &text,
                                          QFileDevice::Permissions permissions);

    QString m_name;
};
