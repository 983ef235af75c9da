/*
 * Builds the monthly notice of meter fees from the fees checked in a list, the chosen month, the
 * pattern box and an optional prepayment threshold. Pressing 查询 gathers these into a
 * PublicityQuery request and gets back a statement with its money columns. Both are handed to
 * ArrearsView, which loads the model and shows it in the table view. The printing button prints
 * that same table view, with a title built from the month. The threshold box and spin box come
 * from the ArrearsView helper: changing the value lets a user whose rank allows it save the value,
 * and toggling the box disables saving.
 */
#include "reports/wgtviewpublicity.h"

#include "foundation/appstate.h"
#include "foundation/frmlistcheck.h"
#include "foundation/msgbox.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mytabletools.h"
#include "printing/printseam.h"
#include "printing/tablereportprinter.h"
#include "reports/arrearsview.h"
#include "reports/publicityquery.h"
#include "reports/thresholdsetting.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>

// Always in the table-view form: the model is shown, printed and copied from the view.
WgtViewPublicity::WgtViewPublicity(bool, QWidget *parent)
    : FrmView(true, parent)
{
    queryModel = new MySqlQueryModel(this);
    queryModel->showZero = false;
    // The list reads its fees from the statement's text. It is created without a parent, and
    // inserting it into the layout below gives it one.
    frmFeeName = new FrmListCheck(nullptr, PublicityQuery::feeNames().sql, true, true);
    frmFeeName->setObjectName(QStringLiteral("frmFeeName"));
    frmFeeName->setToolTip(QStringLiteral("来源于费用类型中启用、常规、按表收费项目（不含附加）"));
    pbSum->setText(QStringLiteral("打  印(&P)"));

    const ArrearsView::Threshold threshold = ArrearsView::makeThreshold(this, QStringLiteral("预存提醒阀值"));
    gbx = threshold.box;
    sbx = threshold.spin;
    pbSaveSbx = threshold.save;


    dateEdit = new QDateEdit(this);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM"));
    // Five days back from the work date: on days 1 to 5 the edit shows the previous month, and
    // from day 6 on the current one.
    dateEdit->setDate(workDate.addDays(-5));
    auto *monthRow = new QHBoxLayout;
    monthRow->addWidget(new QLabel(QStringLiteral("请选择月份："), this));
    monthRow->addWidget(dateEdit);
    auto *note = new QLabel(QStringLiteral("注：若有附加费会自动包括"), this);
    note->setEnabled(false);

    // note, 30 px, month, fee list, stretch 3, then the pattern; the threshold above 查询.
    myLayPB->insertWidget(0, note);
    myLayPB->insertSpacing(1, 30);
    myLayPB->insertLayout(2, monthRow);
    myLayPB->insertWidget(3, frmFeeName);
    myLayPB->insertStretch(4, 3);
    const int viewAt = myLayPB->indexOf(pbView);
    myLayPB->insertWidget(viewAt, gbx);
    myLayPB->insertStretch(viewAt + 1, 2);

    tableTools = new MyTableTools(tableView, this, QStringLiteral("ViewPublicity"));
    tableTools->printFontAction = false;
    tableTools->initTools();

    connect(gbx, &QGroupBox::toggled, this, &WgtViewPublicity::gbxCheckChanged);
    connect(pbSaveSbx, &QPushButton::clicked, this, &WgtViewPublicity::pbSaveSbxClicked);
    connect(sbx, QOverload<int>::of(&QSpinBox::valueChanged), this, &WgtViewPublicity::sbxChanged);
}

WgtViewPublicity::~WgtViewPublicity() = default;

void WgtViewPublicity::pbViewClicked()
{
    PublicityQuery::Request request;
    request.fees = frmFeeName->checkedList();
    // With no fee checked, the user gets a message and no statement is built.
    if (request.fees.isEmpty()) {
        MsgBox::information(this, QStringLiteral("信息"), QStringLiteral("没有选择费用项目。"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (mainStatusBar)
        mainStatusBar->showMessage(QStringLiteral("正在统计……"), 0);
    // meterFeeMap and lineEdit are not declared in this class; the request takes them as they
    // stand at the click.
    request.meterFeeMap = meterFeeMap;
    request.month = dateEdit->date();
    request.pattern = lineEdit->text();
    // An unchecked box sends a threshold of 0 instead of the spin value.
    request.thresholdYuan = gbx->isChecked() ? sbx->value() : 0;
    const PublicityQuery::Result built = PublicityQuery::build(request);
    queryModel->moneyColumns = built.moneyColumns;
    // The same column list serves both sets, so every money column of the notice is read as cents.
    queryModel->centsColumns = built.moneyColumns;
    ArrearsView::showStatement(this, queryModel, tableView, built.statement);
}

void WgtViewPublicity::pbSumClicked()
{
    QPrinter printer(QPrinter::ScreenResolution);
    const QString name = PrintSeam::defaultPrinterName();
    // Without a default printer name, the QPrinter keeps its own choice.
    if (!name.isEmpty())
        printer.setPrinterName(name);
    // Margins are 18 mm left, 20 mm top, 15 mm right and 15 mm bottom.
    printer.setPageMargins(QMarginsF(18, 20, 15, 15), QPageLayout::Millimeter);
    TableReportPrinter report(tableView, true);
    report.title = PublicityQuery::printTitle(dateEdit->date(), windowTitle());
    report.setPageNumberStyle(3);
    // A failed print reports the printer's own error text.
    if (!report.printTable(&printer, nullptr))
        MsgBox::critical(this, QStringLiteral("错误"), report.errorText());
}

void WgtViewPublicity::pbSaveSbxClicked()
{
    ArrearsView::storeThreshold(this, sbx, pbSaveSbx);
}

void WgtViewPublicity::sbxChanged()
{
    // Saving becomes possible only after the value changes, and only if the user's rank allows
    // storing.
    pbSaveSbx->setEnabled(ThresholdSetting::mayStore(userRank));
}

void WgtViewPublicity::gbxCheckChanged(bool)
{
    // Toggling the box turns saving off until the value is changed again.
    pbSaveSbx->setEnabled(false);
}
