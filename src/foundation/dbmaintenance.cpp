/*
 * Runs database maintenance for the current connection. Backups and restores go through the mysql
 * and mysqldump client programs; upgrade packages run on the program's own connection inside a
 * transaction. Every client run passes through runClient(), which lends it the default
 * connection's login and keeps m_running up while the process lives. Restores first check that a
 * dump ends with the dump tool's completion line, and upgrades split the package with
 * splitStatements(), run the statements in order and log the version change.
 */
#include "foundation/dbmaintenance.h"
#include "foundation/inisettings.h"

#include "foundation/appstate.h"
#include "foundation/logrow.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"
#include "foundation/unfinishedfiles.h"
#include "platform/completefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextCodec>


namespace {

// The clients talk utf8mb4 so that every character the tables can hold survives a round trip.
const QString CharsetArgument = QStringLiteral("--default-character-set=utf8mb4");

// Collapses runs of white space and cuts after 200 characters, adding an ellipsis, for quoting a
// failed statement in a message.
QString shortened(const QString &sql)
{
    const QString s = sql.simplified();
    return s.size() > 200 ? s.left(200) + QStringLiteral("……") : s;
}

} // namespace

DbMaintenance::DbMaintenance(QObject *parent)
    : QObject(parent)
{
}

SqlClientLogin DbMaintenance::defaultLogin()
{
    // The false argument reads the default connection's settings without opening it; the clients
    // log in with the same host, port, user and password.
    const QSqlDatabase db = QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false);
    SqlClientLogin login;
    login.host = db.hostName();
    login.port = db.port();
    login.user = db.userName();
    login.password = db.password();
    return login;
}

QString DbMaintenance::currentDatabase()
{
    QSqlQuery q;
    if (q.exec(QStringLiteral("SELECT DATABASE()")) && q.next())
        return q.value(0).toString();
    return QString();
}

QString DbMaintenance::currentSiteDatabase()
{
    const QString database = currentDatabase();
    // A site database's name is the company database's name, '!' and the site code, so it holds
    // two '!'. For example, "varnek!A!B" passes, while a company database such as "varnek!A" gives
    // an empty string.
    return database.count(QLatin1Char('!')) == 2 ? database : QString();
}

bool DbMaintenance::runClient(SqlClientRunner &runner, QString *error, SqlClientResult *out)
{
    runner.setLogin(defaultLogin());
    runner.setTimeout(m_timeoutMs);
    runner.setWorkingDirectory(m_workingDirectory.isEmpty() ? QCoreApplication::applicationDirPath()
                                                            : m_workingDirectory);
    // m_running goes up only once the process has started, so clientFinished is emitted only after
    // a matching clientStarted, and a client that never starts emits neither.
    connect(&runner, &SqlClientRunner::started, this, [this](qint64 pid) {
        m_running = true;
        emit clientStarted(pid);
    });
    const SqlClientResult result = runner.run();
    // The flag is cleared before clientFinished is emitted, so a slot on that signal can start the
    // next operation.
    const bool wasRunning = m_running;
    m_running = false;
    if (wasRunning)
        emit clientFinished(result.exitCode);
    if (out)
        *out = result;
    if (!result.ok()) {
        if (error)
            *error = result.errorText;
        return false;
    }
    return true;
}

bool DbMaintenance::runMysql(const QString &stdinFile, const QByteArray *stdinData,
                             const QString &database, QString *error)
{
    // The runner may process events while the client runs, so another action can arrive meanwhile;
    // a second client is refused rather than run beside the first.
    if (m_running) {
        if (error)
            *error = QStringLiteral("另一个数据库维护操作正在进行，请等它结束后再试。");
        return false;
    }
    SqlClientRunner runner(QStringLiteral("mysql"));
    // Foreign-key checks are relaxed on the client's own session only.
    QStringList args{CharsetArgument, QStringLiteral("--init-command=SET SESSION FOREIGN_KEY_CHECKS=0")};
    // Without a database, the client starts with none selected; a full backup is restored this
    // way.
    if (!database.isEmpty())
        args << QStringLiteral("--database") << database;
    runner.setArguments(args);
    runner.setProcessEvents(m_processEvents);
    if (stdinData)
        runner.setStandardInputData(*stdinData);
    else
        runner.setStandardInputFile(stdinFile);
    return runClient(runner, error);
}

bool DbMaintenance::runSqlScript(const QString &fileName, const QString &database, QString *error)
{
    QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable()) {
        if (error)
            *error = QStringLiteral("无法读取脚本文件“%1”。").arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    return runMysql(info.absoluteFilePath(), nullptr, database, error);
}

bool DbMaintenance::runSqlText(const QByteArray &sql, const QString &database, QString *error)
{
    return runMysql(QString(), &sql, database, error);
}

bool DbMaintenance::uncompressBackup(const QByteArray &compressed, QByteArray *text)
{
    // qCompress's layout: 4-byte big-endian length, then a zlib stream. Anything shorter holds
    // no dump at all.
    if (compressed.size() <= 4) {
        text->clear();
        return false;
    }
    *text = qUncompress(compressed);
    // qUncompress gives an empty array on failure, so an empty result counts as a failed
    // decompression.
    return !text->isEmpty();
}

namespace {

QString incompleteDumpText(const QString &fileName)
{
    return QStringLiteral("备份文件“%1”不完整（没有备份程序写在末尾的结束标记），可能在备份或复制时被截断，未作恢复。")
        .arg(QDir::toNativeSeparators(fileName));
}

// The last part of a file, enough to hold its final lines.
bool fileTail(const QString &fileName, QByteArray *tail, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开备份文件“%1”：%2").arg(QDir::toNativeSeparators(fileName), file.errorString());
        return false;
    }
    const qint64 size = file.size();
    // Reads at most the last 4096 bytes; a smaller file is read whole from the start.
    file.seek(qMax<qint64>(0, size - 4096));
    *tail = file.readAll();
    return true;
}

} // namespace

QString DbMaintenance::lastBackupFolder()
{
    IniSettings ini;
    const QString folder = ini.value(QStringLiteral("/Backup/LastFolder")).toString();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void DbMaintenance::rememberBackupFolder(const QString &backupFile)
{
    IniSettings ini;
    ini.setValue(QStringLiteral("/Backup/LastFolder"), QFileInfo(backupFile).absolutePath());
    IniSettings::writeOut(ini);   // only a convenience: a failure here loses nothing
}

bool DbMaintenance::dumpComplete(const QByteArray &textTail)
{
    QByteArray t = textTail;
    // Trailing newlines, carriage returns, spaces and tabs are dropped first, so the last line
    // checked is the last non-blank one. For example, a tail ending in "…\n-- Dump completed on
    // …\n\n" loses both newlines, and its last line then starts with the marker.
    while (!t.isEmpty() && (t.endsWith('\n') || t.endsWith('\r') || t.endsWith(' ') || t.endsWith('\t')))
        t.chop(1);
    const int lineStart = t.lastIndexOf('\n') + 1;
    return t.mid(lineStart).startsWith("-- Dump completed");
}

bool DbMaintenance::restoreBackup(const QString &fileName, QString *error)
{
    // Only a name ending in ".vkd" is taken as compressed; any other file is sent to the client as
    // plain SQL after the completeness check.
    if (!fileName.endsWith(QLatin1String(".vkd"))) {
        QByteArray tail;
        if (!fileTail(fileName, &tail, error))
            return false;
        if (!dumpComplete(tail)) {
            if (error)
                *error = incompleteDumpText(fileName);
            return false;
        }
        return runSqlScript(fileName, QString(), error);
    }

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开备份文件“%1”：%2")
                         .arg(QDir::toNativeSeparators(fileName), file.errorString());
        return false;
    }
    const QByteArray compressed = file.readAll();
    file.close();
    QByteArray text;
    if (!uncompressBackup(compressed, &text)) {
        if (error)
            *error = QStringLiteral("备份文件“%1”无法解压，不是有效的备份数据，未作恢复。")
                         .arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    // The decompressed text is checked on the same last-4096-byte window that fileTail() gives for
    // a plain dump.
    if (!dumpComplete(text.right(4096))) {
        if (error)
            *error = incompleteDumpText(fileName);
        return false;
    }
    // The dump text goes to the client from memory: no copy of the data is left on disk.
    return runSqlText(text, QString(), error);
}

QString DbMaintenance::logBackupFileName(const QString &chosen)
{
    // "b" becomes "b.log"; a name already ending in ".log" is kept, so the suffix is never
    // doubled.
    if (chosen.endsWith(QLatin1String(".log")))
        return chosen;
    return chosen + QStringLiteral(".log");
}

QString DbMaintenance::defaultLogBackupName(const QDate &date)
{
    return QStringLiteral("vkd") + date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

bool DbMaintenance::backupLog(const QString &fileName, QString *error)
{
    if (m_running) {
        if (error)
            *error = QStringLiteral("另一个数据库维护操作正在进行，请等它结束后再试。");
        return false;
    }
    const QString database = currentSiteDatabase();
    if (database.isEmpty()) {
        if (error)
            *error = QStringLiteral("目前尚没有选择小区，无法备份日志。");
        return false;
    }
    // The dump replaces the file only when complete; a part left by a killed program goes at
    // the next start.
    CompleteFile out(fileName);
    if (!out.open(error))
        return false;
    // The guard lives to the end of the function, so it covers both the dump and the commit. The
    // part is then closed so that the client alone writes to it.
    const UnfinishedFiles::Guard unfinished(out.part().fileName());
    out.part().close();

    SqlClientRunner runner(QStringLiteral("mysqldump"));
    // Dumps only the `log` table of the current site database.
    runner.setArguments({CharsetArgument, database, QStringLiteral("log")});
    runner.setStandardOutputFile(out.part().fileName());
    runner.setProcessEvents(m_processEvents);
    if (!runClient(runner, error))
        return false;
    // The commit runs only after the client has succeeded; on any earlier return, the target file
    // is left as it was.
    return out.commit(error);
}

bool DbMaintenance::restoreLog(const QString &fileName, QString *error)
{
    const QString database = currentSiteDatabase();
    if (database.isEmpty()) {
        if (error)
            *error = QStringLiteral("目前尚没有选择小区，无法恢复日志。");
        return false;
    }
    QByteArray tail;
    if (!fileTail(fileName, &tail, error))
        return false;
    if (!dumpComplete(tail)) {
        if (error)
            *error = incompleteDumpText(fileName);
        return false;
    }
    // The script runs with the current site database selected, so the dump's statements act on
    // that site's tables; m_running is checked in runMysql().
    return runSqlScript(fileName, database, error);
}

QString DbMaintenance::databaseVersion()
{
    QSqlQuery q;
    if (q.exec(QStringLiteral("SELECT `变量值` FROM `variable` WHERE `变量名`='数据库版本'")) && q.next())
        return q.value(0).toString();
    return QString();
}

bool DbMaintenance::writeLog(const QString &description, QString *error)
{
    QSqlError e;
    if (!LogRow::write(QString(), curUser, QString(), description, &e)) {
        if (error)
            *error = sqlErrorText(e);
        return false;
    }
    return true;
}

DbMaintenance::UpgradeResult DbMaintenance::upgradeFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        UpgradeResult r;
        r.oldVersion = databaseVersion();
        r.error = QStringLiteral("无法打开升级包文件“%1”：%2")
                      .arg(QDir::toNativeSeparators(fileName), file.errorString());
        return r;
    }
    // The package text is decoded as GB18030; Text mode turns CRLF line ends into LF before
    // decoding.
    QTextCodec *codec = QTextCodec::codecForName("GB18030");
    return upgrade(codec->toUnicode(file.readAll()));
}

DbMaintenance::UpgradeResult DbMaintenance::upgrade(const QString &packageText)
{
    UpgradeResult r;
    // An upgrade needs a site database to be current, since the version is read from its
    // `variable` table.
    if (currentSiteDatabase().isEmpty()) {
        r.error = QStringLiteral("目前尚没有选择小区，无法升级。");
        return r;
    }
    r.oldVersion = databaseVersion();
    const QStringList statements = splitStatements(packageText);
    r.statementCount = statements.size();
    if (statements.isEmpty()) {
        r.error = QStringLiteral("升级包中没有可执行的语句。");
        return r;
    }

    QSqlDatabase db = QSqlDatabase::database();
    // A package may switch databases (USE); the program's connection goes back to its own.
    const QString ownDatabase = currentDatabase();
    auto backHome = [&] {
        if (!ownDatabase.isEmpty() && currentDatabase() != ownDatabase)
            QSqlQuery(db).exec(QStringLiteral("USE ") + sqlIdent(ownDatabase));
    };
    TransactionRunner runner(db);
    runner.setImplicitCommitsAllowed(true);   // a package's CREATE, ALTER … commit at once
    // A false return from the body fails the run. Statements that committed implicitly stay
    // applied regardless.
    const TxResult tx = runner.run([&](TxContext &tx) {
        for (int i = 0; i < statements.size(); ++i) {
            if (!tx.exec(statements.at(i))) {
                r.failedStatement = i + 1;
                r.failedSql = statements.at(i);
                // A changed column that its present data do not fit is told as such.
                const bool alters = statements.at(i).trimmed().startsWith(QLatin1String("ALTER"), Qt::CaseInsensitive);
                const QSqlError e = tx.query().lastError();
                r.error = QStringLiteral("第 %1 条语句执行失败：%2\n语句：%3")
                              .arg(i + 1)
                              .arg(alters ? sqlStructureErrorText(e) : sqlErrorText(e), shortened(statements.at(i)));
                backHome();
                return false;
            }
        }
        // Going back first makes databaseVersion() read the site's own `variable` table, not one
        // in a database the package switched to.
        backHome();
        r.newVersion = databaseVersion();
        QString logError;
        // A failed log write makes the body return false, so r.ok ends false even though every
        // statement ran.
        if (!writeLog(QStringLiteral("升级数据库，原版本:") + r.oldVersion + QStringLiteral("，新版本:")
                          + r.newVersion,
                      &logError)) {
            r.error = QStringLiteral("写入升级日志失败：") + logError;
            return false;
        }
        return true;
    });
    r.outcomeUnknown = tx.outcomeUnknown;
    // When the answer to the commit was lost, the message points the user to the database version
    // to see whether the upgrade took effect.
    if (tx.outcomeUnknown)
        r.error = tx.message + QStringLiteral("升级是否完成，可以看当前小区的数据库版本（升级前为%1）。").arg(r.oldVersion);
    else if (!tx.ok && r.error.isEmpty()) {
        // This runs only when the body gave no error. Fewer statements run than there are means
        // the failure came before the body finished, and it is reported as a failed start; with
        // all of them run, the commit is what failed.
        r.error = (tx.statementsRun < statements.size() ? QStringLiteral("无法开始事务：")
                                                         : QStringLiteral("提交升级失败："))
                  + tx.message;
    }
    r.ok = tx.ok;
    return r;
}

// Cuts a script into statements as the mysql client would. Quoted text and kept comments are
// copied whole, other comments are dropped, and the current delimiter ends a statement without
// being kept.
QStringList DbMaintenance::splitStatements(const QString &script)
{
    QStringList out;
    QString cur;
    QString delimiter = QStringLiteral(";");
    bool hasContent = false;   // cur holds more than white space
    const int n = script.size();
    auto flush = [&] {
        const QString s = cur.trimmed();
        if (hasContent && !s.isEmpty())
            out << s;
        cur.clear();
        hasContent = false;
    };
    int i = 0;
    while (i < n) {
        const QChar c = script.at(i);
        const QChar next = i + 1 < n ? script.at(i + 1) : QChar();

        // A DELIMITER line, only where a statement begins.
        if (!hasContent && (c == QLatin1Char('d') || c == QLatin1Char('D'))
            && script.midRef(i, 9).compare(QLatin1String("DELIMITER"), Qt::CaseInsensitive) == 0
            && i + 9 < n && (script.at(i + 9) == QLatin1Char(' ') || script.at(i + 9) == QLatin1Char('\t'))) {
            int end = script.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = n;
            const QString word = script.mid(i + 9, end - i - 9).trimmed().section(QLatin1Char(' '), 0, 0);
            if (!word.isEmpty())
                delimiter = word;
            cur.clear();
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            int j = i + 1;
            while (j < n) {
                const QChar d = script.at(j);
                // A backslash skips the next character inside '...' and "..." but not inside
                // backquotes, and a doubled quote stays inside the string. So in 'it''s;' the ';'
                // does not end the statement.
                if (d == QLatin1Char('\\') && c != QLatin1Char('`')) {
                    j += 2;
                    continue;
                }
                if (d == c) {
                    if (j + 1 < n && script.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = qMin(j, n - 1);
            cur += script.midRef(i, j - i + 1);
            hasContent = true;
            i = j + 1;
            continue;
        }
        // "--" starts a comment only when followed by white space or the end of the script, so
        // "5--1" stays an expression; "#" always starts one. The newline itself is left for the
        // next pass.
        if ((c == QLatin1Char('-') && next == QLatin1Char('-')
             && (i + 2 >= n || script.at(i + 2).isSpace()))
            || c == QLatin1Char('#')) {
            while (i < n && script.at(i) != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const int end = script.indexOf(QStringLiteral("*/"), i + 2);
            const int stop = end < 0 ? n : end + 2;
            const bool executable = i + 2 < n
                                    && (script.at(i + 2) == QLatin1Char('!')
                                        || (script.at(i + 2) == QLatin1Char('M') && i + 3 < n
                                            && script.at(i + 3) == QLatin1Char('!')));
            if (executable) {
                cur += script.midRef(i, stop - i);
                hasContent = true;
            } else {
                cur += QLatin1Char(' ');
            }
            i = stop;
            continue;
        }
        if (script.midRef(i, delimiter.size()) == delimiter) {
            flush();
            i += delimiter.size();
            continue;
        }
        cur += c;
        if (!c.isSpace())
            hasContent = true;
        ++i;
    }
    // The final flush keeps a last statement that has no delimiter after it.
    flush();
    return out;
}
