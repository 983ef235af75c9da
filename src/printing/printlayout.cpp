/*
 * Pure arithmetic for the printers and the setup dialog, with no painting: each function takes
 * sizes, indices or captions and returns numbers or text, so results can be checked without a
 * device. The page-break functions work as a pair: pageCount calls lastRowOnPage again and again,
 * starting each page one row past the previous page's last row.
 */
#include "printing/printlayout.h"

#include <QtMath>
#include <cmath>

namespace PrintLayout {

QVector<int> percentWidths(const QVector<int> &visibleWidths)
{
    QVector<int> result;
    if (visibleWidths.isEmpty())
        return result;
    double sum = 0;
    for (int w : visibleWidths)
        sum += w;
    for (int w : visibleWidths) {
        if (sum > 0)
            result << qRound(w * 100.0 / sum);
        else
            result << qRound(100.0 / visibleWidths.size());
    }
    return result;
}

QVector<int> pageSequence(int fromPage, int toPage, int pageCount, bool lastPageFirst)
{
    QVector<int> pages;
    int from = fromPage;
    int to = toPage;
    // Only both ends 0 means the whole document. A range with one end 0 is kept as given, so (0,
    // 3) becomes (1, 3) after the clamp below.
    if (from == 0 && to == 0) {
        from = 1;
        to = pageCount;
    }
    if (from < 1)
        from = 1;
    if (to > pageCount)
        to = pageCount;
    // This also covers a page count of 0 with the default range: from 1 and to 0 print nothing.
    if (to < from)
        return pages;
    for (int p = from; p <= to; ++p)
        pages << p;
    if (lastPageFirst)
        std::reverse(pages.begin(), pages.end());
    return pages;
}

QString pageNumberText(int style, int page, int pageCount)
{
    switch (style) {
    case 1:
        return QString();
    case 2:
        return QStringLiteral("第%1页").arg(page);
    case 3:
        return QStringLiteral("%1/%2").arg(page).arg(pageCount);
    case 4:
        return QStringLiteral("第%1页[共%2页]").arg(page).arg(pageCount);
    default:
        return QString();
    }
}

bool hasPageNumber(int style) { return style != 1; }

bool drawsRunningFoot(int style, bool noRunningFoot, int page, int pageCount)
{
    return hasPageNumber(style) && !noRunningFoot && page != pageCount;
}

int fullPageMargin(int dpiY) { return int(dpiY * 2 / 2.54); }

bool isValidPageNumberFormat(const QString &format)
{
    return !format.isEmpty() && format.contains(QLatin1String("%1"), Qt::CaseSensitive);
}

QString fillPageNumber(const QString &text, int page, int pageCount)
{
    if (!text.contains(QLatin1String("%1"), Qt::CaseSensitive))
        return text;
    QString result = text.arg(page);
    if (result.contains(QLatin1String("%2"), Qt::CaseSensitive))
        result = result.arg(pageCount);
    return result;
}

int lastRowOnPage(const QVector<RowBox> &rows, int startRow, int y0, int footerHeight, int pageHeight)
{
    const int n = rows.size();
    if (startRow >= n)
        return startRow - 1;
    int y = y0;
    bool placedOne = false;
    int last = startRow - 1;
    for (int r = startRow; r < n; ++r) {
        const RowBox &row = rows.at(r);
        // Hidden rows take no space but still count as printed on this page, so a page can end on
        // a hidden row.
        if (row.hidden) {
            last = r;
            continue;
        }
        // The first visible row is placed even when it overflows. Without that, lastRowOnPage
        // would return startRow - 1 and pageCount would loop forever on a row taller than the
        // page. Example: pageHeight 1000, footer 50, y 900 and block 60 give 1010 > 999, so the
        // row moves to the next page.
        if (placedOne && y + row.blockHeight + footerHeight > pageHeight - 1)
            return last;
        placedOne = true;
        // y advances by the row's own height; blockHeight only decides whether a spanning block
        // still fits.
        y += row.height;
        last = r;
        if (row.breakAfter)
            return r;
    }
    return last;
}

int pageCount(const QVector<RowBox> &rows, int firstPageY, int laterPageY, int footerHeight, int pageHeight)
{
    int pages = 0;
    int row = 0;
    while (row < rows.size()) {
        const int y0 = pages == 0 ? firstPageY : laterPageY;
        row = lastRowOnPage(rows, row, y0, footerHeight, pageHeight) + 1;
        ++pages;
    }
    return pages;
}

float fillRatio(int printableWidth, int verticalHeaderWidth, int tableInset, int headerLength)
{
    // A header length of zero or less would divide by zero or flip the sign, so the table is left
    // unscaled.
    if (headerLength <= 0)
        return 1.0f;
    // Example: printable 800, row header 40, inset 10 and columns summing to 500 give (800 - 40 -
    // 20) / 500 = 1.48.
    return float(printableWidth - verticalHeaderWidth - 2 * tableInset) / float(headerLength);
}

// Adding 0.5 before floor rounds halves up: ratio 1.5 and width 3 give floor(5.0) = 5.
int scaledWidth(float ratio, int width) { return int(std::floor(double(ratio) * width + 0.5)); }

int paperXOffset(int alignHor, int pageWidth, int paperWidth)
{
    if (alignHor != 1)
        return 0;
    // Example: page 500 and paper 601 give -101 / 2 = -50, not -51.
    return (pageWidth - paperWidth) / 2;   // C++ division truncates toward zero
}

double fitScale(int pageWidth, int paperWidth)
{
    if (pageWidth <= 0 || paperWidth <= pageWidth)
        return 1.0;
    return double(pageWidth) / double(paperWidth);
}

int pageNumberMarkX(const QString &positionCaption, int tableWidth)
{
    // Example: tableWidth 150 gives 60 for a caption ending in 中 and 120 for one ending in 右.
    if (positionCaption.endsWith(QStringLiteral("中")))
        return (tableWidth - 30) / 2;
    if (positionCaption.endsWith(QStringLiteral("右")))
        return tableWidth - 30;
    return 0;
}

MiniatureTable miniatureTable(double pageWidthMm, double leftMarginMm, double topMarginMm,
                              bool fill, bool centred)
{
    MiniatureTable t;
    // Example: a 210 mm page that is not in fill mode gives int(155.4) = 155 for the width and 155
    // / 4 = 38 for each column. With a left margin of 15 and centring, x0 = qRound(15 + 27.3) =
    // 42.
    t.width = int(pageWidthMm * (fill ? 1.0 : 0.74));
    t.x0 = qRound(leftMarginMm + (centred ? pageWidthMm * 0.13 : 0.0));
    t.y0 = qRound(topMarginMm);
    // The table is drawn as four equal columns; the remainder of the integer division is left out.
    t.columnWidth = t.width / 4;
    return t;
}

} // namespace PrintLayout
