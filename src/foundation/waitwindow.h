#pragma once
// The GUI thread's way of waiting for the database server (dbwait.h): while an answer is
// awaited the thread goes on handling events (repaints, timers; no input until the window is
// up), and once the operation has lasted a second a window comes up over the program that says
// what is awaited, from which server, for how long, and offers "停止等待". The window is modal:
// the user can do nothing else meanwhile but stop waiting. Inside a DbWait::Scope it stays up
// from one wait of the operation to the next.
#include <QDialog>
#include <functional>

#include "connection/dbwait.h"

class QLabel;
class QPushButton;

class WaitWindow : public QDialog
{
    Q_OBJECT
public:
    explicit WaitWindow(QWidget *parent = nullptr);

    // Shows what the wait stands at.
    void showWait(const DbWait::Info &info);
    // Whether 停止等待 was pressed.
    bool stopRequested() const { return m_stop; }

    QLabel *labWhat = nullptr;
    QLabel *labTime = nullptr;
    QPushButton *pbStop = nullptr;

    // Installs the waiter of the calling thread (the GUI thread), or takes it away.
    static void install();
    static void uninstall();

    // The text of the window for a wait (what and from which server).
    // What the window says below, while it waits for a server.
    static QString serverNote();
    static QString whatText(const DbWait::Info &info);
    // What an operation of a screen is called for the waiting user: the action followed by the
    // screen's title in quotes ("查询“现金流水账”"), or the action alone when the screen has none.
    static QString operationName(const QString &action, const QWidget *screen);

    // Test seam: called about every 50 ms with the window while one is up; true stops the wait
    // as 停止等待 does. Empty: the user decides.
    using Responder = std::function<bool(WaitWindow *window, const DbWait::Info &info)>;
    static Responder &responder();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool m_stop = false;
};
