#pragma once
// Database maintenance without a user interface: feeding SQL scripts to the mysql client,
// restoring backups (".vkd" = qCompress'ed dump text, or plain ".sql"), backing up and restoring
// the current site's operation log, and upgrading the current site database from an SQL
// package. Everything works on the program's default connection and its login; the clients are
// run through SqlClientRunner (password in a private option file, results checked).
//
// Every operation returns false on any failure and puts a message for the user into *error
// (the client's own error text included); true means it really succeeded.
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/sqlclientrunner.h"

class DbMaintenance : public QObject
{
    Q_OBJECT
public:
    explicit DbMaintenance(QObject *parent = nullptr);

    // The default connection's login (host, port, user, password) for the clients.
    static SqlClientLogin defaultLogin();
    // The default connection's current database (SELECT DATABASE()), empty when none.
    static QString currentDatabase();
    // The current database when it is a site's (company database, "!", site code), else empty:
    // a company without sites leaves the connection on the company database, whose log and
    // tables the site commands must not touch.
    static QString currentSiteDatabase();

    // Time limit of one client run (default 899999 ms) and whether events are processed while
    // waiting (default true: the user interface stays live).
    void setTimeout(int ms) { m_timeoutMs = ms; }
    void setProcessEvents(bool on) { m_processEvents = on; }
    // The clients' working directory; default: the program's own directory.
    void setWorkingDirectory(const QString &dir) { m_workingDirectory = dir; }

    // true while a client started by this object runs.
    bool isRunning() const { return m_running; }

    // Feeds the SQL file to mysql, on `database` when it is not empty. The client's session runs
    // with foreign-key checks off; nothing of the server's or the program's own settings changes.
    bool runSqlScript(const QString &fileName, const QString &database, QString *error = nullptr);
    // The same for SQL text held in memory (nothing is written to disk).
    bool runSqlText(const QByteArray &sql, const QString &database, QString *error = nullptr);

    // Restores a backup: a name ending exactly in ".vkd" is uncompressed first (a file that does
    // not uncompress is refused and nothing runs); any other file is run as it stands. The text
    // runs with no default database. A dump that does not end with the dump client's completion
    // line (cut short while written or copied) is refused before anything runs.
    bool restoreBackup(const QString &fileName, QString *error = nullptr);

    // True when the dump text (or its last part) ends with the dump client's completion line
    // ("-- Dump completed …"), trailing blank lines aside.
    static bool dumpComplete(const QByteArray &textTail);

    // The folder of the last backup written or restored (kept in the INI file), where the
    // restore dialog starts; empty when none is known.
    static QString lastBackupFolder();
    static void rememberBackupFolder(const QString &backupFile);

    // The dump text of a ".vkd" file's bytes; false when they do not uncompress to any text.
    static bool uncompressBackup(const QByteArray &compressed, QByteArray *text);

    // Dumps the table `log` of the default connection's current database into fileName. The
    // file is replaced only when the dump succeeded; a failed dump leaves no partial file.
    bool backupLog(const QString &fileName, QString *error = nullptr);
    // Runs a log backup on the default connection's current database; refused like a backup
    // when its dump is incomplete.
    bool restoreLog(const QString &fileName, QString *error = nullptr);
    // The name a log backup is saved under: ".log" is appended unless the name ends in it
    // exactly (case-sensitive).
    static QString logBackupFileName(const QString &chosen);
    // The proposed name of a log backup: "vkd" + date as yyyyMMdd + ".log".
    static QString defaultLogBackupName(const QDate &date);

    // Upgrade of the current site database from an SQL package (GB18030 text): the statements
    // run one by one in a transaction and the first failing one stops the upgrade (rollback).
    // Only after every statement succeeded is the log row with the old and the new database
    // version written, and the transaction committed. Statements that change the schema commit
    // implicitly on the server and cannot be rolled back: callers tell the user beforehand.
    struct UpgradeResult {
        bool ok = false;
        QString oldVersion;
        QString newVersion;
        int statementCount = 0;
        int failedStatement = 0;   // 1-based number of the failing statement, 0 when none failed
        QString failedSql;
        QString error;
        bool outcomeUnknown = false;   // COMMIT's answer was lost: error says what to check
    };
    UpgradeResult upgradeFromFile(const QString &fileName);
    UpgradeResult upgrade(const QString &packageText);

    // The site's 数据库版本 from `variable`, empty when missing.
    static QString databaseVersion();

    // Splits SQL text into statements at ";" (or at the delimiter a "DELIMITER x" line sets),
    // keeping quoted texts, backquoted names and /*! */ sections whole and dropping comments.
    static QStringList splitStatements(const QString &script);

    // Writes a row into `log` of the default connection's current database (日期 = NOW(),
    // 用户 = curUser, 描述 = description).
    static bool writeLog(const QString &description, QString *error = nullptr);

signals:
    void clientStarted(qint64 pid);
    void clientFinished(int exitCode);

private:
    bool runClient(SqlClientRunner &runner, QString *error, SqlClientResult *result = nullptr);
    bool runMysql(const QString &stdinFile, const QByteArray *stdinData, const QString &database,
                  QString *error);

    int m_timeoutMs = SqlClientRunner::DefaultTimeoutMs;
    bool m_processEvents = true;
    QString m_workingDirectory;
    bool m_running = false;
};
