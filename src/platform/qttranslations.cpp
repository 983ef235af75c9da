/*
 * Installs Qt's own Chinese (China) translations from Qt's translations directory, trying the "qt"
 * catalogue and then "qtbase", and warns when neither loads.
 */
#include "qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace QtTranslations {

bool install(QCoreApplication &app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString path = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    // "qt_zh_CN" is the catalogue that pulls in qtbase and the other modules' files.
    auto *translator = new QTranslator(&app);
    // The translator belongs to app and so lives as long as it; on failure it is deleted and
    // nothing is installed.
    if (translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"), path)
        || translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), path)) {
        QCoreApplication::installTranslator(translator);
        return true;
    }
    delete translator;
    qWarning("Qt's Chinese translations were not found in %s", qUtf8Printable(path));
    return false;
}

} // namespace QtTranslations
