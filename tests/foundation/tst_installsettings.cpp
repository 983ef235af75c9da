// Installation settings: where the file is found, the defaults, and that a file others may
// read gives up its secret prefix without ever showing it.
#include "testenv.h"

#include "foundation/installsettings.h"

#include <QFile>
#include <QTextStream>

// Each test writes its own settings file with chosen permissions in a temporary work directory,
// then reads it through InstallSettings.
class TestInstallSettings : public QObject
{
    Q_OBJECT

    static QString write(const QString &path, const QString &text, QFile::Permissions perms)
    {
        QFile f(path);
        // An unopenable path gives an empty string. The permissions are set only after the text is
        // written and the file closed.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        f.write(text.toUtf8());
        f.close();
        f.setPermissions(perms);
        return path;
    }
    // This is the base set every test uses. The prefix survives with it and is dropped once a
    // group or other bit is added.
    static constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

private slots:
    void readsPrivateFile()
    {
        TempWorkDir dir;
        // Keys in [General] fill the account fields and the suffix; host and port come from the
        // [server] group.
        const QString path = write(dir.filePath(QStringLiteral("a.conf")),
                                   QStringLiteral("[General]\naccountPasswordPrefix=Xy7secret\nadminLoginName=Boss\n"
                                                  "initialUserPassword=111222\nspecialSiteSuffix=east\n\n[server]\nhost=127.0.0.1\nport=33061\n"),
                                   ownerOnly);
        const InstallSettings s = InstallSettings::fromFile(path);
        QCOMPARE(s.accountPasswordPrefix, QStringLiteral("Xy7secret"));
        QCOMPARE(s.adminLoginName, QStringLiteral("Boss"));
        QCOMPARE(s.initialUserPassword, QStringLiteral("111222"));
        QCOMPARE(s.serverHost, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.serverPort, 33061);
        QCOMPARE(s.specialSiteSuffix, QStringLiteral("east"));
        QVERIFY(s.problem.isEmpty());
        QVERIFY(s.hasAccountPrefix());
    }

    void defaultsWhenKeysMissing()
    {
        TempWorkDir dir;
        // The file holds only an empty [General] group, so the defaults apply, the port is 0, and
        // the missing prefix is reported in problem.
        const QString path = write(dir.filePath(QStringLiteral("b.conf")), QStringLiteral("[General]\n"), ownerOnly);
        const InstallSettings s = InstallSettings::fromFile(path);
        QCOMPARE(s.adminLoginName, QStringLiteral("VKADMIN"));
        QCOMPARE(s.initialUserPassword, QStringLiteral("802413"));
        QVERIFY(!s.hasAccountPrefix());
        QVERIFY(!s.problem.isEmpty());
        QCOMPARE(s.serverPort, 0);
        QVERIFY(s.specialSiteSuffix.isEmpty());
    }

    void fileReadableByOthersKeepsSecret_data()
    {
        QTest::addColumn<int>("extra");
        // Each row adds one bit beyond owner-only; group write is refused just as group or world
        // read is.
        QTest::newRow("group read") << int(QFile::ReadGroup);
        QTest::newRow("world read") << int(QFile::ReadOther);
        QTest::newRow("group write") << int(QFile::WriteGroup);
    }
    void fileReadableByOthersKeepsSecret()
    {
        QFETCH(int, extra);
        TempWorkDir dir;
        const QString path = write(dir.filePath(QStringLiteral("c.conf")),
                                   QStringLiteral("[General]\naccountPasswordPrefix=Leaky99\nadminLoginName=Boss\n"),
                                   ownerOnly | QFile::Permissions(extra));
        const InstallSettings s = InstallSettings::fromFile(path);
        // Only the prefix is refused. problem explains this without quoting the value, and
        // adminLoginName from the same file is still read.
        QVERIFY(s.accountPasswordPrefix.isEmpty());
        QVERIFY(!s.problem.isEmpty());
        QVERIFY(!s.problem.contains(QStringLiteral("Leaky99")));
        QCOMPARE(s.adminLoginName, QStringLiteral("Boss"));
    }

    void locateOrder()
    {
        TempWorkDir dir;
        // The variable is cleared first so that only the work-directory lookup is in play.
        qunsetenv("VARNEK_SETTINGS");
        QVERIFY(InstallSettings::locate() != dir.filePath(QStringLiteral("varnek-install.conf")));
        write(dir.filePath(QStringLiteral("varnek-install.conf")), QStringLiteral("[General]\n"), ownerOnly);
        // The paths are compared in canonical form, so two spellings of the same file still match.
        QCOMPARE(QFileInfo(InstallSettings::locate()).canonicalFilePath(),
                 QFileInfo(dir.filePath(QStringLiteral("varnek-install.conf"))).canonicalFilePath());
        const QString other = write(dir.filePath(QStringLiteral("elsewhere.conf")), QStringLiteral("[General]\n"), ownerOnly);
        // The environment variable wins over a file in the work directory.
        qputenv("VARNEK_SETTINGS", other.toLocal8Bit());
        QCOMPARE(InstallSettings::locate(), other);
        // A variable naming a missing file gives an empty result, with no fallback to the work
        // directory.
        qputenv("VARNEK_SETTINGS", dir.filePath(QStringLiteral("missing.conf")).toLocal8Bit());
        QCOMPARE(InstallSettings::locate(), QString());
        // Unset again so later tests see no override.
        qunsetenv("VARNEK_SETTINGS");
    }

    void accountPasswordDerivation()
    {
        InstallSettings s;
        s.accountPasswordPrefix = QStringLiteral("pre");
        // companyAccountPassword reads the settings installed here: prefix "pre" plus "varnek!abc"
        // gives "prevarnek!abc".
        setInstallSettings(s);
        QCOMPARE(companyAccountPassword(QStringLiteral("varnek!abc")), QStringLiteral("prevarnek!abc"));
        // Without a prefix the result is empty rather than the bare suffix.
        setInstallSettings(InstallSettings());
        QCOMPARE(companyAccountPassword(QStringLiteral("varnek!abc")), QString());
    }
};

VARNEK_TEST_MAIN(TestInstallSettings)
#include "tst_installsettings.moc"
