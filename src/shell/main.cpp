#include "foundation/installsettings.h"
#include "platform/qttranslations.h"
#include "shell/mainwindow.h"
#include "version.h"

#include <QApplication>
#include <QLocale>

#include <sys/prctl.h>

int main(int argc, char *argv[])
{
    // The program holds the session's password and the database connection: no other process of
    // the same user may read its memory (/proc/<pid>/mem) or trace it, be it a program that read
    // a file from outside and was taken over by it. (It leaves no core file either.) Processes it
    // starts are dumpable again once they run their program.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);

    // The program draws nothing with OpenGL. On X11, Qt would otherwise load the OpenGL
    // integration with the system's GL driver when the first window is created, which is the
    // largest part of the time until the login window shows. A value set by the user is kept.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    // The menus stay in the window's own menu bar: no global menu bar of the desktop is asked
    // for (that query goes over D-Bus while the main window is being built).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnek"));
    QApplication::setApplicationVersion(QStringLiteral(VARNEK_VERSION));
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
