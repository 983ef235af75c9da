#include "serverwatch.h"

#include "dbsession.h"
#include "sqlerrorkind.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <dlfcn.h>
#include <sys/socket.h>

namespace {

// The socket of a connection of the MySQL driver: the client library's mysql_get_socket(), found
// in the library the driver has loaded.
int socketOf(const QSqlDatabase &db)
{
    using GetSocket = int (*)(void *);
    static const GetSocket getSocket = []() -> GetSocket {
        for (const char *name : {"libmariadb.so.3", "libmysqlclient.so.21", "libmysqlclient.so.18"}) {
            if (void *lib = dlopen(name, RTLD_LAZY | RTLD_NOLOAD))
                if (void *f = dlsym(lib, "mysql_get_socket"))
                    return reinterpret_cast<GetSocket>(f);
        }
        return reinterpret_cast<GetSocket>(dlsym(RTLD_DEFAULT, "mysql_get_socket"));
    }();
    if (!getSocket || !db.isOpen() || !db.driver())
        return -1;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "MYSQL*") != 0)
        return -1;
    void *mysql = *static_cast<void *const *>(handle.data());
    return mysql ? getSocket(mysql) : -1;
}

// The server of the watched connection, as the question needs it.
struct Server {
    QString host;
    int port = -1;
    QString user;
    QString password;
    int socket = -1;   // the watched connection's socket; -1: nothing to close
};

class Watch : public QThread
{
public:
    explicit Watch(const ServerWatch::Limits &limits) : m_limits(limits)
    {
        m_clock.start();
        beat();
    }

    void beat() { m_lastBeat.store(m_clock.elapsed()); }

    void setServer(const Server &s)
    {
        QMutexLocker lock(&m_mutex);
        m_server = s;
    }
    void forgetSocket()
    {
        QMutexLocker lock(&m_mutex);
        m_server.socket = -1;
    }
    void finish() { m_stopping.store(true); }

    std::atomic<bool> cutSinceTaken{false};

protected:
    void run() override
    {
        qint64 askedAt = -1;
        while (!m_stopping.load()) {
            QThread::msleep(100);
            const qint64 now = m_clock.elapsed();
            const qint64 busy = now - m_lastBeat.load();
            if (busy < m_limits.busyMs) {
                askedAt = -1;
                continue;
            }
            if (askedAt >= 0 && now - askedAt < m_limits.busyMs)
                continue;
            askedAt = now;
            Server s;
            {
                QMutexLocker lock(&m_mutex);
                s = m_server;
            }
            if (s.socket < 0 || answers(s))
                continue;
            // Closed only while the watched thread still waits, and the socket is still the one of
            // the connection it waits on (a reconnect forgets it first).
            QMutexLocker lock(&m_mutex);
            const qint64 waited = m_clock.elapsed() - m_lastBeat.load();
            if (m_server.socket == s.socket && waited >= m_limits.busyMs) {
                // Marked first: the waiting statement fails as soon as the socket is shut, and
                // whoever it reports to asks at once whether the watch cut it.
                cutSinceTaken.store(true);
                m_server.socket = -1;
                ::shutdown(s.socket, SHUT_RDWR);
                emit ServerWatch::instance()->cut(int(waited));
            }
        }
        if (QSqlDatabase::contains(probeName()))
            QSqlDatabase::removeDatabase(probeName());
    }

private:
    QString probeName() const { return QStringLiteral("serverwatch-question"); }

    // Whether the server answers a connection of its own within the time-outs. Any error the
    // server sends is an answer; only a connection it does not take or a reply that does not
    // come is none.
    bool answers(const Server &s)
    {
        bool answered = true;
        {
            QSqlDatabase db = QSqlDatabase::contains(probeName()) ? QSqlDatabase::database(probeName(), false)
                                                                  : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), probeName());
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setUserName(s.user);
            db.setPassword(s.password);
            db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=%1")
                                     .arg(m_limits.probeSeconds));
            QSqlError error;
            if (db.open()) {
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral("SELECT 1")))
                    error = q.lastError();
            } else {
                error = db.lastError();
            }
            const SqlErrorKind kind = sqlErrorKind(error);
            answered = kind != SqlErrorKind::ConnectionLost && kind != SqlErrorKind::CannotConnect;
            db.close();
        }
        return answered;
    }

    const ServerWatch::Limits m_limits;
    QElapsedTimer m_clock;
    std::atomic<qint64> m_lastBeat{0};
    std::atomic<bool> m_stopping{false};
    QMutex m_mutex;
    Server m_server;
};

Watch *watch = nullptr;
QPointer<QTimer> heartbeat;
QMetaObject::Connection releasing, renewed;

// The default connection's server, read on the watched thread.
Server defaultServer()
{
    Server s;
    if (!QSqlDatabase::contains(QSqlDatabase::defaultConnection))
        return s;
    const QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    s.host = db.hostName();
    s.port = db.port();
    s.user = db.userName();
    s.password = db.password();
    s.socket = socketOf(db);
    return s;
}

} // namespace

ServerWatch *ServerWatch::instance()
{
    static ServerWatch w;
    return &w;
}

void ServerWatch::start(const Limits &limits)
{
    stop();
    watch = new Watch(limits);
    watch->setServer(defaultServer());
    heartbeat = new QTimer;
    heartbeat->setInterval(qMax(50, limits.busyMs / 10));
    QObject::connect(heartbeat.data(), &QTimer::timeout, heartbeat.data(), []() {
        if (watch)
            watch->beat();
    });
    heartbeat->start();
    // A reconnect closes the socket the watch knows: it is forgotten before, and the new one read
    // after (both on the thread that reconnects, the watched one).
    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    releasing = QObject::connect(DbSessionEvents::instance(), &DbSessionEvents::releasing, heartbeat.data(),
                                 [name](const QString &connection) {
                                     if (connection == name && watch)
                                         watch->forgetSocket();
                                 }, Qt::DirectConnection);
    renewed = QObject::connect(DbSessionEvents::instance(), &DbSessionEvents::renewed, heartbeat.data(),
                               [name](const QString &connection, bool) {
                                   if (connection == name && watch)
                                       watch->setServer(defaultServer());
                               }, Qt::DirectConnection);
    watch->start();
}

void ServerWatch::start()
{
    start(Limits());
}

void ServerWatch::stop()
{
    QObject::disconnect(releasing);
    QObject::disconnect(renewed);
    delete heartbeat.data();
    if (watch) {
        watch->finish();
        watch->wait();
        delete watch;
        watch = nullptr;
    }
}

bool ServerWatch::running()
{
    return watch != nullptr;
}

bool ServerWatch::takeCut()
{
    return watch && watch->cutSinceTaken.exchange(false);
}

QString ServerWatch::unansweredText()
{
    return QStringLiteral("数据库服务器长时间没有响应（服务器停住了，或者网络断了），与它的连接已经断开。");
}
