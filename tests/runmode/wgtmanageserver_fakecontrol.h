#pragma once
// A server control that runs nothing: it records the commands the window asks for and plays a
// machine whose server state changes as the commands say (or as the test scripts it).
#include "platform/servercontrol.h"
#include "foundation/msgbox.h"

#include <QList>
#include <QStringList>

class FakeControl : public ServerControl
{
public:
    // The machine: service installed by us, a service server and console servers running.
    bool serviceInstalled = false;
    bool serviceRunning = false;
    QList<qint64> consolePids;
    bool root = true;

    // What the next commands do: fail to run at all, or run but change nothing.
    QStringList unlaunchable;   // command names whose commands cannot be run
    QStringList ineffective;    // command names that run but change nothing

    QStringList calls;          // every command asked for, detection included
    QList<QList<qint64>> stopRequests;
    ServerConfig lastConfig;

    void setConfig(const ServerConfig &config) override { lastConfig = config; }
    ServerConfig config() const override { return lastConfig; }
    bool privileged() const override { return root; }

    ServerDetection detect() override
    {
        calls << QStringLiteral("detect");
        ServerDetection d;
        if (serviceRunning) {
            ServerProcess p;
            p.pid = 100;
            p.service = true;
            d.processes << p;
        }
        for (qint64 pid : consolePids) {
            ServerProcess p;
            p.pid = pid;
            d.processes << p;
        }
        return d;
    }

    ControlResult installService() override
    {
        return act(QStringLiteral("install"), [this] { serviceInstalled = true; });
    }
    ControlResult startService() override
    {
        return act(QStringLiteral("startService"), [this] {
            if (serviceInstalled)
                serviceRunning = true;
        });
    }
    ControlResult stopService() override
    {
        return act(QStringLiteral("stopService"), [this] { serviceRunning = false; });
    }
    ControlResult removeService() override
    {
        return act(QStringLiteral("remove"), [this] { serviceInstalled = false; });
    }
    ControlResult startConsole() override
    {
        return act(QStringLiteral("startConsole"), [this] { consolePids << 200 + consolePids.size(); });
    }
    ControlResult stopConsole(const QList<qint64> &pids) override
    {
        stopRequests << pids;
        return act(QStringLiteral("stopConsole"), [this, pids] {
            for (qint64 pid : pids)
                consolePids.removeAll(pid);
        });
    }
    QString describe(Command command) const override { return QStringLiteral("cmd%1").arg(int(command)); }

private:
    template <typename F>
    ControlResult act(const QString &name, F change)
    {
        calls << name;
        if (unlaunchable.contains(name))
            return ControlResult::failed(name + QStringLiteral(" cannot run"));
        if (ineffective.contains(name))
            return ControlResult{true, false, name + QStringLiteral(" did nothing")};
        change();
        return ControlResult::done(name + QStringLiteral(" done"));
    }
};

// Records every box Kelmor shows through MsgBox and answers with queued buttons, else the default.
class KelmorBoxRecorder
{
public:
    KelmorBoxRecorder()
    {
        m_previous = MsgBox::setResponder([this](const MsgBox::Request &r) -> int {
            boxes << r;
            if (!answers.isEmpty())
                return answers.takeFirst();
            return r.defaultButton != QMessageBox::NoButton ? r.defaultButton : QMessageBox::Ok;
        });
    }
    ~KelmorBoxRecorder() { MsgBox::setResponder(m_previous); }

    QList<MsgBox::Request> boxes;
    QList<int> answers;

    QStringList texts() const
    {
        QStringList out;
        for (const MsgBox::Request &r : boxes)
            out << r.title + QLatin1Char('|') + r.text;
        return out;
    }

private:
    MsgBox::Responder m_previous;
};
