#pragma once
// The server as a systemd unit. Kelmor's own unit lies in /etc/systemd/system and stops the
// server with SIGTERM only; a unit that came with a package is used as it is.
#include "platform/servicebackend.h"

class SystemdService : public ServiceBackend
{
public:
    // systemd manages this machine (it runs as the init system).
    static bool isRunning();

    QString kind() const override { return QStringLiteral("systemd"); }
    void setServiceName(const QString &name) override
    {
        ServiceBackend::setServiceName(name);
        m_controlGroup.clear();
    }
    bool exists() const override;
    bool isOwnInstall() const override;
    ControlResult install(const ServerConfig &config) override;
    ControlResult start() override;
    ControlResult stop() override;
    ControlResult remove() override;
    bool hosts(const ProcInfo &process, const QList<ProcInfo> &all) const override;
    QString describe(ServerControl::Command command) const override;

    QString unitPath() const;
    static QString unitText(const QString &name, const ServerConfig &config);
    // One word of a unit's command line: quoted, with systemd's specifiers and variables kept
    // literal.
    static QString unitQuote(const QString &word);

private:
    QString unitName() const { return m_name + QStringLiteral(".service"); }
    mutable QString m_controlGroup;
};
