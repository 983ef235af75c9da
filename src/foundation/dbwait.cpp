#include "dbwait.h"

#include <QStringList>
#include <QThread>

namespace DbWait {

namespace {

// A window is shown once a wait has lasted this long (or a wait of the same scope was shown).
constexpr int showAfterMs = 1000;

struct ThreadState
{
    Waiter *waiter = nullptr;
    QStringList scopes;          // names of the open scopes, outermost first
    QElapsedTimer scopeClock;    // since the outermost scope began
    bool scopeShown = false;     // a wait of the open scopes was shown
    bool scopeStopped = false;   // the user stopped a wait of the open scopes
    bool stoppedSinceTaken = false;
    QString server;              // the server of the last statement waited for
};

ThreadState &state()
{
    thread_local ThreadState s;
    return s;
}

Info infoNow(const ThreadState &s, const QString &server, const QElapsedTimer &since)
{
    Info i;
    i.what = s.scopes.isEmpty() ? QString() : s.scopes.last();
    i.server = server.isEmpty() ? s.server : server;
    i.inScope = !s.scopes.isEmpty();
    i.elapsedMs = s.scopes.isEmpty() ? since.elapsed() : s.scopeClock.elapsed();
    i.shownBefore = s.scopeShown;
    return i;
}

bool throughWaiter(ThreadState &s, const std::function<bool()> &answered, const QString &server,
                   const QElapsedTimer &since)
{
    if (!server.isEmpty())
        s.server = server;
    // The user stopped this operation: its further waits end at once.
    if (s.scopeStopped) {
        s.stoppedSinceTaken = true;
        return false;
    }
    const bool ok = s.waiter->wait(answered, [&s, &server, &since]() { return infoNow(s, server, since); });
    const Info last = infoNow(s, server, since);
    if (!s.scopes.isEmpty() && (last.shownBefore || last.elapsedMs >= showAfterMs))
        s.scopeShown = true;
    if (!ok) {
        s.stoppedSinceTaken = true;
        if (!s.scopes.isEmpty())
            s.scopeStopped = true;
    }
    return ok;
}

} // namespace

Waiter *setWaiter(Waiter *waiter)
{
    Waiter *previous = state().waiter;
    state().waiter = waiter;
    return previous;
}

Waiter *waiter()
{
    return state().waiter;
}

bool wait(const std::function<bool(int timeoutMs)> &quietWait, const std::function<bool()> &answered,
          const QString &server, const QElapsedTimer &sent)
{
    if (quietWait(quietMs))
        return true;
    ThreadState &s = state();
    if (!s.waiter) {
        while (!quietWait(1000)) {
        }
        return true;
    }
    return throughWaiter(s, answered, server, sent);
}

bool pause(int ms)
{
    ThreadState &s = state();
    QElapsedTimer clock;
    clock.start();
    if (!s.waiter || ms <= quietMs) {
        QThread::msleep(ulong(qMax(0, ms)));
        return true;
    }
    return throughWaiter(s, [&clock, ms]() { return clock.elapsed() >= ms; }, QString(), clock);
}

Scope::Scope(const QString &what)
{
    ThreadState &s = state();
    if (s.scopes.isEmpty()) {
        s.scopeClock.start();
        s.scopeShown = false;
        s.scopeStopped = false;
    }
    s.scopes << what;
}

Scope::~Scope()
{
    ThreadState &s = state();
    if (!s.scopes.isEmpty())
        s.scopes.removeLast();
    if (s.scopes.isEmpty()) {
        if (s.scopeShown && s.waiter)
            s.waiter->scopesEnded();
        s.scopeShown = false;
        s.scopeStopped = false;
    }
}

bool stopped()
{
    return state().scopeStopped;
}

bool takeStopped()
{
    ThreadState &s = state();
    const bool was = s.stoppedSinceTaken;
    s.stoppedSinceTaken = false;
    return was;
}

QString stoppedText()
{
    return QStringLiteral("已停止等待数据库服务器的答复，与它的连接已经断开。");
}

} // namespace DbWait
