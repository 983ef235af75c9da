/*
 * Free functions that move the background and toolbar settings between a QSettings the caller
 * opens and plain structs, and derive texts and a style sheet from them. Each write function syncs
 * the file at once. backgroundLook turns a Background into the style sheet for the MDI area.
 */
#include "shell/desktopsettings.h"

#include "foundation/sitenames.h"

#include <QFile>
#include <QTextCodec>

namespace Desktop {

Background readBackground(QSettings &ini)
{
    Background b;
    b.fileName = ini.value(QStringLiteral("/Background/FileName"), QString()).toString();
    b.display = ini.value(QStringLiteral("/Background/Display"), false).toBool();
    b.fillTo = ini.value(QStringLiteral("/Background/FillTo"), true).toBool();
    return b;
}

void writeBackground(QSettings &ini, const Background &background)
{
    ini.setValue(QStringLiteral("/Background/FileName"), background.fileName);
    ini.setValue(QStringLiteral("/Background/Display"), background.display);
    ini.setValue(QStringLiteral("/Background/FillTo"), background.fillTo);
    ini.sync();
}

ToolBars readToolBars(QSettings &ini)
{
    ToolBars t;
    t.fee = ini.value(QStringLiteral("/ToolBar/feeToolBar"), true).toBool();
    t.view = ini.value(QStringLiteral("/ToolBar/viewToolBar"), true).toBool();
    t.data = ini.value(QStringLiteral("/ToolBar/DataToolBar"), true).toBool();
    return t;
}

void writeToolBars(QSettings &ini, const ToolBars &toolBars)
{
    ini.setValue(QStringLiteral("/ToolBar/feeToolBar"), toolBars.fee);
    ini.setValue(QStringLiteral("/ToolBar/viewToolBar"), toolBars.view);
    ini.setValue(QStringLiteral("/ToolBar/DataToolBar"), toolBars.data);
    ini.sync();
}

Look backgroundLook(const Background &background)
{
    Look look;
    // No picture is shown when the display flag is off or no file is named; for example, display
    // true with an empty name still gives the pattern.
    if (!background.display || background.fileName.isEmpty()) {
        look.pattern = true;
        look.styleSheet = QStringLiteral("QMdiArea { background-color: lightGray; } ");
        return look;
    }
    // The path is quoted, so that one with spaces, parentheses or quotes still names the file.
    QString path = background.fileName;
    // Backslashes are doubled before quotes are escaped, so the escapes added for quotes are not
    // doubled again; for example C:\a"b becomes url("C:\\a\"b").
    path.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    path.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    const QString url = QStringLiteral("url(\"") + path + QStringLiteral("\")");
    look.pattern = false;
    // border-image stretches the picture over the area, while background-image tiles it.
    look.styleSheet = background.fillTo ? QStringLiteral("QMdiArea { border-image: ") + url + QStringLiteral(";}")
                                        : QStringLiteral("QMdiArea {background-image: ") + url + QStringLiteral(";}");
    return look;
}

QString helpText(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The whole file is decoded at once, so a multi-byte character is never split between reads.
    return QTextCodec::codecForName("GB18030")->toUnicode(file.readAll());
}

QString siteCode(const QString &siteDb)
{
    return SiteNames::siteCodeOf(siteDb);
}

QString aboutText(const QString &appName, const QString &appVersion, const QString &qtVersion,
                  const QString &serverVersion, const QString &companyName)
{
    // Each caller value is HTML-escaped, so names containing < or & show as text. The fixed
    // description at the end is not escaped.
    return QStringLiteral("<p><h3>") + appName.toHtmlEscaped() + QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;Version ")
           + appVersion.toHtmlEscaped() + QStringLiteral("</h3><p>Qt ver:") + qtVersion.toHtmlEscaped()
           + QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp; MySQL ver:") + serverVersion.toHtmlEscaped()
           + QStringLiteral("<p>") + companyName.toHtmlEscaped()
           + QStringLiteral("<p>本系统是物业管理公司的收费管理系统：每个小区使用一个独立的数据库，"
                            "物业费、水电等仪表费用、押金与预存款统一管理；既可单机使用，也可在局域网中多机共用一台数据库服务器。");
}

} // namespace Desktop
