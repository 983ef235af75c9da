#include "shell/loginrules.h"

#include <QRegularExpression>
#include <QSettings>

namespace LoginRules {

HostEntry parseHostEntry(const QString &entry)
{
    HostEntry e;
    const int colon = entry.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return e;
    QString rest = entry.mid(colon + 1).trimmed();
    static const QRegularExpression portAtEnd(QStringLiteral("^(.*):(\\d{1,5})$"));
    const QRegularExpressionMatch m = portAtEnd.match(rest);
    if (m.hasMatch()) {
        const int port = m.captured(2).toInt();
        if (port > 0 && port < 65536) {
            e.port = port;
            rest = m.captured(1).trimmed();
        }
    }
    e.host = rest;
    return e;
}

QString hostEntryFor(const QString &host, int port)
{
    QString entry = QStringLiteral("本机:") + host;
    if (port > 0)
        entry += QLatin1Char(':') + QString::number(port);
    return entry;
}

Message connectFailure(const QString &nativeCode, bool superuser, const QString &otherText)
{
    if (nativeCode == QLatin1String("1045")) {
        return {superuser ? QStringLiteral("登录失败，用户姓名或密码错误")
                          : QStringLiteral("登录失败，物业公司简码不存在！"),
                2000};
    }
    if (nativeCode == QLatin1String("2003") || nativeCode == QLatin1String("2002")) {
        return {QStringLiteral("服务器未启动，登录失败。\t\n请手动运行“Kelmor”程序，配置管理服务器"), 9000};
    }
    return {otherText, 3000};
}

static QString groupOf(const QString &suffix)
{
    return QStringLiteral("Login") + suffix;
}

static QString currentKeyOf(const QString &suffix)
{
    return QStringLiteral("Login/") + suffix;
}

History loadHistory(QSettings &ini, const QString &suffix)
{
    History h;
    ini.beginGroup(groupOf(suffix));
    h.items = ini.childKeys();
    ini.endGroup();
    const bool host = suffix == QLatin1String("Host");
    if (host && h.items.isEmpty())
        h.items << QStringLiteral("本机:localhost");
    h.selected = ini.value(currentKeyOf(suffix), host ? QStringLiteral("本机:localhost") : QString()).toString();
    return h;
}

void rememberEntry(QSettings &ini, const QString &suffix, const QString &text)
{
    if (text.isEmpty())
        return;
    ini.beginGroup(groupOf(suffix));
    ini.setValue(text, 1);
    ini.endGroup();
    ini.setValue(currentKeyOf(suffix), text);
    ini.sync();
}

void forgetEntry(QSettings &ini, const QString &suffix, const QString &text, const QString &newCurrent)
{
    if (text.isEmpty())
        return;
    ini.beginGroup(groupOf(suffix));
    ini.remove(text);
    ini.endGroup();
    if (!newCurrent.isEmpty())
        ini.setValue(currentKeyOf(suffix), newCurrent);
    ini.sync();
}

} // namespace LoginRules
