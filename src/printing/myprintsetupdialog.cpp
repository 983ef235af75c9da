/*
 * Edits a print frame's page setup in a dialog and writes the changes to the frame's INI group.
 * The constructor builds the widgets, copies the parent MyPrintFrame's printer layout, alignment,
 * fonts, spacing, page-number and cell settings into them, draws a miniature of the page at one
 * pixel per millimetre, and only then connects the signals, so loading fires no slot. Changes to
 * paper size, orientation, margins, alignment, fonts or page-number position redraw the miniature
 * on a separate preview printer, leaving the frame's printer alone until confirm. Confirming
 * copies each setting that differs from the frame into the frame and the INI file, then hides the
 * dialog; cancelling deletes it.
 */
#include "printing/myprintsetupdialog.h"

#include "foundation/inisettings.h"
#include "foundation/msgbox.h"
#include "foundation/mytabletools.h"
#include "printing/myprintframe.h"
#include "printing/printlayout.h"
#include "printing/printseam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Dynamic property on each margin box holding the value it showed right after loading;
// pbSaveClicked compares against it to tell whether the box was touched.
const char *const kMarginProperty = "oldValue";

// Frame with a sunken box border, used to group the orientation, margin and alignment controls.
QFrame *sunkenBox(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return f;
}

// Short button caption: the first four comma-separated fields of QFont::toString(), family first;
// the full string goes to the tooltip instead.
QString fontCaption(const QFont &font)
{
    return font.toString().split(QLatin1Char(',')).mid(0, 4).join(QLatin1Char(','));
}
} // namespace

MyPrintSetupDialog::MyPrintSetupDialog(QWidget *parent) : QDialog(parent)
{
    // The preview printer and painter are not QObject children, so the destructor deletes them;
    // the preview printer holds the page the miniature is drawn from.
    previewPrinter = new QPrinter(QPrinter::ScreenResolution);
    previewPainter = new QPainter;
    setWindowTitle(QStringLiteral("通用打印设置"));
    // frame is null when the parent is not a MyPrintFrame; loadFromFrame and pbSaveClicked then
    // return at once and the widgets keep their defaults.
    frame = qobject_cast<MyPrintFrame *>(parent);
    setupUi();
    loadFromFrame();
    slotDrawPageView();

    // Connected after loadFromFrame, so the setCurrentIndex, setValue and setChecked calls made
    // while loading fire no slot; the first miniature is drawn by the explicit call above.
    connect(cbxPaperSize, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MyPrintSetupDialog::cbxPaperSizeChanged);
    connect(pbTitleFont, &QPushButton::clicked, this, &MyPrintSetupDialog::slotFontSetupClicked);
    connect(pbLabelFont, &QPushButton::clicked, this, &MyPrintSetupDialog::slotFontSetupClicked);
    for (QRadioButton *r : {radioPortrait, radioLandscape})
        connect(r, &QRadioButton::clicked, this, &MyPrintSetupDialog::slotDrawPageView);
    for (QDoubleSpinBox *b : {dsbPageLeftMargin, dsbPageTopMargin, dsbPageRightMargin, dsbPageBottomMargin})
        connect(b, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &MyPrintSetupDialog::slotDrawPageView);
    for (QRadioButton *r : {radioNatrul, radioHContre, radioFill})
        connect(r, &QRadioButton::clicked, this, &MyPrintSetupDialog::slotDrawPageView);
    // Confirm and cancel end differently: pbSaveClicked hides the dialog, pbCancClicked deletes it
    // later.
    connect(pbSave, &QPushButton::clicked, this, &MyPrintSetupDialog::pbSaveClicked);
    connect(pbCane, &QPushButton::clicked, this, &MyPrintSetupDialog::pbCancClicked);
    connect(cbxPageNumPos, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MyPrintSetupDialog::slotDrawPageView);
}

MyPrintSetupDialog::~MyPrintSetupDialog()
{
    delete previewPainter;
    delete previewPrinter;
}

// Builds four group boxes (paper, labels, cells, page number) and the button row; the widgets kept
// in members are the ones read back later, the captions and frames belong to their parents.
void MyPrintSetupDialog::setupUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(25);
    auto group = [this](const QString &title) {
        auto *g = new QGroupBox(title, this);
        return g;
    };

    // paper
    QGroupBox *paper = group(QStringLiteral("纸  张"));
    auto *grid = new QGridLayout(paper);
    grid->setContentsMargins(30, 22, 2, 12);
    cbxPaperSize = new QComboBox(paper);
    // Each entry's data is read back as a QPageSize::PageSizeId; loadFromFrame picks the entry
    // whose data equals the frame printer's size id.
    cbxPaperSize->addItem(QStringLiteral("A5"), 9);
    cbxPaperSize->addItem(QStringLiteral("A4"), 0);
    cbxPaperSize->addItem(QStringLiteral("B4"), 19);
    cbxPaperSize->addItem(QStringLiteral("B5"), 1);
    grid->addWidget(new QLabel(QStringLiteral("纸张大小:"), paper), 0, 0);
    grid->addWidget(cbxPaperSize, 0, 1);

    QFrame *orientationBox = sunkenBox(paper);
    auto *hbOrientation = new QHBoxLayout(orientationBox);
    hbOrientation->setObjectName(QStringLiteral("hbOrientation"));
    hbOrientation->setContentsMargins(23, hbOrientation->contentsMargins().top(), 23,
                                      hbOrientation->contentsMargins().bottom());
    radioPortrait = new QRadioButton(QStringLiteral("纵向"), orientationBox);
    radioLandscape = new QRadioButton(QStringLiteral("横向"), orientationBox);
    hbOrientation->addWidget(radioPortrait);
    hbOrientation->addStretch();
    hbOrientation->addWidget(radioLandscape);
    grid->addWidget(new QLabel(QStringLiteral("纸张方向:"), paper), 1, 0);
    grid->addWidget(orientationBox, 1, 1);

    QFrame *marginBox = sunkenBox(paper);
    auto *form = new QFormLayout(marginBox);
    form->setContentsMargins(23, form->contentsMargins().top(), 23, form->contentsMargins().bottom());
    auto margin = [marginBox]() {
        auto *b = new QDoubleSpinBox(marginBox);
        // Two decimals, so a loaded margin shows rounded to hundredths; the exact loaded value
        // stays in m_loadedMargins.
        b->setDecimals(2);
        return b;
    };
    dsbPageTopMargin = margin();
    dsbPageLeftMargin = margin();
    dsbPageRightMargin = margin();
    dsbPageBottomMargin = margin();
    form->addRow(QStringLiteral("上边距："), dsbPageTopMargin);
    form->addRow(QStringLiteral("左边距："), dsbPageLeftMargin);
    form->addRow(QStringLiteral("右边距："), dsbPageRightMargin);
    form->addRow(QStringLiteral("下边距："), dsbPageBottomMargin);
    grid->addWidget(new QLabel(QStringLiteral("\n页 边 距：\n（毫 米）"), paper), 2, 0);
    grid->addWidget(marginBox, 2, 1);

    QFrame *alignBox = sunkenBox(paper);
    auto *alignLayout = new QHBoxLayout(alignBox);
    alignLayout->setContentsMargins(2, alignLayout->contentsMargins().top(), 0, alignLayout->contentsMargins().bottom());
    radioNatrul = new QRadioButton(QStringLiteral("自然"), alignBox);
    radioNatrul->setObjectName(QStringLiteral("radioNatrul"));
    radioNatrul->setToolTip(QStringLiteral("直接原始输出"));
    radioHContre = new QRadioButton(QStringLiteral("居中"), alignBox);
    radioHContre->setObjectName(QStringLiteral("radioHContre"));
    radioHContre->setToolTip(QStringLiteral("左右居中打印。打印之前按内容调整各列宽度，打印结束还原。缺省选项。"));
    radioFill = new QRadioButton(QStringLiteral("撑满"), alignBox);
    radioFill->setToolTip(QStringLiteral("横向宽度自适应打印"));
    alignLayout->addWidget(radioNatrul);
    alignLayout->addWidget(radioHContre);
    alignLayout->addWidget(radioFill);
    grid->addWidget(new QLabel(QStringLiteral("左右布局:"), paper), 3, 0);
    grid->addWidget(alignBox, 3, 1);

    labelView = new QLabel(paper);
    auto *shadow = new QGraphicsDropShadowEffect(labelView);
    shadow->setOffset(6, 6);
    shadow->setColor(QColor(0, 0, 0, 150));
    shadow->setBlurRadius(10);
    labelView->setGraphicsEffect(shadow);
    // The miniature spans all four rows of the grid's fourth column, which is kept at least 300
    // pixels wide.
    grid->addWidget(labelView, 0, 3, 4, 1);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(3, 300);
    layout->addWidget(paper);

    // labels
    QGroupBox *labels = group(QStringLiteral("标  签"));
    // Left-aligns the font captions on the two font buttons.
    labels->setStyleSheet(QStringLiteral(" QPushButton {text-align: left;}"));
    auto *labelRow = new QHBoxLayout(labels);
    labelRow->setContentsMargins(30, 22, 2, 12);
    // The font buttons hold the chosen fonts: their own font is what pbSaveClicked compares and
    // applies, and their tooltip is the string it writes to the INI.
    pbTitleFont = new QPushButton(labels);
    pbTitleFont->setObjectName(QStringLiteral("pbLabelTitleFont"));
    pbTitleFont->setFixedWidth(180);
    pbLabelFont = new QPushButton(labels);
    pbLabelFont->setObjectName(QStringLiteral("pbLabelTitleFont"));
    pbLabelFont->setFixedWidth(150);
    sbxLabelLineSpace = new QSpinBox(labels);
    labelRow->addWidget(new QLabel(QStringLiteral("标题字体:"), labels));
    labelRow->addWidget(pbTitleFont);
    labelRow->addStretch();
    labelRow->addWidget(new QLabel(QStringLiteral("其他:"), labels));
    labelRow->addWidget(pbLabelFont);
    labelRow->addSpacing(50);
    labelRow->addWidget(new QLabel(QStringLiteral("行间距:"), labels));
    labelRow->addWidget(sbxLabelLineSpace);
    layout->addWidget(labels);

    // cells
    QGroupBox *cells = group(QStringLiteral("单元格"));
    auto *cellRow = new QHBoxLayout(cells);
    cellRow->setContentsMargins(30, 22, 2, 12);
    sbxCellLeftMargin = new QSpinBox(cells);
    sbxCellRightMargin = new QSpinBox(cells);
    cbxTextFlag = new QComboBox(cells);
    // Each entry's data is the value kept in the frame's cellTextFlag, which the frame ORs into
    // every printed cell text; loadFromFrame chooses the entry whose data matches.
    cbxTextFlag->addItem(QStringLiteral("忽视边界"), 512);
    cbxTextFlag->addItem(QStringLiteral("按词换行"), 4096);
    cbxTextFlag->addItem(QStringLiteral("任意换行"), 8192);
    cbxTextFlag->addItem(QStringLiteral("越界裁剪"), 256);
    cbxTextFlag->setToolTip(QStringLiteral("任意换行时数字越界会换行，按词换行时数字不会换行。"));
    chbCellAutoSmallerFont = new QCheckBox(QStringLiteral("字号缩小"), cells);
    chbCellAutoSmallerFont->setToolTip(QStringLiteral("字体自动缩小一号"));
    cellRow->addWidget(new QLabel(QStringLiteral("左边距:"), cells));
    cellRow->addWidget(sbxCellLeftMargin);
    cellRow->addStretch();
    cellRow->addWidget(new QLabel(QStringLiteral("右边距:"), cells));
    cellRow->addWidget(sbxCellRightMargin);
    cellRow->addSpacing(50);
    cellRow->addWidget(new QLabel(QStringLiteral("内容超宽:"), cells));
    cellRow->addWidget(cbxTextFlag);
    cellRow->addWidget(chbCellAutoSmallerFont);
    layout->addWidget(cells);

    // page number
    QGroupBox *pageNum = group(QStringLiteral("页  码"));
    auto *pageRow = new QHBoxLayout(pageNum);
    pageRow->setContentsMargins(30, 22, 2, 12);
    cbxPageNumPos = new QComboBox(pageNum);
    // Each position's data is the object name of one of the frame's labels, or Null for no page
    // number; loadFromFrame finds the entry by the current label's name and pbSaveClicked hands
    // the name to setPageNumberLabel. The miniature looks for 上 or 下 in the caption to draw the
    // mark above or below the table.
    const QList<QPair<QString, QString>> positions = {
        {QStringLiteral("   无"), QStringLiteral("Null")},
        {QStringLiteral("表体上左"), QStringLiteral("labLeft")},
        {QStringLiteral("表体上中"), QStringLiteral("labCentre")},
        {QStringLiteral("表体上右"), QStringLiteral("labRight")},
        {QStringLiteral("表体下左"), QStringLiteral("labLFoot")},
        {QStringLiteral("表体下中"), QStringLiteral("labCFoot")},
        {QStringLiteral("表体下右"), QStringLiteral("labRFoot")}};
    for (const auto &p : positions)
        cbxPageNumPos->addItem(p.first, p.second);
    cbxPageNumFormat = new QComboBox(pageNum);
    // Editable, so a custom format can be typed; the confirm step checks it before use.
    cbxPageNumFormat->setEditable(true);
    cbxPageNumFormat->addItems({QStringLiteral("- %1/%2 - "), QStringLiteral("- %1 - "),
                                QStringLiteral("- 第%1页 - "), QStringLiteral("第%1页（共%2页）")});
    cbxPageNumFormat->setToolTip(QStringLiteral("%1和%2为程序约定，打印时将分别被替换为实际页号和总页数"));
    pageRow->addWidget(new QLabel(QStringLiteral("打印位置："), pageNum));
    pageRow->addWidget(cbxPageNumPos);
    pageRow->addStretch();
    pageRow->addWidget(new QLabel(QStringLiteral("显示格式（可编辑定制）："), pageNum));
    pageRow->addWidget(cbxPageNumFormat);
    layout->addWidget(pageNum);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    pbSave = new QPushButton(QStringLiteral("确认(&Y)"), this);
    pbSave->setFixedWidth(150);
    pbCane = new QPushButton(QStringLiteral("放弃(&C)"), this);
    pbCane->setFixedWidth(150);
    buttons->addWidget(pbSave);
    buttons->addWidget(pbCane);
    layout->addLayout(buttons);
}

// The font set on the button is the value later read back; the tooltip keeps the full QFont string
// and the text only the short caption.
void MyPrintSetupDialog::showFontOn(QPushButton *button, const QFont &font)
{
    button->setToolTip(font.toString());
    button->setText(fontCaption(font));
    button->setFont(font);
}

// Copies the frame's settings into the widgets and the preview printer; the frame's printer,
// labTitle and paperFrame must exist, since each is dereferenced.
void MyPrintSetupDialog::loadFromFrame()
{
    if (!frame)
        return;
    QPrinter *p = frame->printer;
    const QPageLayout layout = p->pageLayout();
    previewPrinter->setPageSize(layout.pageSize());
    // A size id not among the four entries gives index -1, so no entry is shown chosen while the
    // preview printer still carries the loaded size.
    const int sizeIndex = cbxPaperSize->findData(int(layout.pageSize().id()));
    cbxPaperSize->setCurrentIndex(sizeIndex);
    previewPrinter->setPageOrientation(layout.orientation());
    if (layout.orientation() == QPageLayout::Portrait)
        radioPortrait->setChecked(true);
    else
        radioLandscape->setChecked(true);

    // the boxes show the margins as they are, so that confirming unchanged boxes changes nothing
    m_loadedMargins = layout.margins(QPageLayout::Millimeter);
    previewPrinter->setPageMargins(m_loadedMargins, QPageLayout::Millimeter);
    const QList<QPair<QDoubleSpinBox *, double>> boxes = {{dsbPageLeftMargin, m_loadedMargins.left()},
                                                          {dsbPageTopMargin, m_loadedMargins.top()},
                                                          {dsbPageRightMargin, m_loadedMargins.right()},
                                                          {dsbPageBottomMargin, m_loadedMargins.bottom()}};
    for (const auto &b : boxes) {
        b.first->setValue(b.second);
        // Records the value as shown after rounding, not the loaded one: a loaded 20.004 mm shows
        // and records 20.00, so an untouched box later compares equal and the 20.004 is kept.
        b.first->setProperty(kMarginProperty, b.first->value());
    }

    // Any value other than 0 and 1 shows as fill.
    if (frame->alignHor == 0)
        radioNatrul->setChecked(true);
    else if (frame->alignHor == 1)
        radioHContre->setChecked(true);
    else
        radioFill->setChecked(true);

    // The title font comes from the title label, the font for the other labels from paperFrame,
    // where pbSaveClicked also sets it.
    showFontOn(pbTitleFont, frame->labTitle->font());
    showFontOn(pbLabelFont, frame->paperFrame->font());
    sbxLabelLineSpace->setValue(frame->labelSpace);

    // With no page-number label the position reads Null, matching the first entry.
    const QString pos = frame->pageNumberLabel ? frame->pageNumberLabel->objectName() : QStringLiteral("Null");
    cbxPageNumPos->setCurrentIndex(cbxPageNumPos->findData(pos));
    // Exact, case-sensitive match: the frame's default "- %1/%2 -" differs from the listed "-
    // %1/%2 - " by the trailing space, so it is appended as a fifth entry and chosen.
    int formatIndex = cbxPageNumFormat->findText(frame->pageNumberFormat, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An empty format is not added and leaves the index at -1.
    if (formatIndex < 0 && !frame->pageNumberFormat.isEmpty()) {
        cbxPageNumFormat->addItem(frame->pageNumberFormat);
        formatIndex = cbxPageNumFormat->count() - 1;
    }
    cbxPageNumFormat->setCurrentIndex(formatIndex);

    sbxCellLeftMargin->setValue(frame->cellLeftMargin);
    sbxCellRightMargin->setValue(frame->cellRightMargin);
    // A flag value not in the list leaves no entry chosen; pbSaveClicked then counts the flag as
    // 0.
    cbxTextFlag->setCurrentIndex(cbxTextFlag->findData(frame->cellTextFlag));
    chbCellAutoSmallerFont->setChecked(frame->autoSmallerFont);
}

// The result is used as an x offset from the table's left edge for the given position caption.
int MyPrintSetupDialog::pageNumberMarkX(const QString &positionCaption, int tableWidth)
{
    return PrintLayout::pageNumberMarkX(positionCaption, tableWidth);
}

// Redraws the miniature: applies the chosen orientation and margins to the preview printer, paints
// a white sheet, outlines the printable area in dotted grey, and draws a title, a five-row,
// four-column table and the page-number mark in reduced fonts. The paper size is set elsewhere, by
// loadFromFrame and cbxPaperSizeChanged.
void MyPrintSetupDialog::slotDrawPageView()
{
    // Counts each redraw, including one that stops because painting cannot begin.
    ++m_draws;
    previewPrinter->setPageOrientation(radioPortrait->isChecked() ? QPageLayout::Portrait : QPageLayout::Landscape);
    previewPrinter->setPageMargins(QMarginsF(dsbPageLeftMargin->value(), dsbPageTopMargin->value(),
                                             dsbPageRightMargin->value(), dsbPageBottomMargin->value()),
                                   QPageLayout::Millimeter);
    const QPageLayout layout = previewPrinter->pageLayout();
    const QRectF paperMm = layout.fullRect(QPageLayout::Millimeter);
    const QRectF pageMm = layout.paintRect(QPageLayout::Millimeter);
    // Millimetres are used directly as pixels, so a 210 × 297 mm sheet gives a 210 × 297 pixel
    // picture, and the label is fixed to that size.
    const QSize size(qRound(paperMm.width()), qRound(paperMm.height()));
    labelView->setFixedSize(size);
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    // When painting cannot begin the label keeps its old picture, though it has already taken the
    // new size.
    if (!previewPainter->begin(&pixmap))
        return;
    QPainter *p = previewPainter;
    p->setPen(QPen(Qt::gray, 1, Qt::DotLine));
    p->drawRect(pageMm.toRect());
    p->setPen(QPen(Qt::black, 1, Qt::SolidLine));

    // PrintLayout gives the table's left and top edge, width and column width from the printable
    // width, the left and top margins and the alignment choice.
    const PrintLayout::MiniatureTable t = PrintLayout::miniatureTable(
        pageMm.width(), dsbPageLeftMargin->value(), dsbPageTopMargin->value(), radioFill->isChecked(),
        radioHContre->isChecked());
    // Only the table's left, top and width are recorded; the height stays 0.
    m_tableRect = QRect(t.x0, t.y0, t.width, 0);
    const int spacing = sbxLabelLineSpace->value();

    QFont titleFont = pbTitleFont->font();
    // Fonts are drawn smaller than chosen (title by 6 points, labels by 4); a font sized in pixels
    // has pointSize -1 and ends at 1 point.
    titleFont.setPointSize(qMax(1, titleFont.pointSize() - 6));
    p->setFont(titleFont);
    p->drawText(QRect(t.x0, t.y0, t.width, 22), Qt::AlignCenter, QStringLiteral("  预览标题  "));

    // The table starts the label spacing plus 18 pixels below the title's top: a top of 20 and
    // spacing 10 put the header row at 48.
    int y = t.y0 + spacing + 18;
    QFont labelFont = pbLabelFont->font();
    labelFont.setPointSize(qMax(1, labelFont.pointSize() - 4));
    p->setFont(labelFont);
    const QString caption = cbxPageNumPos->currentText();
    // drawText with a point takes y as the baseline, so a mark above the table sits just over the
    // header row.
    if (caption.contains(QStringLiteral("上")))
        p->drawText(t.x0 + pageNumberMarkX(caption, t.width), y, QStringLiteral("页码"));
    // Row 0 holds the headers; each row is 18 pixels, so five rows end 90 pixels lower, at 138 in
    // the example above.
    for (int row = 0; row < 5; ++row) {
        for (int col = 0; col < 4; ++col) {
            const QRect cell(t.x0 + col * t.columnWidth, y, t.columnWidth, 18);
            p->drawRect(cell);
            const QString text = row == 0 ? QStringLiteral("Her%1").arg(col) : QStringLiteral("C%1%2").arg(row).arg(col);
            p->drawText(cell, Qt::AlignCenter, text);
        }
        y += 18;
    }
    // A mark below the table has its baseline one label spacing under the last row, 148 in the
    // example; the none entry contains neither character and draws no mark.
    if (caption.contains(QStringLiteral("下")))
        p->drawText(t.x0 + pageNumberMarkX(caption, t.width), y + spacing, QStringLiteral("页码"));
    // The shared painter must end before the pixmap is handed to the label and before the next
    // redraw begins on it.
    p->end();
    labelView->setPixmap(pixmap);
}

// Serves both font buttons: the sender's current font opens the dialog, and an accepted choice
// goes back onto that button and into the miniature.
void MyPrintSetupDialog::slotFontSetupClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    QFontDialog dialog(button->font(), this);
    // Any result other than Accepted leaves the button's font as it was.
    if (PrintSeam::execDialog(&dialog) != QDialog::Accepted)
        return;
    showFontOn(button, dialog.currentFont());
    slotDrawPageView();
}

// Sets the preview printer to the size id stored in the chosen entry and redraws; the frame's
// printer changes only on confirm.
void MyPrintSetupDialog::cbxPaperSizeChanged(int index)
{
    previewPrinter->setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(cbxPaperSize->itemData(index).toInt())));
    slotDrawPageView();
}

// Each setting that differs from the frame's current value is set on the frame or its printer and
// written under its own key in the frame's INI group; unchanged settings are not written.
void MyPrintSetupDialog::pbSaveClicked()
{
    if (!frame)
        return;
    const QString windowPos = frame->pageNumberLabel ? frame->pageNumberLabel->objectName() : QStringLiteral("Null");
    const QString chosenPos = cbxPageNumPos->currentData().toString();
    const QString chosenFormat = cbxPageNumFormat->currentText();
    // Counts as changed when either the label or the format differs, and only then is the format
    // checked, so an untouched format is never rejected.
    const bool pageNumberChanged = windowPos != chosenPos || frame->pageNumberFormat != chosenFormat;
    if (pageNumberChanged && !PrintLayout::isValidPageNumberFormat(chosenFormat)) {
        MsgBox::warning(this, QStringLiteral("警告"),
                        QStringLiteral("页码显示格式必须含有%1（打印时替换为页号），例如“- %1/%2 -”。"));
        return;
    }

    IniSettings s(frame->iniFile());
    s.beginGroup(frame->iniGroup());
    QPrinter *p = frame->printer;

    // Compared and stored as a QPageSize id taken from the preview printer, which holds the size
    // last chosen in the combo.
    const int size = int(previewPrinter->pageLayout().pageSize().id());
    if (size != int(p->pageLayout().pageSize().id())) {
        p->setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(size)));
        s.setValue(QStringLiteral("Paper/Size"), size);
    }
    // 0 for portrait and 1 for landscape, matching the QPageLayout::Orientation values it is
    // compared with.
    const int orientation = radioPortrait->isChecked() ? 0 : 1;
    if (orientation != int(p->pageLayout().orientation())) {
        p->setPageOrientation(orientation == 0 ? QPageLayout::Portrait : QPageLayout::Landscape);
        s.setValue(QStringLiteral("PaPer/Orientation"), orientation);
    }

    // an untouched box keeps the margin it was loaded with, to the last digit
    auto marginOf = [](QDoubleSpinBox *box, double loaded, bool *changed) {
        // Touched means the shown value differs from the one recorded at load; then the shown
        // value is taken and the flag set.
        if (box->value() != box->property(kMarginProperty).toDouble()) {
            *changed = true;
            return box->value();
        }
        return loaded;
    };
    bool marginsChanged = false;
    const QMarginsF margins(marginOf(dsbPageLeftMargin, m_loadedMargins.left(), &marginsChanged),
                            marginOf(dsbPageTopMargin, m_loadedMargins.top(), &marginsChanged),
                            marginOf(dsbPageRightMargin, m_loadedMargins.right(), &marginsChanged),
                            marginOf(dsbPageBottomMargin, m_loadedMargins.bottom(), &marginsChanged));
    // Once any box changed, all four margins are set and written, untouched ones with their exact
    // loaded values.
    if (marginsChanged) {
        p->setPageMargins(margins, QPageLayout::Millimeter);
        s.setValue(QStringLiteral("PageMargins/Left"), margins.left());
        s.setValue(QStringLiteral("PageMargins/Top"), margins.top());
        s.setValue(QStringLiteral("PageMargins/Right"), margins.right());
        s.setValue(QStringLiteral("PageMargins/Bottom"), margins.bottom());
    }

    // Same encoding as the frame's alignHor: 0 natural, 1 centred, 2 fill.
    const int align = radioNatrul->isChecked() ? 0 : radioHContre->isChecked() ? 1 : 2;
    if (align != frame->alignHor) {
        frame->alignHor = align;
        s.setValue(QStringLiteral("Page/AlignHor"), align);
    }
    // Fonts are compared as QFont values; the full font string kept in the button's tooltip is
    // what gets stored.
    if (pbTitleFont->font() != frame->labTitle->font()) {
        frame->labTitle->setFont(pbTitleFont->font());
        s.setValue(QStringLiteral("Font/Title"), pbTitleFont->toolTip());
    }
    if (pbLabelFont->font() != frame->paperFrame->font()) {
        frame->paperFrame->setFont(pbLabelFont->font());
        s.setValue(QStringLiteral("Font/Label"), pbLabelFont->toolTip());
    }
    if (sbxLabelLineSpace->value() != frame->labelSpace) {
        frame->labelSpace = sbxLabelLineSpace->value();
        s.setValue(QStringLiteral("LabelSpace"), frame->labelSpace);
    }
    // The format is stored on the frame first, then setPageNumberLabel gets the label name, Null
    // included, with the format.
    if (pageNumberChanged) {
        s.setValue(QStringLiteral("PageNum/Pos"), chosenPos);
        s.setValue(QStringLiteral("PageNum/Format"), chosenFormat);
        frame->pageNumberFormat = chosenFormat;
        frame->setPageNumberLabel(chosenPos, chosenFormat);
    }
    if (sbxCellLeftMargin->value() != frame->cellLeftMargin) {
        frame->cellLeftMargin = sbxCellLeftMargin->value();
        s.setValue(QStringLiteral("Cell/LeftMargin"), frame->cellLeftMargin);
    }
    if (sbxCellRightMargin->value() != frame->cellRightMargin) {
        frame->cellRightMargin = sbxCellRightMargin->value();
        s.setValue(QStringLiteral("Cell/RightMargin"), frame->cellRightMargin);
    }
    // With no entry chosen the flag counts as 0, which differs from any nonzero frame flag and is
    // then set and written.
    const int flag = cbxTextFlag->currentIndex() >= 0 ? cbxTextFlag->currentData().toInt() : 0;
    if (flag != frame->cellTextFlag) {
        frame->cellTextFlag = flag;
        s.setValue(QStringLiteral("Cell/TextFlag"), flag);
    }
    if (chbCellAutoSmallerFont->isChecked() != frame->autoSmallerFont) {
        frame->autoSmallerFont = chbCellAutoSmallerFont->isChecked();
        s.setValue(QStringLiteral("Cell/AutoSmaller"), frame->autoSmallerFont);
    }
    s.endGroup();
    QString error;
    // The frame and its printer already hold the new values here; if writing out fails a warning
    // shows and the dialog stays open.
    if (!IniSettings::writeOut(s, &error)) {
        MsgBox::warning(this, QStringLiteral("错误"), error);
        return;
    }
    // Only hidden here, while cancel deletes the dialog.
    hide();
}

// Cancelling applies nothing and schedules the dialog for deletion, which also deletes its preview
// printer and painter through the destructor.
void MyPrintSetupDialog::pbCancClicked() { deleteLater(); }
