#pragma once
// Whether a MariaDB/MySQL server process has finished starting: it greets a client on one of
// the sockets it listens on. The server opens its sockets early in its start-up but takes
// connections only once the start-up is complete; a SIGTERM that reaches it before then can
// leave it hanging for good, so "started" means "greets", not "listens".
#include <QtGlobal>

class ServerGreeting
{
public:
    explicit ServerGreeting(qint64 pid);
    ~ServerGreeting();
    ServerGreeting(const ServerGreeting &) = delete;
    ServerGreeting &operator=(const ServerGreeting &) = delete;

    // One step that does not block: connects to the first of the process's listening sockets
    // that takes a connection when none is open yet, and tells whether the server has sent
    // anything on it. The connection is kept between steps, so a slow start-up sees one
    // connection, not one per step.
    bool received();

private:
    bool connectNext();
    void closeConnection();

    qint64 m_pid;
    int m_fd = -1;
};
