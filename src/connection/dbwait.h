#pragma once
// How a thread waits for the database server.
//
// The program's connection runs its statements on a thread of its own (threadedmysql.h); the
// thread that sent a statement waits for the answer. What a user waits for is an operation (a
// save, a look-up, an import, an editor's save, a report), often made of many statements,
// connection attempts and pauses, each of them short. A Scope marks the operation and names it
// ("保存业务", "查找……"): its clock starts when it begins, and every wait inside it counts. On a
// thread with a waiter (the GUI thread: WaitWindow), the waiter gets the thread whenever a wait
// of the operation comes quietMs after the thread last handled events (in its event loop or in
// the waiter), however short each answer is, and handles the events that came meanwhile
// (repaints, timers; no input until its window is up); from showAfterMs of the
// operation on it shows its window, which says what is awaited, for how long, and lets the user
// stop waiting. The window stays up from one wait of the operation to the next, until it ends.
// When the user stops waiting, every scope open on that thread counts as stopped (stopped()), so
// that the operation ends at once instead of waiting anew.
//
// Outside any scope the statements of one event of the GUI thread (a click, a key, a timer)
// are one operation without a name: its clock starts as the event loop takes the event up (after
// a scope that the event ran, when the scope ends), and its waits are handed to the waiter and
// shown as a scope's are. Elsewhere (another thread with a waiter, code run outside every event
// loop such as a test calling a slot) a statement outside any scope is an operation of its own,
// its clock started when it is sent. A thread without a waiter (a soak
// desk, a test without a screen) waits until the answer comes.
//
// While a waiter handles events, the thread must not start another statement (a timer, a
// repaint): handlingEvents() says so, and the program's connection refuses such a statement at
// once.
#include <QElapsedTimer>
#include <QSqlError>
#include <QString>
#include <functional>

namespace DbWait {

// The waiter gets the thread at least this often during an operation (and a statement outside
// any operation once its answer has been awaited this long).
constexpr int quietMs = 250;
// From this much time of an operation on, the waiter shows its window.
constexpr int showAfterMs = 1000;

// What a waiter is told about a wait.
struct Info
{
    QString what;       // what is awaited (the operation's name, or a general text)
    QString server;     // the server asked ("host:port")
    QString file;       // or the desk's own file awaited (its path): then no server is asked
    qint64 elapsedMs = 0;   // since the operation began (outside one: since the statement was sent)
    bool shownBefore = false;   // a wait of the same operation was long enough to be shown already
    bool inScope = false;       // an operation is under way: its window stays up until it ends
};

class Waiter
{
public:
    virtual ~Waiter() = default;
    // Handles the events that are waiting on the calling thread, then goes on handling events
    // until answered() is true (returns true) or the user stops waiting (returns false). info():
    // the wait as it stands now. Shows a window once info() says so (elapsedMs, shownBefore).
    virtual bool wait(const std::function<bool()> &answered, const std::function<Info()> &info) = 0;
    // The outermost scope of the waiter's thread ended: a window kept up for it goes.
    virtual void scopesEnded() {}
};

// Installs the waiter of the calling thread (null removes it); the previous one is returned.
Waiter *setWaiter(Waiter *waiter);
// The waiter of the calling thread, or null.
Waiter *waiter();

// Waits for answered() on the calling thread: quietly (quietWait(ms) blocks up to ms and says
// whether the answer came) while the operation leaves time for it, else through the thread's
// waiter; without a waiter, blocking until answered. False when the user stopped waiting; every
// scope of the thread is then stopped and takeStopped() is set.
bool wait(const std::function<bool(int timeoutMs)> &quietWait, const std::function<bool()> &answered,
          const QString &server, const QElapsedTimer &sent);

// wait() for work on a file of the desk's own (its store of kept businesses): the same wait of
// the operation, the window naming the file instead of a server.
bool waitForFile(const std::function<bool(int timeoutMs)> &quietWait, const std::function<bool()> &answered,
                 const QString &file, const QElapsedTimer &sent);
// After the user stopped waiting for such work: what is left of it (a statement under way, a sync
// of the disk) is awaited to its end with the thread handling its events (the window stays, and
// a stop pressed again changes nothing), never with the thread standing still.
void waitToEnd(const std::function<bool(int timeoutMs)> &quietWait, const std::function<bool()> &answered,
               const QString &file);

// Waits ms milliseconds on the calling thread as part of the operation (a pause between tries):
// inside a scope on a thread with a waiter as every wait of it is, else plainly. False when the
// user stopped waiting meanwhile (or had stopped the operation before).
bool pause(int ms);

// Whether the calling thread is handling events for a wait (a statement sent now would run in the
// middle of another one's operation).
bool handlingEvents();

// Names what the waits of its lifetime are for. Scopes nest: the clock is the outermost one's,
// the name the innermost given one's.
class Scope
{
public:
    explicit Scope(const QString &what);
    // A scope whose name is shown only when no enclosing scope names the operation (the
    // transaction runner's, inside the save of a business or a table).
    enum Naming { NamedUnlessEnclosed };
    Scope(const QString &what, Naming);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

// The clean-up of an action the user stopped: an operation of its own inside it, named `what`
// ("清除建立到一半的公司"). The stop forbids the stopped action its work, not the undoing of what
// it made half-way: the waits of this operation are not ended by that stop; they have a clock
// and a window of their own, and the user may stop them in turn (stopped() says so while it
// lasts). When it ends, the thread is back in the stopped action, still stopped.
class CleanUp
{
public:
    explicit CleanUp(const QString &what);
    ~CleanUp();
    CleanUp(const CleanUp &) = delete;
    CleanUp &operator=(const CleanUp &) = delete;

private:
    struct Saved;
    Saved *m_saved;
};

// Whether the user stopped a wait inside a scope that is still open on this thread.
bool stopped();

// Whether the user stopped a wait of the action under way on this thread: of the operation still
// open (stopped()), or, outside any, a statement of the event the thread handles now (before its
// event loop takes the next one). Nothing of that action opens a new session: the one given up
// is replaced by the next action, which says why.
bool actionStopped();

// Whether the user stopped a wait on this thread since the last call; clears it, and the action
// it stopped counts as over (actionStopped(), outside an operation). The session's renewal says
// so first.
bool takeStopped();

// What the user is told when a wait was stopped: the connection was given up.
QString stoppedText();
// The error of a statement the user stopped waiting for: a lost connection (2013) whose text is
// stoppedText().
QSqlError stoppedError();
// Whether an error is that of a statement the user stopped waiting for (stoppedError()).
bool isStoppedError(const QSqlError &error);

} // namespace DbWait
