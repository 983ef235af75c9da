/*
 * Lists deposits in a read-only table, filtered by a reference pattern and two refund-state boxes.
 * It shows the current row in disabled detail fields, refunds that deposit through saveBusiness
 * and prints a refund voucher from the same fields. pbViewClicked builds the list from
 * Deposit::listStatement, runs it on the default connection and selects the first row.
 * tableViewCurrentRowChanged then fills the details and emits the amount as the frame's sum.
 * loadByBusinessNo refills the same fields from a stored refund for a reprint, so print always
 * shows whatever the last selection, save or reprint left in them.
 */
#include "charging/frmdepositout.h"

#include "charging/businessnumber.h"
#include "charging/depositbusiness.h"
#include "charging/depositvoucher.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/money.h"
#include "foundation/sessionmodels.h"
#include "foundation/statusline.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Columns of the deposit list.
enum Column { ColCode, ColDate, ColSerial, ColItem, ColAmount, ColCustomer, ColRefundDate, ColRefundSerial, ColRemark };

// The field is disabled, so its text changes only through this frame's code; shownCents and print
// read the amount and details back from these fields.
QLineEdit *detailField(const QString &name, Qt::Alignment alignment)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setEnabled(false);
    e->setStyleSheet(QStringLiteral("color:black; font:14px;"));
    e->setAlignment(alignment);
    return e;
}

} // namespace

FrmDepositOut::FrmDepositOut(const QString &modeName, QPrinter *printer, QWidget *parent)
    : ClsMoneyFrm(modeName, printer, parent)
{
    setupUi();
    // editingFinished fires on Enter and on focus loss even when nothing changed; pbViewClicked
    // checks isModified for this sender only, so an unchanged pattern runs no query.
    connect(lineModel, &QLineEdit::editingFinished, this, &FrmDepositOut::pbViewClicked);
    connect(pbView, &QPushButton::clicked, this, &FrmDepositOut::pbViewClicked);
    // Toggling either state box runs the list again at once with the new combination.
    connect(chbHeld, &QCheckBox::toggled, this, &FrmDepositOut::pbViewClicked);
    connect(chbRefunded, &QCheckBox::toggled, this, &FrmDepositOut::pbViewClicked);
    // The current-row signal is what fills the detail fields and the sum; the selectRow(0) after
    // each query sets it off.
    connect(tableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &FrmDepositOut::tableViewCurrentRowChanged);
}

void FrmDepositOut::setupUi()
{
    tableView = new QTableView;
    tableView->setAlternatingRowColors(true);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    depositModel = new QSqlQueryModel(this);
    SessionModels::watch(depositModel);   // 查询 reads it again
    tableView->setModel(depositModel);

    lineLSHS = detailField(QStringLiteral("lineLSHS"), Qt::AlignCenter);
    lineFCBH = detailField(QStringLiteral("lineFCBH"), Qt::AlignCenter);
    lineCust = detailField(QStringLiteral("lineCust"), Qt::AlignCenter);
    lineDepoName = detailField(QStringLiteral("lineDepoName"), Qt::AlignCenter);
    lineMoney = detailField(QStringLiteral("lineMoney"), Qt::AlignRight | Qt::AlignVCenter);
    // Starts checked, so the first browse passes held = true and refunded = false to
    // Deposit::listStatement.
    chbHeld = new QCheckBox(QStringLiteral("未退"));
    chbHeld->setObjectName(QStringLiteral("chb未退"));
    chbHeld->setChecked(true);
    chbRefunded = new QCheckBox(QStringLiteral("已退"));
    chbRefunded->setObjectName(QStringLiteral("chb已退"));
    lineModel = new QLineEdit;
    lineModel->setObjectName(QStringLiteral("lineModel"));
    lineModel->setMaximumWidth(80);
    pbView = new QPushButton(QStringLiteral("浏  览(&V)"));
    pbView->setObjectName(QStringLiteral("pbView"));

    auto *left = new QVBoxLayout;
    left->addWidget(labHeader, 0, Qt::AlignHCenter);
    left->addWidget(labLSH, 0, Qt::AlignHCenter);
    left->addWidget(tableView);

    auto *details = new QFrame;
    details->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *detailLayout = new QVBoxLayout(details);
    detailLayout->addWidget(new QLabel(QStringLiteral("流水号（收）：")));
    detailLayout->addWidget(lineLSHS);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("房号:"), lineFCBH);
    form->addRow(QStringLiteral("姓名:"), lineCust);
    form->addRow(QStringLiteral("项目:"), lineDepoName);
    form->addRow(QStringLiteral("金额:"), lineMoney);
    detailLayout->addLayout(form);

    auto *filters = new QFrame;
    filters->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *filterLayout = new QVBoxLayout(filters);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(chbHeld);
    boxes->addWidget(chbRefunded);
    filterLayout->addLayout(boxes);
    filterLayout->addStretch();
    auto *patternRow = new QHBoxLayout;
    patternRow->addWidget(new QLabel(QStringLiteral("房产模板")));
    patternRow->addWidget(lineModel);
    filterLayout->addLayout(patternRow);
    filterLayout->addStretch();
    filterLayout->addWidget(pbView);
    filterLayout->addStretch();

    auto *right = new QVBoxLayout;
    right->addWidget(details);
    right->addSpacing(20);
    right->addWidget(filters);

    auto *layout = new QHBoxLayout(this);
    // The list takes four parts of the width, and the detail and filter column one part.
    layout->addLayout(left, 4);
    layout->addLayout(right, 1);
    // The owner label is not part of this frame.
    labRealInfo->setParent(this);
    labRealInfo->hide();
}

void FrmDepositOut::pbViewClicked()
{
    // Only the pattern field is filtered this way; the button and both boxes always run the query.
    if (sender() == lineModel) {
        if (!lineModel->isModified())
            return;
        // Clearing the flag makes a second editingFinished for the same text, such as Enter
        // followed by focus loss, skip the query.
        lineModel->setModified(false);
    }
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    const SqlStatement s = Deposit::listStatement(lineModel->text(), chbHeld->isChecked(), chbRefunded->isChecked());
    QSqlQuery q(QSqlDatabase::database());
    q.prepare(s.sql);
    for (const QVariant &v : s.values)
        q.addBindValue(v);
    q.exec();   // a pattern that is no regular expression fails: the list is then empty
    // Counts every query run, including one that failed and left the list empty.
    ++browseCount;
    depositModel->setQuery(q);
    tableView->resizeColumnsToContents();
    // With no rows nothing is selected, so the detail fields and the emitted sum keep the previous
    // deposit's values.
    if (depositModel->rowCount() > 0)
        tableView->selectRow(0);
}

void FrmDepositOut::tableViewCurrentRowChanged(const QModelIndex &current)
{
    // An invalid index, such as after the model is reset, leaves the fields untouched.
    if (!current.isValid())
        return;
    const QSqlRecord r = depositModel->record(current.row());
    lineFCBH->setText(r.value(ColCode).toString());
    lineCust->setText(r.value(ColCustomer).toString());
    lineDepoName->setText(r.value(ColItem).toString());
    // The date column is read as yyyy-MM-dd text and joined with the serial into the taking
    // number, which save sends as the key of the refund.
    lineLSHS->setText(Deposit::takingNumber(QDate::fromString(r.value(ColDate).toString(), QStringLiteral("yyyy-MM-dd")),
                                            r.value(ColSerial).toInt()));
    // A row with a valid refund date has already been refunded: it shows and emits 0, so it adds
    // nothing to the total.
    const bool refunded = r.value(ColRefundDate).toDate().isValid();
    const qint64 cents = refunded ? 0 : yuanTextToCents(r.value(ColAmount).toString());
    lineMoney->setText(centsToYuanText(cents, false));
    sumMoney = cents;
    emit signalSumFee(cents);
}

qint64 FrmDepositOut::shownCents() const
{
    // Commas are removed before parsing, so a grouped display such as 1,500.00 is read as a plain
    // number.
    return yuanTextToCents(QString(lineMoney->text()).remove(QLatin1Char(',')));
}

// The pause status is not used by this frame.
void FrmDepositOut::load(QString realtyCode, QString)
{
    labLSH->setText(noBusinessNumber);
    // The property code becomes the pattern; an empty code also clears every detail field before
    // the browse.
    lineModel->setText(realtyCode);
    if (realtyCode.isEmpty()) {
        lineFCBH->clear();
        lineCust->clear();
        lineMoney->clear();
        lineModel->clear();
        lineLSHS->clear();
        lineDepoName->clear();
    }
    // click() runs pbViewClicked with pbView as sender, so the isModified check does not apply and
    // the list is always read again.
    pbView->click();
}

bool FrmDepositOut::save()
{
    Deposit::Refund refund;
    // The refund is built from the detail fields, so it concerns the deposit whose row was current
    // last.
    refund.takingNumber = lineLSHS->text();
    refund.cashier = curUser;
    refund.module = windowTitle();
    refund.type = modeName;
    refund.reference = lineFCBH->text();
    Deposit::RefundDone done;
    // No number may stay shown over a refund that did not save.
    labLSH->setText(noBusinessNumber);
    // done is captured by reference in both lambdas: what the guard writes through its pointer is
    // what the body receives.
    const BusinessResult r = saveBusiness(
        [&](TxContext &tx, const DrawnNumber &n) { return Deposit::refundGuard(tx, n, refund, &done); },
        [&](TxContext &tx, const DrawnNumber &n) { return Deposit::refundBody(tx, n, refund, done); });
    if (!r.ok)
        return false;
    // An earlier stored business returns success without updating the amount field or the status
    // line.
    if (r.earlierStored)
        return true;
    // What was paid out is the deposit's own amount.
    lineMoney->setText(centsToYuanText(done.amountCents, false));
    showStatusMessage(QStringLiteral("保存成功"), 2000);
    return true;
}

bool FrmDepositOut::loadByBusinessNo(QString &number)
{
    // When no refund is found for the number, the fields keep their previous contents and false is
    // returned.
    const Deposit::Stored s = Deposit::findRefund(QSqlDatabase::database(), number);
    if (!s.found)
        return false;
    lineDepoName->setText(s.itemName);
    lineMoney->setText(centsToYuanText(s.amountCents, false));
    lineFCBH->setText(s.reference);
    lineCust->setText(s.customer);
    lineLSHS->setText(Deposit::takingNumber(s.takingDate, s.takingSerial));
    // The caller's number is replaced through the reference by its site form, which also goes into
    // the header label.
    number = BusinessNumber::reprintToSiteNumber(number, lshDateFormat);
    labLSH->setText(noBusinessNumber + number + QStringLiteral("补"));
    return true;
}

void FrmDepositOut::print(bool)
{
    // Every value on the voucher comes from the detail fields, and the amount from shownCents.
    printDepositVoucher(this, depositRefundVoucher(lineLSHS->text(), lineCust->text(), lineFCBH->text(),
                                                   lineDepoName->text(), shownCents(), curUser));
}
