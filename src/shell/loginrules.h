#pragma once
// The rules of the login without widgets: server entries, the messages of a failed connection,
// and the login history kept in the program's INI file (names: foundation/sitenames.h).
#include <QString>
#include <QStringList>

class QSettings;

namespace LoginRules {

struct HostEntry
{
    QString host;   // empty: the local server through its socket
    int port = 0;   // 0: the client library's default
};

// A server entry "label:host" or "label:host:port" ("本机:localhost", "机房:192.168.1.10",
// "本机:127.0.0.1:3306"): the host is what follows the first ":", a trailing ":digits" is the
// port. An entry without ":" names no host.
HostEntry parseHostEntry(const QString &entry);
// The entry for a host and port: "本机:" + host, with ":port" when a port is given.
QString hostEntryFor(const QString &host, int port);

// The message-line text and its time-out for a connection that failed with the server's error
// number `nativeCode`; `otherText` is used for any other error.
struct Message
{
    QString text;
    int timeoutMs = 0;
};
Message connectFailure(const QString &nativeCode, bool superuser, const QString &otherText);

// The login history of one combo box ("Host", "Comp", "Site" or "User").
struct History
{
    QStringList items;
    QString selected;   // the entry to select; may be missing from items
};
History loadHistory(QSettings &ini, const QString &suffix);
void rememberEntry(QSettings &ini, const QString &suffix, const QString &text);
// Removes `text`; `newCurrent` (when not empty) becomes the entry to select next time.
void forgetEntry(QSettings &ini, const QString &suffix, const QString &text, const QString &newCurrent);

} // namespace LoginRules
