#include "property/wgtturnonebankcharge.h"

#include "foundation/mysqltablemodel.h"
#include "property/realtyfilters.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

WgtTurnOneBankCharge::WgtTurnOneBankCharge(QWidget *parent, bool buttonsRight)
    : MyEditDataTable(parent, buttonsRight, true)
{
    auto *prompt = new QLabel(QStringLiteral("请选择："), this);
    radBankOff = new QRadioButton(QStringLiteral("关"), this);
    radBankOff->setObjectName(QStringLiteral("radBankOff"));
    radBankOn = new QRadioButton(QStringLiteral("开"), this);
    radBankOn->setObjectName(QStringLiteral("radBankOn"));
    radBankAll = new QRadioButton(QStringLiteral("所有"), this);
    radBankAll->setObjectName(QStringLiteral("radBankAll"));
    barLayout->insertWidget(0, prompt);
    barLayout->insertWidget(1, radBankOff);
    barLayout->insertWidget(2, radBankOn);
    barLayout->insertWidget(3, radBankAll);
    barLayout->insertSpacing(4, 20);
    // After the filter label and field (now at 5 and 6) comes the gap before the buttons.
    barLayout->insertSpacing(7, 35);

    chbZero->hide();
    pbAppe->hide();
    pbInse->hide();
    pbDele->hide();
    labFilterFiledname->setText(RealtyFilters::CodeColumn);
    labFilterFiledname->show();
    lineEditFilter->setFixedWidth(100);
    lineEditFilter->show();
    labHint->setText(QStringLiteral(" 说明：选择确定业主后，点击“银行代收”列，进行“开、关”操作。"));
    labHint->show();

    for (QRadioButton *r : {radBankOff, radBankOn, radBankAll})
        connect(r, SIGNAL(clicked()), this, SLOT(choiceClicked()));
    // Typing loads the table too when no choice was made yet; later changes of the text go
    // through the base, which asks about pending edits first.
    connect(lineEditFilter, SIGNAL(textChanged(QString)), this, SLOT(firstTyped()));
}

WgtTurnOneBankCharge::~WgtTurnOneBankCharge() = default;

void WgtTurnOneBankCharge::choiceClicked()
{
    auto *radio = qobject_cast<QRadioButton *>(sender());
    if (model && !confirmPendingEdits()) {
        // The pending edits stay, and so do the rows they were made in.
        if (shownChoice) {
            shownChoice->setChecked(true);
        } else if (radio) {
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        }
        return;
    }
    shownChoice = radio;
    slotFilterChanged();
}

void WgtTurnOneBankCharge::firstTyped()
{
    if (!model)
        slotFilterChanged();
}

void WgtTurnOneBankCharge::slotFilterChanged()
{
    if (!model) {
        // setTable() creates the model and calls this slot again, which then filters.
        setTable(QStringLiteral("realty"), -1, 0);
        if (!model)
            return;
        const int page = model->fieldIndex(QStringLiteral("打印分页"));
        if (page >= 0)
            tableView->hideColumn(page);
        const QStringList fixed = {QStringLiteral("房产编号"), QStringLiteral("房产类型"), QStringLiteral("楼层"),
                                   QStringLiteral("计费面积"), QStringLiteral("起费日期"), QStringLiteral("登记员工"),
                                   QStringLiteral("登记日期")};
        model->readOnlyColumns << fixed;
        model->shadedColumns << fixed;
        return;
    }
    using RealtyFilters::BankChoice;
    BankChoice choice = BankChoice::None;
    if (radBankOn->isChecked())
        choice = BankChoice::On;
    else if (radBankOff->isChecked())
        choice = BankChoice::Off;
    else if (radBankAll->isChecked())
        choice = BankChoice::All;
    selectWithFilter(RealtyFilters::bankChargeFilter(choice, lineEditFilter->text()));
}
