// Layout arithmetic of the printers: column percentages, page ranges, page-number texts, page
// breaks of the print window, fill-mode scaling, placement and the setup dialog's miniature.
#include "testenv.h"
#include "printing/printlayout.h"

// Checks the pure layout arithmetic in PrintLayout using table-driven Qt tests. Each *_data slot
// lists named rows of inputs and expected results, and the slot of the same name fetches one row
// and compares a single call. The two metatype declarations let QVector<int> and QVector<RowBox>
// serve as test columns. The row helper builds the RowBox sequences for lastRowOnPage and
// pageCount, which run with a footer of 20 on a page 100 (or 101) high. The last slots pin fill
// scaling, paper offsets, fit scaling and the setup dialog's miniature to fixed numbers.
Q_DECLARE_METATYPE(QVector<int>)
Q_DECLARE_METATYPE(QVector<PrintLayout::RowBox>)

namespace tst_printlayout {
using namespace PrintLayout;

namespace {
// A hidden row is forced to height 0 whatever h is, and a negative block makes the block equal the
// row's own height. So row(30, -1, true) has height 0 and block 0, while row(20, 60) is 20 high
// but needs 60 of room for the rows its span covers.
RowBox row(int h, int block = -1, bool hidden = false, bool breakAfter = false)
{
    RowBox r;
    r.height = hidden ? 0 : h;
    r.blockHeight = block < 0 ? r.height : block;
    r.hidden = hidden;
    r.breakAfter = breakAfter;
    return r;
}
} // namespace

class TestPrintLayout : public QObject
{
    Q_OBJECT
private slots:
    // Each share is rounded half up: {1, 7} is 12.5% and 87.5%, giving 13 and 88, which sum to
    // 101. Three equal columns give 99. The results are not forced to total 100, and all-zero
    // widths fall back to equal shares.
    void percentages_data()
    {
        QTest::addColumn<QVector<int>>("widths");
        QTest::addColumn<QVector<int>>("expected");
        QTest::newRow("three equal") << QVector<int>{100, 100, 100} << QVector<int>{33, 33, 33};
        QTest::newRow("unequal") << QVector<int>{50, 150} << QVector<int>{25, 75};
        QTest::newRow("rounding halves up") << QVector<int>{1, 7} << QVector<int>{13, 88};
        QTest::newRow("one zero among others") << QVector<int>{0, 80} << QVector<int>{0, 100};
        QTest::newRow("all zero share equally") << QVector<int>{0, 0, 0, 0} << QVector<int>{25, 25, 25, 25};
        QTest::newRow("none") << QVector<int>{} << QVector<int>{};
    }
    void percentages()
    {
        QFETCH(QVector<int>, widths);
        QFETCH(QVector<int>, expected);
        QCOMPARE(percentWidths(widths), expected);
    }

    // Pages are numbered from 1. A from of 0 starts at page 1, a to of 0 runs to the last page,
    // and a to past the count is cut to the count. An empty range, from past the count or an empty
    // document give no pages. The backwards flag only reverses the order.
    void pageRange_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QVector<int>>("expected");
        QTest::newRow("0 0 is all") << 0 << 0 << 3 << false << QVector<int>{1, 2, 3};
        QTest::newRow("to beyond count") << 2 << 9 << 3 << false << QVector<int>{2, 3};
        QTest::newRow("from after to") << 3 << 2 << 5 << false << QVector<int>{};
        QTest::newRow("from 0 with to") << 0 << 2 << 5 << false << QVector<int>{1, 2};
        QTest::newRow("last page first") << 0 << 0 << 3 << true << QVector<int>{3, 2, 1};
        QTest::newRow("range backwards") << 2 << 4 << 5 << true << QVector<int>{4, 3, 2};
        QTest::newRow("from beyond count") << 4 << 0 << 3 << false << QVector<int>{};
        QTest::newRow("empty document") << 0 << 0 << 0 << false << QVector<int>{};
    }
    void pageRange()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, count);
        QFETCH(bool, backwards);
        QFETCH(QVector<int>, expected);
        QCOMPARE(pageSequence(from, to, count, backwards), expected);
    }

    // Only style 1 has no running foot. Styles 2 to 4 each have a number text, while styles 0 and
    // 7 draw the foot with no number text.
    void pageNumberStyles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("footOnPage2of3");
        QTest::addColumn<bool>("footOnLastPage");
        QTest::newRow("1 none") << 1 << QString() << false << false;
        QTest::newRow("2") << 2 << QStringLiteral("第2页") << true << false;
        QTest::newRow("3") << 3 << QStringLiteral("2/3") << true << false;
        QTest::newRow("4") << 4 << QStringLiteral("第2页[共3页]") << true << false;
        QTest::newRow("0 receipts") << 0 << QString() << true << false;
        QTest::newRow("7 other") << 7 << QString() << true << false;
    }
    void pageNumberStyles()
    {
        QFETCH(int, style);
        QFETCH(QString, text);
        QFETCH(bool, footOnPage2of3);
        QFETCH(bool, footOnLastPage);
        QCOMPARE(pageNumberText(style, 2, 3), text);
        QCOMPARE(drawsRunningFoot(style, false, 2, 3), footOnPage2of3);
        // No style listed draws the running foot on the last page.
        QCOMPARE(drawsRunningFoot(style, false, 3, 3), footOnLastPage);
        // A true second argument suppresses the running foot for every style.
        QVERIFY(!drawsRunningFoot(style, true, 2, 3));
        QVERIFY(!drawsRunningFoot(style, false, 1, 1));   // a one-page document never has one
    }

    void fullPageMarginAt600dpi() { QCOMPARE(fullPageMargin(600), 472); QCOMPARE(fullPageMargin(96), 75); }

    // A format is valid only if it contains %1, and %2 is optional. An invalid format comes back
    // unchanged, so "count only" keeps its literal %2 instead of getting 5. A trailing space
    // survives filling.
    void pageNumberFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("page2of5");
        QTest::newRow("default") << "- %1/%2 -" << true << "- 2/5 -";
        QTest::newRow("no count") << "- %1 - " << true << "- 2 - ";
        QTest::newRow("chinese") << "第%1页（共%2页）" << true << "第2页（共5页）";
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("count only") << "共%2页" << false << "共%2页";
        QTest::newRow("plain text") << "页码" << false << "页码";
    }
    void pageNumberFormats()
    {
        QFETCH(QString, format);
        QFETCH(bool, valid);
        QFETCH(QString, page2of5);
        QCOMPARE(isValidPageNumberFormat(format), valid);
        QCOMPARE(fillPageNumber(format, 2, 5), page2of5);
    }

    // The page ends before a row whose block (its own height with what its row spans cover)
    // would run over the footer; the first row of a page is always placed.
    void pageBreaks_data()
    {
        QTest::addColumn<QVector<RowBox>>("rows");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("y0");
        QTest::addColumn<int>("lastRow");
        // page height 100, footer 20: rows may end at y <= 79
        QTest::newRow("exact fit") << QVector<RowBox>{row(20), row(20), row(20), row(19)} << 0 << 0 << 3;
        // 4 × 20 ends at 80, past 79, so only rows 0 to 2 fit.
        QTest::newRow("one pixel over") << QVector<RowBox>{row(20), row(20), row(20), row(20)} << 0 << 0 << 2;
        // The third row would end at 10 + 10 + 70 = 90.
        QTest::newRow("tall next row moves") << QVector<RowBox>{row(10), row(10), row(70)} << 0 << 0 << 1;
        QTest::newRow("short next row still fits after a tall one")
            << QVector<RowBox>{row(60), row(10), row(5)} << 0 << 0 << 2;
        // Row 1 alone would end at 50, but its 60-high block would end at 90, so the page ends
        // after row 0.
        QTest::newRow("span block does not fit")
            << QVector<RowBox>{row(30), row(20, 60), row(20), row(20)} << 0 << 0 << 0;
        // Row 1's block ends at 20 + 40 = 60 and row 2 ends at 60. Row 3 would reach 80.
        QTest::newRow("span block fits") << QVector<RowBox>{row(20), row(20, 40), row(20), row(20)} << 0 << 0 << 2;
        // Row 0 is too tall for the page but is still placed, and row 1 goes to the next page.
        QTest::newRow("oversized first row printed") << QVector<RowBox>{row(150), row(5)} << 0 << 0 << 0;
        QTest::newRow("header rows take room") << QVector<RowBox>{row(20), row(20), row(20)} << 0 << 30 << 1;
        // The two hidden rows add nothing: 30 + 0 + 0 + 30 = 60, and a fifth row would reach 90.
        QTest::newRow("hidden rows take none")
            << QVector<RowBox>{row(30), row(30, -1, true), row(30, -1, true), row(30), row(30)} << 0 << 0 << 3;
        QTest::newRow("newPage marker ends page")
            << QVector<RowBox>{row(10), row(10, -1, false, true), row(10)} << 0 << 0 << 1;
        // lastRow is an absolute index. Counting starts at row 1 with y0 0, giving 40, and row 2
        // would reach 80.
        QTest::newRow("start in the middle") << QVector<RowBox>{row(50), row(40), row(40), row(40)} << 1 << 0 << 1;
        QTest::newRow("rows run out") << QVector<RowBox>{row(10), row(10)} << 0 << 0 << 1;
        // With start already past the only row, the result is 0.
        QTest::newRow("past the end") << QVector<RowBox>{row(10)} << 1 << 0 << 0;
    }
    void pageBreaks()
    {
        QFETCH(QVector<RowBox>, rows);
        QFETCH(int, start);
        QFETCH(int, y0);
        QFETCH(int, lastRow);
        // The argument order is footer height 20, then page height 100.
        QCOMPARE(lastRowOnPage(rows, start, y0, 20, 100), lastRow);
    }

    void pagesOfRows()
    {
        QVector<RowBox> rows(10, row(20));
        // 100 high, footer 20, first page starts at 40 (title and labels), later ones at 0
        QCOMPARE(pageCount(rows, 40, 0, 20, 100), 4);   // 1 + 3 + 3 + 3
        QCOMPARE(pageCount(rows, 0, 0, 20, 100), 4);    // 3 + 3 + 3 + 1
        QCOMPARE(pageCount(rows, 0, 0, 20, 101), 3);    // 4 + 4 + 2
        // No rows give no pages at all, not one empty page.
        QCOMPARE(pageCount({}, 0, 0, 20, 100), 0);
        // Forcing a break after row 0 gives pages of 1 + 3 + 3 + 3 rows, so the count stays 4.
        rows[0].breakAfter = true;
        QCOMPARE(pageCount(rows, 0, 0, 20, 100), 4);
    }

    void fillAndPlacement()
    {
        // 700 printable, row header 30, inset 5: columns of 100 + 200 + 300 scale to 660
        const float ratio = fillRatio(700, 30, 5, 600);
        // Summing the three separately scaled widths checks that rounding each column still lands
        // exactly on 660.
        QCOMPARE(scaledWidth(ratio, 100) + scaledWidth(ratio, 200) + scaledWidth(ratio, 300), 660);
        QCOMPARE(scaledWidth(1.5f, 3), 5);   // 4.5 rounds up
        QCOMPARE(scaledWidth(0.5f, 3), 2);   // 1.5 rounds up
        // Mode 1 centres the paper: (700 − 500) / 2 = 100.
        QCOMPARE(paperXOffset(1, 700, 500), 100);
        // (700 − 801) / 2 is −50.5, and the expected −50 shows the fraction dropped toward zero.
        QCOMPARE(paperXOffset(1, 700, 801), -50);   // wider paper overflows both edges
        // Modes 0, 2 and 5 all leave the paper at the left edge.
        QCOMPARE(paperXOffset(0, 700, 500), 0);
        QCOMPARE(paperXOffset(2, 700, 500), 0);
        QCOMPARE(paperXOffset(5, 700, 500), 0);
        // A paper wider than the page is painted scaled to the page's width (then it starts at
        // the page's left edge in every mode).
        QCOMPARE(fitScale(700, 500), 1.0);
        QCOMPARE(fitScale(700, 700), 1.0);
        QCOMPARE(fitScale(700, 1400), 0.5);
        QCOMPARE(fitScale(0, 500), 1.0);
        // With scale 0.5, the page width in paper units is 700 / 0.5 = 1400, equal to the paper,
        // so the centred offset is 0.
        QCOMPARE(paperXOffset(1, int(700 / fitScale(700, 1400)), 1400), 0);
    }

    void miniature()
    {
        QCOMPARE(pageNumberMarkX(QStringLiteral("表体下中"), 150), 60);
        QCOMPARE(pageNumberMarkX(QStringLiteral("表体上右"), 150), 120);
        QCOMPARE(pageNumberMarkX(QStringLiteral("表体上左"), 150), 0);
        // A4 portrait 210 wide, margins 20: page 170
        MiniatureTable fill = miniatureTable(170, 20, 20, true, false);
        QCOMPARE(fill.width, 170);
        QCOMPARE(fill.x0, 20);
        QCOMPARE(fill.columnWidth, 42);
        MiniatureTable centred = miniatureTable(170, 20, 20, false, true);
        QCOMPARE(centred.width, 125);   // 170 * 0.74 = 125.8 truncated
        QCOMPARE(centred.x0, 42);       // 20 + 22.1 rounded
        // Fractional margins are rounded to the nearest unit, not truncated: 20.4 gives x0 20 and
        // 20.6 gives y0 21. The second argument positions x and the third positions y.
        MiniatureTable natural = miniatureTable(170, 20.4, 20.6, false, false);
        QCOMPARE(natural.x0, 20);
        QCOMPARE(natural.y0, 21);
    }
};

} // namespace tst_printlayout

VARNEK_TEST_MAIN(tst_printlayout::TestPrintLayout)
#include "tst_printlayout.moc"
