#pragma once
// A TCP proxy between the program and a server, for tests of a slow or failing network: the
// program connects to the proxy, which connects on to the server. Forwarding, every piece of
// data is passed on after a delay in each direction (a round trip costs twice the delay). In
// the failing modes each new connection is answered as a failing server or network answers it:
// closed at once, or refused with the server's "Too many connections" (1040) in place of its
// greeting. Connections made before stay as they are until cutAll(). With more than one server
// it deals new connections out to them in turn, as a round-robin balancer in front of several
// servers does; it can hold one statement back, as a server that is slow to take it, and hold
// what the program sends from a chosen piece on (holdAfter()).
//
// It can also hold a COMMIT on its way to the server (holdNextCommit()): the server then keeps
// the transaction open with its rows locked, its session alive, while the program waits for an
// answer that cannot come, until the test releases it (releaseHeld()) or cuts the links.
#include <QString>

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class LinkProxy
{
public:
    enum class Mode { Forward, CloseAtOnce, TooManyConnections };

    LinkProxy(const QString &host, int port);
    ~LinkProxy();
    LinkProxy(const LinkProxy &) = delete;
    LinkProxy &operator=(const LinkProxy &) = delete;

    // Listens on 127.0.0.1 at a port of its own; false when it cannot.
    bool start();
    int port() const { return m_port; }

    void setDelayMs(int oneWayMs) { m_delayMs = oneWayMs; }
    // Passes on the next `pieces` pieces of data the program sends (on any connection) and holds
    // every later one, as a server that stops answering at a chosen statement, until release().
    void holdAfter(int pieces) { m_passBeforeHold = pieces; }
    void release()
    {
        m_passBeforeHold = -1;
        m_passStatements = -1;
    }
    // As holdAfter(), counting the statements the program sends instead of the pieces of data:
    // the commands it awaits an answer for (a statement run, prepared or executed, a transaction's
    // COMMIT), not the closing of a prepared statement, which the client library sends without
    // waiting, often in one piece with the next command. So a hold lands at the same statement of
    // an operation in every run. The first `statements` pass; the next one and everything after it
    // is held (a piece that holds both is split there) until release().
    void holdAfterStatements(int statements) { m_passStatements = statements; }
    // The statements still passed on before the hold (-1: none asked); a test lets a part of the
    // program's work pass that must not count (a client program it starts), and then goes on with
    // holdAfterStatements() of what was left.
    int statementsBeforeHold() const { return m_passStatements; }
    // Whether a piece is held now.
    bool holding() const { return m_holding > 0; }
    // Another server: each new connection goes to the next server in turn, the first one to the
    // server of the constructor.
    void addServer(const QString &host, int port);
    // The next statement whose whole text is sql (a plain query, or one being prepared) reaches
    // the server ms later; what the client sends after it waits behind it.
    void holdNext(const QByteArray &sql, int ms);
    // Whether a statement was held since holdNext().
    bool held() const { return m_held; }
    void setMode(Mode mode) { m_mode = mode; }
    // Closes every connection passed on so far, as a network that drops them.
    void cutAll();
    // Connections accepted since the start.
    int accepted() const { return m_accepted; }
    // The local ports of the connections to the server passed on now, as the server's process
    // list shows them ("127.0.0.1:port"): a test ends such sessions on the server.
    std::vector<int> serverSidePorts();

    // The next COMMIT a client sends through the proxy (a COM_QUERY packet whose statement is
    // COMMIT) is held: neither it nor anything after it on that connection reaches the server
    // until releaseHeld() or cutAll(). Once only; forwarding otherwise goes on as before.
    void holdNextCommit() { m_holdNextCommit = true; }
    // Whether a COMMIT is held now.
    bool holdingCommit() const { return m_holdingCommit; }
    // Passes the held COMMIT on to the server (dropped when its connection has gone meanwhile).
    void releaseHeld() { m_holdingCommit = false; }

private:
    struct Link;
    void acceptLoop();
    void pass(const std::shared_ptr<Link> &link, bool toServer);
    // Waits while what the program sends is held (holdAfter()).
    void holdIfAsked(const Link &link);
    // With holdAfterStatements(): where in the n bytes read the hold begins (n: not in them),
    // counting the statements before it; keeps the link's place in a packet that goes on in the
    // next read.
    ssize_t statementHoldAt(Link &link, const char *data, ssize_t n);

    struct Server
    {
        QString host;
        int port = 0;
    };
    std::vector<Server> m_servers;
    int m_next = 0;   // the server of the next connection
    QByteArray m_holdSql;   // guarded by m_mutex
    int m_holdMs = 0;
    std::atomic<bool> m_held{false};
    int m_port = 0;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_delayMs{0};
    std::atomic<Mode> m_mode{Mode::Forward};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_passBeforeHold{-1};   // pieces to the server still passed on; -1: all
    std::atomic<int> m_passStatements{-1};   // statements to the server still passed on; -1: all
    std::atomic<int> m_holding{0};
    std::atomic<bool> m_holdNextCommit{false};
    std::atomic<bool> m_holdingCommit{false};
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Link>> m_links;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};
