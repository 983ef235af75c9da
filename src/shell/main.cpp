#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnek"));
    QApplication::setApplicationVersion(QStringLiteral("2.5.0.5"));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Varnek"));
    w.setCentralWidget(new QLabel(QStringLiteral("Varnek")));
    w.show();
    return app.exec();
}
