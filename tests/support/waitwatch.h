#pragma once
// Watching the program wait for the database server.
//
// GuiStallProbe: how long the GUI thread went without handling an event: a timer of the GUI
// thread ticks every 10 ms, and the longest gap between two ticks is the longest stall (a
// thread that blocks in a statement handles no timer, no repaint, no input). The gap is the
// thread's own time (threadclock.h): the time it waited for a processor within the gap is the
// machine's, not the program's, and is not counted, so that a bound on it holds on a busy machine
// as on an idle one. Created on the GUI thread; measures from its creation (or restart()) to
// longestMs().
#include "connection/dbwait.h"
#include "foundation/waitwindow.h"
#include "threadclock.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QObject>
#include <QTimer>

class GuiStallProbe : public QObject
{
public:
    GuiStallProbe()
    {
        connect(&m_tick, &QTimer::timeout, this, [this]() { note(); });
        m_tick.start(10);
        restart();
    }
    void restart()
    {
        m_clock.start();
        m_lastNs = 0;
        m_lastWaitNs = processorWaitNs();
        m_longest = 0;
        m_longestWall = 0;
    }
    // The longest gap so far, the time since the last tick included, less the time the thread
    // waited for a processor within it.
    qint64 longestMs()
    {
        note();
        return m_longest;
    }
    // The longest gap on the wall clock, the processor's waits included (for the record).
    qint64 longestWallMs()
    {
        note();
        return m_longestWall;
    }

private:
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 waited = processorWaitNs();
        const qint64 wall = now - m_lastNs;
        m_longestWall = qMax(m_longestWall, wall / 1000000);
        m_longest = qMax(m_longest, qMax<qint64>(0, wall - (waited - m_lastWaitNs)) / 1000000);
        m_lastNs = now;
        m_lastWaitNs = waited;
    }
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0, m_lastWaitNs = 0;
    qint64 m_longest = 0, m_longestWall = 0;
};

// WaitWindowWatch: what the wait window (WaitWindow) showed while it was up, and 停止等待
// pressed once a window has been up for stopAfterMs of its wait (never when negative). Made
// right before the operation it watches: firstShownOwnMs takes off the time the GUI thread
// waited for a processor since then.
class WaitWindowWatch
{
public:
    explicit WaitWindowWatch(qint64 stopAfterMs = -1)
    {
        WaitWindow::responder() = [this, stopAfterMs](WaitWindow *w, const DbWait::Info &info) {
            text = w->labWhat->text();
            time = w->labTime->text();
            if (w->isVisible())
                ++shown;
            if (firstShownMs < 0) {
                firstShownMs = info.elapsedMs;
                firstShownOwnMs = qMax<qint64>(0, info.elapsedMs - (m_clock.wallMs() - m_clock.ownMs()));
                firstText = text;
            }
            // A user who has stopped waiting for the server lets the desk finish with its own
            // file (keeping the business the stop left unknown, on a disk that may be slow): the
            // window that names the file then is looked at, not stopped again.
            if (stops > 0 && !info.file.isEmpty()) {
                ++fileWaitsAfterStop;
                return false;
            }
            if (stopAfterMs >= 0 && info.elapsedMs >= stopAfterMs) {
                ++stops;
                return true;
            }
            return false;
        };
    }
    ~WaitWindowWatch() { WaitWindow::responder() = nullptr; }
    WaitWindowWatch(const WaitWindowWatch &) = delete;
    WaitWindowWatch &operator=(const WaitWindowWatch &) = delete;

    bool wasShown() const { return shown > 0; }

    int shown = 0;             // looks at a visible window
    int stops = 0;             // waits stopped
    int fileWaitsAfterStop = 0;   // looks at a wait for the desk's own file after a stop
    QString text;              // the last text of what was awaited
    QString firstText;         // the text the window first showed
    QString time;              // the last "已等待 N 秒。"
    qint64 firstShownMs = -1;  // the wait's time when a window was first up
    qint64 firstShownOwnMs = -1;   // the same, less the GUI thread's waits for a processor

private:
    ThreadClock m_clock;
};
