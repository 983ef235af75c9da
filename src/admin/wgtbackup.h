#pragma once
// Backup of the current company's data: the company database and chosen site databases (or, for
// a site-level login, the current site) dumped into one ".vkd" (compressed) or ".sql" file that
// the database restore reads back. The argument list, names and file handling are in
// backupplan.h.
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

class WgtBackup : public QWidget
{
    Q_OBJECT

public:
    WgtBackup(QComboBox *siteCombo, QWidget *parent);

    bool isDumpRunning() const { return dumpRunning; }

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void pbExitClicked();
    void pbBackupClicked();
    void cmdFinished(int exitCode);

private:
    QCheckBox *chbCompany = nullptr;
    QCheckBox *chbDatabase = nullptr;
    QCheckBox *chbLog = nullptr;
    QGroupBox *groupBox = nullptr;
    QPushButton *pbBackup = nullptr;
    QPushButton *pbExit = nullptr;
    bool dumpRunning = false;
};
