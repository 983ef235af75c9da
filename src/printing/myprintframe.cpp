#include "printing/myprintframe.h"

#include "foundation/displayformat.h"
#include "foundation/inisettings.h"
#include "foundation/msgbox.h"
#include "foundation/mytabletools.h"
#include "foundation/mytools.h"
#include "printing/myprintsetupdialog.h"
#include "printing/printseam.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Packs a cell into one hash key, with the row in the high 32 bits and the column in the low 32:
// row 2, column 3 gives 0x0000000200000003.
quint64 cellKey(int row, int column) { return (quint64(quint32(row)) << 32) | quint32(column); }

// The caller owns the returned object; every use here wraps it in a QScopedPointer, so the
// settings object is freed when the method returns.
IniSettings *openIni(const QString &file)
{
    return new IniSettings(file);
}
} // namespace

MyPrintFrame::MyPrintFrame(QWidget *parent, bool buttonsBelow, bool useTableWidget) : QFrame(parent)
{
    labelsVisible = true;

    // the paper
    paperFrame = new QFrame(this);
    paperFrame->setObjectName(QStringLiteral("paperFrame"));
    paperFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont paperFont = paperFrame->font();
    paperFont.setPointSize(10);
    paperFrame->setFont(paperFont);

    labTitle = new QLabel(paperFrame);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    // The title is bold (weight 75), 15 points and underlined by default; an ini "Font/Title"
    // entry replaces this font in readSetupFromIni.
    QFont titleFont(QStringLiteral("宋体"), 15, 75, false);
    titleFont.setUnderline(true);
    labTitle->setFont(titleFont);
    auto makeLabel = [this](const char *name) {
        auto *l = new QLabel(paperFrame);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    labLeft = makeLabel("labLeft");
    labCentre = makeLabel("labCentre");
    labCentre->setAlignment(Qt::AlignCenter);
    labRight = makeLabel("labRight");
    labLFoot = makeLabel("labLFoot");
    labCFoot = makeLabel("labCFoot");
    labRFoot = makeLabel("labRFoot");

    // Either widget is put behind the common table pointer; tableWidget stays null in view mode,
    // and several print paths test it to reach per-item data such as header items and fonts.
    if (useTableWidget) {
        tableWidget = new QTableWidget(paperFrame);
        tableWidget->setObjectName(QStringLiteral("tableWidget"));
        table = tableWidget;
        tableTools = new MyTableTools(tableWidget, this, QString());
    } else {
        tableView = new QTableView(paperFrame);
        tableView->setObjectName(QStringLiteral("tableView"));
        table = tableView;
        tableTools = new MyTableTools(tableView, this, QString());
    }
    // The paper is only for display and printing, so no cell can be edited.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The paper's rows are stacked from top to bottom as title, header labels, table and footer
    // labels; drawLabelRow and renderPage read these layouts' geometry to place the printed
    // labels.
    auto *paperLayout = new QVBoxLayout(paperFrame);
    paperLayout->setContentsMargins(0, 0, 0, 0);
    hbTitle0 = new QHBoxLayout;
    hbTitle0->setObjectName(QStringLiteral("hbTitle0"));
    hbTitle0->addStretch(1);
    hbTitle0->addWidget(labTitle);
    hbTitle0->addStretch(1);
    hbTitle1 = new QHBoxLayout;
    hbTitle1->setObjectName(QStringLiteral("hbTitle1"));
    hbTitle1->addWidget(labLeft);
    hbTitle1->addStretch(1);
    hbTitle1->addWidget(labCentre);
    hbTitle1->addStretch(1);
    hbTitle1->addWidget(labRight);
    hbFeet = new QHBoxLayout;
    hbFeet->setObjectName(QStringLiteral("hbFeet"));
    hbFeet->addWidget(labLFoot);
    hbFeet->addStretch(1);
    hbFeet->addWidget(labCFoot);
    hbFeet->addStretch(1);
    hbFeet->addWidget(labRFoot);
    paperLayout->addLayout(hbTitle0);
    paperLayout->addLayout(hbTitle1);
    paperLayout->addWidget(table);
    paperLayout->addLayout(hbFeet);

    // printer chooser and printer
    // The system's printers and "PDF 文件"; the system's default printer is chosen, else the
    // first entry (the PDF file when the system has no printer).
    cbxPrinter = new QComboBox;
    cbxPrinter->setObjectName(QStringLiteral("cbxPrinter"));
    const QStringList names = PrintSeam::printerChoices();
    cbxPrinter->addItems(names);
    const QString systemDefault = PrintSeam::defaultPrinterName();
    // An empty default name gives -1, so the first entry is chosen; indexOf also gives -1 when the
    // default is not among the choices.
    const int def = systemDefault.isEmpty() ? -1 : names.indexOf(systemDefault);
    cbxPrinter->setCurrentIndex(def >= 0 ? def : 0);
    // QPrinter is not a QObject and has no parent, so the destructor deletes it.
    printer = new QPrinter(QPrinter::ScreenResolution);
    printer->setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    // The PDF choice is not a system printer name, so the printer's name is left as it is for it.
    if (!cbxPrinter->currentText().isEmpty() && !PrintSeam::isPdfChoice(cbxPrinter->currentText()))
        printer->setPrinterName(cbxPrinter->currentText());

    pbPreview = new QPushButton(QStringLiteral("打印预览(&V)"));
    pbPreview->setObjectName(QStringLiteral("pbPreview"));
    pbPreview->setToolTip(QStringLiteral("之中打印可以有选择性打印，例仅打印第2页"));
    pbSetupPage = new QPushButton(QStringLiteral("页面设置(&S )"));
    pbSetupPage->setToolTip(QStringLiteral("具有记忆功能，保存在ini文件中"));
    pbPrint = new QPushButton(QStringLiteral("打印输出(&P)"));
    pbPrint->setObjectName(QStringLiteral("pbPrint"));
    pbPrint->setToolTip(QStringLiteral(
        "需要仅仅打印其中一页时，可以先“打印预览”，然后利用打印预览中的打印完成"));
    pbExit = new QPushButton(QStringLiteral("退  出(&E)"));

    // With the buttons in a row below the paper, each button gets an equal stretch; in a column
    // beside it they keep stretch 0, and the chooser is capped at 150 pixels wide.
    int stretch = 0;
    if (buttonsBelow) {
        mainLayout = new QVBoxLayout(this);
        buttonLayout = new QHBoxLayout;
        stretch = 1;
    } else {
        mainLayout = new QHBoxLayout(this);
        buttonLayout = new QVBoxLayout;
        cbxPrinter->setMaximumWidth(150);
    }
    buttonLayout->addWidget(cbxPrinter, stretch);
    buttonLayout->addWidget(pbPreview, stretch);
    buttonLayout->addWidget(pbPrint, stretch);
    buttonLayout->addWidget(pbSetupPage, stretch);
    buttonLayout->addWidget(pbExit, stretch);
    mainLayout->addWidget(paperFrame, 10);
    mainLayout->addLayout(buttonLayout, 1);

    connect(pbExit, &QPushButton::clicked, this, &MyPrintFrame::pbExitClicked);
    connect(pbPrint, &QPushButton::clicked, this, &MyPrintFrame::pbPrintClicked);
    connect(pbSetupPage, &QPushButton::clicked, this, &MyPrintFrame::pbSetupPageClicked);
    connect(pbPreview, &QPushButton::clicked, this, &MyPrintFrame::pbPreviewClicked);
    // The slot receives the entry's text rather than its index, so it both sets the printer name
    // and stores it in the ini.
    connect(cbxPrinter, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { cbxPrinterCurrentChanged(cbxPrinter->itemText(index)); });
}

MyPrintFrame::~MyPrintFrame() { delete printer; }

QString MyPrintFrame::iniGroup() const { return tableTools->myIniGroup; }
QString MyPrintFrame::iniFile() const { return tableTools->iniFileName; }
void MyPrintFrame::setIniGroup(const QString &group) { tableTools->myIniGroup = group; }
void MyPrintFrame::setIniFile(const QString &file) { tableTools->iniFileName = file; }

void MyPrintFrame::hideLayoutWidgets(QLayout *layout, bool visible)
{
    for (int i = 0; i < layout->count(); ++i) {
        if (QWidget *w = layout->itemAt(i)->widget())
            w->setVisible(visible);
    }
}

void MyPrintFrame::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Spontaneous shows come from the window system, for example when a minimised window is
    // restored; only shows made by the program reread the setup.
    if (event->spontaneous())
        return;
    readSetupFromIni();
    // The chooser is hidden when it has fewer than two entries or when showPrinterCombo is off;
    // refreshPrinterChoices can show it again later.
    if (!cbxPrinter->isHidden() && (cbxPrinter->count() < 2 || !showPrinterCombo))
        cbxPrinter->hide();
    // The label spacing goes above and below the header-label row; renderPage also adds labelSpace
    // after each printed label row.
    if (labelsVisible && labelSpace > 0)
        hbTitle1->setContentsMargins(0, labelSpace, 0, labelSpace);
    if (!labelsVisible) {
        // With labels off, every widget in the three label rows is hidden, and drawLabelRow skips
        // hidden labels, so they are not printed either.
        hideLayoutWidgets(hbTitle0, false);
        hideLayoutWidgets(hbTitle1, false);
        hideLayoutWidgets(hbFeet, false);
    }
}

void MyPrintFrame::closeEvent(QCloseEvent *event)
{
    // The close is refused and only the parent is hidden, so the frame and its state can be shown
    // again later.
    if (closeHidesParent) {
        if (parentWidget())
            parentWidget()->hide();
        event->ignore();
        return;
    }
    QFrame::closeEvent(event);
}

void MyPrintFrame::pbExitClicked()
{
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}

void MyPrintFrame::readSetupFromIni()
{
    // Without a group nothing is read and the printer keeps its constructor defaults; the same
    // empty group is used unchanged by cbxPrinterCurrentChanged when it writes.
    if (tableTools->myIniGroup.isEmpty()) {
        MsgBox::warning(nullptr, QStringLiteral("警告"),
                        QStringLiteral("  MyPrintFrame::readSetupFromIni()不能读取无名的ini文件，"
                                       "因为指定表格QTableWidget的myIniGroup空。"));
        return;
    }
    QScopedPointer<IniSettings> s(openIni(tableTools->iniFileName));
    s->beginGroup(tableTools->myIniGroup);

    const int paper = s->value(QStringLiteral("Paper/Size"), 0).toInt();
    printer->setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(paper)));
    // The stored value is taken as an int of the orientation; only 1 gives landscape, and any
    // other number gives portrait.
    const int orientation = s->value(QStringLiteral("PaPer/Orientation"),
                                     int(printer->pageLayout().orientation())).toInt();
    printer->setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Each missing margin key falls back to the printer's current margin in millimetres, so the 20
    // mm set in the constructor stays in place until a value is stored.
    const QMarginsF m = printer->pageLayout().margins(QPageLayout::Millimeter);
    const QMarginsF stored(s->value(QStringLiteral("PageMargins/Left"), m.left()).toDouble(),
                           s->value(QStringLiteral("PageMargins/Top"), m.top()).toDouble(),
                           s->value(QStringLiteral("PageMargins/Right"), m.right()).toDouble(),
                           s->value(QStringLiteral("PageMargins/Bottom"), m.bottom()).toDouble());
    printer->setPageMargins(stored, QPageLayout::Millimeter);

    // -1 marks a missing key, so only a stored value of 0 or more replaces the current alignment;
    // alignHor 2 selects the fill mode in printTo.
    const int align = s->value(QStringLiteral("Page/AlignHor"), -1).toInt();
    if (align >= 0)
        alignHor = align;
    const QString titleFont = s->value(QStringLiteral("Font/Title")).toString();
    if (!titleFont.isEmpty())
        labTitle->setFont(MyTools().fontFromString(titleFont));
    const QString labelFont = s->value(QStringLiteral("Font/Label")).toString();
    if (!labelFont.isEmpty())
        paperFrame->setFont(MyTools().fontFromString(labelFont));
    labelSpace = s->value(QStringLiteral("LabelSpace"), labelSpace).toInt();
    // With no stored position, "Null" is looked up as an object name; none of the labels this
    // constructor names is called that, so in that case the page-number label is cleared.
    const QString pos = s->value(QStringLiteral("PageNum/Pos"), QStringLiteral("Null")).toString();
    pageNumberFormat = s->value(QStringLiteral("PageNum/Format"), pageNumberFormat).toString();
    setPageNumberLabel(pos, pageNumberFormat);
    cellLeftMargin = s->value(QStringLiteral("Cell/LeftMargin"), cellLeftMargin).toInt();
    cellRightMargin = s->value(QStringLiteral("Cell/RightMargin"), cellRightMargin).toInt();
    const int flag = s->value(QStringLiteral("Cell/TextFlag"), -1).toInt();
    if (flag >= 0)
        cellTextFlag = flag;
    autoSmallerFont = s->value(QStringLiteral("Cell/AutoSmaller"), true).toBool();
    const QString name = s->value(QStringLiteral("Printer/Name")).toString();
    // Signals are blocked while the stored printer is selected, so cbxPrinterCurrentChanged does
    // not write the same name back; the earlier blocking state is then restored rather than simply
    // switched on again.
    if (!name.isEmpty() && name != cbxPrinter->currentText()) {
        const int index = cbxPrinter->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0) {
            const bool blocked = cbxPrinter->blockSignals(true);
            cbxPrinter->setCurrentIndex(index);
            cbxPrinter->blockSignals(blocked);
            if (!PrintSeam::isPdfChoice(name))
                printer->setPrinterName(name);
        }
    }
    s->endGroup();
}

void MyPrintFrame::refreshPrinterChoices()
{
    const QStringList names = PrintSeam::printerChoices();
    QStringList shown;
    // Compares the system's choices with the chooser's entries in order; when they match, the
    // selection is left alone.
    for (int i = 0; i < cbxPrinter->count(); ++i)
        shown << cbxPrinter->itemText(i);
    if (names == shown)
        return;
    const QString current = cbxPrinter->currentText();
    const bool blocked = cbxPrinter->blockSignals(true);
    cbxPrinter->clear();
    cbxPrinter->addItems(names);
    // After the rebuild, the previous choice is kept if it is still listed; otherwise the system
    // default is used, and failing that the first entry. Signals stay blocked throughout, so
    // nothing is written to the ini.
    int index = names.indexOf(current);
    if (index < 0 && !PrintSeam::defaultPrinterName().isEmpty())
        index = names.indexOf(PrintSeam::defaultPrinterName());
    cbxPrinter->setCurrentIndex(index >= 0 ? index : 0);
    cbxPrinter->blockSignals(blocked);
    // A chooser hidden for want of a second entry appears once there is one.
    if (showPrinterCombo && cbxPrinter->count() >= 2 && cbxPrinter->isHidden() && isVisible())
        cbxPrinter->show();
}

bool MyPrintFrame::preparePrinter(QString *error)
{
    refreshPrinterChoices();
    // The chooser is refreshed first, so a printer added or removed since the frame was shown is
    // taken into account; the error text is filled in when this returns false.
    return PrintSeam::preparePrint(printer, cbxPrinter->currentText(), windowTitle(), this, error);
}

void MyPrintFrame::cbxPrinterCurrentChanged(const QString &printerName)
{
    // The name is saved even for the PDF choice, so readSetupFromIni selects it again on the next
    // show.
    if (!PrintSeam::isPdfChoice(printerName))
        printer->setPrinterName(printerName);
    QScopedPointer<IniSettings> s(openIni(tableTools->iniFileName));
    s->beginGroup(tableTools->myIniGroup);
    s->setValue(QStringLiteral("Printer/Name"), printerName);
    s->endGroup();
}

bool MyPrintFrame::setPageNumberLabel(QLabel *label, const QString &format)
{
    // A null label or an invalid format leaves the current page-number label as it was and returns
    // false.
    if (!label || !PrintLayout::isValidPageNumberFormat(format))
        return false;
    // For the label that already carries the number, only its text is updated, and only when the
    // text differs.
    if (label == pageNumberLabel) {
        if (label->text() != format)
            label->setText(format);
        return true;
    }
    // The previous label loses its text and tooltip, so at most one label carries the page number.
    clearPageNumberLabel();
    label->setText(format);
    label->setToolTip(QStringLiteral("指定页码标签"));
    pageNumberLabel = label;
    return true;
}

bool MyPrintFrame::setPageNumberLabel(const QString &objectName, const QString &format)
{
    // findChildren searches every descendant QLabel, including those nested inside the table, and
    // the first one with a matching name is used; when none matches, the page-number label is
    // cleared and false is returned.
    const QList<QLabel *> labels = findChildren<QLabel *>();
    for (QLabel *l : labels) {
        if (l->objectName() == objectName)
            return setPageNumberLabel(l, format);
    }
    clearPageNumberLabel();
    return false;
}

bool MyPrintFrame::setPageNumberLabel(QWidget *label)
{
    if (!label) {
        clearPageNumberLabel();
        return false;
    }
    // A widget that is not a QLabel casts to null, so false is returned without clearing the
    // current label; the format used is the one last read or set.
    return setPageNumberLabel(qobject_cast<QLabel *>(label), pageNumberFormat);
}

void MyPrintFrame::clearPageNumberLabel()
{
    if (pageNumberLabel) {
        pageNumberLabel->clear();
        pageNumberLabel->setToolTip(QString());
    }
    pageNumberLabel = nullptr;
}

void MyPrintFrame::pbSetupPageClicked()
{
    // The dialog is parented to the frame and shown without blocking.
    auto *dialog = new MyPrintSetupDialog(this);
    dialog->show();
}

void MyPrintFrame::pbPreviewClicked()
{
    if (!table->model() || table->model()->rowCount() < 1) {
        MsgBox::warning(nullptr, QStringLiteral("警告"), QStringLiteral("表格没有数据，不需要预览！"));
        return;
    }
    // Printing from the preview goes where the chooser says; the preview itself needs no
    // printer, so it opens even when there is none to print on.
    QString error;
    // The result is ignored on purpose: a failed preparation still leaves a printer the preview
    // can paint on.
    preparePrinter(&error);
    QPrintPreviewDialog preview(printer, nullptr);
    // The preview passes its own printer for each repaint, so the pages are laid out for that
    // printer's page.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { printTo(p); });
    PrintSeam::execDialog(&preview);
}

void MyPrintFrame::pbPrintClicked()
{
    QString error;
    if (!preparePrinter(&error)) {
        MsgBox::warning(nullptr, QStringLiteral("警告"), QStringLiteral("打印失败：%1").arg(error));
        return;
    }
    PrintSeam::applyRedirect(printer);
    // printTo leaves its failure text in m_printError.
    if (!printTo(printer))
        MsgBox::warning(nullptr, QStringLiteral("警告"), QStringLiteral("打印失败：%1").arg(m_printError));
}

// Gives how much taller the title is on the device than its row is on screen, or 0 when the title
// is hidden or empty. For example, a printed height of 30 in a row 22 high gives 8; a printed
// height of 20 gives 0.
int MyPrintFrame::titleShift(QPaintDevice *device) const
{
    if (labTitle->isHidden() || labTitle->text().isEmpty())
        return 0;
    const int printed = QFontMetrics(labTitle->font(), device).height();
    return qMax(0, printed - hbTitle0->contentsRect().height());
}

// Uses the screen metrics of the left footer label's font plus the spacing above the footer.
int MyPrintFrame::footerHeight() const { return labelSpace + QFontMetrics(labLFoot->font()).height(); }

// Adds the vertical header's width only when that header is shown.
int MyPrintFrame::printedTableWidth() const
{
    const QHeaderView *vh = table->verticalHeader();
    return table->horizontalHeader()->length() + (vh->isHidden() ? 0 : vh->width());
}

// Gives the last row of the row span that covers the cell, or the row itself when no span covers
// it; the map is filled by rowBoxes.
int MyPrintFrame::spanEndRow(int row, int column) const
{
    return m_spanEnds.value(cellKey(row, column), row);
}

// Measures each row for page breaking: its height (0 when hidden), its block height (the visible
// height of a row span starting in it, when that is larger), and, for a table widget, a forced
// break after it when its vertical header item has "newPage" as user data. It also rebuilds
// m_spanEnds, even though the method is const.
QVector<PrintLayout::RowBox> MyPrintFrame::rowBoxes() const
{
    m_spanEnds.clear();
    QVector<PrintLayout::RowBox> boxes;
    const QAbstractItemModel *model = table->model();
    if (!model)
        return boxes;
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    // For each column, the last row covered by a span begun above; a cell inside such a span is
    // never taken as the start of a new span.
    QVector<int> coverEnd(columns, -1);
    boxes.resize(rows);
    for (int r = 0; r < rows; ++r) {
        PrintLayout::RowBox &box = boxes[r];
        box.hidden = table->isRowHidden(r);
        box.height = box.hidden ? 0 : table->rowHeight(r);
        box.blockHeight = box.height;
        if (tableWidget) {
            const QTableWidgetItem *vItem = tableWidget->verticalHeaderItem(r);
            box.breakAfter = vItem && vItem->data(Qt::UserRole).toString() == QLatin1String("newPage");
        }
        for (int c = 0; c < columns; ++c) {
            if (table->isColumnHidden(c))
                continue;
            const int columnSpan = qMax(1, table->columnSpan(r, c));
            if (r > coverEnd.at(c)) {
                const int rowSpan = table->rowSpan(r, c);
                if (rowSpan > 1) {
                    // A span is cut at the model's last row. Each cell of its rectangle maps to
                    // that end row, so spanEndRow also answers for rows in the middle of the span.
                    const int end = qMin(rows - 1, r + rowSpan - 1);
                    for (int k = 0; k < columnSpan && c + k < columns; ++k)
                        coverEnd[c + k] = end;
                    // Only visible rows count: a 3-row span over rows with heights 20, 20 and 25,
                    // with the middle row hidden, gives a block of 45, so the first row's
                    // blockHeight becomes 45.
                    int block = 0;
                    for (int rr = r; rr <= end; ++rr) {
                        if (!table->isRowHidden(rr))
                            block += table->rowHeight(rr);
                        for (int k = 0; k < columnSpan && c + k < columns; ++k)
                            m_spanEnds.insert(cellKey(rr, c + k), end);
                    }
                    if (!box.hidden)
                        box.blockHeight = qMax(box.blockHeight, block);
                }
            }
            // Skips the rest of a column span so its cells are not examined as separate starts.
            c += columnSpan - 1;
        }
    }
    return boxes;
}

// Prints every row of the table onto the target and returns false on failure, leaving the reason
// in m_printError; beforePrint and afterPrint run before and after the print.
bool MyPrintFrame::printTo(QPrinter *target)
{
    beforePrint();
    QHeaderView *hh = table->horizontalHeader();
    const int columns = table->model() ? table->model()->columnCount() : 0;

    // fill mode: scale the visible columns to the page width for this print only
    QVector<int> savedWidths;
    const bool fill = alignHor == 2;
    const QRect pageRect = target->pageLayout().paintRectPixels(target->resolution());
    if (fill) {
        const int inset = table->x() + table->frameWidth();
        const QHeaderView *vh = table->verticalHeader();
        const float ratio = PrintLayout::fillRatio(pageRect.width(), vh->isHidden() ? 0 : vh->width(),
                                                   inset, hh->length());
        // Disconnecting keeps the temporary widths from being saved as the user's column widths;
        // the connection is restored only if it existed, because disconnect returns true only
        // then.
        const bool wasConnected = QObject::disconnect(hh, SIGNAL(sectionResized(int,int,int)), tableTools,
                                                      SLOT(slotSaveColumnsWidth()));
        for (int c = 0; c < columns; ++c) {
            savedWidths << table->columnWidth(c);
            if (!table->isColumnHidden(c))
                table->setColumnWidth(c, PrintLayout::scaledWidth(ratio, table->columnWidth(c)));
        }
        if (wasConnected)
            QObject::connect(hh, SIGNAL(sectionResized(int,int,int)), tableTools, SLOT(slotSaveColumnsWidth()));
    }

    // The paper is made as wide as the whole table plus its insets on both sides, so that printing
    // shows every column rather than the width seen on screen. The layout is activated so the
    // label positions follow the new width.
    const int paperWidth = printedTableWidth() + 2 * (paperFrame->frameWidth() + table->x() + table->frameWidth());
    paperFrame->resize(paperWidth, paperFrame->height());
    if (paperFrame->layout())
        paperFrame->layout()->activate();

    // A paper wider than the page is painted scaled down to the page's width, so that no column,
    // header text or label is cut off at the edges; the page then holds proportionally more.
    const qreal scale = PrintLayout::fitScale(pageRect.width(), paperFrame->width());
    // The page height is in paper units: at a scale of 0.5, a page 1000 pixels high holds 2000
    // units of the paper.
    m_pageHeight = int(pageRect.height() / scale);
    m_titleShift = titleShift(target);
    m_boxes = rowBoxes();
    m_inPrint = true;
    const int rowCount = m_boxes.size();

    int pageCount = 0;
    // The total is needed only when the page-number text contains %2, and the dry run passes a
    // page count of 1; otherwise the count stays 0.
    if (pageNumberLabel && pageNumberLabel->text().contains(QLatin1String("%2"), Qt::CaseSensitive)) {
        // a dry run through the same page breaks as the painting below
        int row = 0;
        int pageNo = 1;
        while (row < rowCount) {
            // renderPage returns the last row placed, or the row count once the final row is
            // placed, so adding 1 either moves to the next page's first row or ends the loop.
            row = renderPage(nullptr, row, 0, 1, pageNo) + 1;
            ++pageCount;
            ++pageNo;
        }
    }

    QPainter painter;
    const bool started = painter.begin(target);
    bool ok = started;
    // When the painter cannot start, no page is painted, but the columns are still restored and
    // the per-print state reset below.
    m_printError = started ? QString() : PrintSeam::cannotStartText(target);
    if (started) {
        const int xOffset = PrintLayout::paperXOffset(alignHor, int(pageRect.width() / scale), paperFrame->width());
        int row = 0;
        int pageNo = 1;
        while (row < rowCount) {
            // The printer's state is checked before each page, so an aborted or failed job stops
            // at a page boundary.
            if (target->printerState() == QPrinter::Aborted || target->printerState() == QPrinter::Error) {
                ok = false;
                m_printError = QStringLiteral("打印被中止或出错。");
                break;
            }
            painter.resetTransform();
            painter.scale(scale, scale);
            row = renderPage(&painter, row, xOffset, pageCount, pageNo) + 1;
            // A new page is requested only between pages, never after the last one.
            if (row < rowCount && !target->newPage()) {
                ok = false;
                m_printError = QStringLiteral("打印机不能开始新的一页。");
                break;
            }
            ++pageNo;
        }
        // A failure in ending the painter is reported only when no earlier error was recorded, so
        // the first error message is kept.
        if (!painter.end() && ok) {
            ok = false;
            m_printError = QStringLiteral("打印输出没有完成。");
        }
    }

    paperFrame->hide();
    paperFrame->show();
    if (fill) {
        const bool wasConnected = QObject::disconnect(hh, SIGNAL(sectionResized(int,int,int)), tableTools,
                                                      SLOT(slotSaveColumnsWidth()));
        // Restoring is bounded by the current column count as well, in case the model has fewer
        // columns by now.
        for (int c = 0; c < savedWidths.size() && c < table->model()->columnCount(); ++c) {
            if (!table->isColumnHidden(c))
                table->setColumnWidth(c, savedWidths.at(c));
        }
        if (wasConnected)
            QObject::connect(hh, SIGNAL(sectionResized(int,int,int)), tableTools, SLOT(slotSaveColumnsWidth()));
    }
    // The per-print state is cleared so that a later renderPage call outside printTo measures with
    // the frame's own printer.
    m_boxes.clear();
    m_inPrint = false;
    m_pageHeight = 0;
    m_titleShift = 0;
    afterPrint();
    return ok;
}

// Lays out one page starting at startRow and, with a painter, draws it; with a null painter it
// only finds the page break. It returns the last row placed, or the row count when the final row
// is on this page.
int MyPrintFrame::renderPage(QPainter *painter, int startRow, int xOffset, int pageCount, int pageNo)
{
    const int rowCount = table->model() ? table->model()->rowCount() : 0;
    // Outside a print, or when the model's row count no longer matches, the row boxes are measured
    // again.
    if (!m_inPrint || m_boxes.size() != rowCount)
        m_boxes = rowBoxes();
    if (!m_inPrint) {
        m_pageHeight = printer->pageLayout().paintRectPixels(printer->resolution()).height();
        m_titleShift = titleShift(printer);
        if (paperFrame->layout())
            paperFrame->layout()->activate();   // label rows where the screen shows them
    }

    // Everything under a printed title moves down by what the title needs beyond its row's
    // height on screen, so that the title never overlaps the header labels.
    int y = 0;
    int shift = 0;
    // The title row is skipped on later pages when titleFirstPageOnly is set, and then no title
    // shift applies to what follows.
    if (!titleFirstPageOnly || pageNo == 1) {
        if (painter)
            drawLabelRow(hbTitle0, painter, xOffset, 0, pageCount, pageNo);
        shift = m_titleShift;
        y = hbTitle0->contentsRect().bottom() + labelSpace + shift;
    }
    if (!headerLabelsFirstPageOnly || pageNo == 1) {
        if (painter)
            drawLabelRow(hbTitle1, painter, xOffset, shift, pageCount, pageNo);
        // This y replaces the title's y, because the header-label row sits below the title row in
        // the same layout; when neither row is drawn, the table starts at 0.
        y = hbTitle1->contentsRect().bottom() + labelSpace + shift;
    }

    QFont printFont;
    // A print font is used only for a table widget whose helper has one stored; it then overrides
    // every header and cell font.
    const bool hasPrintFont = tableWidget && !tableTools->printFont.isEmpty();
    if (hasPrintFont)
        printFont = MyTools().fontFromString(tableTools->printFont);

    if (!table->horizontalHeader()->isHidden()) {
        if (painter)
            drawHeaderRow(painter, xOffset, y, hasPrintFont ? &printFont : nullptr);
        y += table->horizontalHeader()->height();
    }

    // The last row that fits is chosen from the row boxes, the space used above the table, the
    // footer's height and the page height.
    const int last = PrintLayout::lastRowOnPage(m_boxes, startRow, y, footerHeight(), m_pageHeight);
    if (painter) {
        y = paintCells(painter, startRow, last, xOffset, y, hasPrintFont ? &printFont : nullptr);
        if (!footerLabelsFirstPageOnly || pageNo == 1)
            drawLabelRow(hbFeet, painter, xOffset, y + labelSpace, pageCount, pageNo);
    }
    // When the final row is on this page, the row count is returned so the caller's loop ends.
    return last >= rowCount - 1 ? rowCount : last;
}

// Draws rows startRow to lastRow with the cells' text and, when drawGrid is set, their borders,
// and returns the y just below the last drawn row.
int MyPrintFrame::paintCells(QPainter *painter, int startRow, int lastRow, int x, int y, const QFont *printFont)
{
    const QAbstractItemModel *model = table->model();
    const int columns = model->columnCount();
    const int vhWidth = table->verticalHeader()->width();
    const bool rowHeader = tableWidget && !table->verticalHeader()->isHidden();
    QSet<quint64> covered;   // cells under a row span begun on this page
    for (int r = startRow; r <= lastRow && r < model->rowCount(); ++r) {
        if (table->isRowHidden(r))
            continue;
        int cx = table->x() + x;
        const int rh = table->rowHeight(r);
        // The row header is drawn only for a table widget; a row without a header item shows its
        // zero-based row number.
        if (rowHeader) {
            const QRect rect(cx, y, vhWidth, rh);
            const QTableWidgetItem *item = tableWidget->verticalHeaderItem(r);
            QString text;
            int align = Qt::AlignCenter;
            QFont font = paperFrame->font();
            if (item) {
                text = DisplayFormat::cellText(item->data(Qt::DisplayRole));
                align = item->data(Qt::TextAlignmentRole).toInt();
                const QVariant f = item->data(Qt::FontRole);
                // An item without a font role falls back to a default QFont, not to the paper's
                // font.
                font = f.canConvert<QFont>() ? f.value<QFont>() : QFont();
            } else {
                text = QString::number(r);
            }
            if (printFont)
                font = *printFont;
            painter->setFont(font);
            painter->drawText(rect, align | cellTextFlag, text);
            if (drawGrid)
                painter->drawRect(rect);
            cx += vhWidth;
        }
        for (int c = 0; c < columns; ++c) {
            if (table->isColumnHidden(c))
                continue;
            const int columnSpan = qMax(1, table->columnSpan(r, c));
            int w = 0;
            // A column span's width is the sum of its columns: widths 60 and 40 give a 100-wide
            // cell.
            for (int k = 0; k < columnSpan && c + k < columns; ++k)
                w += table->columnWidth(c + k);
            // Cells under a span begun higher on this page are skipped, but the x position still
            // moves past them.
            if (covered.contains(cellKey(r, c))) {
                c += columnSpan - 1;
                cx += w;
                continue;
            }
            // a span reaches down to its last row; one begun on an earlier page is drawn as a
            // separate cell over the rows it still covers
            const int end = qMin(spanEndRow(r, c), lastRow);
            int h = rh;
            for (int rr = r + 1; rr <= end; ++rr) {
                if (!table->isRowHidden(rr))
                    h += table->rowHeight(rr);
                for (int k = 0; k < columnSpan; ++k)
                    covered.insert(cellKey(rr, c + k));
            }
            const QRect cell(cx, y, w, h);
            if (drawGrid)
                painter->drawRect(cell);
            const QModelIndex index = model->index(r, c);
            // In a table widget an empty cell has no item, so only its border is drawn.
            const bool hasItem = !tableWidget || tableWidget->item(r, c);
            if (hasItem) {
                const QString text = DisplayFormat::cellText(model->data(index, Qt::DisplayRole));
                QFont font;
                if (printFont) {
                    font = *printFont;
                } else if (tableWidget) {
                    const QVariant f = model->data(index, Qt::FontRole);
                    font = f.canConvert<QFont>() ? f.value<QFont>() : QFont();
                } else {
                    font = table->font();
                }
                // The font is made smaller by one step only (one point, or one pixel when its size
                // is in pixels), so text can remain wider than the cell: 10 points becomes 9.
                if (autoSmallerFont && QFontMetrics(font, painter->device()).horizontalAdvance(text) > w) {
                    if (font.pointSizeF() > 0)
                        font.setPointSizeF(font.pointSizeF() - 1);
                    else if (font.pixelSize() > 1)
                        font.setPixelSize(font.pixelSize() - 1);
                }
                int align = model->data(index, Qt::TextAlignmentRole).toInt();
                // Text with no vertical alignment is centred vertically.
                if (!(align & Qt::AlignVertical_Mask))
                    align |= Qt::AlignVCenter;
                painter->setFont(font);
                // The text is inset by the cell margins, while the border uses the full cell.
                const QRect textRect(cx + cellLeftMargin, y, w - cellLeftMargin - cellRightMargin, h);
                painter->drawText(textRect, align | cellTextFlag, text);
            }
            c += columnSpan - 1;
            cx += w;
        }
        // Only the starting row's height is added, because the rows a span covers are still walked
        // here, each adding its own height.
        y += rh;
    }
    return y;
}

// Draws the horizontal header at y. For a table widget this includes the corner over the vertical
// header and any non-empty QLabels placed on the header, at their own offsets.
void MyPrintFrame::drawHeaderRow(QPainter *painter, int x, int y, const QFont *font)
{
    QHeaderView *hh = table->horizontalHeader();
    int cx = table->x() + x;
    const int hhHeight = hh->height();
    if (tableWidget) {
        if (!table->verticalHeader()->isHidden()) {
            const QRect corner(cx, y, table->verticalHeader()->width(), hhHeight);
            if (drawGrid)
                painter->drawRect(corner);
            cx += table->verticalHeader()->width();
        }
        const QList<QLabel *> labels = hh->findChildren<QLabel *>();
        for (QLabel *l : labels) {
            if (l->text().isEmpty())
                continue;
            const QRect rect(cx + l->x(), y, l->width() + 2 * l->lineWidth(), l->height() + paperFrame->frameWidth());
            painter->setFont(font ? *font : l->font());
            painter->drawText(rect, int(l->alignment()) | cellTextFlag, l->text());
            if (drawGrid)
                painter->drawRect(rect);
        }
    }
    painter->setFont(font ? *font : hh->font());
    const QAbstractItemModel *model = table->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (table->isColumnHidden(c))
            continue;
        // A column without a header item gets one with its number as text and the paper's font;
        // this changes the table widget itself, not only the printout.
        if (tableWidget && !tableWidget->horizontalHeaderItem(c)) {
            auto *item = new QTableWidgetItem(QString::number(c));
            item->setData(Qt::FontRole, paperFrame->font());
            tableWidget->setHorizontalHeaderItem(c, item);
        }
        const int w = table->columnWidth(c);
        const int align = model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
        // A header with a vertical alignment flag is drawn in the lower half of the header's
        // height; the text is always centred within its rectangle.
        const QRect rect = (align & Qt::AlignVertical_Mask) ? QRect(cx, y + hhHeight / 2, w, hhHeight / 2)
                                                             : QRect(cx, y, w, hhHeight);
        painter->drawText(rect, Qt::AlignCenter | cellTextFlag,
                          model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        if (drawGrid)
            painter->drawRect(rect);
        cx += w;
    }
}

// Draws the non-empty, visible labels of one label row at the given offsets, replacing the
// page-number placeholders with pageNo and pageCount.
void MyPrintFrame::drawLabelRow(QLayout *row, QPainter *painter, int x, int y, int pageCount, int pageNo)
{
    const int paperWidth = paperFrame->width();
    for (int i = 0; i < row->count(); ++i) {
        auto *label = qobject_cast<QLabel *>(row->itemAt(i)->widget());
        if (!label || label->isHidden() || label->text().isEmpty())
            continue;
        const QString text = PrintLayout::fillPageNumber(label->text(), pageNo, pageCount);
        QFont font;
        // The title keeps its own font; the other labels use the paper's font but keep their own
        // underline.
        if (label == labTitle) {
            font = label->font();
        } else {
            font = paperFrame->font();
            font.setUnderline(label->font().underline());
        }
        painter->setFont(font);
        const QFontMetrics fm(font, painter->device());
        // The centre label is drawn across the whole paper width from its left edge, so its
        // centred alignment puts it in the middle of the paper.
        int x0 = label == labCentre ? x : x + label->x();
        // Footer labels get their height from the caller's y alone, while title and header labels
        // keep their y within their rows.
        const int y0 = row == hbFeet ? 0 : label->y();
        const int height = fm.height();
        int width;
        if (label == labCentre) {
            width = paperWidth;
        } else {
            width = label->width();
            // An underlined label keeps its on-screen width, so the underline is as long as on
            // screen; otherwise the width is the text's own advance, which can move the label
            // left. For example, with a paper width of 600, a label at x 500 and text 150 wide, x0
            // becomes x + 450.
            if (!font.underline()) {
                width = fm.horizontalAdvance(text);
                // kept inside the paper, wherever the paper sits on the page
                if (label->x() + width > paperWidth)
                    x0 = x + paperWidth - width;
            }
        }
        painter->drawText(QRect(x0, y + y0, width, height), int(label->alignment()), text);
    }
}
