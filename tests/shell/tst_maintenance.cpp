// Database maintenance against the real test server: scripts, backup restores (.vkd and .sql),
// log backup and restore, upgrades from an SQL package, and the statement splitter.
#include <QtTest>

#include "foundation/appstate.h"
#include "connection/sqlnames.h"
#include "foundation/dbmaintenance.h"
#include "fixtures.h"
#include "testdb.h"
#include "testenv.h"
#include "killpoint.h"
#include "connection/dbsession.h"
#include "connection/transactionrunner.h"

namespace {

// Runs the statements in order and stops at the first one that fails, so later statements never
// run and err keeps that failure's text; an empty list returns true.
bool execAll(const QStringList &statements, QString *err)
{
    for (const QString &s : statements)
        if (!TestDb::exec(s, err))
            return false;
    return true;
}

// Returns the first row of the query, or a null QString when there is none, so a lookup for a
// missing row compares equal to QString().
QString scalar(const QString &sql)
{
    const QStringList c = TestDb::rows(sql);
    return c.isEmpty() ? QString() : c.first();
}

// QVERIFY and QCOMPARE only return from this helper, so after a failure here the calling test goes
// on and fails later. Truncate makes a file left by an earlier data row be replaced completely.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test gets a freshly created site through init(), so tests that drop tables or change rows
// do not affect the next one.
class TestMaintenance : public QObject
{
    Q_OBJECT

private:
    // initTestCase points TMPDIR here before any maintenance runs, so temporary files the
    // maintenance code makes land in this directory and the tests can require it to be empty
    // afterwards.
    QTemporaryDir m_tmp;     // TMPDIR of this test: what the maintenance leaves behind shows here
    QTemporaryDir m_files;   // scripts and backups the test writes
    QString m_company;
    QString m_site;

    // Hidden entries count too, so a leftover dot-file fails the emptiness checks; only "." and
    // ".." are left out.
    QStringList tmpEntries() const
    {
        return QDir(m_tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QString path(const QString &name) const { return m_files.filePath(name); }

    // Reopens the default connection on the site database, making it the current database that
    // DbMaintenance works on.
    void useSite()
    {
        QString err;
        QVERIFY2(TestDb::openDefault(m_site, &err), qPrintable(err));
    }

    // The test's site from the real template (数据库版本 2.5) with two log rows.
    void resetSite()
    {
        // Drops first so a site left by an earlier test is replaced. The QCOMPARE ties m_site,
        // built in initTestCase, to the name createSite really returns. The second seeded row
        // holds escaped quotes and a four-byte emoji, which the log backup must carry through
        // unchanged.
        QString err;
        TestDb::dropDatabase(m_site);
        QCOMPARE(TestDb::createSite(m_company, QStringLiteral("s1"), &err), m_site);
        QVERIFY2(TestDb::exec(QStringLiteral("INSERT INTO %1 (`日期`,`用户`,`描述`) VALUES "
                                             "('2026-01-02 03:04:05','张三','登录系统'),"
                                             "('2026-01-03 08:00:00','李四','收费 \\'引号\\' 😀')")
                                  .arg(sqlIdent(m_site, QStringLiteral("log"))),
                              &err),
                 qPrintable(err));
    }

private slots:
    // Order matters: TMPDIR must be set before any client runs, and the company is created on a
    // connection with no database selected. curUser is the user name that the upgrade test expects
    // in the new log row.
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QVERIFY(m_files.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        QString err;
        QVERIFY2(TestDb::openDefault(QString(), &err), qPrintable(err));
        m_company = TestDb::createCompany(TestDb::uniqueCode(QStringLiteral("mt")), QStringLiteral("维护测试"), &err);
        QVERIFY2(!m_company.isEmpty(), qPrintable(err));
        m_site = m_company + QStringLiteral("!s1");
        curUser = QStringLiteral("管理员");
    }

    void init()
    {
        resetSite();
        useSite();
    }

    // Reopens without a database, because a test may have left the connection on the site or on no
    // database at all.
    void cleanupTestCase()
    {
        QString err;
        TestDb::openDefault(QString(), &err);
        TestDb::dropCompany(m_company);
    }

    // Scripts run on the named database; any error of the client is a failure carrying the
    // client's own text. Neither the program's connection nor the server's settings change.
    void runSqlScript_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("errorPart");
        QTest::addColumn<QString>("check");      // a query on the site after the run
        QTest::addColumn<QString>("expected");
        QTest::newRow("creates and fills")
            << QByteArray("CREATE TABLE t (id INT PRIMARY KEY, txt VARCHAR(20));\n"
                          "INSERT INTO t VALUES (1, '中文😀');\n")
            << true << QString() << "SELECT txt FROM t" << "中文😀";
        // Expecting a count of 0 shows that the CREATE before the error took effect while the
        // INSERT after it never ran.
        QTest::newRow("syntax error at line 2")
            << QByteArray("CREATE TABLE t (id INT);\nINSERT INTO t VALUE (1;\nINSERT INTO t VALUES (2);\n")
            << false << "ERROR 1064" << "SELECT COUNT(*) FROM t" << "0";
        // "SELECT 1" only shows that the program's connection still answers after the client
        // failed.
        QTest::newRow("missing table")
            << QByteArray("INSERT INTO nosuch VALUES (1);\n") << false << "nosuch" << "SELECT 1" << "1";
        // The child row is inserted before its parent, which InnoDB refuses while foreign-key
        // checks are on, so success shows the script runs with them relaxed.
        QTest::newRow("foreign keys relaxed for the script")
            << QByteArray("CREATE TABLE p (id INT PRIMARY KEY) ENGINE=InnoDB;\n"
                          "CREATE TABLE c (pid INT, FOREIGN KEY (pid) REFERENCES p (id)) ENGINE=InnoDB;\n"
                          "INSERT INTO c VALUES (7);\nINSERT INTO p VALUES (7);\n")
            << true << QString() << "SELECT pid FROM c" << "7";
    }
    void runSqlScript()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, ok);
        QFETCH(QString, errorPart);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        // Captured before the run so the test can prove that neither global setting was changed by
        // relaxing checks for the script.
        const QString globalsBefore =
            scalar(QStringLiteral("SELECT CONCAT(@@GLOBAL.foreign_key_checks, '/', @@GLOBAL.innodb_flush_log_at_trx_commit)"));
        writeFile(path(QStringLiteral("s.sql")), script);

        DbMaintenance m;
        QList<qint64> started;
        QList<int> finished;
        // The signal fires while the client process is alive, so isRunning() must already be true
        // inside the handler.
        connect(&m, &DbMaintenance::clientStarted, [&](qint64 pid) {
            started << pid;
            QVERIFY(m.isRunning());
        });
        connect(&m, &DbMaintenance::clientFinished, [&](int code) { finished << code; });
        QString err;
        QCOMPARE(m.runSqlScript(path(QStringLiteral("s.sql")), m_site, &err), ok);
        // With an empty errorPart contains() is always true; the next check ties success to an
        // empty error text.
        QVERIFY2(err.contains(errorPart), qPrintable(err));
        QCOMPARE(ok, err.isEmpty());
        // Exactly one client process is started and finished per run, whether it succeeds or
        // fails.
        QCOMPARE(started.size(), 1);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!m.isRunning());

        QCOMPARE(scalar(check), expected);
        // The session still has foreign-key checks on, so the relaxation happened only inside the
        // client and not on the program's connection.
        QCOMPARE(scalar(QStringLiteral("SELECT @@SESSION.foreign_key_checks")), QStringLiteral("1"));
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(@@GLOBAL.foreign_key_checks, '/', @@GLOBAL.innodb_flush_log_at_trx_commit)")),
                 globalsBefore);
        QCOMPARE(DbMaintenance::currentDatabase(), m_site);
        QVERIFY(tmpEntries().isEmpty());
    }

    void runSqlScriptMissingFile()
    {
        DbMaintenance m;
        QString err;
        // No client is involved; the error must name the missing file.
        QVERIFY(!m.runSqlScript(path(QStringLiteral("nosuch.sql")), m_site, &err));
        QVERIFY(err.contains(QStringLiteral("nosuch.sql")));
    }

    // A second run cannot start while a client runs.
    void noSecondRunWhileRunning()
    {
        DbMaintenance m;
        bool secondOk = true;
        QString secondErr;
        connect(&m, &DbMaintenance::clientStarted, [&] {
            // The second call is made from the clientStarted handler, which fires while the first
            // client is running; the SLEEP keeps that client busy long enough.
            secondOk = m.runSqlText("SELECT 1;", QString(), &secondErr);
        });
        QString err;
        QVERIFY2(m.runSqlText("SELECT SLEEP(0.3);", m_site, &err), qPrintable(err));
        QVERIFY(!secondOk);
        // The refusal must carry the expected text, not just a false result.
        QVERIFY(secondErr.contains(QStringLiteral("正在进行")));
    }

    // A .vkd backup made from a dump restores identical data and leaves no file behind; the
    // same dump as plain .sql restores too.
    void backupRoundTrip_data()
    {
        QTest::addColumn<bool>("compressed");
        QTest::newRow("vkd") << true;
        QTest::newRow("sql") << false;
    }
    void backupRoundTrip()
    {
        QFETCH(bool, compressed);
        // The name contains '!', so every use goes through sqlIdent for quoting; the unique code
        // keeps parallel runs apart.
        const QString src = QStringLiteral("varnek!%1").arg(TestDb::uniqueCode(QStringLiteral("rt")));
        QString err;
        // The rows cover NULL, an escaped quote and backslash, a negative number, an empty string,
        // a four-byte emoji and a semicolon plus newline inside text. The foreign key from c to p
        // means the restore must cope with table order.
        QVERIFY2(execAll({QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(sqlIdent(src)),
                          QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY) ENGINE=InnoDB").arg(sqlIdent(src, "p")),
                          QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, pid INT, `名称` VARCHAR(40), "
                                         "amount BIGINT, note TEXT NULL, FOREIGN KEY (pid) REFERENCES p (id)) ENGINE=InnoDB")
                              .arg(sqlIdent(src, "c")),
                          QStringLiteral("INSERT INTO %1 VALUES (1),(2)").arg(sqlIdent(src, "p")),
                          QStringLiteral("INSERT INTO %1 VALUES (1,1,'一号楼-101',123456,NULL),"
                                         "(2,2,'引号\\'与\\\\反斜杠',-5,'😀 四字节'),(3,1,'',0,'a;b\\nc')")
                              .arg(sqlIdent(src, "c"))},
                         &err),
                 qPrintable(err));
        // ORDER BY id makes the before and after lists comparable element by element.
        const QString all = QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(sqlIdent(src, "c"));
        const QStringList before = TestDb::rows(all);
        QCOMPARE(before.size(), 3);

        SqlClientRunner dump(QStringLiteral("mysqldump"));
        dump.setLogin(DbMaintenance::defaultLogin());
        // With --databases mysqldump writes CREATE DATABASE and USE statements, so the restore
        // recreates src by name without being given a target database.
        dump.setArguments({QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("--databases"), src});
        const SqlClientResult d = dump.run();
        QVERIFY2(d.ok(), qPrintable(d.errorText));
        const QString file = path(compressed ? QStringLiteral("b.vkd") : QStringLiteral("b.sql"));
        // The .vkd form is qCompress output, a four-byte length followed by zlib data; the .sql
        // form is the dump text unchanged.
        writeFile(file, compressed ? qCompress(d.standardOutput, 9) : d.standardOutput);
        // The source is dropped so the restore has to recreate it.
        QVERIFY(TestDb::dropDatabase(src));

        DbMaintenance m;
        const bool ok = m.restoreBackup(file, &err);
        // Rows are read and the database dropped before any assertion, so a failing check does not
        // leave the restored database behind.
        const QStringList after = TestDb::rows(all);
        TestDb::dropDatabase(src);
        QVERIFY2(ok, qPrintable(err));
        QCOMPARE(after, before);
        QVERIFY(tmpEntries().isEmpty());
    }

    // What does not uncompress is refused before any client runs; a ".VKD" name is no ".vkd"
    // and goes to the client as it stands, which fails on it.
    void restoreRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("clientRuns");
        QTest::addColumn<QString>("errorPart");
        // The length 19 is given explicitly because the literal contains NUL bytes, at which the
        // const char* constructor alone would stop.
        QTest::newRow("garbage") << "g.vkd" << QByteArray("\x00\x00\x01\x00not zlib at all", 19) << false << "无法解压";
        QTest::newRow("empty file") << "e.vkd" << QByteArray() << false << "无法解压";
        // Four bytes of length header with no compressed data after them.
        QTest::newRow("only a length") << "l.vkd" << QByteArray("\x00\x00\x00\x10", 4) << false << "无法解压";
        // The compressed stream is cut to its first 12 bytes.
        QTest::newRow("truncated") << "t.vkd" << qCompress(QByteArray(5000, 'x'), 9).left(12) << false << "无法解压";
        // A valid stream that uncompresses to nothing is refused with the same text as one that
        // does not uncompress.
        QTest::newRow("compressed nothing") << "n.vkd" << qCompress(QByteArray(), 9) << false << "无法解压";
        // Complete dumps end with the client's completion line; one cut at a statement boundary
        // (or any other text) is refused before the client runs, in both formats.
        const QByteArray cut("CREATE TABLE `t` (id INT);\nINSERT INTO `t` VALUES (1);\n");
        // The bytes are compressed, but the upper-case name is not taken as .vkd; read as plain
        // text they carry no completion line, so the file is refused as incomplete before any
        // client runs.
        QTest::newRow("upper-case extension") << "u.VKD" << qCompress(QByteArray("SELECT 1;"), 9) << false << "不完整";
        QTest::newRow("plain dump cut at a statement") << "c.sql" << cut << false << "不完整";
        QTest::newRow("compressed dump cut at a statement") << "c.vkd" << qCompress(cut, 9) << false << "不完整";
        // The completion line is present but followed by a statement, so it does not count as the
        // end of the dump.
        QTest::newRow("completion line not last") << "m.sql" << QByteArray("-- Dump completed on 2026-01-01\nDROP TABLE x;\n")
                                                  << false << "不完整";
        // Blank lines after the completion line are accepted, so this file reaches the client once
        // and fails with the client's own ERROR text.
        QTest::newRow("complete plain dump, bad statement")
            << "b.sql" << QByteArray("SELEC 1;\n-- Dump completed on 2026-01-01 10:00:00\n\n") << true << "ERROR";
    }
    void restoreRefusals()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, clientRuns);
        QFETCH(QString, errorPart);
        writeFile(path(name), bytes);
        DbMaintenance m;
        int runs = 0;
        connect(&m, &DbMaintenance::clientStarted, [&] { ++runs; });
        QString err;
        // Every row fails; the rows differ only in whether a client ran and which text is
        // reported.
        QVERIFY(!m.restoreBackup(path(name), &err));
        QVERIFY2(err.contains(errorPart), qPrintable(err));
        QCOMPARE(runs, clientRuns ? 1 : 0);
        QVERIFY(tmpEntries().isEmpty());
    }

    void logBackupFileName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expected");
        // ".log" is appended unless the name already ends in lower-case ".log"; the match is
        // case-sensitive, so "a.LOG" becomes "a.LOG.log".
        QTest::newRow("no extension") << "/x/vkd20260101" << "/x/vkd20260101.log";
        QTest::newRow("has .log") << "/x/a.log" << "/x/a.log";
        QTest::newRow("upper-case .LOG") << "/x/a.LOG" << "/x/a.LOG.log";
        QTest::newRow("other extension") << "/x/a.txt" << "/x/a.txt.log";
    }
    void logBackupFileName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, expected);
        QCOMPARE(DbMaintenance::logBackupFileName(chosen), expected);
        // The default name is "vkd", the date as year, zero-padded month and day, then ".log":
        // month 3 and day 9 give "0309".
        QCOMPARE(DbMaintenance::defaultLogBackupName(QDate(2026, 3, 9)), QStringLiteral("vkd20260309.log"));
    }

    // The site log backed up and restored: rows written after the backup are gone, the backed-up
    // rows are back exactly.
    void logBackupAndRestore()
    {
        const QString rows = QStringLiteral("SELECT `日期`,`用户`,`模块`,`描述` FROM log ORDER BY `日期`");
        const QStringList before = TestDb::rows(rows);
        QCOMPARE(before.size(), 2);
        const QString file = path(QStringLiteral("site.log"));
        // Existing content must be replaced by the backup, not appended to.
        writeFile(file, "older backup");

        DbMaintenance m;
        QString err;
        QVERIFY2(m.backupLog(file, &err), qPrintable(err));
        QVERIFY(readFile(file).contains("INSERT INTO `log`"));
        // Owner only (0600): the log holds user names and what they did.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        // The mask keeps group and other bits and the owner's read and write bits; the result must
        // be exactly owner read and write, so group and others get nothing. The owner's execute
        // bit is not checked.
        QCOMPARE(QFileInfo(file).permissions() & (others | QFileDevice::ReadOwner | QFileDevice::WriteOwner),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        // One seeded row is deleted and a new row is written, so the count stays 2 but the content
        // differs; only an exact restore can make the rows match again.
        QVERIFY(TestDb::exec(QStringLiteral("DELETE FROM log WHERE `用户`='张三'")));
        QVERIFY(DbMaintenance::writeLog(QStringLiteral("之后的记录")));
        QCOMPARE(TestDb::rows(rows).size(), 2);
        QVERIFY(TestDb::rows(rows) != before);

        QVERIFY2(m.restoreLog(file, &err), qPrintable(err));
        QCOMPARE(TestDb::rows(rows), before);
        // filter() matches substrings, so this shows that no other file with site.log in its name,
        // such as a hidden temporary copy, remains next to the backup.
        QCOMPARE(QDir(m_files.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral("site.log")),
                 QStringList{QStringLiteral("site.log")});
        QVERIFY(tmpEntries().isEmpty());
    }

    // A failing dump reports the client's error and leaves the earlier file as it was.
    void logBackupFailureKeepsOldFile()
    {
        // Without the log table the dump of it fails.
        QVERIFY(TestDb::exec(QStringLiteral("DROP TABLE log")));
        const QString file = path(QStringLiteral("keep.log"));
        writeFile(file, "older backup");
        DbMaintenance m;
        QString err;
        QVERIFY(!m.backupLog(file, &err));
        QVERIFY2(err.contains(QLatin1String("mysqldump")) && err.contains(QLatin1String("log")), qPrintable(err));
        // The earlier backup keeps its bytes, and no other file with keep.log in its name is left
        // beside it.
        QCOMPARE(readFile(file), QByteArray("older backup"));
        QCOMPARE(QDir(m_files.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral("keep.log")),
                 QStringList{QStringLiteral("keep.log")});
    }

    void logBackupWithoutSite()
    {
        // Reopens the default connection with no database selected, so there is no current site.
        QSqlDatabase db = QSqlDatabase::database();
        db.close();
        db.setDatabaseName(QString());
        QVERIFY(db.open());
        // Sets the session character set again on the reopened connection.
        QVERIFY(TestDb::exec(QStringLiteral("SET NAMES utf8mb4")));
        QCOMPARE(DbMaintenance::currentDatabase(), QString());
        QString err;
        DbMaintenance m;
        QVERIFY(!m.backupLog(path(QStringLiteral("x.log")), &err));
        QVERIFY(err.contains(QStringLiteral("没有选择小区")));
        // Restoring fails too, and the failed backup left no file behind.
        QVERIFY(!m.restoreLog(path(QStringLiteral("x.log")), &err));
        QVERIFY(!QFile::exists(path(QStringLiteral("x.log"))));
    }

    // A company without sites leaves the connection on the company database: the site commands
    // refuse it instead of dumping, replacing or changing the company's own tables.
    void siteCommandsRefuseCompanyDatabase()
    {
        // Switches the program's connection to the company database to stand for a company that
        // has no site.
        QVERIFY(TestDb::exec(QStringLiteral("USE ") + sqlIdent(m_company)));
        QCOMPARE(DbMaintenance::currentDatabase(), m_company);
        const QString companyLog = sqlIdent(m_company, QStringLiteral("log"));
        const QString before = scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(companyLog));
        QString err;
        DbMaintenance m;
        QVERIFY(!m.backupLog(path(QStringLiteral("c.log")), &err));
        QVERIFY(err.contains(QStringLiteral("没有选择小区")));
        QVERIFY(!QFile::exists(path(QStringLiteral("c.log"))));
        // This file would drop the log table if a restore applied it to the company database.
        writeFile(path(QStringLiteral("c.log")), QByteArray("DROP TABLE IF EXISTS `log`;\n"));
        err.clear();
        QVERIFY(!m.restoreLog(path(QStringLiteral("c.log")), &err));
        QVERIFY(err.contains(QStringLiteral("没有选择小区")));
        const DbMaintenance::UpgradeResult r = m.upgrade(QStringLiteral("DELETE FROM log;"));
        QVERIFY(!r.ok);
        QVERIFY(r.error.contains(QStringLiteral("没有选择小区")));
        // The unchanged count shows that none of the three commands touched the company's log
        // table.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(companyLog)), before);
        // Returns the connection to the site.
        QVERIFY(TestDb::exec(QStringLiteral("USE ") + sqlIdent(m_site)));
    }

    // Upgrades run statement by statement and stop at the first failure; the version log row
    // exists only after a complete upgrade.
    void upgrade_data()
    {
        QTest::addColumn<QString>("package");
        QTest::addColumn<bool>("ok");
        // failedStatement counts from 1 and is 0 when no statement failed.
        QTest::addColumn<int>("failedStatement");
        QTest::addColumn<QString>("version");     // 数据库版本 afterwards
        QTest::addColumn<QString>("logRow");      // the new log row, empty for none
        // The value 'a;b' puts a semicolon inside quotes, so the package has to be split on real
        // statement ends only.
        QTest::newRow("success")
            << "-- 升级到 2.6\nUPDATE variable SET `变量值`='2.6' WHERE `变量名`='数据库版本';\n"
               "INSERT INTO variable (`类别`,`变量名`,`变量值`) VALUES ('物业','新增变量','a;b');\n"
            << true << 0 << "2.6" << "升级数据库，原版本:2.5，新版本:2.6";
        // Statement 1 sets the version to 2.6, yet it reads 2.5 afterwards, so statements before
        // the failing one do not stay applied.
        QTest::newRow("fails at the second statement")
            << "UPDATE variable SET `变量值`='2.6' WHERE `变量名`='数据库版本';\nINSERT INTO nosuch VALUES (1);\n"
               "UPDATE variable SET `变量值`='2.7' WHERE `变量名`='数据库版本';\n"
            << false << 2 << "2.5" << "";
        QTest::newRow("fails at the first statement")
            << "UPDATE variabel SET x=1;\nUPDATE variable SET `变量值`='2.6' WHERE `变量名`='数据库版本';\n"
            << false << 1 << "2.5" << "";
        // With the version row gone the upgrade still succeeds, and the log row shows an empty new
        // version.
        QTest::newRow("version row removed")
            << "DELETE FROM variable WHERE `变量名`='数据库版本';" << true << 0 << "" << "升级数据库，原版本:2.5，新版本:";
        // A package of comments alone has no statements; it fails with an error but no failed
        // statement number.
        QTest::newRow("only comments") << "-- nothing\n/* at all */\n" << false << 0 << "2.5" << "";
        // The package switches databases, yet the version is read from the site again and the
        // current database is the site afterwards.
        QTest::newRow("switches databases")
            << "USE information_schema;\nSELECT COUNT(*) FROM TABLES;\n" << true << 0 << "2.5"
            << "升级数据库，原版本:2.5，新版本:2.5";
        QTest::newRow("switches databases, then fails")
            << "USE information_schema;\nSELECT nosuch FROM TABLES;\n" << false << 2 << "2.5" << "";
    }
    void upgrade()
    {
        QFETCH(QString, package);
        QFETCH(bool, ok);
        QFETCH(int, failedStatement);
        QFETCH(QString, version);
        QFETCH(QString, logRow);
        // The package is written in GB18030, so upgradeFromFile has to decode that encoding.
        QTextCodec *gb = QTextCodec::codecForName("GB18030");
        writeFile(path(QStringLiteral("up.sql")), gb->fromUnicode(package));

        DbMaintenance m;
        const DbMaintenance::UpgradeResult r = m.upgradeFromFile(path(QStringLiteral("up.sql")));
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.error.isEmpty(), ok);
        QCOMPARE(r.failedStatement, failedStatement);
        // The site always starts from the template's version 2.5, whatever the package does.
        QCOMPARE(r.oldVersion, QStringLiteral("2.5"));
        QCOMPARE(DbMaintenance::currentDatabase(), m_site);
        if (failedStatement > 0)
            QVERIFY2(r.error.contains(QStringLiteral("第 %1 条语句").arg(failedStatement)), qPrintable(r.error));
        QCOMPARE(DbMaintenance::databaseVersion(), version);
        // The cutoff leaves out both seeded rows, so only a row added by the upgrade can match.
        const QStringList logs = TestDb::rows(QStringLiteral("SELECT `用户`, `描述` FROM log WHERE `日期` > '2026-02-01'"));
        // Rows come back with columns joined by '|'; the user is the curUser set in initTestCase.
        QCOMPARE(logs, logRow.isEmpty() ? QStringList() : QStringList{QStringLiteral("管理员|") + logRow});
        if (ok)
            QCOMPARE(scalar(QStringLiteral("SELECT `变量值` FROM variable WHERE `变量名`='新增变量'")),
                     package.contains(QStringLiteral("新增变量")) ? QStringLiteral("a;b") : QString());
    }

    // The answer to the upgrade's COMMIT lost: not "升级失败" but the outcome not known, with the
    // version to look at.
    void upgradeWithItsCommitAnswerLost()
    {
        DbMaintenance m;
        DbMaintenance::UpgradeResult r;
        {
            // While this object is in scope, the server commits but the answer to COMMIT is lost;
            // the block ends it before the checks.
            LostCommitAnswer lose(LostCommitAnswer::Server::Committed);
            r = m.upgrade(QStringLiteral("UPDATE variable SET `变量值`='2.6' WHERE `变量名`='数据库版本';"));
            QVERIFY2(lose.fired() && lose.error().isEmpty(), qPrintable(lose.error()));
        }
        // The result is neither success nor plain failure: outcomeUnknown is set.
        QVERIFY(!r.ok && r.outcomeUnknown);
        // The error starts with the shared unknown-outcome text and names the old version, so the
        // user knows which version to check.
        QVERIFY2(r.error.startsWith(txUnknownOutcomeMessage()) && r.error.contains(QStringLiteral("2.5")), qPrintable(r.error));
        // The connection is usable again after the lost answer.
        QVERIFY(DbSession::ensure(QSqlDatabase::database()) != DbSession::Check::Lost);
        // The server did commit, so the version really is 2.6.
        QCOMPARE(DbMaintenance::databaseVersion(), QStringLiteral("2.6"));
    }

    void splitStatements_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << "SELECT 1;SELECT 2;\n" << QStringList{"SELECT 1", "SELECT 2"};
        // Trailing whitespace is trimmed, and a last statement without a semicolon is still
        // returned.
        QTest::newRow("no final semicolon") << "SELECT 1;\n SELECT 2 " << QStringList{"SELECT 1", "SELECT 2"};
        QTest::newRow("semicolons in quotes")
            << "INSERT INTO t VALUES ('a;b', \"c;d\");UPDATE `x;y` SET a=1;"
            << QStringList{"INSERT INTO t VALUES ('a;b', \"c;d\")", "UPDATE `x;y` SET a=1"};
        // Both a backslash-escaped quote and a doubled quote stay inside the string, so the
        // semicolons after them do not split.
        QTest::newRow("escaped and doubled quotes")
            << "SELECT 'it\\'s;', 'a''b;c';SELECT 2;" << QStringList{"SELECT 'it\\'s;', 'a''b;c'", "SELECT 2"};
        // "--", "#" and block comments are all removed, including semicolons inside them.
        QTest::newRow("comments dropped")
            << "-- a; comment\nSELECT 1; # another;\n/* block; */SELECT 2;" << QStringList{"SELECT 1", "SELECT 2"};
        // "--" not followed by whitespace is not a comment, so "3--1" stays in the statement.
        QTest::newRow("double dash needs a space") << "SELECT 3--1;" << QStringList{"SELECT 3--1"};
        QTest::newRow("executable comments kept")
            << "/*!40101 SET NAMES utf8mb4 */;\n/*M!100100 SET a=1 */;"
            << QStringList{"/*!40101 SET NAMES utf8mb4 */", "/*M!100100 SET a=1 */"};
        QTest::newRow("empty statements skipped") << ";;\n ; SELECT 1;;" << QStringList{"SELECT 1"};
        // DELIMITER changes the terminator, in either case, so the semicolons inside the trigger
        // body do not split it; the DELIMITER lines are not returned.
        QTest::newRow("delimiter")
            << "DELIMITER $$\nCREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.a=1; SET NEW.b=2; END$$\n"
               "delimiter ;\nSELECT 1;"
            << QStringList{"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.a=1; SET NEW.b=2; END",
                           "SELECT 1"};
        // An unclosed quote runs to the end of the script, and that text is kept as one statement.
        QTest::newRow("unterminated quote kept") << "SELECT 'abc;" << QStringList{"SELECT 'abc;"};
        // A script of comments alone gives an empty list, not an empty statement.
        QTest::newRow("only comments") << "-- x\n# y\n/* z */" << QStringList{};
    }
    void splitStatements()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, expected);
        QCOMPARE(DbMaintenance::splitStatements(script), expected);
    }
};

VARNEK_TEST_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
