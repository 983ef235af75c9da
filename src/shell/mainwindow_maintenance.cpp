// Database maintenance and desktop settings of the main window: restore, log backup and
// restore, upgrade, the SQL client runner, the server tool, background, toolbars, help and
// about. The work itself lies in DbMaintenance and Desktop; these members add the dialogs,
// the messages and the wait cursor.
#include "shell/mainwindow.h"

#include "admin/wgtaboutsite.h"
#include "foundation/appstate.h"
#include "foundation/dbmaintenance.h"
#include "foundation/filedialog.h"
#include "foundation/inisettings.h"
#include "foundation/msgbox.h"
#include "connection/sqlnames.h"
#include "foundation/statusline.h"
#include "platform/kelmorlauncher.h"
#include "shell/desktopsettings.h"
#include "shell/rights.h"
#include "shell/sessiontools.h"
#include "shell/wgtsetbackground.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QToolBar>
#include <QVBoxLayout>


namespace {

// True only when the default connection exists and is already open. Checking contains() first
// avoids asking for a connection that was never added, and passing false to database() keeps it
// from trying to open a closed one.
bool connectionOpen()
{
    return QSqlDatabase::contains(QSqlDatabase::defaultConnection)
           && QSqlDatabase::database(QSqlDatabase::defaultConnection, false).isOpen();
}

// Shown whenever a maintenance or info step finds no open default connection.
const QString NoConnection = QStringLiteral("数据库连接没有打开，请先登录。");

// The log backup and the server tool block the window for at most this long.
constexpr int BlockingWaitMs = 30000;

} // namespace

void MainWindow::initMaintenanceActions()
{
    setScreenAvailable(aboutCurrentSiteAct, true);
}

// Every client job goes through here, so only one runs at a time. The job receives a DbMaintenance
// that lives only for this call and reports its failure text through the QString pointer. With
// processEvents false and a positive timeoutMs, the caller waits at most that long.
bool MainWindow::runClientJob(const std::function<bool(DbMaintenance &, QString *)> &job, bool processEvents,
                              int timeoutMs)
{
    // processRunning is set only while a client job is running, so a second request is turned away
    // before it opens another client.
    if (processRunning) {
        MsgBox::warning(nullptr, QStringLiteral("错误"),
                        QStringLiteral("另一个数据库维护操作正在进行，请等它结束后再试。"));
        return false;
    }
    if (!connectionOpen()) {
        MsgBox::warning(nullptr, QStringLiteral("错误"), NoConnection);
        return false;
    }
    // The cursor is saved rather than reset to the arrow because callers such as restoreData() may
    // already show the wait cursor. Putting back the saved one leaves theirs in place.
    const QCursor previousCursor = cursor();
    setCursor(Qt::WaitCursor);

    DbMaintenance maintenance;
    maintenance.setProcessEvents(processEvents);
    if (timeoutMs > 0)
        maintenance.setTimeout(timeoutMs);
    // While the client runs no second maintenance command can start on top of it.
    const QList<QAction *> guarded{restoreDataAct, updateDatabaseAct, backupLogAct, restoreLogAct};
    // Filled only when clientStarted fires, in the same order as guarded, so index i of both lists
    // refers to the same action. If the client never starts, the list stays empty and the restore
    // loop changes nothing.
    QList<bool> wasEnabled;
    // The lambda captures locals by reference. That works only because the connection goes away
    // with the local DbMaintenance when this function returns.
    connect(&maintenance, &DbMaintenance::clientStarted, this, [&] {
        processRunning = true;
        for (QAction *a : guarded) {
            wasEnabled << a->isEnabled();
            a->setEnabled(false);
        }
    });
    connect(&maintenance, &DbMaintenance::clientFinished, this, &MainWindow::cmdFinished);

    QString error;
    const bool ok = job(maintenance, &error);

    // Puts each guarded action back to the state it had before the client started. An action that
    // was already disabled stays disabled.
    for (int i = 0; i < wasEnabled.size(); ++i)
        guarded.at(i)->setEnabled(wasEnabled.at(i));
    processRunning = false;
    setCursor(previousCursor);
    // The error is shown here once, so callers only update the status line and do not show it
    // again.
    if (!ok)
        MsgBox::warning(nullptr, QStringLiteral("错误"), error);
    return ok;
}

bool MainWindow::runSqlScript(const QString &fileName, const QString &database)
{
    return runClientJob([&](DbMaintenance &m, QString *error) { return m.runSqlScript(fileName, database, error); });
}

void MainWindow::restoreData()
{
    // The dialog starts in the folder of the last backup written or restored.
    const QString lastFolder = DbMaintenance::lastBackupFolder();
    // With no remembered folder, the dialog starts in the current directory.
    const QString fileName = FileDialog::getOpenFileName(this, QStringLiteral("打开备份数据文件："),
                                                       lastFolder.isEmpty() ? QStringLiteral(".") : lastFolder,
                                                       QStringLiteral("Varnek data (*.vkd);;text data (*.sql)"));
    if (fileName.isEmpty())
        return;
    const QCursor previousCursor = cursor();
    setCursor(Qt::WaitCursor);
    showStatusMessage(QStringLiteral(" 信息：正在恢复数据……"));

    const bool ok = runClientJob([&](DbMaintenance &m, QString *error) { return m.restoreBackup(fileName, error); });
    if (ok) {
        // The folder is remembered only after a successful restore, so a failed file does not
        // become the next starting folder.
        DbMaintenance::rememberBackupFolder(fileName);
        QString logError;
        // A failed log write does not undo the restore. The user is only told that the data was
        // restored without a log entry.
        if (!DbMaintenance::writeLog(QStringLiteral("恢复数据"), &logError))
            MsgBox::warning(nullptr, QStringLiteral("错误"), QStringLiteral("数据已恢复，但没能写入日志：") + logError);
        // The restored data may change what the combo boxes list. Rank 0 reloads the company list,
        // ranks 1 to 99 reload the site list, and any other rank reloads neither.
        if (userRank == 0)
            cbxCompUpdate();
        else if (userRank >= 1 && userRank <= 99)
            cbxSiteUpdate();
        showStatusMessage(QStringLiteral(" 信息：数据恢复完成！"), 3000);
    } else {
        showStatusMessage(QStringLiteral(" 信息：数据恢复失败！"), 3000);
    }
    QApplication::beep();
    setCursor(previousCursor);
}

void MainWindow::restoreLog()
{
    const QString fileName = FileDialog::getOpenFileName(this, QStringLiteral("打开备份日志文件:"), QStringLiteral("."),
                                                       QStringLiteral("日志数据 (*.log)"));
    if (fileName.isEmpty())
        return;
    // The success and failure messages that follow replace this status text.
    showStatusMessage(QStringLiteral(" 信息：正在恢复数据……"), 3000);
    if (!runClientJob([&](DbMaintenance &m, QString *error) { return m.restoreLog(fileName, error); })) {
        showStatusMessage(QStringLiteral(" 信息：日志恢复失败！"), 3000);
        return;
    }
    QString logError;
    if (!DbMaintenance::writeLog(QStringLiteral("恢复日志"), &logError))
        MsgBox::warning(nullptr, QStringLiteral("错误"), QStringLiteral("日志已恢复，但没能写入日志：") + logError);
    QApplication::beep();
    showStatusMessage(QStringLiteral(" 信息：日志恢复完成！"), 2000);
}

// The suggested file name is built from the working date.
void MainWindow::backupLog()
{
    const QString chosen = FileDialog::getSaveFileName(this, QStringLiteral("备份日志"),
                                                     DbMaintenance::defaultLogBackupName(workDate),
                                                     QStringLiteral("日志数据 (*.log)"));
    if (chosen.isEmpty())
        return;
    showStatusMessage(QStringLiteral("正在备份日志……"));
    // The name actually written is derived from the user's choice by logBackupFileName(), so it
    // can differ from what the dialog returned.
    const QString fileName = DbMaintenance::logBackupFileName(chosen);
    // Events are not processed and the wait is capped at BlockingWaitMs, which is 30 s, so the
    // window stays blocked for the whole backup but never for longer than that.
    const bool ok = runClientJob([&](DbMaintenance &m, QString *error) { return m.backupLog(fileName, error); },
                                 false, BlockingWaitMs);
    QApplication::beep();
    if (ok)
        showStatusMessage(QStringLiteral(" 信息：日志备份完成！"), 1000);
    else
        showStatusMessage(QStringLiteral(" 信息：日志备份失败！"), 3000);
}

// The upgrade runs through DbMaintenance::upgradeFromFile() directly rather than through
// runClientJob(). This member therefore repeats its busy and connection checks, and it neither
// disables the guarded actions nor sets processRunning while it runs.
void MainWindow::updateDatabase()
{
    if (processRunning) {
        MsgBox::warning(nullptr, QStringLiteral("错误"),
                        QStringLiteral("另一个数据库维护操作正在进行，请等它结束后再试。"));
        return;
    }
    if (!connectionOpen()) {
        MsgBox::warning(nullptr, QStringLiteral("错误"), NoConnection);
        return;
    }
    // Passing an empty directory leaves the starting folder to the file dialog.
    const QString fileName = FileDialog::getOpenFileName(this, QStringLiteral("打开升级包文件："), QString(),
                                                       QStringLiteral("text data (*.sql)"));
    if (fileName.isEmpty())
        return;
    // Statements that change tables commit on the server at once: say so before anything runs.
    const QMessageBox::StandardButton go = MsgBox::question(
        this, QStringLiteral("对话"),
        QStringLiteral("即将用升级包“%1”升级当前小区数据库。\n\n"
                       "升级包中修改表结构的语句（CREATE、ALTER、DROP 等）一经执行便无法撤销，"
                       "升级失败时也不能回滚，只有数据的修改会被撤回。请先备份数据。\n\n是否继续升级？")
            .arg(QFileInfo(fileName).fileName()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // No is the default button, so pressing Enter in the question box cancels the upgrade.
    if (go != QMessageBox::Yes)
        return;

    const QCursor previousCursor = cursor();
    setCursor(Qt::WaitCursor);
    showStatusMessage(QStringLiteral(" 信息：正在升级数据库……"), 3000);
    DbMaintenance maintenance;
    const DbMaintenance::UpgradeResult r = maintenance.upgradeFromFile(fileName);
    setCursor(previousCursor);
    if (!r.ok) {
        // When the outcome is unknown, r.error is shown as it is. Otherwise it gets the "upgrade
        // failed" prefix.
        MsgBox::warning(nullptr, QStringLiteral("错误"), r.outcomeUnknown ? r.error : QStringLiteral("升级失败。错误：") + r.error);
        return;
    }
    QApplication::beep();
    showStatusMessage(QStringLiteral(" 信息：数据库升级完成！"), 2000);
}

void MainWindow::manageServer()
{
    // The server tool lies beside the program and is started directly, without a shell. It is a
    // window of its own: the program waits only until it runs, not until it ends.
    const QFileInfo info(KelmorLauncher::programPath());
    // A missing or non-executable file gets its own message before any start is tried. That way a
    // start error always refers to an existing program.
    if (!info.isFile() || !info.isExecutable()) {
        MsgBox::warning(nullptr, QStringLiteral("错误"), QStringLiteral("找不到Kelmor文件！"));
        return;
    }
    QString error;
    if (!KelmorLauncher::start(&error))
        MsgBox::warning(nullptr, QStringLiteral("错误"), QStringLiteral("无法启动Kelmor：") + error);
}

// ---- Desktop settings ----

void MainWindow::readSettings()
{
    // Loads the background fields that applyBackground() uses later and restores each toolbar's
    // visibility. Qt::UniqueConnection in the loop below keeps a repeated call from connecting
    // saveToolBarsState() twice.
    IniSettings ini;
    const Desktop::Background b = Desktop::readBackground(ini);
    backgroundFileName = b.fileName;
    backgroundDisplay = b.display;
    backgroundFillTo = b.fillTo;
    const Desktop::ToolBars t = Desktop::readToolBars(ini);
    feeToolBar->setVisible(t.fee);
    viewToolBar->setVisible(t.view);
    dataToolBar->setVisible(t.data);
    // Only now: restoring the toolbars writes nothing.
    for (QToolBar *bar : {feeToolBar, viewToolBar, dataToolBar})
        connect(bar, &QToolBar::visibilityChanged, this, &MainWindow::saveToolBarsState, Qt::UniqueConnection);
}

// Called on every toolbar visibility change. It rewrites all three flags at once and writes the
// ini file out straight away.
void MainWindow::saveToolBarsState()
{
    IniSettings ini;
    Desktop::ToolBars t;
    // isVisibleTo(this) records whether the bar would show with the window. The stored state
    // therefore stays correct even while the main window itself is hidden.
    t.fee = feeToolBar->isVisibleTo(this);
    t.view = viewToolBar->isVisibleTo(this);
    t.data = dataToolBar->isVisibleTo(this);
    Desktop::writeToolBars(ini, t);
    QString error;
    if (!IniSettings::writeOut(ini, &error))
        MsgBox::warning(this, QStringLiteral("错误"), error);
}

void MainWindow::applyBackground()
{
    Desktop::Background b;
    b.fileName = backgroundFileName;
    b.display = backgroundDisplay;
    b.fillTo = backgroundFillTo;
    const Desktop::Look look = Desktop::backgroundLook(b);
    // Desktop::backgroundLook() decides between the Dense7Pattern brush and no brush. The look's
    // style sheet is then set on the whole main window.
    mdiArea->setBackground(look.pattern ? QBrush(Qt::Dense7Pattern) : QBrush(Qt::NoBrush));
    setStyleSheet(look.styleSheet);
}

void MainWindow::setBackground()
{
    // The screen gets this window as its parent so it can reach the background members it is a
    // friend of.
    auto *screen = new WgtSetBackground(this);
    mdiArea->addSubWindow(screen);
    screen->show();
}

void MainWindow::help()
{
    auto *screen = new QWidget;
    screen->setObjectName(QStringLiteral("helpWindow"));
    auto *layout = new QVBoxLayout(screen);
    auto *text = new QPlainTextEdit;
    text->setReadOnly(true);
    // The help text is read from readme.txt relative to the working directory.
    text->setPlainText(Desktop::helpText(QStringLiteral("./readme.txt")));
    layout->addWidget(text);
    QMdiSubWindow *sub = mdiArea->addSubWindow(screen);
    screen->setWindowTitle(QStringLiteral("帮助说明"));
    screen->show();
    // Runs after show() so the sub-window exists at its final size before it is stretched to fill
    // the whole MDI area.
    sub->resize(mdiArea->size());
}

void MainWindow::about()
{
    // The empty version and the placeholder company name stay when there is no connection or
    // either query fails.
    QString serverVersion;
    QString companyName = QStringLiteral("没有读取到物业公司");
    if (connectionOpen()) {
        QSqlQuery q;
        if (q.exec(QStringLiteral("SELECT VERSION()")) && q.next())
            serverVersion = q.value(0).toString();
        // The same query object is reused, and only the first row's name is taken.
        if (q.exec(QStringLiteral("SELECT `name` FROM %1").arg(sqlIdent(companyDb, QStringLiteral("name")))) && q.next())
            companyName = q.value(0).toString();
    }
    MsgBox::about(this, QStringLiteral("关于"),
                  Desktop::aboutText(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                                     QString::fromLatin1(qVersion()), serverVersion, companyName));
}

void MainWindow::aboutCurrentSite()
{
    // sender() is null when the slot is called directly, and the title then falls back to
    // aboutCurrentSiteAct's text. With the action's text, the title reads "text - code", where
    // code is Desktop::siteCode() of siteDb.
    auto *action = qobject_cast<QAction *>(sender());
    auto *screen = new WgtAboutSite(this);
    mdiArea->addSubWindow(screen);
    screen->setWindowTitle((action ? action->text() : aboutCurrentSiteAct->text()) + QStringLiteral(" - ")
                           + Desktop::siteCode(siteDb));
    screen->show();
}
