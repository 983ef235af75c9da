#include "admin/wgtuserchangepwd.h"

#include "admin/passwordchange.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/statusline.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

WgtUserChangePWD::WgtUserChangePWD(QWidget *parent)
    : QWidget(parent)
{
    setupUi();
    // Focusing the screen (as the main window does when it opens it) puts the cursor into the
    // old password, so the user can type at once.
    setFocusProxy(lineOldPWD);
    connect(pbYes, &QPushButton::clicked, this, &WgtUserChangePWD::pbYesClicked);
    connect(pbExit, &QPushButton::clicked, this, &WgtUserChangePWD::pbExitClicked);
    connect(lineOldPWD, &QLineEdit::editingFinished, this, &WgtUserChangePWD::oldPasswordChecked);
    connect(lineNewPWD, &QLineEdit::editingFinished, this, &WgtUserChangePWD::pbYesSetEnable);
    connect(lineConfirmPWD, &QLineEdit::editingFinished, this, &WgtUserChangePWD::pbYesSetEnable);
}

void WgtUserChangePWD::setupUi()
{
    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Raised);
    auto *grid = new QGridLayout(frame);
    lineOldPWD = new QLineEdit(frame);
    lineOldPWD->setObjectName(QStringLiteral("lineOldPWD"));
    lineNewPWD = new QLineEdit(frame);
    lineNewPWD->setObjectName(QStringLiteral("lineNewPWD"));
    lineConfirmPWD = new QLineEdit(frame);
    lineConfirmPWD->setObjectName(QStringLiteral("lineConfirmPWD"));
    const QString labels[] = {QStringLiteral("原 密 码(&O)："), QStringLiteral("新 密 码(&N)："),
                              QStringLiteral("确认密码(&R)：")};
    QLineEdit *edits[] = {lineOldPWD, lineNewPWD, lineConfirmPWD};
    for (int i = 0; i < 3; ++i) {
        edits[i]->setEchoMode(QLineEdit::Password);
        auto *label = new QLabel(labels[i], frame);
        label->setBuddy(edits[i]);
        grid->addWidget(label, i, 0);
        grid->addWidget(edits[i], i, 1);
    }
    lineNewPWD->setEnabled(false);
    lineConfirmPWD->setEnabled(false);

    pbYes = new QPushButton(QStringLiteral("确认(&L)"), this);
    pbYes->setObjectName(QStringLiteral("pbYes"));
    pbYes->setEnabled(false);
    pbYes->setAutoDefault(true);
    pbExit = new QPushButton(QStringLiteral("退出(&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));
    pbExit->setAutoDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(pbYes);
    buttons->addWidget(pbExit);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
}

void WgtUserChangePWD::keyPressEvent(QKeyEvent *event)
{
    // A field has finished editing by now (the old password's check may have opened the new
    // fields); the buttons take Return themselves.
    QWidget *focus = QApplication::focusWidget();
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && qobject_cast<QLineEdit *>(focus)
        && isAncestorOf(focus)) {
        if (focus == lineOldPWD && !lineNewPWD->isEnabled())
            lineOldPWD->selectAll();   // not passed: type it again (the next stop would be 退出)
        else
            focusNextPrevChild(true);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WgtUserChangePWD::showStatus(const QString &text, int ms)
{
    showStatusMessage(text, ms);
}

void WgtUserChangePWD::oldPasswordChecked()
{
    if (!lineOldPWD->isModified())
        return;
    lineOldPWD->setModified(false);
    DbSession::ensureDefault();   // a session lost since the last action is replaced first

    QString error;
    const PasswordChange::Check check = PasswordChange::checkOldPassword(lineOldPWD->text(), &error);
    const bool passed = check == PasswordChange::Check::Passed;
    switch (check) {
    case PasswordChange::Check::Passed:
        break;
    case PasswordChange::Check::Wrong:
        if (!PasswordChange::isSuperuser(curUser)) {
            QApplication::beep();
            showStatus(QStringLiteral("原密码错误！"), 2000);
        }
        break;
    case PasswordChange::Check::NoUser:
        MsgBox::warning(this, QStringLiteral("错误"),
                        QStringLiteral("验证用户失败。如果公司人员降为小区人员，请以“所有小区”身份登录。"));
        break;
    case PasswordChange::Check::Failed:
        MsgBox::warning(this, QStringLiteral("错误"), error);
        break;
    }
    knownPassword = passed ? lineOldPWD->text() : QString();
    lineNewPWD->setEnabled(passed);
    lineConfirmPWD->setEnabled(passed);
    // Tab out of the old password is decided before this check opens the new fields, so the
    // focus lands on "退出", where a further Return would close the dialog (and, when the change
    // is forced, end the login). Send it on to the new password instead.
    if (passed && QApplication::focusWidget() == pbExit)
        lineNewPWD->setFocus(Qt::TabFocusReason);
    // Without a passed check nothing may be saved.
    if (!passed)
        pbYes->setEnabled(false);
}

void WgtUserChangePWD::pbYesSetEnable()
{
    if (lineNewPWD->isEnabled())
        pbYes->setEnabled(true);
}

void WgtUserChangePWD::pbYesClicked()
{
    if (!lineNewPWD->isEnabled())
        return;
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    const QString problem = PasswordChange::checkNewPassword(lineNewPWD->text(), lineConfirmPWD->text());
    if (!problem.isEmpty()) {
        MsgBox::critical(this, QStringLiteral("警告"), problem);
        lineNewPWD->setFocus();
        QApplication::beep();
        return;
    }
    QString error, notice;
    bool checkAgain = false;
    const bool ok = PasswordChange::isSuperuser(curUser)
                        ? PasswordChange::changeSuperuserPassword(lineNewPWD->text(), &error, &notice)
                        : PasswordChange::changeUserPassword(knownPassword, lineNewPWD->text(), windowTitle(),
                                                             &error, &checkAgain);
    if (!ok) {
        // The old password's check no longer holds: nothing may be saved until it passes again.
        if (checkAgain) {
            lineNewPWD->setEnabled(false);
            lineConfirmPWD->setEnabled(false);
            pbYes->setEnabled(false);
        }
        MsgBox::critical(this, QStringLiteral("错误"), error);
        if (checkAgain) {
            lineOldPWD->setFocus();
            lineOldPWD->selectAll();
        }
        return;
    }
    knownPassword = lineNewPWD->text();
    pbYes->setEnabled(false);
    MsgBox::information(this, QStringLiteral("信息"),
                        notice.isEmpty() ? QStringLiteral("密码修改成功！") : QStringLiteral("密码修改成功！\n") + notice);
    emit passwordChanged();
}

void WgtUserChangePWD::pbExitClicked()
{
    QObject *p = parent();
    if (p && !p->objectName().isEmpty())
        close();
    else if (QWidget *w = parentWidget())
        w->close();
    else
        close();
}
