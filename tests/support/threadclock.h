#pragma once
// A clock for the time bounds of the tests that watch the GUI thread: it runs as the wall clock
// does, and says as well how much of that time the thread spent waiting for a processor
// (runnable, but the machine ran something else: Linux's scheduler statistics of the thread,
// /proc/thread-self/schedstat). What is left, the thread's own time, is what the program
// controls: the time it computed or waited for what it asked (the server, a pipe, a timer). A
// bound on it holds on a machine that runs six tests on two cores as well as on an idle one;
// where the system keeps no such statistics the own time is the wall time.
//
// Created and read on the thread it measures.
#include <QElapsedTimer>
#include <QFile>

// The time the calling thread has waited for a processor since it started, in nanoseconds (0
// where the system does not say).
inline qint64 processorWaitNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    // "<time on a processor> <time waiting for one> <time slices>", in nanoseconds
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : 0;
}

class ThreadClock
{
public:
    ThreadClock() { start(); }
    void start()
    {
        m_wall.start();
        m_waitNs = processorWaitNs();
    }
    // Since start(), on the wall clock.
    qint64 wallMs() const { return m_wall.elapsed(); }
    // Since start(), less the time the thread waited for a processor meanwhile.
    qint64 ownMs() const
    {
        const qint64 waited = (processorWaitNs() - m_waitNs) / 1000000;
        return qMax<qint64>(0, m_wall.elapsed() - waited);
    }

private:
    QElapsedTimer m_wall;
    qint64 m_waitNs = 0;
};
