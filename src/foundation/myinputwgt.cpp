/*
 * Implements the six-button record form: the constructor lays out the input frame, the hint label
 * and the button frame, and each button slot runs a subclass hook before it switches mode through
 * setMode(). setMode() enables the buttons and the four widget lists as the mode table below
 * shows, calls updateButtons() and relabels the save button. Save hands the work to saveData() and
 * goes back to browse only when that succeeds. Edit and Delete first need a current record from
 * checkCurrent(), then pass their own check.
 */
#include "foundation/myinputwgt.h"

#include "connection/dbsession.h"
#include "foundation/msgbox.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Mode table:
//   mode       add/edit/dele  save/cancel  key  input  browse  addOnly
//   0 browse   on             off          on   off    on      off
//   1 add      off            on           on   on     off     on
//   2 edit     off            on           off  on     off     off
//   3 delete   off            on           off  off    off     off

MyInputWgt::MyInputWgt(QWidget *parent, bool buttonsBelow)
    : QWidget(parent), buttonsBelow(buttonsBelow)
{
    labHint = new QLabel(QStringLiteral(" 说明："), this);
    labHint->setWordWrap(true);
    inputFrame = new QFrame(this);
    inputFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    buttonFrame = new QFrame(this);
    buttonFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);

    // With the buttons below, the inputs, the hint and the buttons stack in one column; otherwise
    // the hint and the buttons form a column to the right of the inputs, which take all the spare
    // space (stretch 1).
    if (buttonsBelow) {
        buttonLayout = new QHBoxLayout(buttonFrame);
        mainLayout = new QVBoxLayout(this);
        mainLayout->addWidget(inputFrame, 1);
        mainLayout->addWidget(labHint, 0);
        mainLayout->addWidget(buttonFrame, 0);
    } else {
        buttonLayout = new QVBoxLayout(buttonFrame);
        mainLayout = new QHBoxLayout(this);
        sideLayout = new QVBoxLayout;
        sideLayout->addWidget(labHint, 0);
        sideLayout->addWidget(buttonFrame, 0);
        mainLayout->addWidget(inputFrame, 1);
        mainLayout->addLayout(sideLayout, 0);
    }

    pbAdd = new QPushButton(QStringLiteral("增  加(&A)"), buttonFrame);
    pbAdd->setObjectName(QStringLiteral("pbAdd"));
    pbEdit = new QPushButton(QStringLiteral("修  改(&M)"), buttonFrame);
    pbEdit->setObjectName(QStringLiteral("pbEdit"));
    pbDele = new QPushButton(QStringLiteral("删  除(&D)"), buttonFrame);
    pbDele->setObjectName(QStringLiteral("pbDele"));
    pbSave = new QPushButton(QStringLiteral("保  存(&S )"), buttonFrame);
    pbCanc = new QPushButton(QStringLiteral("放  弃(&C)"), buttonFrame);
    pbCanc->setObjectName(QStringLiteral("pbCanc"));
    pbExit = new QPushButton(QStringLiteral("退  出(&E)"), buttonFrame);

    // In a side column the buttons share the height equally through stretch 1 and a vertically
    // expanding policy; in a bottom row they keep their natural size.
    const int stretch = buttonsBelow ? 0 : 1;
    for (QPushButton *b : {pbAdd, pbEdit, pbDele, pbSave, pbCanc, pbExit}) {
        if (!buttonsBelow)
            b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        buttonLayout->addWidget(b, stretch);
    }

    connect(pbAdd, &QPushButton::clicked, this, &MyInputWgt::pbAddClicked);
    connect(pbEdit, &QPushButton::clicked, this, &MyInputWgt::pbEditClicked);
    connect(pbDele, &QPushButton::clicked, this, &MyInputWgt::pbDeleClicked);
    connect(pbSave, &QPushButton::clicked, this, &MyInputWgt::pbSaveClicked);
    connect(pbCanc, &QPushButton::clicked, this, &MyInputWgt::pbCancClicked);
    connect(pbExit, &QPushButton::clicked, this, &MyInputWgt::pbExitClicked);
}

MyInputWgt::~MyInputWgt() = default;

void MyInputWgt::setMode(int newMode)
{
    // The hook runs before mode is overwritten, so it still sees the old mode.
    if (mode != ModeEdit)
        beforeModeChange();
    mode = newMode;

    const bool browse = newMode == ModeBrowse;
    pbAdd->setEnabled(browse);
    pbEdit->setEnabled(browse);
    pbDele->setEnabled(browse);
    pbSave->setEnabled(!browse);
    pbCanc->setEnabled(!browse);

    for (QWidget *w : qAsConst(keyWidgets))
        w->setEnabled(newMode == ModeBrowse || newMode == ModeAdd);
    for (QWidget *w : qAsConst(inputWidgets))
        w->setEnabled(newMode == ModeAdd || newMode == ModeEdit);
    for (QWidget *w : qAsConst(browseWidgets))
        w->setEnabled(browse);
    for (QWidget *w : qAsConst(addOnlyWidgets))
        w->setEnabled(newMode == ModeAdd);

    // updateButtons() runs after the generic enabling above, so a subclass can override any state
    // that was set there.
    updateButtons();

    switch (newMode) {
    case ModeDelete:
        pbSave->setText(QStringLiteral("删除确认(&S )"));
        break;
    case ModeEdit:
        pbSave->setText(QStringLiteral("修改保存(&S )"));
        break;
    case ModeAdd: {
        // Example: "增  加(&A)" loses its spaces and "(&A)" to give "增加", so the save button reads
        // "增加保存(&S )"; a subclass that renames pbAdd changes this label too.
        QString word = pbAdd->text();
        word.remove(QLatin1Char(' '));
        word.remove(QStringLiteral("(&A)"));
        pbSave->setText(word + QStringLiteral("保存(&S )"));
        break;
    }
    default:
        pbSave->setText(QStringLiteral("保  存(&S )"));
        break;
    }
}

void MyInputWgt::focusFirstWidget(int forMode, bool preferEditable)
{
    const QList<QWidget *> *list = nullptr;
    switch (forMode) {
    case ModeAdd:
        // When an editable widget is preferred, add focuses the first add-only widget if there is
        // one, else the first key widget. Edit focuses the first input widget, or the first key
        // widget when no editable one is preferred. Browse and any other mode leave the focus
        // alone.
        list = (preferEditable && !addOnlyWidgets.isEmpty()) ? &addOnlyWidgets : &keyWidgets;
        break;
    case ModeEdit:
        list = preferEditable ? &inputWidgets : &keyWidgets;
        break;
    case ModeDelete:
        list = &keyWidgets;
        break;
    default:
        return;
    }
    if (list->isEmpty())
        return;
    QWidget *w = list->first();
    // Selecting a line edit's text lets typing replace the old value.
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->selectAll();
    w->setFocus(Qt::OtherFocusReason);
}

// Asks the subclass for the current record. Without one, warns (unless the message is empty,
// then nothing at all happens) and returns false.
bool MyInputWgt::currentRecordOrWarn(int forMode)
{
    checkCurrent();
    if (hasCurrent)
        return true;
    if (noCurrentMessage.isEmpty())
        return false;
    MsgBox::warning(nullptr, QStringLiteral("提示"), noCurrentMessage, QMessageBox::Ok);
    // After the warning, focus goes to the first key widget, where the user can pick a record.
    focusFirstWidget(forMode, false);
    return false;
}

void MyInputWgt::pbAddClicked()
{
    DbSession::ensureDefault();
    if (!checkAdd())
        return;
    setMode(ModeAdd);
    focusFirstWidget(ModeAdd, true);
}

void MyInputWgt::pbEditClicked()
{
    DbSession::ensureDefault();
    if (!currentRecordOrWarn(ModeEdit))
        return;
    if (checkEdit()) {
        setMode(ModeEdit);
        focusFirstWidget(ModeEdit, true);
    } else {
        // A refused edit leaves the mode unchanged and puts focus on the first key widget.
        focusFirstWidget(ModeEdit, false);
    }
}

void MyInputWgt::pbDeleClicked()
{
    DbSession::ensureDefault();
    if (!currentRecordOrWarn(ModeDelete))
        return;
    if (checkDele()) {
        setMode(ModeDelete);
        // Delete has nothing to type, so focus goes straight to the confirm button.
        pbSave->setFocus(Qt::OtherFocusReason);
    } else {
        focusFirstWidget(ModeDelete, false);
    }
}

void MyInputWgt::pbSaveClicked()
{
    DbSession::ensureDefault();
    // The wait cursor is set on the form only; a form without a cursor of its own gets none back.
    const bool hadCursor = testAttribute(Qt::WA_SetCursor);
    const QCursor previous = cursor();
    setCursor(Qt::WaitCursor);
    // When saveData() returns false, the mode and the typed values stay; the cursor is restored
    // either way.
    if (saveData())
        setMode(ModeBrowse);
    if (hadCursor)
        setCursor(previous);
    else
        unsetCursor();
}

void MyInputWgt::pbCancClicked()
{
    cancelInput();
    // The mode before cancelling picks where focus goes: for add, edit or delete it is the first
    // key widget, which browse has just enabled.
    const int oldMode = mode;
    setMode(ModeBrowse);
    focusFirstWidget(oldMode, false);
}

void MyInputWgt::pbExitClicked()
{
    // A form embedded in a window closes that window rather than only itself.
    if (QWidget *p = parentWidget())
        p->close();
    else
        close();
}
