/*
 * Rank and version rules as plain functions, with no database or widget access. rankAllows reads
 * the action value against the login rank as traced below.
 */
#include "foundation/ranks.h"

#include <QStringList>

bool isSiteRank(int userRank)
{
    return userRank > 99;
}

bool rankAllows(int actionRank, int userRank)
{
    const int d = actionRank;
    const int r = userRank;
    if (d == 0)
        return r == RankSuperuser;
    // With d = 103, rank 102 passes here; rank 3 falls through and passes below because 3 < 4;
    // rank 104 fails both tests.
    if (d >= r && (d <= 99 || r > 99))
        return true;
    return r < d - 99;
}

QString rankName(int userRank)
{
    static const QStringList names = {QStringLiteral("超级用户"), QStringLiteral("公司管理"),
                                      QStringLiteral("小区管理"), QStringLiteral("小区收费"),
                                      QStringLiteral("浏览查询")};
    // Site ranks lose RankSiteOffset, so 102 reads as 小区管理. RankFailed (6) is out of range and
    // gives an empty string.
    const int index = userRank > 99 ? userRank - RankSiteOffset : userRank;
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

int serverVersionNumber(const QString &versionText)
{
    const QString core = versionText.section(QLatin1Char('-'), 0, 0).trimmed();
    if (core.isEmpty())
        return -1;
    const QStringList parts = core.split(QLatin1Char('.'));
    bool anyNumber = false;
    int value[3] = {0, 0, 0};
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        const int n = parts.at(i).toInt(&ok);
        // A non-numeric or negative part keeps its 0: "8.x.2" gives 80002.
        if (ok && n >= 0) {
            value[i] = n;
            anyNumber = true;
        }
    }
    if (!anyNumber)
        return -1;
    return value[0] * 10000 + value[1] * 100 + value[2];
}
