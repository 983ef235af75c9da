#pragma once
// The small suspension form the charging centre shows when no other suspension screen is
// installed (WgtMoneyCenter::pauseFormFactory()): the property's current state, a date, and
// suspend or resume. Each change is saved with its log row in one transaction and announced by
// signalPauseChange().
#include <QWidget>

class QDateEdit;
class QLabel;
class QPushButton;

class FrmPauseForm : public QWidget
{
    Q_OBJECT

public:
    FrmPauseForm(const QString &realtyCode, QWidget *parent);

    QLabel *labState = nullptr;
    QDateEdit *dateEdit = nullptr;
    QPushButton *pbPause = nullptr;
    QPushButton *pbResume = nullptr;

signals:
    void signalPauseChange();

private slots:
    void pbPauseClicked();
    void pbResumeClicked();

private:
    void readState();
    bool m_suspended = false;
    QString m_code;
};
