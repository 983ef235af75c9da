/*
 * Builds a named yyyy-MM-dd day field with a calendar popup, owned by its parent.
 */
#include "meters/dayedit.h"

#include <QDateEdit>

QDateEdit *makeDayEdit(QWidget *parent, const char *objectName, const QDate &date)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    edit->setDate(date);
    return edit;
}
