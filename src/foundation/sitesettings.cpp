#include "foundation/sitesettings.h"

#include "foundation/appstate.h"
#include "foundation/companyschema.h"
#include "foundation/dbtools.h"
#include "foundation/ranks.h"
#include "foundation/siteidentity.h"
#include "foundation/sitenames.h"
#include "connection/dbsession.h"
#include "connection/sqlerrortext.h"
#include "connection/sqlnames.h"
#include "version.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace SiteSelection {

namespace {

const QString companyPrefix = SiteNames::companyDbPrefix();

// First column of the first row, or nothing (also when the statement fails).
bool firstValue(QSqlQuery &q, QString *value)
{
    if (!q.exec() || !q.next())
        return false;
    *value = q.value(0).toString();
    return true;
}

// The first 变量值 of the current database's `variable` rows named `name`, of 类别 '物业'
// unless `anyCategory`.
bool siteVariable(const QString &name, bool anyCategory, QString *value)
{
    QSqlQuery q;
    q.prepare(anyCategory
                  ? QStringLiteral("SELECT 变量值 FROM variable WHERE 变量名=? LIMIT 1")
                  : QStringLiteral("SELECT 变量值 FROM variable WHERE 变量名=? AND 类别='物业' LIMIT 1"));
    q.addBindValue(name);
    return firstValue(q, value);
}

QStringList showDatabases(const QString &pattern)
{
    QStringList names;
    QSqlQuery q;
    if (!q.exec(QStringLiteral("SHOW DATABASES LIKE ") + sqlLiteral(pattern)))
        return names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

} // namespace

QString programVersion()
{
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral(VARNEK_VERSION) : v;
}

QString companyPattern(int rank, const QString &companyDb)
{
    if (rank == 0)
        return likeEscape(companyPrefix) + QLatin1Char('%');
    return likeEscape(companyDb);
}

QString sitePattern(int rank, const QString &companyDb, const QString &siteDb)
{
    if (isSiteRank(rank))
        return likeEscape(siteDb);
    return likeEscape(companyDb + QLatin1Char('!')) + QLatin1Char('%');
}

QList<DbEntry> listCompanies(int rank, const QString &companyDb, QStringList *withoutName)
{
    QList<DbEntry> out;
    for (const QString &name : showDatabases(companyPattern(rank, companyDb))) {
        if (name.count(QLatin1Char('!')) != 1)
            continue;
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT name FROM %1 LIMIT 1").arg(sqlIdent(name, QStringLiteral("name"))));
        QString display;
        if (firstValue(q, &display))
            out << DbEntry{name, display};
        else if (withoutName)
            *withoutName << name;
    }
    return out;
}

QList<DbEntry> listSites(int rank, const QString &companyDb, const QString &siteDb)
{
    QList<DbEntry> out;
    if (companyDb.isEmpty())
        return out;
    for (const QString &name : showDatabases(sitePattern(rank, companyDb, siteDb))) {
        if (name.count(QLatin1Char('!')) != 2)
            continue;
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT 变量值 FROM %1 WHERE 变量名='小区名称' LIMIT 1")
                      .arg(sqlIdent(name, QStringLiteral("variable"))));
        QString display;
        if (!firstValue(q, &display))
            display = QStringLiteral("无名小区");
        out << DbEntry{name, display};
    }
    return out;
}

bool useSite(const QString &site, QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(QSqlDatabase::defaultConnection, false);
    if (site.isEmpty() || !db.isOpen()) {
        if (error)
            *error = site.isEmpty() ? QStringLiteral("没有小区数据库名") : QStringLiteral("数据库连接未打开");
        return false;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("USE ") + sqlIdent(site))) {
        if (error)
            *error = sqlErrorText(q.lastError());
        return false;
    }
    // Later reopens of the connection (reconnect, keep-alive) land in the site as well.
    db.setDatabaseName(site);
    // A site made from an older template lacks the tables through which concurrent saves meet.
    // (The company's own database, which the window falls back to, is no site.) Only a missing
    // one is created: on a cluster every schema statement is a step of the whole cluster, even
    // one that changes nothing, and a node cut off from the others cannot take it.
    if (site.count(QLatin1Char('!')) != 2)
        return true;
    if (!q.exec(QStringLiteral("SHOW TABLES"))) {
        if (error)
            *error = sqlErrorText(q.lastError());
        return false;
    }
    QStringList tables;
    while (q.next())
        tables << q.value(0).toString();
    for (const CompanySchema::TableStatement &meeting : CompanySchema::siteMeetingTables()) {
        if (tables.contains(meeting.table))
            continue;
        if (!q.exec(meeting.create)) {
            // A node of a cluster that lost the others cannot order it: told as its state.
            if (error)
                *error = sqlErrorText(DbSession::nodeStateError(db, q.lastError()));
            return false;
        }
    }
    // What identifies the site whatever the server is called (made on its first use).
    QSqlError identityError;
    if (SiteIdentity::read(db, &identityError).isEmpty()) {
        if (error)
            *error = sqlErrorText(identityError);
        return false;
    }
    // Business tokens are kept: a desk may keep a business whose outcome is unknown for as long
    // as it takes to settle it, and a token removed would make its business look never stored.
    return true;
}

bool versionOutdated(const QString &program, const QString &siteVersion)
{
    auto section = [](const QString &v, int i) { return v.section(QLatin1Char('.'), i, i).trimmed().toInt(); };
    const int pMajor = section(program, 0), pMinor = section(program, 1);
    const int sMajor = section(siteVersion, 0), sMinor = section(siteVersion, 1);
    return pMajor > sMajor || (pMajor == sMajor && pMinor > sMinor);
}

QString lshFormatFor(const QString &value)
{
    return value.contains(QLatin1Char('Y')) ? QStringLiteral("yyyyMM") : QStringLiteral("yyMMdd");
}

bool yesFlag(const QString &value)
{
    return value.toLower().startsWith(QLatin1Char('y'));
}

QString copyAttributionText(const QString &value)
{
    QString out = value;
    out.replace(QChar(0x0020), QChar(0x3000));
    return out;
}

QString receiptTitleText(bool hasTitle, const QString &title, const QString &name)
{
    if (!hasTitle)
        return name;
    QString out = title;
    out.replace(QStringLiteral("[小区名称]"), name);
    return out;
}

bool applySiteSetting(const QString &name, const QString &value)
{
    if (name == QStringLiteral("小区名称"))
        siteName = value;
    else if (name == QStringLiteral("物业办电话"))
        sitePhone = value;
    else if (name == QStringLiteral("温馨提示"))
        siteReminder = value;
    else if (name == QStringLiteral("房源要素间隔符"))
        codeSeparator = value;
    else if (name == QStringLiteral("抄表月份判断标准日"))
        meterMonthDay = value.trimmed().toInt();
    else if (name == QStringLiteral("收费凭证按月编号"))
        lshDateFormat = lshFormatFor(value);
    else if (name == QStringLiteral("收费凭证联别归属"))
        copyAttribution = copyAttributionText(value);
    else if (name == QStringLiteral("收据仪表汇总方式"))
        meterSummaryColumn = value;
    else if (name == QStringLiteral("收费员日期权限"))
        chargerMaySetDate = yesFlag(value);
    else if (name == QStringLiteral("附加费用打印方式"))
        extraFeePrintMode = value;
    else
        return false;
    return true;
}

LoadResult loadSiteSettings()
{
    LoadResult result;
    resetSiteFields();

    QString v;
    static const char *const settingNames[] = {"小区名称", "物业办电话", "温馨提示", "房源要素间隔符",
                                               "抄表月份判断标准日", "收费凭证按月编号", "收费凭证联别归属",
                                               "收据仪表汇总方式", "收费员日期权限", "附加费用打印方式"};
    for (const char *name : settingNames) {
        if (siteVariable(QString::fromUtf8(name), false, &v))
            applySiteSetting(QString::fromUtf8(name), v);
        else if (qstrcmp(name, "收据仪表汇总方式") == 0)
            meterSummaryColumn = QStringLiteral("抄表分组");
    }
    if (siteVariable(QStringLiteral("数据库版本"), true, &v)) {
        result.hasVersion = true;
        result.versionText = v;
        result.versionOutdated = versionOutdated(programVersion(), v);
    }

    {
        QSqlQuery q;
        hasPauseList = q.exec(QStringLiteral("SHOW TABLES LIKE 'pauselist'")) && q.next();
    }
    meterFeeMap.clear();
    reloadMeterFeeMap();
    const bool hasTitle = siteVariable(QStringLiteral("收费凭证标题"), true, &v);
    receiptTitle = receiptTitleText(hasTitle, v, siteName);
    return result;
}

bool reloadMeterFeeMap()
{
    QSqlQuery q;
    if (!q.exec(QStringLiteral("SELECT 仪表名称,费用名称 FROM feetype WHERE 启用='Y' AND 计费方式='仪表' ORDER BY 顺序")))
        return false;
    QMap<QString, QString> map;
    while (q.next())
        map.insert(q.value(0).toString(), q.value(1).toString());
    meterFeeMap = map;
    return true;
}

QDate latestBusinessDate()
{
    QSqlQuery q;
    if (!q.exec(QStringLiteral("SELECT MAX(收取日期) FROM money WHERE ISNULL(删除时间)")) || !q.next())
        return QDate();
    return q.value(0).toDate();
}

QString workDateWarning(const QDate &latestBusiness, const QDate &work)
{
    if (!latestBusiness.isValid() || latestBusiness <= work)
        return QString();
    return QStringLiteral("注意，业务最后办理日期为:") + latestBusiness.toString(QStringLiteral("yyyy-MM-dd"))
           + QStringLiteral("，日期可能错误！！！当前日期为：") + work.toString(QStringLiteral("yyyy-MM-dd。"));
}

bool mayChangeWorkDate(int rank, bool chargerMay)
{
    return chargerMay || rank % 100 <= 2;
}

bool mustChangeInitialPassword(const QString &initialPassword)
{
    QString flag;
    if (!siteVariable(QStringLiteral("缺省密码强制修改"), false, &flag) || flag != QLatin1String("Yes"))
        return false;
    const QString site = userRank > 98 ? siteDb.section(QLatin1Char('!'), 2) : QStringLiteral("所有小区");
    // The row the login took (the company-wide row may have let the user into a site), so that
    // naming a site does not get round the change, and the change updates that very row.
    QSqlQuery q;
    if (!loginUserSite.isEmpty()) {
        q.prepare(QStringLiteral("SELECT 密码 FROM %1 WHERE 姓名=? AND 小区=?")
                      .arg(sqlIdent(companyDb, QStringLiteral("user"))));
        q.addBindValue(curUser);
        q.addBindValue(loginUserSite);
    } else {
        q.prepare(QStringLiteral("SELECT 密码 FROM %1 WHERE 姓名=? AND (小区='所有小区' OR 小区=?) ORDER BY 权限 DESC LIMIT 1")
                      .arg(sqlIdent(companyDb, QStringLiteral("user"))));
        q.addBindValue(curUser);
        q.addBindValue(site);
    }
    QString stored;
    if (!firstValue(q, &stored))
        return false;
    return stored == md5Hex(initialPassword);
}

} // namespace SiteSelection
