/*
 * Imports meters through the shared import grid. The constructor sets the hint, lays out the empty
 * template and puts a meter-name combo on the meter column. Saving checks in order the column
 * count, then every reading and prepayment cell whose shown number differs from what it holds. It
 * then builds one Row per grid row and calls MeterImport::save inside a wait scope. Afterwards it
 * writes each row's check text and reports the outcome.
 */
#include "meters/wgtmetersimport.h"

#include "foundation/appstate.h"
#include "foundation/importgridmodel.h"
#include "foundation/msgbox.h"
#include "foundation/myitemdelegatecombobox.h"
#include "foundation/statusline.h"
#include "foundation/waitwindow.h"
#include "meters/meterimport.h"

#include <QLabel>
#include <QTableView>

using namespace MeterImport;

WgtMetersImport::WgtMetersImport(QWidget *parent)
    : ClsImportDatas(parent)
{
    labHint->setText(helpText());
    pbModelClicked();
    setMeterDelegate();
}

void WgtMetersImport::pbModelClicked()
{
    const QStringList titles = templateTitles();
    // Rows and columns go to zero first so pasted data and old columns are dropped; one empty row
    // is left for typing.
    gridModel->setRowCount(0);
    gridModel->setColumnCount(0);
    gridModel->setHorizontalHeaderLabels(titles);
    gridModel->setRowCount(1);
    // The position header carries its own tooltip, set after the labels so it is not replaced.
    gridModel->setHeaderData(ColPosition, Qt::Horizontal, positionToolTip(), Qt::ToolTipRole);
}

void WgtMetersImport::setMeterDelegate()
{
    meterDelegate = new MyItemDelegateComboBox(this, false);
    // The combo offers exactly the keys of meterFeeMap, the same map that save later receives.
    meterDelegate->items = meterFeeMap.keys();
    tableWgt->setItemDelegateForColumn(ColMeter, meterDelegate);
}

void WgtMetersImport::pbSaveClicked()
{
    // A sheet that lacks template columns is refused before anything is read or written.
    const QString problem = columnsProblem(gridModel->columnCount());
    if (!problem.isEmpty()) {
        MsgBox::critical(this, QStringLiteral("错误"), problem);
        return;
    }
    // An amount or a reading whose cell shows another number than it holds is not guessed at.
    bool notAsShown = false;
    // Every row is checked before refusing, so each bad row gets its message; within a row only
    // the first bad cell is reported, the reading before the prepayment.
    for (int r = 0; r < gridModel->rowCount(); ++r) {
        QString refusal;
        for (int c : {ColReading, ColPrepay}) {
            // The label is built only when a refusal is made and is one-based: grid row 2 is shown
            // as row 3.
            refusal = gridModel->notAsShown(r, c, [this, r, c] {
                return QStringLiteral("第%1行“%2”").arg(r + 1).arg(gridModel->title(c));
            });
            if (!refusal.isEmpty())
                break;
        }
        if (refusal.isEmpty())
            continue;
        notAsShown = true;
        gridModel->setText(r, ColCheck, refusal);
    }
    if (notAsShown) {
        MsgBox::critical(this, QStringLiteral("错误"), QStringLiteral("数据有错误，不能保存。请看数据检查列错误内容"));
        return;
    }
    QList<Row> rows;
    for (int r = 0; r < gridModel->rowCount(); ++r) {
        QStringList cells;
        // Only columns before ColCheck form the row, so the check column is never saved.
        for (int c = 0; c < ColCheck; ++c) {
            // a reading or prepayment as the number its cell shows, not as its looks
            const bool number = c == ColReading || c == ColPrepay;
            cells << (number ? gridModel->valueText(r, c) : gridModel->text(r, c));
        }
        rows << rowFromTexts(cells);
    }
    MeterImport::Result result;
    {
        // One operation for the waiting user, over before any message is shown.
        const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("保存导入"), this));
        result = save(QSqlDatabase::database(), rows, meterFeeMap, workDate, curUser, windowTitle());
    }
    QStringList checks;
    checks.reserve(rows.size());
    // value(r) gives an empty text for a row without a check, so every row's old check text is
    // replaced.
    for (int r = 0; r < rows.size(); ++r)
        checks << result.checks.value(r);
    gridModel->setColumnTexts(ColCheck, checks);
    if (result.ok) {
        MsgBox::information(this, QStringLiteral("信息"), QStringLiteral("批量导入保存成功!"));
        showStatusMessage(QStringLiteral("批量导入保存成功"), 2000);
        return;
    }
    QString text = QStringLiteral("数据有错误，不能保存。请看数据检查列错误内容");
    // When the outcome is unknown its message stands alone. Without row errors, a transaction
    // message is prefixed to say nothing was imported. Otherwise the general data-error text is
    // kept.
    if (result.tx.outcomeUnknown)
        text = result.tx.message;
    else if (!result.rowErrors && !result.tx.message.isEmpty())
        text = QStringLiteral("保存失败，没有导入任何数据：") + result.tx.message;
    MsgBox::critical(this, QStringLiteral("错误"), text);
}
