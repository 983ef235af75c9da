#pragma once
// How a thread waits for the database server's answer.
//
// The program's connection runs its statements on a thread of its own (threadedmysql.h); the
// thread that sent a statement waits for the answer. An answer that comes within quietMs is
// waited for quietly, as with any client library. A longer wait goes to the waiter installed for
// the sending thread: the GUI thread's waiter keeps handling events and shows a window that says
// what is awaited, for how long, and lets the user stop waiting (WaitWindow). A thread without
// a waiter (a soak desk, a test without a screen) waits until the answer comes.
//
// A Scope names what the statements inside it are for ("保存业务", "查找……"); the window shows
// the innermost name and the time since the outermost scope began, and stays up from one
// statement of the scope to the next. When the user stops waiting inside a scope, every scope
// open on that thread counts as stopped (stopped()), so that an operation of several statements
// (a look-up that reads again) ends at once instead of waiting anew.
#include <QElapsedTimer>
#include <QString>
#include <functional>

namespace DbWait {

// An answer awaited longer than this goes to the waiter.
constexpr int quietMs = 250;

// What a waiter is told about a wait.
struct Info
{
    QString what;       // what is awaited (the innermost scope's name, or a general text)
    QString server;     // the server asked ("host:port")
    qint64 elapsedMs = 0;   // since the outermost scope began, or since the statement was sent
    bool shownBefore = false;   // a wait of the same scope was long enough to be shown already
    bool inScope = false;       // a scope is open: its window stays up until the scope ends
};

class Waiter
{
public:
    virtual ~Waiter() = default;
    // Waits on the calling thread until answered() is true (returns true) or the user stops
    // waiting (returns false). info(): the wait as it stands now.
    virtual bool wait(const std::function<bool()> &answered, const std::function<Info()> &info) = 0;
    // The outermost scope of the waiter's thread ended: a window kept up for it goes.
    virtual void scopesEnded() {}
};

// Installs the waiter of the calling thread (null removes it); the previous one is returned.
Waiter *setWaiter(Waiter *waiter);
// The waiter of the calling thread, or null.
Waiter *waiter();

// Waits for answered() on the calling thread: quietly up to quietMs (quietWait, which blocks),
// then through the thread's waiter, else blocking until answered. False when the user stopped
// waiting; every scope of the thread is then stopped and takeStopped() is set.
bool wait(const std::function<bool(int timeoutMs)> &quietWait, const std::function<bool()> &answered,
          const QString &server, const QElapsedTimer &sent);

// Sleeps ms milliseconds on the calling thread: through its waiter while a scope whose window is
// shown is open (the thread keeps handling events), else plainly. False when the user stopped
// waiting meanwhile.
bool pause(int ms);

// Names what the statements of its lifetime are waited for. Scopes nest.
class Scope
{
public:
    explicit Scope(const QString &what);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

// Whether the user stopped a wait inside a scope that is still open on this thread.
bool stopped();

// Whether the user stopped a wait on this thread since the last call; clears it. The session's
// renewal says so first.
bool takeStopped();

// What the user is told when a wait was stopped: the connection was given up.
QString stoppedText();

} // namespace DbWait
