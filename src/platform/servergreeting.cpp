#include "platform/servergreeting.h"

#include "platform/procscan.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Opens a non-blocking connection; -1 when it was refused at once or cannot be made.
int openConnection(const ListenAddress &a)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNIX;
    if (a.kind == ListenAddress::Unix) {
        auto *un = reinterpret_cast<sockaddr_un *>(&storage);
        if (a.path.isEmpty() || size_t(a.path.size()) >= sizeof un->sun_path)
            return -1;
        un->sun_family = AF_UNIX;
        std::memcpy(un->sun_path, a.path.constData(), size_t(a.path.size()));
        length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(a.path.size()) + 1);
    } else if (a.kind == ListenAddress::Tcp4 && a.address.size() == 4) {
        family = AF_INET;
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(a.port);
        std::memcpy(&in->sin_addr, a.address.constData(), 4);
        if (in->sin_addr.s_addr == htonl(INADDR_ANY))
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof(sockaddr_in);
    } else if (a.kind == ListenAddress::Tcp6 && a.address.size() == 16) {
        family = AF_INET6;
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(a.port);
        std::memcpy(&in6->sin6_addr, a.address.constData(), 16);
        if (IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr))
            in6->sin6_addr = in6addr_loopback;
        length = sizeof(sockaddr_in6);
    } else {
        return -1;
    }
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&storage), length) == 0 || errno == EINPROGRESS)
        return fd;
    ::close(fd);
    return -1;
}

} // namespace

ServerGreeting::ServerGreeting(qint64 pid)
    : m_pid(pid)
{
}

ServerGreeting::~ServerGreeting()
{
    closeConnection();
}

void ServerGreeting::closeConnection()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool ServerGreeting::connectNext()
{
    for (const ListenAddress &a : ProcScan::listeningAddresses(m_pid)) {
        m_fd = openConnection(a);
        if (m_fd >= 0)
            return true;
    }
    return false;
}

bool ServerGreeting::received()
{
    if (m_fd < 0 && !connectNext())
        return false;
    pollfd p{m_fd, POLLIN, 0};
    int n;
    while ((n = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    if (n <= 0)
        return false;
    if (p.revents & POLLIN) {
        char byte;
        ssize_t got;
        while ((got = ::recv(m_fd, &byte, 1, MSG_PEEK)) < 0 && errno == EINTR) {
        }
        if (got > 0)
            return true;   // a greeting, or an error packet: either way the server took us
    }
    // Refused, reset or closed without a word: try afresh at the next step.
    closeConnection();
    return false;
}
