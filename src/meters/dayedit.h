#pragma once
// The day fields of the meter screens: yyyy-MM-dd with a calendar popup.
#include <QDate>

class QDateEdit;
class QWidget;

// A day field named objectName, owned by parent, showing date.
QDateEdit *makeDayEdit(QWidget *parent, const char *objectName, const QDate &date);
