#pragma once
// What Kelmor's window asks of the machine: which server processes of the configured instance
// run and how, and the commands that install, start, stop or remove the server. The window
// talks only to this interface; LinuxServerControl does the work, tests use a fake.
#include <QList>
#include <QString>
#include <QStringList>

// The configured server instance.
struct ServerConfig {
    QString program;       // the server program (mariadbd / mysqld)
    QString serviceName;   // the service that runs it ("mariadb" on Debian)
    QString defaultsFile;  // optional option file of this instance; empty: the system's own
    QString user;          // the account the server runs as when started by root
};

struct ServerProcess {
    qint64 pid = 0;
    bool service = false;  // hosted by the configured service, else a console process
    QString user;
    QStringList args;
};

struct ServerDetection {
    QList<ServerProcess> processes;
    bool hasService() const;
    bool hasConsole() const;
    QList<qint64> consolePids() const;
    // Readable text, one line a process (or a line saying that none runs).
    QString summary() const;
};

// The result of one command.
struct ControlResult {
    bool launched = false;  // the command could be run at all
    bool ok = false;        // it ran and did what it was asked to
    QString output;         // readable text of what happened (the command's own output too)
    static ControlResult failed(const QString &why);
    static ControlResult done(const QString &text);
};

class ServerControl
{
public:
    enum Command { Detect, InstallService, StartService, StopService, RemoveService, StartConsole, StopConsole };

    virtual ~ServerControl() = default;

    virtual void setConfig(const ServerConfig &config) = 0;
    virtual ServerConfig config() const = 0;

    // True when the program runs with the rights it needs (root).
    virtual bool privileged() const = 0;

    virtual ServerDetection detect() = 0;
    virtual ControlResult installService() = 0;
    virtual ControlResult startService() = 0;
    virtual ControlResult stopService() = 0;
    virtual ControlResult removeService() = 0;
    virtual ControlResult startConsole() = 0;
    // Stops the given console processes of the instance (those detected last).
    virtual ControlResult stopConsole(const QList<qint64> &pids) = 0;

    // The command line that the command runs, for display.
    virtual QString describe(Command command) const = 0;

    // Longest time any one command may take.
    static constexpr int commandTimeoutMs = 50000;
};
