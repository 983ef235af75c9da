#include "foundation/spreadsheetreader.h"

#include "platform/workbook.h"

#include <QProgressBar>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QtDebug>

namespace {

QString withoutBlanks(const QTableWidgetItem *item)
{
    return item ? item->text().remove(QLatin1Char(' ')) : QString();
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

void SpreadsheetReader::readSheet(QTableWidget *table)
{
    this->table = table;
    errorText.clear();
    if (!table)
        return;
    if (progressBar) {
        progressBar->setParent(table);
        progressBar->setFixedWidth(300);
        progressBar->show();
        progressBar->move(table->width() / 2 - 150, table->height() / 2);
    }

    const Workbook::Result result = Workbook::readSheet(fileName, sheetName);
    switch (result.error) {
    case Workbook::Error::None:
        break;
    case Workbook::Error::CannotOpenFile:
        errorText = QStringLiteral("打开文件“") + fileName + QStringLiteral("”失败！");
        break;
    case Workbook::Error::CannotOpenSheet:
        errorText = sheetName.isEmpty() ? QStringLiteral("打开第1张工作簿失败")
                                        : QStringLiteral("打开“") + sheetName + QStringLiteral("”工作簿失败");
        break;
    }
    if (!errorText.isEmpty()) {
        qWarning().noquote() << "workbook" << fileName << "not read:" << result.detail;
        return;
    }

    const Workbook::Sheet &sheet = result.sheet;
    if (progressBar)
        progressBar->setMaximum(sheet.rowCount);
    table->setColumnCount(sheet.columnCount);
    int shownPercent = -1;
    for (int r = 0; r < sheet.rowCount; ++r) {
        const int row = table->rowCount();
        table->insertRow(row);
        for (int c = 0; c < sheet.columnCount; ++c) {
            const Workbook::Cell &cell = sheet.at(r, c);
            auto *item = new QTableWidgetItem;
            QString text = cell.text;
            if (text.startsWith(QLatin1Char('\'')))
                text.remove(0, 1);
            item->setText(text);
            if (cell.align == Workbook::HAlign::Center)
                item->setTextAlignment(Qt::AlignCenter);
            else if (cell.align == Workbook::HAlign::Right)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, c, item);
        }
        if (progressBar) {
            progressBar->setValue(r + 1);
            const int percent = static_cast<int>(qint64(r + 1) * 100 / sheet.rowCount);
            if (percent != shownPercent) {
                shownPercent = percent;
                progressBar->repaint();
            }
        }
    }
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
