#include "shell/filechooser.h"

#include <QFileDialog>

namespace FileChooser {

namespace {
Responder &current()
{
    static Responder r;
    return r;
}
} // namespace

Responder setResponder(Responder responder)
{
    Responder previous = current();
    current() = std::move(responder);
    return previous;
}

QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (current())
        return current()(Request{false, caption, dir, filter});
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (current())
        return current()(Request{true, caption, dir, filter});
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

} // namespace FileChooser
