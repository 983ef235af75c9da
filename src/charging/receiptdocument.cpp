/*
 * Turns a laid-out receipt into a QTextDocument of nested tables. insertReceiptFrame builds the
 * borderless 4×2 outer table with the title and the narrow attribution column, and
 * buildReceiptDocument then fills its remaining cells: the three-part head line in row 1, the
 * bordered item table in row 2 and the footer in row 3. The grid's texts are all written first and
 * the spans merged afterwards.
 */
#include "charging/receiptdocument.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

namespace {

QTextBlockFormat block(Qt::Alignment a)
{
    QTextBlockFormat f;
    f.setAlignment(a);
    return f;
}

// Shared by the borderless frames and the bordered item table: no cell spacing, full page width,
// and a top margin that separates the head line and footer from what is above.
QTextTableFormat tableFormat(int border, qreal topMargin = 0)
{
    QTextTableFormat f;
    f.setBorder(border);
    f.setCellSpacing(0);
    f.setTopMargin(topMargin);
    f.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    return f;
}

// Only Centre also centres vertically; Left and any other value fall to the default left
// alignment.
Qt::Alignment alignmentOf(Receipt::Align a)
{
    switch (a) {
    case Receipt::Align::Centre:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case Receipt::Align::Right:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

} // namespace

QTextTable *insertReceiptFrame(QTextCursor &cursor, QTextTableFormat outerFormat,
                               const QString &title, const QString &attribution)
{
    // The caller's format is taken by value and its column widths are replaced: the first column
    // stretches and the second stays 20 units wide.
    outerFormat.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 100),
                                           QTextLength(QTextLength::FixedLength, 20)});
    QTextTable *outer = cursor.insertTable(4, 2, outerFormat);

    // Copy attribution: the narrow column wraps it into a column of characters.
    {
        // A fixed 14-point line height with 10-point text keeps the stacked characters evenly
        // spaced, whatever the document's default font is.
        QTextTableCell cell = outer->cellAt(2, 1);
        QTextTableCellFormat f;
        f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        f.setFontPointSize(10);
        cell.setFormat(f);
        QTextCursor c = cell.firstCursorPosition();
        QTextBlockFormat b = block(Qt::AlignRight);
        b.setLineHeight(14, QTextBlockFormat::FixedHeight);
        c.setBlockFormat(b);
        c.insertText(attribution);
    }
    // Title.
    {
        QTextCursor c = outer->cellAt(0, 0).firstCursorPosition();
        c.setBlockFormat(block(Qt::AlignHCenter | Qt::AlignVCenter));
        QTextCharFormat f;
        f.setFontUnderline(true);
        f.setFontPointSize(15);
        f.setFontWeight(18);
        c.insertText(title, f);
    }
    return outer;
}

QTextDocument *buildReceiptDocument(const Receipt::Head &head, const Receipt::Grid &grid,
                                    const QFont &font, QObject *parent)
{
    auto *doc = new QTextDocument(parent);
    doc->setDefaultFont(font);
    QTextCursor cursor(doc);

    QTextTable *outer = insertReceiptFrame(cursor, tableFormat(0), head.title, head.attribution);
    // Head line.
    {
        QTextCursor c = outer->cellAt(1, 0).firstCursorPosition();
        QTextTable *line = c.insertTable(1, 3, tableFormat(0, 10));
        line->cellAt(0, 0).firstCursorPosition().insertText(head.owner);
        QTextCursor mid = line->cellAt(0, 1).firstCursorPosition();
        mid.setBlockFormat(block(Qt::AlignHCenter | Qt::AlignVCenter));
        mid.insertText(Receipt::dateLine(head.date, head.reprint));
        QTextCursor right = line->cellAt(0, 2).firstCursorPosition();
        right.setBlockFormat(block(Qt::AlignRight));
        right.insertText(head.number);
    }
    // Item table.
    if (grid.columns > 0) {
        // The frame wrote nothing into cell (2, 0), so the item table is the first thing in it.
        QTextCursor c = outer->cellAt(2, 0).lastCursorPosition();
        QTextTableFormat f = tableFormat(1);
        f.setCellPadding(4);
        f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        // The table always has Receipt::rowCount rows, however few items print, so the total row
        // stays at the bottom.
        QTextTable *items = c.insertTable(Receipt::rowCount, grid.columns, f);
        QTextTableCellFormat middle;
        middle.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        for (const Receipt::Cell &cell : grid.cells) {
            QTextTableCell target = items->cellAt(cell.row, cell.column);
            target.setFormat(middle);
            QTextCursor tc = target.firstCursorPosition();
            tc.setBlockFormat(block(alignmentOf(cell.align)));
            tc.insertText(cell.text);
        }
        // Merged only after every text is written, so that each cellAt above still addressed a
        // single position.
        for (const Receipt::Cell &cell : grid.cells)
            if (cell.rowSpan > 1 || cell.columnSpan > 1)
                items->mergeCells(cell.row, cell.column, cell.rowSpan, cell.columnSpan);
    }
    // Footer.
    {
        QTextCursor c = outer->cellAt(3, 0).lastCursorPosition();
        QTextTable *foot = c.insertTable(1, 2, tableFormat(0, 1));
        foot->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("温馨提醒：") + head.reminder);
        QTextCursor right = foot->cellAt(0, 1).firstCursorPosition();
        right.setBlockFormat(block(Qt::AlignRight));
        right.insertText(QStringLiteral("经办人：") + head.operatorName);
    }
    return doc;
}
