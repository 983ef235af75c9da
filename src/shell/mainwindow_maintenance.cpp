// Database maintenance and desktop settings of the main window: restore, log backup and
// restore, upgrade, the SQL client runner, the server tool, background, toolbars, help and
// about. Until these are built their menu entries stay disabled and the members do nothing.
#include "shell/mainwindow.h"

#include "shell/rights.h"

#include <QAction>

void MainWindow::initMaintenanceActions()
{
    for (QAction *a : {restoreDataAct, updateDatabaseAct, backupLogAct, restoreLogAct, manageServerAct,
                       setBackgroundAct, aboutAct, helpAct, aboutCurrentSiteAct})
        setScreenAvailable(a, false);
}

bool MainWindow::runSqlScript(const QString &, const QString &)
{
    return false;
}

void MainWindow::restoreData() {}
void MainWindow::updateDatabase() {}
void MainWindow::backupLog() {}
void MainWindow::restoreLog() {}
void MainWindow::manageServer() {}
void MainWindow::setBackground() {}
void MainWindow::about() {}
void MainWindow::aboutCurrentSite() {}
void MainWindow::help() {}
void MainWindow::saveToolBarsState() {}
void MainWindow::readSettings() {}
void MainWindow::applyBackground() {}
