#include "connection/dbwait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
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
    QString file;                // the desk's file awaited now (waitForFile()), else empty
    // Outside any scope the statements of one event of the thread (a click, a key, a timer) are
    // one operation: its clock starts as the event loop takes the event up.
    QElapsedTimer eventClock;    // since the event under way was taken up
    bool betweenEvents = true;   // the event loop has finished an event; the next one starts a clock
    bool eventShown = false;     // a wait of the event under way was shown
    bool endAsked = false;       // the event watch will look whether that event is over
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

// Whether the thread handles an event of its event loop now (the program's, a dialog's) and
// watches its events: code that runs outside every event loop (a test calling a slot) is in
// no event.
bool inEvent(const ThreadState &s)
{
    return s.eventClock.isValid() && QThread::currentThread()->loopLevel() > 0;
}

// The clock of the operation under way: the outermost scope's, else the event's, else the
// statement's own.
const QElapsedTimer &operationClock(const ThreadState &s, const QElapsedTimer &since)
{
    if (!s.scopes.isEmpty())
        return s.scopeClock;
    return inEvent(s) ? s.eventClock : since;
}

bool operationShown(const ThreadState &s)
{
    if (s.scopes.isEmpty())
        return inEvent(s) && s.eventShown;
    return s.scopeShown;
}

Info infoNow(const ThreadState &s, const QString &server, const QElapsedTimer &since)
{
    Info i;
    i.what = nameOf(s);
    i.server = server.isEmpty() ? s.server : server;
    i.file = s.file;
    if (!i.file.isEmpty())
        i.server.clear();
    // The window stays up from one wait of the operation to the next: a scope's, or the event's.
    i.inScope = !s.scopes.isEmpty() || inEvent(s);
    i.elapsedMs = operationClock(s, since).elapsed();
    i.shownBefore = operationShown(s);
    return i;
}

// Watches the GUI thread's events: the first event taken up after the event loop finished one
// starts the clock of an event; and the window kept up for the waits of an event goes with the
// first event after it, or when an event loop (not a waiter) delivers the watch's own posted
// event, asked for after every wait of the event that was shown.
class EventWatch : public QObject
{
public:
    static const QEvent::Type ended;

    void askEnd(ThreadState &s)
    {
        if (s.endAsked)
            return;
        s.endAsked = true;
        QCoreApplication::postEvent(this, new QEvent(ended));
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        ThreadState &s = state();
        if (s.handling > 0)
            return false;
        if (s.betweenEvents) {
            s.betweenEvents = false;
            closeEventWindow(s);
            s.eventClock.start();
            s.handled.start();
        }
        return false;
    }
    bool event(QEvent *event) override
    {
        if (event->type() != ended)
            return QObject::event(event);
        // Delivered while a wait handles events, the event that showed the window goes on: the
        // wait asks again as it ends.
        ThreadState &s = state();
        s.endAsked = false;
        if (s.handling == 0)
            closeEventWindow(s);
        return true;
    }

private:
    static void closeEventWindow(ThreadState &s)
    {
        if (!s.eventShown || !s.scopes.isEmpty())
            return;   // a scope that the event opened ends it with its own
        s.eventShown = false;
        if (s.waiter)
            s.waiter->scopesEnded();
    }
};

const QEvent::Type EventWatch::ended = QEvent::Type(QEvent::registerEventType());

EventWatch *eventWatch = nullptr;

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
    if (last.shownBefore || last.elapsedMs >= showAfterMs) {
        if (!s.scopes.isEmpty()) {
            s.scopeShown = true;
        } else if (last.inScope) {
            // Kept up for the event's next wait, until the event is over.
            s.eventShown = true;
        }
    }
    if (s.eventShown && s.scopes.isEmpty() && eventWatch)
        eventWatch->askEnd(s);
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
    // due for the waiter a quarter second after the loop last woke up, not after it began. And
    // the loop's turns mark where one event ends and the next begins (the GUI thread's events
    // pass the watch on the application object).
    QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance();
    if (waiter && loop && !s.hooked) {
        s.hooked = true;
        const auto turn = []() {
            ThreadState &t = state();
            t.handled.start();
            if (t.handling == 0)
                t.betweenEvents = true;
        };
        QObject::connect(loop, &QAbstractEventDispatcher::awake, loop, [turn]() {
            turn();
            // The loop takes the next event: a new action, unless a waiter handles events meanwhile.
            if (state().handling == 0)
                state().stoppedInEvent = false;
        });
        QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, loop, turn);
        QCoreApplication *app = QCoreApplication::instance();
        if (app && !eventWatch && QThread::currentThread() == app->thread()) {
            eventWatch = new EventWatch;
            app->installEventFilter(eventWatch);
        }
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
    // Quietly only as long as the operation (a scope, or the event under way) leaves time before
    // the waiter is due: quietMs after the thread last handled events, and the moment its window
    // is due.
    const bool watched = !s.scopes.isEmpty() || inEvent(s);
    if (!watched) {
        if (quietWait(quietMs))
            return true;
        return throughWaiter(s, answered, server, sent);
    }
    const auto due = [&s, &sent]() {
        qint64 left = s.handled.isValid() ? quietMs - s.handled.elapsed() : 0;
        if (!operationShown(s))
            left = qMin(left, showAfterMs - operationClock(s, sent).elapsed());
        return left;
    };
    const qint64 left = due();
    if (left > 0 && quietWait(int(left)) && due() > 0)
        return true;
    return throughWaiter(s, answered, server, sent);
}

bool waitForFile(const std::function<bool(int timeoutMs)> &quietWait, const std::function<bool()> &answered,
                 const QString &file, const QElapsedTimer &sent)
{
    ThreadState &s = state();
    const QString before = s.file;
    s.file = file;
    const bool ok = wait(quietWait, answered, QString(), sent);
    s.file = before;
    return ok;
}

void waitToEnd(const std::function<bool(int timeoutMs)> &quietWait, const std::function<bool()> &answered,
               const QString &file)
{
    ThreadState &s = state();
    if (!s.waiter || s.handling > 0) {
        while (!quietWait(1000)) {
        }
        return;
    }
    const QString before = s.file;
    s.file = file;
    QElapsedTimer since;
    since.start();
    while (!quietWait(quietMs)) {
        ++s.handling;
        // A stop pressed again ends the waiter's wait at once: the events are handled here then.
        if (!s.waiter->wait(answered, [&s, &since]() { return infoNow(s, QString(), since); }))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        --s.handling;
        s.handled.start();
    }
    s.file = before;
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
        if ((s.scopeShown || s.eventShown) && s.waiter)
            s.waiter->scopesEnded();
        s.scopeShown = false;
        s.scopeStopped = false;
        // What the event does after its named operation is an operation of its own.
        if (s.eventClock.isValid())
            s.eventClock.start();
        s.eventShown = false;
    }
}

struct CleanUp::Saved
{
    QList<ScopeName> scopes;
    QElapsedTimer scopeClock;
    bool scopeShown = false;
    bool scopeStopped = false;
    bool stoppedInEvent = false;
};

CleanUp::CleanUp(const QString &what) : m_saved(new Saved)
{
    ThreadState &s = state();
    m_saved->scopes = s.scopes;
    m_saved->scopeClock = s.scopeClock;
    m_saved->scopeShown = s.scopeShown;
    m_saved->scopeStopped = s.scopeStopped;
    m_saved->stoppedInEvent = s.stoppedInEvent;
    // The window of the stopped action went with its stop; this operation shows its own.
    if (s.scopeShown && s.waiter)
        s.waiter->scopesEnded();
    s.scopes = {ScopeName{what, false}};
    s.scopeClock.start();
    s.scopeShown = false;
    s.scopeStopped = false;
    s.stoppedInEvent = false;
}

CleanUp::~CleanUp()
{
    ThreadState &s = state();
    if (s.scopeShown && s.waiter)
        s.waiter->scopesEnded();
    s.scopes = m_saved->scopes;
    s.scopeClock = m_saved->scopeClock;
    s.scopeShown = m_saved->scopeShown;
    s.scopeStopped = m_saved->scopeStopped;
    s.stoppedInEvent = m_saved->stoppedInEvent;
    delete m_saved;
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

bool isStoppedError(const QSqlError &error)
{
    return error.type() != QSqlError::NoError && error.driverText() == stoppedText();
}

} // namespace DbWait
