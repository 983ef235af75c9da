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

signals:
    // The new password is stored (and the user has been told so).
    void passwordChanged();

protected:
    // Return or Enter in a field moves on to the next one. The screen runs as a window of its
    // own when the change is forced, where the main window's Enter-as-Tab does not reach.
    void keyPressEvent(QKeyEvent *event) override;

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
    // The user's password as this dialog last knew it: the old password that passed the check,
    // then each new one saved. The change checks that it is still the stored one.
    QString knownPassword;
};
