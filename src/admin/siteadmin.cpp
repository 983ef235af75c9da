#include "admin/siteadmin.h"

#include "admin/adminnames.h"
#include "foundation/appstate.h"
#include "foundation/companyschema.h"
#include "connection/dbsession.h"
#include "connection/dbwait.h"
#include "connection/ownsession.h"
#include "foundation/ddlsteps.h"
#include "foundation/logrow.h"
#include "foundation/sitenames.h"
#include "foundation/sitesettings.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlnames.h"
#include "connection/transactionrunner.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

namespace SiteAdmin {

namespace {

const QString meterDayName = QStringLiteral("抄表月份判断标准日");

// How long the look-up after a lost COMMIT answer waits for the rows of the transaction whose
// answer was lost, while the server still commits or rolls it back.
constexpr int lookupWaitSeconds = 10;

Result failed(Failure failure, const QString &error)
{
    Result r;
    r.failure = failure;
    r.error = error;
    return r;
}

// Settings rows and the company log row in one transaction; the log row only when a row changed,
// or logUnchanged. *result: how it ended (with COMMIT's answer lost the rows may be written).
bool writeRowsAndLog(const QString &companyDb, const QString &siteDb, const QList<Setting> &values,
                     const QString &user, const QString &logText, QString *error, TxResult *result,
                     bool logUnchanged)
{
    *result = TransactionRunner().runAgainOnConflict([&](TxContext &tx) {
        bool changed = false;
        if (!saveSiteSettings(tx, siteDb, values, &changed))
            return false;
        // Nothing that was not so already (the save made again after its outcome was not known):
        // no log row tells a change twice.
        return (!changed && !logUnchanged) || LogRow::write(tx, companyDb, user, QString(), logText);
    });
    if (!result->ok)
        *error = result->message;
    return result->ok;
}

// The condition that finds the company log row of a creation: written at `began` (the server's
// time inside its transaction) or later, with its text or its text with a repeat counter
// (LogRow::repeatedText).
QString creationLogCondition()
{
    return QStringLiteral("`日期` >= ? AND (`描述` = ? OR `描述` LIKE ?)");
}

QVariantList creationLogValues(const QString &text, const QDateTime &began)
{
    return {began, text, likeEscape(text) + QStringLiteral("（%）")};
}

enum class Found { Yes, No, Unknown };

// After a lost COMMIT answer: whether the creation's settings transaction was committed, told by
// its company log row, on a new session (quietly: the creation's message says it all), or on the
// session of its own of a creation the user stopped. A
// locking read, so that it waits while the old session's transaction is still being committed
// or rolled back. *why says what went wrong when it cannot be told.
Found findCreationLog(const QString &companyDb, const QString &text, const QDateTime &began, QString *why,
                      OwnSession *own = nullptr)
{
    QSqlDatabase db = own ? own->db() : QSqlDatabase::database();
    if (own && !own->ready()) {
        *why = own->why();
        return Found::Unknown;
    }
    if (!own && DbSession::ensureQuietly(db) == DbSession::Check::Lost) {
        *why = QStringLiteral("重新连接服务器失败。");
        return Found::Unknown;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SET STATEMENT innodb_lock_wait_timeout = %1 FOR SELECT COUNT(*) FROM %2 WHERE %3 "
                             "LOCK IN SHARE MODE")
                  .arg(lookupWaitSeconds)
                  .arg(sqlIdent(companyDb, QStringLiteral("log")), creationLogCondition()));
    for (const QVariant &v : creationLogValues(text, began))
        q.addBindValue(v);
    if (!q.exec() || !q.next()) {
        *why = QStringLiteral("查找小区的建立记录失败：") + sqlLookupErrorText(q.lastError());
        return Found::Unknown;
    }
    return q.value(0).toInt() > 0 ? Found::Yes : Found::No;
}

} // namespace

QString checkCode(const QString &code, int maxLength)
{
    if (code.isEmpty())
        return QStringLiteral("小区编码空，不能保存！");
    if (maxLength > 0 && code.size() > maxLength)
        return QStringLiteral("小区编码最多%1个字符！").arg(maxLength);
    if (!SiteNames::isValidCode(code))
        return QStringLiteral("小区编码只能由字母、数字和下划线组成！");
    return QString();
}

QString templateFile()
{
    // The working directory's copy first; else the one shipped beside the program.
    const QString local = QStringLiteral("./model/model25.sql");
    if (QFile::exists(local))
        return local;
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/model/model25.sql");
    return QFile::exists(shipped) ? shipped : local;
}

QString checkSettings(QList<Setting> *values)
{
    for (Setting &s : *values) {
        if (s.name != meterDayName)
            continue;
        s.value = s.value.trimmed();
        bool ok = false;
        const int day = s.value.toInt(&ok);
        if (!ok || day < 1 || day > 31)
            return QStringLiteral("抄表月份判断标准日必须是1到31之间的整数！");
    }
    return QString();
}

bool pauseListExists(const QString &siteDb)
{
    QSqlQuery q(QSqlDatabase::database());
    q.prepare(QStringLiteral("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = ? AND TABLE_NAME = 'pauselist'"));
    q.addBindValue(siteDb);
    if (!q.exec())
        return false;
    while (q.next()) {
        if (q.value(0).toString() == QLatin1String("pauselist"))
            return true;
    }
    return false;
}

bool saveSiteSettings(TxContext &tx, const QString &siteDb, const QList<Setting> &values, bool *changed)
{
    if (changed)
        *changed = false;
    const QString table = sqlIdent(siteDb, QStringLiteral("variable"));
    for (const Setting &s : values) {
        if (!tx.exec(QStringLiteral("SELECT `变量值` FROM %1 WHERE `类别` = '物业' AND `变量名` = ? FOR UPDATE").arg(table),
                     {s.name}))
            return false;
        const bool exists = tx.query().next();
        const QString stored = exists ? tx.query().value(0).toString() : QString();
        // Changed since the form read it, unless to the very value now saved: equal is no conflict.
        const bool asShown = exists == s.shownStored && stored == s.shown;
        if (s.checkShown && !asShown && !(exists && stored == s.value)) {
            tx.fail(QStringLiteral("小区设置“%1”在读取之后已被其他用户修改（现在是“%2”），本次没有保存。"
                                   "请放弃后重新读取，再行修改。")
                        .arg(s.name, exists ? stored : QStringLiteral("没有设置")));
            return false;
        }
        if (exists && stored == s.value)
            continue;
        if (changed)
            *changed = true;
        const bool ok = exists
            ? tx.exec(QStringLiteral("UPDATE %1 SET `变量值` = ? WHERE `类别` = '物业' AND `变量名` = ?").arg(table),
                      {s.value, s.name})
            : tx.exec(QStringLiteral("INSERT INTO %1 (`类别`, `变量名`, `变量值`) VALUES ('物业', ?, ?)").arg(table),
                      {s.name, s.value});
        if (!ok)
            return false;
    }
    return true;
}

void applyToAppState(const QList<Setting> &values, Pause pause)
{
    if (pause != Pause::Unchanged)
        hasPauseList = pause == Pause::On;
    for (const Setting &s : values)
        SiteSelection::applySiteSetting(s.name, s.value);
}

Result createSite(const QString &companyDb, const QString &code, QList<Setting> values, Pause pause,
                  const QString &user, const ScriptRunner &runScript)
{
    QString message = checkCode(code, 0);
    if (message.isEmpty())
        message = checkSettings(&values);
    if (!message.isEmpty())
        return failed(Failure::BadInput, message);

    const QString database = SiteNames::siteDbFor(companyDb, code);
    // CREATE DATABASE and the template commit at once: every step records its undo, and a
    // failure anywhere drops the new database again (on a new session when the connection was
    // lost); the message says when it could not be dropped.
    DdlSteps steps;
    const QString leftAdvice = QStringLiteral("请在连接恢复后重新选择公司，在小区管理中删除此小区后再建立。");
    const QString reachableAdvice = QStringLiteral("服务器仍然可以连接，请在小区管理中删除此小区后再建立。");
    const QString stoppedText = DbWait::stoppedText() + QStringLiteral("小区没有建立。");
    // rows: the settings' transaction, when it is what failed.
    auto undone = [&](Failure failure, const QString &reason, const TxResult *rows = nullptr) {
        const QString why = steps.stopped(rows) ? stoppedText
                            : (rows && rows->connectionLost()) || steps.connectionLost()
                                ? QStringLiteral("与服务器的连接已断开，小区没有建立。")
                                : reason;
        return failed(failure, AdminNames::sentences(why, steps.undo(rows).describe(leftAdvice, reachableAdvice)));
    };

    bool exists = false;
    if (!AdminNames::databaseExists(steps, database, &exists))
        return undone(Failure::CreateDatabase, sqlErrorText(steps.lastError()));
    if (exists)
        return failed(Failure::Exists, code + QStringLiteral("小区编码已经存在。"));

    if (!steps.exec(QStringLiteral("CREATE DATABASE %1 DEFAULT CHARACTER SET utf8mb4").arg(sqlIdent(database)), {},
                    {QStringLiteral("DROP DATABASE IF EXISTS %1").arg(sqlIdent(database))},
                    QStringLiteral("数据库“") + database + QStringLiteral("”"))) {
        const bool denied = sqlErrorKind(steps.lastError()) == SqlErrorKind::AccessDenied;
        return undone(denied ? Failure::AccessDenied : Failure::CreateDatabase, sqlErrorText(steps.lastError()));
    }

    QString error;
    const QString file = templateFile();
    if (!QFile::exists(file))
        return undone(Failure::TemplateMissing,
                      QStringLiteral("没有找到模板文件“") + QDir::cleanPath(QDir::current().absoluteFilePath(file)) + QStringLiteral("”"));
    if (!runScript || !runScript(QFileInfo(file).absoluteFilePath(), database, &error)) {
        const QString notBuilt = QStringLiteral("小区模板没有执行成功，小区没有建立。");
        return undone(Failure::Template, error.isEmpty() ? notBuilt : notBuilt + QLatin1Char('\n') + error);
    }

    if (pause == Pause::On && !steps.exec(CompanySchema::pauseListCreateStatement(database)))
        return undone(Failure::Save, sqlErrorText(steps.lastError()));
    const QString logText = QStringLiteral("创建小区:") + code;
    QDateTime began;
    const TxResult rows = TransactionRunner().runAgainOnConflict([&](TxContext &tx) {
        // The server's time before the log row: what the row is looked up by when the answer to
        // COMMIT is lost.
        if (!tx.exec(QStringLiteral("SELECT NOW()")) || !tx.query().next())
            return false;
        began = tx.query().value(0).toDateTime();
        return saveSiteSettings(tx, database, values) && LogRow::write(tx, companyDb, user, QString(), logText);
    });
    Result r;
    if (rows.ok) {
        r.ok = true;
        return r;
    }
    if (!rows.outcomeUnknown)
        return undone(Failure::Save, rows.message, &rows);

    // The settings and the log row are stored, or neither is: the log row tells which. Stopped
    // at that COMMIT, it is looked up (and the site removed) on a session of its own, which
    // waits for the stopped transaction's rows.
    const bool stopped = steps.stopped(&rows);
    std::unique_ptr<OwnSession> own;
    if (stopped)
        own.reset(new OwnSession(QSqlDatabase::database(), QStringLiteral("查明小区“%1”是否已经建立").arg(code),
                                 OwnSession::Stopped::Leave));
    QString unknownWhy;
    const Found found = findCreationLog(companyDb, logText, began, &unknownWhy, own.get());
    const QString lead = stopped ? DbWait::stoppedText() + QStringLiteral("停止时正在保存小区设置，查明：")
                                 : QStringLiteral("建立小区时与服务器的连接断开，重新连接后查明：");
    if (found == Found::Yes) {
        r.ok = true;
        r.notice = lead + QStringLiteral("小区“%1”已经建立。").arg(code);
        return r;
    }
    // Not stored, or not known: the site goes again and, when it is not known, any log row that
    // would claim it was created (after the database: its drop waits for the old session's
    // transaction to end).
    DdlSteps::Undone done = own ? steps.undo(*own) : steps.undo();
    if (found == Found::Unknown) {
        const QString what = QStringLiteral("公司日志中的“%1”记录").arg(logText);
        bool removed = false;
        if (!own || own->ready()) {
            QSqlQuery remove(own ? own->db() : QSqlDatabase::database());
            remove.prepare(QStringLiteral("DELETE FROM %1 WHERE %2")
                               .arg(sqlIdent(companyDb, QStringLiteral("log")), creationLogCondition()));
            for (const QVariant &v : creationLogValues(logText, began))
                remove.addBindValue(v);
            removed = remove.exec();
        }
        (removed ? done.removed : done.left) << what;
    }
    const QString why = found == Found::No
        ? lead + QStringLiteral("小区设置没有保存，小区没有建立。")
        : (stopped ? DbWait::stoppedText() + QStringLiteral("停止时正在保存小区设置，")
                   : QStringLiteral("建立小区时与服务器的连接断开，"))
              + QStringLiteral("不能确定小区设置是否已经保存：") + unknownWhy;
    return failed(Failure::Save, AdminNames::sentences(why, done.describe(leftAdvice, reachableAdvice)));
}

Result saveSite(const QString &companyDb, const QString &code, QList<Setting> values, Pause pause,
                const QString &user)
{
    const QString message = checkSettings(&values);
    if (!message.isEmpty())
        return failed(Failure::BadInput, message);
    if (code.isEmpty())
        return failed(Failure::BadInput, QStringLiteral("小区编码不能空。请先选择小区，然后再行操作。"));

    const QString database = SiteNames::siteDbFor(companyDb, code);
    const bool hadPauseList = pauseListExists(database);
    // The suspension table commits at once: a step whose undo drops it again when the settings
    // are not saved (on a new session when the connection was lost); the message names it when
    // it could not be dropped.
    DdlSteps steps;
    const QString leftAdvice = QStringLiteral("请在连接恢复后重新打开小区管理，查看“是否需要房产暂停”后再保存。");
    const QString reachableAdvice = QStringLiteral("服务器仍然可以连接，请重新打开小区管理，查看“是否需要房产暂停”后再保存。");
    QString error;
    if (pause == Pause::On && !hadPauseList
        && !steps.exec(CompanySchema::pauseListCreateStatement(database), {},
                       {CompanySchema::pauseListDropStatement(database)}, QStringLiteral("房产暂停记录表"))) {
        const QString why = steps.stopped() ? DbWait::stoppedText() + QStringLiteral("小区设置没有保存。")
                            : steps.connectionLost() ? QStringLiteral("与服务器的连接已断开，小区设置没有保存。")
                                                     : sqlErrorText(steps.lastError());
        const DdlSteps::Undone done = steps.undo();
        return failed(Failure::Save, done.left.isEmpty() ? why : AdminNames::sentences(why, done.describe(leftAdvice, reachableAdvice)));
    }
    TxResult rows;
    const bool pauseChanges = pause != Pause::Unchanged && (pause == Pause::On) != hadPauseList;
    if (!writeRowsAndLog(companyDb, database, values, user,
                         QStringLiteral("修改“") + code + QStringLiteral("”小区信息"), &error, &rows, pauseChanges)) {
        // With COMMIT's answer lost the settings may stand, and the table stays with them.
        if (!rows.outcomeUnknown) {
            const DdlSteps::Undone done = steps.undo(&rows);
            if (!done.left.isEmpty())
                error = AdminNames::sentences(error, done.describe(leftAdvice, reachableAdvice));
        }
        return failed(Failure::Save, error);
    }
    Result r;
    r.ok = true;
    if (pause == Pause::Off && hadPauseList && !AdminNames::run(CompanySchema::pauseListDropStatement(database), &error)) {
        r.ok = false;
        r.failure = Failure::Save;
        r.error = error;
        pause = Pause::Unchanged;
    }
    if (siteDb == database)
        applyToAppState(values, pause);
    return r;
}

Result deleteSite(const QString &companyDb, const QString &code)
{
    if (code.isEmpty())
        return failed(Failure::BadInput, QStringLiteral("小区编码不能空。请先选择小区，然后再行操作。"));
    const QString database = SiteNames::siteDbFor(companyDb, code);
    QString error;
    if (!AdminNames::dropDatabase(database, &error))
        return failed(Failure::Drop, error);
    QSqlQuery q(QSqlDatabase::database());
    if (siteDb == database) {
        // The current site went: no site stays selected and the connection goes back to the
        // company database (the keep-alive would otherwise fail on the dropped one).
        siteDb.clear();
        resetSiteFields();
        if (q.exec(QStringLiteral("USE ") + sqlIdent(companyDb)))
            QSqlDatabase::database().setDatabaseName(companyDb);
    }
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE `小区` = ?").arg(sqlIdent(companyDb, QStringLiteral("user"))));
    q.addBindValue(code);
    if (!q.exec())
        return failed(Failure::Users, AdminNames::writeErrorText(q.lastError()));
    Result r;
    r.ok = true;
    return r;
}

} // namespace SiteAdmin
