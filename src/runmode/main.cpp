#include "platform/qttranslations.h"
#include "runmode/runmodelogic.h"
#include "runmode/wgtmanageserver.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QtTranslations::install(app);
    // The INI file is named after the start name: beside the program when it was started by
    // path, in the working directory when it was started by bare name.
    QApplication::setApplicationName(RunModeLogic::applicationName(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString()));
    wgtManageServer w;
    w.show();
    return app.exec();
}
