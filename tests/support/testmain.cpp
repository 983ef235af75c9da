// main() of a folder's test program: the first argument names the test to run.
#include "testenv.h"

#include <QByteArray>
#include <QFile>
#include <QMap>

#include <cstdio>
#include <cstring>
#include <memory>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Set for the programs a test starts: the working folder of the test that started them.
const char startedByTest[] = "VARNEK_TEST_WORKDIR";

QMap<QByteArray, TestSuite::Entry> &entries()
{
    static QMap<QByteArray, TestSuite::Entry> map;
    return map;
}

QByteArray &current()
{
    static QByteArray name;
    return name;
}

} // namespace

int TestSuite::add(const char *sourceFile, Entry entry)
{
    // .../tst_<name>.cpp -> <name>
    QByteArray name(sourceFile);
    name = name.mid(name.lastIndexOf('/') + 1);
    if (name.startsWith("tst_"))
        name = name.mid(4);
    if (name.endsWith(".cpp"))
        name.chop(4);
    if (entries().contains(name)) {
        std::fprintf(stderr, "two tests are named %s\n", name.constData());
        std::abort();
    }
    entries().insert(name, entry);
    return entries().size();
}

QStringList TestSuite::childArguments()
{
    return {QString::fromLatin1(current())};
}

int main(int argc, char **argv)
{
    const TestSuite::Entry entry = argc >= 2 ? entries().value(QByteArray(argv[1])) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "usage: %s TEST [QTest options]\ntests:", argv[0]);
        for (const QByteArray &name : entries().keys())
            std::fprintf(stderr, " %s", name.constData());
        std::fprintf(stderr, "\n");
        return 2;
    }
    current() = argv[1];
    // Each test program works in a folder of its own: what the program keeps in its working
    // folder (the settings file, the desk's store of unsettled businesses) is never another
    // test's, however many tests run at once. A program that a test starts (this test program
    // again, as another desk) works where it was started, and ends with the test.
    std::unique_ptr<TempWorkDir> work;
    if (qEnvironmentVariableIsSet(startedByTest)) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() == 1)
            return 1;
    } else {
        work.reset(new TempWorkDir);
        if (!work->isValid()) {
            std::fprintf(stderr, "no temporary working folder could be made\n");
            return 1;
        }
        qputenv(startedByTest, QFile::encodeName(work->path()));
    }
    // The test sees the program name and its own options, as if it were a program of its own.
    argv[1] = argv[0];
    return entry(argc - 1, argv + 1);
}
