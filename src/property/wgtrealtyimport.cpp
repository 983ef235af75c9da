/*
 * Imports properties from a spreadsheet grid. pbModelClicked lays out a template header from the
 * realty and customer columns. setTypeDelegate offers realtype's 房产类型 values as a combo box and
 * keeps each type's 编码规则 in typeRules. checkDatas reads each row's texts, runs checkRows, drops
 * rows without a code and marks bad cells. pbSaveClicked checks the required titles, runs
 * checkDatas, refuses area or prepayment cells that hold another number than they show, then
 * saves. columns, lastTexts and lastChecks are shared state: save uses the texts and checks from
 * that same checkDatas run.
 */
#include "property/wgtrealtyimport.h"

#include "foundation/appstate.h"
#include "foundation/importgridmodel.h"
#include "foundation/msgbox.h"
#include "foundation/myitemdelegatecombobox.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTableView>

#include <algorithm>
#include <iterator>

using namespace RealtyImport;

WgtRealtyImport::WgtRealtyImport(QWidget *parent) : ClsImportDatas(parent)
{
    setObjectName(QStringLiteral("WgtRealtyImport"));
    dataName = QStringLiteral("房产信息");
    labHint->setText(QStringLiteral("  读取文件说明：1、读取第一个工作簿；2、要求表格第一行为标题栏，列可删除，但标题名不能随意改动；"
                                    "3、房产编号重要，房产类型、楼层、计费面积必填；4、起费日期可以空，空日期表示首次收取物业管理等费用时"
                                    "“起”日可以修改；5、右击表格可复制、粘贴。"));
    labHint->setEnabled(false);
    labHint->setWordWrap(true);
    // typeDelegate is still null here, so the template skips the delegate; setTypeDelegate sets it
    // once columns.type is known.
    pbModelClicked();
    setTypeDelegate();
}

QStringList WgtRealtyImport::rowTexts(int row) const
{
    // 楼层, 计费面积, 预存余额 and 起费日期 as the numbers and dates their cells show, not as
    // their looks.
    const int numbers[] = {columns.floor, columns.area, columns.prepay, columns.start};
    const int columnCount = gridModel->columnCount();
    QStringList list;
    list.reserve(columnCount);
    for (int c = 0; c < columnCount; ++c) {
        // A column that is missing has the index -1 and never matches a grid column.
        const bool number = std::find(std::begin(numbers), std::end(numbers), c) != std::end(numbers);
        list << (number ? gridModel->valueText(row, c) : gridModel->text(row, c));
    }
    return list;
}

void WgtRealtyImport::pbModelClicked()
{
    const QStringList list = templateTitles(tableColumns(QStringLiteral("realty")), tableColumns(QStringLiteral("customer")));
    // Rows and columns are cleared first, so the template replaces whatever grid was loaded.
    gridModel->setRowCount(0);
    gridModel->setColumnCount(0);
    gridModel->setHorizontalHeaderLabels(list);
    // Widths are set by title; a title the template lacks is skipped.
    const struct { const char *title; int width; } widths[] = {{"楼层", 40}, {"房产类型", 70}, {"计费面积", 70}, {"证件类型", 70}};
    for (const auto &w : widths) {
        const int c = list.indexOf(QString::fromUtf8(w.title));
        if (c >= 0)
            tableWgt->setColumnWidth(c, w.width);
    }
    tableWgt->horizontalHeader()->setStretchLastSection(true);
    gridModel->setRowCount(1);
    // Recomputed from the new titles, because the type delegate needs the type column.
    columns = Columns::find(list);
    if (typeDelegate && columns.type >= 0)
        tableWgt->setItemDelegateForColumn(columns.type, typeDelegate);
}

void WgtRealtyImport::setTypeDelegate()
{
    typeDelegate = new MyItemDelegateComboBox(this, false);
    // Rebuilt on each call. A failed query leaves the combo box and the rules empty.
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

bool WgtRealtyImport::checkDatas()
{
    // Taken from the grid's present titles, since a loaded file may have dropped or reordered
    // columns.
    columns = Columns::find(gridModel->titles());
    const int rowCount = gridModel->rowCount();
    QList<QStringList> texts;
    texts.reserve(rowCount);
    for (int row = 0; row < rowCount; ++row)
        texts << rowTexts(row);
    QList<RowCheck> checks = checkRows(texts, columns, typeRules, codeSeparator);
    // Rows without a code leave the grid, each run of them at once, before any cell is marked.
    for (int row = rowCount - 1; row >= 0; --row) {
        if (!checks.at(row).noCode)
            continue;
        int first = row;
        while (first > 0 && checks.at(first - 1).noCode)
            --first;
        gridModel->removeRows(first, row - first + 1);
        checks.erase(checks.begin() + first, checks.begin() + row + 1);
        texts.erase(texts.begin() + first, texts.begin() + row + 1);
        row = first;
    }
    // Marks are built after the removal, so their row numbers match the grid as it now is.
    QVector<ImportGridModel::Mark> marks;
    bool result = true;
    for (int row = 0; row < checks.size(); ++row) {
        for (const CellMark &m : checks.at(row).marks)
            marks.append({row, m.column, m.bad, m.reason});
        // Every row is still marked, even after the first row that fails.
        result = result && checks.at(row).ok;
    }
    gridModel->setMarks(marks);
    lastChecks = checks;
    lastTexts = texts;
    return result;
}

void WgtRealtyImport::pbSaveClicked()
{
    const QStringList list = gridModel->titles();
    // Missing titles stop the import before any cell is checked.
    const QString missing = Columns::find(list).missingRequired().join(QStringLiteral("、"));
    if (!missing.isEmpty()) {
        MsgBox::warning(this, QStringLiteral("错误"), QStringLiteral("表格缺少必需的标题：%1，导入中止!").arg(missing));
        return;
    }
    if (!checkDatas()) {
        // The first bad cell is named with its row, its text and what is wrong, and shown.
        QString text = QStringLiteral("数据检查发现错误，已经用红色标注，导入中止!");
        int row = -1, column = -1;
        // row stays -1 when no refusal can be named; then only the general message is shown.
        const QString named = firstNamedRefusal(lastTexts, lastChecks, columns, &row, &column);
        if (row >= 0) {
            text += QLatin1Char('\n') + named;
            showCell(row, column);
        }
        MsgBox::warning(this, QStringLiteral("错误"), text);
        return;
    }
    // An area or an opening prepayment whose cell shows another number than it holds is not
    // guessed at.
    for (int r = 0; r < gridModel->rowCount(); ++r) {
        for (int c : {columns.area, columns.prepay}) {
            if (c < 0)
                continue;
            const QString refusal =
                gridModel->notAsShown(r, c, [this, r, c] { return QStringLiteral("第%1行“%2”").arg(r + 1).arg(gridModel->title(c)); });
            if (refusal.isEmpty())
                continue;
            showCell(r, c);
            MsgBox::warning(this, QStringLiteral("错误"), refusal + QStringLiteral("导入中止!"));
            return;
        }
    }
    // The texts the check read, row for row (nothing changed the grid since).
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const SaveResult r = save(list, lastTexts, lastChecks, curUser, windowTitle(), workDate);
    QApplication::restoreOverrideCursor();
    if (!r.tx.ok) {
        // The failing row is shown at its code cell when the save names one.
        if (r.failedRow >= 0 && columns.code >= 0)
            showCell(r.failedRow, columns.code);
        MsgBox::critical(this, QStringLiteral("错误"), r.message);
        return;
    }
    MsgBox::information(this, QStringLiteral("信息"), QStringLiteral("批量导入保存成功!"));
    if (mainStatusBar)
        mainStatusBar->showMessage(QStringLiteral("批量导入保存成功"), 2000);
}
