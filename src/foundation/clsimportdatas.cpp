/*
 * Builds the import screen's widgets and wires its buttons. Reading a workbook replaces the grid's
 * rows and columns with the first sheet under its title row while a wait cursor shows, then
 * reports the outcome once, in the status bar or in a warning. Subclasses fill in the template and
 * save slots and use showCell() to point at a cell their checks reject.
 */
#include "foundation/clsimportdatas.h"

#include "foundation/appstate.h"
#include "connection/dbsession.h"
#include "foundation/filedialog.h"
#include "foundation/importgridmodel.h"
#include "foundation/msgbox.h"
#include "foundation/spreadsheetreader.h"
#include "foundation/statusline.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

ClsImportDatas::ClsImportDatas(QWidget *parent)
    : QWidget(parent)
{
    tableWgt = new QTableView(this);
    // The model is parented to the view, so it is destroyed with it.
    gridModel = new ImportGridModel(tableWgt);
    tableWgt->setModel(gridModel);
    tableWgt->setAlternatingRowColors(true);
    tableWgt->horizontalHeader()->setStretchLastSection(true);

    labHint = new QLabel(this);
    labHint->setEnabled(false);
    labHint->setWordWrap(true);

    pbFile = new QPushButton(QStringLiteral("读取文件(&F)"), this);
    pbFile->setObjectName(QStringLiteral("pbFile"));
    pbFile->setToolTip(QStringLiteral("读取Excel 97 - Excel 2003 工作表(*.xls）"));
    pbSave = new QPushButton(QStringLiteral("保存导入(&S)"), this);
    pbSave->setObjectName(QStringLiteral("pbSave"));
    pbCancel = new QPushButton(QStringLiteral("放  弃(&C)"), this);
    pbCancel->setObjectName(QStringLiteral("pbCancel"));
    pbModel = new QPushButton(QStringLiteral("生成模板(&M)"), this);
    pbModel->setObjectName(QStringLiteral("pbModel"));
    pbModel->setToolTip(QStringLiteral("初始化生成模板表格，以供复制、粘贴到Excel、WPS表格工具软件。"));
    pbExit = new QPushButton(QStringLiteral("退  出(&E)"), this);
    pbExit->setObjectName(QStringLiteral("pbExit"));

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {pbFile, pbSave, pbCancel, pbModel, pbExit})
        buttons->addWidget(b, 0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tableWgt, 0);
    layout->addWidget(labHint, 0);
    layout->addLayout(buttons, 0);

    // The checks after reading and the save run statements: a session lost since the last
    // action is replaced first (connected first, so it runs first).
    connect(pbFile, &QPushButton::clicked, this, [] { DbSession::ensureDefault(); });
    connect(pbSave, &QPushButton::clicked, this, [] { DbSession::ensureDefault(); });
    connect(pbFile, &QPushButton::clicked, this, &ClsImportDatas::pbFileClicked);
    connect(pbSave, &QPushButton::clicked, this, &ClsImportDatas::pbSaveClicked);
    connect(pbCancel, &QPushButton::clicked, this, &ClsImportDatas::pbCancelClicked);
    connect(pbModel, &QPushButton::clicked, this, &ClsImportDatas::pbModelClicked);
    connect(pbExit, &QPushButton::clicked, this, &ClsImportDatas::pbExitClicked);
}

void ClsImportDatas::pbExitClicked()
{
    if (QWidget *p = parentWidget())
        p->close();
    else
        close();
}

void ClsImportDatas::pbFileClicked()
{
    const QString fileName = FileDialog::getOpenFileName(this, QStringLiteral("打开导入数据文件："), QStringLiteral("."),
                                                         QStringLiteral("Excel 工作表 (*.xlsx *.xls)"));
    if (fileName.isEmpty())
        return;

    // Whether the widget had a cursor of its own decides the restore below: an own cursor is put
    // back, otherwise unsetCursor() lets it follow its parent again instead of keeping a copy.
    const bool ownCursor = testAttribute(Qt::WA_SetCursor);
    const QCursor oldCursor = cursor();
    setCursor(Qt::WaitCursor);
    showStatusMessage(QStringLiteral(" 信息：正在读取%1数据……").arg(dataName));

    // Rows and columns are emptied before reading, so nothing of an earlier workbook remains when
    // the new sheet is shorter or narrower, or fails to read.
    gridModel->setRowCount(0);
    gridModel->setColumnCount(0);
    {
        SpreadsheetReader reader(fileName, QString());
        const bool titled = reader.readSheetUnderTitles(tableWgt);
        // An error wins over a cancel. A read that got no titles, without an error or a cancel,
        // shows no message at all.
        if (!reader.errorText.isEmpty())
            MsgBox::warning(this, QStringLiteral("错误"), QStringLiteral("读取%1有误:").arg(dataName) + reader.errorText);
        else if (reader.cancelled)
            showStatusMessage(QStringLiteral(" 信息：已取消读取文件"), 2000);
        else if (titled)
            showStatusMessage(QStringLiteral(" 信息：读取文件OK"), 2000);
    }

    if (ownCursor)
        setCursor(oldCursor);
    else
        unsetCursor();
}

void ClsImportDatas::showCell(int row, int column)
{
    const QModelIndex index = gridModel->index(row, column);
    // The selection is cleared and the current index is moved with NoUpdate, so the cell gets the
    // focus frame but no selection colour.
    tableWgt->clearSelection();
    if (QItemSelectionModel *selection = tableWgt->selectionModel())
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    tableWgt->scrollTo(index);
    tableWgt->setFocus();
}

void ClsImportDatas::pbCancelClicked()
{
    // Only the rows go; a zero row count keeps the columns and their titles.
    gridModel->setRowCount(0);
}

// Both slots are virtual and empty here, so an import screen without its own template or save does
// nothing on these buttons.
void ClsImportDatas::pbModelClicked() {}

void ClsImportDatas::pbSaveClicked() {}
