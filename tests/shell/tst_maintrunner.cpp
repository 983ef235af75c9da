// The SQL client runner: password hand-over, argument order, results of failing, crashing and
// overrunning clients, standard input and output. Against the real test server where a real
// client is needed; a small fake client (a shell script in a configured directory) shows what a
// client receives and how a crash is reported.
#include <QtTest>

#include "connection/sqlnames.h"
#include "platform/sqlclientrunner.h"
#include "testdb.h"
#include "testenv.h"
#include "testpaths.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Copies the test server's connection facts into a login, so a runner reaches the real server as
// the configured account; tests that need another user or password change fields of the returned
// copy.
SqlClientLogin rootLogin()
{
    const TestDb::Facts &f = TestDb::facts();
    SqlClientLogin l;
    l.host = f.host;
    l.port = f.port;
    l.user = f.user;
    l.password = f.password;
    return l;
}

// Returns the whole file, or an empty array when it cannot be opened, so a /proc entry that
// vanished meanwhile or a record file the client never wrote reads as empty instead of aborting.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Command lines (NUL-separated arguments) of every live child of this process.
QList<QByteArray> childCommandLines()
{
    QList<QByteArray> out;
    // The parent-pid field of each stat line is text, so it is compared with this process's pid as
    // text.
    const QString self = QString::number(::getpid());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool isPid = false;
        e.toInt(&isPid);
        if (!isPid)
            continue;
        // The command name in a stat line sits in parentheses and may itself hold spaces or ')',
        // so the remaining fields are located after the last ')'.
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(e));
        const int close = stat.lastIndexOf(')');
        if (close < 0)
            continue;
        // Skipping ") " leaves the fields from the state letter on: index 0 is the state and index
        // 1 the parent pid. For example "812 (sh) S 700 ..." gives "S", "700", so 812 counts as a
        // child only when this process is 700.
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(1) == self.toLatin1())
            out << readAll(QStringLiteral("/proc/%1/cmdline").arg(e));
    }
    return out;
}

} // namespace

class TestSqlClientRunner : public QObject
{
    Q_OBJECT

private:
    // Becomes TMPDIR in initTestCase, so tmpEntries shows whatever the runner leaves behind in its
    // temporary directory.
    QTemporaryDir m_tmp;        // the private temporary directory of this test
    QTemporaryDir m_fakeDir;    // holds the fake client

    // Hidden entries are included, so a leftover dot-file of the runner also makes the list
    // non-empty.
    QStringList tmpEntries() const
    {
        return QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // Temporary files of the runner go here, so the test can see that none is left.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        // QDir::tempPath follows TMPDIR; comparing with the canonical path confirms the variable
        // took effect before any runner starts.
        QCOMPARE(QDir::tempPath(), QDir(m_tmp.path()).canonicalPath());
        // Every test that starts a real client needs valid server facts, so the whole case stops
        // here without them.
        QVERIFY2(TestDb::facts().valid, qPrintable(TestDb::facts().error));
        QString err;
        // The default connection opens without a database; awkwardPasswords creates and drops
        // accounts through it.
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));

        // A fake client that writes down what it received and then behaves as FAKE_MODE says.
        QVERIFY(m_fakeDir.isValid());
        // The fake carries the real client's name, so pointing the client directory at m_fakeDir
        // makes the runner start it instead.
        QFile fake(m_fakeDir.filePath(QStringLiteral("mysql")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        // The script writes each argument on its own line to $FAKE_OUT.args; when the first
        // argument names an option file it records that file's permission bits and content; it
        // copies all standard input to .stdin before acting, so it only proceeds once the runner
        // closes its input; then it kills itself with SIGSEGV, prints an error and exits 1, execs
        // the descriptor lister, or prints "fine".
        fake.write("#!/bin/sh\n"
                   "out=\"$FAKE_OUT\"\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.args\"\n"
                   "case \"$1\" in --defaults-extra-file=*)\n"
                   "  f=\"${1#--defaults-extra-file=}\"; stat -c %a \"$f\" > \"$out.mode\"; cat \"$f\" > \"$out.cnf\";;\n"
                   "esac\n"
                   "cat > \"$out.stdin\"\n"
                   "case \"$FAKE_MODE\" in\n"
                   "  crash) kill -SEGV $$;;\n"
                   "  fail) echo 'ERROR 1146 (42S02) at line 7: Table x.y doesnt exist' >&2; exit 1;;\n"
                   "  descriptors) exec \"$FAKE_FDLIST\" \"$out.fds\" < /dev/null;;\n"
                   "esac\n"
                   "echo fine\n");
        fake.close();
        // Owner-only permissions; without the execute bit the runner could not start the fake at
        // all.
        QVERIFY(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    void cleanup()
    {
        // Resetting after every test keeps a fake chosen by one test from replacing the real
        // client in the next.
        SqlClientRunner::setClientDirectory(QString());
    }

    // While a real client runs, neither its command line nor any other child's holds the
    // password; the option file comes through a pipe and never lies on disk.
    void passwordNeverOnCommandLine()
    {
        // An empty password would make the check that no command line contains it pass trivially,
        // hence the next line.
        const QByteArray password = TestDb::facts().password.toUtf8();
        QVERIFY(!password.isEmpty());
        SqlClientRunner runner(QStringLiteral("mysql"));
        runner.setLogin(rootLogin());
        runner.setArguments({QStringLiteral("-N"), QStringLiteral("-e"),
                             QStringLiteral("SELECT SLEEP(1), 'sleep-done'")});
        // The sampler's timer and the started handler can only fire while run() lets the event
        // loop turn.
        runner.setProcessEvents(true);

        QList<QByteArray> seen;
        QStringList optionFiles;
        QTimer sampler;
        // Every 20 ms while the client lives, the command lines of all children of this process
        // are added to seen.
        connect(&sampler, &QTimer::timeout, [&] { seen << childCommandLines(); });
        // At start the handler takes the client's own command line by pid, every child's, and the
        // TMPDIR listing, which must be empty, showing the option file is not a file there.
        connect(&runner, &SqlClientRunner::started, [&](qint64 pid) {
            seen << readAll(QStringLiteral("/proc/%1/cmdline").arg(pid));
            seen << childCommandLines();
            optionFiles << tmpEntries();
            sampler.start(20);
        });
        const SqlClientResult r = runner.run();
        sampler.stop();
        QVERIFY2(r.ok(), qPrintable(r.errorText));
        // SELECT SLEEP(1) keeps the client alive for about a second so the sampler gets several
        // looks; the marker in the output proves the login, and so the password, worked.
        QVERIFY(r.standardOutput.contains("sleep-done"));   // the password did get through

        // Fewer entries would mean too little was sampled for the checks below to mean anything.
        QVERIFY(seen.size() >= 3);
        bool sawClient = false;
        for (const QByteArray &cmd : seen) {
            QVERIFY2(!cmd.contains(password), cmd.constData());
            // /proc cmdline separates arguments by NUL, so this split gives argv; an entry whose
            // argv[0] ends with the client name must take its option file from an inherited
            // descriptor path as the first argument.
            const QList<QByteArray> args = cmd.split('\0');
            if (args.size() > 1 && args.at(0).endsWith("mysql")) {
                sawClient = true;
                QVERIFY(args.at(1).startsWith("--defaults-extra-file=/dev/fd/"));
            }
        }
        QVERIFY(sawClient);
        // Both the listing taken at start and the one after the run must be empty.
        QCOMPARE(optionFiles, QStringList());
        QVERIFY(tmpEntries().isEmpty());
    }

    // The option file's quoting lets any password through: accounts with awkward passwords
    // log in through it.
    void awkwardPasswords_data()
    {
        QTest::addColumn<QString>("password");
        // Each row holds characters an option file treats specially: quotes and backslash, comment
        // and separator signs with '=', spaces at both ends, non-ASCII text with a tab, and a
        // trailing backslash.
        QTest::newRow("quotes and backslash") << QStringLiteral("a\"b'c\\d");
        QTest::newRow("comment and semicolon") << QStringLiteral("x#y;z = w");
        QTest::newRow("spaces at both ends") << QStringLiteral("  spaced  ");
        QTest::newRow("chinese and tab") << QStringLiteral("密码\t码");
        QTest::newRow("backslash at end") << QStringLiteral("end\\");
    }
    void awkwardPasswords()
    {
        QFETCH(QString, password);
        // A unique name per row keeps repeated runs from colliding with an existing account.
        const QString user = TestDb::uniqueCode(QStringLiteral("pw"), 10);
        // The '%' host lets the account log in from wherever the test runs.
        const QString account = sqlLiteral(user) + QStringLiteral("@'%'");
        QString err;
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE USER %1 IDENTIFIED BY %2")
                                  .arg(account, sqlLiteral(password)),
                              &err),
                 qPrintable(err));
        SqlClientLogin login = rootLogin();
        login.user = user;
        login.password = password;
        SqlClientRunner runner(QStringLiteral("mysql"));
        runner.setLogin(login);
        runner.setArguments({QStringLiteral("-N"), QStringLiteral("-e"), QStringLiteral("SELECT CURRENT_USER()")});
        const SqlClientResult r = runner.run();
        // The account is dropped before any check, so a failing check cannot leave it on the
        // server.
        TestDb::exec(QStringLiteral("DROP USER %1").arg(account));
        QVERIFY2(r.ok(), qPrintable(r.errorText));
        // CURRENT_USER() returns user@host, so output starting with the new user and '@' proves
        // the login succeeded with the awkward password.
        QVERIFY(r.standardOutput.startsWith(user.toUtf8() + '@'));
        QVERIFY(tmpEntries().isEmpty());
    }

    // What a client receives: the option file first, then -u, -h, -P and the caller's arguments;
    // no option file at all with an empty password.
    void argumentsAndOptionFile()
    {
        // From here the fake client runs; FAKE_OUT is the base name of its record files and
        // reaches it through the inherited environment.
        SqlClientRunner::setClientDirectory(m_fakeDir.path());
        const QString out = m_fakeDir.filePath(QStringLiteral("rec"));
        qputenv("FAKE_OUT", QFile::encodeName(out));
        qputenv("FAKE_MODE", "ok");

        // A password with a double quote checks the option file's escaping; the other fields come
        // back as -h, -P and -u arguments.
        SqlClientLogin login{QStringLiteral("db.example"), 3307, QStringLiteral("varnek!abc"),
                             QStringLiteral("p\"w")};
        SqlClientRunner runner(QStringLiteral("mysql"));
        runner.setLogin(login);
        runner.setArguments({QStringLiteral("--database"), QStringLiteral("varnek!abc!s1")});
        runner.setStandardInputData("SELECT 1;\n");
        SqlClientResult r = runner.run();
        QVERIFY2(r.ok(), qPrintable(r.errorText));
        QCOMPARE(r.standardOutput, QByteArray("fine\n"));
        QStringList args = QString::fromUtf8(readAll(out + QStringLiteral(".args"))).split(QLatin1Char('\n'),
                                                                                          Qt::SkipEmptyParts);
        // Nine arguments: the option file, three option-value pairs for user, host and port, and
        // the caller's two.
        QCOMPARE(args.size(), 9);
        QVERIFY(args.at(0).startsWith(QLatin1String("--defaults-extra-file=/dev/fd/")));
        QCOMPARE(args.mid(1), (QStringList{"-u", "varnek!abc", "-h", "db.example", "-P", "3307", "--database",
                                           "varnek!abc!s1"}));
        // A pipe, readable by this user only.
        QVERIFY(readAll(out + QStringLiteral(".mode")).trimmed().endsWith("00"));
        // The option file holds only a [client] section with the password in double quotes, its
        // inner quote escaped by a backslash.
        QCOMPARE(readAll(out + QStringLiteral(".cnf")), QByteArray("[client]\npassword=\"p\\\"w\"\n"));
        QCOMPARE(readAll(out + QStringLiteral(".stdin")), QByteArray("SELECT 1;\n"));
        // The /dev/fd path, looked up in this process, must be gone after the run: the runner's
        // end of the pipe is closed.
        QVERIFY(!QFile::exists(args.at(0).mid(int(strlen("--defaults-extra-file=")))));

        // Without a password: no option file, and standard input from a file.
        QFile::remove(out + QStringLiteral(".mode"));
        // With an empty password and port 0 the expected arguments lose both the option file and
        // -P.
        login.password.clear();
        login.port = 0;
        runner.setLogin(login);
        // An empty list clears the caller arguments of the previous run.
        runner.setArguments({});
        const QString script = m_fakeDir.filePath(QStringLiteral("in.sql"));
        QFile in(script);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("SELECT 2;\n");
        in.close();
        runner.setStandardInputFile(script);
        r = runner.run();
        QVERIFY2(r.ok(), qPrintable(r.errorText));
        args = QString::fromUtf8(readAll(out + QStringLiteral(".args"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(args, (QStringList{"-u", "varnek!abc", "-h", "db.example"}));
        // The old .mode record was removed before this run, so its absence shows the fake saw no
        // option file.
        QVERIFY(!QFile::exists(out + QStringLiteral(".mode")));
        QCOMPARE(readAll(out + QStringLiteral(".stdin")), QByteArray("SELECT 2;\n"));
    }

    // A client holds its standard descriptors and the option file's pipe only: the database
    // session's socket (which the client library opens without close-on-exec) and any other
    // descriptor the program opened so stay here.
    void clientHoldsOnlyItsDescriptors()
    {
        // Running a query ensures the default connection's socket is open in this process before
        // the client starts.
        QCOMPARE(TestDb::rows(QStringLiteral("SELECT 1")), QStringList{QStringLiteral("1")});
        // Opened without O_CLOEXEC, so the client inherits it unless the runner closes it before
        // exec.
        const int own = ::open("/dev/null", O_RDONLY);   // not closed on exec
        QVERIFY(own > STDERR_FILENO);

        SqlClientRunner::setClientDirectory(m_fakeDir.path());
        const QString out = m_fakeDir.filePath(QStringLiteral("held"));
        qputenv("FAKE_OUT", QFile::encodeName(out));
        qputenv("FAKE_MODE", "descriptors");
        // The fake execs this lister, which writes one line per open descriptor, number then
        // description, to the .fds record.
        qputenv("FAKE_FDLIST", VARNEK_BINARY_DIR "/varnek-fdlist");
        SqlClientRunner runner(QStringLiteral("mysql"));
        runner.setLogin(rootLogin());
        const SqlClientResult r = runner.run();
        ::close(own);
        // The client's standard error is appended so a failure shows what the lister or fake
        // reported.
        QVERIFY2(r.ok(), qPrintable(r.errorText + QString::fromUtf8(r.standardError)));

        const QStringList args = QString::fromUtf8(readAll(out + QStringLiteral(".args"))).split(QLatin1Char('\n'));
        QVERIFY(args.at(0).startsWith(QLatin1String("--defaults-extra-file=/dev/fd/")));
        // The number after /dev/fd/ in the first argument is the pipe's descriptor as the client
        // sees it.
        const int optionFd = args.at(0).mid(int(strlen("--defaults-extra-file=/dev/fd/"))).toInt();
        QMap<int, QString> held;
        // Each line splits at its first space into the descriptor number and the description.
        for (const QByteArray &line : readAll(out + QStringLiteral(".fds")).split('\n'))
            if (!line.isEmpty())
                held.insert(line.left(line.indexOf(' ')).toInt(), QString::fromUtf8(line.mid(line.indexOf(' ') + 1)));
        // QMap keys come sorted and 0 to 2 are taken by the standard streams, so the option
        // descriptor must come last and nothing else may be open.
        QCOMPARE(held.keys(), QList<int>({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, optionFd}));
        QVERIFY2(held.value(optionFd).startsWith(QLatin1String("pipe:")), qPrintable(held.value(optionFd)));
    }

    // Every way a client can fail is a failure with a message; the client's own text is in it.
    void failures_data()
    {
        // Modes are kind:what: fake runs the fake client with FAKE_MODE set to what, missing
        // points the client directory at a folder that does not exist, real runs the real client
        // with what picking the input or login.
        QTest::addColumn<QString>("mode");   // fake:<FAKE_MODE>, or real:<case>
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QString>("textPart");
        QTest::newRow("sql error") << "real:syntax" << true << false << false << "ERROR 1064";
        QTest::newRow("wrong password") << "real:password" << true << false << false << "ERROR 1045";
        // The real client runs a 20-second sleep against setTimeout(300), so it is killed before
        // finishing.
        QTest::newRow("time limit") << "real:sleep" << true << false << true << "已被终止";
        QTest::newRow("non-zero exit") << "fake:fail" << true << false << false << "ERROR 1146";
        QTest::newRow("crash") << "fake:crash" << true << true << false << "异常终止";
        QTest::newRow("missing program") << "missing:" << false << false << false << "没有找到“mysql”";
    }
    void failures()
    {
        QFETCH(QString, mode);
        QFETCH(bool, found);
        QFETCH(bool, crashed);
        QFETCH(bool, timedOut);
        QFETCH(QString, textPart);
        // section(':', 0, 0) is the part before the first colon and section(':', 1) the rest;
        // "missing:" leaves what empty, so that row gets the plain SELECT 1 input.
        const QString kind = mode.section(QLatin1Char(':'), 0, 0);
        const QString what = mode.section(QLatin1Char(':'), 1);

        SqlClientRunner runner(QStringLiteral("mysql"));
        SqlClientLogin login = rootLogin();
        if (kind == QLatin1String("fake")) {
            SqlClientRunner::setClientDirectory(m_fakeDir.path());
            qputenv("FAKE_OUT", QFile::encodeName(m_fakeDir.filePath(QStringLiteral("rec"))));
            qputenv("FAKE_MODE", what.toLatin1());
        } else if (kind == QLatin1String("missing")) {
            // This folder under m_tmp is never created, so programFound must come back false.
            SqlClientRunner::setClientDirectory(m_tmp.path() + QStringLiteral("/nowhere"));
        } else if (what == QLatin1String("password")) {
            // One extra character makes the password wrong while host, port and user stay valid,
            // giving the server's access-denied error.
            login.password += QStringLiteral("x");
        }
        runner.setLogin(login);
        if (what == QLatin1String("syntax"))
            runner.setStandardInputData("SELECT 1;\nSELEKT 2;\n");
        else if (what == QLatin1String("sleep")) {
            runner.setStandardInputData("SELECT SLEEP(20);\n");
            runner.setTimeout(300);
        } else
            runner.setStandardInputData("SELECT 1;\n");

        // finished must arrive exactly once for every failure, started only when the program was
        // found and launched.
        int startedCount = 0, finishedCount = 0;
        connect(&runner, &SqlClientRunner::started, [&] { ++startedCount; });
        connect(&runner, &SqlClientRunner::finished, [&] { ++finishedCount; });
        const SqlClientResult r = runner.run();
        QVERIFY(!r.ok());
        QCOMPARE(r.programFound, found);
        QCOMPARE(r.crashed, crashed);
        QCOMPARE(r.timedOut, timedOut);
        QVERIFY2(r.errorText.contains(textPart), qPrintable(r.errorText));
        QCOMPARE(startedCount, found ? 1 : 0);
        QCOMPARE(finishedCount, 1);
        // Failed, crashed and killed clients must leave nothing behind in TMPDIR either.
        QVERIFY(tmpEntries().isEmpty());
    }

    // Standard output into a file, the script from a file.
    void outputToFile()
    {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("q.sql"));
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The server computes 40 + 2, so "42" in the file shows the script really ran; utf8mb4
        // keeps the Chinese bytes intact on the way back.
        f.write("SELECT CONCAT('中文', '-', 40 + 2);\n");
        f.close();
        const QString outFile = dir.filePath(QStringLiteral("out.txt"));
        SqlClientRunner runner(QStringLiteral("mysql"));
        runner.setLogin(rootLogin());
        runner.setArguments({QStringLiteral("-N"), QStringLiteral("--default-character-set=utf8mb4")});
        runner.setStandardInputFile(script);
        runner.setStandardOutputFile(outFile);
        const SqlClientResult r = runner.run();
        QVERIFY2(r.ok(), qPrintable(r.errorText));
        // With output sent to a file, the result's standardOutput stays empty.
        QVERIFY(r.standardOutput.isEmpty());
        QCOMPARE(QString::fromUtf8(readAll(outFile)), QStringLiteral("中文-42\n"));
    }
};

VARNEK_TEST_MAIN(TestSqlClientRunner)
#include "tst_maintrunner.moc"
