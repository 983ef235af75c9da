#include "admin/backupplan.h"

#include "foundation/dbmaintenance.h"
#include "platform/completefile.h"
#include "foundation/ranks.h"
#include "foundation/unfinishedfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>


namespace {

// The clients talk utf8mb4 so that every character the tables can hold survives the round trip
// through a backup and the restore (which reads with the same set).
const QString CharsetArgument = QStringLiteral("--default-character-set=utf8mb4");

QString nativeName(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

} // namespace

namespace BackupPlan {

QString defaultFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir())
        return docs;
    return QDir::homePath();
}

QString defaultFileName(const QString &folder, const BackupChoice &choice, const QDate &date)
{
    QString name = choice.companyDb + QLatin1Char('!');
    const QString prefix = choice.companyDb + QLatin1Char('!');
    QStringList codes;
    for (const QString &site : choice.checkedSites) {
        QString code = site;
        code.remove(prefix);
        codes << code;
    }
    name += codes.join(QLatin1Char('_'));
    if (choice.includeCompany)
        name += QStringLiteral("-com");
    if (choice.includeLog)
        name += QStringLiteral("-log");
    name += date.toString(QStringLiteral("-yyyyMMdd")) + QStringLiteral(".vkd");
    QString dir = folder;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + name;
}

QString finalFileName(const QString &chosen)
{
    if (chosen.endsWith(QLatin1String(".sql")) || chosen.endsWith(QLatin1String(".vkd")))
        return chosen;
    return chosen + QStringLiteral(".vkd");
}

bool isPlainDump(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".sql"));
}

bool needsGtidPurgedOff(int mysqlVersion, const QString &gtidMode)
{
    return mysqlVersion > 50706 && gtidMode == QLatin1String("ON");
}

QString checkChoice(const BackupChoice &choice)
{
    if (!isSiteRank(choice.userRank)) {
        if (!choice.includeCompany && choice.checkedSites.isEmpty())
            return QStringLiteral("请选择要备份的小区或物业公司信息数据！");
        return QString();
    }
    if (choice.siteDb.isEmpty())
        return QStringLiteral("目前尚没有选择小区，无法备份数据！");
    // Without "--databases" the dump program would read the site's name as a table of the
    // company database.
    if (choice.includeCompany && !choice.includeDatabase)
        return QStringLiteral("同时备份物业公司信息数据时，必须包含数据库信息！");
    return QString();
}

QStringList dumpArguments(const BackupChoice &choice)
{
    QStringList args{CharsetArgument};
    if (needsGtidPurgedOff(choice.mysqlVersion, choice.gtidMode))
        args << QStringLiteral("--set-gtid-purged=off");
    if (choice.includeCompany)
        args << choice.companyDb;
    if (choice.includeDatabase)
        args << QStringLiteral("--databases");
    if (!isSiteRank(choice.userRank)) {
        args << choice.checkedSites;
    } else {
        args << choice.siteDb;
        if (!choice.includeLog)
            args << QStringLiteral("--ignore-table=") + choice.siteDb + QStringLiteral(".log");
    }
    return args;
}

QByteArray compress(const QByteArray &dumpText)
{
    if (dumpText.isEmpty())
        return QByteArray();
    return qCompress(dumpText, 9);
}

SqlClientLogin defaultLogin()
{
    return DbMaintenance::defaultLogin();
}

QString serverGtidMode()
{
    QSqlQuery q;
    if (q.exec(QStringLiteral("SHOW VARIABLES LIKE 'gtid_mode'")) && q.next())
        return q.value(1).toString();
    return QString();
}

bool writeBackup(const QString &fileName, const SqlClientLogin &login, const QStringList &arguments,
                 const RunOptions &options, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo target(fileName);
    if (target.isDir())
        return fail(QStringLiteral("“%1”是一个文件夹，无法写入备份。").arg(nativeName(fileName)));

    // An existing backup is never truncated by a failure.
    CompleteFile out(fileName);
    if (!out.open(error))
        return false;
    // Noted until it is moved over the target or removed: if the program is killed meanwhile,
    // the next start removes it.
    const UnfinishedFiles::Guard unfinished(out.part().fileName());

    const bool plain = isPlainDump(fileName);
    SqlClientRunner runner(QStringLiteral("mysqldump"));
    runner.setLogin(login);
    runner.setArguments(arguments);
    runner.setTimeout(options.timeoutMs);
    runner.setProcessEvents(options.processEvents);
    runner.setWorkingDirectory(options.workingDirectory.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                  : options.workingDirectory);
    if (plain) {
        out.part().close();
        runner.setStandardOutputFile(out.part().fileName());
    }
    // Otherwise the dump text is collected in memory and never lies on disk uncompressed.
    const SqlClientResult result = runner.run();
    if (!result.ok())
        return fail(QStringLiteral("数据备份失败：") + result.errorText);

    if (!plain && !out.write(compress(result.standardOutput), error))
        return false;
    return out.commit(error);
}

} // namespace BackupPlan
