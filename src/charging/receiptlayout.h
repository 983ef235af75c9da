#pragma once
// The receipt of the fee frames as plain data: which rows and columns of the frame's item table
// go where in the receipt's 8-row item table (column titles in row 0, item rows from row 1 on,
// the total row always in row 7), with spans and alignment. No widget and no document here:
// ClsMoneyFrm reads its table into a ReceiptSource, layoutReceipt() places it, and
// receiptdocument.h turns the result into the printed document.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace Receipt {

constexpr int rowCount = 8;          // rows of the receipt's item table
constexpr int maxItemRows = 6;       // printed rows besides the total row

enum class Align { Left, Centre, Right };

// One cell of the frame's table.
struct SourceCell
{
    bool present = false;            // the table has an item here
    QString text;
    Align align = Align::Left;
    int rowSpan = 1;
    int columnSpan = 1;
};

struct SourceRow
{
    bool checked = false;            // column 0 checked or partially checked
    bool hidden = false;
    QList<SourceCell> cells;         // one per table column
};

// The frame's item table as the receipt sees it; the last row is the total row.
struct Source
{
    QStringList headers;             // one per table column
    QList<bool> columnHidden;        // one per table column
    QList<SourceRow> rows;
    bool skipSpannedColumns = true;  // false: texts of spanned-over columns land in the span
};

// One cell of the receipt's item table.
struct Cell
{
    int row = 0;
    int column = 0;
    int rowSpan = 1;
    int columnSpan = 1;
    QString text;
    Align align = Align::Left;
};

struct Grid
{
    bool ok = false;
    QString error;                   // why the table cannot be printed (too many rows)
    int columns = 0;                 // visible columns of the table
    QList<Cell> cells;               // header cells first, then the item cells in order

    // The cell that starts at (row, column), or null.
    const Cell *at(int row, int column) const;
    // The text shown in a receipt row, cells joined by "|" (covered positions omitted).
    QString rowText(int row) const;
};

// Places the table into the receipt. More than six printed rows before the total row are
// refused (nothing is placed): the receipt's item table has no room for them. A row span counts
// only the printed rows it covers; no span reaches beyond the receipt's table.
Grid layoutReceipt(const Source &source);

// What the head and foot of a receipt show.
struct Head
{
    QString title;                   // the frame's labHeader
    QString owner;                   // labRealInfo
    QString number;                  // labLSH
    QDate date;                      // the working date
    bool reprint = false;
    QString attribution;             // copyAttribution, the narrow column beside the items
    QString reminder;                // siteReminder, after "温馨提醒："
    QString operatorName;            // after "经办人："
};

// "打印：2026年3月15日" or, for a reprint, "补打：2026年3月15日".
QString dateLine(const QDate &date, bool reprint);

// The receipt's default font size in points for a page rectangle of that many device units.
inline int fontPointSize(int pageWidthUnits) { return pageWidthUnits <= 805 ? 11 : 12; }

} // namespace Receipt
