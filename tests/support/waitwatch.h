#pragma once
// Watching the program wait for the database server.
//
// GuiStallProbe: how long the GUI thread went without handling an event: a timer of the GUI thread ticks every
// 10 ms, and the longest gap between two ticks is the longest stall (a thread that blocks in a
// statement handles no timer, no repaint, no input). Created on the GUI thread; measures from
// its creation (or restart()) to longestMs().
#include "connection/dbwait.h"
#include "foundation/waitwindow.h"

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
        m_last = 0;
        m_longest = 0;
    }
    // The longest gap so far, the time since the last tick included.
    qint64 longestMs()
    {
        note();
        return m_longest;
    }

private:
    void note()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = qMax(m_longest, now - m_last);
        m_last = now;
    }
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// WaitWindowWatch: what the wait window (WaitWindow) showed while it was up, and 停止等待
// pressed once a window has been up for stopAfterMs of its wait (never when negative).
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
                firstText = text;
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
    QString text;              // the last text of what was awaited
    QString firstText;         // the text the window first showed
    QString time;              // the last "已等待 N 秒。"
    qint64 firstShownMs = -1;  // the wait's time when a window was first up
};
