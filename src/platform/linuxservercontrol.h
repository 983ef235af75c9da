#pragma once
// The server control of a Linux machine: finds the configured instance's server processes in
// /proc, runs the service through systemd or SysV, and starts and stops a console server
// directly (detached, with an argument list; stopped with SIGTERM and a bounded wait).
#include "platform/servercontrol.h"
#include "platform/servicebackend.h"

#include <memory>

class LinuxServerControl : public ServerControl
{
public:
    // Takes the service backend; without one, systemd when it runs, else SysV.
    explicit LinuxServerControl(std::unique_ptr<ServiceBackend> backend = nullptr);
    ~LinuxServerControl() override;

    void setConfig(const ServerConfig &config) override;
    ServerConfig config() const override { return m_config; }
    bool privileged() const override;

    ServerDetection detect() override;
    ControlResult installService() override;
    ControlResult startService() override;
    ControlResult stopService() override;
    ControlResult removeService() override;
    ControlResult startConsole() override;
    ControlResult stopConsole(const QList<qint64> &pids) override;
    QString describe(Command command) const override;

    ServiceBackend *backend() const { return m_backend.get(); }

    // The process runs the configured program (any mariadbd/mysqld when none is configured).
    bool runsProgram(const ProcInfo &process) const;
    // The process belongs to the configured instance: started with the configured defaults
    // file, or, when none is configured, with the system's own option files (neither
    // --defaults-file nor --no-defaults).
    bool inScope(const ProcInfo &process) const;

    // How long waits poll; events are processed meanwhile (user input is held back).
    static void pause(int ms);

private:
    ControlResult checkProgram() const;
    ControlResult waitForServiceReady(ControlResult result);
    bool isServiceProcess(const ProcInfo &process, const QList<ProcInfo> &all) const;
    QList<ProcInfo> instanceProcesses(QList<ProcInfo> *all = nullptr) const;

    ServerConfig m_config;
    std::unique_ptr<ServiceBackend> m_backend;
};
