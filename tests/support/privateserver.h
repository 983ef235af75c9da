#pragma once
// A MariaDB server of one test's own (scripts/testdb under a temporary directory: its own data,
// port and root password), for a test that must stop or freeze its server, which it may not do
// to the shared test server other tests use at the same time. Stopped when the object goes.
#include "testdb.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class PrivateServer
{
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    // Starts the server (empty); false with message() on failure.
    bool start();
    bool stop();
    // Stops the server and starts it again on its data, with these arguments on the server's
    // command line (none: as it was first started).
    bool restart(const QStringList &serverArguments = QStringList());

    const TestDb::Facts &facts() const { return m_facts; }
    QString message() const { return m_message; }

    // Freezes the server process (SIGSTOP) and lets it go on (SIGCONT): it neither answers nor
    // closes its connections meanwhile. freeze() returns once every thread of the server has
    // stopped. The destructor lets a frozen server go on first.
    bool freeze();
    bool thaw();

private:
    bool script(const QString &command, int timeoutMs);
    qint64 pid() const;

    QTemporaryDir m_dir;
    TestDb::Facts m_facts;
    QString m_message;
    bool m_started = false;
    bool m_frozen = false;
};

// Lets a stopped server go on after a while whatever the test does meanwhile (a statement that
// nobody stops would otherwise wait for ever); destroyed first, it lets the server be.
class ThawLater
{
public:
    ThawLater(PrivateServer &server, int ms)
        : m_thread([this, &server, ms]() {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::milliseconds(ms), [this]() { return m_cancelled; }))
                  server.thaw();
          })
    {
    }
    ~ThawLater()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cancelled = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_cancelled = false;
    std::thread m_thread;
};
