#pragma once
// Names of company and site databases. A company database is "varnek!" + company code, a site
// database the company database + "!" + site code; codes are letters and digits, stored
// trimmed and lower-cased (database names are case-sensitive on Linux). Also who counts as the
// database superuser by name.
#include <QString>

namespace SiteNames {

// "varnek!", the start of every company database name.
QString companyDbPrefix();

// The code as it becomes part of a name: surrounding blanks removed, lower case.
QString normalizeCode(const QString &typed);
// Letters and digits (ASCII) only, not empty, at most maxLength characters (0: no limit).
bool isValidCode(const QString &code, int maxLength = 0);

// "varnek!" + the company code, normalised.
QString companyDbFor(const QString &companyCode);
QString siteDbFor(const QString &companyDb, const QString &siteCode);
// The part of a database name after the first "!" (the company code of a company database).
QString companyCodeOf(const QString &database);
// The part of a database name after the second "!" (the site code of a site database; the
// text "所有小区" for the item data "!!所有小区").
QString siteCodeOf(const QString &database);

// "root" exactly, or the administrator login name in any case.
bool isSuperuserName(const QString &user, const QString &adminLoginName);

} // namespace SiteNames
