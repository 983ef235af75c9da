#pragma once
// The decisions of the run-mode window, without widgets: what the run button does in which
// state, how the radios and the button look, and what a detection means.
#include "platform/servercontrol.h"

#include <QString>
#include <QStringList>

class RunModeLogic
{
public:
    enum RunStatus { NoServer = 0, ServiceRunning = 1, ConsoleRunning = 2 };

    enum Action { Prompt, StartService, InstallAndStartService, StartConsole, StopService, StopConsole };

    struct Plan {
        Action action = Prompt;
        QString operation;   // named in the result message, empty for the prompt
        QString progress;    // shown while the command runs
        bool checkPath = false;
    };

    struct View {
        bool serviceChecked = false;
        bool consoleChecked = false;
        bool radiosEnabled = false;
        QString buttonText;
        QString icon;
    };

    static QString startText() { return QStringLiteral("启动"); }
    static QString stopText() { return QStringLiteral("停止"); }

    // What a click on the run button does. startButton: the button reads "启动".
    static Plan planRun(bool startButton, bool serviceChecked, bool consoleChecked, int runStatus, bool serviceMode);

    // Radios, their enabled state, and the run button for a detected state.
    static View view(int runStatus, bool serviceMode);

    // 1 when a server of the service runs (also beside a console one), 2 for a console server
    // alone, 0 for none.
    static int runStatusOf(const ServerDetection &detection);
    static QString statusText(int runStatus);
    static bool serviceModeAfter(int runStatus, bool serviceMode);

    // The application name from the start name: every ".exe" removed (case-sensitive).
    static QString applicationName(const QString &startName);
    // The first candidate that exists as a file, else empty.
    static QString defaultServerPath(const QStringList &candidates);
};
