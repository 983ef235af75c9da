// The program's memory is its own: started as an ordinary user, Varnek makes itself undumpable
// at once, so that its /proc files pass to root and another process of the same user (a reader
// taken over by a crafted file, any program of the desktop) can neither read its memory nor its
// environment. (The tests run as root, who may read any process: the program and the prying
// process run as the user nobody.)
#include "testenv.h"
#include "testpaths.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

QStringList asNobody(const QStringList &command)
{
    return QStringList{QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNobody),
                       QStringLiteral("--clear-groups"), QStringLiteral("--")}
           + command;
}

} // namespace

class TestProgramMemory : public QObject
{
    Q_OBJECT
private slots:
    void othersOfTheUserCannotReadIt()
    {
        QVERIFY2(::geteuid() == 0, "the test starts the program as another user");
        QTemporaryDir dir;   // the program's working folder, where it keeps its settings
        QVERIFY(dir.isValid());
        QCOMPARE(::chown(QFile::encodeName(dir.path()).constData(), kNobody, kNobody), 0);
        QProcess program;
        program.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), dir.path());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral("setpriv"), asNobody({QStringLiteral(VARNEK_BINARY_DIR "/Varnek")}));
        QVERIFY(program.waitForStarted());
        const QByteArray proc = "/proc/" + QByteArray::number(program.processId());

        // Once the program runs (not setpriv before it), its files in /proc pass to root as it
        // makes itself undumpable; they stay the user's where it does not.
        QElapsedTimer clock;
        clock.start();
        bool undumpable = false;
        while (!undumpable && clock.elapsed() < 20000 && program.state() == QProcess::Running) {
            QFile comm(QString::fromLatin1(proc + "/comm"));
            struct stat st;
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Varnek"
                && ::stat((proc + "/mem").constData(), &st) == 0)
                undumpable = st.st_uid == 0;
            if (!undumpable)
                QTest::qWait(20);
        }
        // another process of the user tries to read the program's memory and its environment
        QProcess prying;
        prying.setProcessChannelMode(QProcess::MergedChannels);
        prying.start(QStringLiteral("setpriv"),
                     asNobody({QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("head -c0 %1/mem && head -c1 %1/environ").arg(QString::fromLatin1(proc))}));
        QVERIFY(prying.waitForFinished());
        const QByteArray told = prying.readAll();
        const int exitCode = prying.exitCode();
        program.kill();
        program.waitForFinished();
        QVERIFY2(undumpable, "the program's /proc files stayed the user's");
        QVERIFY2(exitCode != 0 && told.contains("Permission denied"), told.constData());
    }
};

VARNEK_TEST_MAIN(TestProgramMemory)
#include "tst_programmemory.moc"
