#include "waitwindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class GuiWaiter : public QObject, public DbWait::Waiter
{
public:
    bool wait(const std::function<bool()> &answered, const std::function<DbWait::Info()> &info) override
    {
        ++m_inWait;
        // Wakes the loop below at least this often (the worker wakes it as well when the answer
        // is there).
        QTimer tick;
        tick.start(50);
        bool stopped = false;
        for (bool first = true;; first = false) {
            // An answer that is there already: the events that came meanwhile are handled once.
            const bool done = answered();
            if (done && !first)
                break;
            const DbWait::Info now = info();
            if (!m_window && (now.shownBefore || now.elapsedMs >= DbWait::showAfterMs)) {
                m_window = new WaitWindow;
                m_window->showWait(now);
                m_window->show();
                qApp->installEventFilter(this);
            }
            if (m_window) {
                m_window->showWait(now);
                if (!m_window->stopRequested() && WaitWindow::responder() && WaitWindow::responder()(m_window, now))
                    m_window->pbStop->click();
                // A stop pressed while an answer was there already ends the operation's next wait.
                if (!done && m_window->stopRequested()) {
                    stopped = true;
                    break;
                }
            }
            // Until the window is up, no input: a click would start another action in the middle
            // of this one. Once it is up, it is modal.
            QEventLoop::ProcessEventsFlags flags = done ? QEventLoop::AllEvents : QEventLoop::WaitForMoreEvents;
            if (!m_window)
                flags |= QEventLoop::ExcludeUserInputEvents;
            QCoreApplication::processEvents(flags);
            if (done)
                break;
        }
        --m_inWait;
        const DbWait::Info last = info();
        // Kept for the next wait of the operation; else gone with the wait.
        if (stopped || !last.inScope)
            closeWindow();
        return !stopped;
    }

    void scopesEnded() override { closeWindow(); }

protected:
    // Between two waits of an operation the window kept up for it goes as soon as the operation
    // shows a window of its own (a message, a question): the next wait shows it again.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_inWait && m_window) {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && w->isWindow() && w != m_window && !m_window->isAncestorOf(w))
                closeWindow();
        }
        return false;
    }

private:
    void closeWindow()
    {
        if (qApp)
            qApp->removeEventFilter(this);
        delete m_window.data();
        m_window = nullptr;
    }

    QPointer<WaitWindow> m_window;
    int m_inWait = 0;   // waits under way (one, unless an event handled in one waits as well)
};

GuiWaiter *guiWaiter = nullptr;

} // namespace

WaitWindow::WaitWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WaitWindow"));
    setWindowTitle(QStringLiteral("等待数据库服务器"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    labWhat = new QLabel;
    labWhat->setObjectName(QStringLiteral("labWhat"));
    labWhat->setTextFormat(Qt::PlainText);
    labWhat->setWordWrap(true);
    labTime = new QLabel;
    labTime->setObjectName(QStringLiteral("labTime"));
    auto *note = new QLabel(serverNote());
    note->setObjectName(QStringLiteral("labNote"));
    note->setWordWrap(true);
    pbStop = new QPushButton(QStringLiteral("停止等待"));
    pbStop->setObjectName(QStringLiteral("pbStop"));
    pbStop->setAutoDefault(false);
    connect(pbStop, &QPushButton::clicked, this, [this]() {
        m_stop = true;
        pbStop->setEnabled(false);
    });
    layout->addWidget(labWhat);
    layout->addWidget(labTime);
    layout->addWidget(note);
    layout->addWidget(pbStop, 0, Qt::AlignRight);
    setMinimumWidth(420);
}

QString WaitWindow::serverNote()
{
    return QStringLiteral("服务器停住了或者网络断了时，可以停止等待：与服务器的连接将断开，"
                          "下一次操作时程序重新连接；正在进行的操作没有完成，它的结果以随后的提示为准。");
}

QString WaitWindow::whatText(const DbWait::Info &info)
{
    const QString what = info.what.isEmpty() ? QStringLiteral("数据库操作") : info.what;
    // The desk's own file (held by another program, or a disk slow to sync) is no server.
    if (!info.file.isEmpty())
        return QStringLiteral("正在等待本收费台的文件（%1）：%2。").arg(QDir::toNativeSeparators(info.file), what);
    const QString server = info.server.isEmpty() ? QString() : QStringLiteral("（%1）").arg(info.server);
    return QStringLiteral("正在等待数据库服务器%1答复：%2。").arg(server, what);
}

QString WaitWindow::operationName(const QString &action, const QWidget *screen)
{
    // The screen's own title, or that of the window it lies in (a frame of a screen, a screen in
    // a sub-window); never the program's main window.
    for (const QWidget *w = screen; w; w = w->parentWidget()) {
        if (w->isWindow() && w != screen)
            break;
        if (!w->windowTitle().isEmpty())
            return QStringLiteral("%1“%2”").arg(action, w->windowTitle());
    }
    return action;
}

void WaitWindow::showWait(const DbWait::Info &info)
{
    // A wait for the desk's own file is no wait for the server, and stopping it gives no
    // connection up.
    const bool file = !info.file.isEmpty();
    setWindowTitle(file ? QStringLiteral("等待本收费台的文件") : QStringLiteral("等待数据库服务器"));
    if (auto *note = findChild<QLabel *>(QStringLiteral("labNote")))
        note->setText(file ? QStringLiteral("另一个程序正占用这个文件，或者磁盘写入很慢。可以停止等待：正在进行的操作没有完成，"
                                            "它的结果以随后的提示为准。")
                           : serverNote());
    labWhat->setText(whatText(info));
    labTime->setText(QStringLiteral("已等待 %1 秒。").arg(info.elapsedMs / 1000));
}

void WaitWindow::closeEvent(QCloseEvent *event)
{
    // Only 停止等待 ends a wait early.
    event->ignore();
}

void WaitWindow::reject() {}

void WaitWindow::install()
{
    if (!guiWaiter)
        guiWaiter = new GuiWaiter;
    DbWait::setWaiter(guiWaiter);
}

void WaitWindow::uninstall()
{
    if (DbWait::waiter() == guiWaiter)
        DbWait::setWaiter(nullptr);
}

WaitWindow::Responder &WaitWindow::responder()
{
    static Responder r;
    return r;
}
