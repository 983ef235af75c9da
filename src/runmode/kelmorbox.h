#pragma once
// Every message box and question of Kelmor goes through here. By default the Qt box is shown
// as the caller asks; tests install a responder that records the box and answers it.
#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace KelmorBox {

struct Request {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Returns the standard button pressed.
using Responder = std::function<int(const Request &)>;

// Installs a responder (an empty one restores the real boxes); returns the previous one.
Responder setResponder(Responder responder);

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text);
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::No);

} // namespace KelmorBox
