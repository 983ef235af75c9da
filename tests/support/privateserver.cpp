/*
 * Runs a private MariaDB server for one test by calling shell scripts from the source tree through
 * bash: start() and stop() run scripts/testdb on the temporary directory, restart() sources
 * mariadb-lib.sh to restart on the same data and port, and freeze() and thaw() signal the process
 * named in the server's pid file. Each run's merged output becomes message().
 */
#include "privateserver.h"

#include "testpaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <signal.h>

PrivateServer::PrivateServer() = default;

PrivateServer::~PrivateServer()
{
    if (m_frozen)
        thaw();
    if (m_started)
        stop();
}

// Output is merged so that message() carries whatever the script printed; a process that does not
// finish in time is killed and reaped before returning false.
bool PrivateServer::script(const QString &command, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral(VARNEK_SOURCE_DIR "/scripts/testdb"), command, m_dir.path()});
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        m_message = QStringLiteral("scripts/testdb %1 did not finish: %2").arg(command, QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    m_message = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool PrivateServer::start()
{
    if (!m_dir.isValid()) {
        m_message = QStringLiteral("no temporary directory");
        return false;
    }
    m_started = true;   // a start that failed half-way may still leave a server to stop
    if (!script(QStringLiteral("start"), 120000))
        return false;
    // The facts come from the testdb directory the script filled; an invalid set makes start()
    // fail with its error as the message.
    m_facts = TestDb::factsIn(m_dir.path() + QStringLiteral("/testdb"));
    if (!m_facts.valid)
        m_message = m_facts.error;
    return m_facts.valid;
}

bool PrivateServer::stop()
{
    // Cleared before the script runs, so the destructor does not try a failed stop again.
    m_started = false;
    return script(QStringLiteral("stop"), 120000);
}

bool PrivateServer::restart(const QStringList &serverArguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // bash -c takes "restart" as $0, the library as $1, the data directory as $2 and the port as
    // $3; serverArguments follow as "$@" after shift 3. The port comes from facts, so this needs a
    // start() that succeeded.
    const QString script = QStringLiteral(
        ". \"$1\"; dir=$2 port=$3; shift 3; mariadb_stop \"$dir\" && mariadb_start \"$dir\" \"$port\" \"$@\" >/dev/null");
    p.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), script, QStringLiteral("restart"),
                                                QStringLiteral(VARNEK_SOURCE_DIR "/scripts/mariadb-lib.sh"),
                                                m_dir.path() + QStringLiteral("/testdb"), QString::number(m_facts.port)}
                                        + serverArguments);
    if (!p.waitForStarted() || !p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        m_message = QStringLiteral("the restart did not finish: %1").arg(QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    m_message = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

qint64 PrivateServer::pid() const
{
    QFile f(m_dir.path() + QStringLiteral("/testdb/mysqld.pid"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // A missing, unreadable or non-numeric pid file gives -1, which freeze() and thaw() treat as
    // failure.
    const qint64 p = f.readAll().trimmed().toLongLong(&ok);
    return ok ? p : -1;
}

namespace {

// Whether every thread of the process is stopped: kill() only queues the stop, and a thread that
// is running meanwhile may still answer a statement.
bool allThreadsStopped(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        return false;
    for (const QString &id : ids) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;   // a thread that ended
        // "pid (name) S ...": the state follows the name's closing parenthesis.
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        // The name may itself contain ')', so the last one is used; the state letter sits two
        // characters after it, past the space. A line too short gives '?', which counts as
        // running.
        const char state = close >= 0 && close + 2 < text.size() ? text.at(close + 2) : '?';
        if (state != 'T' && state != 't' && state != 'Z' && state != 'X')
            return false;
    }
    return true;
}

} // namespace

bool PrivateServer::freeze()
{
    const qint64 p = pid();
    // m_frozen is set once the signal is sent, even when the wait below then times out, so the
    // destructor still sends SIGCONT.
    m_frozen = p > 0 && ::kill(pid_t(p), SIGSTOP) == 0;
    if (!m_frozen)
        return false;
    QElapsedTimer waited;
    waited.start();
    while (!allThreadsStopped(p)) {
        if (waited.elapsed() > 10000)
            return false;
        QThread::msleep(1);
    }
    return true;
}

bool PrivateServer::thaw()
{
    const qint64 p = pid();
    const bool ok = p > 0 && ::kill(pid_t(p), SIGCONT) == 0;
    if (ok)
        m_frozen = false;
    return ok;
}
