#pragma once
// The program's file dialogs go through here. By default the Qt dialog is shown exactly as the
// caller asks; tests install a responder that records the request and answers it with a path
// (empty = cancelled), so that no test waits on a modal dialog.
#include <QString>
#include <functional>

class QWidget;

namespace FileDialog {

struct Request {
    bool save = false;     // save dialog, else open dialog
    QString caption;
    QString directory;     // start directory or proposed name
    QString filter;
    bool folder = false;   // a folder is chosen, not a file
};

// Returns the chosen path, or an empty text for a cancelled dialog.
using Responder = std::function<QString(const Request &)>;

// Installs a responder (an empty one restores the real dialogs). Returns the previous one.
Responder setResponder(Responder responder);

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &directory,
                        const QString &filter);
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &directory,
                        const QString &filter);
// A folder; directory is where the dialog starts.
QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &directory);

} // namespace FileDialog
