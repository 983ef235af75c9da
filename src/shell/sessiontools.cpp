#include "shell/sessiontools.h"

#include "foundation/appstate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSettings>
#include <QSqlError>
#include <QStatusBar>
#include <QTextCodec>

namespace Session {

std::unique_ptr<QSettings> openIni()
{
    auto ini = std::make_unique<QSettings>(QCoreApplication::applicationName() + QStringLiteral(".ini"),
                                           QSettings::IniFormat);
    ini->setIniCodec("gb2312");
    return ini;
}

void showMessage(const QString &text, int timeoutMs)
{
    if (mainStatusBar)
        mainStatusBar->showMessage(text, timeoutMs);
}

QString passwordHash(const QString &password)
{
    QTextCodec *codec = QTextCodec::codecForName("GB18030");
    const QByteArray bytes = codec ? codec->fromUnicode(password) : password.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString errorText(const QSqlError &error)
{
    return error.text();
}

} // namespace Session
