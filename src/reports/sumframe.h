#pragma once
// The summary window of the journal views: a print frame with the site and the period in its
// head and the printing user at its foot, filled from a summary statement and shown over the
// work area.
#include "connection/transactionrunner.h"

#include <QDate>
#include <QList>
#include <QString>

class MyPrintFrame;
class MySqlQueryModel;

namespace SumFrame {

// A new frame (deleted when closed) titled title, its column settings kept under iniGroup;
// hideRowNumbers hides the row header before the settings are applied.
MyPrintFrame *open(const QString &title, const QString &iniGroup, const QDate &from, const QDate &to,
                   bool hideRowNumbers);

// The frame's model filled from the statement (amountColumns in cents, zeros blank) and set on
// its table; puts the cursor back. Null when the statement fails: the frame is deleted, the
// status line says "统计失败!" and a box "错误" says why.
MySqlQueryModel *fill(MyPrintFrame *frame, const QList<qint16> &amountColumns, const SqlStatement &statement);

// Shows the frame (in the work area when there is one) width pixels wide and 500 high, each at
// most the work area's, centred in it, and says "统计OK!".
void show(MyPrintFrame *frame, int width);

} // namespace SumFrame
