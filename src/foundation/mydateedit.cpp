/*
 * Layers an empty state over QDateEdit. The isNull flag marks the edit empty, and while it is set
 * the date getters return null values. The inner line edit's text is wiped quietly on paint and
 * show, so the date the base keeps underneath is never seen. Every setter goes through
 * setDateTime, which empties a nullable edit on an invalid value and emits dateChanged itself
 * where the base would stay silent. Key, mouse, focus and validation overrides let the user enter
 * and leave the empty state.
 */
#include "foundation/mydateedit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

MyDateEdit::MyDateEdit(QWidget *parent) : QDateEdit(parent) {}

void MyDateEdit::setNullable(bool enable)
{
    nullable = enable;
    update();
}

QDate MyDateEdit::date() const
{
    // While empty the base still holds its last date; only these getters hide it.
    return isEmpty() ? QDate() : QDateEdit::date();
}

QTime MyDateEdit::time() const
{
    return isEmpty() ? QTime() : QDateEdit::time();
}

QDateTime MyDateEdit::dateTime() const
{
    return isEmpty() ? QDateTime() : QDateEdit::dateTime();
}

QSize MyDateEdit::sizeHint() const
{
    const QSize s = QDateEdit::sizeHint();
    // Both size hints add 3 pixels of width to the base's hint and keep its height.
    return QSize(s.width() + 3, s.height());
}

QSize MyDateEdit::minimumSizeHint() const
{
    const QSize s = QDateEdit::minimumSizeHint();
    return QSize(s.width() + 3, s.height());
}

void MyDateEdit::clearInnerText()
{
    // Unseen by the spin box: it must not read the empty text as a new date.
    QLineEdit *edit = lineEdit();
    if (edit && !edit->text().isEmpty()) {
        // Signals are blocked so the spin box never parses the emptied text into a date.
        const QSignalBlocker quiet(edit);
        edit->clear();
    }
}

void MyDateEdit::becomeEmpty()
{
    const bool wasEmpty = isEmpty();
    isNull = true;
    clearInnerText();
    update();
    // A null dateChanged is sent only on the change into empty, so emptying an already empty edit
    // emits nothing.
    if (!wasEmpty)
        emit dateChanged(QDate());
}

void MyDateEdit::setDateTime(const QDateTime &dateTime)
{
    if (nullable && !dateTime.isValid()) {
        becomeEmpty();
        return;
    }
    const bool wasEmpty = isEmpty();
    const QDateTime before = QDateEdit::dateTime();
    isNull = false;
    QDateEdit::setDateTime(dateTime);   // refreshes the text even when the value is the same
    // Example: empty, with D kept underneath, then setDate(D). The base sees no change and stays
    // silent, so the signal is sent here. Had the date changed, the base would have emitted it.
    if (wasEmpty && QDateEdit::dateTime() == before) {
        // The base kept the date it had while empty and saw no change: tell listeners that
        // the field holds a date again.
        emit dateChanged(QDateEdit::date());
    }
}

void MyDateEdit::setDate(const QDate &date)
{
    if (nullable && !date.isValid()) {
        becomeEmpty();
        return;
    }
    // For a non-nullable edit an invalid date reaches the base unchanged through setDateTime.
    setDateTime(date.isValid() ? QDateTime(date, QDateEdit::time()) : QDateTime());
}

void MyDateEdit::setTime(const QTime &time)
{
    if (nullable && !time.isValid()) {
        becomeEmpty();
        return;
    }
    setDateTime(time.isValid() ? QDateTime(QDateEdit::date(), time) : QDateTime());
}

void MyDateEdit::keyPressEvent(QKeyEvent *event)
{
    if (!nullable) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // The current date and time are set first; the digit then goes to the base and edits the
    // section from there.
    if (isNull && key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Typing into an empty field starts from now.
        setDateTime(QDateTime::currentDateTime());
        QDateEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Tab && isNull) {
        // Tab in an empty edit skips QDateEdit's section stepping and uses the plain spin box
        // handling.
        QAbstractSpinBox::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Backspace) {
        QLineEdit *edit = lineEdit();
        // Only a fully selected text empties the edit; a partial Backspace edits the date as
        // usual.
        if (edit->selectedText() == edit->text()) {
            setDateTime(QDateTime());
            event->accept();
            return;
        }
    }
    QDateEdit::keyPressEvent(event);
}

void MyDateEdit::mousePressEvent(QMouseEvent *event)
{
    const bool wasEmpty = isEmpty();
    QDateEdit::mousePressEvent(event);
    // Opening the calendar of an empty edit fills it with the current date and time.
    if (wasEmpty && calendarPopup() && calendarWidget() && calendarWidget()->isVisible())
        setDateTime(QDateTime::currentDateTime());
}

void MyDateEdit::paintEvent(QPaintEvent *event)
{
    if (isNull)
        clearInnerText();
    QDateEdit::paintEvent(event);
}

void MyDateEdit::showEvent(QShowEvent *event)
{
    QDateEdit::showEvent(event);
    if (isNull)
        clearInnerText();
}

bool MyDateEdit::focusNextPrevChild(bool next)
{
    // While empty, focus moves as in a plain widget, not through the date sections.
    if (isEmpty())
        return QWidget::focusNextPrevChild(next);
    return QDateEdit::focusNextPrevChild(next);
}

QValidator::State MyDateEdit::validate(QString &input, int &pos) const
{
    // The empty text shown while empty must not be refused by the date validator.
    if (isEmpty())
        return QValidator::Acceptable;
    return QDateEdit::validate(input, pos);
}
