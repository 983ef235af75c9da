#include "reports/wgtviewcashlist.h"

#include "charging/businessnumber.h"
#include "charging/clsdelebusiness.h"
#include "charging/clsmoneyfrm.h"
#include "charging/moneyframes.h"
#include "charging/worktable.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/mygroupboxdate.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mytabletools.h"
#include "foundation/statusline.h"
#include "foundation/waitwindow.h"
#include "printing/myprintframe.h"
#include "printing/printercharge.h"
#include "printing/printseam.h"
#include "reports/accountviewsql.h"
#include "reports/cashjournalsql.h"
#include "reports/channelchecks.h"
#include "reports/sumframe.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTableView>

namespace {

QPushButton *button(QWidget *parent, const QString &text, const QString &tip, const QString &name)
{
    auto *b = new QPushButton(text, parent);
    b->setToolTip(tip);
    if (!name.isEmpty())
        b->setObjectName(name);
    return b;
}

} // namespace

// The journal always needs its table view (the window is opened with the main window; tests
// build it without one).
WgtViewCashList::WgtViewCashList(MainWindow *)
    : FrmView(true, nullptr)
{
    setObjectName(QStringLiteral("WgtViewCashList"));
    journalTable = std::make_unique<WindowWorkTable>(QStringLiteral("cashlist"));

    queryModel = new MySqlQueryModel(this);
    queryModel->showZero = false;
    queryModel->moneyColumns = {5};
    queryModel->centsColumns = {5};
    queryModel->centredColumns = {0, 1, 2, 3, 4, 7};
    tableView->horizontalHeader()->setStretchLastSection(true);

    tableTools = new MyTableTools(tableView, this, QStringLiteral("ViewCashList"));
    tableTools->allowRemoveRow = false;
    tableTools->allowPaste = false;
    tableTools->printFontAction = false;
    tableTools->initTools();

    dateBox = new MyGroupBoxDate(workDate, true, this);

    actPrintLSH = new QAction(QIcon(QStringLiteral(":/image/Printer.png")), QStringLiteral("补打当前流水号"), this);
    actDeleLSH = new QAction(QIcon(QStringLiteral(":/image/delete.png")), QStringLiteral("删除当前流水号"), this);
    tableView->addAction(actDeleLSH);
    tableView->addAction(actPrintLSH);

    radioNorm = new QRadioButton(QStringLiteral("正常"), this);
    radioNorm->setObjectName(QStringLiteral("radioNorm"));
    radioNorm->setChecked(true);
    radioDele = new QRadioButton(QStringLiteral("删除"), this);
    radioDele->setObjectName(QStringLiteral("radioDele"));
    makeChannelChecks(this, chkAgent, chkCash);
    auto *modeBox = new QGroupBox(this);
    auto *grid = new QGridLayout(modeBox);
    grid->addWidget(radioNorm, 0, 0);
    grid->addWidget(radioDele, 0, 1);
    grid->addWidget(chkCash, 1, 0);
    grid->addWidget(chkAgent, 1, 1);

    pbCheckData = button(this, QStringLiteral("核对费预押总账款"),
                         QStringLiteral("核对现金流水账与收费、代收、押金、预存业务台账是否一致"), QString());
    pbViewMismatch = button(this, QStringLiteral("浏览不匹配数据"),
                            QStringLiteral("浏览现金与收费、预存、代收业务不一致数据，不包括押金。"),
                            QStringLiteral("pbViewMismatch"));
    pbCheckPreData = button(this, QStringLiteral("浏览预存不平数据"), QStringLiteral("分户预存业务收支余不平衡"), QString());
    pbViewNoMoneyItem = button(this, QStringLiteral("浏览无头业务数据"),
                               QStringLiteral("浏览无对应现金流水的（收费、代收、押金、预存）业务数据"),
                               QStringLiteral("pbViewNoMoneyItem"));
    pbPrintProof = button(this, QStringLiteral("补打收据"), QStringLiteral("打印选择流水号的收据凭证，注意先选择"),
                          QStringLiteral("pbPrintProof"));

    // The column reads: dates; pattern; mode box; 查询; 统计; the four checks; 补打收据; 退出.
    myLayPB->insertWidget(0, dateBox);
    myLayPB->insertStretch(1, 1);
    int at = myLayPB->indexOf(pbView);
    myLayPB->insertWidget(at, modeBox);
    myLayPB->insertStretch(at + 1, 1);
    at = myLayPB->indexOf(pbSum) + 1;
    for (QPushButton *b : {pbCheckData, pbViewMismatch, pbCheckPreData, pbViewNoMoneyItem, pbPrintProof}) {
        myLayPB->insertStretch(at++, 1);
        myLayPB->insertWidget(at++, b);
    }

    setActionsForRank(true);
    connect(pbPrintProof, &QPushButton::clicked, this, &WgtViewCashList::pbPrintProofClicked);
    connect(actPrintLSH, &QAction::triggered, this, &WgtViewCashList::actPrintLSHClicked);
    connect(actDeleLSH, &QAction::triggered, this, &WgtViewCashList::actDeleLSHClicked);
    connect(pbCheckData, &QPushButton::clicked, this, &WgtViewCashList::pbCheckDataClicked);
    connect(pbViewMismatch, &QPushButton::clicked, this, &WgtViewCashList::pbViewMismatchClicked);
    connect(pbCheckPreData, &QPushButton::clicked, this, &WgtViewCashList::pbCheckPreDataClicked);
    connect(pbViewNoMoneyItem, &QPushButton::clicked, this, &WgtViewCashList::pbViewNoMoneyItemClicked);
    connect(radioNorm, &QRadioButton::toggled, this, &WgtViewCashList::radioClicked);
    connect(radioDele, &QRadioButton::toggled, this, &WgtViewCashList::radioClicked);
}

WgtViewCashList::~WgtViewCashList() = default;

QString WgtViewCashList::workTableName() const
{
    return journalTable->name();
}

bool WgtViewCashList::normalMode() const
{
    return !radioDele->isChecked();
}

void WgtViewCashList::setActionsForRank(bool normal)
{
    const bool allowed = normal && CashJournalSql::mayUseActions(userRank);
    actPrintLSH->setEnabled(allowed);
    actDeleLSH->setEnabled(allowed);
    pbPrintProof->setEnabled(CashJournalSql::mayUseActions(userRank));
}

void WgtViewCashList::detachModel()
{
    tableView->setModel(nullptr);
    tableView->repaint();
}

void WgtViewCashList::radioClicked()
{
    const bool normal = normalMode();
    for (QWidget *w : {static_cast<QWidget *>(pbSum), static_cast<QWidget *>(pbCheckData),
                       static_cast<QWidget *>(pbViewMismatch), static_cast<QWidget *>(pbCheckPreData),
                       static_cast<QWidget *>(pbViewNoMoneyItem)})
        w->setEnabled(normal);
    pbPrintProof->setVisible(normal);
    chkAgent->setVisible(normal);
    chkCash->setVisible(normal);
    setActionsForRank(normal);
    detachModel();
}

void WgtViewCashList::pbViewClicked()
{
    if (baseTitle.isEmpty())
        baseTitle = windowTitle();
    detachModel();
    const QDate from = dateBox->dateFrom->date();
    const QDate to = dateBox->dateTo->date();
    const bool normal = normalMode();
    const SqlStatement select = normal
        ? CashJournalSql::journal(from, to, {chkAgent->isChecked(), chkCash->isChecked()}, lineEdit->text())
        : CashJournalSql::deletedJournal(from, to, lineEdit->text());
    haveJournal = false;
    journalTotals.clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    QSqlQuery q(QSqlDatabase::database());
    bool ok = AccountViewSql::exec(q, select, &error);
    // The summary adds up the rows shown now: their sums by type are taken as they are read.
    if (ok && normal) {
        while (q.next())
            journalTotals.add(q.value(4).toString(), q.value(5).toLongLong(), q.value(6).toLongLong(),
                              q.value(7).toLongLong());
    }
    queryModel->centredColumns = {0, 1, 2, 3, 4, 7};
    queryModel->moneyColumns = normal ? QList<qint16>{5, 6, 7} : QList<qint16>{5};
    queryModel->centsColumns = queryModel->moneyColumns;
    if (ok)
        ok = AccountViewSql::setModelQuery(queryModel, q, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        queryModel->clear();
        MsgBox::critical(this, QStringLiteral("错误"), error);
        return;
    }
    haveJournal = normal;
    journalFrom = from;
    journalTo = to;
    setActionsForRank(normal);
    setWindowTitle(baseTitle + (normal ? QStringLiteral(" -- 查询正常数据") : QStringLiteral(" -- 查询删除数据")));
    tableView->setModel(queryModel);
    tableView->setColumnWidth(1, 70);
    tableView->setColumnWidth(4, 50);
}

void WgtViewCashList::pbSumClicked()
{
    if (!haveJournal) {
        MsgBox::warning(nullptr, QStringLiteral("错误"), QStringLiteral("请先查询，然后再进行统计！"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showStatusMessage(QStringLiteral("正在统计……"));
    QString error;
    QSqlQuery q(QSqlDatabase::database());
    for (const SqlStatement &s : journalTotals.fill(journalTable->ident())) {
        if (!AccountViewSql::exec(q, s, &error)) {
            QApplication::restoreOverrideCursor();
            showStatusMessage(QStringLiteral("统计失败!"), 3000);
            MsgBox::warning(nullptr, QStringLiteral("错误"), error);
            return;
        }
    }
    MyPrintFrame *frame = SumFrame::open(QStringLiteral("现金台账业务统计"), QStringLiteral("ViewCashList_SumTable"),
                                         journalFrom, journalTo, false);
    if (!SumFrame::fill(frame, {1, 2, 3, 4}, CashJournalSql::summary(journalTable->ident())))
        return;
    SumFrame::show(frame, 990);
}

void WgtViewCashList::beginCheck(QPushButton *b)
{
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    if (baseTitle.isEmpty())
        baseTitle = windowTitle();
    setWindowTitle(baseTitle + QStringLiteral(" -- ") + b->text());
}

void WgtViewCashList::showListing(const SqlStatement &statement, const QList<qint16> &amountColumns,
                                  const QString &closing)
{
    // The check's columns are not the journal's: keep their widths out of the journal's settings.
    QHeaderView *header = tableView->horizontalHeader();
    const bool blocked = header->blockSignals(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    detachModel();
    queryModel->centredColumns = {0, 1, 2, 3};
    queryModel->moneyColumns = amountColumns;
    queryModel->centsColumns = amountColumns;
    QString error;
    const bool ok = AccountViewSql::setModelQuery(queryModel, statement, &error);
    haveJournal = false;
    tableView->setModel(queryModel);
    actDeleLSH->setEnabled(false);
    actPrintLSH->setEnabled(false);
    QApplication::restoreOverrideCursor();
    header->blockSignals(blocked);
    showStatusMessage(closing, 5000);
    if (!ok) {
        queryModel->clear();
        MsgBox::critical(this, QStringLiteral("错误"), error);
    }
}

void WgtViewCashList::pbCheckDataClicked()
{
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("核对"), this));   // one operation for the waiting user
    beginCheck(pbCheckData);
    showStatusMessage(QStringLiteral("正在统计比对数据……"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QSqlQuery q(QSqlDatabase::database());
    QString error;
    const bool ok = AccountViewSql::exec(q, CashJournalSql::balanceCheck(dateBox->dateFrom->date(),
                                                                         dateBox->dateTo->date(), lineEdit->text()),
                                         &error)
                    && q.next();
    QApplication::restoreOverrideCursor();
    showStatusMessage(QStringLiteral("统计比对完成。"), 3000);
    if (!ok) {
        MsgBox::critical(this, QStringLiteral("错误"), error.isEmpty() ? QStringLiteral("查询失败。") : error);
        return;
    }
    QList<qint64> sums;
    for (int i = 0; i < 7; ++i)
        sums << q.value(i).toLongLong();
    MsgBox::information(nullptr, QStringLiteral("信息"), CashJournalSql::balanceMessage(sums));
}

void WgtViewCashList::pbViewMismatchClicked()
{
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("核对"), this));   // one operation for the waiting user
    beginCheck(pbViewMismatch);
    showStatusMessage(QStringLiteral("正在比对账款不一致的收费、预存数据……"));
    showListing(CashJournalSql::mismatch(dateBox->dateFrom->date(), dateBox->dateTo->date()),
                {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, QStringLiteral("比对完成。"));
}

void WgtViewCashList::pbCheckPreDataClicked()
{
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("核对"), this));   // one operation for the waiting user
    beginCheck(pbCheckPreData);
    showStatusMessage(QStringLiteral("正在分户核对预存业务收支余数据……"));
    showListing(CashJournalSql::prepaymentCheck(dateBox->dateFrom->date(), dateBox->dateTo->date()),
                {2, 3, 4, 5, 6, 7}, QStringLiteral("核对完成。"));
}

void WgtViewCashList::pbViewNoMoneyItemClicked()
{
    const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("核对"), this));   // one operation for the waiting user
    beginCheck(pbViewNoMoneyItem);
    showStatusMessage(QStringLiteral("正在查找无头数据……"));
    showListing(CashJournalSql::noMoneyCheck(dateBox->dateFrom->date(), dateBox->dateTo->date()), {5, 6},
                QStringLiteral("查找完成。"));
}

void WgtViewCashList::markRowDeleted(int row)
{
    if (!tableView->model())
        return;
    for (int c = 1; c < tableView->model()->columnCount(); ++c) {
        auto *edit = new QLineEdit(tableView);
        edit->setObjectName(QStringLiteral("isDeleted"));
        edit->setEnabled(false);
        tableView->setIndexWidget(tableView->model()->index(row, c), edit);
    }
}

void WgtViewCashList::reprintRow(int row)
{
    const QSqlRecord r = queryModel->record(row);
    const CashJournalSql::Reprint what = CashJournalSql::reprintFor(
        r.value(4).toString(), r.value(5).toLongLong(), r.value(6).toLongLong());
    if (what.modeName.isEmpty()) {
        MsgBox::warning(nullptr, QStringLiteral("信息"), what.refusal);
        return;
    }
    PrinterCharge printer(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
    printer.applyDefaultPrinter();
    QWidget *parent = what.kind == CashJournalSql::ReprintKind::Prepayment ? this : nullptr;
    ClsMoneyFrm *frame = createMoneyFrame(what.modeName, &printer, parent);
    if (!frame)
        return;
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->show();
    QString number = CashJournalSql::reprintNumber(r.value(0).toDate(), r.value(1).toInt());
    // A business the frame could not load is not printed (the frame said why).
    if (frame->loadByBusinessNo(number))
        frame->print(true);
    frame->close();
}

void WgtViewCashList::actPrintLSHClicked()
{
    if (!CashJournalSql::mayUseActions(userRank) || !tableView->currentIndex().isValid())
        return;
    reprintRow(tableView->currentIndex().row());
}

void WgtViewCashList::pbPrintProofClicked()
{
    if (!CashJournalSql::mayUseActions(userRank))
        return;
    if (!tableView->model() || !tableView->selectionModel()) {
        MsgBox::warning(nullptr, QStringLiteral("提示"), QStringLiteral("请先查询流水账、选择流水号（可以多选），然后进行打印。"));
        return;
    }
    const QModelIndexList cells = tableView->selectionModel()->selectedIndexes();
    if (cells.isEmpty()) {
        MsgBox::warning(nullptr, QStringLiteral("提示"), QStringLiteral("请先选择流水号（可以多选），然后进行打印。"));
        return;
    }
    if (tableView->model() != queryModel || !haveJournal)
        return;
    QSet<int> done;
    for (const QModelIndex &cell : cells) {
        if (done.contains(cell.row()))
            continue;
        done.insert(cell.row());
        tableView->setCurrentIndex(cell);
        reprintRow(cell.row());
    }
}

void WgtViewCashList::actDeleLSHClicked()
{
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    if (!CashJournalSql::mayUseActions(userRank))
        return;
    const QModelIndex current = tableView->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    const QSqlRecord r = row >= 0 ? queryModel->record(row) : QSqlRecord();
    const QDate date = r.value(0).toDate();
    const QString serial = r.value(1).toString();
    QSqlQuery q(QSqlDatabase::database());
    const QDate today = q.exec(QStringLiteral("SELECT CURDATE()")) && q.next() ? q.value(0).toDate() : QDate();
    if (!CashJournalSql::mayDelete(date, today, userRank)) {
        MsgBox::warning(nullptr, QStringLiteral("提醒"),
                        QStringLiteral("小区收费员只能删除当月数据，若删除往月数据，请联系管理员！"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ClsDeleBusiness deletion(BusinessNumber::periodKey(date, lshDateFormat), serial);
    const bool ok = deletion.deleteBusiness();
    QApplication::restoreOverrideCursor();
    if (ok) {
        markRowDeleted(row);
        // The summary of this journal no longer counts the business.
        if (haveJournal)
            journalTotals.remove(r.value(4).toString(), r.value(5).toLongLong(), r.value(6).toLongLong(),
                                 r.value(7).toLongLong());
    } else if (!deletion.cancelled) {
        MsgBox::warning(this, QStringLiteral("错误"), deletion.message);
    }
}
