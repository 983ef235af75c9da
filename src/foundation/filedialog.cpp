/*
 * Sends the program's file dialogs either to Qt's static QFileDialog calls or, when a responder is
 * installed, to that function instead. The responder gets a Request describing the dialog, and no
 * dialog is shown.
 */
#include "foundation/filedialog.h"

#include <QFileDialog>

namespace FileDialog {
namespace {
Responder &currentResponder()
{
    // A function-local static holds the one responder for the whole program; it stays empty until
    // setResponder() installs one.
    static Responder responder;
    return responder;
}
} // namespace

Responder setResponder(Responder responder)
{
    Responder previous = currentResponder();
    currentResponder() = std::move(responder);
    return previous;
}

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &directory,
                        const QString &filter)
{
    if (currentResponder())
        return currentResponder()({false, caption, directory, filter});
    return QFileDialog::getOpenFileName(parent, caption, directory, filter);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &directory,
                        const QString &filter)
{
    if (currentResponder())
        return currentResponder()({true, caption, directory, filter});
    return QFileDialog::getSaveFileName(parent, caption, directory, filter);
}

QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &directory)
{
    // A folder request has no filter and sets folder, with save left false.
    if (currentResponder())
        return currentResponder()({false, caption, directory, QString(), true});
    return QFileDialog::getExistingDirectory(parent, caption, directory);
}

} // namespace FileDialog
