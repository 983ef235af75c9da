#pragma once
// The shell's file dialogs. By default the Qt dialogs are shown as the caller asks; tests
// install a responder that records the request and answers it with a path (empty = cancelled),
// so that no test waits on a modal dialog.
#include <QString>
#include <functional>

class QWidget;

namespace FileChooser {

struct Request {
    bool save = false;     // save dialog, else open dialog
    QString caption;
    QString dir;           // start directory or proposed name
    QString filter;
};

using Responder = std::function<QString(const Request &)>;

// Installs a responder (an empty one restores the real dialogs); returns the previous one.
Responder setResponder(Responder responder);

QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);
QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);

} // namespace FileChooser
