#pragma once
// The logged-in user changes its own password: the old password is checked first, then the
// new one is typed twice. The database superuser changes the password of its server account;
// every other user the stored hash of its row, with a log row. The rules and statements live
// in passwordchange.h.
#include <QWidget>

class QLineEdit;
class QPushButton;

class WgtUserChangePWD : public QWidget
{
    Q_OBJECT
public:
    explicit WgtUserChangePWD(QWidget *parent);

private slots:
    void oldPasswordChecked();
    void pbYesSetEnable();
    void pbYesClicked();
    void pbExitClicked();

private:
    void setupUi();
    void showStatus(const QString &text, int ms);

    QLineEdit *lineOldPWD = nullptr;
    QLineEdit *lineNewPWD = nullptr;
    QLineEdit *lineConfirmPWD = nullptr;
    QPushButton *pbYes = nullptr;
    QPushButton *pbExit = nullptr;
};
