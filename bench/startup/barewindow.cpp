// The reference for the start-up benchmark: the least a Qt widgets program does to put a window
// on the screen. It is built like Varnek and linked with the same Qt modules, and shows one empty
// top-level window the way Varnek shows its main window (maximised), nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.showMaximized();
    return app.exec();
}
