#include "foundation/spreadsheetreader.h"

#include "foundation/checkeditem.h"
#include "platform/workbookprocess.h"

#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QtDebug>

namespace {

QString withoutBlanks(const QTableWidgetItem *item)
{
    return item ? item->text().remove(QLatin1Char(' ')) : QString();
}

// The text a cell shows in the grid: a leading apostrophe (text marker) dropped.
QString shownText(const Workbook::Cell &cell)
{
    QString text = cell.text;
    if (text.startsWith(QLatin1Char('\'')))
        text.remove(0, 1);
    return text;
}

} // namespace

SpreadsheetReader::SpreadsheetReader(QString fileName, QString sheetName)
    : fileName(std::move(fileName)), sheetName(std::move(sheetName)), progressBar(new QProgressBar)
{
    progressBar->setTextVisible(false);
}

SpreadsheetReader::~SpreadsheetReader()
{
    dropMade();
    if (progressBar)
        progressBar->deleteLater();
}

void SpreadsheetReader::dropMade()
{
    for (const Made &m : made)
        delete m.item;
    made.clear();
}

QTableWidgetItem *SpreadsheetReader::makeItem(const Workbook::Cell &cell)
{
    auto *item = new CheckedItem(shownText(cell));
    // The number as shown, where it differs from the text (valueText() gives the text
    // otherwise), and the number stored, where it differs from the number shown.
    if (!cell.value.isEmpty())
        item->setData(PlainRole, QStringList{item->text(), cell.plain, cell.value});
    else if (!cell.plain.isEmpty() && cell.plain != item->text())
        item->setData(PlainRole, QStringList{item->text(), cell.plain});
    if (cell.align == Workbook::HAlign::Center)
        item->setTextAlignment(Qt::AlignCenter);
    else if (cell.align == Workbook::HAlign::Right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

Workbook::Result SpreadsheetReader::readInProcess()
{
    Workbook::WorkbookProcess process;
    if (progressBar) {
        progressBar->setRange(0, 1000);
        progressBar->setValue(0);
        QObject::connect(&process, &Workbook::WorkbookProcess::progress, progressBar.data(), [this](int permille) {
            if (progressBar)
                progressBar->setValue(permille);
        });
    }
    // The grid's items are made as the cells come, while the helper still reads.
    dropMade();
    process.setCellWatcher([this](int row, int column, const Workbook::Cell &cell) {
        made.push_back({row, column, makeItem(cell)});
    });
    QEventLoop loop;
    QObject::connect(&process, &Workbook::WorkbookProcess::finished, &loop, &QEventLoop::quit);
    process.start(fileName, sheetName);
    if (!process.isRunning())
        return process.result();
    // A short read keeps the user's input waiting; a longer one shows a box that keeps every
    // window but itself from input and can cancel the read.
    QTimer patience;
    patience.setSingleShot(true);
    patience.setTimerType(Qt::PreciseTimer);   // not before its time, as a coarse timer may
    QObject::connect(&patience, &QTimer::timeout, &loop, &QEventLoop::quit);
    patience.start(cancelBoxDelayMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (process.isRunning()) {
        QDialog box(table ? table->window() : nullptr);
        box.setWindowTitle(QStringLiteral("读取文件"));
        box.setWindowModality(Qt::ApplicationModal);
        auto *layout = new QHBoxLayout(&box);
        layout->addWidget(new QLabel(QStringLiteral("正在读取文件“%1”……").arg(fileName), &box));
        auto *cancel = new QPushButton(QStringLiteral("取消读取"), &box);
        cancel->setObjectName(QStringLiteral("pbCancelRead"));
        layout->addWidget(cancel);
        QObject::connect(cancel, &QPushButton::clicked, &process, &Workbook::WorkbookProcess::cancel);
        QObject::connect(&box, &QDialog::rejected, &process, &Workbook::WorkbookProcess::cancel);   // Esc, closed
        placeBox(&box);
        box.show();
        if (process.isRunning())
            loop.exec();
        box.hide();
    }
    return process.result();
}

void SpreadsheetReader::placeBox(QWidget *box) const
{
    // The box would be centred on the window, over the bar in the middle of the grid: it goes
    // below the bar, or above it where the screen ends below, so that the bar stays in sight.
    if (!progressBar || !progressBar->isVisible())
        return;
    box->adjustSize();
    const QRect bar(progressBar->mapToGlobal(QPoint(0, 0)), progressBar->size());
    const QRect room = progressBar->screen()->availableGeometry();
    // (the box is placed by its frame, whose title bar the window manager adds)
    const QSize size = box->size() + QSize(0, box->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    const int gap = bar.height();
    int y = bar.bottom() + gap;
    if (y + size.height() > room.bottom() && bar.top() - gap - size.height() >= room.top())
        y = bar.top() - gap - size.height();
    const int x = qBound(room.left(), bar.center().x() - size.width() / 2, qMax(room.left(), room.right() - size.width()));
    box->move(x, y);
}

bool SpreadsheetReader::readInto(QTableWidget *table, Workbook::Sheet *sheet)
{
    this->table = table;
    errorText.clear();
    cancelled = false;
    if (!table)
        return false;
    if (progressBar) {
        progressBar->setParent(table);
        progressBar->setFixedWidth(300);
        progressBar->show();
        progressBar->move(table->width() / 2 - 150, table->height() / 2);
    }

    Workbook::Result result = readInProcess();
    if (result.error != Workbook::Error::None)
        dropMade();
    switch (result.error) {
    case Workbook::Error::None:
        break;
    case Workbook::Error::Cancelled:
        cancelled = true;
        return false;
    case Workbook::Error::CannotOpenFile:
        errorText = QStringLiteral("打开文件“") + fileName + QStringLiteral("”失败！");
        break;
    case Workbook::Error::ReaderFailed:
        errorText = QStringLiteral("文件“") + fileName
                    + QStringLiteral("”无法读取：读取它的程序异常结束，或超出了允许的内存或时间。文件可能已损坏。");
        break;
    case Workbook::Error::CannotOpenSheet:
        errorText = sheetName.isEmpty() ? QStringLiteral("打开第1张工作簿失败")
                                        : QStringLiteral("打开“") + sheetName + QStringLiteral("”工作簿失败");
        break;
    case Workbook::Error::TooManyCells:
        errorText = QStringLiteral("文件“%1”的工作表太大：它的使用区域（从第一个到最后一个有数据或格式的单元格，行数×列数）"
                                   "超过了读取的上限 %2 个单元格，这一上限写在本程序的说明（README）中。"
                                   "请删去多余的行和列（也包括只有格式的空行、空列）后再读取。")
                        .arg(fileName, QLocale().toString(Workbook::kMaxCells));
        break;
    case Workbook::Error::ReaderMissing:
        errorText = QStringLiteral("程序不完整：读取表格文件所需的程序“%1”不存在或无法运行，文件“%2”没有读取。"
                                   "请重新安装本程序。")
                        .arg(Workbook::readerProgram(), fileName);
        break;
    }
    if (!errorText.isEmpty()) {
        qWarning().noquote() << "workbook" << fileName << "not read:" << result.detail;
        return false;
    }
    *sheet = std::move(result.sheet);
    if (progressBar)
        progressBar->setMaximum(sheet->rowCount);
    return true;
}

void SpreadsheetReader::fillRows(const Workbook::Sheet &sheet, int firstSheetRow, int columns, int firstTableRow)
{
    // The grid is told of the new cells once, when all are in: a change told cell by cell
    // costs more than the cell.
    QAbstractItemModel *model = table->model();
    const bool wasQuiet = model->blockSignals(true);
    // The items made while the workbook was read go to their places (a cell read twice ends as
    // the one read last, as in the sheet); those of cells outside what is shown go.
    const int rows = qMax(0, sheet.rowCount - firstSheetRow);
    std::vector<bool> placed(size_t(rows) * size_t(qMax(0, columns)));
    for (const Made &m : made) {
        const int r = m.row - sheet.firstRow, c = m.column - sheet.firstColumn;
        if (r >= firstSheetRow && r < sheet.rowCount && c >= 0 && c < columns) {
            table->setItem(firstTableRow + r - firstSheetRow, c, m.item);
            placed[size_t(r - firstSheetRow) * size_t(columns) + size_t(c)] = true;
        } else {
            delete m.item;
        }
    }
    made.clear();
    int shownPercent = -1;
    for (int r = firstSheetRow; r < sheet.rowCount; ++r) {
        const int row = firstTableRow + r - firstSheetRow;
        for (int c = 0; c < columns; ++c)
            if (!placed[size_t(r - firstSheetRow) * size_t(columns) + size_t(c)])   // an empty cell
                table->setItem(row, c, makeItem(sheet.at(r, c)));
        // The bar moves by whole percents: a value set per row costs more than the row.
        if (progressBar) {
            const int percent = static_cast<int>(qint64(r + 1) * 100 / sheet.rowCount);
            if (percent != shownPercent || r + 1 == sheet.rowCount) {
                shownPercent = percent;
                progressBar->setValue(r + 1);
                progressBar->repaint();
            }
        }
    }
    model->blockSignals(wasQuiet);
    const int lastRow = firstTableRow + sheet.rowCount - firstSheetRow - 1;
    if (!wasQuiet && lastRow >= firstTableRow && columns > 0)
        emit model->dataChanged(model->index(firstTableRow, 0), model->index(lastRow, columns - 1));
}

void SpreadsheetReader::readSheet(QTableWidget *table)
{
    Workbook::Sheet sheet;
    if (!readInto(table, &sheet))
        return;
    table->setColumnCount(sheet.columnCount);
    const int first = table->rowCount();
    table->setRowCount(first + sheet.rowCount);
    fillRows(sheet, 0, sheet.columnCount, first);
}

bool SpreadsheetReader::readSheetUnderTitles(QTableWidget *table)
{
    Workbook::Sheet sheet;
    if (!readInto(table, &sheet))
        return false;
    int columns = sheet.columnCount;
    while (columns > 0 && shownText(sheet.at(0, columns - 1)).remove(QLatin1Char(' ')).isEmpty())
        --columns;
    table->setRowCount(0);
    table->setColumnCount(columns);
    if (sheet.rowCount < 2) {
        table->setRowCount(sheet.rowCount);
        fillRows(sheet, 0, columns, 0);
        return false;
    }
    QStringList titles;
    titles.reserve(columns);
    for (int c = 0; c < columns; ++c)
        titles << shownText(sheet.at(0, c));
    table->setHorizontalHeaderLabels(titles);
    table->setRowCount(sheet.rowCount - 1);
    if (progressBar)
        progressBar->setValue(1);
    fillRows(sheet, 1, columns, 0);
    return true;
}

QString SpreadsheetReader::valueText(const QTableWidgetItem *item)
{
    if (!item)
        return QString();
    const QString text = item->text();
    const QStringList read = item->data(PlainRole).toStringList();
    return read.size() >= 2 && read.at(0) == text ? read.at(1) : text;
}

QString SpreadsheetReader::notAsShown(const QTableWidgetItem *item, const std::function<QString()> &place)
{
    if (!item)
        return QString();
    const QStringList read = item->data(PlainRole).toStringList();
    if (read.size() != 3 || read.at(0) != item->text())
        return QString();
    return QStringLiteral("%1的单元格存的数是 %2，显示的却是“%3”：金额和读数不能按显示的数导入，"
                          "请在表格软件中让它显示完整的数（或改成显示的数）后再读取。")
        .arg(place(), read.at(2), read.at(0));
}

void SpreadsheetReader::dropEmptyTrailingColumns()
{
    if (!table)
        return;
    for (int c = table->columnCount() - 1; c >= 0; --c) {
        if (!withoutBlanks(table->item(0, c)).isEmpty())
            break;
        table->removeColumn(c);
    }
}

void SpreadsheetReader::dropEmptyTrailingRows()
{
    if (!table)
        return;
    for (int r = table->rowCount() - 1; r >= 0; --r) {
        for (int c = 0; c < table->columnCount(); ++c)
            if (!withoutBlanks(table->item(r, c)).isEmpty())
                return;
        table->removeRow(r);
    }
}
