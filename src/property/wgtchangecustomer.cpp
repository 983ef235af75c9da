/*
 * Lets the user replace the customer row of a registered property. Finishing an edit of the code
 * field looks the property up, shows its address, type and area, loads its customer into the form
 * and records the customer state read at that moment. saveData then hands the form's assignments,
 * that recorded state, the user and the window title to CustomerChange::save. currentCode links
 * the two steps: only a successful look-up sets it, and saveData does nothing while it is empty.
 */
#include "property/wgtchangecustomer.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/msgbox.h"
#include "foundation/myedittablebyformview.h"
#include "foundation/statusline.h"
#include "property/customerchange.h"
#include "property/realtycode.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStatusBar>
#include <QVBoxLayout>

WgtChangeCustomer::WgtChangeCustomer(QWidget *parent, bool buttonsBelow) : MyInputWgt(parent, buttonsBelow)
{
    setObjectName(QStringLiteral("WgtChangeCustomer"));
    noCurrentMessage = QStringLiteral("房产编号不存在，不能修改！");

    cbxCertType = new QComboBox(this);
    cbxCertType->setObjectName(QStringLiteral("cbx证件类型"));
    // Editable, with typed entries added at the bottom; the list offers the distinct non-empty
    // certificate types already stored, and stays empty when the query fails.
    cbxCertType->setEditable(true);
    cbxCertType->setInsertPolicy(QComboBox::InsertAtBottom);
    cbxCertType->setToolTip(QStringLiteral("可选择，可输入。输入后一定要回车才有效"));
    QSqlQuery q;
    if (q.exec(QStringLiteral("SELECT DISTINCT `证件类型` FROM customer WHERE `证件类型`<>''"))) {
        while (q.next())
            cbxCertType->addItem(q.value(0).toString());
    }

    customerForm = new MyEditTableByFormView(this, QStringLiteral("customer"));
    customerForm->setObjectName(QStringLiteral("customerForm"));
    customerForm->setFrameStyle(QFrame::Panel | QFrame::Raised);
    customerForm->skipPrimaryKey = true;
    // Inserted before buildForm so the form built for the 证件类型 column can use the combo above.
    customerForm->customWidgets.insert(QStringLiteral("证件类型"), cbxCertType);
    customerForm->buildForm();
    customerForm->setMinimumWidth(210);
    auto *inputLayout = new QHBoxLayout(inputFrame);
    inputLayout->addWidget(customerForm);

    frameRealInfo = new QFrame(this);
    frameRealInfo->setObjectName(QStringLiteral("frameRealInfo"));
    frameRealInfo->setFrameStyle(QFrame::Box | QFrame::Raised);
    auto *info = new QFormLayout(frameRealInfo);
    lineRealCode = new QLineEdit(frameRealInfo);
    lineRealCode->setObjectName(QStringLiteral("lineRealCode"));
    labRealAddress = new QLabel(frameRealInfo);
    labRealAddress->setObjectName(QStringLiteral("labRealAddress"));
    labRealAddress->setMinimumWidth(140);
    labRealType = new QLabel(frameRealInfo);
    labRealType->setObjectName(QStringLiteral("labRealType"));
    labRealArea = new QLabel(frameRealInfo);
    labRealArea->setObjectName(QStringLiteral("labRealArea"));
    info->addRow(QStringLiteral("房产编号："), lineRealCode);
    info->addRow(QStringLiteral("详细坐落："), labRealAddress);
    info->addRow(QStringLiteral("房产类型："), labRealType);
    info->addRow(QStringLiteral("面积："), labRealArea);
    // The property frame goes first in the side layout when the base created one, else in the main
    // layout.
    if (sideLayout)
        sideLayout->insertWidget(0, frameRealInfo);
    else
        mainLayout->insertWidget(0, frameRealInfo);

    // Only the shown property's customer is changed here, so adding and deleting are hidden.
    labHint->hide();
    pbAdd->hide();
    pbDele->hide();

    keyWidgets << lineRealCode;
    inputWidgets << customerForm;

    lineRealCode->setPlaceholderText(RealtyCode::codePrompt());
    lineRealCode->setFocus();

    setMode(ModeBrowse);
    connect(lineRealCode, &QLineEdit::editingFinished, this, &WgtChangeCustomer::lineRealtyEditFinished);
}

// The name logged with a save: the widget's own title, else its parent's, else empty when it has
// neither title nor parent.
QString WgtChangeCustomer::moduleTitle() const
{
    if (!windowTitle().isEmpty())
        return windowTitle();
    return parentWidget() ? parentWidget()->windowTitle() : QString();
}

void WgtChangeCustomer::lineRealtyEditFinished()
{
    // editingFinished also fires on focus loss and Return without a change; together with the
    // reset at the end, the same text is looked up only once after each edit.
    if (!lineRealCode->isModified())
        return;
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    // The one rule of the code fields: a prompt typed or pasted around the code goes; what is
    // no code (empty, the prompt typed into) is told as such and not looked up.
    const RealtyCode::TypedCode typed = RealtyCode::readTypedCode(lineRealCode->text());
    // A code with a fault is never looked up; the default Property counts as not found, so the
    // fault message is shown below.
    const CustomerChange::Property p = typed.fault == RealtyCode::CodeFault::None
                                           ? CustomerChange::lookup(typed.code, codeSeparator)
                                           : CustomerChange::Property();
    if (p.found) {
        currentCode = p.code;
        labRealAddress->setText(p.address);
        labRealType->setText(p.type);
        labRealArea->setText(p.area.toString());
        // Without a customer row the form is emptied: Save then creates this property's row,
        // never one made of the previous property's data.
        // What the save checks is still stored: the customer as read now.
        loadedCustomer = CustomerChange::customerState(p.code);
        if (!customerForm->loadRecord(QStringLiteral("`房产编号`=?"), {p.code})) {
            customerForm->myClearLineEdit();
            // The certificate combo is emptied as well: no index selected and no typed text.
            cbxCertType->setCurrentIndex(-1);
            cbxCertType->setEditText(QString());
        }
        hasCurrent = true;
    } else {
        // Only the lab-named labels are cleared; the form keeps what it showed, but with
        // currentCode empty saveData refuses to save it.
        currentCode.clear();
        for (QLabel *label : frameRealInfo->findChildren<QLabel *>()) {
            if (label->objectName().startsWith(QLatin1String("lab")))
                label->clear();
        }
        hasCurrent = false;
        QApplication::beep();
        // An unregistered well-formed code and a malformed code get different messages, each shown
        // for five seconds.
        showStatusMessage(typed.fault == RealtyCode::CodeFault::None
                              ? QStringLiteral("此房产编号不存在！")
                              : RealtyCode::codeFaultMessage(typed, QStringLiteral("，请改正！")),
                          5000);
    }
    lineRealCode->setModified(false);
}

bool WgtChangeCustomer::saveData()
{
    // No property found since the last look-up: nothing is saved.
    if (currentCode.isEmpty())
        return false;
    const TxResult r = CustomerChange::save(currentCode, customerForm->fieldAssignments(), loadedCustomer, curUser,
                                            moduleTitle());
    if (!r.ok) {
        MsgBox::critical(this, QStringLiteral("错误"), r.message);
        return false;
    }
    loadedCustomer = CustomerChange::customerState(currentCode);   // a second save goes on from this one
    if (mainStatusBar)
        mainStatusBar->showMessage(QStringLiteral("修改保存成功"), 2000);
    return true;
}
