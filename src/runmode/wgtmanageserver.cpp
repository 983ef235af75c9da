/*
 * Builds the run-mode window and drives a ServerControl from it. Each command runs through
 * runCommand, which shows the wait cursor, records the command's description and posts its output.
 * pbRefreshClicked then re-detects and sets runStatus, serviceMode, the radios and the run button
 * from RunModeLogic. The config reaches the control only through syncConfig, which takes the path
 * as typed, saved or not. init must build the widgets before the settings are read, and read the
 * settings before the first refresh.
 */
#include "runmode/wgtmanageserver.h"

#include "platform/linuxservercontrol.h"
#include "platform/pathtrust.h"
#include "foundation/msgbox.h"
#include "runmode/runmodelogic.h"
#include "runmode/runmodesettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this free function at file scope. init
// calls it on each construction.
static void initKelmorResources()
{
    Q_INIT_RESOURCE(kelmor);
}

namespace {
QString settingsFile()
{
    // An application name without a directory makes this a relative path, resolved against the
    // working directory.
    return QCoreApplication::applicationName() + QStringLiteral(".ini");
}
} // namespace

// This constructor owns a LinuxServerControl. m_control must be set before init, which uses it
// right away.
wgtManageServer::wgtManageServer(QWidget *parent)
    : QWidget(parent)
    , m_ownControl(new LinuxServerControl)
{
    m_control = m_ownControl.get();
    init();
}

wgtManageServer::wgtManageServer(ServerControl *control, QWidget *parent)
    : QWidget(parent)
    , m_control(control)
{
    // The control stays the caller's. m_ownControl stays empty, so destruction leaves the control
    // alone.
    init();
}

wgtManageServer::~wgtManageServer() = default;

void wgtManageServer::init()
{
    initKelmorResources();
    setupUi();
    readSettings();
    // Taken before the first runCommand, so the shape restored after each command is the one the
    // window had at start.
    savedCursorShape = cursor().shape();
    setWindowTitle(QStringLiteral("MySQL服务器配置"));
    // Cleared before the refresh because serviceModeAfter keeps its value when no server is
    // detected. With no server at start, neither radio is checked.
    serviceMode = false;
    pbRefreshClicked();
    if (!m_control->privileged()) {
        const QString root = QStringLiteral("当前不是root用户：安装、启动、停止MySQL服务器需要系统管理员权限。");
        // The root warning goes first; any notice from readSettings follows on the next line.
        labNotice->setText(labNotice->text().isEmpty() ? root : root + QLatin1Char('\n') + labNotice->text());
    }
    labNotice->setVisible(!labNotice->text().isEmpty());

    connect(pbExit, &QPushButton::clicked, this, &wgtManageServer::pbExitClicked);
    connect(pbSave, &QPushButton::clicked, this, &wgtManageServer::pbSaveClicked);
    connect(pbRefresh, &QPushButton::clicked, this, &wgtManageServer::pbRefreshClicked);
    connect(lineFile, &QLineEdit::editingFinished, this, &wgtManageServer::lineFileEditFinished);
    connect(pbSelectFile, &QPushButton::clicked, this, &wgtManageServer::pbSelectFileClicked);
    connect(pbRunMysqld, &QPushButton::clicked, this, &wgtManageServer::pbRunMysqldClicked);
    connect(radConsole, &QRadioButton::clicked, this, &wgtManageServer::radConsoleClicked);
}

void wgtManageServer::setupUi()
{
    auto *mainLayout = new QVBoxLayout(this);

    groupBox = new QGroupBox(this);
    auto *form = new QFormLayout(groupBox);

    auto *helpTitle = new QLabel(QStringLiteral("帮助说明："), groupBox);
    helpTitle->setEnabled(false);
    auto *help = new QLabel(QStringList{QStringLiteral("1.本软件适用于本机MySQL服务器运行模式配置。"),
                                        QStringLiteral("2.需系统管理员权限。系统服务模式会开机自动运行数据库。"),
                                        QStringLiteral("3.只有停止状态才可选择变更模式。"),
                                        QStringLiteral("4.若已安装服务，选择“进程”可移除服务。")}
                                .join(QLatin1Char('\n')),
                            groupBox);
    help->setEnabled(false);
    form->addRow(helpTitle, help);
    form->addRow(new QLabel(groupBox));

    lineFile = new QLineEdit(groupBox);
    lineFile->setObjectName(QStringLiteral("lineFile"));
    lineFile->setMinimumWidth(250);
    pbSelectFile = new QPushButton(QStringLiteral("选择"), groupBox);
    pbSelectFile->setObjectName(QStringLiteral("pbSelectFile"));
    pbSelectFile->setFixedWidth(50);
    pbSelectFile->setToolTip(QStringLiteral("选择mariadbd或mysqld文件"));
    pbSelectFile->setAutoDefault(true);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(lineFile);
    fileRow->addWidget(pbSelectFile);
    form->addRow(QStringLiteral("执行文件："), fileRow);

    radService = new QRadioButton(QStringLiteral("系统服务（自动）"), groupBox);
    radService->setObjectName(QStringLiteral("radService"));
    radService->setToolTip(QStringLiteral("开机自动运行"));
    radConsole = new QRadioButton(QStringLiteral("进程"), groupBox);
    radConsole->setObjectName(QStringLiteral("radConsole"));
    radConsole->setToolTip(QStringLiteral("临时手动运行"));
    labRunStatus = new QLabel(groupBox);
    labRunStatus->setObjectName(QStringLiteral("labRunStatus"));
    pbRunMysqld = new QPushButton(groupBox);
    pbRunMysqld->setObjectName(QStringLiteral("pbRunMysqld"));
    pbRunMysqld->setFixedWidth(50);
    pbRunMysqld->setToolTip(QStringLiteral("启用/停止数据库。"));
    auto *modeRow = new QHBoxLayout;
    modeRow->addWidget(radService);
    modeRow->addStretch();
    modeRow->addWidget(radConsole);
    modeRow->addStretch();
    modeRow->addWidget(new QLabel(QStringLiteral("状态:"), groupBox));
    modeRow->addWidget(labRunStatus);
    modeRow->addStretch();
    modeRow->addWidget(pbRunMysqld);
    form->addRow(QStringLiteral("运行模式："), modeRow);
    mainLayout->addWidget(groupBox);

    mainLayout->addSpacing(10);

    auto *panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *panelForm = new QFormLayout(panel);
    statusBar = new QStatusBar(panel);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setSizeGripEnabled(false);
    panelForm->addRow(QStringLiteral("信息："), statusBar);
    labNotice = new QLabel(panel);
    labNotice->setObjectName(QStringLiteral("labNotice"));
    labNotice->setWordWrap(true);
    labNotice->setStyleSheet(QStringLiteral("color: #c00000;"));
    panelForm->addRow(labNotice);
    mainLayout->addWidget(panel, 1);

    pbSave = new QPushButton(QStringLiteral("保存"), this);
    pbSave->setObjectName(QStringLiteral("pbSave"));
    // Disabled until the path is edited or chosen. lineFileEditFinished enables it, and a
    // successful save disables it again.
    pbSave->setEnabled(false);
    pbRefresh = new QPushButton(QStringLiteral("刷新"), this);
    pbRefresh->setObjectName(QStringLiteral("pbRefresh"));
    pbExit = new QPushButton(QStringLiteral("退出"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pbSave);
    buttons->addWidget(pbRefresh);
    buttons->addWidget(pbExit);
    mainLayout->addLayout(buttons);
}

void wgtManageServer::readSettings()
{
    QString notice;
    // m_config keeps the service name, defaults file and user for the whole session. Only program
    // is later replaced from the line edit.
    m_config = RunModeSettings(settingsFile()).load(&notice);
    lineFile->setText(m_config.program);
    labNotice->setText(notice);
}

void wgtManageServer::syncConfig()
{
    // Uses the path as typed, even when it is not saved, so a start uses what the user sees.
    m_config.program = lineFile->text();
    m_control->setConfig(m_config);
}

bool wgtManageServer::checkFileExists(const QString &path)
{
    // Used before a save and before any start that names the program. Each failure shows its own
    // box and returns false.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        MsgBox::warning(nullptr, QStringLiteral("错误"), path + QStringLiteral("文件不存在！"), QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // The program runs as root: a file that other users may change is never run or saved.
    QString why;
    if (!PathTrust::isTrusted(path, &why)) {
        MsgBox::warning(nullptr, QStringLiteral("错误"),
                           path + QStringLiteral("文件可被其他用户修改，不能使用！\n") + why, QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    return true;
}

void wgtManageServer::updateModeRadios()
{
    const RunModeLogic::View v = RunModeLogic::view(runStatus, serviceMode);
    // view checks neither radio when serviceMode is false and no console server runs, for example
    // runStatus 0 at start. Turning checkability off and back on clears both radios.
    if (!v.serviceChecked && !v.consoleChecked) {
        // A checked radio of an exclusive pair cannot simply be unchecked.
        radService->setCheckable(false);
        radConsole->setCheckable(false);
        radService->setChecked(false);
        radConsole->setChecked(false);
        radService->setCheckable(true);
        radConsole->setCheckable(true);
        return;
    }
    radService->setChecked(v.serviceChecked);
    radConsole->setChecked(v.consoleChecked);
}

void wgtManageServer::enableModeRadios()
{
    // The radios can only be changed while no server runs (runStatus 0).
    const bool enabled = RunModeLogic::view(runStatus, serviceMode).radiosEnabled;
    radService->setEnabled(enabled);
    radConsole->setEnabled(enabled);
}

void wgtManageServer::updateRunButton()
{
    const RunModeLogic::View v = RunModeLogic::view(runStatus, serviceMode);
    pbRunMysqld->setText(v.buttonText);
    labRunStatus->setPixmap(QPixmap(v.icon));
}

ControlResult wgtManageServer::runCommand(ServerControl::Command command)
{
    setCursor(Qt::WaitCursor);
    // Recorded for every command, Detect included, and returned by lastCommandLine.
    commandLine = m_control->describe(command);
    ControlResult r;
    switch (command) {
    case ServerControl::Detect:
        // Kept for the next StopConsole, so a console stop acts on the pids found at the last
        // refresh.
        m_lastDetection = m_control->detect();
        r = ControlResult::done(m_lastDetection.summary());
        break;
    case ServerControl::InstallService:
        r = m_control->installService();
        break;
    case ServerControl::StartService:
        r = m_control->startService();
        break;
    case ServerControl::StopService:
        r = m_control->stopService();
        break;
    case ServerControl::RemoveService:
        r = m_control->removeService();
        break;
    case ServerControl::StartConsole:
        r = m_control->startConsole();
        break;
    case ServerControl::StopConsole:
        r = m_control->stopConsole(m_lastDetection.consolePids());
        break;
    }
    // The output stays for 6000 ms unless a later showMessage replaces it, as the callers' status
    // texts do.
    statusBar->showMessage(r.output, 6000);
    // Restores the shape saved in init, not the one in place before this call.
    setCursor(static_cast<Qt::CursorShape>(savedCursorShape));
    return r;
}

void wgtManageServer::showFailure(const QString &operation, const QString &reason)
{
    QString text = operation + QStringLiteral("失败！");
    // A reason of only whitespace adds no second line, so the box shows just, for example,
    // "停止MySQL服务失败！".
    if (!reason.trimmed().isEmpty())
        text += QLatin1Char('\n') + reason.trimmed();
    MsgBox::warning(nullptr, QStringLiteral("错误"), text, QMessageBox::Ok, QMessageBox::Ok);
}

void wgtManageServer::pbExitClicked()
{
    close();
}

void wgtManageServer::pbSaveClicked()
{
    // Unlike runCommand, this slot restores the cursor it found.
    const Qt::CursorShape before = cursor().shape();
    setCursor(Qt::WaitCursor);
    QString error;
    const QString path = lineFile->text();
    bool saved = false;
    if (checkFileExists(path)) {
        saved = RunModeSettings(settingsFile()).saveProgram(path, &error);
        if (!saved)
            MsgBox::warning(nullptr, QStringLiteral("错误"), error, QMessageBox::Ok, QMessageBox::Ok);
    }
    // Save stays enabled after a failed check or write, so the user can retry.
    if (saved) {
        pbSave->setEnabled(false);
        statusBar->showMessage(QStringLiteral("OK，保存成功！"), 6000);
    } else {
        statusBar->showMessage(QStringLiteral("Sorry，保存失败！"), 6000);
    }
    setCursor(before);
}

void wgtManageServer::pbRefreshClicked()
{
    // syncConfig runs first, so the detection uses the path now in the line edit.
    syncConfig();
    runCommand(ServerControl::Detect);
    runStatus = RunModeLogic::runStatusOf(m_lastDetection);
    statusBar->showMessage(RunModeLogic::statusText(runStatus));
    labRunStatus->setToolTip(m_lastDetection.summary());
    // serviceMode must be updated before the three view calls, which all read it together with
    // runStatus.
    serviceMode = RunModeLogic::serviceModeAfter(runStatus, serviceMode);
    updateModeRadios();
    enableModeRadios();
    updateRunButton();
}

void wgtManageServer::lineFileEditFinished()
{
    // editingFinished also fires when focus leaves an unchanged edit. The modified flag tells a
    // real edit apart, and resetting it enables Save once per change.
    if (lineFile->isModified()) {
        pbSave->setEnabled(true);
        lineFile->setModified(false);
    }
}

void wgtManageServer::pbSelectFileClicked()
{
    const QString chosen = QFileDialog::getOpenFileName(nullptr, QStringLiteral("选择MYSQL服务器文件："),
                                                        QStringLiteral("."), QStringLiteral("mariadbd mysqld"));
    lineFile->setText(QDir::toNativeSeparators(chosen));
    // setText clears the modified flag, so it is set again and the slot is called by hand, because
    // no editingFinished follows a programmatic change.
    lineFile->setModified(true);
    lineFileEditFinished();
}

void wgtManageServer::pbRunMysqldClicked()
{
    const QString path = lineFile->text();
    // The button text tells a start from a stop: 启动 plans a start from the radios, and anything
    // else plans a stop chosen by runStatus.
    const RunModeLogic::Plan plan =
        RunModeLogic::planRun(pbRunMysqld->text() == RunModeLogic::startText(), radService->isChecked(),
                              radConsole->isChecked(), runStatus, serviceMode);
    if (plan.action == RunModeLogic::Prompt) {
        MsgBox::warning(nullptr, QStringLiteral("提示"), QStringLiteral("请先选择一种模式，然后“启动”"), QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // Only installing the service and starting a console need the program file checked.
    if (plan.checkPath && !checkFileExists(path))
        return;
    // Placed after the checks, so a rejected path never reaches the control.
    syncConfig();

    ServerControl::Command command = ServerControl::StartConsole;
    switch (plan.action) {
    case RunModeLogic::InstallAndStartService: {
        statusBar->showMessage(QStringLiteral("正在安装MySQL服务……"));
        // Installing is its own command; if it fails, the start is not tried.
        const ControlResult installed = runCommand(ServerControl::InstallService);
        if (!installed.ok) {
            showFailure(plan.operation, installed.output);
            return;
        }
        command = ServerControl::StartService;
        break;
    }
    case RunModeLogic::StartService:
        command = ServerControl::StartService;
        break;
    case RunModeLogic::StartConsole:
        command = ServerControl::StartConsole;
        break;
    case RunModeLogic::StopService:
        command = ServerControl::StopService;
        break;
    case RunModeLogic::StopConsole:
        command = ServerControl::StopConsole;
        break;
    case RunModeLogic::Prompt:
        return;
    }
    statusBar->showMessage(plan.progress);

    const ControlResult r = runCommand(command);
    // launched false means nothing ran. Otherwise success is judged by a changed run status, not
    // by r.ok.
    if (!r.launched) {
        // The command could not be run at all: say so rather than end silently.
        showFailure(plan.operation, r.output);
        return;
    }
    const int before = runStatus;
    // Only the two stop plans have operation texts beginning with 停止, so only they pause before
    // the detection.
    if (plan.operation.startsWith(QStringLiteral("停止")))
        LinuxServerControl::pause(500);
    pbRefreshClicked();
    // For example, starting a console from runStatus 0 succeeds only if the refresh finds 1 or 2.
    // If it is still 0, that is a failure, and r.output is shown only when r.ok is false.
    if (runStatus == before)
        showFailure(plan.operation, r.ok ? QString() : r.output);
    else
        statusBar->showMessage(plan.operation + QStringLiteral("操作OK！"), 3000);
}

void wgtManageServer::radConsoleClicked()
{
    // Acts only while the service mode is current; from console mode, a click just selects the
    // radio.
    if (!serviceMode)
        return;
    const auto answer = MsgBox::question(nullptr, QStringLiteral("提示"),
                                         QStringLiteral("选择“进程”将停止并移除MySQL系统服务，确定吗？"),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    statusBar->showMessage(QStringLiteral("停止删除MySQL服务……"));
    // No refresh follows here, so runStatus and serviceMode keep their values until the next
    // refresh.
    runCommand(ServerControl::RemoveService);
}
