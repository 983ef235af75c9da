/*
 * Stores the download address in the INI file under one key, with the built-in address as
 * fallback. Only http or https text with a host can be opened, through one shared opener that
 * callers may swap.
 */
#include "admin/downloadaddress.h"

#include "foundation/inisettings.h"

#include <QDesktopServices>

namespace {

DownloadAddress::Opener &opener()
{
    // One opener shared by setOpener() and open(); it stays empty until a caller sets one.
    static DownloadAddress::Opener o;
    return o;
}

} // namespace

namespace DownloadAddress {

QString defaultUrl()
{
    // A neutral placeholder: an installation points it at its own download page.
    return QStringLiteral("https://www.example.com/download/");
}

QString iniKey()
{
    return QStringLiteral("/Download/URL");
}

QString remembered()
{
    IniSettings ini;
    return ini.value(iniKey(), defaultUrl()).toString();
}

void remember(const QString &url)
{
    IniSettings ini;
    ini.setValue(iniKey(), url);
}

void forget()
{
    IniSettings ini;
    ini.remove(iniKey());
}

QUrl openableUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

Opener setOpener(Opener o)
{
    Opener previous = opener();
    opener() = std::move(o);
    return previous;
}

bool open(const QUrl &url)
{
    // An empty std::function tests false, so setting an empty opener brings back QDesktopServices.
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace DownloadAddress
