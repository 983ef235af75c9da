#include "reports/wgtviewdeposit.h"

#include "foundation/appstate.h"
#include "foundation/columnsummer.h"
#include "foundation/frmlistcheck.h"
#include "foundation/money.h"
#include "foundation/msgbox.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mytabletools.h"
#include "reports/accountviewsql.h"
#include "reports/depositquery.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>

WgtViewDeposit::WgtViewDeposit(MainWindow *)
    : FrmView(true, nullptr)
{
    queryModel = new MySqlQueryModel(this);
    queryModel->showZero = false;
    queryModel->centsColumns = {4};   // yuan with two decimals, no digit grouping
    tableTools = new MyTableTools(tableView, this, QStringLiteral("ViewDeposit"));
    tableTools->printFontAction = false;
    tableTools->initTools();
    dateBox = new MyGroupBoxDate(workDate, true, this);
    listItems = new FrmListCheck(this, DepositQuery::itemNames().sql, true, true);

    auto *frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    chbHeld = new QCheckBox(QStringLiteral("未退"), frame);
    chbHeld->setObjectName(QStringLiteral("chb未退"));
    chbHeld->setChecked(true);
    chbRefunded = new QCheckBox(QStringLiteral("已退"), frame);
    chbRefunded->setObjectName(QStringLiteral("chb已退"));
    auto *row = new QHBoxLayout(frame);
    row->addWidget(chbHeld);
    row->addWidget(chbRefunded);

    myLayPB->insertWidget(0, dateBox);
    myLayPB->insertStretch(1, 1);
    myLayPB->insertWidget(2, listItems);
    myLayPB->insertStretch(3, 1);
    myLayPB->insertWidget(4, frame);
    myLayPB->insertStretch(5, 5);

    connect(chbRefunded, &QCheckBox::toggled, this, &WgtViewDeposit::chbChanged);
    connect(chbHeld, &QCheckBox::toggled, this, &WgtViewDeposit::chbChanged);
}

WgtViewDeposit::~WgtViewDeposit() = default;

void WgtViewDeposit::pbViewClicked()
{
    DepositQuery::Filter f;
    f.from = dateBox->dateFrom->date();
    f.to = dateBox->dateTo->date();
    f.allItems = listItems->allChecked;
    f.items = listItems->checkedList();
    f.held = chbHeld->isChecked();
    f.refunded = chbRefunded->isChecked();
    f.pattern = lineEdit->text();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = AccountViewSql::setModelQuery(queryModel, DepositQuery::list(f), &error);
    QApplication::restoreOverrideCursor();
    tableView->setModel(queryModel);
    tableTools->mySetColumnsWidth();
    if (!ok)
        MsgBox::critical(this, QStringLiteral("错误"), error);
}

void WgtViewDeposit::pbSumClicked()
{
    const qint64 total = queryModel->rowCount() > 0 ? ColumnSummer(queryModel).sumCents(4) : 0;
    MsgBox::information(this, QStringLiteral("信息"),
                        QStringLiteral("合计金额：") + centsToYuanText(total) + QStringLiteral("元   "));
}

void WgtViewDeposit::chbChanged()
{
    queryModel->setQuery(QSqlQuery());
    queryModel->clear();
}
