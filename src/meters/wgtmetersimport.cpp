#include "meters/wgtmetersimport.h"

#include "foundation/appstate.h"
#include "foundation/msgbox.h"
#include "foundation/myitemdelegatecombobox.h"
#include "foundation/spreadsheetreader.h"
#include "foundation/statusline.h"
#include "foundation/waitwindow.h"
#include "meters/meterimport.h"

#include <QLabel>
#include <QTableWidget>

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
    tableWgt->clear();
    tableWgt->setColumnCount(titles.size());
    tableWgt->setHorizontalHeaderLabels(titles);
    tableWgt->setRowCount(1);
    for (int c = 0; c < titles.size(); ++c)
        tableWgt->setItem(0, c, new QTableWidgetItem);
    if (QTableWidgetItem *header = tableWgt->horizontalHeaderItem(ColPosition))
        header->setToolTip(positionToolTip());
}

void WgtMetersImport::setMeterDelegate()
{
    meterDelegate = new MyItemDelegateComboBox(this, false);
    meterDelegate->items = meterFeeMap.keys();
    tableWgt->setItemDelegateForColumn(ColMeter, meterDelegate);
}

void WgtMetersImport::pbSaveClicked()
{
    // A sheet that lacks template columns is refused before anything is read or written.
    const QString problem = columnsProblem(tableWgt->columnCount());
    if (!problem.isEmpty()) {
        MsgBox::critical(this, QStringLiteral("错误"), problem);
        return;
    }
    // An amount or a reading whose cell shows another number than it holds is not guessed at.
    bool notAsShown = false;
    for (int r = 0; r < tableWgt->rowCount(); ++r) {
        QString refusal;
        for (int c : {ColReading, ColPrepay}) {
            refusal = SpreadsheetReader::notAsShown(tableWgt->item(r, c), [this, r, c] {
                const QTableWidgetItem *header = tableWgt->horizontalHeaderItem(c);
                return QStringLiteral("第%1行“%2”").arg(r + 1).arg(header ? header->text() : QString());
            });
            if (!refusal.isEmpty())
                break;
        }
        if (refusal.isEmpty())
            continue;
        notAsShown = true;
        QTableWidgetItem *check = tableWgt->item(r, ColCheck);
        if (!check) {
            check = new QTableWidgetItem;
            tableWgt->setItem(r, ColCheck, check);
        }
        check->setText(refusal);
    }
    if (notAsShown) {
        MsgBox::critical(this, QStringLiteral("错误"), QStringLiteral("数据有错误，不能保存。请看数据检查列错误内容"));
        return;
    }
    QList<Row> rows;
    for (int r = 0; r < tableWgt->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < ColCheck; ++c) {
            const QTableWidgetItem *item = tableWgt->item(r, c);
            // a reading or prepayment as the number its cell shows, not as its looks
            const bool number = c == ColReading || c == ColPrepay;
            cells << (number ? SpreadsheetReader::valueText(item) : item ? item->text() : QString());
        }
        rows << rowFromTexts(cells);
    }
    MeterImport::Result result;
    {
        // One operation for the waiting user, over before any message is shown.
        const DbWait::Scope waiting(WaitWindow::operationName(QStringLiteral("保存导入"), this));
        result = save(QSqlDatabase::database(), rows, meterFeeMap, workDate, curUser, windowTitle());
    }
    for (int r = 0; r < rows.size(); ++r) {
        QTableWidgetItem *item = tableWgt->item(r, ColCheck);
        if (!item) {
            item = new QTableWidgetItem;
            tableWgt->setItem(r, ColCheck, item);
        }
        item->setText(result.checks.value(r));
    }
    if (result.ok) {
        MsgBox::information(this, QStringLiteral("信息"), QStringLiteral("批量导入保存成功!"));
        showStatusMessage(QStringLiteral("批量导入保存成功"), 2000);
        return;
    }
    QString text = QStringLiteral("数据有错误，不能保存。请看数据检查列错误内容");
    if (result.tx.outcomeUnknown)
        text = result.tx.message;
    else if (!result.rowErrors && !result.tx.message.isEmpty())
        text = QStringLiteral("保存失败，没有导入任何数据：") + result.tx.message;
    MsgBox::critical(this, QStringLiteral("错误"), text);
}
