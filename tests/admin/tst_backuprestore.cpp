// Backups against the real server: the company-level and the site-level backup restored through
// the program's own restore give back identical data; a failing dump leaves the old file as it
// was; and the window's wiring from the site boxes to the written file.
#include <QtTest>

#include "admin/backupplan.h"
#include "admin/wgtbackup.h"
#include "foundation/appstate.h"
#include "connection/sqlnames.h"
#include "foundation/dbmaintenance.h"
#include "fixtures.h"
#include "testdb.h"
#include "mainwindowtest.h"
#include "testenv.h"
#include "shell/mainwindow.h"

#include <QMdiSubWindow>

namespace {

using TestDb::rows;

// Every table of a database with every row, sorted, as text; the tables' definitions too.
QMap<QString, QStringList> snapshot(const QString &db)
{
    // Keys are the table names plus a "#create" twin for each table, so tables realty and log give
    // four keys: realty, realty#create, log and log#create. Two snapshots compare equal only when
    // every table's rows and its definition match, and a database with no tables gives an empty
    // map.
    QMap<QString, QStringList> s;
    const QStringList tables = rows(QStringLiteral("SHOW TABLES FROM %1").arg(sqlIdent(db)));
    for (const QString &t : tables) {
        QStringList r = rows(QStringLiteral("SELECT * FROM %1").arg(sqlIdent(db, t)));
        // SELECT * without ORDER BY has no fixed row order; sorting the text rows is what lets
        // QCOMPARE of two snapshots ignore the order the server returns them in.
        r.sort();
        s[t] = r;
        // Keeping the CREATE TABLE text means a restore that loses a column, a key or a character
        // set shows up as a difference even when every row matches.
        s[t + QStringLiteral("#create")] = rows(QStringLiteral("SHOW CREATE TABLE %1").arg(sqlIdent(db, t)));
    }
    return s;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives a fixed marker instead of its bytes, so comparisons
    // against expected content fail rather than pass on an absent file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY returns from this helper on failure and records it; the calling test goes on, but it
    // is already marked failed.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A short write fails here, so the later byte-for-byte checks against the old content compare
    // against what is really on disk.
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QStringList entries(const QString &dir)
{
    // Hidden entries are listed too, so a dot-named part file left beside a backup appears and
    // breaks the checks that expect only the backup's own name; sorting by name keeps the list
    // stable.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

bool execAll(const QString &db, const QStringList &statements, QString *err)
{
    // All statements run in the given database through USE; the first failure stops the list with
    // its text in err, so nothing runs after a failed step.
    if (!TestDb::exec(QStringLiteral("USE %1").arg(sqlIdent(db)), err))
        return false;
    for (const QString &s : statements)
        if (!TestDb::exec(s, err))
            return false;
    return true;
}

// The text of a backup file: uncompressed when it is a .vkd.
QByteArray dumpText(const QString &path)
{
    const QByteArray bytes = readFile(path);
    // Any other name, such as .sql, is already plain dump text and comes back unchanged.
    if (!path.endsWith(QLatin1String(".vkd")))
        return bytes;
    QByteArray text;
    // The result of the call is not looked at; callers judge the file by their own checks on the
    // returned text.
    DbMaintenance::uncompressBackup(bytes, &text);
    return text;
}

BackupPlan::RunOptions blocking()
{
    BackupPlan::RunOptions o;
    // Without event processing writeBackup and the restore block until the client ends, so the
    // file can be checked right after the call returns.
    o.processEvents = false;
    return o;
}

} // namespace

using MainWindowTest::openFromMenu;

// A stand-in dump program in a folder of its own: a shell script with the given body.
static bool fakeDump(const QString &dir, const QByteArray &body)
{
    // Naming the script mysqldump lets a test point the client directory at this folder and have
    // the runner start the script instead of the real client.
    QFile f(dir + QStringLiteral("/mysqldump"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The body follows a shebang line; the trailing newline ends its last command.
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    // Owner read, write and execute: without the execute bit the script could not be started. A
    // false return means the permissions could not be set.
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

class TestBackupRestore : public QObject
{
    Q_OBJECT

private:
    QString m_company;
    // Filled anew by each init(); index 0, 1 and 2 hold the sites made with codes s1, s2 and s3,
    // and index 1 is made the current site.
    QStringList m_sites;   // s1, s2, s3
    // Replaced in init() and dropped in cleanup(), so every test starts with an empty folder,
    // which the entries() comparisons rely on.
    QScopedPointer<QTemporaryDir> m_dir;   // a fresh folder for each test's backups

    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString folder() const { return m_dir->path(); }

    // Rows in realtype, realty, customer, money and log, with a per-site owner name, so each
    // site's data differs and a restore into the wrong database would be noticed.
    void fillSite(const QString &db, const QString &owner)
    {
        QString err;
        // The second customer row has a NULL name and a bank text holding a doubled quote (one
        // quote in SQL), a double backslash (one backslash as MySQL reads string literals) and
        // double quotes: characters a dump must escape correctly.
        QVERIFY2(execAll(db,
                         {QStringLiteral("INSERT INTO `realtype` (`房产类型`,`编码规则`) VALUES ('住宅','楼号-房号')"),
                          QStringLiteral("INSERT INTO `realty` (`房产编号`,`房产类型`,`楼层`,`计费面积`) VALUES"
                                         " ('1-101','住宅',1,80.55),('1-102','住宅',1,60)"),
                          // Four-byte characters must survive the round trip.
                          QStringLiteral("INSERT INTO `customer` (`房产编号`,`客户姓名`,`开户银行`) VALUES"
                                         " ('1-101','%1','银行😀'),('1-102',NULL,'它''s \\\\ \"引号\"')").arg(owner),
                          QStringLiteral("INSERT INTO `money` (`收取日期`,`流水号`,`金额`,`业务类型`,`房产编号`,`收取人`)"
                                         " VALUES ('2024-01-02',1,12345,'收费','1-101','王五')"),
                          QStringLiteral("INSERT INTO `log` (`日期`,`用户`,`模块`,`描述`) VALUES"
                                         " ('2024-01-02 08:00:00','王五','收费','收费0001')")},
                         &err),
                 qPrintable(err));
    }

    // Changes everything a restore must put back.
    void spoil(const QString &db)
    {
        QString err;
        // A deleted row, a changed amount, an extra realty row and an extra log row: the restored
        // snapshot equals the earlier one only if the tables are put back as they were, not merely
        // added to.
        QVERIFY2(execAll(db,
                         {QStringLiteral("DELETE FROM `customer` WHERE `房产编号`='1-101'"),
                          QStringLiteral("UPDATE `money` SET `金额`=1"),
                          QStringLiteral("INSERT INTO `realty` (`房产编号`,`房产类型`,`楼层`,`计费面积`) VALUES ('9-999','住宅',9,1)"),
                          QStringLiteral("INSERT INTO `log` (`日期`,`用户`,`模块`,`描述`) VALUES"
                                         " ('2024-02-02 08:00:00','王五','收费','备份之后')")},
                         &err),
                 qPrintable(err));
    }

    bool restore(const QString &file, QString *err)
    {
        DbMaintenance m;
        // Event processing off so the restore finishes before this returns and the data can be
        // compared at once.
        m.setProcessEvents(false);
        return m.restoreBackup(file, err);
    }

private slots:
    void initTestCase()
    {
        QString err;
        // Connects without a default database, since the company does not exist yet.
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        // Created once for the whole test case and dropped in cleanupTestCase(); an empty name
        // means creation failed and err says why.
        m_company = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("bk"), 10), QStringLiteral("备份公司"), &err);
        QVERIFY2(!m_company.isEmpty(), qPrintable(err));
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QString err;
        m_sites.clear();
        // Three fresh sites for every test, each filled with owner 业主s1, 业主s2 or 业主s3.
        for (const char *code : {"s1", "s2", "s3"}) {
            const QString db = TestDb::createSite(m_company, QLatin1String(code), &err);
            QVERIFY2(!db.isEmpty(), qPrintable(err));
            m_sites << db;
            fillSite(db, QStringLiteral("业主") + QLatin1String(code));
        }
        // The program-wide company and current site read by the code under test; the current site
        // is the second one.
        companyDb = m_company;
        siteDb = m_sites.at(1);
        // Reopens the connection with the current site as its default database.
        QVERIFY2(TestDb::openDefault(siteDb, &err), qPrintable(err));
    }

    void cleanup()
    {
        // windowWiring points this at a status bar on its own stack; clearing it here keeps the
        // pointer from outliving that object when a check there returns early.
        mainStatusBar = nullptr;
        // Deleting the QTemporaryDir removes the test's backup files with it.
        m_dir.reset();
    }

    void cleanupTestCase()
    {
        // Dropped only when initTestCase() managed to create it.
        if (!m_company.isEmpty())
            TestDb::dropCompany(m_company);
    }

    // Company database and the first and third site, compressed and plain: dropped, changed and
    // restored, they come back exactly; the site left out keeps its changes.
    void companyLevelRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        // The extension picks the format: .vkd is compressed, .sql is plain text, as dumpText()
        // tells them apart.
        QTest::newRow("compressed") << "company.vkd";
        QTest::newRow("plain") << "company.sql";
    }

    void companyLevelRoundTrip()
    {
        QFETCH(QString, name);
        BackupChoice choice;
        choice.companyDb = m_company;
        choice.siteDb = m_sites.at(0);
        // The rank used here as a company-level login, the same one windowWiring treats that way.
        choice.userRank = 1;
        choice.includeCompany = true;
        choice.checkedSites = QStringList{m_sites.at(0), m_sites.at(2)};
        // Read from the live server, so the arguments are built for the server the dump will
        // really run against.
        choice.gtidMode = BackupPlan::serverGtidMode();
        const QStringList args = BackupPlan::dumpArguments(choice);
        // The expected list: the character set first, the company database as the first name, then
        // --databases and the ticked sites in the given order; the second site is not in it.
        QCOMPARE(args, (QStringList{"--default-character-set=utf8mb4", m_company, "--databases", m_sites.at(0),
                                    m_sites.at(2)}));

        const auto company = snapshot(m_company);
        const auto s1 = snapshot(m_sites.at(0));
        const auto s3 = snapshot(m_sites.at(2));
        // Proves the four-byte characters were really stored, so the equality after the restore
        // also proves they survived the round trip.
        QVERIFY(s1.value("customer").join(' ').contains(QStringLiteral("银行😀")));

        const QString file = path(name);
        QString err;
        QVERIFY2(BackupPlan::writeBackup(file, BackupPlan::defaultLogin(), args, blocking(), &err), qPrintable(err));
        QVERIFY(!dumpText(file).isEmpty());
        // Owner only: a backup holds password hashes and customers' ID numbers.
        QVERIFY(!(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        if (name.endsWith(QLatin1String(".sql")))
            QVERIFY(readFile(file).contains("CREATE TABLE `realty`"));   // the plain dump text as it stands

        // The damage: the first site is dropped whole, the third and second spoiled and the
        // company's name changed. The restore must recreate the first, reset the third and the
        // company, and leave the second alone because the file does not hold it.
        QVERIFY2(TestDb::dropDatabase(m_sites.at(0)), "drop s1");
        spoil(m_sites.at(2));
        spoil(m_sites.at(1));
        QVERIFY2(TestDb::exec(QStringLiteral("UPDATE %1 SET `name`='改名'").arg(sqlIdent(m_company, "name")), &err),
                 qPrintable(err));
        // The second site's spoiled state is what must remain after the restore.
        const auto s2Spoiled = snapshot(m_sites.at(1));

        QVERIFY2(restore(file, &err), qPrintable(err));
        QCOMPARE(snapshot(m_company), company);
        QCOMPARE(snapshot(m_sites.at(0)), s1);
        QCOMPARE(snapshot(m_sites.at(2)), s3);
        QCOMPARE(snapshot(m_sites.at(1)), s2Spoiled);
        // Only the backup itself is left in the folder: no part file or temporary copy beside it.
        QCOMPARE(entries(folder()), QStringList{name});
    }

    // A site-level login without the log: the site's tables come back, its log is not in the
    // file and keeps what was written after the backup.
    void siteLevelRoundTrip()
    {
        BackupChoice choice;
        choice.companyDb = m_company;
        choice.siteDb = m_sites.at(1);
        // A site-level login, as the comment above the test says.
        choice.userRank = 103;
        choice.includeDatabase = true;
        choice.includeLog = false;
        const QStringList args = BackupPlan::dumpArguments(choice);
        // No company database, only the current site, and an ignore option for its log table
        // because includeLog is false.
        QCOMPARE(args, (QStringList{"--default-character-set=utf8mb4", "--databases", m_sites.at(1),
                                    "--ignore-table=" + m_sites.at(1) + ".log"}));

        // Not const: the log entry is removed before the final comparison.
        auto before = snapshot(m_sites.at(1));
        const QString file = path(QStringLiteral("site.vkd"));
        QString err;
        QVERIFY2(BackupPlan::writeBackup(file, BackupPlan::defaultLogin(), args, blocking(), &err), qPrintable(err));
        const QByteArray text = dumpText(file);
        QVERIFY(text.contains("CREATE TABLE `realty`"));
        QVERIFY(!text.contains("CREATE TABLE `log`"));

        spoil(m_sites.at(1));
        // Includes the row written after the backup; since the file has no log table, the restore
        // must leave exactly this.
        const QStringList logAfterSpoil = snapshot(m_sites.at(1)).value("log");
        QVERIFY2(restore(file, &err), qPrintable(err));
        auto after = snapshot(m_sites.at(1));
        // The log is checked on its own, then left out so the rest must match the state before the
        // backup.
        QCOMPARE(after.value("log"), logAfterSpoil);
        after.remove("log");
        before.remove("log");
        QCOMPARE(after, before);
    }

    // Without the database statements the dump holds only the site's tables and loads into any
    // database.
    void siteTablesLoadIntoAnotherDatabase()
    {
        BackupChoice choice;
        choice.companyDb = m_company;
        choice.siteDb = m_sites.at(2);
        // 102 + 1 = 103, the same site-level rank as siteLevelRoundTrip().
        choice.userRank = 102 + 1;
        choice.includeDatabase = false;
        choice.includeLog = true;
        const QString file = path(QStringLiteral("tables.sql"));
        QString err;
        QVERIFY2(BackupPlan::writeBackup(file, BackupPlan::defaultLogin(), BackupPlan::dumpArguments(choice),
                                         blocking(), &err),
                 qPrintable(err));
        // Without the database statements the file names no target database, which is what lets it
        // load anywhere.
        QVERIFY(!readFile(file).contains("CREATE DATABASE"));
        // The name holds '!', so it must be quoted by sqlIdent() wherever it appears in SQL.
        const QString copy = m_company + QStringLiteral("!copy");
        QVERIFY2(TestDb::exec(QStringLiteral("CREATE DATABASE %1").arg(sqlIdent(copy)), &err), qPrintable(err));
        DbMaintenance m;
        m.setProcessEvents(false);
        // The script is loaded into the copy; with includeLog true the log table comes along, so
        // the whole snapshot, definitions included, must match the third site.
        QVERIFY2(m.runSqlScript(file, copy, &err), qPrintable(err));
        QCOMPARE(snapshot(copy), snapshot(m_sites.at(2)));
        TestDb::dropDatabase(copy);
    }

    // A dump that fails (unknown database, missing client) reports the failure with the
    // client's text and leaves an existing backup byte for byte as it was, with nothing beside it.
    void failingDumpKeepsOldFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("missingClient");
        QTest::addColumn<QString>("expected");
        // The third column is the text err must contain: the unknown database's name, or the
        // client's name when the client folder is empty.
        QTest::newRow("compressed, unknown database") << "old.vkd" << false << "nosuchsite";
        QTest::newRow("plain, unknown database") << "old.sql" << false << "nosuchsite";
        QTest::newRow("compressed, no client") << "old.vkd" << true << "mysqldump";
    }

    void failingDumpKeepsOldFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, missingClient);
        QFETCH(QString, expected);
        const QString file = path(name);
        // One line repeated 100 times, so a truncated or partly overwritten file would differ from
        // it.
        const QByteArray old = QByteArray("an earlier backup that must survive\n").repeated(100);
        writeFile(file, old);

        BackupChoice choice;
        choice.companyDb = m_company;
        choice.userRank = 1;
        // The second entry names a database that does not exist, which makes the real client fail.
        choice.checkedSites = QStringList{m_sites.at(0), m_company + QStringLiteral("!nosuchsite")};
        QTemporaryDir emptyClients;
        // Kept so the client folder can be set back right after the call, before any check can
        // return early and leave later tests using the empty folder.
        const QString previousDir = SqlClientRunner::clientDirectory();
        if (missingClient)
            SqlClientRunner::setClientDirectory(emptyClients.path());
        QString err;
        const bool ok = BackupPlan::writeBackup(file, BackupPlan::defaultLogin(), BackupPlan::dumpArguments(choice),
                                                blocking(), &err);
        SqlClientRunner::setClientDirectory(previousDir);
        QVERIFY(!ok);
        QVERIFY2(err.contains(expected), qPrintable(err));
        // Not a byte of the earlier backup changed, and the next line shows nothing was left
        // beside it.
        QCOMPARE(readFile(file), old);
        QCOMPARE(entries(folder()), QStringList{name});
    }

    // An existing longer file is replaced whole: the result is exactly one length field and one
    // zlib stream.
    void replacesLongerFile()
    {
        const QString file = path(QStringLiteral("long.vkd"));
        // 4 << 20 is 4194304 bytes of 'x', more than any of these backups, so a write that did not
        // truncate would leave the old tail in the file.
        writeFile(file, QByteArray(4 << 20, 'x'));
        BackupChoice choice;
        choice.companyDb = m_company;
        choice.userRank = 1;
        choice.checkedSites = QStringList{m_sites.at(0)};
        QString err;
        QVERIFY2(BackupPlan::writeBackup(file, BackupPlan::defaultLogin(), BackupPlan::dumpArguments(choice),
                                         blocking(), &err),
                 qPrintable(err));
        const QByteArray bytes = readFile(file);
        QVERIFY(bytes.size() < (4 << 20));
        // qUncompress() expects Qt's layout, a four-byte big-endian length followed by zlib data,
        // and gives an empty array on bad input.
        const QByteArray text = qUncompress(bytes);
        QVERIFY(!text.isEmpty());
        // Compressing the text again gives the file's exact size, so no stray bytes follow the
        // single stream.
        QCOMPARE(BackupPlan::compress(text).size(), bytes.size());
    }

    // The window: boxes from the site combo, rights, the proposed name, the written file, the
    // refused choice, the cancelled dialog and a failing dump.
    void windowWiring()
    {
        // Each item carries a site's database name as its data; the window is expected to make one
        // site box per item with the item text as label and the data as object name.
        QComboBox combo;
        const QStringList names{QStringLiteral("一区"), QStringLiteral("二区"), QStringLiteral("三区")};
        for (int i = 0; i < 3; ++i)
            combo.addItem(names.at(i), m_sites.at(i));
        QStatusBar status;
        mainStatusBar = &status;
        userRank = 1;
        // The work date appears in the proposed file name as 20240601.
        workDate = QDate(2024, 6, 1);
        MsgBoxRecorder boxes;

        FileAnswers files;   // cancelled until a path is set
        // Renders each recorded file request as caption|directory|filter for comparison.
        auto proposals = [&files] {
            QStringList out;
            for (const FileDialog::Request &r : files.requests)
                out << r.caption + QLatin1Char('|') + r.directory + QLatin1Char('|') + r.filter;
            return out;
        };

        WgtBackup w(&combo, nullptr);
        QList<QCheckBox *> all = w.findChildren<QCheckBox *>();
        // Six boxes in all: three site boxes in groupBox and three outside it.
        QCOMPARE(all.size(), 6);
        auto *group = w.findChild<QGroupBox *>("groupBox");
        QVERIFY(group);
        const QList<QCheckBox *> siteBoxes = group->findChildren<QCheckBox *>();
        QCOMPARE(siteBoxes.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(siteBoxes.at(i)->text(), names.at(i));
            QCOMPARE(siteBoxes.at(i)->objectName(), m_sites.at(i));
            QVERIFY(!siteBoxes.at(i)->isChecked());
        }
        // Company-level login: the database and log boxes are fixed on.
        for (QCheckBox *b : all) {
            // Only boxes placed directly on the window whose label starts with this text.
            if (b->parent() == &w && b->text().startsWith(QStringLiteral("包含数据库信息"))) {
                QVERIFY(b->isChecked());
                QVERIFY(!b->isEnabled());
            }
        }
        // The first push button is taken to be the backup button; the text check confirms it.
        auto *pbBackup = w.findChildren<QPushButton *>().at(0);
        QCOMPARE(pbBackup->text(), QStringLiteral("备份(&Y)"));

        // Nothing ticked: refused before any dialog.
        QTest::mouseClick(pbBackup, Qt::LeftButton);
        // The refusal is one message box and no file dialog was requested.
        QCOMPARE(boxes.count(), 1);
        QVERIFY(proposals().isEmpty());

        siteBoxes.at(0)->setChecked(true);
        siteBoxes.at(2)->setChecked(true);
        // Cancelled dialog: nothing happens.
        QTest::mouseClick(pbBackup, Qt::LeftButton);
        QCOMPARE(proposals().size(), 1);
        QVERIFY(files.requests.first().save);
        // The proposed path: the default folder, the company name, "!s1_s3" for the two ticked
        // sites, "-log", the work date 20240601 and .vkd; the filter offers .vkd first, then .sql.
        QCOMPARE(proposals().first(), QStringLiteral("备份业务数据|") + BackupPlan::defaultFolder() + QLatin1Char('/')
                                        + m_company + QStringLiteral("!s1_s3-log-20240601.vkd")
                                        + QStringLiteral("|Varnek data (*.vkd);;text data (*.sql)"));
        // The cancel added no message box and wrote nothing to the folder.
        QCOMPARE(boxes.count(), 1);
        QVERIFY(entries(folder()).isEmpty());

        // A name without extension becomes a restorable .vkd.
        const QString answer = path(QStringLiteral("bywindow"));
        // From now on the file dialog answers with this path, which has no extension.
        files.otherwise = answer;
        QTest::mouseClick(pbBackup, Qt::LeftButton);
        QCOMPARE(boxes.count(), 1);
        // Success shows up in the status bar only; the message box count is unchanged.
        QCOMPARE(status.currentMessage(), QStringLiteral(" 信息：数据备份完成！"));
        QCOMPARE(entries(folder()), QStringList{"bywindow.vkd"});
        const auto s3 = snapshot(m_sites.at(2));
        spoil(m_sites.at(2));
        QString err;
        // Restoring the window's file brings the spoiled third site back, which proves the
        // appended .vkd really holds a restorable backup.
        QVERIFY2(restore(answer + QStringLiteral(".vkd"), &err), qPrintable(err));
        QCOMPARE(snapshot(m_sites.at(2)), s3);

        // A failing dump: the error is shown and the earlier file stays.
        const QByteArray earlier = readFile(answer + QStringLiteral(".vkd"));
        // The object name is what names the site, so renaming the middle box points it at a
        // database that does not exist; with it ticked the dump fails.
        siteBoxes.at(1)->setObjectName(m_company + QStringLiteral("!nosuchsite"));
        siteBoxes.at(1)->setChecked(true);
        QTest::mouseClick(pbBackup, Qt::LeftButton);
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.last().title, QStringLiteral("错误"));
        QVERIFY2(boxes.last().text.contains(QStringLiteral("nosuchsite")), qPrintable(boxes.last().text));
        QCOMPARE(readFile(answer + QStringLiteral(".vkd")), earlier);
        // After the failure no dump is left running and the button is usable again.
        QVERIFY(!w.isDumpRunning());
        QVERIFY(pbBackup->isEnabled());

        // Cleared before status goes out of scope at the end of the test; cleanup() covers early
        // returns.
        mainStatusBar = nullptr;
    }

    // A site-level login may change all three boxes; the dumped site is the current one.
    void siteLoginWindow()
    {
        QComboBox combo;
        combo.addItem(QStringLiteral("二区"), m_sites.at(1));
        // A site-level login with the second site as the current one.
        userRank = 103;
        siteDb = m_sites.at(1);
        MsgBoxRecorder boxes;
        const QString file = path(QStringLiteral("sitewindow.sql"));
        // Constructed with a path: the save dialog answers with this .sql name at once.
        FileAnswers files(file);
        WgtBackup w(&combo, nullptr);
        int enabled = 0;
        for (QCheckBox *b : w.findChildren<QCheckBox *>())
            enabled += b->isEnabled() ? 1 : 0;
        // Four enabled: the one site box from the single combo item plus the three boxes a
        // site-level login may change.
        QCOMPARE(enabled, 4);
        for (QCheckBox *b : w.findChildren<QCheckBox *>())
            if (b->text().startsWith(QStringLiteral("备份文件中包含当前小区日志")))
                b->setChecked(false);
        QTest::mouseClick(w.findChildren<QPushButton *>().at(0), Qt::LeftButton);
        // No message box means the backup succeeded; the .sql name keeps the file as plain text.
        QCOMPARE(boxes.count(), 0);
        const QByteArray text = readFile(file);
        QVERIFY(text.contains("CREATE TABLE `realty`"));
        QVERIFY(!text.contains("CREATE TABLE `log`"));
    }

    // A dump stopped at the time limit, killed, or ending with an error after writing part of
    // its text is a failure, and the earlier backup stays as it was.
    void stoppedDumpKeepsOldFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("expected");
        // A 300 ms limit against a 30 s sleep, so the runner must stop the client.
        QTest::newRow("time limit") << "old.vkd" << QByteArray("echo '-- partial'; exec sleep 30") << 300 << "已被终止";
        // The script kills itself with SIGSEGV after its first line of output.
        QTest::newRow("crash") << "old.sql" << QByteArray("echo '-- partial'; kill -SEGV $$") << 20000 << "异常终止";
        QTest::newRow("error after output")
            << "old.sql" << QByteArray("echo '-- partial'; echo 'mysqldump: Got error: 2013: Lost connection' >&2; exit 2")
            << 20000 << "Lost connection";
    }

    void stoppedDumpKeepsOldFile()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, script);
        QFETCH(int, timeoutMs);
        QFETCH(QString, expected);
        QTemporaryDir clients;
        QVERIFY(fakeDump(clients.path(), script));
        const QString file = path(name);
        const QByteArray old("-- an earlier backup\n");
        writeFile(file, old);
        const QString previousDir = SqlClientRunner::clientDirectory();
        SqlClientRunner::setClientDirectory(clients.path());
        BackupPlan::RunOptions options = blocking();
        options.timeoutMs = timeoutMs;
        QString err;
        const bool ok = BackupPlan::writeBackup(file, SqlClientLogin(), {QStringLiteral("--databases"), m_sites.at(0)},
                                                options, &err);
        SqlClientRunner::setClientDirectory(previousDir);
        QVERIFY(!ok);
        QVERIFY2(err.contains(expected), qPrintable(err));
        QCOMPARE(readFile(file), old);
        QCOMPARE(entries(folder()), QStringList{name});
    }

    // While a dump runs the window stays usable but refuses to close (its slot is still
    // waiting) and takes no second backup.
    void windowOutlivesTheDump()
    {
        QTemporaryDir clients;
        // A one-second sleep keeps the dump running when the timer fires after 100 ms.
        QVERIFY(fakeDump(clients.path(), "sleep 1; echo '-- done'"));
        const QString previousDir = SqlClientRunner::clientDirectory();
        SqlClientRunner::setClientDirectory(clients.path());
        QComboBox combo;
        combo.addItem(QStringLiteral("一区"), m_sites.at(0));
        userRank = 1;
        MsgBoxRecorder boxes;
        FileAnswers files(path(QStringLiteral("slow.sql")));
        QWidget holder;
        // Owned by holder, which is shown so close() acts on a visible window.
        auto *w = new WgtBackup(&combo, &holder);
        holder.show();
        w->findChild<QGroupBox *>("groupBox")->findChildren<QCheckBox *>().first()->setChecked(true);
        auto *pbBackup = w->findChildren<QPushButton *>().at(0);
        bool running = false;
        bool closed = true;
        // Runs inside the event loop while the first click's slot still waits for the dump: it
        // records whether the dump is running, tries to close the window and clicks the button a
        // second time.
        QTimer::singleShot(100, [&] {
            running = w->isDumpRunning();
            closed = w->close();
            pbBackup->click();
        });
        // Returns only after the slot has waited for the dump to end, so everything below sees the
        // finished state.
        QTest::mouseClick(pbBackup, Qt::LeftButton);
        SqlClientRunner::setClientDirectory(previousDir);
        QVERIFY(running);
        QVERIFY(!closed);
        // The second click asked for no file, so no second backup was started.
        QCOMPARE(files.requests.size(), 1);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(readFile(path(QStringLiteral("slow.sql"))), QByteArray("-- done\n"));
        QVERIFY(!w->isDumpRunning());
        // With the dump ended the window may close.
        QVERIFY(w->close());
    }

    void openedFromMainWindow()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;   // outlives the window, whose closing writes the exit log row
        curUser = QStringLiteral("测试员");
        MainWindow w;
        QString err;
        QVERIFY2(TestDb::openDefault(m_sites.at(0), &err), qPrintable(err));
        userRank = 1;
        // Signals are blocked while the sites are added, so whatever the window connects to the
        // combo does not run for these items.
        w.cbxSite->blockSignals(true);
        w.cbxSite->addItem(QStringLiteral("一区"), m_sites.at(0));
        w.cbxSite->addItem(QStringLiteral("三区"), m_sites.at(2));
        w.cbxSite->blockSignals(false);
        QMdiSubWindow *sub = openFromMenu(w, QStringLiteral("备份数据"));
        QVERIFY(sub);
        auto *screen = qobject_cast<WgtBackup *>(sub->widget());
        QVERIFY(screen);
        QCOMPARE(screen->windowTitle(), QStringLiteral("备份数据"));
        // One site box for each of the two combo items.
        QCOMPARE(screen->findChild<QGroupBox *>("groupBox")->findChildren<QCheckBox *>().size(), 2);
    }
};

VARNEK_TEST_MAIN(TestBackupRestore)
#include "tst_backuprestore.moc"
