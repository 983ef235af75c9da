#include "shell/dlgsetdate.h"

#include "foundation/appstate.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QPushButton>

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

void DlgSetDate::pbOkClicked()
{
    emit mySignalDateChanged(dateEdit->date());
    accept();
}
