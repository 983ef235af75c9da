#include "charging/frmdepositcharge.h"

#include "charging/businessnumber.h"
#include "charging/depositbusiness.h"
#include "charging/depositvoucher.h"
#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "connection/threadedmysql.h"
#include "foundation/money.h"
#include "foundation/msgbox.h"
#include "foundation/statusline.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// The widths of the columns the fields are saved into.
constexpr int itemWidth = 20;
constexpr int referenceWidth = 20;
constexpr int customerWidth = 10;
constexpr int phoneWidth = 20;
constexpr int remarkWidth = 100;

QLineEdit *lineEdit(const QString &name, int maxLength)
{
    auto *e = new QLineEdit;
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

FrmDepositCharge::FrmDepositCharge(const QString &modeName, QPrinter *printer, QWidget *parent)
    : ClsMoneyFrm(modeName, printer, parent)
{
    setupUi();
    QString error;
    for (const Deposit::Item &item : Deposit::itemList(QSqlDatabase::database(), &error))
        cbxItemName->addItem(item.name, centsToYuanText(item.amountCents, false));
    connect(chkBox, &QCheckBox::stateChanged, this, &FrmDepositCharge::chkBoxChanged);
    connect(lineFCBH, &QLineEdit::editingFinished, this, &FrmDepositCharge::lineFCBHEditFinished);
    connect(cbxItemName, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FrmDepositCharge::cbxItemNamecurrentIndexChanged);
    connect(sbxMoney, QOverload<int>::of(&QSpinBox::valueChanged), this, &FrmDepositCharge::sbxMoneyChanged);
    if (cbxItemName->count() == 0)
        chkBox->setChecked(true);
    else
        cbxItemNamecurrentIndexChanged(0);
}

void FrmDepositCharge::setupUi()
{
    cbxItemName = new QComboBox;
    cbxItemName->setObjectName(QStringLiteral("cbx项目名称"));
    cbxItemName->setEditable(false);
    cbxItemName->setFocusPolicy(Qt::ClickFocus);
    cbxItemName->setToolTip(QStringLiteral("来源于手工增加的项目"));
    chkBox = new QCheckBox(QStringLiteral("编辑增加"));
    chkBox->setFocusPolicy(Qt::ClickFocus);
    chkBox->setToolTip(QStringLiteral("允许增加编辑项目名称，具有记忆功能。注意回车！"));
    sbxMoney = new QSpinBox;
    sbxMoney->setObjectName(QStringLiteral("sbxMoney"));
    sbxMoney->setRange(1, Deposit::maxYuan);
    sbxMoney->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lineFCBH = lineEdit(QStringLiteral("lineFCBH"), referenceWidth);
    lineFCBH->setToolTip(QStringLiteral("一般为房产编号，但不限于房产编号，可以输入其它有编号"));
    lineCust = lineEdit(QStringLiteral("lineCust"), customerWidth);
    lineTel = lineEdit(QStringLiteral("lineTel"), phoneWidth);
    lineBZ = lineEdit(QStringLiteral("lineBZ"), remarkWidth);
    lineSQR = lineEdit(QStringLiteral("lineSQR"), 5);
    lineSQR->setEnabled(false);
    lineSQR->setAlignment(Qt::AlignCenter);

    auto *inner = new QFrame;
    inner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont f = inner->font();
    f.setPointSize(11);
    inner->setFont(f);
    auto *form = new QFormLayout(inner);
    form->addRow(new QLabel);
    auto *itemRow = new QHBoxLayout;
    itemRow->addWidget(cbxItemName, 1);
    itemRow->addWidget(chkBox, 0);
    form->addRow(QStringLiteral("项目名称："), itemRow);
    form->addRow(QStringLiteral("押金金额："), sbxMoney);
    form->addRow(QStringLiteral("房产编号："), lineFCBH);
    form->addRow(QStringLiteral("客户姓名："), lineCust);
    form->addRow(QStringLiteral("客户电话："), lineTel);
    form->addRow(QStringLiteral("备注："), lineBZ);
    form->addRow(QStringLiteral("收取人："), lineSQR);
    form->addRow(new QLabel);
    form->addRow(new QLabel);

    auto *column = new QVBoxLayout;
    column->addStretch();
    column->addStretch();
    column->addWidget(labLSH, 0, Qt::AlignHCenter);
    column->addWidget(inner);
    column->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->addStretch();
    layout->addWidget(labHeader, 0, Qt::AlignCenter);
    layout->addStretch();
    layout->addLayout(column, 2);
    layout->addStretch();
    // The owner label is not part of this frame.
    labRealInfo->setParent(this);
    labRealInfo->hide();
}

void FrmDepositCharge::chkBoxChanged(int n)
{
    cbxItemName->setEditable(n != 0);
    if (n != 0 && cbxItemName->lineEdit())
        cbxItemName->lineEdit()->setMaxLength(itemWidth);
}

void FrmDepositCharge::lineFCBHEditFinished()
{
    if (!lineFCBH->isModified())
        return;
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    const int lostBefore = ThreadedMysql::lostStatements();
    QString error;
    const Deposit::Customer c = Deposit::lookupCustomer(QSqlDatabase::database(), lineFCBH->text(), &error);
    lineFCBH->setModified(false);
    if (c.found) {
        lineCust->setText(c.name);
        lineTel->setText(c.phone);
        return;
    }
    lineCust->clear();
    lineTel->clear();
    // A look-up that met a lost session (or 停止等待) found nothing either way: whoever asked says
    // so (the centre's 办理, the next action's renewal), not that the code does not exist.
    if (ThreadedMysql::lostStatements() != lostBefore)
        return;
    if (error.isEmpty())
        MsgBox::warning(nullptr, QStringLiteral("提醒"), QStringLiteral("请注意，该房产编号不存在！"));
    else
        MsgBox::warning(nullptr, QStringLiteral("错误"), QStringLiteral("没能查找该房产编号的客户：") + error);
}

void FrmDepositCharge::cbxItemNamecurrentIndexChanged(int index)
{
    const QVariant data = cbxItemName->itemData(index);
    // Whole yuan, truncated; an entry without an amount gives the field's minimum.
    const qint64 cents = data.isValid() ? yuanTextToCents(data.toString()) : 0;
    sbxMoney->setValue(int(qBound<qint64>(0, cents / 100, Deposit::maxYuan)));
}

void FrmDepositCharge::sbxMoneyChanged()
{
    sumMoney = qint64(sbxMoney->value()) * 100;
    emit signalSumFee(sumMoney);
}

void FrmDepositCharge::load(QString realtyCode, QString)
{
    labLSH->setText(noBusinessNumber);
    lineFCBH->setText(realtyCode);
    if (!realtyCode.isEmpty()) {
        lineFCBH->setModified(true);
        lineFCBHEditFinished();
    } else {
        lineCust->clear();
        lineTel->clear();
    }
    lineBZ->clear();
    lineSQR->setText(curUser);
    sbxMoneyChanged();
}

bool FrmDepositCharge::save()
{
    const QString item = cbxItemName->currentText();
    if (item.isEmpty()) {
        MsgBox::warning(this, QStringLiteral("提示"), QStringLiteral("  项目名称为空！"));
        cbxItemName->setFocus();
        return false;
    }
    if (Deposit::savedReference(lineFCBH->text()).isEmpty()) {
        MsgBox::warning(this, QStringLiteral("提示"), QStringLiteral("  房产编号空！"));
        lineFCBH->setFocus();
        return false;
    }
    if (lineCust->text().isEmpty()) {
        MsgBox::warning(this, QStringLiteral("提示"), QStringLiteral("  客户姓名空！"));
        lineCust->setFocus();
        return false;
    }
    Deposit::Taking t;
    t.itemName = item;
    t.amountCents = qint64(sbxMoney->value()) * 100;
    t.amountText = sbxMoney->text();
    t.reference = lineFCBH->text();
    t.customer = lineCust->text();
    t.phone = lineTel->text();
    t.remark = lineBZ->text();
    t.cashier = curUser;
    t.module = windowTitle();
    t.type = modeName;
    // No number may stay shown over the values of a business that did not save.
    labLSH->setText(noBusinessNumber);
    const BusinessResult r = saveStatements({Deposit::takingGuard(t)},
                                            [&t](const DrawnNumber &n) { return Deposit::takingStatements(n, t); });
    if (!r.ok)
        return false;
    if (r.earlierStored)
        return true;
    showStatusMessage(QStringLiteral("保存成功"), 2000);
    return true;
}

bool FrmDepositCharge::loadByBusinessNo(QString &number)
{
    const Deposit::Stored s = Deposit::findTaking(QSqlDatabase::database(), number);
    if (!s.found)
        return false;
    if (cbxItemName->currentText() != s.itemName) {
        int index = cbxItemName->findText(s.itemName, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0) {   // an item first used after this frame read its list
            cbxItemName->addItem(s.itemName);
            index = cbxItemName->count() - 1;
        }
        cbxItemName->setCurrentIndex(index);
    }
    sbxMoney->setValue(int(qBound<qint64>(1, s.amountCents / 100, Deposit::maxYuan)));
    lineFCBH->setText(s.reference);
    lineFCBH->setModified(false);
    lineCust->setText(s.customer);
    lineTel->setText(s.phone);
    lineBZ->setText(s.remark);
    lineSQR->setText(s.cashier);
    number = BusinessNumber::reprintToSiteNumber(number, lshDateFormat);
    labLSH->setText(noBusinessNumber + number);
    return true;
}

void FrmDepositCharge::print(bool reprint)
{
    printDepositVoucher(this, depositReceiptVoucher(reprint, lineCust->text(), lineFCBH->text(),
                                                    cbxItemName->currentText(),
                                                    qint64(sbxMoney->value()) * 100, lineSQR->text(), sitePhone));
}
