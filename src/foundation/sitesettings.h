#pragma once
// Company and site selection without widgets: which company and site databases a login may
// see, switching the default connection to a site, and loading the site's settings (its
// `variable` rows) into the application state.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace SiteSelection {

// The program version that site databases are compared with.
QString programVersion();

struct DbEntry
{
    QString database;   // database name (combo item data)
    QString text;       // display text
};

// The SHOW DATABASES LIKE patterns (unquoted; LIKE's special characters of the fixed part
// escaped). The superuser sees every company; a company user only its own company; a site
// login only its own site.
QString companyPattern(int rank, const QString &companyDb);
QString sitePattern(int rank, const QString &companyDb, const QString &siteDb);

// The companies a login of `rank` sees, in the server's order, with their display names.
// A company database without a name row is left out and its name added to `withoutName`.
QList<DbEntry> listCompanies(int rank, const QString &companyDb, QStringList *withoutName);
// The sites of `companyDb` (only `siteDb` for a site login), with their names ("无名小区" when
// a site has no 小区名称 row).
QList<DbEntry> listSites(int rank, const QString &companyDb, const QString &siteDb);

// Makes `siteDb` the current database of the default connection (and the database of its
// later reopens), and creates the tables through which concurrent saves meet when the site was
// made from an older template (CompanySchema::siteMeetingTables()), and reads the site's
// identity (SiteIdentity::read(), made on the site's first use). False, with the reason in
// *error, when the site cannot be opened; the connection then stays where it was, unless only
// the creation of those tables or of the identity failed.
bool useSite(const QString &siteDb, QString *error);

struct LoadResult
{
    bool hasVersion = false;
    QString versionText;        // 数据库版本 as stored
    bool versionOutdated = false;
};

// Puts one site setting (a `variable` row of 类别 '物业') into the application state, by the
// rules loadSiteSettings() uses; false for a name that is not kept there.
bool applySiteSetting(const QString &name, const QString &value);

// Resets the site fields of the application state to their defaults, then loads the settings
// of the site that is the connection's current database: names, phone, reminder, code
// separator, meter month day, business-number format, copy attribution, meter summary column,
// cashier date flag, surcharge layout, the suspension table flag, the meter-to-fee map and
// the receipt title.
LoadResult loadSiteSettings();

// Reads the meter-to-fee map (meterFeeMap) of the current site again: the meter names and fee
// names of the enabled fee types charged by meter, in 顺序 order. A failed query leaves the map
// as it was and returns false. Run at site selection (after emptying the map) and whenever a
// screen that reads fee types opens, so that fee types set up during a session are there
// without a new login.
bool reloadMeterFeeMap();

// Whether a site database of version `siteVersion` is older than the program (major, then
// minor; further sections do not count; missing or non-numeric sections count 0).
bool versionOutdated(const QString &program, const QString &siteVersion);

// The business-number date format for a 收费凭证按月编号 value.
QString lshFormatFor(const QString &value);
// 收费员日期权限: true when the lower-cased text begins with "y".
bool yesFlag(const QString &value);
// 收费凭证联别归属: ordinary spaces become ideographic spaces.
QString copyAttributionText(const QString &value);
// 收费凭证标题 with "[小区名称]" replaced by the site name; the site name when there is no title.
QString receiptTitleText(bool hasTitle, const QString &title, const QString &siteName);

// The latest collection date of the valid businesses of the current site (invalid when none).
QDate latestBusinessDate();
// The warning for a working date earlier than the latest business; empty when there is none.
QString workDateWarning(const QDate &latestBusiness, const QDate &workDate);
// Whether the login may change the working date.
bool mayChangeWorkDate(int rank, bool chargerMaySetDate);

// Whether the site asks for a forced change of a still-initial password and the user's stored
// password is still the MD5 of `initialPassword`.
bool mustChangeInitialPassword(const QString &initialPassword);

} // namespace SiteSelection
