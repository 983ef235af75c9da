/*
 * Reads one database's log into a table for a date range and an optional keyword. The constructor
 * builds the table view, a date box preset from the work date and a keyword box, then binds the
 * two buttons. Each 查询 rebuilds the statement from the stored database name and the current
 * inputs, and loads it into the single query model, which lives as long as the widget. Progress
 * and success go to the main status bar when there is one; errors go to a message box.
 */
#include "reports/wgtviewlog.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mytabletools.h"
#include "foundation/sessionmodels.h"
#include "foundation/waitwindow.h"
#include "reports/accountviewsql.h"
#include "reports/logquery.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QStatusBar>
#include <QTableView>

WgtViewLog::WgtViewLog(const QString &databaseName, QWidget *parent) : QWidget(parent)
{
    logModel = new QSqlQueryModel(this);
    SessionModels::watch(logModel);   // 查询 reads it again
    setupUi();
    // The name is kept as given and read on every 查询, so the widget stays bound to one database.
    database = databaseName;
    // Built after setupUi, which creates the view these tools work on.
    tableTools = new MyTableTools(tableView, this, QStringLiteral("ViewLog"));
    tableTools->printFontAction = false;
    tableTools->initTools();
    // The start date is set once here; later queries use whatever the user leaves in the box.
    dateBox->dateFrom->setDate(LogQuery::defaultFrom(workDate));
    connect(pbView, &QPushButton::clicked, this, &WgtViewLog::pbViewClicked);
    connect(pbExit, &QPushButton::clicked, this, &WgtViewLog::pbExitClicked);
}

WgtViewLog::~WgtViewLog() = default;

void WgtViewLog::setupUi()
{
    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setAlternatingRowColors(true);
    tableView->horizontalHeader()->setStretchLastSection(true);
    dateBox = new MyGroupBoxDate(workDate, false, this);
    dateBox->setTitle(QStringLiteral("起止日期"));

    const QString tip = QStringLiteral("描述字段包含的关键词，如房产编号、流水号、费用名等。");
    auto *keyBox = new QGroupBox(QStringLiteral("关键词"), this);
    keyBox->setToolTip(tip);
    lineKeyword = new QLineEdit(keyBox);
    lineKeyword->setToolTip(tip);
    auto *kl = new QHBoxLayout(keyBox);
    kl->addWidget(lineKeyword);

    auto *buttons = new QFrame(this);
    buttons->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pbView = new QPushButton(QStringLiteral("查  询(&V)"), buttons);
    pbView->setObjectName(QStringLiteral("pbView"));
    pbExit = new QPushButton(QStringLiteral("退  出(&E)"), buttons);
    pbExit->setObjectName(QStringLiteral("pbExit"));
    auto *bl = new QHBoxLayout(buttons);
    bl->addWidget(pbView);
    bl->addWidget(pbExit);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(dateBox);
    bottom->addWidget(keyBox);
    bottom->addWidget(buttons, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tableView);
    layout->addLayout(bottom);
}

void WgtViewLog::pbViewClicked()
{
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("查询"), this));   // one operation for the waiting user
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (mainStatusBar)
        mainStatusBar->showMessage(QStringLiteral("正在读取日志数据……"), 0);
    QString error;
    // Even when this fails, the model is still attached below, so the view shows whatever the
    // model holds after the failed load.
    const bool ok = AccountViewSql::setModelQuery(
        logModel, LogQuery::rows(database, dateBox->dateFrom->date(), dateBox->dateTo->date(),
                                 lineKeyword->text()), &error);
    tableView->setModel(logModel);
    // Rows come oldest first, so scrolling to the bottom brings the newest entries into sight.
    tableView->scrollToBottom();
    // Column 0 is fitted to its contents first, then the table tools set the widths of the
    // columns.
    tableView->resizeColumnToContents(0);
    tableTools->mySetColumnsWidth();
    // Restored before any message box, so the error dialog does not appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (ok) {
        if (mainStatusBar)
            mainStatusBar->showMessage(QStringLiteral("读取OK"), 1000);
    } else {
        if (mainStatusBar)
            mainStatusBar->clearMessage();
        MsgBox::critical(this, QStringLiteral("错误"), error);
    }
}

void WgtViewLog::pbExitClicked()
{
    // Closes the containing window when there is one, otherwise only this widget.
    if (QWidget *p = parentWidget())
        p->close();
    else
        close();
}
