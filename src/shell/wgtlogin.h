#pragma once
// The login: the first sub-window of the main window. It opens the program's one database
// connection, either as the database superuser or through the company's account (then checks
// the user against the company's `user` table), fills the login fields of the application
// state, writes the login log rows and closes its sub-window. The main window's after-login
// step runs when it is destroyed and reads the outcome from the connection.
#include <QSqlDatabase>
#include <QWidget>

class QAction;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QPushButton;

class WgtLogin : public QWidget
{
    Q_OBJECT
public:
    explicit WgtLogin(QWidget *parent = nullptr);

    int triesLeft() const { return m_triesLeft; }

signals:
    // 退出 was pressed: the user wants to leave the program, not to go on without a login.
    void quitRequested();

protected:
    // Return or Enter in the password field logs in at once (the main window would otherwise
    // take the key as Tab and move to 登录 first).
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void pbExitClicked();
    void pbLoginClicked();
    void editableActClicked();
    void rememberActClicked();
    void forgetActClicked();
    void slotCustomContext();

private:
    void loadLoginHistory();
    // A failed try: closes the connection again and ends the dialog when no try is left.
    void tryFailed();
    void finish();
    QComboBox *menuCombo() const;

    QSqlDatabase db;
    int m_triesLeft = 5;
    QComboBox *cbxHost = nullptr;
    QComboBox *cbxComp = nullptr;
    QComboBox *cbxSite = nullptr;
    QComboBox *cbxUser = nullptr;
    QLineEdit *linePassword = nullptr;
    QPushButton *pbLogin = nullptr;
    QPushButton *pbExit = nullptr;
    QAction *editableAct = nullptr;
    QAction *separatorAct = nullptr;
    QAction *rememberAct = nullptr;
    QAction *forgetAct = nullptr;
    QMenu *contentMenu = nullptr;
    QComboBox *contextCombo = nullptr;   // the combo box the context menu was opened on
};
