#include "shell/sessiontools.h"

#include "foundation/appstate.h"
#include "foundation/inisettings.h"
#include "foundation/mytools.h"

#include <QSettings>
#include <QSqlError>
#include <QStatusBar>

namespace Session {

std::unique_ptr<QSettings> openIni()
{
    return std::make_unique<IniSettings>();
}

void showMessage(const QString &text, int timeoutMs)
{
    if (mainStatusBar)
        mainStatusBar->showMessage(text, timeoutMs);
}

QString passwordHash(const QString &password)
{
    MyTools tools;
    return tools.md5Hex(password);
}

QString errorText(const QSqlError &error)
{
    return MyTools::translateSqlError(error.text());
}

} // namespace Session
