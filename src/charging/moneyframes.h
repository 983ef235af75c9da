#pragma once
// Creates the charging frame of a business type ("收费", "代收", "预存", "押收", "押退") with the
// centre's printer. Any other name gets a plain frame that shows the receipt head and refuses to
// save.
#include <QString>

class ClsMoneyFrm;
class QPrinter;
class QWidget;

ClsMoneyFrm *createMoneyFrame(const QString &modeName, QPrinter *printer, QWidget *parent);
