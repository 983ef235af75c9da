/*
 * Declares the run-mode window. runStatus and serviceMode are the state that every view update and
 * run plan reads, and the public accessors expose them along with the last command line.
 */
#pragma once
// Kelmor's window: shows whether the local MySQL server runs as a system service or as a
// console process, and installs, starts, stops or removes it.
#include "platform/servercontrol.h"

#include <QWidget>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

class wgtManageServer : public QWidget
{
    Q_OBJECT

public:
    // Creates and owns a LinuxServerControl.
    explicit wgtManageServer(QWidget *parent = nullptr);
    // With a server control of the caller's (which keeps owning it).
    explicit wgtManageServer(ServerControl *control, QWidget *parent = nullptr);
    ~wgtManageServer() override;

    int currentRunStatus() const { return runStatus; }
    bool inServiceMode() const { return serviceMode; }
    QString lastCommandLine() const { return commandLine; }

private slots:
    void pbExitClicked();
    void pbSaveClicked();
    void pbRefreshClicked();
    void lineFileEditFinished();
    void pbSelectFileClicked();
    void pbRunMysqldClicked();
    void radConsoleClicked();

private:
    void init();
    void setupUi();
    void readSettings();
    bool checkFileExists(const QString &path);
    void updateModeRadios();
    void enableModeRadios();
    void updateRunButton();
    ControlResult runCommand(ServerControl::Command command);
    void syncConfig();
    void showFailure(const QString &operation, const QString &reason);

    // One of RunModeLogic::RunStatus: 0 for none, 1 for service, 2 for console. Set only by
    // pbRefreshClicked.
    int runStatus = 0;
    QString commandLine;
    // A Qt::CursorShape stored as int, captured in init.
    int savedCursorShape = 0;
    // Whether the service mode is current; kept across a refresh that finds no server.
    bool serviceMode = false;
    QGroupBox *groupBox = nullptr;
    QLineEdit *lineFile = nullptr;
    QPushButton *pbSelectFile = nullptr;
    QRadioButton *radService = nullptr;
    QRadioButton *radConsole = nullptr;
    QLabel *labRunStatus = nullptr;
    QPushButton *pbRunMysqld = nullptr;
    QStatusBar *statusBar = nullptr;
    QPushButton *pbSave = nullptr;
    QPushButton *pbRefresh = nullptr;
    QPushButton *pbExit = nullptr;

    QLabel *labNotice = nullptr;
    // Set only by the default constructor; m_control points into it or at the caller's control.
    std::unique_ptr<ServerControl> m_ownControl;
    ServerControl *m_control = nullptr;
    ServerConfig m_config;
    // The last detection; a console stop uses its pids.
    ServerDetection m_lastDetection;
};
