#include "servercontrol_instance.h"

#include "platform/linuxservercontrol.h"
#include "platform/procscan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

ThrowawayInstance::ThrowawayInstance() = default;

ThrowawayInstance::~ThrowawayInstance()
{
    if (m_defaultsFile.isEmpty())
        return;
    LinuxServerControl control;
    control.setConfig(config(QStringLiteral("kelmor-none")));
    const ServerDetection d = control.detect();
    for (const ServerProcess &p : d.processes)
        ::kill(pid_t(p.pid), SIGTERM);
    QElapsedTimer t;
    t.start();
    for (const ServerProcess &p : d.processes)
        while (ProcScan::isAlive(p.pid) && t.elapsed() < 60000)
            QThread::msleep(100);
}

QString ThrowawayInstance::serverProgram()
{
    return QStringLiteral("/usr/sbin/mariadbd");
}

QString ThrowawayInstance::serverUser()
{
    return ::geteuid() == 0 ? QStringLiteral("root") : ProcScan::userName(::geteuid());
}

int ThrowawayInstance::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool ThrowawayInstance::setUp(QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary directory");
        return false;
    }
    // The data directory's path stays plain (the install tool cannot take blanks); the option
    // file's directory does not.
    m_dataDir = m_dir.filePath(QStringLiteral("data"));
    const QString cnfDir = m_dir.filePath(QStringLiteral("conf dir 'a' $(x);&|"));
    if (!QDir().mkpath(cnfDir)) {
        *error = QStringLiteral("cannot create %1").arg(cnfDir);
        return false;
    }
    // A temporary directory of its own: a starting server removes every "#sql" file in its
    // temporary directory, which would hit other servers' temporary tables in a shared /tmp.
    const QString tmpDir = m_dir.filePath(QStringLiteral("tmp"));
    QDir().mkpath(tmpDir);
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("mariadb-install-db"),
                  {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + m_dataDir,
                   QStringLiteral("--user=") + serverUser(), QStringLiteral("--auth-root-authentication-method=normal"),
                   QStringLiteral("--skip-test-db"), QStringLiteral("--tmpdir=") + tmpDir});
    if (!install.waitForFinished(120000) || install.exitCode() != 0) {
        *error = QStringLiteral("mariadb-install-db failed: ") + QString::fromLocal8Bit(install.readAll());
        return false;
    }
    m_port = freePort();
    if (m_port == 0) {
        *error = QStringLiteral("no free port");
        return false;
    }
    m_errorLog = m_dir.filePath(QStringLiteral("error.log"));
    m_defaultsFile = cnfDir + QStringLiteral("/my.cnf");
    QFile cnf(m_defaultsFile);
    if (!cnf.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1").arg(m_defaultsFile);
        return false;
    }
    cnf.write(QStringLiteral("[mysqld]\n"
                             "datadir=%1\n"
                             "socket=%2\n"
                             "port=%3\n"
                             "bind-address=127.0.0.1\n"
                             "log-error=%4\n"
                             "pid-file=%5\n"
                             "tmpdir=%6\n"
                             "innodb-buffer-pool-size=32M\n"
                             "character-set-server=utf8mb4\n")
                  .arg(m_dataDir, m_dir.filePath(QStringLiteral("mysqld.sock")))
                  .arg(m_port)
                  .arg(m_errorLog, m_dir.filePath(QStringLiteral("mysqld.pid")), tmpDir)
                  .toUtf8());
    cnf.close();
    cnf.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return true;
}

ServerConfig ThrowawayInstance::config(const QString &serviceName) const
{
    ServerConfig c;
    c.program = serverProgram();
    c.serviceName = serviceName;
    c.defaultsFile = m_defaultsFile;
    c.user = serverUser();
    return c;
}

bool ThrowawayInstance::connects(QString *error) const
{
    const QString name = QStringLiteral("kelmor-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(m_port);
        db.setUserName(QStringLiteral("root"));
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            ok = q.exec(QStringLiteral("SELECT 1")) && q.next() && q.value(0).toInt() == 1;
            if (!ok)
                *error = q.lastError().text();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QString ThrowawayInstance::lastRunLog() const
{
    QFile f(m_errorLog);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(f.readAll());
    const int start = text.lastIndexOf(QStringLiteral("starting as process"));
    return start >= 0 ? text.mid(start) : text;
}
