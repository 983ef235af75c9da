// Backup without the server: the dump program's argument list, the proposed and the final file
// name, the choices that are refused, the compressed layout and the default folder.
#include <QtTest>

#include "admin/backupplan.h"
#include "foundation/dbmaintenance.h"
#include "testenv.h"

namespace {

// Database names made as company, then "!" and the site code; the tests only compare these
// strings.
const QString Company = QStringLiteral("varnek!abc");
const QString S1 = QStringLiteral("varnek!abc!s1");
const QString S2 = QStringLiteral("varnek!abc!s2");
const QString S3 = QStringLiteral("varnek!abc!s3");
// Expected as the first dump argument in every case.
const QString Charset = QStringLiteral("--default-character-set=utf8mb4");

// A company-level login: rank 1, current site S1, the given sites ticked; includeDatabase and
// includeLog keep their default values.
BackupChoice companyLogin(const QStringList &sites, bool withCompany)
{
    BackupChoice c;
    c.companyDb = Company;
    c.siteDb = S1;
    c.userRank = 1;
    c.includeCompany = withCompany;
    c.checkedSites = sites;
    return c;
}

// A site-level login: rank 103 on site S2, with S2 ticked.
BackupChoice siteLogin(bool withCompany, bool withDatabase, bool withLog)
{
    BackupChoice c;
    c.companyDb = Company;
    c.siteDb = S2;
    c.userRank = 103;
    c.includeCompany = withCompany;
    c.includeDatabase = withDatabase;
    c.includeLog = withLog;
    c.checkedSites = QStringList{S2};
    return c;
}

} // namespace

// Lets BackupChoice be a column of the data tables.
Q_DECLARE_METATYPE(BackupChoice)

class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    // The charset always comes first; the company, when included, goes before --databases and the
    // sites after it. A site login without database statements drops --databases, and without the
    // log adds --ignore-table for its log table.
    void dumpArguments_data()
    {
        QTest::addColumn<BackupChoice>("choice");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("company login, first and third site")
            << companyLogin({S1, S3}, false) << QStringList{Charset, "--databases", S1, S3};
        QTest::newRow("company login, company and a site")
            << companyLogin({S2}, true) << QStringList{Charset, Company, "--databases", S2};
        // With no site ticked --databases is still present, with nothing after it.
        QTest::newRow("company login, company only")
            << companyLogin({}, true) << QStringList{Charset, Company, "--databases"};
        // A company-level login always keeps the logs, whatever the (disabled) boxes hold.
        BackupChoice noLog = companyLogin({S1}, false);
        noLog.includeLog = false;
        QTest::newRow("company login ignores the log box") << noLog << QStringList{Charset, "--databases", S1};
        QTest::newRow("site login, defaults")
            << siteLogin(false, true, true) << QStringList{Charset, "--databases", S2};
        QTest::newRow("site login, without log")
            << siteLogin(false, true, false)
            << QStringList{Charset, "--databases", S2, "--ignore-table=varnek!abc!s2.log"};
        // Without database statements the site name comes directly, with no --databases.
        QTest::newRow("site login, tables only, without log")
            << siteLogin(false, false, false) << QStringList{Charset, S2, "--ignore-table=varnek!abc!s2.log"};
        QTest::newRow("site login, company too")
            << siteLogin(true, true, true) << QStringList{Charset, Company, "--databases", S2};
        // The site-level login always dumps the current site, not what its box says.
        BackupChoice unticked = siteLogin(false, true, true);
        unticked.checkedSites.clear();
        QTest::newRow("site login, box unticked") << unticked << QStringList{Charset, "--databases", S2};

        // --set-gtid-purged=off is expected only for a 5.7.7 or later server with gtid_mode ON:
        // 50706 with ON, OFF, ON_PERMISSIVE and an empty mode all leave it out.
        BackupChoice gtid = companyLogin({S1}, false);
        gtid.mysqlVersion = 50706;
        gtid.gtidMode = QStringLiteral("ON");
        QTest::newRow("5.7.6 with gtid ON") << gtid << QStringList{Charset, "--databases", S1};
        gtid.mysqlVersion = 50707;
        QTest::newRow("5.7.7 with gtid ON")
            << gtid << QStringList{Charset, "--set-gtid-purged=off", "--databases", S1};
        gtid.mysqlVersion = 80030;
        gtid.gtidMode = QStringLiteral("OFF");
        QTest::newRow("8.0 with gtid OFF") << gtid << QStringList{Charset, "--databases", S1};
        gtid.gtidMode = QStringLiteral("ON_PERMISSIVE");
        QTest::newRow("8.0 with gtid ON_PERMISSIVE") << gtid << QStringList{Charset, "--databases", S1};
        gtid.gtidMode.clear();
        QTest::newRow("server without gtid_mode") << gtid << QStringList{Charset, "--databases", S1};
    }

    void dumpArguments()
    {
        QFETCH(BackupChoice, choice);
        QFETCH(QStringList, expected);
        QCOMPARE(BackupPlan::dumpArguments(choice), expected);
    }

    // The password and the login never reach the argument list: the runner adds user and host
    // and puts the password in its option file.
    void passwordStaysOffTheCommandLine()
    {
        SqlClientRunner runner(QStringLiteral("mysqldump"));
        SqlClientLogin login;
        login.host = QStringLiteral("127.0.0.1");
        login.user = QStringLiteral("varnek!abc");
        login.password = QStringLiteral("s3cret");
        runner.setLogin(login);
        runner.setArguments(BackupPlan::dumpArguments(companyLogin({S1}, true)));
        // With an option file the first argument names that file, and the password appears nowhere
        // in the list.
        const QStringList withFile = runner.buildArguments(QStringLiteral("/tmp/x.cnf"));
        QVERIFY(!withFile.join(QLatin1Char(' ')).contains(QLatin1String("s3cret")));
        QCOMPARE(withFile.first(), QStringLiteral("--defaults-extra-file=/tmp/x.cnf"));
        login.password.clear();
        runner.setLogin(login);
        // With no password and no option file, user and host come first, then the dump arguments
        // unchanged.
        QCOMPARE(runner.buildArguments(QString()),
                 (QStringList{"-u", "varnek!abc", "-h", "127.0.0.1", Charset, Company, "--databases", S1}));
    }

    // The name is the folder, the company database name, "!", the ticked sites' codes joined by
    // "_", "-com" with the company, "-log" when logs are kept, the date as yyyyMMdd and .vkd; S1
    // and S3 give ...!s1_s3-log-20240601.vkd.
    void defaultFileName_data()
    {
        QTest::addColumn<BackupChoice>("choice");
        QTest::addColumn<QString>("expected");
        QTest::newRow("company login, two sites")
            << companyLogin({S1, S3}, false) << "/home/u/Documents/varnek!abc!s1_s3-log-20240601.vkd";
        QTest::newRow("company login, company and sites")
            << companyLogin({S1, S2}, true) << "/home/u/Documents/varnek!abc!s1_s2-com-log-20240601.vkd";
        QTest::newRow("company login, nothing ticked")
            << companyLogin({}, true) << "/home/u/Documents/varnek!abc!-com-log-20240601.vkd";
        QTest::newRow("site login without log")
            << siteLogin(false, false, false) << "/home/u/Documents/varnek!abc!s2-20240601.vkd";
        // Unlike the dump arguments, the file name follows the unticked box and names no site.
        QTest::newRow("site login, box unticked")
            << [] { BackupChoice c = siteLogin(false, true, true); c.checkedSites.clear(); return c; }()
            << "/home/u/Documents/varnek!abc!-log-20240601.vkd";
    }

    void defaultFileName()
    {
        QFETCH(BackupChoice, choice);
        QFETCH(QString, expected);
        QCOMPARE(BackupPlan::defaultFileName(QStringLiteral("/home/u/Documents"), choice, QDate(2024, 6, 1)), expected);
        // A trailing slash on the folder gives the same name, with no doubled separator.
        QCOMPARE(BackupPlan::defaultFileName(QStringLiteral("/home/u/Documents/"), choice, QDate(2024, 6, 1)), expected);
    }

    // .vkd and lower-case .sql are kept; any other ending gets .vkd added, a dot in a folder name
    // does not count, and "a." becomes "a..vkd".
    void finalFileName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("plain");
        QTest::newRow("no dot") << "/home/u/backup" << "/home/u/backup.vkd" << false;
        QTest::newRow("dot in folder") << "/home/john.doe/backup" << "/home/john.doe/backup.vkd" << false;
        QTest::newRow("vkd") << "/home/u/a.vkd" << "/home/u/a.vkd" << false;
        QTest::newRow("sql") << "/home/u/a.sql" << "/home/u/a.sql" << true;
        QTest::newRow("other extension") << "/home/u/a.tar" << "/home/u/a.tar.vkd" << false;
        QTest::newRow("upper-case SQL") << "/home/u/a.SQL" << "/home/u/a.SQL.vkd" << false;
        QTest::newRow("trailing dot") << "/home/u/a." << "/home/u/a..vkd" << false;
    }

    void finalFileName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        QFETCH(bool, plain);
        const QString name = BackupPlan::finalFileName(chosen);
        QCOMPARE(name, expected);
        QCOMPARE(BackupPlan::isPlainDump(name), plain);
        // What is written compressed is what the restore uncompresses.
        QCOMPARE(name.endsWith(QLatin1String(".vkd")), !plain);
    }

    // Refused: a company login with nothing ticked, a site login including the company without
    // database statements, and a site login with no current site.
    void checkChoice_data()
    {
        QTest::addColumn<BackupChoice>("choice");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("company login, nothing ticked") << companyLogin({}, false) << false;
        QTest::newRow("company login, company only") << companyLogin({}, true) << true;
        QTest::newRow("company login, one site") << companyLogin({S2}, false) << true;
        QTest::newRow("site login, defaults") << siteLogin(false, true, true) << true;
        QTest::newRow("site login, tables only") << siteLogin(false, false, false) << true;
        QTest::newRow("site login, company without database statements") << siteLogin(true, false, true) << false;
        BackupChoice noSite = siteLogin(false, true, true);
        noSite.siteDb.clear();
        QTest::newRow("site login without site") << noSite << false;
    }

    void checkChoice()
    {
        QFETCH(BackupChoice, choice);
        QFETCH(bool, accepted);
        // checkChoice returns a message; an empty one means the choice is accepted.
        QCOMPARE(BackupPlan::checkChoice(choice).isEmpty(), accepted);
    }

    void compressedLayout()
    {
        // Repeated 50 times so the text compresses; the Chinese name makes the stored length a
        // count of UTF-8 bytes, not characters.
        const QByteArray text = QStringLiteral("-- dump\nINSERT INTO `log` VALUES ('张三');\n").toUtf8().repeated(50);
        const QByteArray packed = BackupPlan::compress(text);
        // More than six bytes, so the six bytes read below all exist.
        QVERIFY(packed.size() > 6);
        // 4-byte big-endian length of the text, then a zlib stream at level 9 (header 78 DA).
        const quint32 length = (quint32(quint8(packed[0])) << 24) | (quint32(quint8(packed[1])) << 16)
                               | (quint32(quint8(packed[2])) << 8) | quint32(quint8(packed[3]));
        QCOMPARE(length, quint32(text.size()));
        QCOMPARE(quint8(packed[4]), quint8(0x78));
        QCOMPARE(quint8(packed[5]), quint8(0xDA));
        QByteArray back;
        QVERIFY(DbMaintenance::uncompressBackup(packed, &back));
        QCOMPARE(back, text);
        // Empty input gives empty output, not a header holding a zero length.
        QVERIFY(BackupPlan::compress(QByteArray()).isEmpty());
    }

    // HOME and XDG_CONFIG_HOME point into a temporary folder, so the real user's home and
    // configuration folder are not seen. Without a Documents folder the home folder is returned;
    // once Documents exists, that folder is.
    void defaultFolder()
    {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        const QString withoutDocuments = BackupPlan::defaultFolder();
        QDir(home.path()).mkdir(QStringLiteral("Documents"));
        const QString withDocuments = BackupPlan::defaultFolder();
        // The variables are restored before the comparisons, because a failing QCOMPARE returns
        // from the slot and would leave them redirected.
        qputenv("HOME", oldHome);
        // qgetenv gives a null array for an unset variable; it is unset again rather than set to
        // empty.
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
        QCOMPARE(withoutDocuments, home.path());
        QCOMPARE(withDocuments, home.filePath(QStringLiteral("Documents")));
    }
};

VARNEK_TEST_MAIN(TestBackup)
#include "tst_backup.moc"
