/*
 * Summary windows are made in three calls. open() builds a print frame with its head and foot
 * labels, and fill() runs the statement into a new model on it. show() places the frame and is
 * called only when fill() did not return null, since a failed fill deletes the frame.
 */
#include "reports/sumframe.h"

#include "foundation/appstate.h"
#include "foundation/msgbox.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mytabletools.h"
#include "foundation/placement.h"
#include "foundation/statusline.h"
#include "printing/myprintframe.h"
#include "reports/accountviewsql.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>

namespace SumFrame {

MyPrintFrame *open(const QString &title, const QString &iniGroup, const QDate &from, const QDate &to,
                   bool hideRowNumbers)
{
    auto *frame = new MyPrintFrame(nullptr, true, false);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(title);
    if (hideRowNumbers)
        frame->tableView->verticalHeader()->hide();
    frame->setIniGroup(iniGroup);
    frame->tableTools->initTools();
    frame->labTitle->setText(QStringLiteral("  ") + title + QStringLiteral("  "));
    // A maximum height of 0 collapses the title label in the window while its text stays set.
    frame->labTitle->setMaximumHeight(0);
    frame->labLeft->setText(QStringLiteral(" 小区:") + siteName);
    frame->labRight->setText(QStringLiteral("日期:") + from.toString(QStringLiteral("yyyy-MM-dd"))
                             + QStringLiteral(" 至 ") + to.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' '));
    frame->labRFoot->setText(QStringLiteral("打印：") + curUser + QStringLiteral("  "));
    return frame;
}

MySqlQueryModel *fill(MyPrintFrame *frame, const QList<qint16> &amountColumns, const SqlStatement &statement)
{
    auto *model = new MySqlQueryModel(frame);
    // Zero amounts show blank, and the same columns are set both as money and as cents columns.
    model->showZero = false;
    model->moneyColumns = amountColumns;
    model->centsColumns = amountColumns;
    QString error;
    const bool ok = AccountViewSql::setModelQuery(model, statement, &error);
    // Undoes the wait cursor the caller set, on success and failure alike.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // Deleted before the message, so no empty window stays behind; the caller must not use the
        // frame afterwards.
        delete frame;
        showStatusMessage(QStringLiteral("统计失败!"), 3000);
        MsgBox::warning(nullptr, QStringLiteral("错误"), error);
        return nullptr;
    }
    frame->tableView->setModel(model);
    return model;
}

void show(MyPrintFrame *frame, int width)
{
    // In the work area the subwindow wraps the frame, so sizing and placement go to the wrapper,
    // not to the frame inside it.
    QWidget *shown = frame;
    if (mainMdiArea)
        shown = mainMdiArea->addSubWindow(frame);
    frame->show();
    // Inside the work area, so that the print buttons under the paper are never cut off.
    if (mainMdiArea) {
        shown->resize(cappedSubWindowSize(mainMdiArea->size(), QSize(width, 500)));
        shown->move(centredSubWindowPos(mainMdiArea->size(), shown->size()));
    } else {
        shown->resize(width, 500);
    }
    showStatusMessage(QStringLiteral("统计OK!"), 3000);
}

} // namespace SumFrame
