#include "xdesktop.h"

#include "testpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Starts a program (searched on PATH) with the current environment and its output sent to
// /dev/null; -1 on failure. It inherits the descriptors that are not close-on-exec.
pid_t spawn(const QStringList &arguments)
{
    std::vector<QByteArray> bytes;
    for (const QString &a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs a program to its end; its exit code, or -1 when it could not run or took longer than
// timeoutMs (it is killed then).
int run(const QStringList &arguments, int timeoutMs = 10000)
{
    const pid_t pid = spawn(arguments);
    if (pid < 0)
        return -1;
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (clock.elapsed() > timeoutMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        QThread::msleep(10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(long pid)
{
    if (pid <= 0)
        return;
    kill(pid_t(pid), SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(pid_t(pid), &status, WNOHANG) == 0; ++i)
        QThread::msleep(10);
    if (waitpid(pid_t(pid), &status, WNOHANG) == 0) {
        kill(pid_t(pid), SIGKILL);
        waitpid(pid_t(pid), &status, 0);
    }
}

} // namespace

XDesktop::~XDesktop()
{
    stop(m_manager);
    stop(m_server);
}

bool XDesktop::start(QString *error)
{
    for (const char *program : {"Xvfb", "openbox", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            *error = QStringLiteral("%1 is not installed (scripts/install-deps installs it)").arg(QLatin1String(program));
            return false;
        }
    }
    // Xvfb picks a free display itself and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0) {
        *error = QStringLiteral("no pipe for Xvfb");
        return false;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);   // only the writing end goes to Xvfb
    const pid_t server = spawn({QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QString::number(fds[1]),
                                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    close(fds[1]);
    if (server < 0) {
        close(fds[0]);
        *error = QStringLiteral("Xvfb did not start");
        return false;
    }
    m_server = server;
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    while (!number.endsWith('\n') && poll(&p, 1, 15000) > 0) {
        char c = 0;
        if (read(fds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    close(fds[0]);
    bool ok = false;
    const int display = number.trimmed().toInt(&ok);
    if (!ok) {
        *error = QStringLiteral("Xvfb did not tell its display");
        stop(m_server);
        m_server = -1;
        return false;
    }

    const QByteArray oldDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":" + QByteArray::number(display));
    const pid_t manager = spawn({QStringLiteral("openbox"), QStringLiteral("--sm-disable")});
    // The window manager runs once it answers for the desktops it manages.
    bool managed = false;
    for (int i = 0; manager >= 0 && i < 150 && !managed; ++i) {
        managed = run({QStringLiteral("xdotool"), QStringLiteral("get_num_desktops")}) == 0;
        if (!managed)
            QThread::msleep(100);
    }
    if (!managed) {
        *error = QStringLiteral("openbox did not start on display :%1").arg(display);
        stop(manager);
        stop(m_server);
        m_server = -1;
        if (oldDisplay.isNull())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", oldDisplay);
        return false;
    }
    m_manager = manager;
    m_display = display;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

bool XDesktop::xdotool(const QStringList &arguments, QString *error) const
{
    const int code = run(QStringList{QStringLiteral("xdotool")} + arguments);
    if (code == 0)
        return true;
    if (error)
        *error = QStringLiteral("xdotool %1 failed (%2)").arg(arguments.join(QLatin1Char(' '))).arg(code);
    return false;
}

bool XDesktop::key(const QString &keys, QString *error) const
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), keys}, error);
}

bool XDesktop::type(const QString &text, QString *error) const
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}, error);
}

bool XDesktop::click(const QWidget *widget, const QPoint &at, QString *error) const
{
    const QPoint inWindow = widget->mapTo(widget->window(), at);
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(widget->window()->winId()),
                    QString::number(inWindow.x()), QString::number(inWindow.y()), QStringLiteral("click"), QStringLiteral("1")},
                   error);
}

bool XDesktop::activate(const QWidget *window, QString *error) const
{
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                    QString::number(window->window()->winId())},
                   error);
}

QString XDesktop::screenshot(const QString &name)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QString();
    // What the program has still to paint reaches the X server first.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    const QString dir = QStringLiteral(VARNEK_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return screen->grabWindow(0).save(path) ? path : QString();
}
