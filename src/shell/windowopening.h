#pragma once
// Opening a window from its menu entry, a shortcut, a tool button or another window is one user
// action: an operation of its own for the waiting user ("打开“收费中心”"), in which a session
// lost since the last action is replaced before the window reads anything, and after which the
// window either has read everything it is built from or does not open. A window that met a lost
// session (or the user's 停止等待) while it read would stand half-read: a charging centre
// without its property tree or its business types, a reading screen without its meters.
//
// The opening says what it met in one box: that the window did not open, and why. What the
// program would otherwise tell about the session meanwhile (a renewal that the window's own
// reading made or could not make, a look-up that the opening's box set off as it took the
// focus) goes into that box or, when the window opened, is told once after it.
//
//     WindowOpening opening(mainWindow, title);
//     if (!opening.ready())
//         return;                        // the box said why; nothing was built
//     QWidget *screen = build();         // reads what the window is built from
//     if (!opening.readWhole()) {        // the box said why
//         delete screen;
//         return;
//     }
#include "connection/dbsession.h"
#include "connection/dbwait.h"

#include <QList>
#include <QString>

class MainWindow;

class WindowOpening
{
public:
    WindowOpening(MainWindow *main, const QString &title);
    ~WindowOpening();
    WindowOpening(const WindowOpening &) = delete;
    WindowOpening &operator=(const WindowOpening &) = delete;

    // Replaces a session lost since the last action (the user is told, as at every renewal);
    // under a login, a connection found closed is opened again with the same login first.
    // False when no session could be opened: one box says that the window did not open and why.
    bool ready();
    // Whether everything read since ready() was read whole: no statement met a lost session, the
    // user did not stop waiting, and the session still stands. False: one box says that the
    // window did not open and why.
    bool readWhole() const;

private:
    const DbWait::Scope m_waiting;
    MainWindow *m_main;
    QString m_title;
    int m_lostBefore = 0;
    DbSession::Notifier m_previous;
    // What the session's notifier was told while the opening was under way, not told yet.
    mutable QList<DbSession::Check> m_held;
    // A box of this opening said that no session could be opened.
    mutable bool m_toldLost = false;
};
