#pragma once
// The server as a SysV init script. Kelmor's own script starts the server through
// start-stop-daemon with a pid file of its own and stops it with SIGTERM, waiting for the exit;
// a packaged script of the same name is run as it is and never changed or removed.
#include "platform/servicebackend.h"

class SysvService : public ServiceBackend
{
public:
    struct Paths {
        QString initDir = QStringLiteral("/etc/init.d");
        QString runDir = QStringLiteral("/run/kelmor");   // pid files of Kelmor's scripts
        // Register the script for the boot run levels with update-rc.d (only sensible for the
        // machine's real /etc/init.d).
        bool bootLinks = true;
    };

    SysvService();
    explicit SysvService(const Paths &paths);

    QString kind() const override { return QStringLiteral("SysV"); }
    bool exists() const override;
    bool isOwnInstall() const override;
    ControlResult install(const ServerConfig &config) override;
    ControlResult start() override;
    ControlResult stop() override;
    ControlResult remove() override;
    bool hosts(const ProcInfo &process, const QList<ProcInfo> &all) const override;
    QString describe(ServerControl::Command command) const override;

    QString scriptPath() const;
    QString pidFile() const;

    // The text of Kelmor's init script for a service.
    static QString scriptText(const QString &name, const ServerConfig &config, const QString &pidFile);
    // A word quoted for the POSIX shell so that it stays one word, whatever it holds.
    static QString shellQuote(const QString &word);

private:
    ControlResult runScript(const QString &action) const;
    Paths m_paths;
};
