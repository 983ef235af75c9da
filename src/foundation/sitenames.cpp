/*
 * Builds and splits the "!"-joined names of company and site databases, checks typed codes and
 * tells superuser logins by name; every function works on text alone, with no statement.
 */
#include "foundation/sitenames.h"

#include <QRegularExpression>

namespace SiteNames {

QString companyDbPrefix()
{
    return QStringLiteral("varnek!");
}

QString normalizeCode(const QString &typed)
{
    return typed.trimmed().toLower();
}

bool isValidCode(const QString &code, int maxLength)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    // A positive maxLength caps the length; the pattern then demands at least one ASCII letter,
    // digit or underscore.
    if (maxLength > 0 && code.size() > maxLength)
        return false;
    return re.match(code).hasMatch();
}

QString companyDbFor(const QString &companyCode)
{
    // A typed code " ABC " becomes the prefix followed by "abc".
    return companyDbPrefix() + normalizeCode(companyCode);
}

QString siteDbFor(const QString &companyDb, const QString &siteCode)
{
    return companyDb + QLatin1Char('!') + siteCode;
}

QString companyCodeOf(const QString &database)
{
    const int first = database.indexOf(QLatin1Char('!'));
    // For "x!abc!s1" this gives "abc!s1": everything after the first "!", the site part included.
    return first < 0 ? QString() : database.mid(first + 1);
}

QString siteCodeOf(const QString &database)
{
    const int first = database.indexOf(QLatin1Char('!'));
    if (first < 0)
        return QString();
    const int second = database.indexOf(QLatin1Char('!'), first + 1);
    // For "x!abc!s1" this gives "s1"; a name with only one "!" gives an empty text.
    return second < 0 ? QString() : database.mid(second + 1);
}

bool isSuperuserName(const QString &user, const QString &adminLoginName)
{
    if (user == QLatin1String("root"))
        return true;
    // Both names are upper-cased, so any casing of the administrator name matches; an empty
    // administrator name matches no one but root.
    return !adminLoginName.isEmpty() && user.toUpper() == adminLoginName.toUpper();
}

} // namespace SiteNames
