#pragma once
// Layout arithmetic of the printers, kept apart from painting: column percentages, page ranges,
// page-number texts, page breaks of the print window, fill-mode scaling and placement.
#include <QString>
#include <QVector>

namespace PrintLayout {

// ---- table document printer ----

// Whole percentages of the visible columns' widths (qRound(width * 100 / sum)); when every
// width is 0 the columns share the page equally.
QVector<int> percentWidths(const QVector<int> &visibleWidths);

// Pages to print, in order: from/to as the printer gives them (both 0 = all pages), a from below
// 1 becomes 1, to is cut to the page count; to < from gives nothing; lastPageFirst runs backwards.
QVector<int> pageSequence(int fromPage, int toPage, int pageCount, bool lastPageFirst);

// Page-number text of a style: 1 none, 2 "第N页", 3 "N/M", 4 "第N页[共M页]", any other value
// empty. hasPageNumber() tells whether a style draws the page-number line (and running foot).
QString pageNumberText(int style, int page, int pageCount);
bool hasPageNumber(int style);

// Whether the running foot goes on a page: the style draws a page-number line, the foot is not
// switched off, and the page is not the last one.
bool drawsRunningFoot(int style, bool noRunningFoot, int page, int pageCount);

// Document margin for a full-page printer: 2 cm at the device's vertical resolution, truncated.
int fullPageMargin(int dpiY);

// ---- print and preview window ----

// A page-number format the window accepts: not empty and holding "%1" (case-sensitive).
bool isValidPageNumberFormat(const QString &format);

// A label text with the page number put in: "%1" by the page, then "%2" by the count; a text
// without "%1" stays as it is.
QString fillPageNumber(const QString &text, int page, int pageCount);

// One table row as the page painter sees it. blockHeight is the height the row needs when it is
// placed: its own height, or the sum of the visible rows its row spans cover when that is more.
struct RowBox {
    int height = 0;
    int blockHeight = 0;
    bool hidden = false;
    bool breakAfter = false;   // the row is marked as the last of its page
};

// The last row printed on a page that starts at startRow with the first row's top at y0: a row
// is placed only when its block still fits above the footer (y + blockHeight + footerHeight <=
// pageHeight - 1); the first visible row of a page is always placed; a row marked breakAfter
// ends the page. Returns rows.size() - 1 at most; startRow - 1 when startRow is past the end.
int lastRowOnPage(const QVector<RowBox> &rows, int startRow, int y0, int footerHeight, int pageHeight);

// Number of pages lastRowOnPage cuts the rows into, each page starting at the y its header rows
// leave (firstPageY on page 1, laterPageY after). Zero rows give 0 pages.
int pageCount(const QVector<RowBox> &rows, int firstPageY, int laterPageY, int footerHeight, int pageHeight);

// Fill mode: the common ratio that scales the visible columns (headerLength = their width sum)
// so that the table with its row header spans the printable width less twice its inset.
float fillRatio(int printableWidth, int verticalHeaderWidth, int tableInset, int headerLength);
int scaledWidth(float ratio, int width);   // nearest whole pixel, halves up

// Horizontal offset of the paper on the page: centred (alignHor 1) = half of the free width,
// truncated toward zero (negative when the paper is wider); any other mode 0.
int paperXOffset(int alignHor, int pageWidth, int paperWidth);

// The factor a paper is painted with so that it fits the page's width: 1 when it fits (or a
// width is not positive), else pageWidth / paperWidth.
double fitScale(int pageWidth, int paperWidth);

// ---- print setup dialog ----

// Where the miniature page's "页码" mark starts inside a table of the given width: the middle
// for a caption ending with "中", the right for "右", else the left.
int pageNumberMarkX(const QString &positionCaption, int tableWidth);

struct MiniatureTable {
    int x0 = 0;
    int y0 = 0;
    int width = 0;
    int columnWidth = 0;
};
// Geometry of the miniature table (one pixel per millimetre): fill uses the whole page width,
// the other modes 0.74 of it; centred starts 0.13 of the page width right of the left margin.
MiniatureTable miniatureTable(double pageWidthMm, double leftMarginMm, double topMarginMm,
                              bool fill, bool centred);

} // namespace PrintLayout
