/*
 * Company management on MyInputWgt's browse, add, edit and delete modes. The list copies the
 * company combo box, and each entry keeps its company database name in UserRole. Selecting an
 * entry fills the code edit (derived from that database name) and the name edit. saveData runs the
 * CompanyAdmin call for the mode. On success it updates the list entry and the combo item with the
 * combo's signals blocked, then emits signalCompChanged and tells the user. The edits are
 * registered with the base as add-only (code) and input (name) widgets, and the list as a browse
 * widget.
 */
#include "admin/wgtmanagecompany.h"

#include "admin/adminnames.h"
#include "admin/companyadmin.h"
#include "foundation/appstate.h"
#include "foundation/msgbox.h"
#include "foundation/sitenames.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QVBoxLayout>

WgtManageCompany::WgtManageCompany(QComboBox *companyCombo, QWidget *parent, bool buttonsBelow)
    : MyInputWgt(parent, buttonsBelow), companyCombo(companyCombo)
{
    // setupUi must come first: addCompanyItem needs listWgt to exist.
    setupUi();
    if (companyCombo) {
        for (int i = 0; i < companyCombo->count(); ++i)
            addCompanyItem(companyCombo->itemText(i), companyCombo->itemData(i, Qt::UserRole).toString());
    }
    inputWidgets << lineName;
    addOnlyWidgets << lineCode;
    browseWidgets << listWgt;
    noCurrentMessage = QStringLiteral("公司编码不能空。请先选择现有公司，然后再行操作。");
    setMode(ModeBrowse);
    connect(listWgt, &QListWidget::currentRowChanged, this, &WgtManageCompany::listWgtSelected);
}

void WgtManageCompany::setupUi()
{
    listWgt = new QListWidget(inputFrame);
    listWgt->setObjectName(QStringLiteral("listWgt"));

    auto *frame = new QFrame(inputFrame);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto *form = new QFormLayout(frame);
    lineCode = new QLineEdit(frame);
    // The code edit's length limit comes from CompanyAdmin, the same module that checks the code
    // on save.
    lineCode->setMaxLength(CompanyAdmin::maxCodeLength);
    lineCode->setToolTip(QStringLiteral("建议用3-6字母表示，必要时用数字补充"));
    lineName = new QLineEdit(frame);
    lineName->setObjectName(QStringLiteral("lineName"));
    lineName->setMinimumWidth(250);
    form->addRow(QStringLiteral("公司编码："), lineCode);
    form->addRow(QStringLiteral("公司简称："), lineName);

    auto *note = new QLabel(QStringLiteral("  说明：1、创建数据库环境，建立缺省连接用户。2、公司简码一般5位以内，建议使用字母，"
                                           "尾部可附以数字。3、删除时慎重，旗下所有小区将一并删除，建议先备份数据。"),
                            inputFrame);
    note->setWordWrap(true);
    note->setEnabled(false);

    auto *right = new QVBoxLayout;
    right->addWidget(frame);
    right->addWidget(note);
    right->addStretch(1);
    auto *layout = new QHBoxLayout(inputFrame);
    layout->addWidget(listWgt, 4);
    layout->addLayout(right, 5);
}

void WgtManageCompany::addCompanyItem(const QString &displayName, const QString &database)
{
    auto *item = new QListWidgetItem(displayName, listWgt);
    // The database name in UserRole is the key used to find the matching combo item and to derive
    // the code.
    item->setData(Qt::UserRole, database);
}

void WgtManageCompany::listWgtSelected(int)
{
    QListWidgetItem *item = listWgt->currentItem();
    // With no current entry (empty list, or the row just deleted) both edits are cleared.
    if (!item) {
        lineCode->clear();
        lineName->clear();
        return;
    }
    // The code is not stored separately; SiteNames derives it from the entry's database name.
    lineCode->setText(SiteNames::companyCodeOf(item->data(Qt::UserRole).toString()));
    lineName->setText(item->text());
}

void WgtManageCompany::cancelInput()
{
    // Abandoned input does not stay on show: the edits show the selected company again.
    listWgtSelected(listWgt->currentRow());
}

bool WgtManageCompany::checkAdd()
{
    // An add starts from empty edits and is never refused here.
    lineCode->clear();
    lineName->clear();
    return true;
}

void WgtManageCompany::checkCurrent()
{
    // There is a current company only when an entry is selected and its code could be derived.
    hasCurrent = !lineCode->text().isEmpty() && listWgt->currentItem();
}

void WgtManageCompany::showName(QListWidgetItem *item, const QString &name)
{
    item->setText(name);
    if (!companyCombo)
        return;
    // blockSignals returns the previous state, and restoring it keeps any block set by a caller;
    // while blocked, the rename sends no combo signals to the shell.
    const bool blocked = companyCombo->blockSignals(true);
    // Matching uses the database name, exactly and case-sensitively, because display names are
    // what changes here.
    const int index = companyCombo->findData(item->data(Qt::UserRole), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        companyCombo->setItemText(index, name);
    companyCombo->blockSignals(blocked);
}

void WgtManageCompany::changed(const QString &done)
{
    // The signal is emitted before the modal message box, so listeners update while the user reads
    // it.
    emit signalCompChanged();
    MsgBox::information(this, QStringLiteral("信息"), done);
}

bool WgtManageCompany::saveData()
{
    const QString title = QStringLiteral("错误");
    const QString name = lineName->text().trimmed();

    if (mode == ModeAdd) {
        // The code is normalized before checking; an empty problem string means it is acceptable.
        const QString code = SiteNames::normalizeCode(lineCode->text());
        const QString problem = CompanyAdmin::checkCode(code);
        if (!problem.isEmpty()) {
            MsgBox::warning(this, title, QStringLiteral("操作失败：") + problem);
            lineCode->setFocus();
            return false;
        }
        const QString database = SiteNames::companyDbFor(code);
        QString error;
        // A non-empty error means the database's existence could not be determined, so nothing is
        // created.
        const bool exists = AdminNames::databaseExists(database, &error);
        if (!error.isEmpty()) {
            MsgBox::warning(this, title, QStringLiteral("操作失败：") + error);
            return false;
        }
        // A new database is created outright. An existing one is recreated only if the user
        // answers Yes, and the default answer No keeps it.
        CompanyAdmin::Existing existing = CompanyAdmin::Existing::Recreate;
        if (exists) {
            const auto answer = MsgBox::question(this, QStringLiteral("对话"),
                                                 QStringLiteral("数据库“") + database + QStringLiteral("”已经存在，是否删除重建？"),
                                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            existing = answer == QMessageBox::Yes ? CompanyAdmin::Existing::Recreate : CompanyAdmin::Existing::Keep;
        }
        const CompanyAdmin::Result r = CompanyAdmin::createCompany(database, name, existing, curUser);
        if (!r.ok) {
            // For an unknown outcome, or when r.stands is set, the error is shown as given,
            // without the "操作失败" prefix.
            MsgBox::warning(this, title, r.outcomeUnknown || r.stands ? r.error : QStringLiteral("操作失败：") + r.error);
            return false;
        }
        // A company that was listed already (its database kept) gets no second entry.
        QListWidgetItem *item = nullptr;
        for (int i = 0; i < listWgt->count() && !item; ++i)
            if (listWgt->item(i)->data(Qt::UserRole).toString() == database)
                item = listWgt->item(i);
        if (item)
            item->setText(name);
        else
            addCompanyItem(name, database);
        if (companyCombo) {
            const bool blocked = companyCombo->blockSignals(true);
            int index = companyCombo->findData(database, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0) {
                companyCombo->setItemText(index, name);
            } else {
                // A new company goes to the top of the combo box and becomes current, with signals
                // blocked; the shell learns of it through signalCompChanged instead.
                companyCombo->insertItem(0, name, database);
                index = 0;
            }
            companyCombo->setCurrentIndex(index);
            companyCombo->blockSignals(blocked);
        }
        // The edits show the normalized code and the trimmed name that were saved.
        lineCode->setText(code);
        lineName->setText(name);
        changed(QStringLiteral("物业公司“%1”保存成功！").arg(name));
        return true;
    }

    QListWidgetItem *item = listWgt->currentItem();
    if (!item)
        return false;
    const QString database = item->data(Qt::UserRole).toString();

    if (mode == ModeEdit) {
        // The name the list shows is passed as the old name, which lets renameCompany report a
        // stored name that differs from it.
        const CompanyAdmin::Result r = CompanyAdmin::renameCompany(database, item->text(), name, curUser);
        // Renamed at another desk since this screen read it: the list and the combo box show the
        // stored name now, and the name typed stays for the user to decide.
        if (!r.ok && !r.storedName.isEmpty())
            showName(item, r.storedName);
        if (!r.ok) {
            MsgBox::warning(this, title, r.outcomeUnknown ? r.error : QStringLiteral("操作失败：") + r.error);
            return false;
        }
        // Success: the list entry and the combo item take the new name.
        showName(item, name);
        lineName->setText(name);
        changed(QStringLiteral("物业公司名称已改为“%1”，保存成功！").arg(name));
        return true;
    }

    if (mode == ModeDelete) {
        const CompanyAdmin::Result r = CompanyAdmin::deleteCompany(database);
        if (!r.ok) {
            MsgBox::warning(this, title, r.outcomeUnknown ? r.error : QStringLiteral("操作失败：") + r.error);
            return false;
        }
        if (companyCombo) {
            const bool blocked = companyCombo->blockSignals(true);
            const int index = companyCombo->findData(database, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0)
                companyCombo->removeItem(index);
            companyCombo->blockSignals(blocked);
        }
        // takeItem removes the entry and delete frees it; listWgtSelected then shows whatever row
        // is current now, or clears the edits.
        delete listWgt->takeItem(listWgt->row(item));
        listWgtSelected(listWgt->currentRow());
        changed(QStringLiteral("物业公司已删除。"));
        return true;
    }
    // Any other mode has nothing to save.
    return true;
}
