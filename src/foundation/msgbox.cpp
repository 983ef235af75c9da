/*
 * Routes every message box through one function-local responder. When a responder is installed,
 * each call packs its arguments into a Request and returns whatever the responder answers, and
 * nothing is shown. Otherwise a real QMessageBox is built and run modally. information, warning,
 * critical, question and about all go through show(). ask() builds its own box with caller-named
 * buttons and reports an index instead of a standard button. setResponder swaps the responder and
 * hands back the old one, so a caller can put it back.
 */
#include "foundation/msgbox.h"

#include <QPushButton>

namespace MsgBox {
namespace {
Responder &currentResponder()
{
    // A function-local static, built on first use, so a responder can be installed before any box
    // is shown; it starts empty, which means real boxes.
    static Responder responder;
    return responder;
}

QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                 const QString &text, QMessageBox::StandardButtons buttons,
                                 QMessageBox::StandardButton defaultButton,
                                 Qt::TextFormat format = Qt::PlainText)
{
    if (currentResponder()) {
        Request r;
        r.icon = icon;
        r.title = title;
        r.text = text;
        r.buttons = buttons;
        r.defaultButton = defaultButton;
        r.textFormat = format;
        // The responder's int is taken as the pressed standard button; in this branch no box
        // exists, so parent plays no part.
        return static_cast<QMessageBox::StandardButton>(currentResponder()(r));
    }
    QMessageBox box(icon, title, text, buttons, parent);
    // Qt guesses rich text from the first tag it sees; a message quotes typed data.
    box.setTextFormat(format);
    box.setDefaultButton(defaultButton);
    // exec() blocks in a local event loop until the box closes, and its int is the pressed
    // standard button's value, cast back here.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
} // namespace

Responder setResponder(Responder responder)
{
    Responder previous = currentResponder();
    // Moving in an empty function restores the real boxes, since show() and ask() test the
    // function's truth value.
    currentResponder() = std::move(responder);
    return previous;
}

bool hasResponder() { return bool(currentResponder()); }

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Information, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Warning, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Critical, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    return show(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

void about(QWidget *parent, const QString &title, const QString &richText)
{
    show(parent, QMessageBox::Information, title, richText, QMessageBox::Ok, QMessageBox::NoButton, Qt::RichText);
}

int ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
        const QStringList &buttonTexts, int defaultIndex)
{
    if (currentResponder()) {
        Request r;
        r.icon = icon;
        r.title = title;
        r.text = text;
        r.buttons = QMessageBox::NoButton;
        r.customButtons = buttonTexts;
        r.defaultCustom = defaultIndex;
        // Returned unchanged: the responder answers with an index into buttonTexts, or -1 for no
        // choice.
        return currentResponder()(r);
    }
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> added;
    for (const QString &t : buttonTexts)
        added << box.addButton(t, QMessageBox::ActionRole);
    // An out-of-range index, such as -1 or one past the last text, leaves the box with no default
    // button.
    if (defaultIndex >= 0 && defaultIndex < added.size())
        box.setDefaultButton(qobject_cast<QPushButton *>(added.at(defaultIndex)));
    box.exec();
    // indexOf gives -1 when clickedButton() is none of the added buttons, for instance null after
    // the box was closed without pressing one.
    return added.indexOf(box.clickedButton());
}

} // namespace MsgBox
