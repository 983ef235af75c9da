/*
 * Lists pause records, filtered by pausing or restored state, by the typed text and by a date
 * range, in a table whose context menu asks for a pause or a restore of the chosen row.
 * pbViewClicked builds the statement from the controls, binds its values in order and shows the
 * rows, while actPaushClicked emits the first column of the current row as the code.
 */
#include "property/wgtviewpauselist.h"

#include "foundation/appstate.h"
#include "foundation/msgbox.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mysqlquerymodel.h"
#include "connection/sqlerrortext.h"
#include "property/pauserules.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>

// Always built with a table view: the view is the model's only display, whoever opens it.
WgtViewPauseList::WgtViewPauseList(MainWindow *) : FrmView(true, nullptr)
{
    setObjectName(QStringLiteral("WgtViewPauseList"));
    // The date range starts from the work date.
    dateBox = new MyGroupBoxDate(workDate, true, this);

    auto *stateFrame = new QFrame(this);
    stateFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto *stateLayout = new QVBoxLayout(stateFrame);
    chbPausing = new QCheckBox(QStringLiteral("正在暂停中"), stateFrame);
    chbPausing->setObjectName(QStringLiteral("chbPausing"));
    chbPausing->setChecked(true);
    chbRestored = new QCheckBox(QStringLiteral("暂停已恢复"), stateFrame);
    chbRestored->setObjectName(QStringLiteral("chbRestored"));
    chbRestored->setChecked(true);
    stateLayout->addWidget(chbPausing);
    stateLayout->addWidget(chbRestored);

    listModel = new MySqlQueryModel(this);
    // Zeros are shown blank, and columns 0 and 7 are centred.
    listModel->showZero = false;
    listModel->centredColumns = {0, 7};

    auto *separator = new QAction(this);
    separator->setSeparator(true);
    actPaush = new QAction(QStringLiteral("暂停与恢复"), this);
    actPaush->setObjectName(QStringLiteral("actPaush"));
    // The separator comes before the action in the table's context menu.
    tableView->addAction(separator);
    tableView->addAction(actPaush);
    tableView->setContextMenuPolicy(Qt::ActionsContextMenu);
    tableView->horizontalHeader()->setStretchLastSection(true);

    // Right column: dates, states, the pattern, 查询 and 退出 (no 统计).
    const int sumIndex = myLayPB->indexOf(pbSum);
    myLayPB->removeWidget(pbSum);
    pbSum->hide();
    // 退出 follows 查询 directly: the stretches around 统计 go.
    for (int index : {sumIndex, sumIndex - 1}) {
        // The higher index is removed first, so the lower one still points at the stretch before
        // 统计; only spacer items are removed and deleted.
        QLayoutItem *stretch = myLayPB->itemAt(index);
        if (stretch && stretch->spacerItem()) {
            myLayPB->removeItem(stretch);
            delete stretch;
        }
    }
    // Inserted at the top in order: the dates, the states (stretch 5), then a stretch of 10 before
    // the rest.
    myLayPB->insertWidget(0, dateBox);
    myLayPB->insertWidget(1, stateFrame, 5);
    myLayPB->insertStretch(2, 10);

    connect(actPaush, &QAction::triggered, this, &WgtViewPauseList::actPaushClicked);
}

WgtViewPauseList::~WgtViewPauseList() = default;

void WgtViewPauseList::pbViewClicked()
{
    const SqlStatement statement = Pause::listStatement(chbPausing->isChecked(), chbRestored->isChecked(),
                                                        lineEdit->text(), dateBox->dateFrom->date(),
                                                        dateBox->dateTo->date());
    // An empty statement leaves the table as it is.
    if (statement.sql.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (mainStatusBar)
        mainStatusBar->showMessage(QStringLiteral("正在查询……"));
    QSqlQuery q;
    q.prepare(statement.sql);
    // Values are bound in the order the statement lists them.
    for (const QVariant &v : statement.values)
        q.addBindValue(v);
    QString error;
    if (q.exec()) {
        listModel->setQuery(q);
        // setQuery can succeed and still fail while fetching, and that error is shown as well.
        if (listModel->lastError().isValid())
            error = sqlErrorText(listModel->lastError());
    } else {
        error = sqlErrorText(q.lastError());
        // A failed exec empties the list rather than keep the old rows.
        listModel->clear();
    }
    tableView->setModel(listModel);
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) {
        if (mainStatusBar)
            mainStatusBar->clearMessage();
        MsgBox::critical(this, QStringLiteral("错误"), error);
        return;
    }
    if (mainStatusBar)
        mainStatusBar->showMessage(QStringLiteral("浏览完成"), 100);
}

void WgtViewPauseList::actPaushClicked()
{
    const QModelIndex current = tableView->currentIndex();
    QString code;
    // With no current row or no model the signal carries an empty code.
    if (current.isValid() && tableView->model())
        code = tableView->model()->index(current.row(), 0).data().toString();
    emit signalPaush(code);
}
