#pragma once
// The ranks of a login, the rank rule of the menus, the names of the ranks and the server's
// version number. Plain functions, so that the rules can be checked without a window.
#include <QString>

// Ranks of a login (userRank): 0 database superuser; 1..4 company-wide logins; 102..104 the
// same users logged in to one site (a company manager keeps 1); 6 after a failed login.
constexpr int RankSuperuser = 0;
constexpr int RankFailed = 6;
constexpr int RankSiteOffset = 100;

// Whether a login of this rank is bound to one site (102..104).
bool isSiteRank(int userRank);

// Whether an action whose data value is `actionRank` (the highest rank allowed) is enabled for
// a login of rank `userRank`:
//   0        the superuser only;
//   1..99    company-wide logins up to that rank;
//   100 + k  company-wide logins up to k and site logins up to 100 + k.
bool rankAllows(int actionRank, int userRank);

// "超级用户", "公司管理", "小区管理", "小区收费", "浏览查询" for the rank (site ranks less 100);
// empty for a rank without a name (the failed login).
QString rankName(int userRank);

// major * 10000 + minor * 100 + patch of a server version text, cut at the first "-"
// ("10.11.19-MariaDB-0+deb12u1" gives 101119, "5.7.33-log" 50733). Missing or non-numeric
// parts count 0; -1 when the text holds no version at all.
int serverVersionNumber(const QString &versionText);
