#pragma once
// Clean-up of the current site's data: everything, the settled history up to a date, or the log
// up to a date. Every clean-up takes two clicks (删除 arms, 确认 runs) and is all or nothing.
// The statements are in cleardataplan.h.
#include <QWidget>

class QDateEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class WgtClearData : public QWidget
{
    Q_OBJECT

public:
    explicit WgtClearData(QWidget *parent);

private slots:
    void pbExitClicked();
    void pbDeleClicked();
    void pbYesClicked();

private:
    QRadioButton *radAll = nullptr;
    QRadioButton *radPart = nullptr;
    QRadioButton *radLog = nullptr;
    QDateEdit *dateEditPart = nullptr;
    QDateEdit *dateEditLog = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *pbDele = nullptr;
    QPushButton *pbYes = nullptr;
    QPushButton *pbExit = nullptr;
};
