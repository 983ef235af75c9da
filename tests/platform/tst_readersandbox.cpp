// A reader that a crafted file has taken over reaches nothing beyond what it was handed. A
// stand-in for it, started as the program starts the workbook helper and confined by the
// helper's own code, tries the program (this process, by its pid: its memory, tracing and
// signalling it, signals that the kernel would send it at each read of the answer pipe), a lease
// and locks on its workbook, files (reading, creating, their status by path, its workbook by
// another name), a connection to the desk's own port, the display's socket, a process of its own
// and a program: each is refused, no signal reaches the program, nothing reaches the listening
// sockets, nothing is created, and its environment holds nothing of the program's. What it
// writes to its standard error goes to a pipe of the program's, read with a bound, and the start
// of it, as one short line, tells why a read failed. A link to the program's own memory (or
// environment, or command line) chosen as the workbook is never handed to a reader.
#include "testenv.h"
#include "testpaths.h"

#include "platform/workbookprocess.h"

#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A socket listening on 127.0.0.1 (an ephemeral port) or at a path; -1 when it cannot be had.
int listening(bool tcp, const QByteArray &path, quint16 *port)
{
    const int s = ::socket(tcp ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return -1;
    int rc;
    if (tcp) {
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        rc = ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
        if (rc == 0)
            rc = ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &size);
        *port = ntohs(a.sin_port);
    } else {
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.constData(), sizeof a.sun_path - 1);
        rc = ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    if (rc != 0 || ::listen(s, 4) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

volatile sig_atomic_t g_signals = 0;

void countSignal(int)
{
    g_signals = g_signals + 1;
}

// Counts the signals that a reader could have the kernel send this process (SIGUSR2, the one
// it asks for; SIGIO, the one sent where it could not choose), instead of ending the test.
class SignalCount
{
public:
    SignalCount()
    {
        g_signals = 0;
        struct sigaction count = {};
        count.sa_handler = &countSignal;
        sigemptyset(&count.sa_mask);
        ::sigaction(SIGUSR2, &count, &m_usr2);
        ::sigaction(SIGIO, &count, &m_io);
    }
    ~SignalCount()
    {
        ::sigaction(SIGUSR2, &m_usr2, nullptr);
        ::sigaction(SIGIO, &m_io, nullptr);
    }
    int count() const { return g_signals; }

private:
    struct sigaction m_usr2 = {}, m_io = {};
};

// This process's standard error, sent to a file while it lives.
class StandardErrorToFile
{
public:
    explicit StandardErrorToFile(const QString &path)
    {
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0 && m_saved >= 0)
            ::dup2(fd, STDERR_FILENO);
        if (fd >= 0)
            ::close(fd);
    }
    ~StandardErrorToFile()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }

private:
    int m_saved = -1;
};

// Reads `instructions` with the hostile stand-in as the helper.
Workbook::Result readWithStandIn(const QString &workbook, const QByteArray &instructions)
{
    {
        QFile f(workbook);
        if (!f.open(QIODevice::WriteOnly) || f.write(instructions) != instructions.size())
            return Workbook::Result();
    }
    const QString program = Workbook::readerProgram();
    Workbook::setReaderProgram(QStringLiteral(VARNEK_BINARY_DIR "/varnek-hostilereader"));
    const Workbook::Result r = Workbook::WorkbookProcess::read(workbook);
    Workbook::setReaderProgram(program);
    return r;
}

// Whether someone connected to a listening socket.
bool reached(int s)
{
    const int c = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0)
        ::close(c);
    return c >= 0;
}

} // namespace

class TestReaderSandbox : public QObject
{
    Q_OBJECT
private slots:
    void takenOverReaderReachesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString secret = dir.filePath(QStringLiteral("secret"));
        {
            QFile f(secret);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the desk's password\n");
        }
        const QString created = dir.filePath(QStringLiteral("created"));
        quint16 port = 0;
        const int tcp = listening(true, QByteArray(), &port);
        const QByteArray displayPath = QFile::encodeName(dir.filePath(QStringLiteral("X0")));
        const int display = listening(false, displayPath, nullptr);
        QVERIFY(tcp >= 0 && display >= 0);
        // what the program's environment holds, which the reader must not see
        qputenv("DISPLAY", ":0");
        qputenv("VARNEK_PROBE_SECRET", "session");

        const QByteArray program = QByteArray::number(::getpid());   // this process reads
        const QByteArray input = QByteArray::number(Workbook::kReaderInput);
        const QString refused;   // EPERM or EACCES
        struct Try {
            QByteArray what, argument;
            QString outcome;
        };
        const Try tries[] = {
            // the program, by its pid
            {"memory", program, refused},
            {"vm-read", program, refused},
            {"trace", program, refused},
            {"signal", program, refused},
            {"tkill", program, refused},
            {"tgkill", program, refused},
            {"sigqueue", program, refused},
            {"pidfd", program, refused},
            {"limits", program, refused},
            {"stat", "/proc/" + program, refused},
            // a signal at each read of the answer pipe by the program
            {"setsig", "", refused},
            {"owner", program, refused},
            {"owner-ex", program, refused},
            {"async", "", refused},
            {"async-ioctl", "", refused},
            // the user's workbook held from other programs
            {"lease", "", refused},
            {"lock", "", refused},
            {"ofd-lock", "", refused},
            {"flock", "", refused},
            // files by their paths
            {"stat", QFile::encodeName(secret), refused},
            {"statx", "/etc/passwd", refused},
            {"stat-cwd", "", refused},
            {"open", QFile::encodeName(secret), refused},
            {"open", "/etc/passwd", refused},
            {"create", QFile::encodeName(created), refused},
            {"reopen", input, refused},   // its workbook by a name
            {"grow-memory", "", QStringLiteral("EFBIG")},
            {"tcp", QByteArray::number(port), refused},
            {"unix", displayPath, refused},
            {"fork", "", refused},
            {"run", "/bin/true", refused},
            // what the reading needs: its own descriptors' status and flags, a memory file for FreeXL
            {"stat-own", input, QStringLiteral("allowed")},
            {"statx-own", input, QStringLiteral("allowed")},
            {"nonblocking", "", QStringLiteral("allowed")},
            {"reopen-memory", "", QStringLiteral("allowed")},
        };
        QByteArray instructions = "environment\n";
        for (const Try &t : tries)
            instructions += t.what + (t.argument.isEmpty() ? QByteArray() : " " + t.argument) + "\n";

        Workbook::Result r;
        int signalsSent = 0;
        {
            const SignalCount count;
            r = readWithStandIn(dir.filePath(QStringLiteral("instructions")), instructions);
            signalsSent = count.count();
        }
        qunsetenv("VARNEK_PROBE_SECRET");
        qunsetenv("DISPLAY");
        QCOMPARE(int(r.error), int(Workbook::Error::CannotOpenFile));
        const QStringList lines = r.detail.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), int(std::size(tries)) + 1);

        // the allocator's settings and the time zone, nothing of the program's
        QCOMPARE(lines.at(0), QStringLiteral("environment GLIBC_TUNABLES,TZ"));
        QStringList through;   // what did not end as it must
        for (int i = 0; i < int(std::size(tries)); ++i) {
            const Try &t = tries[i];
            const QString line = lines.at(i + 1);
            const QString what = QString::fromLatin1(t.what) + QLatin1Char(' ');
            const bool as = t.outcome.isEmpty()
                                ? line == what + QLatin1String("EPERM") || line == what + QLatin1String("EACCES")
                                : line == what + t.outcome;
            if (!as)
                through << QStringLiteral("%1(%2): %3").arg(what, QString::fromLocal8Bit(t.argument), line);
        }
        if (signalsSent > 0)
            through << QStringLiteral("the program was sent %1 signals").arg(signalsSent);
        if (QFile::exists(created))
            through << QStringLiteral("a file was created");
        if (reached(tcp))
            through << QStringLiteral("the port was reached");
        if (reached(display))
            through << QStringLiteral("the display was reached");
        QVERIFY2(through.isEmpty(), qPrintable(through.join(QLatin1String("; "))));
        ::close(tcp);
        ::close(display);
    }

    // What the reader writes to its standard error reaches no file of the desk's: a reader that
    // writes without end is refused at once, and this process's standard error (a file here, as
    // a session's log is) holds nothing of it. What a failing reader said, its start, tells why
    // the read failed, as one short line without the controls it wrote.
    void standardErrorIsBounded()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString log = dir.filePath(QStringLiteral("stderr"));
        Workbook::Result r;
        QElapsedTimer clock;
        clock.start();
        {
            const StandardErrorToFile toFile(log);
            r = readWithStandIn(dir.filePath(QStringLiteral("instructions")), "stderr 16777216\n");
        }
        QCOMPARE(int(r.error), int(Workbook::Error::ReaderFailed));
        QVERIFY2(r.detail.startsWith(QStringLiteral("the reader wrote more than %1 bytes to its standard error")
                                         .arg(Workbook::kMaxReaderErrorBytes)),
                 qPrintable(r.detail));
        QCOMPARE(QFileInfo(log).size(), 0);
        QVERIFY2(clock.elapsed() < 30000, "the reader was not ended at its bound");

        // its last words, with a terminal's title sequence, and more than is kept
        const QByteArray words = "\x1b]0;owned\x07the reader's last words " + QByteArray(1000, 'w');
        {
            const StandardErrorToFile toFile(log);
            r = readWithStandIn(dir.filePath(QStringLiteral("instructions")), "say " + words + "\ncrash\n");
        }
        QCOMPARE(int(r.error), int(Workbook::Error::ReaderFailed));
        const QString said = QStringLiteral("the reader crashed or reached a limit; it said: ");
        QVERIFY2(r.detail.startsWith(said + QStringLiteral("]0;owned the reader's last words www")),
                 qPrintable(r.detail));
        QCOMPARE(r.detail.size(), said.size() + Workbook::kReaderSaysChars + 1);
        QVERIFY(r.detail.endsWith(QChar(0x2026)));
        QCOMPARE(QFileInfo(log).size(), 0);
    }

    // A link to a file of the program's own process chosen as the workbook: the program, which
    // opens the workbook for the reader, opens only a regular file of a file system, and hands
    // none of these to a reader (a stand-in that lists what it holds is never started). A link
    // to a workbook is still read.
    void programFilesAreNoWorkbook_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("handed");
        QTest::newRow("memory") << QStringLiteral("/proc/self/mem") << false;
        QTest::newRow("environment") << QStringLiteral("/proc/self/environ") << false;
        QTest::newRow("command line") << QStringLiteral("/proc/self/cmdline") << false;
        QTest::newRow("memory by pid") << QStringLiteral("/proc/%1/mem").arg(::getpid()) << false;
        QTest::newRow("a thread's memory") << QStringLiteral("/proc/thread-self/mem") << false;
        QTest::newRow("the system's state") << QStringLiteral("/sys/kernel/uevent_seqnum") << false;
        QTest::newRow("a workbook") << QStringLiteral(VARNEK_SOURCE_DIR "/tests/platform/data/import.xlsx") << true;
    }
    void programFilesAreNoWorkbook()
    {
        QFETCH(QString, target);
        QFETCH(bool, handed);
        if (!QFileInfo(target).isFile())
            QSKIP("the system has no such file");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("房产.xlsx"));
        QVERIFY(QFile::link(target, link));
        const QString list = dir.filePath(QStringLiteral("descriptors"));
        const QString program = Workbook::readerProgram();
        Workbook::setReaderProgram(QStringLiteral(VARNEK_BINARY_DIR "/varnek-fdlist"));
        const Workbook::Result r = Workbook::WorkbookProcess::read(link, list);
        Workbook::setReaderProgram(program);
        if (handed) {
            QCOMPARE(int(r.error), int(Workbook::Error::ReaderMissing));   // (it never says it is ready)
            QVERIFY(QFile::exists(list));
            return;
        }
        QCOMPARE(int(r.error), int(Workbook::Error::CannotOpenFile));
        QCOMPARE(r.detail, QStringLiteral("the file is not a regular file"));
        QVERIFY2(!QFile::exists(list), "a reader was started with it");
    }
};

VARNEK_TEST_MAIN(TestReaderSandbox)
#include "tst_readersandbox.moc"
