#include "reports/wgtviewpublicity.h"

#include "foundation/appstate.h"
#include "foundation/frmlistcheck.h"
#include "foundation/msgbox.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mytabletools.h"
#include "printing/printseam.h"
#include "printing/tablereportprinter.h"
#include "reports/accountviewsql.h"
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
    frmFeeName = new FrmListCheck(nullptr, PublicityQuery::feeNames().sql, true, true);
    frmFeeName->setObjectName(QStringLiteral("frmFeeName"));
    frmFeeName->setToolTip(QStringLiteral("来源于费用类型中启用、常规、按表收费项目（不含附加）"));
    pbSum->setText(QStringLiteral("打  印(&P)"));

    gbx = new QGroupBox(QStringLiteral("预存提醒阀值"), this);
    gbx->setObjectName(QStringLiteral("gbx"));
    gbx->setCheckable(true);
    gbx->setChecked(true);
    sbx = new QSpinBox(gbx);
    sbx->setRange(ThresholdSetting::Minimum, ThresholdSetting::Maximum);
    sbx->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pbSaveSbx = new QPushButton(QStringLiteral("记忆"), gbx);
    pbSaveSbx->setObjectName(QStringLiteral("pbSaveSbx"));
    pbSaveSbx->setEnabled(false);
    auto *gbxLayout = new QHBoxLayout(gbx);
    gbxLayout->addWidget(sbx);
    gbxLayout->addWidget(pbSaveSbx);

    QString error;
    bool ok = false;
    sbx->setValue(ThresholdSetting::read(&ok, &error));
    if (!ok)
        MsgBox::critical(this, QStringLiteral("错误"), error);

    dateEdit = new QDateEdit(this);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM"));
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
    if (request.fees.isEmpty()) {
        MsgBox::information(this, QStringLiteral("信息"), QStringLiteral("没有选择费用项目。"));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (mainStatusBar)
        mainStatusBar->showMessage(QStringLiteral("正在统计……"), 0);
    request.meterFeeMap = meterFeeMap;
    request.month = dateEdit->date();
    request.pattern = lineEdit->text();
    request.thresholdYuan = gbx->isChecked() ? sbx->value() : 0;
    const PublicityQuery::Result built = PublicityQuery::build(request);
    queryModel->moneyColumns = built.moneyColumns;
    queryModel->centsColumns = built.moneyColumns;
    QString error;
    const bool ok = AccountViewSql::setModelQuery(queryModel, built.statement, &error);
    tableView->setModel(queryModel);
    tableView->show();
    tableView->scrollToTop();
    QApplication::restoreOverrideCursor();
    if (ok) {
        if (mainStatusBar)
            mainStatusBar->showMessage(QStringLiteral("统计Ok"), 2000);
    } else {
        if (mainStatusBar)
            mainStatusBar->clearMessage();
        MsgBox::critical(this, QStringLiteral("错误"), error);
    }
}

void WgtViewPublicity::pbSumClicked()
{
    QPrinter printer(QPrinter::ScreenResolution);
    const QString name = PrintSeam::defaultPrinterName();
    if (!name.isEmpty())
        printer.setPrinterName(name);
    printer.setPageMargins(QMarginsF(18, 20, 15, 15), QPageLayout::Millimeter);
    TableReportPrinter report(tableView, true);
    report.title = PublicityQuery::printTitle(dateEdit->date(), windowTitle());
    report.setPageNumberStyle(3);
    if (!report.printTable(&printer, nullptr))
        MsgBox::critical(this, QStringLiteral("错误"), report.errorText());
}

void WgtViewPublicity::pbSaveSbxClicked()
{
    if (!ThresholdSetting::mayStore(userRank)) {
        MsgBox::warning(this, QStringLiteral("提示"), QStringLiteral("浏览查询用户不能修改阀值。"));
        return;
    }
    QString error;
    if (ThresholdSetting::store(sbx->value(), &error))
        pbSaveSbx->setEnabled(false);
    else
        MsgBox::critical(this, QStringLiteral("错误"), error);
}

void WgtViewPublicity::sbxChanged()
{
    pbSaveSbx->setEnabled(ThresholdSetting::mayStore(userRank));
}

void WgtViewPublicity::gbxCheckChanged(bool)
{
    pbSaveSbx->setEnabled(false);
}
