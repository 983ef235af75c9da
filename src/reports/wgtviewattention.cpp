/*
 * The arrears-reminder view: its fee list, end date and search text feed AttentionQuery::build(),
 * and ArrearsView::showStatement() shows the resulting statement in the table. The table is then
 * printed as it stands. The threshold box is shown, and counts, only when the checked fees make up
 * a single meter fee. On opening, the end date is set from a rule kept in the ini file, which the
 * date's context menu stores for the next opening.
 */
#include "reports/wgtviewattention.h"

#include "foundation/appstate.h"
#include "foundation/frmlistcheck.h"
#include "foundation/msgbox.h"
#include "foundation/mysqlquerymodel.h"
#include "foundation/mytabletools.h"
#include "printing/printseam.h"
#include "printing/tablereportprinter.h"
#include "reports/arrearsview.h"
#include "reports/attentionquery.h"
#include "reports/thresholdsetting.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableView>

namespace {
const char *const IniGroup = "WgtViewAttention";
}

// The rule is matched by prefix: Begin gives the month's first day, End its last (the 29th of a
// leap-year February), and anything else, such as Cur or no setting, gives the date itself.
QDate WgtViewAttention::autoDay(const QString &rule, const QDate &date)
{
    if (rule.startsWith(QLatin1String("Begin")))
        return QDate(date.year(), date.month(), 1);
    if (rule.startsWith(QLatin1String("End")))
        return QDate(date.year(), date.month(), date.daysInMonth());
    return date;
}

// Always in the table-view form: the model is shown, printed and copied from the view.
WgtViewAttention::WgtViewAttention(bool, QWidget *parent)
    : FrmView(true, parent)
{
    setObjectName(QStringLiteral("WgtViewAttention"));
    queryModel = new MySqlQueryModel(this);
    queryModel->showZero = false;

    frmFeeName = new FrmListCheck(nullptr, QStringLiteral(
        "SELECT `费用名称` FROM `feetype` WHERE `启用`='Y' AND `欠费提醒`='Y' ORDER BY `顺序`"), true, false);
    frmFeeName->setObjectName(QStringLiteral("frmFeeName"));
    pbSum->setText(QStringLiteral("打  印(&P)"));
    // Inserting at the front shifts earlier items: the fee list lands first here, but the date row
    // inserted at 0 later goes before it.
    myLayPB->insertWidget(0, frmFeeName);
    myLayPB->insertStretch(1, 3);

    const ArrearsView::Threshold threshold = ArrearsView::makeThreshold(this, QStringLiteral("扣后预存提醒阀值"));
    gbx = threshold.box;
    sbx = threshold.spin;
    pbSaveSbx = threshold.save;
    sbx->setToolTip(QStringLiteral("范围：%1 至 %2").arg(sbx->minimum()).arg(sbx->maximum()));
    const int viewAt = myLayPB->indexOf(pbView);
    myLayPB->insertWidget(viewAt, gbx);
    myLayPB->insertStretch(viewAt + 1, 2);


    auto *note = new QLabel(QStringLiteral("  说明：1、项目来源于费用类型中启用='Y'且欠费提醒='Y'的项目；\n"
                                           "  2、右击日期，可设置自动当天（缺省）/月初/月末。"), this);
    note->setWordWrap(true);
    note->setEnabled(false);
    myLayPB->insertWidget(1, note);
    myLayPB->insertStretch(2, 2);
    lineEdit->setMinimumWidth(130);

    // Sets the threshold box's visibility for the fees checked at the start, so gbx must already
    // exist here.
    slotFeesSelectedChanged();

    dateEdit = new QDateEdit(this);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateEdit->setCalendarPopup(true);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel(QStringLiteral("止日："), this));
    dateRow->addWidget(dateEdit);
    myLayPB->insertLayout(0, dateRow);
    myLayPB->insertSpacing(1, 10);

    // The action names are what slotRememberDay() stores and autoDay() matches by prefix, so they
    // must keep those prefixes.
    const struct { const char *text; const char *name; } rules[] = {
        {"缺省设置当天", "Cur"}, {"设置自动月初", "Begin"}, {"设置自动月末", "End"}};
    for (const auto &rule : rules) {
        auto *act = new QAction(QString::fromUtf8(rule.text), dateEdit);
        act->setObjectName(QLatin1String(rule.name));
        dateEdit->addAction(act);
        connect(act, &QAction::triggered, this, &WgtViewAttention::slotRememberDay);
    }
    dateEdit->setContextMenuPolicy(Qt::ActionsContextMenu);
    {
        // Read once: a rule stored later takes effect only when the view is opened again.
        QSettings ini(PrintSeam::iniFileName(), QSettings::IniFormat);
        ini.setIniCodec("gb2312");
        const QString rule = ini.value(QStringLiteral("%1/AutoDay").arg(QLatin1String(IniGroup)),
                                       QStringLiteral("Cur")).toString();
        dateEdit->setDate(autoDay(rule, workDate));
    }

    tableTools = new MyTableTools(tableView, this, QStringLiteral("ViewAttention"));
    tableTools->printFontAction = false;
    tableTools->initTools();

    connect(gbx, &QGroupBox::toggled, this, &WgtViewAttention::gbxCheckChanged);
    connect(pbSaveSbx, &QPushButton::clicked, this, &WgtViewAttention::pbSaveSbxClicked);
    connect(sbx, QOverload<int>::of(&QSpinBox::valueChanged), this, &WgtViewAttention::sbxChanged);
    connect(pbSum, &QPushButton::clicked, this, &WgtViewAttention::pbPrnClicked);
    connect(frmFeeName, &FrmListCheck::chbChange, this, &WgtViewAttention::slotFeesSelectedChanged);
}

WgtViewAttention::~WgtViewAttention() = default;

QStringList WgtViewAttention::checkedFees() const
{
    return frmFeeName->checkedList();
}

void WgtViewAttention::slotFeesSelectedChanged()
{
    gbx->setVisible(AttentionQuery::isSingleMeter(checkedFees(), meterFeeMap));
}

void WgtViewAttention::pbViewClicked()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (mainStatusBar)
        mainStatusBar->showMessage(QStringLiteral("正在统计……"), 0);
    AttentionQuery::Request request;
    request.fees = checkedFees();
    request.meterFeeMap = meterFeeMap;
    request.endDate = dateEdit->date();
    request.pattern = lineEdit->text();
    // A hidden or unchecked box sends 0; isVisibleTo() judges by the box's own state, so this
    // holds even before the window is shown.
    request.thresholdYuan = (gbx->isVisibleTo(this) && gbx->isChecked()) ? sbx->value() : 0;
    const AttentionQuery::Result built = AttentionQuery::build(request);
    queryModel->moneyColumns = built.moneyColumns;
    // The same columns are set as money and as cents columns, as in the summary windows.
    queryModel->centsColumns = built.moneyColumns;
    queryModel->centredColumns = built.centredColumns;
    ArrearsView::showStatement(this, queryModel, tableView, built.statement);
}

void WgtViewAttention::pbPrnClicked()
{
    // With nothing shown, nothing is printed and no message appears.
    if (queryModel->rowCount() < 1)
        return;
    QPrinter printer(QPrinter::ScreenResolution);
    const QString name = PrintSeam::defaultPrinterName();
    if (!name.isEmpty())
        printer.setPrinterName(name);
    printer.setPageMargins(QMarginsF(18, 25, 20, 18), QPageLayout::Millimeter);
    TableReportPrinter report(tableView, true);
    report.title = windowTitle();
    report.setPageNumberStyle(3);
    if (!report.printTable(&printer, nullptr))
        MsgBox::critical(this, QStringLiteral("错误"), report.errorText());
}

void WgtViewAttention::pbSaveSbxClicked()
{
    ArrearsView::storeThreshold(this, sbx, pbSaveSbx);
}

void WgtViewAttention::slotRememberDay()
{
    const QObject *s = sender();
    if (!s)
        return;
    // Uses the same file, group and codec as the constructor's read, so the rule round-trips; the
    // date now shown is left as it is.
    QSettings ini(PrintSeam::iniFileName(), QSettings::IniFormat);
    ini.setIniCodec("gb2312");
    ini.setValue(QStringLiteral("%1/AutoDay").arg(QLatin1String(IniGroup)), s->objectName());
    if (mainStatusBar)
        mainStatusBar->showMessage(QStringLiteral("设置已保存"), 2000);
}

void WgtViewAttention::sbxChanged()
{
    // Any change of value enables saving only for ranks that mayStore() allows.
    pbSaveSbx->setEnabled(ThresholdSetting::mayStore(userRank));
}

void WgtViewAttention::gbxCheckChanged(bool)
{
    // Turning the box on or off disables saving until the value is changed again.
    pbSaveSbx->setEnabled(false);
}
