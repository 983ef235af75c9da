#pragma once
// Driving the main window from tests: closing the login sub-window it opens with, filling the
// login, and opening a screen through its menu action.
#include <QString>

class MainWindow;
class QMdiSubWindow;
class QWidget;

namespace MainWindowTest {

// Closes the login, the first sub-window, and waits until it is gone (a failed wait fails the
// calling test).
void closeLogin(MainWindow &w);

// Fills the login's server, company, site and user boxes (made editable) and its password;
// does not press 登录(&L). A missing box fails the calling test.
void fillLogin(QWidget *login, const QString &host, const QString &company, const QString &site,
               const QString &user, const QString &password);

// Triggers a main-window action as its menu entry does (enabled first) and returns the
// sub-window it opened; null when the action is missing or did not open exactly one.
QMdiSubWindow *openFromMenu(MainWindow &w, const QString &text);

} // namespace MainWindowTest
