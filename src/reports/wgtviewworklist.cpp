#include "reports/wgtviewworklist.h"

#include "charging/worktable.h"
#include "connection/dbsession.h"
#include "foundation/appstate.h"
#include "foundation/frmlistcheck.h"
#include "foundation/msgbox.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mytabletools.h"
#include "foundation/sessionmodels.h"
#include "foundation/statusline.h"
#include "printing/myprintframe.h"
#include "reports/accountviewsql.h"
#include "reports/channelchecks.h"
#include "reports/pagedrowsmodel.h"
#include "reports/pagedrowsview.h"
#include "reports/sumframe.h"
#include "reports/workledgersql.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>
#include <QTreeWidget>

namespace {

QTreeWidgetItem *treeItem(QTreeWidgetItem *parent, const QString &text, Qt::CheckState state)
{
    auto *item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(QStringList{text});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(0, state);
    return item;
}

} // namespace

WgtViewWorkList::WgtViewWorkList(bool useTableView, QWidget *parent)
    : FrmView(useTableView, nullptr)
{
    Q_UNUSED(parent)
    setObjectName(QStringLiteral("WgtViewWorkList"));
    ledgerTable = std::make_unique<WindowWorkTable>(QStringLiteral("worklist"));
    rowsTable = std::make_unique<WindowWorkTable>(QStringLiteral("worklistrows"));
    tableTools = new MyTableTools(tableView, this, QStringLiteral("ViewWorkList_ViewTable"));
    tableTools->printFontAction = false;
    tableTools->initTools();
    queryModel = new MySqlQueryModel(this);
    queryModel->showZero = false;
    queryModel->moneyColumns = {4, 5, 6, 7, 8};
    queryModel->centsColumns = {4, 5, 6, 7, 8};
    ledgerRows = new PagedRowsModel(queryModel, this);
    tableView->setModel(ledgerRows);
    PagedRowsView::follow(ledgerRows, tableView, this, tableTools);
    connect(ledgerRows, &PagedRowsModel::windowRead, this, &WgtViewWorkList::spanBusinesses);
    tableView->verticalHeader()->hide();
    tableView->horizontalHeader()->setStretchLastSection(true);

    dateBox = new MyGroupBoxDate(workDate, true, this);
    makeChannelChecks(this, chkAgent, chkCash);
    listWorker = new FrmListCheck(this, QString(), false, true);
    listWorker->setObjectName(QStringLiteral("listWorker"));
    listWorker->setToolTip(QStringLiteral("收费人员列表"));
    auto *row = new QHBoxLayout;
    row->addWidget(chkCash);
    row->addWidget(chkAgent);
    row->addWidget(listWorker, 3);
    leftLayout->addLayout(row);
    dateChanged();

    treeWidget = new QTreeWidget(this);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    treeWidget->setColumnCount(1);
    treeWidget->setHeaderHidden(true);
    treeWidget->setRootIsDecorated(true);
    treeWidget->setSortingEnabled(false);
    treeWidget->setDragEnabled(false);
    treeWidget->setAutoScroll(true);
    treeWidget->setToolTip(QStringLiteral("控制显示、隐藏项目，隐藏项目不统计"));
    fillTree();

    myLayPB->insertWidget(0, dateBox);
    myLayPB->insertWidget(1, treeWidget, 100);
    myLayPB->insertStretch(2, 5);

    connect(dateBox->dateFrom, &QDateEdit::dateChanged, this, &WgtViewWorkList::dateChanged);
    connect(dateBox->dateTo, &QDateEdit::dateChanged, this, &WgtViewWorkList::dateChanged);
    connect(chkAgent, &QCheckBox::toggled, this, &WgtViewWorkList::dateChanged);
    connect(chkCash, &QCheckBox::toggled, this, &WgtViewWorkList::dateChanged);
    connect(treeWidget, &QTreeWidget::itemChanged, this, &WgtViewWorkList::treeWidgetItemCheckChanged);
    connect(listWorker, &FrmListCheck::chbChange, this, &WgtViewWorkList::listWorkerChanged);
    // A new session holds none of the work tables of the old one: the summary has nothing to
    // sum until the next 查询.
    connect(DbSessionEvents::instance(), &DbSessionEvents::releasing, this, [this](const QString &connection) {
        if (connection == QLatin1String(QSqlDatabase::defaultConnection) && haveLedger) {
            haveLedger = false;
            ledgerDropped = true;
        }
    });
}

WgtViewWorkList::~WgtViewWorkList() = default;

QString WgtViewWorkList::workTableName() const
{
    return ledgerTable->name();
}

void WgtViewWorkList::fillTree()
{
    QTreeWidgetItem *fees = treeItem(nullptr, QStringLiteral("收费"), Qt::Checked);
    QTreeWidgetItem *agent = treeItem(nullptr, QStringLiteral("代收"), Qt::Checked);
    QTreeWidgetItem *deposit = treeItem(nullptr, QStringLiteral("押金"), Qt::Checked);
    QTreeWidgetItem *pre = treeItem(nullptr, QStringLiteral("预存"), Qt::Checked);
    treeWidget->addTopLevelItems({fees, agent, deposit, pre});
    QSqlQuery q(QSqlDatabase::database());
    QString error;
    if (AccountViewSql::exec(q, WorkLedgerSql::feeItems(), &error)) {
        while (q.next()) {
            if (q.value(2).toString() == QStringLiteral("代收")) {
                treeItem(agent, q.value(0).toString(), Qt::Checked);
            } else {
                treeItem(fees, q.value(0).toString(), Qt::Checked);
                if (!q.value(1).toString().isEmpty())
                    treeItem(fees, q.value(1).toString(), Qt::Checked);
            }
        }
    }
    if (AccountViewSql::exec(q, WorkLedgerSql::depositItems(), &error))
        while (q.next())
            treeItem(deposit, q.value(0).toString(), Qt::Checked);
    if (AccountViewSql::exec(q, WorkLedgerSql::prechargeItems(), &error))
        while (q.next())
            treeItem(pre, QStringLiteral("预存") + q.value(0).toString(), Qt::Checked);
}

void WgtViewWorkList::clearResult()
{
    if (ledgerRows->rowCount() > 0) {
        tableView->clearSpans();
        ledgerRows->clear();
    }
}

void WgtViewWorkList::dateChanged()
{
    // The dates come from the date boxes, never from typed text.
    listWorker->reload(WorkLedgerSql::cashiersSql(dateBox->dateFrom->date(), dateBox->dateTo->date(),
                                                  chkAgent->isChecked(), chkCash->isChecked()));
    clearResult();
}

void WgtViewWorkList::treeWidgetItemCheckChanged(QTreeWidgetItem *item, int)
{
    const bool blocked = treeWidget->blockSignals(true);
    const Qt::CheckState state = item->checkState(0);
    for (int i = 0; i < item->childCount(); ++i)
        item->child(i)->setCheckState(0, state);
    clearResult();
    treeWidget->blockSignals(blocked);
}

void WgtViewWorkList::listWorkerChanged()
{
    clearResult();
}

void WgtViewWorkList::pbViewClicked()
{
    WorkLedgerSql::Filter filter;
    filter.from = dateBox->dateFrom->date();
    filter.to = dateBox->dateTo->date();
    filter.pattern = lineEdit->text();
    filter.byCashier = !(listWorker->allChecked && chkAgent->isChecked() && chkCash->isChecked());
    if (filter.byCashier) {
        filter.cashiers = listWorker->checkedList();
        if (filter.cashiers.isEmpty()) {
            QApplication::beep();
            return;
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showStatusMessage(QStringLiteral("正在查询……"));
    tableView->clearSpans();
    haveLedger = false;
    ledgerDropped = false;
    SqlStatementList statements{SqlStatement(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + ledgerTable->ident()),
                                WorkLedgerSql::createTable(ledgerTable->ident())};
    statements << WorkLedgerSql::sources(ledgerTable->ident(), filter);
    QSqlQuery q(QSqlDatabase::database());
    QString error;
    bool ok = true;
    for (const SqlStatement &s : statements) {
        if (!(ok = AccountViewSql::exec(q, s, &error)))
            break;
    }
    if (ok) {
        itemFilter.clear();
        allItemsChecked = true;
        for (int t = 0; t < treeWidget->topLevelItemCount(); ++t) {
            QTreeWidgetItem *top = treeWidget->topLevelItem(t);
            for (int c = 0; c < top->childCount(); ++c) {
                if (top->child(c)->checkState(0) != Qt::Unchecked)
                    itemFilter << top->text(0) + QLatin1Char('-') + top->child(c)->text(0);
                else
                    allItemsChecked = false;
            }
        }
        // The ledger's rows numbered on the server; the table reads the pages it shows.
        const QString rows = rowsTable->ident();
        ok = AccountViewSql::exec(q, SqlStatement(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS ") + rows), &error)
             && AccountViewSql::exec(q, WorkLedgerSql::numberRows(rows, ledgerTable->ident(), lshDateFormat, allItemsChecked,
                                                                  itemFilter), &error)
             && AccountViewSql::exec(q, WorkLedgerSql::rowCount(rows), &error) && q.next();
        ok = ok && ledgerRows->setRows(q.value(0).toInt(), [rows](int first, int count) {
            return WorkLedgerSql::page(rows, first, count);
        }, &error);
    }
    QApplication::restoreOverrideCursor();
    if (!ok) {
        ledgerRows->clear();
        showStatusMessage(QString());
        MsgBox::critical(this, QStringLiteral("错误"), error);
        return;
    }
    haveLedger = true;
    ledgerFrom = filter.from;
    ledgerTo = filter.to;
    if (!tableTools->myIniGroup.isEmpty())
        tableTools->mySetColumnsWidth();
    showStatusMessage(QStringLiteral("浏览完成"), 1000);
}

void WgtViewWorkList::spanBusinesses(int first, int count)
{
    // One business over several rows shows its number, property and customer once, within the
    // rows read (a business at the window's edge is merged again when the window moves on).
    tableView->clearSpans();
    int start = 0;
    QString startNumber = count > 0 ? queryModel->index(0, 0).data().toString() : QString();
    for (int r = 1; r <= count; ++r) {
        const QString number = r < count ? queryModel->index(r, 0).data().toString() : QString();
        if (number != startNumber) {
            if (r - start > 1)
                for (int c = 0; c < 3; ++c)
                    tableView->setSpan(first + start, c, r - start, 1);
            start = r;
            startNumber = number;
        }
    }
}

void WgtViewWorkList::pbSumClicked()
{
    if (!haveLedger) {
        MsgBox::warning(nullptr, QStringLiteral("信息"),
                        ledgerDropped ? SessionModels::droppedNotice() : QStringLiteral("没有业务数据，不能汇总！"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showStatusMessage(QStringLiteral("正在统计……"));
    MyPrintFrame *frame = SumFrame::open(QStringLiteral("物业收费业务统计"), QStringLiteral("ViewWorkList_SumTable"),
                                         ledgerFrom, ledgerTo, true);
    MySqlQueryModel *model = SumFrame::fill(frame, {2, 3, 4, 5, 6, 7},
                                            WorkLedgerSql::summary(ledgerTable->ident(), allItemsChecked, itemFilter));
    if (!model)
        return;
    // A type's cell spans its items and its 小计; 总计 spans the type and item columns.
    const int rows = model->rowCount();
    int start = 0;
    QString startType = rows > 0 ? model->index(0, 0).data().toString() : QString();
    for (int r = 1; r <= rows; ++r) {
        const QString type = r < rows ? model->index(r, 0).data().toString() : QString();
        if (type != startType) {
            if (r - start > 1)
                frame->tableView->setSpan(start, 0, r - start, 1);
            start = r;
            startType = type;
        }
    }
    if (rows > 1 && model->index(rows - 1, 0).data().toString() == QStringLiteral("总计"))
        frame->tableView->setSpan(rows - 1, 0, 1, 2);
    SumFrame::show(frame, 1150);
}
