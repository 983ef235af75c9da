#pragma once
// The download address of new program versions: the remembered address in the INI file
// ("/Download/URL"), the built-in default, which addresses may be opened, and the opener that
// hands an address to the desktop's browser (replaceable, so tests never start a browser).
#include <QString>
#include <QUrl>
#include <functional>

namespace DownloadAddress {

// The built-in address, used while no address is remembered.
QString defaultUrl();

// The INI key of the remembered address.
QString iniKey();

// The remembered address, or the built-in one when none is remembered.
QString remembered();
void remember(const QString &url);
void forget();

// The address as a URL when it may be opened (a valid http or https address with a host),
// else an invalid QUrl.
QUrl openableUrl(const QString &text);

// Hands a URL to the desktop (QDesktopServices::openUrl by default). Returns what the opener
// reports.
using Opener = std::function<bool(const QUrl &)>;
Opener setOpener(Opener opener);   // empty: the desktop's opener again; returns the previous one
bool open(const QUrl &url);

} // namespace DownloadAddress
