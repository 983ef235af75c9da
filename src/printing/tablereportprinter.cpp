/*
 * Turns a table view's visible rows and columns into a QTextDocument table, or takes a document
 * the caller built, and paints it page by page onto a QPrinter. printTable() checks the printer,
 * lets PrintSeam redirect it, starts the painter, and builds the document only if none was given.
 * It then lays out a clone at the printer's resolution and paints each page of the chosen range
 * through paintPage(). paintPage() draws the top texts and title, that page's slice of the clone,
 * and the foot texts and page number. Each failure stops printing and keeps its reason for
 * errorText().
 */
#include "printing/tablereportprinter.h"

#include "printing/printlayout.h"
#include "printing/printseam.h"

#include <QAbstractItemModel>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QPrinter>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

namespace {

// Body font is the application font at 11 points; the constructor copies it into textFont, which
// callers may replace before printing.
QFont defaultTextFont()
{
    QFont f = QApplication::font();
    f.setPointSize(11);
    return f;
}

// Title font is the application font at 14 points, heavier and underlined; paintPage() draws the
// title centred above the top texts.
QFont defaultTitleFont()
{
    QFont f = QApplication::font();
    f.setPointSize(14);
    f.setWeight(75);
    f.setUnderline(true);
    return f;
}

// A value that the printout shows as an empty cell: a number holding zero, or no value at all.
bool printsBlank(const QVariant &value)
{
    if (value.isNull())
        return true;
    // Only integer and floating types are tested for zero; a text such as "0" or a bool falls to
    // the default case and prints as written.
    switch (static_cast<QMetaType::Type>(value.userType())) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toLongLong() == 0;
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble() == 0.0;
    default:
        return false;
    }
}

} // namespace

TableReportPrinter::TableReportPrinter(QTableView *view, bool withHeader)
    : view(view), withHeader(withHeader), textFont(defaultTextFont()), titleFont(defaultTitleFont())
{
}

TableReportPrinter::TableReportPrinter(bool withHeader) : TableReportPrinter(nullptr, withHeader) {}

// builtDocument is owned, so the document from the last buildDocument() dies with this object.
TableReportPrinter::~TableReportPrinter() { delete builtDocument; }

void TableReportPrinter::setPageNumberStyle(int style) { pageNumberStyle = style; }

// Keeps the reason and returns false, so each failure path is a single return fail(...).
bool TableReportPrinter::fail(const QString &text)
{
    m_error = text;
    return false;
}

void TableReportPrinter::buildDocument()
{
    // Each call replaces the previous document; with no view or no model the result stays empty,
    // without even the foot table.
    delete builtDocument;
    builtDocument = new QTextDocument;
    if (!view || !view->model())
        return;
    QAbstractItemModel *model = view->model();

    // Only the leading word of textAlignment counts: "CenterX" centres, "RightSide" right-aligns,
    // anything else, empty included, left-aligns.
    Qt::Alignment defaultAlign = Qt::AlignLeft;
    if (textAlignment.startsWith(QLatin1String("Center")))
        defaultAlign = Qt::AlignCenter;
    else if (textAlignment.startsWith(QLatin1String("Right")))
        defaultAlign = Qt::AlignRight;
    QTextOption option(defaultAlign);
    option.setWrapMode(static_cast<QTextOption::WrapMode>(wrapMode));

    QTextBlockFormat leftFormat, centreFormat, rightFormat;
    leftFormat.setAlignment(Qt::AlignLeft);
    centreFormat.setAlignment(Qt::AlignCenter);
    rightFormat.setAlignment(Qt::AlignRight);

    builtDocument->setDefaultTextOption(option);
    builtDocument->setDefaultFont(textFont);
    QTextCursor cursor = builtDocument->rootFrame()->lastCursorPosition();

    const int columns = model->columnCount();
    const int rows = model->rowCount();
    // Hidden columns and rows are left out; each kept column passes its current pixel width in the
    // view to PrintLayout::percentWidths, which yields the percentage constraints below.
    QVector<int> visibleColumns, visibleRows, widths;
    for (int c = 0; c < columns; ++c) {
        if (!view->isColumnHidden(c)) {
            visibleColumns << c;
            widths << view->columnWidth(c);
        }
    }
    for (int r = 0; r < rows; ++r) {
        if (!view->isRowHidden(r))
            visibleRows << r;
    }

    QVector<QTextLength> constraints;
    for (int p : PrintLayout::percentWidths(widths))
        constraints << QTextLength(QTextLength::PercentageLength, p);

    QTextTableFormat tableFormat;
    tableFormat.setCellSpacing(0);
    tableFormat.setCellPadding(cellPadding);
    tableFormat.setHeaderRowCount(headerRowCount);
    tableFormat.setColumnWidthConstraints(constraints);

    // The header takes one extra output row: 5 visible rows and 3 visible columns give a 6 by 3
    // table. With no row or no column, no table is inserted and only the foot follows.
    const int outRows = visibleRows.size() + (withHeader ? 1 : 0);
    const int outColumns = visibleColumns.size();
    if (outRows > 0 && outColumns > 0) {
        QTextTable *table = cursor.insertTable(outRows, outColumns, tableFormat);
        auto middleCell = [table](int row, int column) {
            QTextTableCell cell = table->cellAt(row, column);
            QTextCharFormat f = cell.format();
            f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            cell.setFormat(f);
        };
        if (withHeader) {
            for (int k = 0; k < outColumns; ++k) {
                QTextCursor cc = table->cellAt(0, k).firstCursorPosition();
                cc.setBlockFormat(centreFormat);
                cc.insertText(model->headerData(visibleColumns.at(k), Qt::Horizontal, Qt::DisplayRole).toString());
                middleCell(0, k);
            }
        }
        // outRow and outColumn count positions in the printed table; they drift from the model's r
        // and c once hidden rows or columns are skipped or the header row is added.
        int outRow = withHeader ? 1 : 0;
        for (int r : visibleRows) {
            int outColumn = 0;
            for (int c : visibleColumns) {
                const int rowSpan = view->rowSpan(r, c);
                const int columnSpan = view->columnSpan(r, c);
                QTextTableCell here = table->cellAt(outRow, outColumn);
                // A position already inside an earlier merged cell is left alone: neither merged
                // again nor written, so the merged cell keeps the text and alignment of its origin.
                const bool covered = here.row() != outRow || here.column() != outColumn;
                if (!covered) {
                    if (rowSpan > 1 || columnSpan > 1) {
                        // Spans are clipped to the table's edge: a row span of 3 starting on the
                        // last output row merges only 1 row.
                        const int mr = qMin(rowSpan, outRows - outRow);
                        const int mc = qMin(columnSpan, outColumns - outColumn);
                        table->mergeCells(outRow, outColumn, mr, mc);
                        if (rowSpan > 1)
                            middleCell(outRow, outColumn);
                    }
                    const QModelIndex index = model->index(r, c);
                    const QVariant align = model->data(index, Qt::TextAlignmentRole);
                    const bool spanned = rowSpan != 1 || columnSpan != 1;
                    // A merged origin cell with no alignment role gets neither block format nor
                    // text; an unmerged cell without one is left-aligned.
                    if (align.isValid() || !spanned) {
                        const int a = align.isValid() ? align.toInt() : 0;
                        QTextCursor cc = table->cellAt(outRow, outColumn).firstCursorPosition();
                        // The role is compared as a whole integer, not tested flag by flag: 2 and
                        // 130 right-align, 132 centres, any other value left-aligns.
                        if (a == 2 || a == 130)
                            cc.setBlockFormat(rightFormat);
                        else if (a == 132)
                            cc.setBlockFormat(centreFormat);
                        else
                            cc.setBlockFormat(leftFormat);
                        const QVariant value = model->data(index, Qt::DisplayRole);
                        if (!printsBlank(value))
                            cc.insertText(value.toString());
                    }
                }
                ++outColumn;
            }
            ++outRow;
        }
    }

    // The closing footer table right under the main table.
    cursor = builtDocument->rootFrame()->lastCursorPosition();
    // The foot is a borderless one-row table: three 33% columns when footCentreText is set,
    // otherwise two 50% columns with the right text in the second. Empty texts still get their
    // cells.
    QTextTableFormat footFormat;
    footFormat.setBorder(0);
    const bool three = !footCentreText.isEmpty();
    QVector<QTextLength> footWidths;
    for (int i = 0; i < (three ? 3 : 2); ++i)
        footWidths << QTextLength(QTextLength::PercentageLength, three ? 33 : 50);
    footFormat.setColumnWidthConstraints(footWidths);
    QTextTable *foot = cursor.insertTable(1, three ? 3 : 2, footFormat);
    auto put = [foot](int column, const QTextBlockFormat &format, const QString &text) {
        QTextCursor cc = foot->cellAt(0, column).firstCursorPosition();
        cc.setBlockFormat(format);
        cc.insertText(text);
    };
    put(0, leftFormat, footLeftText);
    if (three) {
        put(1, centreFormat, footCentreText);
        put(2, rightFormat, footRightText);
    } else {
        put(1, rightFormat, footRightText);
    }
}

bool TableReportPrinter::printTable(QPrinter *printer, QTextDocument *document)
{
    // The error from an earlier call is cleared first, so errorText() only ever reports this call.
    m_error.clear();
    if (!printer)
        return fail(QStringLiteral("没有指定打印机。"));
    if (!document && !view)
        return fail(QStringLiteral("没有可打印的内容。"));
    // The redirect runs before the validity check and before painting starts, because it may
    // rebind the printer to a PDF file; both checks then apply to the printer as it will really
    // print.
    PrintSeam::applyRedirect(printer);
    if (!printer->isValid())
        return fail(QStringLiteral("打印机“%1”不可用。").arg(printer->printerName()));

    QPainter painter;
    if (!painter.begin(printer))
        return fail(PrintSeam::cannotStartText(printer));

    // The document is built only after the painter has started, so a printer that cannot start
    // leaves builtDocument as it was.
    if (!document) {
        buildDocument();
        document = builtDocument;
    }

    // Layout and margins are changed on a clone, leaving the caller's document untouched; the
    // extra formats on each source block's layout are copied to the clone's matching block,
    // pairing blocks in order until either runs out.
    QTextDocument *clone = document->clone();
    for (QTextBlock src = document->firstBlock(), dst = clone->firstBlock();
         src.isValid() && dst.isValid(); src = src.next(), dst = dst.next()) {
        dst.layout()->setFormats(src.layout()->formats());
    }
    // Laying the clone out on the painter's device makes page breaks and text widths follow the
    // printer's resolution.
    clone->documentLayout()->setPaintDevice(painter.device());
    const int dpiY = painter.device()->logicalDpiY();

    int margin = 0;
    if (printer->fullPage()) {
        margin = PrintLayout::fullPageMargin(dpiY);
        QTextFrameFormat fmt = clone->rootFrame()->frameFormat();
        fmt.setMargin(margin);
        clone->rootFrame()->setFrameFormat(fmt);
    }

    const QRect pageRect = printer->pageLayout().paintRectPixels(printer->resolution());
    const qreal W = pageRect.width();
    const qreal H = pageRect.height();
    const QRectF body(0, 0, W, H);

    QPointF pageNumberPos;
    if (PrintLayout::hasPageNumber(pageNumberStyle)) {
        const int ascent = QFontMetrics(clone->defaultFont(), painter.device()).ascent();
        // The number's baseline lies below the body by the font's ascent plus 5 points (at 600
        // dpi, 5 * 600 / 72 ≈ 41.7 pixels), and its right end sits at x. Left at (0, 0), the point
        // tells paintPage() to draw neither foot nor number.
        pageNumberPos = QPointF(W - margin, H - margin + ascent + 5 * dpiY / 72.0);
    }
    clone->setPageSize(body.size());
    m_pageCount = clone->pageCount();

    int passes = 1;
    int repeats = 1;
    // When the printer cannot make copies itself, they are painted here. For 2 copies of pages 1
    // to 3, collateCopies set gives 1,1,2,2,3,3; unset gives 1,2,3,1,2,3.
    if (!printer->supportsMultipleCopies()) {
        if (printer->collateCopies())
            repeats = printer->copyCount();
        else
            passes = printer->copyCount();
    }
    const QVector<int> pages = PrintLayout::pageSequence(
        printer->fromPage(), printer->toPage(), m_pageCount, printer->pageOrder() == QPrinter::LastPageFirst);

    bool ok = true;
    // An empty range still reaches painter.end() below; ok being false skips every pass.
    if (pages.isEmpty())
        ok = fail(QStringLiteral("打印范围内没有页面。"));
    bool first = true;
    for (int pass = 0; ok && pass < passes; ++pass) {
        for (int page : pages) {
            for (int k = 0; k < repeats; ++k) {
                // Checked before each page, so an aborted or failed job stops at the next page
                // with its reason kept.
                if (printer->printerState() == QPrinter::Aborted || printer->printerState() == QPrinter::Error) {
                    ok = fail(QStringLiteral("打印被中止或出错。"));
                    break;
                }
                // No newPage() before the first page, because begin() has already opened one.
                if (!first && !printer->newPage()) {
                    ok = fail(QStringLiteral("打印机不能开始新的一页。"));
                    break;
                }
                first = false;
                paintPage(page, &painter, clone, body, pageNumberPos);
            }
            if (!ok)
                break;
        }
    }
    delete clone;
    // A failed end() sets the reason only when nothing failed before, so the first reason is kept.
    if (!painter.end() && ok)
        ok = fail(QStringLiteral("打印输出没有完成。"));
    return ok;
}

void TableReportPrinter::paintPage(int page, QPainter *painter, QTextDocument *document, QRectF body,
                                   QPointF pageNumberPos)
{
    const int left = int(body.left());
    const int top = int(body.top());
    const int W = int(body.width());
    const int H = int(body.height());

    // The top texts and title appear on every page, or only on page 1 when topOnFirstPageOnly is
    // set. Centre and right texts are placed by their measured width: W 4000 and a 600-pixel
    // centre text start at x 1700.
    if (!topOnFirstPageOnly || page == 1) {
        painter->setFont(textFont);
        const QFontMetrics fm = painter->fontMetrics();
        if (!topLeftText.isEmpty())
            painter->drawText(left, top, topLeftText);
        if (!topCentreText.isEmpty())
            painter->drawText((W - fm.horizontalAdvance(topCentreText)) / 2, top, topCentreText);
        if (!topRightText.isEmpty())
            painter->drawText(W - fm.horizontalAdvance(topRightText), top, topRightText);
        if (!title.isEmpty()) {
            painter->setFont(titleFont);
            const QFontMetrics tm = painter->fontMetrics();
            painter->drawText((W - tm.horizontalAdvance(title)) / 2, top - tm.height(), title);
        }
    }

    painter->save();
    // The clone is laid out as one long strip of pages, and shifting it up by the pages before
    // this one brings this page's slice to the body's origin. For page 3 with a body 1000 high:
    // translate by -2000, then clip and paint document y 2000 to 3000.
    painter->translate(body.left(), body.top() - (page - 1) * body.height());
    const QRectF view(0, (page - 1) * body.height(), body.width(), body.height());
    QAbstractTextDocumentLayout::PaintContext ctx;
    painter->setClipRect(view);
    ctx.clip = view;
    // Text is drawn black whatever the application palette holds.
    ctx.palette.setColor(QPalette::Text, Qt::black);
    document->documentLayout()->draw(painter, ctx);
    painter->restore();

    if (pageNumberPos.isNull())
        return;
    painter->setClipping(false);
    const int y = qRound(pageNumberPos.y());
    // m_pageCount is 0 when paintPage() runs without printTable() having set it; the document is
    // then asked for its count.
    const int pageCount = m_pageCount > 0 ? m_pageCount : document->pageCount();
    if (PrintLayout::drawsRunningFoot(pageNumberStyle, noRunningFoot, page, pageCount)) {
        painter->setFont(textFont);
        const QFontMetrics fm = painter->fontMetrics();
        if (!footLeftText.isEmpty())
            painter->drawText(left, y, footLeftText);
        if (!footCentreText.isEmpty())
            painter->drawText((W - fm.horizontalAdvance(footCentreText)) / 2, y, footCentreText);
        if (!footRightText.isEmpty())
            painter->drawText(W - fm.horizontalAdvance(footRightText) - 10, y, footRightText);
    }
    painter->setFont(document->defaultFont());
    // The number is drawn so that it ends at pageNumberPos.x; an empty text draws nothing.
    const QString number = PrintLayout::pageNumberText(pageNumberStyle, page, pageCount);
    if (!number.isEmpty())
        painter->drawText(qRound(pageNumberPos.x() - painter->fontMetrics().horizontalAdvance(number)), y, number);
    Q_UNUSED(H);
}
