/*
 * Widget-free decisions for the run-mode window. planRun turns a click on the run button into an
 * action with its messages. view turns a run status and the service flag into the state of the
 * radios and the button. runStatusOf, statusText and serviceModeAfter interpret a detection. The
 * window feeds the status from runStatusOf back into the other calls, so they all share the
 * RunStatus numbers 0, 1 and 2.
 */
#include "runmode/runmodelogic.h"

#include <QFileInfo>

RunModeLogic::Plan RunModeLogic::planRun(bool startButton, bool serviceChecked, bool consoleChecked, int runStatus,
                                         bool serviceMode)
{
    Plan p;
    // While the button reads 启动, the radios decide the action. A checked service radio wins over
    // the console one, and the service is only started, not installed, when serviceMode says it is
    // already in place.
    if (startButton) {
        if (!serviceChecked && !consoleChecked) {
            p.action = Prompt;
        } else if (serviceChecked && serviceMode) {
            p.action = StartService;
            p.operation = QStringLiteral("启动MySQL服务");
            p.progress = QStringLiteral("正在启动MySQL服务……");
        } else if (serviceChecked) {
            p.action = InstallAndStartService;
            p.operation = QStringLiteral("安装并启动MySQL服务");
            p.progress = QStringLiteral("正在启动MySQL服务……");
            p.checkPath = true;
        } else {
            p.action = StartConsole;
            p.operation = QStringLiteral("启动MySQL进程");
            p.progress = QStringLiteral("正在启动MySQL进程……");
            p.checkPath = true;
        }
    } else if (runStatus == ServiceRunning) {
        p.action = StopService;
        p.operation = QStringLiteral("停止MySQL服务");
        p.progress = QStringLiteral("停止MySQL服务……");
    } else {
        p.action = StopConsole;
        p.operation = QStringLiteral("停止MySQL进程");
        p.progress = QStringLiteral("停止MySQL进程……");
    }
    return p;
}

RunModeLogic::View RunModeLogic::view(int runStatus, bool serviceMode)
{
    View v;
    v.serviceChecked = serviceMode;
    v.consoleChecked = runStatus == ConsoleRunning;
    v.radiosEnabled = runStatus == NoServer;
    v.buttonText = runStatus != NoServer ? stopText() : startText();
    v.icon = runStatus != NoServer ? QStringLiteral(":/image/running.png") : QStringLiteral(":/image/stop.png");
    return v;
}

int RunModeLogic::runStatusOf(const ServerDetection &detection)
{
    if (detection.hasService())
        return ServiceRunning;
    if (detection.hasConsole())
        return ConsoleRunning;
    return NoServer;
}

QString RunModeLogic::statusText(int runStatus)
{
    switch (runStatus) {
    case ServiceRunning:
        return QStringLiteral("MySQL服务运行中……");
    case ConsoleRunning:
        return QStringLiteral("MySQL进程运行中……");
    default:
        return QStringLiteral("无MySQL运行。");
    }
}

bool RunModeLogic::serviceModeAfter(int runStatus, bool serviceMode)
{
    // With no server running, the previous mode is kept. So a stopped service still checks the
    // service radio, and the next start plans StartService.
    if (runStatus == ServiceRunning)
        return true;
    if (runStatus == ConsoleRunning)
        return false;
    return serviceMode;
}

QString RunModeLogic::applicationName(const QString &startName)
{
    QString name = startName;
    // For example "./runmode.exe" gives "./runmode", and the window then reads and writes
    // "./runmode.ini".
    name.remove(QStringLiteral(".exe"), Qt::CaseSensitive);
    return name;
}

QString RunModeLogic::defaultServerPath(const QStringList &candidates)
{
    for (const QString &c : candidates)
        if (QFileInfo(c).isFile())
            return c;
    return QString();
}
