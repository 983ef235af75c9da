#include "property/wgtmanagefeerate.h"

#include "connection/dbsession.h"
#include "foundation/dbtools.h"
#include "foundation/myitemdelegatecombobox.h"
#include "foundation/myitemdelegatedoublespinbox.h"
#include "foundation/mysqltablemodel.h"
#include "connection/sqlerrorkind.h"
#include "connection/sqlerrortext.h"
#include "property/realtyfilters.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>

namespace {
const QString TypeColumn = QStringLiteral("房产类型");
const QString FeeColumn = QStringLiteral("费用名称");

QStringList firstColumn(const QString &sql, QSqlError *error = nullptr)
{
    QStringList values;
    QSqlQuery q(QSqlDatabase::database());
    if (q.exec(sql)) {
        while (q.next())
            values << q.value(0).toString();
    } else if (error) {
        *error = q.lastError();
    }
    return values;
}
} // namespace

WgtManageFeeRate::WgtManageFeeRate(QWidget *parent, bool buttonsRight, bool stretch)
    : MyEditDataTable(parent, buttonsRight, stretch)
{
    chbZero->setChecked(true);
    chbZero->hide();
    labFilterFiledname->hide();
    lineEditFilter->hide();

    typeFrame = new QFrame(this);
    typeFrame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto *radios = new QVBoxLayout(typeFrame);
    // A session lost since the last action is replaced first. Read highest 序号 first and each
    // put on top: the column reads in 序号 order.
    DbSession::ensureDefault();
    QSqlError typesError;
    for (const QString &type : firstColumn(QStringLiteral("SELECT `房产类型` FROM `realtype` ORDER BY `序号` DESC"), &typesError)) {
        auto *radio = new QRadioButton(type, typeFrame);
        radio->setObjectName(QStringLiteral("rio") + type);
        radios->insertWidget(0, radio);
        typeRadios.prepend(radio);
        connect(radio, SIGNAL(clicked()), this, SLOT(rioButtonClicked()));
    }
    barLayout->insertWidget(0, typeFrame);
    barLayout->insertSpacing(1, 20);

    labHint->setWordWrap(true);
    labHint->show();
    if (typeRadios.isEmpty()) {
        // Without a property type there is nothing to price: no table is bound. The types that
        // could not be read are not said to be missing.
        if (!QSqlDatabase::database().isOpen() || sqlErrorKind(typesError) == SqlErrorKind::ConnectionLost)
            labHint->setText(QStringLiteral("说明：") + notReadMessage());
        else if (typesError.isValid())
            labHint->setText(QStringLiteral("说明：房产类型没有读出：") + sqlErrorText(typesError));
        else
            labHint->setText(QStringLiteral("说明：尚未设置房产类型，无法管理收费标准。请先在“房产类型管理”中增加房产类型，再打开本窗口。"));
        for (QPushButton *b : {pbAppe, pbInse, pbDele})
            b->setEnabled(false);
        return;
    }
    labHint->setText(QStringLiteral("说明：按表计费类日期要准确一致。")
                     + columnNote(QStringLiteral("feerate"), QStringLiteral("要求楼层")));

    typeRadios.first()->click();
    if (!model)
        return;
    const int fee = model->fieldIndex(FeeColumn);
    if (fee >= 0)
        tableView->setColumnWidth(fee, 180);

    // Rates declared with three decimals edit with three; a rate of 0 stays 0 (费率 may not
    // be NULL).
    for (const ColumnSchema &c : qAsConst(tableColumns)) {
        if (c.name != QStringLiteral("费率") && c.name != QStringLiteral("附加费率"))
            continue;
        if (!c.type.endsWith(QLatin1String(",3)")))
            continue;
        if (!rateDelegate) {
            rateDelegate = new MyItemDelegateDoubleSpinBox(this);
            rateDelegate->decimals = 3;
            rateDelegate->minimum = 0;
            rateDelegate->maximum = 9999999.999;
            rateDelegate->allowZero = true;
            rateDelegate->storeAsText = false;
        }
        tableView->setItemDelegateForColumn(model->fieldIndex(c.name), rateDelegate);
    }

    feeNameDelegate = new MyItemDelegateComboBox(this, false);
    feeNameDelegate->items = firstColumn(QStringLiteral("SELECT `费用名称` FROM `feetype` WHERE `启用` = 'Y'"));
    if (fee >= 0)
        tableView->setItemDelegateForColumn(fee, feeNameDelegate);

    connect(this, SIGNAL(mySignalNewRow(int)), this, SLOT(mySlotlNewRow(int)));
}

WgtManageFeeRate::~WgtManageFeeRate() = default;

void WgtManageFeeRate::rioButtonClicked()
{
    auto *radio = qobject_cast<QRadioButton *>(sender());
    if (radio)
        showType(radio);
}

void WgtManageFeeRate::showType(QRadioButton *radio)
{
    if (model && !confirmPendingEdits()) {
        // The user keeps the edits: they stay with the type they belong to.
        if (currentRadio)
            currentRadio->setChecked(true);
        return;
    }
    currentRadio = radio;
    baseFilter = RealtyFilters::feeRateTypeFilter(radio->text());
    if (model) {
        slotFilterChanged();
        return;
    }
    setTable(QStringLiteral("feerate"), -1, 0);
    if (!model)
        return;
    model->readOnlyColumns << TypeColumn;
    model->shadedColumns << TypeColumn;
}

void WgtManageFeeRate::mySlotlNewRow(int row)
{
    if (!model || !currentRadio)
        return;
    // The type column is read-only in the grid; the new row's type is written past that lock.
    model->readOnlyColumns.removeAll(TypeColumn);
    model->setData(model->index(row, model->fieldIndex(TypeColumn)), currentRadio->text(), Qt::EditRole);
    model->readOnlyColumns << TypeColumn;
    model->setData(model->index(row, model->fieldIndex(QStringLiteral("费率"))), QStringLiteral("0.001"), Qt::EditRole);
}
