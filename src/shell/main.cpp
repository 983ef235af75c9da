#include "foundation/installsettings.h"
#include "platform/qttranslations.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnek"));
    QApplication::setApplicationVersion(QStringLiteral("2.5.0.5"));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QtTranslations::install(app);

    // Read the installation settings once at start; say why the company logins will not work
    // when the secret prefix is unusable (the message never holds the prefix).
    const InstallSettings &install = installSettings();
    if (!install.problem.isEmpty())
        qWarning("%s", qUtf8Printable(install.problem));

    int code = 0;
    {
        MainWindow window;
        window.show();
        code = app.exec();
    }
    return code;
}
