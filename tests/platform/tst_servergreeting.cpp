// A server counts as started once it greets a client, not when its socket merely listens:
// the listening sockets of a process are read from /proc, and the greeting probe tells a
// socket nobody takes connections on from one that answers.
#include "testenv.h"

#include "platform/procscan.h"
#include "platform/servergreeting.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

Q_DECLARE_METATYPE(ListenAddress)

namespace {

const QSet<QString> ourInodes{QStringLiteral("4242")};

ListenAddress unixAddress(const QByteArray &path)
{
    ListenAddress a;
    a.kind = ListenAddress::Unix;
    a.path = path;
    return a;
}

ListenAddress tcpAddress(ListenAddress::Kind kind, const QByteArray &address, quint16 port)
{
    ListenAddress a;
    a.kind = kind;
    a.address = address;
    a.port = port;
    return a;
}

// A listening socket of this process, closed with the object.
class Listener
{
public:
    explicit Listener(const QString &kind)
    {
        if (kind.startsWith(QLatin1String("unix"))) {
            // A relative name is bound in the working directory, as a server given a relative
            // socket name binds it in its data directory.
            const bool relative = kind == QLatin1String("unix relative");
            m_path = QFile::encodeName(QDir(m_dir.path()).canonicalPath() + QStringLiteral("/server sock"));
            const QByteArray bound = relative ? QByteArray("server sock") : m_path;
            const QString before = QDir::currentPath();
            if (relative)
                QDir::setCurrent(m_dir.path());
            m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un un{};
            un.sun_family = AF_UNIX;
            std::memcpy(un.sun_path, bound.constData(), size_t(bound.size()));
            m_ok = ::bind(m_fd, reinterpret_cast<sockaddr *>(&un), sizeof un) == 0;
            m_relative = relative;
            m_before = before;
        } else {
            m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in in{};
            in.sin_family = AF_INET;
            in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof in;
            m_ok = ::bind(m_fd, reinterpret_cast<sockaddr *>(&in), sizeof in) == 0
                   && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&in), &len) == 0;
            m_port = ntohs(in.sin_port);
        }
        m_ok = m_ok && ::listen(m_fd, 8) == 0;
    }
    ~Listener()
    {
        if (m_relative)
            QDir::setCurrent(m_before);
        for (int fd : m_accepted)
            ::close(fd);
        ::close(m_fd);
    }
    bool ok() const { return m_ok; }
    QByteArray path() const { return m_path; }
    quint16 port() const { return m_port; }
    // Takes the next pending connection; -1 when none is pending.
    int accept()
    {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0)
            m_accepted << fd;
        return fd;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    quint16 m_port = 0;
    int m_fd = -1;
    bool m_ok = false;
    bool m_relative = false;
    QString m_before;
    QList<int> m_accepted;
};

// Steps the probe until it reports a greeting, at most `steps` times (each step is cheap and
// does not block; the bound only keeps a failing test from running on).
bool greetsWithin(ServerGreeting &probe, int steps)
{
    for (int i = 0; i < steps; ++i) {
        if (probe.received())
            return true;
        QThread::msleep(10);
    }
    return false;
}

// Accepts the probe's connection, waiting for it to arrive.
int acceptProbe(Listener &listener, ServerGreeting &probe)
{
    for (int i = 0; i < 500; ++i) {
        probe.received();
        const int fd = listener.accept();
        if (fd >= 0)
            return fd;
        QThread::msleep(10);
    }
    return -1;
}

} // namespace

class TestServerGreeting : public QObject
{
    Q_OBJECT

private slots:
    // Lines as a little-endian kernel writes them in /proc/net/{tcp,tcp6,unix}.
    void parseListening_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<ListenAddress>>("expected");
        const QByteArray v4 = QByteArray::fromHex("7f000001");
        const QByteArray any6(16, '\0');
        QByteArray loop6(16, '\0');
        loop6[15] = 1;
        QTest::newRow("tcp listening on 127.0.0.1:8080")
            << "tcp" << QByteArray("   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4242 1 0000000000000000 100 0 0 10 0")
            << QList<ListenAddress>{tcpAddress(ListenAddress::Tcp4, v4, 8080)};
        QTest::newRow("tcp connection, not listening")
            << "tcp" << QByteArray("   1: 0100007F:1F90 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 4242 1 0000000000000000 20 4 30 10 -1")
            << QList<ListenAddress>();
        QTest::newRow("tcp socket of another process")
            << "tcp" << QByteArray("   2: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 999 1 0000000000000000 100 0 0 10 0")
            << QList<ListenAddress>();
        QTest::newRow("tcp6 on ::1")
            << "tcp6" << QByteArray("   0: 00000000000000000000000001000000:0CEA 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4242 1 0000000000000000 100 0 0 10 0")
            << QList<ListenAddress>{tcpAddress(ListenAddress::Tcp6, loop6, 3306)};
        QTest::newRow("tcp6 on any address")
            << "tcp6" << QByteArray("   0: 00000000000000000000000000000000:0CEA 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4242 1 0000000000000000 100 0 0 10 0")
            << QList<ListenAddress>{tcpAddress(ListenAddress::Tcp6, any6, 3306)};
        QTest::newRow("unix socket whose path holds blanks")
            << "unix" << QByteArray("0000000000000000: 00000002 00000000 00010000 0001 01  4242 /tmp/conf dir 'a'/mysqld.sock")
            << QList<ListenAddress>{unixAddress("/tmp/conf dir 'a'/mysqld.sock")};
        QTest::newRow("unix socket not accepting")
            << "unix" << QByteArray("0000000000000000: 00000002 00000000 00000000 0001 03  4242 /tmp/mysqld.sock")
            << QList<ListenAddress>();
        QTest::newRow("abstract unix socket")
            << "unix" << QByteArray("0000000000000000: 00000002 00000000 00010000 0001 01  4242 @/tmp/.X11-unix/X0")
            << QList<ListenAddress>();
        QTest::newRow("unix socket without a file")
            << "unix" << QByteArray("0000000000000000: 00000002 00000000 00010000 0001 01  4242")
            << QList<ListenAddress>();
    }
    void parseListening()
    {
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            QSKIP("the lines are those of a little-endian kernel");
        QFETCH(QString, kind);
        QFETCH(QByteArray, line);
        QFETCH(QList<ListenAddress>, expected);
        const QByteArray header = kind == QLatin1String("unix")
                                      ? "Num       RefCount Protocol Flags    Type St Inode Path\n"
                                      : "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
        const QList<ListenAddress> got = ProcScan::parseListening(header + line + '\n', kind, ourInodes);
        QCOMPARE(got.size(), expected.size());
        QVERIFY(got == expected);
    }

    // A socket that listens but whose owner takes no connection is no greeting; the first
    // byte the owner sends is; a connection closed without a word is none either, and the
    // probe then tries a new connection.
    void greetingNeedsAnAnswer_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("unix") << "unix";
        QTest::newRow("unix, relative name") << "unix relative";
        QTest::newRow("tcp") << "tcp";
    }
    void greetingNeedsAnAnswer()
    {
        QFETCH(QString, kind);
        Listener listener(kind);
        QVERIFY(listener.ok());
        const QList<ListenAddress> mine = ProcScan::listeningAddresses(::getpid());
        if (kind.startsWith(QLatin1String("unix")))
            QVERIFY2(mine.contains(unixAddress(listener.path())), listener.path().constData());
        else
            QVERIFY(mine.contains(tcpAddress(ListenAddress::Tcp4, QByteArray::fromHex("7f000001"), listener.port())));

        ServerGreeting probe(::getpid());
        QVERIFY(!greetsWithin(probe, 20));   // connected into the backlog, nobody answers

        // Taken and closed without a word: still no greeting.
        const int silent = acceptProbe(listener, probe);
        QVERIFY(silent >= 0);
        ::shutdown(silent, SHUT_RDWR);
        QVERIFY(!greetsWithin(probe, 20));

        // The probe connects again; this time the owner answers.
        const int answering = acceptProbe(listener, probe);
        QVERIFY(answering >= 0);
        QCOMPARE(::write(answering, "\x0a", 1), ssize_t(1));
        QVERIFY(greetsWithin(probe, 500));
    }

    // A process with no listening socket, or one that is gone, never greets.
    void noSocketNoGreeting()
    {
        ServerGreeting gone(0);
        QVERIFY(!gone.received());
        QVERIFY(ProcScan::listeningAddresses(0).isEmpty());
    }
};

VARNEK_TEST_MAIN(TestServerGreeting)
#include "tst_servergreeting.moc"
