#include "waitwindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class GuiWaiter : public DbWait::Waiter
{
public:
    bool wait(const std::function<bool()> &answered, const std::function<DbWait::Info()> &info) override
    {
        // Wakes the loop below at least this often (the worker wakes it as well when the answer
        // is there).
        QTimer tick;
        tick.start(50);
        bool stopped = false;
        while (!answered()) {
            const DbWait::Info now = info();
            if (!m_window && (now.shownBefore || now.elapsedMs >= 1000)) {
                m_window = new WaitWindow;
                m_window->showWait(now);
                m_window->show();
            }
            if (m_window) {
                m_window->showWait(now);
                if (m_window->stopRequested() || (WaitWindow::responder() && WaitWindow::responder()(m_window, now))) {
                    stopped = true;
                    break;
                }
            }
            // Until the window is up, no input: a click would start another action in the middle
            // of this one. Once it is up, it is modal.
            QEventLoop::ProcessEventsFlags flags = QEventLoop::WaitForMoreEvents;
            if (!m_window)
                flags |= QEventLoop::ExcludeUserInputEvents;
            QCoreApplication::processEvents(flags);
        }
        const DbWait::Info last = info();
        // Kept for the next statement of the scope; else gone with the wait.
        if (stopped || !last.inScope)
            closeWindow();
        return !stopped;
    }

    void scopesEnded() override { closeWindow(); }

private:
    void closeWindow()
    {
        delete m_window.data();
        m_window = nullptr;
    }

    QPointer<WaitWindow> m_window;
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
    auto *note = new QLabel(QStringLiteral("服务器停住了或者网络断了时，可以停止等待：与服务器的连接将断开，"
                                           "下一次操作时程序重新连接；正在进行的操作没有完成，它的结果以随后的提示为准。"));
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

QString WaitWindow::whatText(const DbWait::Info &info)
{
    const QString server = info.server.isEmpty() ? QString() : QStringLiteral("（%1）").arg(info.server);
    const QString what = info.what.isEmpty() ? QStringLiteral("数据库操作") : info.what;
    return QStringLiteral("正在等待数据库服务器%1答复：%2。").arg(server, what);
}

void WaitWindow::showWait(const DbWait::Info &info)
{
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
