/*
 * Shows the prepayments of the fee chosen in the combo box in two forms that share one query model
 * and one table view. 浏览预存余额 reads balances as of the to date and sums their money column. 浏览预存记录
 * reads the records of the date range and sums the received, refunded and deducted amounts. Each
 * button first sets which columns the model treats as money and cents, runs its statement through
 * runQuery, then sets its own column widths and writes the sums to the result label. Changing the
 * fee empties the model, so rows of one fee never stand under another's name.
 */
#include "reports/wgtviewprecharge.h"

#include "foundation/appstate.h"
#include "foundation/columnsummer.h"
#include "foundation/money.h"
#include "foundation/msgbox.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mysqlquerymodel.h"
#include "reports/accountviewsql.h"
#include "reports/prechargequery.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>

// Always built with a table view: the view is the model's only display, whoever opens it.
WgtViewPrecharge::WgtViewPrecharge(MainWindow *)
    : FrmView(true, nullptr)
{
    queryModel = new MySqlQueryModel(this);
    queryModel->showZero = false;
    dateBox = new MyGroupBoxDate(workDate, true, this);

    pbView->setText(QStringLiteral("浏览预存余额"));
    pbView->setToolTip(QStringLiteral("与开始日期无关"));
    pbSum->setText(QStringLiteral("浏览预存记录"));

    cbxType = new QComboBox(this);
    cbxType->setObjectName(QStringLiteral("cbxType"));
    // The fee list is read once, when the window opens. A failed read leaves the combo box empty,
    // and then both buttons only beep.
    QSqlQuery q(QSqlDatabase::database());
    QString error;
    if (AccountViewSql::exec(q, PrechargeQuery::feeNames(), &error)) {
        while (q.next())
            cbxType->addItem(q.value(0).toString());
    } else {
        MsgBox::critical(this, QStringLiteral("错误"), error);
    }

    auto *labSum = new QLabel(QStringLiteral("统计结果："), this);
    labResult = new QLabel(this);
    labResult->setFrameShape(QFrame::Box);
    labResult->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labResult->setWordWrap(true);
    QFont font = labResult->font();
    font.setPointSize(11);
    font.setWeight(75);
    labResult->setFont(font);
    labResult->setMinimumWidth(180);

    myLayPB->insertWidget(0, dateBox);
    myLayPB->insertStretch(1, 1);
    myLayPB->insertWidget(2, cbxType);
    myLayPB->insertStretch(3, 1);
    // The four inserts above shift the layout's own items to index 4 onward. Index 7 therefore
    // places the sum label after the first three of them and before the rest.
    myLayPB->insertWidget(7, labSum);
    myLayPB->insertWidget(8, labResult, 1);
    myLayPB->insertStretch(9, 1);

    connect(cbxType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &WgtViewPrecharge::cbxTypeChanged);
}

WgtViewPrecharge::~WgtViewPrecharge() = default;

bool WgtViewPrecharge::runQuery(const SqlStatement &statement)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    // The model is attached whether or not the load worked, so after a query the view always shows
    // the model's current state.
    const bool ok = AccountViewSql::setModelQuery(queryModel, statement, &error);
    QApplication::restoreOverrideCursor();
    tableView->setModel(queryModel);
    if (!ok)
        MsgBox::critical(this, QStringLiteral("错误"), error);
    return ok;
}

void WgtViewPrecharge::pbViewClicked()
{
    // An index of -1 means no fee is listed, either because the list was empty or because the read
    // failed at opening; a beep replaces the query.
    if (cbxType->currentIndex() < 0) {
        QApplication::beep();
        return;
    }
    // Each button resets the column sets because the two statements put money in different
    // columns: only column 3 here, columns 2 to 5 for the records.
    queryModel->moneyColumns = {3};
    queryModel->centsColumns = {3};
    queryModel->centredColumns.clear();
    const bool ok = runQuery(PrechargeQuery::balances(cbxType->currentText(), dateBox->dateTo->date(),
                                                      lineEdit->text()));
    tableView->setColumnWidth(2, 140);
    tableView->horizontalHeader()->setStretchLastSection(false);
    // On failure the label is emptied, so an old total never stands beside new rows.
    labResult->setText(ok ? centsToYuanText(ColumnSummer(queryModel).sumCents(3)) : QString());
}

void WgtViewPrecharge::pbSumClicked()
{
    if (cbxType->currentIndex() < 0) {
        QApplication::beep();
        return;
    }
    queryModel->moneyColumns = {2, 3, 4, 5};
    queryModel->centsColumns = {2, 3, 4, 5};
    queryModel->centredColumns = {0, 1, 6};
    const bool ok = runQuery(PrechargeQuery::records(cbxType->currentText(), dateBox->dateFrom->date(),
                                                     dateBox->dateTo->date(), lineEdit->text()));
    // The first six columns get fixed widths; the seventh, centred like the first two, stretches
    // to the edge.
    const int widths[] = {100, 90, 80, 80, 80, 80};
    for (int c = 0; c < 6; ++c)
        tableView->setColumnWidth(c, widths[c]);
    tableView->horizontalHeader()->setStretchLastSection(true);
    if (!ok) {
        labResult->clear();
        return;
    }
    const ColumnSummer summer(queryModel);
    auto field = [&](int column) {
        // Each sum is padded on the left to 13 characters so the three lines line up in the
        // right-aligned label; a seven-character amount gets six leading spaces.
        return centsToYuanText(summer.sumCents(column)).rightJustified(13, QLatin1Char(' '));
    };
    // Columns 2, 3 and 4 of the records are summed as received, refunded and deducted. Column 5 is
    // formatted as money too but is not summed.
    labResult->setText(QStringLiteral("收:%1\t\n退:%2\t\n扣:%3").arg(field(2), field(3), field(4)));
}

void WgtViewPrecharge::cbxTypeChanged()
{
    // Setting an empty query and then clearing drops the previous fee's rows and headers until one
    // of the buttons is pressed again.
    queryModel->setQuery(QSqlQuery());
    queryModel->clear();
}
