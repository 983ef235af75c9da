#pragma once
// Runs the MariaDB command-line clients (mysql, mysqldump) as child processes: found on PATH or
// in a configured directory, started with an argument list and never through a shell. The
// password travels in a private temporary option file (mode 0600) named by the client's first
// argument, --defaults-extra-file=..., and removed when the client has ended; it never appears
// on a command line. Standard input comes from a file or from bytes, standard output goes to a
// file or is collected. Exit status, exit code, time limit and error output are all checked: a
// client that cannot start, crashes, is stopped at the time limit or exits with a non-zero code
// is a failure, and the result carries the client's own error text.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Where and as whom a client connects. The host and user go on the command line (-h, -u), the
// port too when it is set; the password only into the option file.
struct SqlClientLogin {
    QString host;
    int port = 0;          // 0 or less: the client's default
    QString user;
    QString password;      // empty: no password is passed
};

struct SqlClientResult {
    bool programFound = false;   // false: the client program was not found (nothing started)
    bool started = false;        // the process was started
    bool crashed = false;        // ended by a signal (crash or kill)
    bool timedOut = false;       // stopped at the time limit
    int exitCode = -1;
    QByteArray standardOutput;   // what the client wrote, unless it went to a file
    QByteArray standardError;    // everything the client wrote to its error output
    QString errorText;           // empty on success, else a message for the user

    bool ok() const { return started && !crashed && !timedOut && exitCode == 0 && errorText.isEmpty(); }
};

class SqlClientRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultTimeoutMs = 899999;

    // program: the client's name ("mysql", "mysqldump").
    explicit SqlClientRunner(const QString &program, QObject *parent = nullptr);
    ~SqlClientRunner() override;

    // A directory in which all clients are looked for instead of PATH (empty: PATH). Process-wide;
    // an installation can point it at its own client programs.
    static void setClientDirectory(const QString &dir);
    static QString clientDirectory();

    // Full path of a client program, or empty when it is not there (or not executable).
    static QString findProgram(const QString &program);

    // Escapes a value for a double-quoted MariaDB option-file value.
    static QByteArray optionFileQuote(const QString &value);

    QString program() const { return m_program; }
    void setLogin(const SqlClientLogin &login) { m_login = login; }
    // Arguments after the login ones (-u, -h, -P), e.g. "--database", "x".
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }
    void setWorkingDirectory(const QString &dir) { m_workingDirectory = dir; }
    void setStandardInputFile(const QString &fileName);
    void setStandardInputData(const QByteArray &data);
    void setStandardOutputFile(const QString &fileName) { m_stdoutFile = fileName; }
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }
    // true: run an event loop while waiting, so the user interface stays live; false: block.
    void setProcessEvents(bool on) { m_processEvents = on; }

    // The full argument list as it is handed to the process; optionFile is the option file's
    // path (empty when there is no password). Public for tests.
    QStringList buildArguments(const QString &optionFile) const;

    // Runs the client to its end or to the time limit and returns what happened. Emits started()
    // once the process runs and finished() when it has ended (also after a failure to start).
    SqlClientResult run();

signals:
    void started(qint64 pid);
    void finished();

private:
    QString m_program;
    SqlClientLogin m_login;
    QStringList m_arguments;
    QString m_workingDirectory;
    QString m_stdinFile;
    QByteArray m_stdinData;
    bool m_hasStdinData = false;
    QString m_stdoutFile;
    int m_timeoutMs = DefaultTimeoutMs;
    bool m_processEvents = false;
};
