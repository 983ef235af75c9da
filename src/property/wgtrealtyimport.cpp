#include "property/wgtrealtyimport.h"

#include "foundation/appstate.h"
#include "foundation/checkeditem.h"
#include "foundation/msgbox.h"
#include "foundation/myitemdelegatecombobox.h"
#include "foundation/spreadsheetreader.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableWidget>

#include <algorithm>
#include <iterator>

using namespace RealtyImport;

WgtRealtyImport::WgtRealtyImport(QWidget *parent) : ClsImportDatas(parent)
{
    setObjectName(QStringLiteral("WgtRealtyImport"));
    labHint->setText(QStringLiteral("  读取文件说明：1、读取第一个工作簿；2、要求表格第一行为标题栏，列可删除，但标题名不能随意改动；"
                                    "3、房产编号重要，房产类型、楼层、计费面积必填；4、起费日期可以空，空日期表示首次收取物业管理等费用时"
                                    "“起”日可以修改；5、右击表格可复制、粘贴。"));
    labHint->setEnabled(false);
    labHint->setWordWrap(true);
    pbModelClicked();
    setTypeDelegate();
}

QStringList WgtRealtyImport::titles() const
{
    QStringList list;
    for (int c = 0; c < tableWgt->columnCount(); ++c) {
        QTableWidgetItem *item = tableWgt->horizontalHeaderItem(c);
        list << (item ? item->text() : QString());
    }
    return list;
}

QStringList WgtRealtyImport::rowTexts(int row) const
{
    // 楼层, 计费面积, 预存余额 and 起费日期 as the numbers and dates their cells show, not as
    // their looks.
    const int numbers[] = {columns.floor, columns.area, columns.prepay, columns.start};
    const int columnCount = tableWgt->columnCount();
    QStringList list;
    list.reserve(columnCount);
    for (int c = 0; c < columnCount; ++c) {
        QTableWidgetItem *item = tableWgt->item(row, c);
        const bool number = std::find(std::begin(numbers), std::end(numbers), c) != std::end(numbers);
        list << (number ? SpreadsheetReader::valueText(item) : item ? item->text() : QString());
    }
    return list;
}

void WgtRealtyImport::pbModelClicked()
{
    const QStringList list = templateTitles(tableColumns(QStringLiteral("realty")), tableColumns(QStringLiteral("customer")));
    tableWgt->clear();
    tableWgt->setColumnCount(list.size());
    tableWgt->setHorizontalHeaderLabels(list);
    const struct { const char *title; int width; } widths[] = {{"楼层", 40}, {"房产类型", 70}, {"计费面积", 70}, {"证件类型", 70}};
    for (const auto &w : widths) {
        const int c = list.indexOf(QString::fromUtf8(w.title));
        if (c >= 0)
            tableWgt->setColumnWidth(c, w.width);
    }
    tableWgt->horizontalHeader()->setStretchLastSection(true);
    tableWgt->setRowCount(1);
    for (int c = 0; c < list.size(); ++c)
        tableWgt->setItem(0, c, new QTableWidgetItem());
    columns = Columns::find(list);
    if (typeDelegate && columns.type >= 0)
        tableWgt->setItemDelegateForColumn(columns.type, typeDelegate);
}

void WgtRealtyImport::setTypeDelegate()
{
    typeDelegate = new MyItemDelegateComboBox(this, false);
    typeRules.clear();
    QSqlQuery q;
    if (q.exec(QStringLiteral("SELECT `房产类型`, `编码规则` FROM realtype ORDER BY `序号`"))) {
        while (q.next()) {
            typeDelegate->items << q.value(0).toString();
            typeRules.insert(q.value(0).toString(), q.value(1).toString());
        }
    }
    if (columns.type >= 0)
        tableWgt->setItemDelegateForColumn(columns.type, typeDelegate);
}

void WgtRealtyImport::markCell(int row, int column, bool bad, const QString &reason)
{
    QTableWidgetItem *item = tableWgt->item(row, column);
    if (!item) {
        item = new CheckedItem();
        tableWgt->setItem(row, column, item);
    }
    // One brush of each colour for every cell, made into a value once: a brush or a value made
    // per cell costs, on a sheet of thousands of rows, more than the rest of the marking.
    static const QVariant badBrush = QBrush(Qt::red), goodBrush = QBrush(Qt::white);
    // A cell read from a workbook takes the mark beside its data (the grid is told once, by
    // checkDatas()); any other as data of its own.
    if (item->type() == CheckedItem::Type) {
        static_cast<CheckedItem *>(item)->setMark(bad ? badBrush : goodBrush, bad ? reason : QString());
        return;
    }
    item->setData(Qt::BackgroundRole, bad ? badBrush : goodBrush);
    // A good cell loses the reason it may show from an earlier check; one that shows none is left
    // as it is (each change of an item is an allocation and a signal).
    if (bad || !item->toolTip().isEmpty())
        item->setToolTip(bad ? reason : QString());
}

bool WgtRealtyImport::checkDatas()
{
    columns = Columns::find(titles());
    const int rowCount = tableWgt->rowCount();
    QList<QStringList> texts;
    texts.reserve(rowCount);
    for (int row = 0; row < rowCount; ++row)
        texts << rowTexts(row);
    QList<RowCheck> checks = checkRows(texts, columns, typeRules, codeSeparator);
    // Rows without a code leave the grid before any cell is coloured. QTableWidget finds a
    // changed item by its place, and removing a row leaves the items below it at places that
    // no longer match: colouring them would search the whole grid for every cell. They are
    // put back in their places once.
    int firstRemoved = -1;
    for (int row = rowCount - 1; row >= 0; --row) {
        if (checks.at(row).noCode) {
            tableWgt->removeRow(row);
            checks.removeAt(row);
            texts.removeAt(row);
            firstRemoved = row;
        }
    }
    if (firstRemoved >= 0) {
        for (int row = firstRemoved; row < tableWgt->rowCount(); ++row)
            for (int c = 0; c < tableWgt->columnCount(); ++c)
                if (QTableWidgetItem *item = tableWgt->takeItem(row, c))
                    tableWgt->setItem(row, c, item);
    }
    // The grid is told of the marks once, when all are made (told cell by cell, they cost more
    // than the marking).
    QAbstractItemModel *model = tableWgt->model();
    const bool wasQuiet = model->blockSignals(true);
    bool result = true;
    for (int row = 0; row < checks.size(); ++row) {
        for (const CellMark &m : checks.at(row).marks)
            markCell(row, m.column, m.bad, m.reason);
        result = result && checks.at(row).ok;
    }
    model->blockSignals(wasQuiet);
    if (!wasQuiet && !checks.isEmpty() && tableWgt->columnCount() > 0)
        emit model->dataChanged(model->index(0, 0), model->index(checks.size() - 1, tableWgt->columnCount() - 1));
    lastChecks = checks;
    lastTexts = texts;
    return result;
}

void WgtRealtyImport::pbSaveClicked()
{
    const QStringList list = titles();
    const QString missing = Columns::find(list).missingRequired().join(QStringLiteral("、"));
    if (!missing.isEmpty()) {
        MsgBox::warning(this, QStringLiteral("错误"), QStringLiteral("表格缺少必需的标题：%1，导入中止!").arg(missing));
        return;
    }
    if (!checkDatas()) {
        // A refused amount is named with its row and text, and shown: on a long sheet its red
        // cell is not easily found.
        QString text = QStringLiteral("数据检查发现错误，已经用红色标注，导入中止!");
        int row = -1;
        const QString amount = firstPrepayRefusal(lastTexts, lastChecks, columns, &row);
        if (row >= 0) {
            text += QLatin1Char('\n') + amount;
            tableWgt->setCurrentCell(row, columns.prepay);
            tableWgt->setFocus();
        }
        MsgBox::warning(this, QStringLiteral("错误"), text);
        return;
    }
    // An opening prepayment whose cell shows another number than it holds is not guessed at.
    for (int r = 0; columns.prepay >= 0 && r < tableWgt->rowCount(); ++r) {
        const QString refusal = SpreadsheetReader::notAsShown(
            tableWgt->item(r, columns.prepay), [r] { return QStringLiteral("第%1行“预存余额”").arg(r + 1); });
        if (refusal.isEmpty())
            continue;
        tableWgt->setCurrentCell(r, columns.prepay);
        tableWgt->setFocus();
        MsgBox::warning(this, QStringLiteral("错误"), refusal + QStringLiteral("导入中止!"));
        return;
    }
    // The texts the check read, row for row (nothing changed the grid since).
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SaveResult r = save(list, lastTexts, lastChecks, curUser, windowTitle(), workDate);
    QApplication::restoreOverrideCursor();
    if (!r.tx.ok) {
        if (r.failedRow >= 0 && columns.code >= 0) {
            tableWgt->setCurrentCell(r.failedRow, columns.code);
            tableWgt->setFocus();
        }
        MsgBox::critical(this, QStringLiteral("错误"), r.message);
        return;
    }
    MsgBox::information(this, QStringLiteral("信息"), QStringLiteral("批量导入保存成功!"));
    if (mainStatusBar)
        mainStatusBar->showMessage(QStringLiteral("批量导入保存成功"), 2000);
}
