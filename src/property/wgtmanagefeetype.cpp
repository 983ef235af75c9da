#include "property/wgtmanagefeetype.h"

#include "connection/dbsession.h"
#include "foundation/edittablemodel.h"
#include "foundation/msgbox.h"
#include "foundation/myitemdelegatereadonly.h"
#include "foundation/sitesettings.h"
#include "property/feetyperules.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QTableView>

using namespace FeeTypeRules;

namespace {
// 错误 in a critical box; a warning as an information box (the delete guard) or a warning box.
void showRefusal(QWidget *parent, const Refusal &refusal, bool asInformation)
{
    if (refusal.title == QStringLiteral("错误"))
        MsgBox::critical(parent, refusal.title, refusal.text, QMessageBox::Ok);
    else if (asInformation)
        MsgBox::information(parent, refusal.title, refusal.text, QMessageBox::Ok);
    else
        MsgBox::warning(parent, refusal.title, refusal.text, QMessageBox::Ok);
}
} // namespace

WgtManageFeeType::WgtManageFeeType(QWidget *parent) : MyEditDataTable(parent, false, true)
{
    chbZero->hide();
    setTable(QStringLiteral("feetype"), -1, 0);
    labHint->setWordWrap(true);
    labHint->setText(QStringLiteral(
        "  说明：1、仪表名称、附加费名、收取方式，适用于按“仪表”计费方式。仪表名称不能重复；2、费用性质：按月经常收取的费用为常规费用，"
        "如物业管理、电费等。临时收费如果单位为“月/年”，也会显示起/止日期；3、缺省数量：常规（按户、面积）下一般为12，"
        "临时或代收时结合单价设置，按表时无意义；4、费用名称约定以“[调整]”结尾，打印和统计时被并入主费，"
        "以解决交替费率（如50、100交替收取）问题，要求排序在正费后一行且正费需要启用。"));
    labHint->show();
    labFilterFiledname->hide();
    lineEditFilter->hide();

    if (model) {
        // The delete guard of 删除 runs again inside the saving transaction: what another desk
        // gave a fee type since (a meter, a charge, a prepayment) is never deleted with it.
        static_cast<EditTableModel *>(model)->saveGuard = [this](TxContext &tx) {
            return checkDeleteInTransaction(tx, removedFees());
        };
        // An empty 收取方式 means "neither at the desk nor from the prepayment", NULL "at the
        // desk": the empty text is kept as it is.
        static_cast<EditTableModel *>(model)->emptyAsNull.remove(CollectionColumn);
        const int order = column(QStringLiteral("顺序"));
        if (order >= 0) {
            model->setSort(order, Qt::AscendingOrder);
            model->select();
        }
        const int enabled = column(QStringLiteral("启用"));
        if (enabled >= 0)
            tableView->setColumnWidth(enabled, 40);
        for (int c = 5; c < model->columnCount(); ++c)
            tableView->setColumnWidth(c, 65);
        const int name = column(NameColumn);
        if (name >= 0)
            tableView->setColumnWidth(name, 180);

        // Cells that do not apply to a row's charging method get no editor.
        const int method = column(MethodColumn);
        auto lockingDelegate = [this, method](const QString &columnName) {
            auto *d = new MyItemDelegateReadonly(this);
            QList<QVariant> values;
            for (const QString &m : methodsLocking(columnName))
                values << m;
            d->lockValues.insert(method, values);
            return d;
        };
        if (method >= 0) {
            quantityDelegate = lockingDelegate(QuantityColumn);
            meterDelegate = lockingDelegate(MeterColumn);
            if (column(QuantityColumn) >= 0)
                tableView->setItemDelegateForColumn(column(QuantityColumn), quantityDelegate);
            for (const QString &c : {MeterColumn, SurchargeColumn})
                if (column(c) >= 0)
                    tableView->setItemDelegateForColumn(column(c), meterDelegate);
        }
    }
    connect(this, SIGNAL(mySignalNewRow(int)), this, SLOT(slotInsertNewRow(int)));
    // What was saved is what the windows of this desk use from now on (a registration still open
    // writes a meter's opening prepayment under the fee's name as saved).
    connect(this, &MyEditDataTable::mySiganlSavedOK, this, [](bool ok) {
        if (ok)
            SiteSelection::reloadMeterFeeMap();
    });
}

WgtManageFeeType::~WgtManageFeeType() = default;

int WgtManageFeeType::column(const QString &name) const
{
    return model ? model->fieldIndex(name) : -1;
}

QString WgtManageFeeType::shown(int row, const QString &columnName) const
{
    const int c = column(columnName);
    if (c < 0)
        return QString();
    return model->data(model->index(row, c), Qt::DisplayRole).toString();
}

bool WgtManageFeeType::rowChanged(int row) const
{
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->isDirty(model->index(row, c)))
            return true;
    return false;
}

QList<FeeNames> WgtManageFeeType::removedFees() const
{
    QList<FeeNames> fees;
    auto *m = static_cast<EditTableModel *>(model);
    for (int r = 0; m && r < m->rowCount(); ++r) {
        if (!m->isRemovedRow(r))
            continue;
        FeeNames names;
        names.shownName = shown(r, NameColumn);
        names.storedName = m->storedKey(r).value(NameColumn).toString();
        names.shownMeter = shown(r, MeterColumn);
        fees << names;
    }
    return fees;
}

void WgtManageFeeType::slotInsertNewRow(int row)
{
    const int method = column(MethodColumn);
    if (method >= 0)
        model->setData(model->index(row, method), QString(QLatin1String("")), Qt::EditRole);
}

void WgtManageFeeType::slotDataChanged(QModelIndex topLeft, QModelIndex)
{
    if (applyingRule || !model || !topLeft.isValid())
        return;
    const QString columnName = model->headerData(topLeft.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    const int row = topLeft.row();
    if (columnName == MethodColumn) {
        // The follow-up edits are pending edits like the user's own; they do not run the rule.
        applyingRule = true;
        for (const auto &cleared : clearedByMethod(topLeft.data(Qt::DisplayRole).toString())) {
            const int c = column(cleared.first);
            if (c < 0)
                continue;
            const QVariant value = cleared.second.isValid() ? cleared.second : QVariant(QVariant::String);
            model->setData(model->index(row, c), value, Qt::EditRole);
        }
        applyingRule = false;
        return;
    }
    const QString warning = editWarning(columnName, shown(row, MethodColumn));
    if (!warning.isEmpty())
        MsgBox::warning(this, QStringLiteral("警告"), warning, QMessageBox::Ok);
}

bool WgtManageFeeType::checkSave()
{
    if (!model)
        return false;
    auto *m = static_cast<EditTableModel *>(model);
    QList<ShownRow> rows;
    for (int r = 0; r < model->rowCount(); ++r)
        rows << ShownRow{shown(r, MethodColumn), shown(r, MeterColumn)};
    Refusal refusal = checkMeterNames(rows);
    if (!refusal.refused) {
        // A renamed fee must not leave its charges and prepayments behind.
        for (int r = 0; r < model->rowCount() && !refusal.refused; ++r) {
            if (m->isInsertedRow(r) || m->isRemovedRow(r))
                continue;
            const QString stored = m->storedKey(r).value(NameColumn).toString();
            const QString now = shown(r, NameColumn);
            if (!stored.isEmpty() && stored != now)
                refusal = checkRename(model->database(), stored, now, r + 1);
        }
    }
    if (!refusal.refused) {
        // A meter fee whose 收取方式 sends it nowhere is saved, with a word on why it will not
        // reach the charging desk.
        QList<SavedRow> saved;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (m->isRemovedRow(r) || !(m->isInsertedRow(r) || rowChanged(r)))
                continue;
            const int collection = column(CollectionColumn);
            saved << SavedRow{shown(r, NameColumn), shown(r, MethodColumn), shown(r, QStringLiteral("启用")),
                              collection >= 0 ? model->index(r, collection).data(Qt::EditRole) : QVariant(),
                              shown(r, QStringLiteral("费用性质")), shown(r, MeterColumn)};
        }
        // ... and one that the screens using it pass over, with where it will not appear.
        QStringList warnings{uncollectedMeterFeesWarning(saved), unlistedFeesWarning(saved)};
        warnings.removeAll(QString());
        if (!warnings.isEmpty())
            MsgBox::warning(this, QStringLiteral("提醒"), warnings.join(QStringLiteral("\n\n")), QMessageBox::Ok);
        return true;
    }
    if (refusal.row >= 0)
        tableView->selectRow(refusal.row);
    showRefusal(this, refusal, false);
    return false;
}

void WgtManageFeeType::pbDeleClicked()
{
    if (!model)
        return;
    DbSession::ensureDefault();   // a session lost since the last action is replaced first
    auto *m = static_cast<EditTableModel *>(model);
    QList<int> rows;
    if (tableView->selectionModel())
        for (const QModelIndex &i : tableView->selectionModel()->selectedRows(0))
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    const QSqlDatabase db = model->database();
    for (int r : qAsConst(rows)) {
        // A row not saved yet removes nothing stored.
        if (m->isInsertedRow(r))
            continue;
        FeeNames names;
        names.shownName = shown(r, NameColumn);
        names.storedName = m->storedKey(r).value(NameColumn).toString();
        names.shownMeter = shown(r, MeterColumn);
        names.storedMeter = storedMeterName(db, names.storedName);
        const Refusal refusal = checkDelete(db, names);
        if (refusal.refused) {
            showRefusal(this, refusal, true);
            return;
        }
    }
    MyEditDataTable::pbDeleClicked();
}
