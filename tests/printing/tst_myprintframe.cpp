// The print and preview window: page setup from its INI group, page numbers, page breaks and
// what reaches paper (PDF files read back), the preview, and the setup dialog's writes.
#include "pdftext.h"
#include "testenv.h"
#include "foundation/inisettings.h"
#include "foundation/mytabletools.h"
#include "printing/myprintframe.h"
#include "printing/myprintsetupdialog.h"
#include "printing/printseam.h"

#include <QComboBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>

namespace {
const QString kGroup = QStringLiteral("ViewWorkList_SumTable");

QSettings *ini()
{
    auto *s = new QSettings(PrintSeam::iniFileName(), QSettings::IniFormat);
    s->setIniCodec("gb2312");
    return s;
}

void writeKeys(const QVariantMap &values)
{
    QScopedPointer<QSettings> s(ini());
    s->beginGroup(kGroup);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s->setValue(it.key(), it.value());
}

QStringList groupKeys()
{
    QScopedPointer<QSettings> s(ini());
    s->beginGroup(kGroup);
    return s->allKeys();
}

QVariant key(const QString &name)
{
    QScopedPointer<QSettings> s(ini());
    return s->value(kGroup + QLatin1Char('/') + name);
}

// A frame as the report views make it: group set on its table tools, initTools(), labels.
MyPrintFrame *makeFrame(bool tableWidget)
{
    auto *f = new MyPrintFrame(nullptr, true, tableWidget);
    f->tableTools->myIniGroup = kGroup;
    f->tableTools->initTools();
    f->labTitle->setText(QStringLiteral("收费员业务汇总"));
    f->labLeft->setText(QStringLiteral(" 小区:东园"));
    f->labRFoot->setText(QStringLiteral("打印:王会计"));
    f->resize(900, 700);
    return f;
}

void fillRows(QTableWidget *t, int rows)
{
    t->setColumnCount(3);
    t->setHorizontalHeaderLabels({QStringLiteral("收费员"), QStringLiteral("笔数"), QStringLiteral("金额")});
    t->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        t->setItem(r, 0, new QTableWidgetItem(QStringLiteral("行%1").arg(r, 3, 10, QLatin1Char('0'))));
        t->setItem(r, 1, new QTableWidgetItem(QString::number(r)));
        t->setItem(r, 2, new QTableWidgetItem(QStringLiteral("%1.00").arg(r * 10)));
    }
}

// The frame's next prints go to `file` (through the printing seam; cleanup() ends it).
QString pdfOf(MyPrintFrame *, const QString &file)
{
    PrintSeam::setRedirect([file](const QString &) { return file; });
    return file;
}
} // namespace

class TestMyPrintFrame : public QObject
{
    Q_OBJECT
private slots:
    void init() { PrintSeam::setPrinterList({}, QString()); }
    void cleanup()
    {
        PrintSeam::setDialogRunner({});
        PrintSeam::setRedirect({});
        PrintSeam::clearPrinterList();
    }

    void setupReadAtShow()
    {
        TempWorkDir dir;
        PrintSeam::setPrinterList({QStringLiteral("Office"), QStringLiteral("Receipts")}, QStringLiteral("Office"));
        writeKeys({{"PaPer/Orientation", 1},
                   {"PageMargins/Left", 12.5},
                   {"PageMargins/Top", 11},
                   {"PageMargins/Right", 10},
                   {"PageMargins/Bottom", 9},
                   {"Page/AlignHor", 2},
                   {"LabelSpace", 14},
                   {"PageNum/Pos", "labCFoot"},
                   {"PageNum/Format", QStringLiteral("第%1页（共%2页）")},
                   {"Cell/LeftMargin", 5},
                   {"Cell/TextFlag", -1},
                   {"Cell/AutoSmaller", false},
                   {"Font/Title", QStringLiteral("WenQuanYi Micro Hei,20,-1,5,50,0,0,0,0,0")},
                   {"Printer/Name", QStringLiteral("Receipts")}});
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->printer->setPageSize(QPageSize(QPageSize::B5));
        f->show();
        QCOMPARE(f->printer->pageLayout().pageSize().id(), QPageSize::A4);   // absent size: A4
        QCOMPARE(f->printer->pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(f->printer->pageLayout().margins(QPageLayout::Millimeter), QMarginsF(12.5, 11, 10, 9));
        QCOMPARE(f->alignHor, 2);
        QCOMPARE(f->labelSpace, 14);
        QCOMPARE(f->pageNumberLabel, f->labCFoot);
        QCOMPARE(f->labCFoot->text(), QStringLiteral("第%1页（共%2页）"));
        QCOMPARE(f->labCFoot->toolTip(), QStringLiteral("指定页码标签"));
        QCOMPARE(f->cellLeftMargin, 5);
        QCOMPARE(f->cellTextFlag, 4096);   // -1 keeps the current value
        QVERIFY(!f->autoSmallerFont);
        QCOMPARE(f->labTitle->font().pointSize(), 20);
        QCOMPARE(f->cbxPrinter->currentText(), QStringLiteral("Receipts"));
        QVERIFY(f->cbxPrinter->isVisible());
        QCOMPARE(key("Printer/Name").toString(), QStringLiteral("Receipts"));

        // choosing another printer is stored at once
        f->cbxPrinter->setCurrentIndex(0);
        QCOMPARE(key("Printer/Name").toString(), QStringLiteral("Office"));

        // a position naming no label clears the page number on the next show
        writeKeys({{"PageNum/Pos", "Null"}, {"Printer/Name", QStringLiteral("receipts")}});
        f->hide();
        f->show();
        QVERIFY(!f->pageNumberLabel);
        QVERIFY(f->labCFoot->text().isEmpty());
        QVERIFY(f->labCFoot->toolTip().isEmpty());
        QCOMPARE(f->cbxPrinter->currentText(), QStringLiteral("Office"));   // case differs: ignored
    }

    void emptyGroupWarnsAndALoneEntryHidesChooser()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        // Without a system printer the only entry is "PDF 文件": nothing to choose.
        MyPrintFrame f(nullptr, false, false);
        f.show();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QVERIFY(boxes.last().text.contains(QStringLiteral("myIniGroup空")));
        QCOMPARE(f.cbxPrinter->count(), 1);
        QCOMPARE(f.cbxPrinter->currentText(), QStringLiteral("PDF 文件"));
        QVERIFY(!f.cbxPrinter->isVisible());
        QCOMPARE(f.pageNumberFormat, QStringLiteral("- %1/%2 -"));
        // One system printer and the PDF file: a choice, the printer first.
        PrintSeam::setPrinterList({QStringLiteral("Only")}, QStringLiteral("Only"));
        MyPrintFrame g(nullptr, false, false);
        g.show();
        QCOMPARE(g.cbxPrinter->currentText(), QStringLiteral("Only"));
        QCOMPARE(g.cbxPrinter->itemText(1), QStringLiteral("PDF 文件"));
        QVERIFY(g.cbxPrinter->isVisible());
    }

    void pageNumberLabelRules()
    {
        MyPrintFrame f(nullptr, true, true);
        QVERIFY(!f.setPageNumberLabel(f.labLFoot, QString()));
        QVERIFY(!f.setPageNumberLabel(f.labLFoot, QStringLiteral("共%2页")));
        QVERIFY(!f.pageNumberLabel);
        QVERIFY(f.setPageNumberLabel(QStringLiteral("labRight"), QStringLiteral("- %1 -")));
        QCOMPARE(f.pageNumberLabel, f.labRight);
        QVERIFY(f.setPageNumberLabel(f.labLFoot, QStringLiteral("%1")));
        QVERIFY(f.labRight->text().isEmpty());
        QVERIFY(!f.setPageNumberLabel(QStringLiteral("Null"), QStringLiteral("%1")));
        QVERIFY(!f.pageNumberLabel);
        QVERIFY(f.labLFoot->text().isEmpty());
    }

    // Three pages with "- %1/%2 -" at the centre foot: every page carries the title, the
    // header labels, the column header, the footer labels and its own number.
    void printsPagesWithNumbers()
    {
        TempWorkDir dir;
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->show();
        fillRows(f->tableWidget, 70);
        QVERIFY(f->setPageNumberLabel(f->labCFoot, QStringLiteral("- %1/%2 -")));
        const QString file = pdfOf(f.data(), dir.filePath("pages.pdf"));
        MsgBoxRecorder boxes;
        f->pbPrintClicked();
        QCOMPARE(boxes.count(), 0);
        QString error;
        const QStringList pages = pdfPages(file, &error);
        QVERIFY2(pages.size() >= 2, qPrintable(error));
        const int n = pages.size();
        QString all;
        for (int i = 0; i < n; ++i) {
            const QString &t = pages.at(i);
            QVERIFY(t.contains(QStringLiteral("收费员业务汇总")));
            QVERIFY(t.contains(QStringLiteral("小区:东园")));
            QVERIFY(t.contains(QStringLiteral("收费员")));
            QVERIFY(t.contains(QStringLiteral("打印:王会计")));
            QVERIFY2(t.contains(QStringLiteral("- %1/%2 -").arg(i + 1).arg(n)), qPrintable(t.right(300)));
            all += t;
        }
        // the footer labels keep their order on the centred paper: number in the middle, the
        // printing user at the right
        const QStringList lines = pages.at(0).split(QLatin1Char('\n'));
        const auto foot = std::find_if(lines.cbegin(), lines.cend(),
                                       [](const QString &l) { return l.contains(QStringLiteral("打印:王会计")); });
        QVERIFY(foot != lines.cend());
        QVERIFY2(foot->indexOf(QStringLiteral("- 1/")) >= 0
                     && foot->indexOf(QStringLiteral("- 1/")) < foot->indexOf(QStringLiteral("打印:王会计")),
                 qPrintable(*foot));
        for (int r = 0; r < 70; ++r)   // every row once, none lost at a break
            QCOMPARE(all.count(QStringLiteral("行%1").arg(r, 3, 10, QLatin1Char('0'))), 1);
        QCOMPARE(f->labCFoot->text(), QStringLiteral("- %1/%2 -"));   // the screen keeps the format
    }

    // A table wider than the page: every page is scaled to the page's width, so every column,
    // label and page number lies on the page; the title stands above the header labels even
    // when its row takes no room on screen (as the report summaries set it).
    void widePaperFitsThePage()
    {
        TempWorkDir dir;
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->labTitle->setMaximumHeight(0);
        f->labRight->setText(QStringLiteral("日期:2026-03-01 至 2026-03-31 "));
        f->show();
        fillRows(f->tableWidget, 70);
        f->tableWidget->setColumnCount(12);
        for (int c = 0; c < 12; ++c) {
            f->tableWidget->setColumnWidth(c, 120);
            f->tableWidget->setHorizontalHeaderItem(c, new QTableWidgetItem(QStringLiteral("列%1").arg(c)));
        }
        for (int r = 0; r < 70; ++r)
            f->tableWidget->setItem(r, 11, new QTableWidgetItem(QStringLiteral("末%1").arg(r)));
        QVERIFY(f->setPageNumberLabel(f->labCFoot, QStringLiteral("- %1/%2 -")));
        const QString file = pdfOf(f.data(), dir.filePath("wide.pdf"));
        MsgBoxRecorder boxes;
        f->pbPrintClicked();
        QCOMPARE(boxes.count(), 0);
        QString error;
        const QList<PdfWord> words = pdfWords(file, &error);
        QVERIFY2(!words.isEmpty(), qPrintable(error));
        const int pages = words.last().page + 1;
        QVERIFY(pages >= 2);
        QStringList lastColumn;
        QVector<QRectF> titles(pages), heads(pages);
        QVector<int> headers(pages), numbers(pages);
        for (const PdfWord &w : words) {
            QVERIFY2(QRectF(QPointF(0, 0), w.pageSize).contains(w.box), qPrintable(w.text + " lies off the page"));
            if (w.text.startsWith(QStringLiteral("末")))
                lastColumn << w.text;
            if (w.text == QStringLiteral("列11"))
                ++headers[w.page];
            if (w.text == QStringLiteral("%1/%2").arg(w.page + 1).arg(pages))
                ++numbers[w.page];
            if (w.text == QStringLiteral("收费员业务汇总"))
                titles[w.page] = w.box;
            if (w.text == QStringLiteral("小区:东园"))
                heads[w.page] = w.box;
        }
        QCOMPARE(lastColumn.size(), 70);   // the last column, every row once
        for (int p = 0; p < pages; ++p) {
            QCOMPARE(headers.at(p), 1);
            QCOMPARE(numbers.at(p), 1);
            QVERIFY(!titles.at(p).isNull() && !heads.at(p).isNull());
            QVERIFY2(titles.at(p).bottom() <= heads.at(p).top(), "the title overlaps the header labels");
        }
    }

    void firstPageOnlyAndNewPage()
    {
        TempWorkDir dir;
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->show();
        fillRows(f->tableWidget, 10);
        auto *mark = new QTableWidgetItem(QStringLiteral("3"));
        mark->setData(Qt::UserRole, QStringLiteral("newPage"));
        f->tableWidget->setVerticalHeaderItem(3, mark);
        f->titleFirstPageOnly = true;
        f->footerLabelsFirstPageOnly = true;
        QVERIFY(f->setPageNumberLabel(f->labLFoot, QStringLiteral("- %1 -")));
        const QString file = pdfOf(f.data(), dir.filePath("np.pdf"));
        f->pbPrintClicked();
        const QStringList pages = pdfPages(file);
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages.at(0).contains(QStringLiteral("行003")));
        QVERIFY(!pages.at(0).contains(QStringLiteral("行004")));
        QVERIFY(pages.at(1).contains(QStringLiteral("行004")));
        QVERIFY(pages.at(0).contains(QStringLiteral("收费员业务汇总")));
        QVERIFY(!pages.at(1).contains(QStringLiteral("收费员业务汇总")));
        QVERIFY2(pages.at(0).simplified().remove(QLatin1Char(' ')).contains(QStringLiteral("-1-")), qPrintable(pages.at(0)));
        QVERIFY(!pages.at(1).simplified().remove(QLatin1Char(' ')).contains(QStringLiteral("-2-")));   // footer row on page 1 only
        QVERIFY(pages.at(1).contains(QStringLiteral("小区:东园")));   // header labels every page
    }

    // Table-view mode, as the cash-journal summary uses it; a format without "%2" needs no count.
    void tableViewModeAndHiddenLabels()
    {
        TempWorkDir dir;
        QScopedPointer<MyPrintFrame> f(makeFrame(false));
        QStandardItemModel model(60, 2);
        model.setHorizontalHeaderLabels({QStringLiteral("日期"), QStringLiteral("实收")});
        for (int r = 0; r < 60; ++r) {
            model.setItem(r, 0, new QStandardItem(QStringLiteral("2026-12-%1").arg(r % 28 + 1, 2, 10, QLatin1Char('0'))));
            auto *money = new QStandardItem(QStringLiteral("%1.50").arg(1000 + r));
            money->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
            model.setItem(r, 1, money);
        }
        f->tableView->setModel(&model);
        f->labelsVisible = false;
        f->show();
        QVERIFY(f->labTitle->isHidden());
        QVERIFY(f->labRFoot->isHidden());
        QVERIFY(f->setPageNumberLabel(f->labRight, QStringLiteral("页%1")));
        f->alignHor = 0;
        const QString file = pdfOf(f.data(), dir.filePath("view.pdf"));
        f->pbPrintClicked();
        const QStringList pages = pdfPages(file);
        QVERIFY(pages.size() >= 2);
        const QString all = pages.join(QString());
        QVERIFY(all.contains(QStringLiteral("1059.50")));
        QVERIFY(all.contains(QStringLiteral("实收")));
        // hidden label rows print nothing: no title, no footer, no page number
        QVERIFY(!all.contains(QStringLiteral("收费员业务汇总")));
        QVERIFY(!all.contains(QStringLiteral("打印:王会计")));
        QVERIFY(!all.contains(QStringLiteral("页1")));
    }

    // A row-span block that would run over the footer starts the next page as a whole.
    void spanBlockMovesToNextPage()
    {
        TempWorkDir dir;
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->show();
        fillRows(f->tableWidget, 80);
        // find where the first page ends without spans, then put a 4-row span right before it
        f->printer->setOutputFormat(QPrinter::PdfFormat);
        const int plainLast = f->renderPage(nullptr, 0, 0, 0, 1);
        QVERIFY(plainLast > 5 && plainLast < 79);
        const int spanStart = plainLast - 1;
        f->tableWidget->setSpan(spanStart, 0, 4, 1);
        f->tableWidget->item(spanStart, 0)->setText(QStringLiteral("跨行合计"));
        const QVector<PrintLayout::RowBox> boxes = f->rowBoxes();
        QCOMPARE(boxes.at(spanStart).blockHeight, 4 * f->tableWidget->rowHeight(spanStart));
        const int last = f->renderPage(nullptr, 0, 0, 0, 1);
        QCOMPARE(last, spanStart - 1);

        const QString file = pdfOf(f.data(), dir.filePath("span.pdf"));
        f->pbPrintClicked();
        const QStringList pages = pdfPages(file);
        QVERIFY(pages.size() >= 2);
        QVERIFY(!pages.at(0).contains(QStringLiteral("跨行合计")));
        QVERIFY(pages.at(1).contains(QStringLiteral("跨行合计")));
        QVERIFY(pages.at(0).contains(QStringLiteral("行%1").arg(spanStart - 1, 3, 10, QLatin1Char('0'))));
        QVERIFY(pages.at(1).contains(QStringLiteral("行%1").arg(spanStart + 4, 3, 10, QLatin1Char('0'))));
        // the cells the span covers are left free, their own texts are not printed
        QVERIFY(!pages.join(QString()).contains(QStringLiteral("行%1").arg(spanStart + 1, 3, 10, QLatin1Char('0'))));
    }

    void emptyTableAndFailures()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QScopedPointer<MyPrintFrame> f(makeFrame(false));
        QStandardItemModel model(0, 2);
        f->tableView->setModel(&model);
        f->show();
        f->pbPreview->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().text, QStringLiteral("表格没有数据，不需要预览！"));

        model.setRowCount(3);
        pdfOf(f.data(), QStringLiteral("/nonexistent-dir/a/b.pdf"));
        const int widthBefore = f->paperFrame->width();
        f->pbPrintClicked();
        QCOMPARE(boxes.count(), 2);   // the user is told the print did not start
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QVERIFY(boxes.last().text.contains(QStringLiteral("打印失败")));
        QCOMPARE(f->paperFrame->width(), widthBefore);
    }

    // Fill mode scales the columns for the print only: the screen gets its widths back and the
    // INI file never sees the scaled ones.
    void fillModeGivesWidthsBack()
    {
        TempWorkDir dir;
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        fillRows(f->tableWidget, 5);
        f->show();
        f->tableWidget->setColumnWidth(0, 80);
        f->tableWidget->setColumnWidth(1, 60);
        f->tableWidget->setColumnWidth(2, 70);
        const QString saved = key("Table/ColumnsWidth").toString();
        QCOMPARE(saved, QStringLiteral("80,60,70"));
        f->alignHor = 2;
        const QString file = pdfOf(f.data(), dir.filePath("fill.pdf"));
        f->pbPrintClicked();
        QVERIFY(QFileInfo(file).size() > 0);
        QCOMPARE(f->tableWidget->columnWidth(0), 80);
        QCOMPARE(f->tableWidget->columnWidth(2), 70);
        QCOMPARE(key("Table/ColumnsWidth").toString(), saved);
        // the widths are still saved on a user's resize after printing
        f->tableWidget->setColumnWidth(1, 90);
        QCOMPARE(key("Table/ColumnsWidth").toString(), QStringLiteral("80,90,70"));
    }

    // The preview runs the same print operation into its pages.
    void previewPaintsThePages()
    {
        TempWorkDir dir;
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->show();
        fillRows(f->tableWidget, 70);
        f->printer->setOutputFormat(QPrinter::PdfFormat);
        int previewPages = -1;
        PrintSeam::setDialogRunner([&](QDialog *d) {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(d);
            if (!preview)
                return int(QDialog::Rejected);
            auto *widget = preview->findChild<QPrintPreviewWidget *>();
            widget->updatePreview();
            previewPages = widget->pageCount();
            return int(QDialog::Rejected);
        });
        f->pbPreview->click();
        const int expected = [&] {
            int row = 0, pages = 0;
            while (row < 70) {
                row = f->renderPage(nullptr, row, 0, 0, pages + 1) + 1;
                ++pages;
            }
            return pages;
        }();
        QVERIFY(expected >= 2);
        QCOMPARE(previewPages, expected);
    }

    // A printer added while the frame is open is offered at the next print and takes it when
    // chosen; "PDF 文件" writes into the kept folder, named after the window.
    void printersAreReadAgainAtEachPrint()
    {
        TempWorkDir dir;
        QStringList meantFor;
        PrintSeam::setPrinterList({QStringLiteral("Office")}, QStringLiteral("Office"));
        PrintSeam::setRedirect([&](const QString &name) {
            meantFor << name;
            return dir.filePath("redirect.pdf");
        });
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->setWindowTitle(QStringLiteral("物业收费业务统计"));
        f->show();
        fillRows(f->tableWidget, 3);
        QCOMPARE(f->cbxPrinter->count(), 2);
        PrintSeam::setPrinterList({QStringLiteral("Office"), QStringLiteral("New")}, QStringLiteral("Office"));
        f->pbPrint->click();
        QCOMPARE(meantFor, QStringList{QStringLiteral("Office")});
        QCOMPARE(f->cbxPrinter->count(), 3);
        QCOMPARE(f->cbxPrinter->itemText(1), QStringLiteral("New"));
        f->cbxPrinter->setCurrentText(QStringLiteral("New"));
        f->pbPrint->click();
        QCOMPARE(meantFor.last(), QStringLiteral("New"));
        // The chosen printer went away: the system's default again.
        PrintSeam::setPrinterList({QStringLiteral("Office")}, QStringLiteral("Office"));
        f->pbPrint->click();
        QCOMPARE(meantFor.last(), QStringLiteral("Office"));

        PrintSeam::setRedirect({});
        QScopedPointer<QSettings> s(new QSettings(PrintSeam::iniFileName(), QSettings::IniFormat));
        s->setValue(QStringLiteral("Print/PdfFolder"), dir.path());
        s->sync();
        f->cbxPrinter->setCurrentText(QStringLiteral("PDF 文件"));
        MsgBoxRecorder boxes;
        f->pbPrint->click();
        QCOMPARE(boxes.count(), 0);
        const QStringList files = QDir(dir.path()).entryList({QStringLiteral("物业收费业务统计-*.pdf")});
        QCOMPARE(files.size(), 1);
        QVERIFY(pdfPages(dir.filePath(files.first())).join(QString()).contains(QStringLiteral("行002")));
    }

    void redirectedPrint()
    {
        TempWorkDir dir;
        QStringList meantFor;
        PrintSeam::setPrinterList({QStringLiteral("Office")}, QStringLiteral("Office"));
        PrintSeam::setRedirect([&](const QString &name) {
            meantFor << name;
            return dir.filePath("redirect.pdf");
        });
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->show();
        fillRows(f->tableWidget, 3);
        f->pbPrint->click();
        QCOMPARE(meantFor.size(), 1);
        const QStringList pages = pdfPages(dir.filePath("redirect.pdf"));
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages.at(0).contains(QStringLiteral("行002")));
    }
    // ---- the setup dialog ----

    void dialogLoadsAndUnchangedConfirmWritesNothing()
    {
        TempWorkDir dir;
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->show();
        QVERIFY(f->setPageNumberLabel(f->labCFoot, QStringLiteral("- %1/%2 -")));
        const QMarginsF before = f->printer->pageLayout().margins(QPageLayout::Millimeter);
        const QStringList keysBefore = groupKeys();
        auto *d = new MyPrintSetupDialog(f.data());
        QCOMPARE(d->windowTitle(), QStringLiteral("通用打印设置"));
        QCOMPARE(d->cbxPageNumFormat->count(), 5);   // the window's format without the trailing blank
        QCOMPARE(d->cbxPageNumFormat->currentText(), QStringLiteral("- %1/%2 -"));
        QCOMPARE(d->cbxPageNumPos->currentData().toString(), QStringLiteral("labCFoot"));
        QCOMPARE(d->cbxPaperSize->currentText(), QStringLiteral("A4"));
        QVERIFY(d->radioHContre->isChecked());
        QCOMPARE(d->dsbPageLeftMargin->value(), 20.0);   // the real margin, nothing added
        QCOMPARE(d->cbxTextFlag->currentData().toInt(), 4096);
        d->pbSave->click();
        QVERIFY(d->isHidden());
        QCOMPARE(groupKeys(), keysBefore);
        QCOMPARE(f->printer->pageLayout().margins(QPageLayout::Millimeter), before);
    }

    // Changing one margin writes all four; the untouched ones keep their exact values, so
    // saving again and again never moves them.
    void marginsDoNotCreep()
    {
        TempWorkDir dir;
        writeKeys({{"PageMargins/Left", 15.875}, {"PageMargins/Top", 20}, {"PageMargins/Right", 20},
                   {"PageMargins/Bottom", 20}});
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->show();
        for (int round = 0; round < 3; ++round) {
            auto *d = new MyPrintSetupDialog(f.data());
            d->dsbPageTopMargin->setValue(18 + round);
            d->pbSave->click();
        }
        QCOMPARE(key("PageMargins/Left").toDouble(), 15.875);
        QCOMPARE(key("PageMargins/Right").toDouble(), 20.0);
        QCOMPARE(key("PageMargins/Top").toDouble(), 20.0);
        QCOMPARE(f->printer->pageLayout().margins(QPageLayout::Millimeter), QMarginsF(15.875, 20, 20, 20));
        // confirming untouched boxes leaves the stored margins alone
        QScopedPointer<IniSettings>(new IniSettings)->remove(kGroup + QStringLiteral("/PageMargins"));
        auto *d = new MyPrintSetupDialog(f.data());
        d->pbSave->click();
        QVERIFY(!key("PageMargins/Left").isValid());
    }

    void pageNumberChoices()
    {
        TempWorkDir dir;
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->show();
        QVERIFY(f->setPageNumberLabel(f->labLFoot, QStringLiteral("- %1 - ")));

        auto *d = new MyPrintSetupDialog(f.data());
        d->cbxPageNumPos->setCurrentIndex(d->cbxPageNumPos->findData(QStringLiteral("labCFoot")));
        d->cbxPageNumFormat->setCurrentText(QStringLiteral("第%1页（共%2页）"));
        d->pbSave->click();
        QCOMPARE(key("PageNum/Pos").toString(), QStringLiteral("labCFoot"));
        QCOMPARE(key("PageNum/Format").toString(), QStringLiteral("第%1页（共%2页）"));
        QCOMPARE(f->pageNumberLabel, f->labCFoot);
        QCOMPARE(f->labCFoot->text(), QStringLiteral("第%1页（共%2页）"));
        QCOMPARE(f->labCFoot->toolTip(), QStringLiteral("指定页码标签"));
        QVERIFY(f->labLFoot->text().isEmpty());

        d = new MyPrintSetupDialog(f.data());
        d->cbxPageNumPos->setCurrentIndex(0);
        QCOMPARE(d->cbxPageNumPos->currentText(), QStringLiteral("   无"));
        d->pbSave->click();
        QCOMPARE(key("PageNum/Pos").toString(), QStringLiteral("Null"));
        QVERIFY(!f->pageNumberLabel);
        QVERIFY(f->labCFoot->text().isEmpty());
    }

    void refusesFormatWithoutPageNumber_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("empty") << QString();
        QTest::newRow("count only") << QStringLiteral("共%2页");
        QTest::newRow("no placeholder") << QStringLiteral("页码");
    }
    void refusesFormatWithoutPageNumber()
    {
        QFETCH(QString, format);
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->show();
        auto *d = new MyPrintSetupDialog(f.data());
        d->show();
        d->sbxCellLeftMargin->setValue(7);
        d->cbxPageNumPos->setCurrentIndex(d->cbxPageNumPos->findData(QStringLiteral("labRFoot")));
        d->cbxPageNumFormat->setCurrentText(format);
        d->pbSave->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QVERIFY(d->isVisible());          // still open for a correction
        QVERIFY(groupKeys().filter(QStringLiteral("PageNum")).isEmpty());
        QVERIFY(!key("Cell/LeftMargin").isValid());   // nothing written at all
        QCOMPARE(f->cellLeftMargin, 2);
        QVERIFY(!f->pageNumberLabel);
        d->cbxPageNumFormat->setCurrentText(QStringLiteral("%1"));
        d->pbSave->click();
        QCOMPARE(key("PageNum/Format").toString(), QStringLiteral("%1"));
        QCOMPARE(key("Cell/LeftMargin").toInt(), 7);
    }

    void otherValuesAppliedAndWritten()
    {
        TempWorkDir dir;
        writeKeys({{"LabelSpace", 120}});
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->show();
        QCOMPARE(f->labelSpace, 120);
        auto *d = new MyPrintSetupDialog(f.data());
        QCOMPARE(d->sbxLabelLineSpace->value(), 99);   // the box's own limit
        d->cbxPaperSize->setCurrentIndex(d->cbxPaperSize->findText(QStringLiteral("B5")));
        d->radioLandscape->click();
        d->radioNatrul->click();
        d->cbxTextFlag->setCurrentIndex(d->cbxTextFlag->findData(256));
        d->chbCellAutoSmallerFont->setChecked(false);
        d->sbxCellRightMargin->setValue(6);
        d->pbSave->click();
        QCOMPARE(key("LabelSpace").toInt(), 99);
        QCOMPARE(f->labelSpace, 99);
        QCOMPARE(key("Paper/Size").toInt(), 1);
        QCOMPARE(key("PaPer/Orientation").toInt(), 1);
        QCOMPARE(key("Page/AlignHor").toInt(), 0);
        QCOMPARE(key("Cell/TextFlag").toInt(), 256);
        QCOMPARE(key("Cell/AutoSmaller").toBool(), false);
        QCOMPARE(key("Cell/RightMargin").toInt(), 6);
        QVERIFY(!key("Cell/LeftMargin").isValid());
        QVERIFY(!key("Font/Title").isValid());
        QCOMPARE(f->printer->pageLayout().pageSize().id(), QPageSize::B5);
        QCOMPARE(f->printer->pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(f->alignHor, 0);
        QCOMPARE(f->cellTextFlag, 256);

        // a second window on the group reads back what the dialog wrote
        QScopedPointer<MyPrintFrame> g(makeFrame(true));
        g->show();
        QCOMPARE(g->printer->pageLayout().pageSize().id(), QPageSize::B5);
        QCOMPARE(g->cellRightMargin, 6);
        QVERIFY(!g->autoSmallerFont);
    }

    void fontsThroughTheFontDialog()
    {
        TempWorkDir dir;
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->show();
        auto *d = new MyPrintSetupDialog(f.data());
        QFont chosen(QStringLiteral("WenQuanYi Micro Hei"), 18);
        PrintSeam::setDialogRunner([&](QDialog *dlg) {
            auto *fd = qobject_cast<QFontDialog *>(dlg);
            if (!fd)
                return int(QDialog::Rejected);
            fd->setCurrentFont(chosen);
            return int(QDialog::Accepted);
        });
        d->pbTitleFont->click();
        const QString text = d->pbTitleFont->toolTip();
        QVERIFY2(text.startsWith(QStringLiteral("WenQuanYi Micro Hei,18,")), qPrintable(text));
        QCOMPARE(d->pbTitleFont->text().split(QLatin1Char(',')).size(), 4);
        PrintSeam::setDialogRunner([](QDialog *) { return int(QDialog::Rejected); });
        d->pbLabelFont->click();   // cancelled: nothing changes
        d->pbSave->click();
        QCOMPARE(key("Font/Title").toString(), text);
        QVERIFY(!key("Font/Label").isValid());
        QCOMPARE(f->labTitle->font().pointSize(), 18);
    }

    void miniaturePage()
    {
        TempWorkDir dir;
        QScopedPointer<MyPrintFrame> f(makeFrame(true));
        f->show();
        auto *d = new MyPrintSetupDialog(f.data());
        // A4 portrait, 20 mm margins: the printable width is 170 mm
        QCOMPARE(d->labelView->size(), QSize(210, 297));
        QCOMPARE(d->miniatureTableRect(), QRect(42, 20, 125, 0));   // centred: 0.74 wide, 0.13 in
        d->radioFill->click();
        QCOMPARE(d->miniatureTableRect(), QRect(20, 20, 170, 0));
        d->radioNatrul->click();
        QCOMPARE(d->miniatureTableRect(), QRect(20, 20, 125, 0));
        d->radioLandscape->click();
        QCOMPARE(d->labelView->size(), QSize(297, 210));
        const int draws = d->miniatureDraws();
        d->sbxLabelLineSpace->setValue(30);   // not connected: no redraw
        QCOMPARE(d->miniatureDraws(), draws);
        d->dsbPageLeftMargin->setValue(10);
        QCOMPARE(d->miniatureDraws(), draws + 1);
        QCOMPARE(d->miniatureTableRect().x(), 10);
        QPointer<MyPrintSetupDialog> alive(d);
        d->pbCane->click();   // cancel: gone, nothing applied or written
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive.isNull());
        QCOMPARE(f->alignHor, 1);
        QVERIFY(groupKeys().filter(QStringLiteral("Page")).isEmpty());
    }

};

VARNEK_TEST_MAIN(TestMyPrintFrame)
#include "tst_myprintframe.moc"
