#pragma once
// A desktop of the test's own, for the tests that press keys as a user does: an X server
// (Xvfb) with a window manager (openbox), keys and text sent with xdotool through the X server
// (XTEST), as a keyboard sends them, and screenshots of the whole screen. A test program
// starts it before it creates its QApplication, which then runs on that display with the xcb
// platform. A missing program is an error of the test, never a reason to skip it:
// scripts/install-deps installs them all.
//
//   XDesktop desktop;
//   const bool up = desktop.start(&error);   // before the QApplication
//   QApplication app(argc, argv);            // on the new display when up
//
// A program the test starts on its desktop (the test program again, as a second desk) inherits
// the display and presses its own keys through an XDesktop it does not start.
#include <QString>
#include <QStringList>

class QPoint;
class QWidget;

class XDesktop
{
public:
    XDesktop() = default;
    ~XDesktop();
    XDesktop(const XDesktop &) = delete;
    XDesktop &operator=(const XDesktop &) = delete;

    // Starts Xvfb on a free display and openbox on it, waits until the window manager runs,
    // and points DISPLAY and QT_QPA_PLATFORM (xcb) at it. False with *error otherwise (the
    // environment is then left as it was).
    bool start(QString *error);
    bool isRunning() const { return m_display >= 0; }
    QString display() const { return QStringLiteral(":%1").arg(m_display); }

    // Presses keys as `xdotool key` names them ("ctrl+F4", "Return", "ctrl+Tab") on the window
    // that has the keyboard focus, and waits until they are sent.
    bool key(const QString &keys, QString *error = nullptr) const;
    // Types a text (ASCII) into the window that has the keyboard focus.
    bool type(const QString &text, QString *error = nullptr) const;
    // Clicks the left mouse button at a point of the widget, as the mouse does, and waits until
    // the click is sent.
    bool click(const QWidget *widget, const QPoint &at, QString *error = nullptr) const;
    // Makes the window the active one, through the window manager, and waits until it is.
    bool activate(const QWidget *window, QString *error = nullptr) const;
    // The whole screen as the X server shows it once the program has painted, saved as a PNG
    // under build/screenshots/ (the name without its extension); returns the file's path, empty
    // on failure.
    static QString screenshot(const QString &name);

private:
    bool xdotool(const QStringList &arguments, QString *error) const;

    int m_display = -1;
    long m_server = -1;   // process ids
    long m_manager = -1;
};
