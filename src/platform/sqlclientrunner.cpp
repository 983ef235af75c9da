#include "platform/sqlclientrunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QString &clientDir()
{
    static QString dir;
    return dir;
}

// A pipe that carries a client's option file. The text is written in full before the client
// starts (it is far below the pipe's buffer) and the write end closed; the read end is left
// open across exec, so the client reads it as /dev/fd/N. Both ends are closed here in any case.
class OptionPipe
{
public:
    ~OptionPipe()
    {
        closeReadEnd();
    }
    bool fill(const QByteArray &text, QString *why)
    {
        int fds[2];
        if (::pipe(fds) != 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_read = fds[0];
        ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        const bool ok = text.size() < 4096 && ::write(fds[1], text.constData(), size_t(text.size())) == text.size();
        ::close(fds[1]);
        if (!ok) {
            *why = QStringLiteral("the option text could not be written");
            closeReadEnd();
        }
        return ok;
    }
    int descriptor() const { return m_read; }
    QString path() const { return QStringLiteral("/dev/fd/%1").arg(m_read); }
    void closeReadEnd()
    {
        if (m_read >= 0)
            ::close(m_read);
        m_read = -1;
    }

private:
    int m_read = -1;
};

// A client process that takes the descriptors it is meant to have only: its standard three and
// the option file's pipe. Whatever else the program holds open without close-on-exec (the
// database session's socket among them: the client library opens it so) is closed at the
// client's exec. Only plain system calls run in the child.
class ClientProcess : public QProcess
{
public:
    explicit ClientProcess(int keep) : m_keep(keep)
    {
        struct rlimit lim;
        m_maxFd = (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < 65536)
                      ? int(lim.rlim_cur) : 65536;
    }

protected:
    void setupChildProcess() override
    {
        // Marked rather than closed: QProcess's own pipe that reports a failed exec must stay
        // open until the exec.
        if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd < m_maxFd; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        if (m_keep >= 0)
            ::fcntl(m_keep, F_SETFD, 0);
    }

private:
    int m_keep;
    int m_maxFd = 0;
};

// How long a client gets to end after it was asked to stop, before it is killed.
constexpr int StopGraceMs = 5000;

QString trimmedText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace

SqlClientRunner::SqlClientRunner(const QString &program, QObject *parent)
    : QObject(parent), m_program(program)
{
}

SqlClientRunner::~SqlClientRunner() = default;

void SqlClientRunner::setClientDirectory(const QString &dir)
{
    clientDir() = dir;
}

QString SqlClientRunner::clientDirectory()
{
    return clientDir();
}

QString SqlClientRunner::findProgram(const QString &program)
{
    if (program.isEmpty())
        return QString();
    const QString dir = clientDir();
    if (dir.isEmpty())
        return QStandardPaths::findExecutable(program);
    return QStandardPaths::findExecutable(program, QStringList{dir});
}

QByteArray SqlClientRunner::optionFileQuote(const QString &value)
{
    // Inside a quoted option value the client reads \\ \" \' \n \r \t \b as escapes and keeps
    // everything else, '#' and ';' included, as it stands.
    QByteArray out;
    out.reserve(value.size() + 2);
    out += '"';
    const QByteArray utf8 = value.toUtf8();
    for (char c : utf8) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        default: out += c; break;
        }
    }
    out += '"';
    return out;
}

void SqlClientRunner::setStandardInputFile(const QString &fileName)
{
    m_stdinFile = fileName;
    m_stdinData.clear();
    m_hasStdinData = false;
}

void SqlClientRunner::setStandardInputData(const QByteArray &data)
{
    m_stdinData = data;
    m_hasStdinData = true;
    m_stdinFile.clear();
}

QStringList SqlClientRunner::buildArguments(const QString &optionFile) const
{
    QStringList args;
    // The option file must come first: the clients read --defaults-extra-file only there.
    if (!optionFile.isEmpty())
        args << QStringLiteral("--defaults-extra-file=") + optionFile;
    if (!m_login.user.isEmpty())
        args << QStringLiteral("-u") << m_login.user;
    if (!m_login.host.isEmpty())
        args << QStringLiteral("-h") << m_login.host;
    if (m_login.port > 0)
        args << QStringLiteral("-P") << QString::number(m_login.port);
    args << m_arguments;
    return args;
}

SqlClientResult SqlClientRunner::run()
{
    SqlClientResult result;
    const QString path = findProgram(m_program);
    if (path.isEmpty()) {
        result.errorText = QStringLiteral("没有找到“%1”程序！").arg(m_program);
        emit finished();
        return result;
    }
    result.programFound = true;

    // The password reaches the client as its option file through a pipe (/dev/fd/N): it never
    // lies on disk, so nothing is left behind when the program is killed during a dump.
    OptionPipe optionPipe;
    QString optionFileName;
    if (!m_login.password.isEmpty()) {
        QString why;
        if (!optionPipe.fill("[client]\npassword=" + optionFileQuote(m_login.password) + '\n', &why)) {
            result.errorText = QStringLiteral("无法把选项交给“%1”：%2").arg(m_program, why);
            emit finished();
            return result;
        }
        optionFileName = optionPipe.path();
    }

    ClientProcess proc(optionPipe.descriptor());
    proc.setProgram(path);
    proc.setArguments(buildArguments(optionFileName));
    if (!m_workingDirectory.isEmpty())
        proc.setWorkingDirectory(m_workingDirectory);
    if (!m_stdinFile.isEmpty())
        proc.setStandardInputFile(m_stdinFile);
    if (!m_stdoutFile.isEmpty())
        proc.setStandardOutputFile(m_stdoutFile, QIODevice::Truncate);

    QElapsedTimer clock;
    clock.start();
    proc.start();
    if (!proc.waitForStarted(m_timeoutMs > 0 ? m_timeoutMs : -1)) {
        result.errorText = QStringLiteral("无法启动“%1”：%2").arg(m_program, proc.errorString());
        emit finished();
        return result;
    }
    result.started = true;
    optionPipe.closeReadEnd();   // the client has its own copy of the descriptor
    emit started(proc.processId());

    if (m_hasStdinData)
        proc.write(m_stdinData);
    if (m_stdinFile.isEmpty())
        proc.closeWriteChannel();   // a client reading a pipe ends at its end

    const qint64 left = m_timeoutMs > 0 ? qMax<qint64>(1, m_timeoutMs - clock.elapsed()) : -1;
    if (m_processEvents) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&proc, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                         &QEventLoop::quit);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (proc.state() != QProcess::NotRunning) {
            if (left > 0)
                limit.start(int(qMin<qint64>(left, INT_MAX)));
            loop.exec();
        }
    } else if (proc.state() != QProcess::NotRunning) {
        proc.waitForFinished(int(qMin<qint64>(left, INT_MAX)));
    }

    if (proc.state() != QProcess::NotRunning) {
        result.timedOut = true;
        proc.terminate();
        if (!proc.waitForFinished(StopGraceMs)) {
            proc.kill();
            proc.waitForFinished(StopGraceMs);
        }
    }

    if (m_stdoutFile.isEmpty())
        result.standardOutput = proc.readAllStandardOutput();
    result.standardError = proc.readAllStandardError();
    result.crashed = !result.timedOut && proc.exitStatus() == QProcess::CrashExit;
    result.exitCode = proc.exitCode();

    const QString clientText = trimmedText(result.standardError);
    if (result.timedOut) {
        result.errorText = QStringLiteral("“%1”运行超过 %2 秒仍未结束，已被终止。")
                               .arg(m_program).arg((m_timeoutMs + 999) / 1000);
    } else if (result.crashed) {
        result.errorText = QStringLiteral("“%1”异常终止。").arg(m_program);
    } else if (result.exitCode != 0) {
        result.errorText = QStringLiteral("“%1”执行出错（退出码 %2）。").arg(m_program).arg(result.exitCode);
    }
    if (!result.errorText.isEmpty() && !clientText.isEmpty())
        result.errorText += QLatin1Char('\n') + clientText;

    emit finished();
    return result;
}
