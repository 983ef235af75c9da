#pragma once
// The main window: an MDI area in which every screen runs as a sub-window, the program's
// actions with their rank data, the two own menus (文件数据, 系统管理) beside the three of the
// menu hub, three toolbars and the status bar with the company and site combo boxes and the
// working-date button. It opens the login as its first sub-window; the login's destruction
// starts the after-login step, which selects company and site and applies the rights.
//
// Adding a screen as a sub-window (from this window or from the menu hub):
//     QMdiSubWindow *sub = mainWindow->addScreen(new WgtX(...), action);  // title, icon, show
//     MainWindow::capSubWindow(sub, 1200, 600);   // or sub->resize(w, h) for an exact size
//     mainWindow->centerSubWindow(sub);           // 50 px above the middle, never negative
#include "connection/dbsession.h"

#include <QDate>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QTimer;
class QToolBar;
class WgtMenus;
class DbMaintenance;

class MainWindow : public QMainWindow
{
    Q_OBJECT
    friend class WgtSetBackground;   // edits and previews the background members

public:
    MainWindow();
    ~MainWindow() override;

    // Moves `window` (a sub-window or the screen inside one; the current sub-window when null)
    // to the centre of the MDI area, 50 px above the middle, clamped at 0.
    void centerSubWindow(QWidget *window = nullptr);

    // Adds `screen` to the MDI area as a new sub-window (the area owns it from then on), titles
    // it after `action` (when given), gives the sub-window the action's icon when `withIcon`
    // and the action has one, and shows it. Returns the sub-window.
    QMdiSubWindow *addScreen(QWidget *screen, const QAction *action = nullptr, bool withIcon = true);
    // Resizes the sub-window to w x h, each side capped to the MDI area's current size.
    static void capSubWindow(QMdiSubWindow *subWindow, int w, int h);

    // Runs an SQL script through the client program (database maintenance; also used by the
    // site administration to build a new site from the template).
    bool runSqlScript(const QString &fileName, const QString &database);
    // Applies the background settings to the MDI area.
    void applyBackground();

    // Status-bar combo boxes, read and edited by the administration screens.
    QComboBox *cbxComp = nullptr;
    QComboBox *cbxSite = nullptr;
    // The menu hub (null until it is part of the program).
    WgtMenus *wgtMenus = nullptr;

    QMdiArea *mdi() const { return mdiArea; }
    // A menu action of this window or of the menu hub, found by object name, else by text.
    QAction *findAction(const QString &objectNameOrText) const;

signals:
    void signalHideLabComp(bool hide);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void cmdFinished(int exitCode);
    void slotPopSubWindow(QWidget *widget);
    void updateMenuByRank();
    void afterLogin();
    void restoreData();
    void updateDatabase();
    void clearData();
    void backupLog();
    void restoreLog();
    void cbxCompUpdate();
    void cbxSiteUpdate();
    void cbxSiteSelected(int index);
    void viewLog();
    void userChangePWD();
    void manageUser();
    void manageCompany();
    void setBackground();
    void manageServer();
    void manageSite();
    void backup();
    void about();
    void aboutCurrentSite();
    void help();
    void softDownload();
    void saveToolBarsState();
    void pbSetDateClicked();
    void slotSetDate(QDate date);
    void slotSiteNameChanged(QVariant itemData, QString newItemText);
    void slotReopenDatabase();
    void cbxCompSelected(int index);

public:
    // The explicit reconnect (keep-alive, and before the next action from the menus and before
    // every window opens): when the session is gone, a new one with the same login, and the user
    // is told the action that met the loss did not complete. lostLead: what the box of a failed
    // reconnect says first (a window that did not open).
    DbSession::Check checkConnection(const QString &lostLead = QString());
    // Tells the user what a reconnect found.
    void connectionChecked(DbSession::Check c, const QString &lostLead = QString());

private slots:

private:
    // Connects an action that opens a window: the opening is an operation of its own
    // (WindowOpening), the window opens only when it read what it is built from.
    void connectScreen(QAction *action, void (MainWindow::*open)());
    // Connects a maintenance action: a lost session is replaced first (checkConnection()).
    void connectMaintenance(QAction *action, void (MainWindow::*run)());
    void createActions();
    void createMenus();
    void createToolBars();
    void createStatusBar();
    void readSettings();
    void checkWorkDate();
    // Maintenance and desktop members (mainwindow_maintenance.cpp): marks the actions whose
    // work is not part of the program yet.
    void initMaintenanceActions();
    // Runs one job of a client program (mainwindow_maintenance.cpp): wait cursor, the
    // maintenance actions disabled while the client runs, its error shown on failure.
    bool runClientJob(const std::function<bool(DbMaintenance &, QString *)> &job, bool processEvents = true,
                      int timeoutMs = 0);
    // Forced change of a still-initial password; ends the login when it is not changed.
    void forceInitialPasswordChange();
    void passwordScreenClosed();
    void endSession(const QString &message);
    // Asks every sub-window to close (the company and site administration may stay); false as
    // soon as one refuses.
    bool askSubWindowsToClose(bool keepAdministration);
    void closeEvent(QCloseEvent *event) override;
    int m_compIndex = -1;
    int m_siteIndex = -1;
    // Closes and deletes every sub-window now (not later from the event loop).
    void deleteSubWindows();
    // Leaves no site selected: site fields back to their defaults, base title.
    void clearSiteSelection();
    QAction *makeAction(const QString &text, const char *objectName, const QString &icon, int rank);
    QMenu *hubMenu(const char *objectName) const;

    // background settings (read at login, applied to the MDI area)
    QString backgroundFileName;
    bool backgroundDisplay = false;
    bool backgroundFillTo = true;

    QMdiArea *mdiArea = nullptr;
    bool processRunning = false;
    bool shuttingDown = false;
    QLabel *labComp = nullptr;
    QLabel *labUser = nullptr;
    QLabel *labRank = nullptr;
    QLabel *labServer = nullptr;
    QPushButton *pbSetDate = nullptr;
    QFrame *dateFrame = nullptr;
    QString baseTitle;
    QMenu *fileMenu = nullptr;
    QMenu *systemMenu = nullptr;
    QWidget *passwordScreen = nullptr;
    QPointer<QMdiSubWindow> loginSubWindow;
    QTimer *keepAliveTimer = nullptr;

    // Opening a menu checks the session first. What would be told about the session while a
    // menu is open (a renewal that failed, a field left for the menu that looks its code up) is
    // held until the menu has closed: a box that shows as a menu opens breaks the menu. It is
    // told then, unless the entry chosen from the menu told the session's state in its own box.
    void menuOpening();
    void menuClosed();
    void tellMenuNotices();
    struct MenuNotices
    {
        bool open = false;
        DbSession::Notifier previous;
        QList<DbSession::Check> held;
        int toldBefore = 0;
    } m_menuNotices;
    int m_sessionNoticesTold = 0;   // renewals told (connectionChecked())

    QAction *backupAct = nullptr;
    QAction *restoreDataAct = nullptr;
    QAction *updateDatabaseAct = nullptr;
    QAction *clearDataAct = nullptr;
    QAction *backupLogAct = nullptr;
    QAction *restoreLogAct = nullptr;
    QAction *manageSiteAct = nullptr;
    QAction *exitAct = nullptr;
    QAction *viewCommLogAct = nullptr;
    QAction *viewCompLogAct = nullptr;
    QAction *userChangePWDAct = nullptr;
    QAction *manageUserAct = nullptr;
    QAction *setBackgroundAct = nullptr;
    QAction *manageServerAct = nullptr;
    QAction *manageCompanyAct = nullptr;
    QAction *aboutAct = nullptr;
    QAction *helpAct = nullptr;
    QAction *aboutCurrentSiteAct = nullptr;
    QAction *softDownloadAct = nullptr;

    QToolBar *feeToolBar = nullptr;
    QToolBar *viewToolBar = nullptr;
    QToolBar *dataToolBar = nullptr;
};
