// The table document printer: the document it builds from a view (cells, merges, widths, blank
// zeros, footer table) and what reaches paper, read back from PDF files.
#include "pdftext.h"
#include "testenv.h"
#include "printing/printseam.h"
#include "printing/tablereportprinter.h"

#include <QPrinter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Only direct child frames of the root frame that are tables are collected, in document order.
// Here index 0 is the report table and index 1 the footer table, and tables nested inside cells
// are not returned.
QList<QTextTable *> tablesOf(QTextDocument *doc)
{
    QList<QTextTable *> tables;
    for (QTextFrame *f : doc->rootFrame()->childFrames()) {
        if (auto *t = qobject_cast<QTextTable *>(f))
            tables << t;
    }
    return tables;
}

// Selects from the cell's first to its last position and returns that text. An empty cell gives an
// empty string, which compares equal to QString().
QString cellText(QTextTable *table, int row, int column)
{
    QTextTableCell cell = table->cellAt(row, column);
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
    return c.selectedText();
}

// Only the first block of the cell is read, so a cell with several paragraphs reports the first
// one's alignment.
Qt::Alignment cellAlignment(QTextTable *table, int row, int column)
{
    return table->cellAt(row, column).firstCursorPosition().blockFormat().alignment();
}

// A PDF printer at screen resolution on a file of the test's directory.
QPrinter *pdfPrinter(const QString &file)
{
    // The caller owns the returned printer, and each test wraps it in a QScopedPointer. Margins
    // are left 15, top 20, right 15, bottom 20 millimetres.
    auto *p = new QPrinter(QPrinter::ScreenResolution);
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(file);
    p->setPageSize(QPageSize(QPageSize::A4));
    p->setPageMargins(QMarginsF(15, 20, 15, 20), QPageLayout::Millimeter);
    return p;
}

} // namespace

// The model and view are members shared by all slots. Qt Test runs init before every slot, which
// resets them, so a span or alignment changed by one test is gone before the next.
class TestTableReportPrinter : public QObject
{
    Q_OBJECT

    QStandardItemModel model;
    QTableView view;

private slots:
    // 4 columns (the third hidden), 4 rows (the last hidden); spans and zero-like values.
    void init()
    {
        model.clear();
        model.setColumnCount(4);
        model.setRowCount(4);
        model.setHorizontalHeaderLabels({QStringLiteral("房号"), QStringLiteral("金额"),
                                         QStringLiteral("隐藏"), QStringLiteral("备注")});
        // An align of −1 leaves the alignment role unset. As Qt flags, 2 is Qt::AlignRight and 132
        // is Qt::AlignCenter, which the alignment checks below expect.
        auto set = [this](int r, int c, const QVariant &v, int align = -1) {
            auto *item = new QStandardItem;
            item->setData(v, Qt::DisplayRole);
            if (align >= 0)
                item->setData(align, Qt::TextAlignmentRole);
            model.setItem(r, c, item);
        };
        set(0, 0, QStringLiteral("1-101"));
        set(0, 1, 0);                       // integer zero: blank
        set(0, 2, QStringLiteral("秘密"));
        set(0, 3, QStringLiteral("0"));     // text zero: kept
        set(1, 0, QStringLiteral("1-102"), 132);
        set(1, 1, 0.0);                     // floating zero: blank
        set(1, 3, QVariant());              // null: blank
        set(2, 0, QStringLiteral("合计"));   // spans two columns, no alignment: no text
        set(2, 1, 12.5, 130);
        set(2, 3, QStringLiteral("右"), 2);
        set(3, 0, QStringLiteral("隐藏行"));
        view.setModel(&model);
        // The view is not recreated between slots, so spans set by an earlier test must be removed
        // explicitly.
        view.clearSpans();
        view.setSpan(2, 0, 1, 2);
        view.setColumnHidden(2, true);
        view.setRowHidden(3, true);
        // The hidden column's 500 is left out of the shares. The visible widths 100 + 100 + 200 =
        // 400 give 25, 25 and 50 percent.
        view.setColumnWidth(0, 100);
        view.setColumnWidth(1, 100);
        view.setColumnWidth(2, 500);
        view.setColumnWidth(3, 200);
    }

    void documentStructure()
    {
        // With true the header labels become table row 0, so every model row moves down one and
        // the hidden column 2 shifts model column 3 to table column 2.
        TableReportPrinter printer(&view, true);
        printer.buildDocument();
        // builtDocument holds the document that buildDocument made for the view, and the test
        // reads its tables directly.
        QList<QTextTable *> tables = tablesOf(printer.builtDocument);
        QCOMPARE(tables.size(), 2);
        QTextTable *t = tables.at(0);
        QCOMPARE(t->rows(), 4);      // header + three visible rows
        QCOMPARE(t->columns(), 3);   // hidden column left out
        QTextTableFormat f = t->format();
        QCOMPARE(f.headerRowCount(), 1);
        QCOMPARE(f.cellPadding(), 4.0);
        QCOMPARE(f.cellSpacing(), 0.0);
        QVector<QTextLength> widths = f.columnWidthConstraints();
        QCOMPARE(widths.size(), 3);
        QCOMPARE(widths.at(0), QTextLength(QTextLength::PercentageLength, 25));
        QCOMPARE(widths.at(1), QTextLength(QTextLength::PercentageLength, 25));
        QCOMPARE(widths.at(2), QTextLength(QTextLength::PercentageLength, 50));

        QCOMPARE(cellText(t, 0, 0), QStringLiteral("房号"));
        QCOMPARE(cellText(t, 0, 2), QStringLiteral("备注"));
        QCOMPARE(cellAlignment(t, 0, 1), Qt::AlignCenter);

        QCOMPARE(cellText(t, 1, 0), QStringLiteral("1-101"));
        // Numeric zeros and nulls print blank, but the text "0" is kept.
        QCOMPARE(cellText(t, 1, 1), QString());            // integer 0
        QCOMPARE(cellText(t, 1, 2), QStringLiteral("0"));   // text "0"
        QCOMPARE(cellText(t, 2, 1), QString());            // 0.0
        QCOMPARE(cellText(t, 2, 2), QString());            // null
        QCOMPARE(cellAlignment(t, 2, 0), Qt::AlignCenter);
        // An item with no alignment role comes out left-aligned, while 132 comes out centred.
        QCOMPARE(cellAlignment(t, 1, 0), Qt::AlignLeft);

        // the spanned row: merged over two columns, no text without an alignment
        QTextTableCell merged = t->cellAt(3, 0);
        QCOMPARE(merged.columnSpan(), 2);
        QCOMPARE(merged.rowSpan(), 1);
        QCOMPARE(cellText(t, 3, 0), QString());
        QCOMPARE(cellText(t, 3, 2), QStringLiteral("右"));
        QCOMPARE(cellAlignment(t, 3, 2), Qt::AlignRight);

        QTextTable *foot = tables.at(1);
        QCOMPARE(foot->rows(), 1);
        // There is a left and a right foot cell only, because footCentreText is empty. The next
        // test sets it and gets three columns.
        QCOMPARE(foot->columns(), 2);   // no centre foot text
        QCOMPARE(foot->format().border(), 0.0);
    }

    void spannedCellWithAlignmentKeepsItsText()
    {
        // Giving the spanned total cell an alignment is what lets its text appear. The change only
        // lasts until the next init.
        model.item(2, 0)->setData(132, Qt::TextAlignmentRole);
        // Without header labels, table row 0 is model row 0. The span's anchor item holds "0" but
        // has no alignment, so like the unaligned total it prints empty.
        view.setSpan(0, 3, 2, 1);   // a row span in the last column
        TableReportPrinter printer(&view, false);
        printer.footCentreText = QStringLiteral("中");
        printer.buildDocument();
        QList<QTextTable *> tables = tablesOf(printer.builtDocument);
        QTextTable *t = tables.at(0);
        QCOMPARE(t->rows(), 3);
        // The header row count is still 1 when labels are not printed, so the first data row is
        // the one repeated on each page.
        QCOMPARE(t->format().headerRowCount(), 1);   // first data row repeats
        QCOMPARE(cellText(t, 2, 0), QStringLiteral("合计"));
        QCOMPARE(cellAlignment(t, 2, 0), Qt::AlignCenter);
        QTextTableCell rowSpan = t->cellAt(0, 2);
        QCOMPARE(rowSpan.rowSpan(), 2);
        // A cell spanning rows is centred vertically.
        QCOMPARE(rowSpan.format().verticalAlignment(), QTextCharFormat::AlignMiddle);
        // the covered cell's own text and alignment do not leak into the merged cell
        QCOMPARE(cellText(t, 0, 2), QString());
        QCOMPARE(tables.at(1)->columns(), 3);
    }

    // Title, top texts, running foot and the page number styles on a three-page printout.
    void pagesOnPaper_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("noRunningFoot");
        QTest::addColumn<QString>("number");   // page-number pattern: %1 page, %2 count
        QTest::addColumn<bool>("runningFoot");
        QTest::newRow("style 1") << 1 << false << QString() << false;
        QTest::newRow("style 2") << 2 << false << QStringLiteral("第%1页") << true;
        QTest::newRow("style 3") << 3 << false << QStringLiteral("%1/%2") << true;
        QTest::newRow("style 4") << 4 << false << QStringLiteral("第%1页[共%2页]") << true;
        QTest::newRow("style 0") << 0 << false << QString() << true;
        QTest::newRow("style 3 no foot") << 3 << true << QStringLiteral("%1/%2") << false;
    }
    void pagesOnPaper()
    {
        QFETCH(int, style);
        QFETCH(bool, noRunningFoot);
        QFETCH(QString, number);
        QFETCH(bool, runningFoot);

        TempWorkDir dir;
        // 100 rows on A4 at screen resolution must fill at least three pages, which is checked
        // below, so middle pages exercise the running foot.
        QStandardItemModel big(100, 2);
        big.setHorizontalHeaderLabels({QStringLiteral("房号"), QStringLiteral("欠费")});
        for (int r = 0; r < 100; ++r) {
            big.setItem(r, 0, new QStandardItem(QStringLiteral("9-%1").arg(r + 1000)));
            big.setItem(r, 1, new QStandardItem(QStringLiteral("行%1").arg(r)));
        }
        QTableView v;
        v.setModel(&big);
        TableReportPrinter printer(&v, true);
        printer.title = QStringLiteral("催缴通知汇总");
        printer.topLeftText = QStringLiteral("小区:东园");
        printer.footLeftText = QStringLiteral("打印:王会计");
        printer.noRunningFoot = noRunningFoot;
        printer.setPageNumberStyle(style);
        QScopedPointer<QPrinter> qp(pdfPrinter(dir.filePath("out.pdf")));
        QVERIFY2(printer.printTable(qp.data(), nullptr), qPrintable(printer.errorText()));

        QString error;
        const QStringList pages = pdfPages(dir.filePath("out.pdf"), &error);
        QVERIFY2(!pages.isEmpty(), qPrintable(error));
        const int n = pages.size();
        QVERIFY2(n >= 3, qPrintable(QString::number(n)));
        for (int i = 0; i < n; ++i) {
            const QString &text = pages.at(i);
            QVERIFY2(text.contains(QStringLiteral("催缴通知汇总")), qPrintable(QString::number(i)));
            QVERIFY(text.contains(QStringLiteral("小区:东园")));
            QVERIFY(text.contains(QStringLiteral("房号")));   // header row repeats
            if (!number.isEmpty()) {
                // arg fills the lowest-numbered placeholder first. A pattern holding %2 still has
                // it after the first call, and the second call fills in the page count.
                QString expected = number.arg(i + 1);
                if (expected.contains(QLatin1String("%2")))
                    expected = expected.arg(n);
                QVERIFY2(text.contains(expected), qPrintable(text.right(200)));
            }
            const bool last = i == pages.size() - 1;
            const int feet = text.count(QStringLiteral("打印:王会计"));
            // the last page holds the closing footer table once; the others the running foot
            QCOMPARE(feet, last ? 1 : (runningFoot ? 1 : 0));
        }
        // The first and last model rows landing on the first and last pages shows pages come out
        // in row order.
        QVERIFY(pages.at(0).contains(QStringLiteral("9-1000")));
        QVERIFY(pages.at(n - 1).contains(QStringLiteral("9-1099")));
        // Style 1 must print no "page/count" text anywhere.
        if (style == 1)
            QVERIFY(!pages.join(QString()).contains(QStringLiteral("1/%1").arg(n)));
    }

    void topOnFirstPageOnly()
    {
        TempWorkDir dir;
        QStandardItemModel big(100, 1);
        for (int r = 0; r < 100; ++r)
            big.setItem(r, 0, new QStandardItem(QStringLiteral("行%1").arg(r)));
        QTableView v;
        v.setModel(&big);
        TableReportPrinter printer(&v, false);
        printer.title = QStringLiteral("标题只在首页");
        printer.topOnFirstPageOnly = true;
        QScopedPointer<QPrinter> qp(pdfPrinter(dir.filePath("t.pdf")));
        QVERIFY(printer.printTable(qp.data(), nullptr));
        const QStringList pages = pdfPages(dir.filePath("t.pdf"));
        QVERIFY(pages.size() > 1);
        QVERIFY(pages.at(0).contains(QStringLiteral("标题只在首页")));
        // Page 1 is used because pages.size() > 1 was checked first.
        QVERIFY(!pages.at(1).contains(QStringLiteral("标题只在首页")));
    }

    // Receipts hand in their own document: it is printed as a copy and left untouched.
    void callersDocument()
    {
        TempWorkDir dir;
        QTextDocument receipt;
        receipt.setHtml(QStringLiteral("<p>收款收据</p><table border=1><tr><td>物业费</td><td>120.00</td></tr></table>"
                                       "<p>人民币壹佰贰拾元整</p>"));
        // The caller's page size is recorded so the test can prove printing did not resize the
        // caller's document.
        const QSizeF sizeBefore = receipt.pageSize();
        TableReportPrinter printer(true);
        printer.setPageNumberStyle(0);
        QScopedPointer<QPrinter> qp(pdfPrinter(dir.filePath("r.pdf")));
        QVERIFY2(printer.printTable(qp.data(), &receipt), qPrintable(printer.errorText()));
        QCOMPARE(receipt.pageSize(), sizeBefore);
        // Printing the caller's document builds nothing, so builtDocument stays null.
        QVERIFY(!printer.builtDocument);
        const QStringList pages = pdfPages(dir.filePath("r.pdf"));
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.at(0).contains(QStringLiteral("收款收据")));
        QVERIFY(pages.at(0).contains(QStringLiteral("人民币壹佰贰拾元整")));
        QVERIFY(pages.at(0).contains(QStringLiteral("120.00")));
    }

    void pageRangeAndOrder()
    {
        TempWorkDir dir;
        QStandardItemModel big(100, 1);
        for (int r = 0; r < 100; ++r)
            big.setItem(r, 0, new QStandardItem(QStringLiteral("行%1").arg(r)));
        QTableView v;
        v.setModel(&big);
        TableReportPrinter printer(&v, false);
        printer.setPageNumberStyle(4);
        QScopedPointer<QPrinter> qp(pdfPrinter(dir.filePath("p.pdf")));
        // Pages 2 and 3 are printed last page first. The number texts keep the document's own page
        // numbers, not their position in the output.
        qp->setFromTo(2, 3);
        qp->setPageOrder(QPrinter::LastPageFirst);
        QVERIFY(printer.printTable(qp.data(), nullptr));
        const QStringList pages = pdfPages(dir.filePath("p.pdf"));
        QCOMPARE(pages.size(), 2);
        QVERIFY2(pages.at(0).contains(QStringLiteral("第3页[共")), qPrintable(pages.at(0)));
        QVERIFY(pages.at(1).contains(QStringLiteral("第2页[共")));
    }

    // Every way a print can fail comes back as false with a reason, never as success.
    void failuresAreReported()
    {
        TempWorkDir dir;
        TableReportPrinter printer(&view, true);
        // A null printer is refused with a reason.
        QVERIFY(!printer.printTable(nullptr, nullptr));
        QVERIFY(!printer.errorText().isEmpty());

        // The output file is under a directory that does not exist, so opening it fails and the
        // reason contains "无法".
        QScopedPointer<QPrinter> unwritable(pdfPrinter(QStringLiteral("/nonexistent-dir/x/y.pdf")));
        QVERIFY(!printer.printTable(unwritable.data(), nullptr));
        QVERIFY(printer.errorText().contains(QStringLiteral("无法")));

        QScopedPointer<QPrinter> noFile(pdfPrinter(QString()));   // no queue and no file
        noFile->setOutputFormat(QPrinter::PdfFormat);   // an empty file name chose a queue where there is one
        QVERIFY(!printer.printTable(noFile.data(), nullptr));
        QVERIFY2(printer.errorText().contains(QStringLiteral("没有可用的打印机")), qPrintable(printer.errorText()));

        QScopedPointer<QPrinter> empty(pdfPrinter(dir.filePath("e.pdf")));
        empty->setFromTo(50, 60);   // beyond the document's pages
        QVERIFY(!printer.printTable(empty.data(), nullptr));

        // A printer with neither a view nor a caller's document has nothing to print, so it
        // returns false with a reason.
        TableReportPrinter nothing(false);
        QScopedPointer<QPrinter> ok(pdfPrinter(dir.filePath("n.pdf")));
        QVERIFY(!nothing.printTable(ok.data(), nullptr));
        QVERIFY(!nothing.errorText().isEmpty());
    }

    // With a redirect set (tests), a print meant for a queue lands in a PDF file instead, with
    // the page setup the caller gave the printer.
    void redirectToPdf()
    {
        TempWorkDir dir;
        QStringList meantFor;
        const QString file = dir.filePath("redirected.pdf");
        // setRedirect returns the redirect it replaces. It is put back before any QVERIFY, because
        // a failing QVERIFY returns from the slot and would leave this redirect in place for later
        // tests.
        PrintSeam::Redirect previous = PrintSeam::setRedirect([&](const QString &name) {
            meantFor << name;
            return file;
        });
        // This printer has no output file name, so without the redirect the print would go to a
        // queue.
        QPrinter native(QPrinter::ScreenResolution);
        native.setPageOrientation(QPageLayout::Landscape);
        native.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        TableReportPrinter printer(&view, true);
        printer.title = QStringLiteral("转向测试");
        const bool ok = printer.printTable(&native, nullptr);
        PrintSeam::setRedirect(previous);
        QVERIFY2(ok, qPrintable(printer.errorText()));
        // The redirect is asked for a file exactly once per print.
        QCOMPARE(meantFor.size(), 1);
        // The caller's printer still has its landscape orientation after printing.
        QCOMPARE(native.pageLayout().orientation(), QPageLayout::Landscape);
        const QStringList pages = pdfPages(file);
        // The three visible rows of the shared view fit on one page.
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.at(0).contains(QStringLiteral("转向测试")));
        QVERIFY(pages.at(0).contains(QStringLiteral("1-102")));
        QVERIFY(!pages.at(0).contains(QStringLiteral("秘密")));     // hidden column
        QVERIFY(!pages.at(0).contains(QStringLiteral("隐藏行")));   // hidden row
    }
};

VARNEK_TEST_MAIN(TestTableReportPrinter)
#include "tst_tablereportprinter.moc"
