#include "shell/dlgsetdate.h"

#include "foundation/appstate.h"

#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

DlgSetDate::DlgSetDate(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置日期"));
    auto *layout = new QHBoxLayout(this);
    dateEdit = new QDateEdit(workDate, this);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setCalendarPopup(true);
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateEdit->setCurrentSection(QDateTimeEdit::DaySection);
    // A date edit selects its first section (the year) whenever it gets the focus; the day is
    // what is changed most, so it is selected again after each such focus.
    dateEdit->installEventFilter(this);
    pbOk = new QPushButton(QStringLiteral("确定"), this);
    pbOk->setObjectName(QStringLiteral("pbOk"));
    pbOk->setAutoDefault(false);
    pbCancel = new QPushButton(QStringLiteral("放弃"), this);
    pbCancel->setObjectName(QStringLiteral("pbCancel"));
    pbCancel->setDefault(true);
    layout->addWidget(dateEdit);
    layout->addWidget(pbOk);
    layout->addWidget(pbCancel);
    connect(pbOk, &QPushButton::clicked, this, &DlgSetDate::pbOkClicked);
    connect(pbCancel, &QPushButton::clicked, this, &QDialog::close);
}

bool DlgSetDate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == dateEdit && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason
            && reason != Qt::BacktabFocusReason) {
            // After the edit's own focus handling, which runs once this filter returns.
            QTimer::singleShot(0, dateEdit, [edit = dateEdit] {
                edit->setSelectedSection(QDateTimeEdit::DaySection);
            });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DlgSetDate::pbOkClicked()
{
    emit mySignalDateChanged(dateEdit->date());
    accept();
}
