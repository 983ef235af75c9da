#include "connection/dbwait.h"

#include <QAbstractEventDispatcher>
#include <QStringList>
#include <QThread>

namespace DbWait {

namespace {

struct ScopeName
{
    QString what;
    bool unlessEnclosed = false;
};

struct ThreadState
{
    Waiter *waiter = nullptr;
    QList<ScopeName> scopes;     // the open scopes, outermost first
    QElapsedTimer scopeClock;    // since the outermost scope began
    QElapsedTimer handled;       // since the thread last handled events (its event loop or the waiter)
    bool hooked = false;         // the thread's event loop restarts handled
    bool scopeShown = false;     // a wait of the open scopes was shown
    bool scopeStopped = false;   // the user stopped a wait of the open scopes
    bool stoppedInEvent = false; // a wait outside any scope was stopped since the loop last woke
    bool stoppedSinceTaken = false;
    int handling = 0;            // the waiter is handling events (nested waits count)
    QString server;              // the server of the last statement waited for
};

ThreadState &state()
{
    thread_local ThreadState s;
    return s;
}

// The innermost name given; a name given only for an operation nobody else names counts last.
QString nameOf(const ThreadState &s)
{
    for (int i = s.scopes.size() - 1; i >= 0; --i)
        if (!s.scopes.at(i).unlessEnclosed && !s.scopes.at(i).what.isEmpty())
            return s.scopes.at(i).what;
    for (int i = s.scopes.size() - 1; i >= 0; --i)
        if (!s.scopes.at(i).what.isEmpty())
            return s.scopes.at(i).what;
    return QString();
}

Info infoNow(const ThreadState &s, const QString &server, const QElapsedTimer &since)
{
    Info i;
    i.what = nameOf(s);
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
    ++s.handling;
    const bool ok = s.waiter->wait(answered, [&s, &server, &since]() { return infoNow(s, server, since); });
    --s.handling;
    const Info last = infoNow(s, server, since);
    s.handled.start();
    if (!s.scopes.isEmpty() && (last.shownBefore || last.elapsedMs >= showAfterMs))
        s.scopeShown = true;
    if (!ok) {
        s.stoppedSinceTaken = true;
        if (!s.scopes.isEmpty())
            s.scopeStopped = true;
        else
            s.stoppedInEvent = true;
    }
    return ok;
}

} // namespace

Waiter *setWaiter(Waiter *waiter)
{
    ThreadState &s = state();
    Waiter *previous = s.waiter;
    s.waiter = waiter;
    // What the thread's event loop handles counts as well: an operation that a click starts is
    // due for the waiter a quarter second after the loop last woke up, not after it began.
    QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance();
    if (waiter && loop && !s.hooked) {
        s.hooked = true;
        QObject::connect(loop, &QAbstractEventDispatcher::awake, loop, []() {
            ThreadState &t = state();
            t.handled.start();
            // The loop takes the next event: a new action, unless a waiter handles events meanwhile.
            if (t.handling == 0)
                t.stoppedInEvent = false;
        });
    }
    return previous;
}

Waiter *waiter()
{
    return state().waiter;
}

bool wait(const std::function<bool(int timeoutMs)> &quietWait, const std::function<bool()> &answered,
          const QString &server, const QElapsedTimer &sent)
{
    ThreadState &s = state();
    if (!s.waiter) {
        while (!quietWait(1000)) {
        }
        return true;
    }
    if (s.scopes.isEmpty()) {
        if (quietWait(quietMs))
            return true;
        return throughWaiter(s, answered, server, sent);
    }
    // Inside an operation: quietly only as long as the operation leaves time before the waiter is
    // due (quietMs after the thread last handled events, and the moment its window is due).
    const auto due = [&s]() {
        qint64 left = s.handled.isValid() ? quietMs - s.handled.elapsed() : 0;
        if (!s.scopeShown)
            left = qMin(left, showAfterMs - s.scopeClock.elapsed());
        return left;
    };
    const qint64 left = due();
    if (left > 0 && quietWait(int(left)) && due() > 0)
        return true;
    return throughWaiter(s, answered, server, sent);
}

bool pause(int ms)
{
    ThreadState &s = state();
    if (!s.waiter || s.scopes.isEmpty()) {
        QThread::msleep(ulong(qMax(0, ms)));
        return true;
    }
    if (s.scopeStopped)
        return false;
    QElapsedTimer clock;
    clock.start();
    const auto over = [&clock, ms]() { return clock.elapsed() >= ms; };
    const auto sleep = [&clock, ms](int timeoutMs) {
        const qint64 left = ms - clock.elapsed();
        if (left > 0)
            QThread::msleep(ulong(qMin<qint64>(left, timeoutMs)));
        return clock.elapsed() >= ms;
    };
    return wait(sleep, over, QString(), clock);
}

bool handlingEvents()
{
    return state().handling > 0;
}

Scope::Scope(const QString &what) : Scope(what, NamedUnlessEnclosed)
{
    state().scopes.last().unlessEnclosed = false;
}

Scope::Scope(const QString &what, Naming)
{
    ThreadState &s = state();
    if (s.scopes.isEmpty()) {
        s.scopeClock.start();
        s.scopeShown = false;
        s.scopeStopped = false;
    }
    s.scopes << ScopeName{what, true};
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

bool actionStopped()
{
    const ThreadState &s = state();
    return s.scopeStopped || s.stoppedInEvent;
}

bool takeStopped()
{
    ThreadState &s = state();
    const bool was = s.stoppedSinceTaken;
    s.stoppedSinceTaken = false;
    s.stoppedInEvent = false;
    return was;
}

QString stoppedText()
{
    return QStringLiteral("已停止等待数据库服务器的答复，与它的连接已经断开。");
}

QSqlError stoppedError()
{
    return QSqlError(stoppedText(), QStringLiteral("Lost connection to server during query"), QSqlError::ConnectionError,
                     QStringLiteral("2013"));
}

} // namespace DbWait
