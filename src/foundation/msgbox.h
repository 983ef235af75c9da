#pragma once
// Every message box and question of the program goes through here. By default the Qt box is
// shown exactly as the caller asks; tests install a responder that records and answers it.
// A box shows its text as plain text, whatever it holds (a typed code such as "<b>1</b>"
// appears as typed); only about() shows rich text, which its caller builds with every value
// escaped.
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace MsgBox {

struct Request {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QStringList customButtons;   // texts of custom buttons, when the caller uses ask()
    int defaultCustom = -1;
    Qt::TextFormat textFormat = Qt::PlainText;   // Qt::RichText for about() only
};

// A responder returns the standard button pressed, or for ask() the index of the custom button
// cast to QMessageBox::StandardButton.
using Responder = std::function<int(const Request &)>;

// Installs a responder (an empty one restores the real boxes). Returns the previous one.
Responder setResponder(Responder responder);
bool hasResponder();

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// The about box: an information box whose text is rich text (values escaped by the caller).
void about(QWidget *parent, const QString &title, const QString &richText);

// A box with buttons of the caller's own texts; returns the index of the pressed one, or -1
// when the box was closed without a choice.
int ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
        const QStringList &buttonTexts, int defaultIndex = 0);

} // namespace MsgBox
