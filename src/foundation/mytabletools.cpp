/*
 * Adds per-view settings and a context menu to a QTableView or QTableWidget. The font, print font,
 * default row height and the column widths and row heights are read from one ini group and written
 * back when the user changes them. The constructors only style the view; initTools() does the rest
 * and reads the option flags then (saveColumnWidths, buildMenu, allowPaste …), so they have to be
 * set before it is called. Widths and heights are kept as comma-separated lists in which a hidden
 * section keeps its last known size. Copying works on both kinds of view; pasting and removing
 * rows only on a QTableWidget.
 */
#include "foundation/mytabletools.h"

#include "foundation/displayformat.h"
#include "foundation/inisettings.h"
#include "foundation/msgbox.h"
#include "foundation/mytools.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>

namespace {
// Gives header sections, and QLabel widgets placed inside a header, the same light background used
// for read-only cells.
const char kHeaderStyle[] =
    "QHeaderView QLabel {border-top-width:1px; border-top-style: solid; border-top-color: white;"
    "border-bottom-width:1px; border-bottom-style: solid; border-bottom-color: gray;background: #e3edf9;}"
    "QHeaderView::section {background-color: #e3edf9;}";

// Fewer than two parts counts as nothing saved, so an empty text or a single value gives an empty
// list; a part that is not a number becomes 0, so "80,,x,120" gives 80, 0, 0, 120.
QList<int> readSizes(const QString &text)
{
    QList<int> sizes;
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return sizes;
    for (const QString &p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok, 10);
        sizes << (ok ? v : 0);
    }
    return sizes;
}

// Writes what readSizes() reads back, e.g. 80, 0, 120 as "80,0,120".
QString joinSizes(const QList<int> &sizes)
{
    QStringList parts;
    for (int s : sizes)
        parts << QString::number(s);
    return parts.join(QLatin1Char(','));
}
} // namespace

// The ini file is the application's default; an empty group turns off loading and saving of
// settings in initTools().
MyTableTools::MyTableTools(QTableView *view, QObject *parent, QString iniGroup)
    : QObject(parent), tableView(view), iniFileName(IniSettings::defaultFileName()),
      myIniGroup(std::move(iniGroup))
{
    prepareView();
}

// isTableWidget is what allows the static casts to QTableWidget in copy, paste and row removal.
MyTableTools::MyTableTools(QTableWidget *view, QObject *parent, QString iniGroup)
    : QObject(parent), tableView(view), iniFileName(IniSettings::defaultFileName()),
      myIniGroup(std::move(iniGroup)), isTableWidget(true)
{
    prepareView();
}

void MyTableTools::prepareView()
{
    tableView->setAlternatingRowColors(true);
    tableView->setStyleSheet(QString::fromUtf8(kHeaderStyle));
}

void MyTableTools::initTools()
{
    // Without a group nothing is loaded and no header is watched, so changes are not saved.
    if (!myIniGroup.isEmpty()) {
        loadSettings();
        if (saveColumnWidths) {
            QHeaderView *h = tableView->horizontalHeader();
            // Runs before the saving slot (connection order) so that it can tell a hide from a
            // resize.
            connect(h, &QHeaderView::sectionResized, this,
                    [this](int, int, int newSize) { m_columnHiding = newSize == 0; });
            // Both this slot and the lambda fire on every resize, including the width-0 resize of
            // a column being hidden; the slot reads and clears the flag.
            connect(h, &QHeaderView::sectionResized, this, &MyTableTools::slotSaveColumnsWidth);
            // Saved widths are applied whenever the column count changes, e.g. when a model is set
            // or columns are added, since the columns do not exist before.
            connect(h, &QHeaderView::sectionCountChanged, this, &MyTableTools::mySetColumnsWidth);
        }
        if (saveRowHeights)
            connect(tableView->verticalHeader(), &QHeaderView::sectionResized, this,
                    &MyTableTools::slotSaveRowsHeight);
    }
    if (buildMenu)
        buildContextMenu();
}

void MyTableTools::loadSettings()
{
    IniSettings ini(iniFileName);
    ini.beginGroup(myIniGroup);
    // The current printFont is the default, so a group without the key keeps it.
    printFont = ini.value(QStringLiteral("Table/PrintFont"), printFont).toString();

    QHeaderView *vh = tableView->verticalHeader();
    // Set only when it differs from the view's current default size.
    const int rowHeight = ini.value(QStringLiteral("Table/RowHeight"), vh->defaultSectionSize()).toInt();
    if (rowHeight != vh->defaultSectionSize())
        vh->setDefaultSectionSize(rowHeight);

    const QString viewFont = ini.value(QStringLiteral("Table/ViewFont")).toString();
    // An empty text means no view font was saved; the view keeps its own.
    if (!viewFont.isEmpty())
        tableView->setFont(MyTools().fontFromString(viewFont));

    if (saveColumnWidths) {
        // Only loaded here; widths are applied by mySetColumnsWidth() and heights by
        // applyRowHeights() once sections exist.
        const QList<int> widths = readSizes(ini.value(QStringLiteral("/Table/ColumnsWidth")).toString());
        if (!widths.isEmpty())
            columnWidths = widths;
    }
    if (saveRowHeights) {
        const QList<int> heights = readSizes(ini.value(QStringLiteral("/Table/RowsHeight")).toString());
        if (!heights.isEmpty())
            rowHeights = heights;
    }
    ini.endGroup();
}

void MyTableTools::buildContextMenu()
{
    // Each action is owned by this object and added to the view, whose ActionsContextMenu policy
    // lists the view's actions in the order they were added.
    auto add = [this](const QString &text, void (MyTableTools::*slot)()) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, slot);
        tableView->addAction(a);
        return a;
    };
    // A separator is an action too, so it takes its place in the same order.
    auto separator = [this]() {
        auto *a = new QAction(this);
        a->setSeparator(true);
        tableView->addAction(a);
    };

    selectAllAct = new QAction(tr("选择所有单元格"), this);
    // Connected straight to the view, which selects every cell itself.
    connect(selectAllAct, &QAction::triggered, tableView, &QAbstractItemView::selectAll);
    tableView->addAction(selectAllAct);
    copyAct = new QAction(tr("复制选定内容到粘贴板"), this);
    connect(copyAct, &QAction::triggered, this, &MyTableTools::myCopyDataToClipoard);
    tableView->addAction(copyAct);
    separator();
    // Paste and row removal work only on a QTableWidget, so other views never get those entries.
    if (isTableWidget) {
        if (allowPaste)
            pasteAct = add(tr("从粘贴板复制数据"), &MyTableTools::myPasteActClicked);
        if (allowRemoveRow)
            removeRowAct = add(QStringLiteral("删除当前行"), &MyTableTools::myRemoveCurrentRow);
        if (allowPaste || allowRemoveRow)
            separator();
    }
    if (toggleHHeader)
        showHHeaderAct = add(QStringLiteral("隐藏/显示横表头"), &MyTableTools::myShowHorizontalHeader);
    if (toggleVHeader)
        showVHeaderAct = add(QStringLiteral("隐藏/显示竖表头"), &MyTableTools::myShowVerticalHeader);
    separator();
    showHScrollBarAct = add(QStringLiteral("隐藏/显示横滚动条"), &MyTableTools::myShowHorizontalScrollBar);
    showVScrollBarAct = add(QStringLiteral("隐藏/显示竖滚动条"), &MyTableTools::myShowVerticalScrollBar);
    separator();
    viewFontAct = add(QStringLiteral("设置显示字体"), &MyTableTools::mySetViewFontActClicked);
    rowHeightAct = add(QStringLiteral("统一设置所有显示行高"), &MyTableTools::myResizeAllRowHeightActClicked);
    if (printFontAction) {
        separator();
        printFontAct = add(QStringLiteral("设置打印字体"), &MyTableTools::mySetPrintFontActClicked);
    }
    // Without this policy the actions added above would not appear on a right click.
    tableView->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void MyTableTools::mySetColumnsWidth()
{
    QHeaderView *h = tableView->horizontalHeader();
    // disconnect() is true only when the connection existed, i.e. saveColumnWidths was set with an
    // ini group; otherwise it is left unconnected.
    const bool wasConnected = disconnect(h, &QHeaderView::sectionResized, this, &MyTableTools::slotSaveColumnsWidth);
    const int count = h->count();
    // Stops at the shorter of the saved list and the header, so extra saved entries are ignored
    // and extra columns keep their width.
    for (int i = 0; i < columnWidths.size() && i < count; ++i) {
        // An entry of 0 comes from a column that was hidden when widths were saved: such a
        // column keeps its current width rather than vanishing when it is shown again.
        if (!tableView->isColumnHidden(i) && columnWidths.at(i) > 0)
            tableView->setColumnWidth(i, columnWidths.at(i));
    }
    // Connected again only after every width is set, so applying saved widths never saves a
    // half-applied list.
    if (wasConnected)
        connect(h, &QHeaderView::sectionResized, this, &MyTableTools::slotSaveColumnsWidth);
}

void MyTableTools::applyRowHeights()
{
    QHeaderView *v = tableView->verticalHeader();
    // Same guard as for column widths: applying heights must not save them.
    const bool wasConnected = disconnect(v, &QHeaderView::sectionResized, this, &MyTableTools::slotSaveRowsHeight);
    const int count = v->count();
    for (int i = 0; i < rowHeights.size() && i < count; ++i) {
        // Hidden rows and zero entries keep their current height, as for columns.
        if (!tableView->isRowHidden(i) && rowHeights.at(i) > 0)
            tableView->setRowHeight(i, rowHeights.at(i));
    }
    if (wasConnected)
        connect(v, &QHeaderView::sectionResized, this, &MyTableTools::slotSaveRowsHeight);
}

void MyTableTools::slotSaveColumnsWidth()
{
    // Hiding a column changes no width worth keeping; saving then would write the widths of a
    // view not restored yet over the saved ones.
    const bool hiding = m_columnHiding;
    m_columnHiding = false;
    QAbstractItemModel *model = tableView->model();
    // With no model there is nothing to measure; a hide only clears the flag.
    if (!model || hiding)
        return;
    const QList<int> previous = columnWidths;
    columnWidths.clear();
    // One entry per model column. With column 0 shown at 90 and column 1 hidden after having been
    // saved as 120, the text written is "90,120"; a hidden column with no earlier entry gets the
    // header's default size.
    for (int c = 0; c < model->columnCount(); ++c) {
        const int width = tableView->isColumnHidden(c) ? 0 : tableView->columnWidth(c);
        if (width <= 0) {
            // A hidden column (or one being hidden) reports width 0; keep the width it had so
            // that it comes back with it when it is shown again.
            const int old = previous.value(c);
            columnWidths << (old > 0 ? old : tableView->horizontalHeader()->defaultSectionSize());
        } else {
            columnWidths << width;
        }
    }
    // Each resize signal rewrites the ini value, so dragging a column edge writes it many times.
    IniSettings ini(iniFileName);
    ini.beginGroup(myIniGroup);
    ini.setValue(QStringLiteral("/Table/ColumnsWidth"), joinSizes(columnWidths));
    ini.endGroup();
}

void MyTableTools::slotSaveRowsHeight()
{
    QAbstractItemModel *model = tableView->model();
    if (!model)
        return;
    // Kept so a hidden row gets back the height it had, as for columns.
    const QList<int> previous = rowHeights;
    rowHeights.clear();
    for (int r = 0; r < model->rowCount(); ++r) {
        const int height = tableView->isRowHidden(r) ? 0 : tableView->rowHeight(r);
        if (height <= 0) {
            const int old = previous.value(r);
            rowHeights << (old > 0 ? old : tableView->verticalHeader()->defaultSectionSize());
        } else {
            rowHeights << height;
        }
    }
    // Written under the same group as the column widths.
    IniSettings ini(iniFileName);
    ini.beginGroup(myIniGroup);
    ini.setValue(QStringLiteral("/Table/RowsHeight"), joinSizes(rowHeights));
    ini.endGroup();
}

// ok is set true only when something was copied; with no selection in a QTableWidget it stays
// false without a message.
QString MyTableTools::copyText(bool *ok)
{
    *ok = false;
    QString text;
    if (isTableWidget) {
        auto *tw = static_cast<QTableWidget *>(tableView);
        const QList<QTableWidgetSelectionRange> ranges = tw->selectedRanges();
        if (ranges.isEmpty())
            return text;
        // Only the first selection range is copied; others are ignored.
        const QTableWidgetSelectionRange r = ranges.first();
        // A title line is added only when the range starts at row 0 and covers more than one cell.
        if (r.topRow() == 0 && (r.rowCount() > 1 || r.columnCount() > 1)) {
            QStringList titles;
            for (int c = r.leftColumn(); c <= r.rightColumn(); ++c) {
                if (tw->isColumnHidden(c))
                    continue;   // the data lines skip it too; keep titles above their columns
                const QTableWidgetItem *h = tw->horizontalHeaderItem(c);
                QString title = h ? h->text() : QString();
                // Line breaks are removed so each title stays on the one tab-separated title line.
                title.remove(QLatin1Char('\n'));
                title.remove(QLatin1Char('\r'));
                titles << title;
            }
            text += titles.join(QLatin1Char('\t')) + QLatin1Char('\n');
        }
        QStringList lines;
        for (int row = r.topRow(); row <= r.bottomRow(); ++row) {
            // Hidden rows are skipped, as hidden columns are, so the text matches what the user
            // sees.
            if (tw->isRowHidden(row))
                continue;
            QStringList cells;
            for (int c = r.leftColumn(); c <= r.rightColumn(); ++c) {
                if (tw->isColumnHidden(c))
                    continue;
                const QTableWidgetItem *item = tw->item(row, c);
                // A cell with no item gives an empty field, keeping the fields after it in their
                // columns.
                cells << (item ? DisplayFormat::cellText(item->data(Qt::DisplayRole)) : QString());
            }
            lines << cells.join(QLatin1Char('\t'));
        }
        text += lines.join(QLatin1Char('\n'));
        *ok = true;
        return text;
    }

    // Other views copy the bounding rectangle of every selected index, cells not selected inside
    // it included, with no title line; an empty selection shows a warning.
    QItemSelectionModel *sel = tableView->selectionModel();
    const QModelIndexList indexes = sel ? sel->selectedIndexes() : QModelIndexList();
    if (indexes.isEmpty()) {
        MsgBox::warning(nullptr, QStringLiteral("提示"), QStringLiteral("没有选择单元格，无法复制！"),
                        QMessageBox::Ok);
        return text;
    }
    // Cells (2,1) and (4,3) selected give rows 2 to 4 and columns 1 to 3, nine cells.
    int top = indexes.first().row(), bottom = top;
    int left = indexes.first().column(), right = left;
    for (const QModelIndex &i : indexes) {
        top = qMin(top, i.row());
        bottom = qMax(bottom, i.row());
        left = qMin(left, i.column());
        right = qMax(right, i.column());
    }
    QAbstractItemModel *model = tableView->model();
    QStringList lines;
    for (int row = top; row <= bottom; ++row) {
        QStringList cells;
        // Hidden rows and columns inside the rectangle are copied too, unlike in the QTableWidget
        // branch.
        for (int c = left; c <= right; ++c)
            cells << DisplayFormat::cellText(model->index(row, c).data(Qt::DisplayRole));
        lines << cells.join(QLatin1Char('\t'));
    }
    *ok = true;
    return lines.join(QLatin1Char('\n'));
}

bool MyTableTools::myCopyDataToClipoard()
{
    bool ok = false;
    const QString text = copyText(&ok);
    // Nothing copied leaves the clipboard as it was.
    if (!ok)
        return false;
    QApplication::clipboard()->setText(text);
    return true;
}

void MyTableTools::myPasteActClicked()
{
    if (!isTableWidget)
        return;
    auto *tw = static_cast<QTableWidget *>(tableView);
    // With no current cell the paste starts at column 0, and the row likewise at 0.
    const int startColumn = qMax(tw->currentColumn(), 0);
    // Lines ending in CR LF lose the CR, so text from other programs pastes the same as text
    // copied here.
    QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);

    // Only the first line is checked for width; a longer line further down adds columns without
    // asking.
    const int fields = lines.first().split(QLatin1Char('\t'), Qt::KeepEmptyParts).size();
    if (startColumn + fields > tw->columnCount()) {
        const QMessageBox::StandardButton answer = MsgBox::question(
            nullptr, QStringLiteral("对话"),
            QStringLiteral("需要粘贴") + QString::number(fields) + QStringLiteral("列，将超出表格列范围，是否继续进行？"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    // A trailing line break leaves an empty last line, dropped here; empty lines inside the text
    // still paste as rows.
    if (lines.last().isEmpty())
        lines.removeLast();

    int row = qMax(tw->currentRow(), 0);
    for (const QString &line : qAsConst(lines)) {
        // Rows are appended as needed when the paste runs past the last row.
        if (row >= tw->rowCount())
            tw->insertRow(tw->rowCount());
        int column = startColumn;
        for (const QString &field : line.split(QLatin1Char('\t'), Qt::KeepEmptyParts)) {
            if (column >= tw->columnCount())
                tw->insertColumn(tw->columnCount());
            QTableWidgetItem *item = tw->item(row, column);
            if (!item) {
                item = new QTableWidgetItem;
                tw->setItem(row, column, item);
            }
            // An existing item is reused and keeps its flags, so even a non-editable cell is
            // overwritten.
            item->setData(Qt::DisplayRole, field);
            ++column;
        }
        ++row;
    }
}

void MyTableTools::myRemoveCurrentRow()
{
    if (!isTableWidget)
        return;
    auto *tw = static_cast<QTableWidget *>(tableView);
    // currentRow() is -1 when there is no current row; nothing is removed then, but the signal
    // still carries -1.
    const int row = tw->currentRow();
    if (row >= 0)
        tw->removeRow(row);
    emit myRowRemoved(row);
}

void MyTableTools::setUpRowHeightDialog(QInputDialog *dialog, int current)
{
    dialog->setInputMode(QInputDialog::IntInput);
    dialog->setWindowTitle(QStringLiteral("请输入"));
    dialog->setLabelText(QStringLiteral("请输入新指定的行高:"));
    // The dialog accepts -1 to 1000, and the chosen value is applied as it stands.
    dialog->setIntRange(-1, 1000);
    dialog->setIntStep(1);
    dialog->setIntValue(current);
}

void MyTableTools::myResizeAllRowHeightActClicked()
{
    QHeaderView *vh = tableView->verticalHeader();
    QInputDialog dialog;
    setUpRowHeightDialog(&dialog, vh->defaultSectionSize());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int height = dialog.intValue();
    {
        IniSettings ini(iniFileName);
        // The group is written into the key here instead of with beginGroup(); both give the same
        // key path that loadSettings() reads.
        ini.setValue(myIniGroup + QStringLiteral("/Table/RowHeight"), height);
    }
    // Changes the default height of every row at once.
    vh->setDefaultSectionSize(height);
}

void MyTableTools::mySetViewFontActClicked()
{
    QFontDialog dialog(tableView->font());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QFont font = dialog.selectedFont();
    {
        IniSettings ini(iniFileName);
        ini.beginGroup(myIniGroup);
        ini.setValue(QStringLiteral("Table/ViewFont"), font.toString());
        ini.endGroup();
    }
    tableView->setFont(font);
    QHeaderView *h = tableView->horizontalHeader();
    // Labels inside the header are set one by one as well as the header itself.
    for (QLabel *label : h->findChildren<QLabel *>())
        label->setFont(font);
    h->setFont(font);
}

void MyTableTools::mySetPrintFontActClicked()
{
    // An empty printFont starts the dialog from the application's default font.
    const QFont start = printFont.isEmpty() ? QFont() : MyTools().fontFromString(printFont);
    QFontDialog dialog(start);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Kept as QFont::toString() text, the format loadSettings() gives to fontFromString().
    printFont = dialog.selectedFont().toString();
    IniSettings ini(iniFileName);
    ini.beginGroup(myIniGroup);
    ini.setValue(QStringLiteral("Table/PrintFont"), printFont);
    ini.endGroup();
}

void MyTableTools::myShowHorizontalHeader()
{
    QHeaderView *h = tableView->horizontalHeader();
    // Each call flips the header between shown and hidden.
    h->setHidden(!h->isHidden());
}

void MyTableTools::myShowVerticalHeader()
{
    QHeaderView *v = tableView->verticalHeader();
    v->setHidden(!v->isHidden());
}

void MyTableTools::myShowHorizontalScrollBar()
{
    // Toggles between always off and as needed; a bar set to always on counts as shown and is
    // turned off.
    tableView->setHorizontalScrollBarPolicy(tableView->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                                                ? Qt::ScrollBarAsNeeded
                                                : Qt::ScrollBarAlwaysOff);
}

void MyTableTools::myShowVerticalScrollBar()
{
    // Same toggle for the vertical bar.
    tableView->setVerticalScrollBarPolicy(tableView->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                                              ? Qt::ScrollBarAsNeeded
                                              : Qt::ScrollBarAlwaysOff);
}
