#include "foundation/spreadsheetreader.h"

#include "foundation/importgridmodel.h"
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
#include <QTableView>
#include <QTimer>
#include <QtDebug>

namespace {

bool blank(QString text)
{
    return text.remove(QLatin1Char(' ')).isEmpty();
}

// The texts the cells show in the grid: a leading apostrophe (text marker) dropped.
void dropTextMarkers(Workbook::Sheet *sheet)
{
    for (Workbook::Cell &cell : sheet->cells)
        if (cell.text.startsWith(QLatin1Char('\'')))
            cell.text.remove(0, 1);
}

} // namespace

SpreadsheetReader::SpreadsheetReader(QString fileName, QString sheetName)
    : fileName(std::move(fileName)), sheetName(std::move(sheetName)), progressBar(new QProgressBar)
{
    progressBar->setTextVisible(false);
}

SpreadsheetReader::~SpreadsheetReader()
{
    if (progressBar)
        progressBar->deleteLater();
}

ImportGridModel *SpreadsheetReader::grid() const
{
    return table ? qobject_cast<ImportGridModel *>(table->model()) : nullptr;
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

bool SpreadsheetReader::readInto(QTableView *table, Workbook::Sheet *sheet)
{
    this->table = table;
    errorText.clear();
    cancelled = false;
    Q_ASSERT(!table || grid());
    if (!grid())
        return false;
    if (progressBar) {
        progressBar->setParent(table);
        progressBar->setFixedWidth(300);
        progressBar->show();
        progressBar->move(table->width() / 2 - 150, table->height() / 2);
    }

    Workbook::Result result = readInProcess();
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
    dropTextMarkers(sheet);
    if (progressBar) {
        progressBar->setMaximum(sheet->rowCount);
        progressBar->setValue(sheet->rowCount);
    }
    return true;
}

void SpreadsheetReader::readSheet(QTableView *table)
{
    Workbook::Sheet sheet;
    if (!readInto(table, &sheet))
        return;
    const int columns = sheet.columnCount;
    grid()->appendSheet(std::move(sheet), 0, columns);
}

bool SpreadsheetReader::readSheetUnderTitles(QTableView *table)
{
    Workbook::Sheet sheet;
    if (!readInto(table, &sheet))
        return false;
    ImportGridModel *cells = grid();
    int columns = sheet.columnCount;
    while (columns > 0 && blank(sheet.at(0, columns - 1).text))
        --columns;
    cells->setRowCount(0);
    cells->setColumnCount(0);
    if (sheet.rowCount < 2) {
        cells->appendSheet(std::move(sheet), 0, columns);
        return false;
    }
    QStringList titles;
    titles.reserve(columns);
    for (int c = 0; c < columns; ++c)
        titles << sheet.at(0, c).text;
    cells->setHorizontalHeaderLabels(titles);
    cells->appendSheet(std::move(sheet), 1, columns);
    return true;
}

void SpreadsheetReader::dropEmptyTrailingColumns()
{
    ImportGridModel *cells = grid();
    if (!cells)
        return;
    int columns = cells->columnCount();
    while (columns > 0 && blank(cells->text(0, columns - 1)))
        --columns;
    cells->setColumnCount(columns);
}

void SpreadsheetReader::dropEmptyTrailingRows()
{
    ImportGridModel *cells = grid();
    if (!cells)
        return;
    int rows = cells->rowCount();
    for (; rows > 0; --rows) {
        bool empty = true;
        for (int c = 0; c < cells->columnCount() && empty; ++c)
            empty = blank(cells->text(rows - 1, c));
        if (!empty)
            break;
    }
    cells->setRowCount(rows);
}
