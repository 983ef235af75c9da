// A reader that a crafted file has taken over reaches nothing beyond what it was handed. A
// stand-in for it, started as the program starts the workbook helper and confined by the
// helper's own code, tries the program's memory, tracing and signalling the program, files
// (reading, creating, its workbook by another name), a connection to the desk's own port, the
// display's socket, a process of its own and a program: each is refused, nothing reaches the
// listening sockets, nothing is created, and its environment holds nothing of the program's.
#include "testenv.h"
#include "testpaths.h"

#include "platform/workbookprocess.h"

#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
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

        const QByteArray tries[][2] = {
            {"memory", ""},
            {"trace", ""},
            {"signal", ""},
            {"open", QFile::encodeName(secret)},
            {"open", "/etc/passwd"},
            {"create", QFile::encodeName(created)},
            {"reopen", QByteArray::number(Workbook::kReaderInput)},   // its workbook by a name
            {"tcp", QByteArray::number(port)},
            {"unix", displayPath},
            {"fork", ""},
            {"run", "/bin/true"},
        };
        QByteArray instructions = "environment\nreopen-memory\n";
        for (const auto &t : tries)
            instructions += t[0] + (t[1].isEmpty() ? QByteArray() : " " + t[1]) + "\n";
        const QString workbook = dir.filePath(QStringLiteral("instructions"));
        {
            QFile f(workbook);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(instructions);
        }

        const QString program = Workbook::readerProgram();
        Workbook::setReaderProgram(QStringLiteral(VARNEK_BINARY_DIR "/varnek-hostilereader"));
        const Workbook::Result r = Workbook::WorkbookProcess::read(workbook);
        Workbook::setReaderProgram(program);
        qunsetenv("VARNEK_PROBE_SECRET");
        qunsetenv("DISPLAY");
        QCOMPARE(int(r.error), int(Workbook::Error::CannotOpenFile));
        const QStringList lines = r.detail.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), int(std::size(tries)) + 2);

        // the allocator's settings and the time zone, nothing of the program's
        QCOMPARE(lines.at(0), QStringLiteral("environment GLIBC_TUNABLES,TZ"));
        // the one open it is answered: a memory file of its own, as FreeXL reads the .xls
        QCOMPARE(lines.at(1), QStringLiteral("reopen-memory allowed"));
        QStringList through;   // what was not refused
        for (int i = 0; i < int(std::size(tries)); ++i) {
            const QString line = lines.at(i + 2);
            const QString what = QString::fromLatin1(tries[i][0]) + QLatin1Char(' ');
            if (line != what + QLatin1String("EPERM") && line != what + QLatin1String("EACCES"))
                through << QStringLiteral("%1(%2): %3").arg(what, QString::fromLocal8Bit(tries[i][1]), line);
        }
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
};

VARNEK_TEST_MAIN(TestReaderSandbox)
#include "tst_readersandbox.moc"
