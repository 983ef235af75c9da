#include "linkproxy.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Whether a piece of what a client sent begins with a COM_QUERY packet of the statement COMMIT
// (a packet: 3 bytes of length, 1 of sequence, then the command byte and the statement).
bool isCommit(const char *data, ssize_t n)
{
    if (n < 5)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const ssize_t length = p[0] | (p[1] << 8) | (p[2] << 16);
    if (p[4] != 0x03 || length < 1 || n < 4 + length)
        return false;
    return QByteArray(data + 5, int(length - 1)).trimmed().toUpper() == "COMMIT";
}

} // namespace

struct LinkProxy::Link
{
    int client = -1;
    int server = -1;
    int localPort = 0;   // of the connection to the server
    std::atomic<int> open{2};   // directions still passing data
    ssize_t packetLeft = 0;     // bytes of a packet to the server that the next read goes on with

    void shut()
    {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }
    ~Link()
    {
        if (client >= 0)
            ::close(client);
        if (server >= 0)
            ::close(server);
    }
};

LinkProxy::LinkProxy(const QString &host, int port)
{
    m_servers.push_back({host, port});
}

void LinkProxy::addServer(const QString &host, int port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_servers.push_back({host, port});
}

void LinkProxy::holdNext(const QByteArray &sql, int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdSql = sql;
    m_holdMs = ms;
    m_held = false;
}

LinkProxy::~LinkProxy()
{
    m_stopping = true;
    if (m_wake[1] >= 0) {
        const char c = 'x';
        (void)!::write(m_wake[1], &c, 1);
    }
    if (m_acceptor.joinable())
        m_acceptor.join();
    cutAll();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        threads.swap(m_threads);
    }
    for (std::thread &t : threads)
        t.join();
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool LinkProxy::start()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 64) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        return false;
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this]() { acceptLoop(); });
    return true;
}

void LinkProxy::cutAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::shared_ptr<Link> &link : m_links)
        link->shut();
    m_links.clear();
}

std::vector<int> LinkProxy::serverSidePorts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> ports;
    for (const std::shared_ptr<Link> &link : m_links)
        if (link->open > 0)
            ports.push_back(link->localPort);
    return ports;
}

void LinkProxy::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (m_stopping || (fds[1].revents & POLLIN))
            return;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++m_accepted;
        const Mode mode = m_mode;
        if (mode == Mode::CloseAtOnce) {
            ::close(client);
            continue;
        }
        if (mode == Mode::TooManyConnections) {
            // The server's error packet in place of its greeting: length, sequence 0, 0xff, the
            // error number (little-endian), the text.
            const QByteArray text("Too many connections");
            QByteArray packet;
            const int length = 3 + text.size();
            packet.append(char(length & 0xff)).append(char((length >> 8) & 0xff)).append(char(0)).append(char(0));
            packet.append(char(0xff)).append(char(1040 & 0xff)).append(char(1040 >> 8)).append(text);
            (void)!::send(client, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL);
            ::close(client);
            continue;
        }
        Server target;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            target = m_servers.at(size_t(m_next));
            m_next = (m_next + 1) % int(m_servers.size());
        }
        auto link = std::make_shared<Link>();
        link->client = client;
        link->server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(target.port));
        ::inet_pton(AF_INET, target.host.toLatin1().constData(), &a.sin_addr);
        if (link->server < 0 || ::connect(link->server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            continue;   // the link closes both ends
        sockaddr_in local{};
        socklen_t localLength = sizeof local;
        if (::getsockname(link->server, reinterpret_cast<sockaddr *>(&local), &localLength) == 0)
            link->localPort = ntohs(local.sin_port);
        const int one = 1;
        ::setsockopt(link->client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(link->server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_links.push_back(link);
        m_threads.emplace_back([this, link]() { pass(link, true); });
        m_threads.emplace_back([this, link]() { pass(link, false); });
    }
}

void LinkProxy::holdIfAsked(const Link &link)
{
    for (;;) {
        int left = m_passBeforeHold;
        if (left < 0)
            return;
        if (left > 0) {
            if (m_passBeforeHold.compare_exchange_weak(left, left - 1))
                return;
            continue;
        }
        ++m_holding;
        while (m_passBeforeHold == 0 && !m_stopping && link.open == 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --m_holding;
        if (m_stopping || link.open != 2)
            return;
    }
}

ssize_t LinkProxy::statementHoldAt(Link &link, const char *data, ssize_t n)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    ssize_t hold = n;
    ssize_t at = std::min(link.packetLeft, n);
    link.packetLeft -= at;
    while (at < n) {
        if (n - at < 5) {
            // A header cut by the read (never seen with the small packets of the tests).
            link.packetLeft = 0;
            break;
        }
        const ssize_t length = p[at] | (p[at + 1] << 8) | (p[at + 2] << 16);
        const int sequence = p[at + 3];
        const int command = p[at + 4];
        // A command begins with sequence 0 (the login's answer to the greeting does not);
        // COM_STMT_CLOSE (25) and COM_STMT_SEND_LONG_DATA (24) get no answer.
        if (hold == n && sequence == 0 && command != 25 && command != 24) {
            for (;;) {
                int left = m_passStatements;
                if (left < 0)
                    break;
                if (left == 0) {
                    hold = at;
                    break;
                }
                if (m_passStatements.compare_exchange_weak(left, left - 1))
                    break;
            }
        }
        at += 4 + length;
    }
    if (at > n)
        link.packetLeft = at - n;
    return hold;
}

void LinkProxy::pass(const std::shared_ptr<Link> &link, bool toServer)
{
    const int from = toServer ? link->client : link->server;
    const int to = toServer ? link->server : link->client;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        if (toServer)
            holdIfAsked(*link);
        if (toServer && m_passStatements >= 0) {
            // What comes before the held statement goes on; the rest waits for release().
            const ssize_t hold = statementHoldAt(*link, buffer, n);
            if (hold < n) {
                ssize_t sent = 0;
                while (sent < hold) {
                    const ssize_t k = ::send(to, buffer + sent, size_t(hold - sent), MSG_NOSIGNAL);
                    if (k <= 0)
                        break;
                    sent += k;
                }
                ++m_holding;
                while (m_passStatements == 0 && !m_stopping && link->open == 2)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                --m_holding;
                if (m_stopping || link->open != 2 || sent < hold)
                    break;
                if (hold > 0) {
                    std::memmove(buffer, buffer + hold, size_t(n - hold));
                    const ssize_t rest = n - hold;
                    ssize_t out = 0;
                    while (out < rest) {
                        const ssize_t k = ::send(to, buffer + out, size_t(rest - out), MSG_NOSIGNAL);
                        if (k <= 0)
                            break;
                        out += k;
                    }
                    if (out < rest)
                        break;
                    continue;
                }
            }
        }
        const auto read = std::chrono::steady_clock::now();
        if (toServer && isCommit(buffer, n) && m_holdNextCommit.exchange(false)) {
            // Held here, the connection's later data with it, until released or cut.
            m_holdingCommit = true;
            while (m_holdingCommit && link->open == 2 && !m_stopping)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            m_holdingCommit = false;
        }
        int delay = m_delayMs;
        if (toServer) {
            // The packets of what was read (the client library may send a statement right behind
            // another one's end): length (3 bytes), sequence number, the command (COM_QUERY 3,
            // COM_STMT_PREPARE 22), the text.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (ssize_t at = 0; !m_holdSql.isEmpty() && at + 5 <= n;) {
                const char *packet = buffer + at;
                const int length = uchar(packet[0]) | (uchar(packet[1]) << 8) | (uchar(packet[2]) << 16);
                if ((packet[4] == 3 || packet[4] == 22) && length == m_holdSql.size() + 1 && at + 4 + length <= n
                    && QByteArray::fromRawData(packet + 5, length - 1) == m_holdSql) {
                    delay += m_holdMs;
                    m_holdSql.clear();
                    m_held = true;
                }
                at += 4 + length;
            }
        }
        // The delay (a held statement's seconds with it) ends early when the link goes: a test
        // does not wait at its end for a hold whose statement was given up long before.
        const auto due = read + std::chrono::milliseconds(delay);
        for (auto now = read; delay > 0 && now < due && !m_stopping; now = std::chrono::steady_clock::now())
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(due - now, std::chrono::milliseconds(5)));
        if (m_stopping)
            break;
        ssize_t sent = 0;
        while (sent < n) {
            const ssize_t k = ::send(to, buffer + sent, size_t(n - sent), MSG_NOSIGNAL);
            if (k <= 0)
                break;
            sent += k;
        }
        if (sent < n)
            break;
    }
    // One direction ended: the other one ends with it, as a closed connection does.
    --link->open;
    link->shut();
}
