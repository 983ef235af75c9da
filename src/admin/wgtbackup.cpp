/*
 * Builds a backup choice from three option boxes and one check box per site copied from the given
 * combo box, checks it with BackupPlan, asks for a target file and runs the dump in this slot
 * while events keep being processed. The dumpRunning flag is set only around writeBackup. While it
 * is set, a second click is ignored and closing the window is refused. A QPointer detects whether
 * the widget was destroyed during that event processing, so no member is touched afterwards if it
 * was.
 */
#include "admin/wgtbackup.h"

#include "admin/backupplan.h"
#include "foundation/dbmaintenance.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/filedialog.h"
#include "foundation/msgbox.h"
#include "foundation/ranks.h"
#include "foundation/statusline.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

WgtBackup::WgtBackup(QComboBox *siteCombo, QWidget *parent)
    : QWidget(parent)
{
    chbCompany = new QCheckBox(QStringLiteral("包含物业公司信息数据"), this);
    chbDatabase = new QCheckBox(QStringLiteral("包含数据库信息（若包含，不会恢复到其它数据库中）"), this);
    chbDatabase->setChecked(true);
    chbLog = new QCheckBox(QStringLiteral("备份文件中包含当前小区日志（多小区时意义不大）"), this);
    chbLog->setChecked(true);

    groupBox = new QGroupBox(QStringLiteral("小区选择"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *siteLayout = new QVBoxLayout(groupBox);
    if (siteCombo) {
        for (int i = 0; i < siteCombo->count(); ++i) {
            auto *box = new QCheckBox(siteCombo->itemText(i), groupBox);
            // The box's object name carries the site database from the combo's UserRole data;
            // pbBackupClicked reads it back as the site to include.
            box->setObjectName(siteCombo->itemData(i, Qt::UserRole).toString());
            siteLayout->addWidget(box);
        }
    }

    pbBackup = new QPushButton(QStringLiteral("备份(&Y)"), this);
    pbBackup->setAutoDefault(true);
    pbExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    pbExit->setAutoDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chbCompany);
    layout->addWidget(chbDatabase);
    layout->addWidget(chbLog);
    layout->addWidget(groupBox);
    layout->addSpacing(10);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pbBackup);
    buttons->addWidget(pbExit);
    layout->addLayout(buttons);

    // Company-level logins always back up the database statements and the logs; they choose
    // only the company database and the sites.
    if (!isSiteRank(userRank)) {
        chbDatabase->setEnabled(false);
        chbLog->setEnabled(false);
    }
    dumpRunning = false;
    connect(pbBackup, &QPushButton::clicked, this, &WgtBackup::pbBackupClicked);
    connect(pbExit, &QPushButton::clicked, this, &WgtBackup::pbExitClicked);
}

void WgtBackup::closeEvent(QCloseEvent *event)
{
    // The dump's wait runs inside this window's slot: the window must outlive it.
    if (dumpRunning) {
        showStatusMessage(QStringLiteral("正在备份数据，请等备份结束后再关闭。"), 3000);
        // Ignoring the event keeps the window open, and the status line says why.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void WgtBackup::pbExitClicked()
{
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}

void WgtBackup::cmdFinished(int)
{
    dumpRunning = false;
}

void WgtBackup::pbBackupClicked()
{
    // Events are processed during a dump, so a queued second click could re-enter here; it returns
    // at once.
    if (dumpRunning)
        return;
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    // The cursor is restored on every later exit: a rejected choice, a cancelled file dialog and
    // the end of the dump.
    const QCursor previousCursor = cursor();
    setCursor(Qt::WaitCursor);

    BackupChoice choice;
    choice.companyDb = companyDb;
    choice.siteDb = siteDb;
    choice.userRank = userRank;
    choice.includeCompany = chbCompany->isChecked();
    choice.includeDatabase = chbDatabase->isChecked();
    choice.includeLog = chbLog->isChecked();
    // Only direct children are taken, so just the per-site boxes inside the group box count; the
    // three option boxes are children of this widget.
    for (QCheckBox *box : groupBox->findChildren<QCheckBox *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (box->isChecked())
            choice.checkedSites << box->objectName();
    }

    // An empty string means the choice is acceptable; otherwise the message is shown and nothing
    // is written.
    const QString problem = BackupPlan::checkChoice(choice);
    if (!problem.isEmpty()) {
        setCursor(previousCursor);
        MsgBox::warning(this, QStringLiteral("提示"), problem);
        return;
    }
    const QString proposed = BackupPlan::defaultFileName(BackupPlan::defaultFolder(), choice, workDate);
    const QString chosen = FileDialog::getSaveFileName(this, QStringLiteral("备份业务数据"), proposed,
                                                       QStringLiteral("Varnek data (*.vkd);;text data (*.sql)"));
    // An empty name means the dialog was cancelled, and the backup is abandoned quietly.
    if (chosen.isEmpty()) {
        setCursor(previousCursor);
        return;
    }

    // A timeout of 0 keeps the message until the next status message replaces it.
    showStatusMessage(QStringLiteral("正在备份数据……"), 0);
    const QString fileName = BackupPlan::finalFileName(chosen);
    // The server's GTID mode and the MySQL version are read just before building the dump
    // arguments.
    choice.gtidMode = BackupPlan::serverGtidMode();
    choice.mysqlVersion = mysqlVersion;

    BackupPlan::RunOptions options;
    options.processEvents = true;
    QString error;
    // The flag and the disabled button are set before the call because processEvents lets the user
    // act on the window while the dump runs.
    dumpRunning = true;
    pbBackup->setEnabled(false);
    QPointer<WgtBackup> alive(this);
    const bool ok = BackupPlan::writeBackup(fileName, BackupPlan::defaultLogin(),
                                            BackupPlan::dumpArguments(choice), options, &error);
    // The folder is remembered before the alive check, so a successful dump records it even if
    // this window was destroyed meanwhile.
    if (ok)
        DbMaintenance::rememberBackupFolder(fileName);
    // If the widget was deleted during the dump, nothing of it may be touched.
    if (!alive)
        return;
    // Clears dumpRunning, so closing and a new backup are allowed again.
    cmdFinished(0);
    pbBackup->setEnabled(true);
    setCursor(previousCursor);

    if (!ok) {
        showStatusMessage(QStringLiteral("数据备份失败！"), 3000);
        MsgBox::critical(this, QStringLiteral("错误"), error);
        return;
    }
    QApplication::beep();
    showStatusMessage(QStringLiteral(" 信息：数据备份完成！"), 1000);
}
