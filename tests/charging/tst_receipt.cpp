// The receipt: where the rows and columns of a frame's item table land in the 8-row receipt
// table (a table of cases on the plain layout), the document built from a real table widget,
// and one receipt printed to PDF through the printing seam and read back.
#include "testenv.h"
#include "../printing/pdftext.h"

#include "charging/clsmoneyfrm.h"
#include "charging/receiptdocument.h"
#include "charging/receiptlayout.h"
#include "foundation/appstate.h"
#include "foundation/money.h"
#include "foundation/mytools.h"
#include "printing/printercharge.h"
#include "printing/printseam.h"

#include <QLabel>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextTable>
#include <QVBoxLayout>

namespace tst_receipt {
using namespace Receipt;

namespace {

// A table in the form "h1,h2,h3" / rows "c|a,b,c" where c is x (checked), - (unchecked) or
// h (hidden row); a cell "~" has no item, "a>2" spans two columns, "a^3" spans three rows.
Source source(const QString &headers, const QStringList &rows, const QList<bool> &hiddenColumns = {})
{
    // The parser reads each row as a one-character mark, a space, then comma-separated cells. A
    // hidden column that is not given in hiddenColumns counts as shown.
    Source s;
    s.headers = headers.split(',');
    for (int i = 0; i < s.headers.size(); ++i)
        s.columnHidden << hiddenColumns.value(i, false);
    for (const QString &r : rows) {
        SourceRow row;
        // A hidden row ("h") is also marked checked, so the "unchecked and hidden rows" case shows
        // that being hidden alone keeps a row off the receipt.
        row.checked = r.startsWith('x') || r.startsWith('h');
        row.hidden = r.startsWith('h');
        // mid(2) skips the mark and the space that follows it, so "x 水费,3月,10" gives the three
        // cells 水费, 3月 and 10.
        for (QString t : r.mid(2).split(',')) {
            SourceCell c;
            c.present = t != QLatin1String("~");
            // The '>' suffix is split off before '^', so a cell with both spans must be written
            // "a^3>2". In "a>2^3", the text after '>' would be "2^3", which toInt turns into 0.
            if (t.contains('>')) {
                c.columnSpan = t.section('>', 1).toInt();
                t = t.section('>', 0, 0);
            }
            if (t.contains('^')) {
                c.rowSpan = t.section('^', 1).toInt();
                t = t.section('^', 0, 0);
            }
            // An absent cell keeps empty text, so in the expected strings it shows up as a column
            // with nothing in it, or as a column the total's span covers.
            c.text = c.present ? t : QString();
            row.cells << c;
        }
        s.rows << row;
    }
    return s;
}

// This joins all rowCount rows of the grid with " / ", empty ones included. That is why unused
// rows between the items and the total appear as bare separators in the expected text.
QString rows(const Grid &g)
{
    QStringList out;
    for (int r = 0; r < rowCount; ++r)
        out << g.rowText(r);
    return out.join(" / ");
}

// A frame with an item table of its own, as the fee frames build one.
class TableFrame : public ClsMoneyFrm
{
public:
    // The frame is built with the type "收费", which replaces "[收取方式]" in receiptTitle when the
    // header is made (see titleReplacement).
    explicit TableFrame(QPrinter *p, QWidget *parent = nullptr) : ClsMoneyFrm(QStringLiteral("收费"), p, parent)
    {
        auto *l = new QVBoxLayout(this);
        l->addWidget(labHeader);
        l->addWidget(labRealInfo);
        l->addWidget(labLSH);
        tableWgtFee = new QTableWidget(0, 4, this);
        tableWgtFee->setHorizontalHeaderLabels({"项目", "期间", "数量", "金额"});
        l->addWidget(tableWgtFee);
    }
    // Only column 0 gets a check state and only column 3 gets right alignment. Cells beyond the
    // list's length are left without an item.
    void addRow(const QStringList &cells, Qt::CheckState state = Qt::Checked)
    {
        const int r = tableWgtFee->rowCount();
        tableWgtFee->insertRow(r);
        for (int i = 0; i < cells.size(); ++i) {
            auto *item = new QTableWidgetItem(cells.at(i));
            if (i == 0)
                item->setCheckState(state);
            if (i == 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tableWgtFee->setItem(r, i, item);
        }
    }
};

} // namespace

class TestReceipt : public QObject
{
    Q_OBJECT

private slots:
    // The receipt globals are set again before each test, because titleReplacement overwrites
    // receiptTitle and the expected texts depend on these values.
    void init()
    {
        ClsMoneyFrm::liveWait() = nullptr;
        receiptTitle = QStringLiteral("阳光小区[收取方式]凭证");
        copyAttribution = QStringLiteral("第一联　存根");
        siteReminder = QStringLiteral("请妥善保管");
        curUser = QStringLiteral("测试员");
        workDate = QDate(2026, 3, 15);
    }
    void cleanup()
    {
        // The redirect lambda holds a path inside a TempWorkDir that is gone once the test ends,
        // so it must not outlive the test.
        PrintSeam::setRedirect({});
        ClsMoneyFrm::liveWait() = nullptr;
    }

    void layout_data()
    {
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QStringList>("table");
        QTest::addColumn<QList<bool>>("hiddenColumns");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QString>("expected");
        const QString h = "项目,期间,金额";
        // Items fill rows 1 to 3 and the total goes to the last row, 7, leaving rows 4 to 6 empty.
        // The total's "~" cell means its row prints as "合计|60".
        QTest::newRow("3 items and total") << h << QStringList{"x 水费,3月,10", "x 电费,3月,20", "x 物业费,3月,30", "x 合计,~,60"}
                                           << QList<bool>() << true
                                           << "项目|期间|金额 / 水费|3月|10 / 电费|3月|20 / 物业费|3月|30 /  /  /  / 合计|60";
        // An unchecked total row is not printed, so row 7 stays empty as well.
        QTest::newRow("unchecked total") << h << QStringList{"x 水费,3月,10", "- 合计,~,10"} << QList<bool>() << true
                                         << "项目|期间|金额 / 水费|3月|10 /  /  /  /  /  / ";
        QTest::newRow("unchecked and hidden rows") << h << QStringList{"- 水费,3月,10", "h 电费,3月,20", "x 物业费,3月,30", "x 合计,~,30"}
                                                   << QList<bool>() << true
                                                   << "项目|期间|金额 / 物业费|3月|30 /  /  /  /  /  / 合计|30";
        // The hidden second column leaves both the header row and the item rows, and the grid
        // keeps two columns.
        QTest::newRow("hidden column") << h << QStringList{"x 水费,3月,10", "x 合计,~,10"} << QList<bool>{false, true, false}
                                       << true << "项目|金额 / 水费|10 /  /  /  /  /  / 合计|10";
        // The capitals cell spans the last three columns, so the total row has only two cells.
        QTest::newRow("total spans to the end") << "项目,期间,数量,金额" << QStringList{"x 水费,3月,1,10", "x 合计,壹拾元整>3,~,~"}
                                                << QList<bool>() << true
                                                << "项目|期间|数量|金额 / 水费|3月|1|10 /  /  /  /  /  / 合计|壹拾元整";
        // The span of 3 is counted over source rows 0 to 2. The unchecked 2月 row is dropped, so
        // the span covers the printed rows 3月 and 1月, and the 1月 row shows no amount of its own.
        QTest::newRow("row span counts printed rows only")
            << h << QStringList{"x 水表,3月,50^3", "- 水表,2月,~", "x 水表,1月,~", "x 合计,~,50"} << QList<bool>() << true
            << "项目|期间|金额 / 水表|3月|50 / 水表|1月 /  /  /  /  / 合计|50";
        // A span of 5 with only one item row is cut at row 6, so it never reaches the total on row
        // 7.
        QTest::newRow("row span stops before the total")
            << h << QStringList{"x 水表,3月,50^5", "x 合计,~,50"} << QList<bool>() << true
            << "项目|期间|金额 / 水表|3月|50 /  /  /  /  /  / 合计|50";
        // With skip false, the text of the column covered by the span ("乙") is put into the
        // spanning cell, ahead of its own text ("说明").
        QTest::newRow("spanned columns printed into the span")
            << h << QStringList{"x 水费,说明>2,乙", "x 合计,~,0"} << QList<bool>() << false
            << "项目|期间|金额 / 水费|乙说明 /  /  /  /  /  / 合计|0";
        // Six items fill rows 1 to 6 exactly, with the header on row 0 and the total on row 7.
        QTest::newRow("six items fit") << h << QStringList{"x a,1,1", "x b,1,1", "x c,1,1", "x d,1,1", "x e,1,1", "x f,1,1", "x 合计,~,6"}
                                       << QList<bool>() << true
                                       << "项目|期间|金额 / a|1|1 / b|1|1 / c|1|1 / d|1|1 / e|1|1 / f|1|1 / 合计|6";
        QTest::newRow("seven items refused") << h
                                             << QStringList{"x a,1,1", "x b,1,1", "x c,1,1", "x d,1,1", "x e,1,1", "x f,1,1", "x g,1,1", "x 合计,~,7"}
                                             << QList<bool>() << true << "refused";
    }
    void layout()
    {
        QFETCH(QString, headers);
        QFETCH(QStringList, table);
        QFETCH(QList<bool>, hiddenColumns);
        QFETCH(bool, skip);
        QFETCH(QString, expected);
        Source s = source(headers, table, hiddenColumns);
        // skipSpannedColumns is not part of the row syntax, so it is set on the parsed source
        // afterwards.
        s.skipSpannedColumns = skip;
        const Grid g = layoutReceipt(s);
        if (expected == QLatin1String("refused")) {
            QVERIFY(!g.ok);
            QCOMPARE(g.error, QStringLiteral("收据最多打印6行项目，本次有7行，不能打印。请减少收费项目后分次办理。"));
            QVERIFY(g.cells.isEmpty());
            return;
        }
        QVERIFY(g.ok);
        QCOMPARE(rows(g), expected);
        // Every cell, spans included, must lie inside the rowCount rows and the g.columns columns
        // of the grid.
        for (const Cell &c : g.cells) {   // nothing outside the 8-row table
            QVERIFY(c.row >= 0 && c.row + c.rowSpan <= rowCount);
            QVERIFY(c.column >= 0 && c.column + c.columnSpan <= g.columns);
        }
    }

    void fontSize()
    {
        // 805 and 806 mark the boundary: up to 805 gives 11 points, and 806 gives 12.
        QCOMPARE(fontPointSize(805), 11);
        QCOMPARE(fontPointSize(806), 12);
        // The flag chooses the label: false gives "打印：" and true gives "补打：", used for a reprint.
        QCOMPARE(dateLine(QDate(2026, 3, 5), false), QStringLiteral("打印：2026年3月5日"));
        QCOMPARE(dateLine(QDate(2026, 3, 5), true), QStringLiteral("补打：2026年3月5日"));
    }

    // The document of a real frame: head labels, title with the type, the item table of 8 rows
    // with the spanning total, alignment, and the narrow attribution column.
    void documentOfAFrame()
    {
        TableFrame frame(nullptr);
        QCOMPARE(frame.labHeader->text(), QStringLiteral("阳光小区收费凭证"));
        QCOMPARE(frame.printer->pageLayout().margins(QPageLayout::Millimeter), QMarginsF(10, 10, 2, 10));
        frame.labLSH->setText(QStringLiteral("№：2603150001"));
        frame.addRow({"水费", "2026-03", "20", "70.00"});
        frame.addRow({"电费", "2026-03", "100", "60.00"});
        // An unchecked row is left off the receipt, so only two item rows appear.
        frame.addRow({"不收", "2026-03", "1", "1.00"}, Qt::Unchecked);
        frame.addRow({"合计", "壹佰叁拾元整", "", "130.00"});
        // The total's capitals cell spans columns 1 and 2. Once column 2 is hidden, the span no
        // longer shows and the amount keeps its own cell, as the expected text shows.
        frame.tableWgtFee->setSpan(3, 1, 1, 2);
        frame.tableWgtFee->setColumnHidden(2, true);
        const Grid g = layoutReceipt(frame.receiptSource());
        QVERIFY(g.ok);
        QCOMPARE(g.columns, 3);
        QCOMPARE(rows(g), QStringLiteral("项目|期间|金额 / 水费|2026-03|70.00 / 电费|2026-03|60.00 /  /  /  /  / 合计|壹佰叁拾元整|130.00"));
        // Cell (1,2) is 水费's amount: column 3 of the widget, which is right-aligned by addRow and
        // becomes grid column 2 after the hide.
        QCOMPARE(int(g.at(1, 2)->align), int(Align::Right));

        // receiptHead(false) asks for the "打印：" date line rather than "补打：".
        QScopedPointer<QTextDocument> doc(buildReceiptDocument(frame.receiptHead(false), g, frame.receiptFont()));
        const QString text = doc->toPlainText();
        for (const char *part : {"阳光小区收费凭证", "业主：", "打印：2026年3月15日", "№：2603150001", "第一联　存根",
                                    "温馨提醒：请妥善保管", "经办人：测试员", "壹佰叁拾元整"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
        // Tables are collected at the top level and one level down inside them. The item table is
        // then picked as the one with exactly rowCount rows.
        QList<QTextTable *> tables;
        for (QTextFrame *f : doc->rootFrame()->childFrames())
            if (auto *t = qobject_cast<QTextTable *>(f)) {
                tables << t;
                for (QTextFrame *inner : t->childFrames())
                    if (auto *it = qobject_cast<QTextTable *>(inner))
                        tables << it;
            }
        QTextTable *items = nullptr;
        for (QTextTable *t : tables)
            if (t->rows() == rowCount)
                items = t;
        QVERIFY(items);
        QCOMPARE(items->columns(), 3);
        QCOMPARE(items->cellAt(7, 0).firstCursorPosition().block().text(), QStringLiteral("合计"));
        QCOMPARE(items->cellAt(2, 1).firstCursorPosition().block().text(), QStringLiteral("2026-03"));
        // Row 3 lies in the gap between the last item (row 2) and the total (row 7), so it is
        // empty.
        QVERIFY(items->cellAt(3, 0).firstCursorPosition().block().text().isEmpty());
        QCOMPARE(doc->defaultFont().pointSize(), 11);   // A4 at screen resolution is narrower than 806
    }

    // One reprint to PDF through the printing seam: title with the type, number, "补打：" and the
    // amount in capitals; nothing may be clicked while it prints, and a second print meanwhile
    // does nothing.
    void printsToPdf()
    {
        TempWorkDir dir;
        const QString pdf = dir.filePath("receipt.pdf");
        // Any printer name is sent to this single PDF file.
        PrintSeam::setRedirect([pdf](const QString &) { return pdf; });
        PrinterCharge printer(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        printer.setPrinterName(QStringLiteral("Receipt"));
        QWidget host;
        auto *frame = new TableFrame(&printer, &host);
        frame->labRealInfo->setText(QStringLiteral("业主：A-1-101 户101"));
        frame->labLSH->setText(QStringLiteral("№：2603150007"));
        // 1234567 cents is 12,345.67 yuan. That amount is checked on the page both as "12,345.67"
        // and in Chinese capitals.
        const qint64 total = 1234567;
        frame->addRow({"水费", "2026-03", "20", centsToYuanText(total)});
        frame->addRow({"合计", MyTools().moneyToChinese(centsToYuan(total)), "", centsToYuanText(total)});
        frame->tableWgtFee->setSpan(1, 1, 1, 2);

        bool hostBlocked = false;
        bool secondPrintRefused = false;
        bool frameStaysOpen = false;
        int waited = -1;
        // The hook runs while printing is under way, receiving the wait in milliseconds. From
        // inside the print, it records whether the host is disabled, whether a second
        // printDocument is refused, and whether close() is refused.
        ClsMoneyFrm::liveWait() = [&](int ms) {
            waited = ms;
            hostBlocked = !host.isEnabled();
            secondPrintRefused = !frame->printDocument(new QTextDocument(frame));
            frameStaysOpen = !frame->close();
        };
        // print(true) is a reprint, so the page carries "补打：" and, as checked at the end, no "打印："
        // line.
        frame->print(true);
        QVERIFY2(frame->lastPrintError().isEmpty(), qPrintable(frame->lastPrintError()));
        QCOMPARE(waited, 2000);
        QVERIFY(hostBlocked);
        QVERIFY(secondPrintRefused);
        QVERIFY(frameStaysOpen);
        // After the print ends, the host must be enabled again.
        QVERIFY(host.isEnabled());
        QString error;
        const QStringList pages = pdfPages(pdf, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(pages.size(), 1);
        const QString page = pages.first();
        for (const char *part : {"阳光小区收费凭证", "补打：2026年3月15日", "№：2603150007", "壹万贰仟叁佰肆拾伍元陆角柒分",
                                    "12,345.67", "经办人：测试员"})
            QVERIFY2(page.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + "\n" + page));
        QVERIFY(!page.contains(QStringLiteral("打印：2026")));
    }

    // More than six item rows: nothing goes to the printer and the cashier is told why.
    void tooManyRowsNotPrinted()
    {
        TempWorkDir dir;
        MsgBoxRecorder boxes;
        const QString pdf = dir.filePath("none.pdf");
        PrintSeam::setRedirect([pdf](const QString &) { return pdf; });
        TableFrame frame(nullptr);
        // Seven items plus a total is more than the six-item limit, so the layout is refused
        // before any file is written.
        for (int i = 0; i < 7; ++i)
            frame.addRow({QStringLiteral("项%1").arg(i), "", "", "1.00"});
        frame.addRow({"合计", "", "", "7.00"});
        frame.print(false);
        QVERIFY(!QFile::exists(pdf));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().title, QStringLiteral("警告"));
        QVERIFY(boxes.last().text.contains(QStringLiteral("最多打印6行")));
    }

    void itemLocking()
    {
        QTableWidgetItem item("x");
        // The call is repeated in each state to show that setting the same state twice does not
        // toggle it.
        ClsMoneyFrm::setItemEditable(&item, false);
        ClsMoneyFrm::setItemEditable(&item, false);
        QVERIFY(!(item.flags() & Qt::ItemIsEditable));
        QCOMPARE(item.background().color(), QColor("#e0e0e0"));
        ClsMoneyFrm::setItemEditable(&item, true);
        ClsMoneyFrm::setItemEditable(&item, true);
        QVERIFY(item.flags() & Qt::ItemIsEditable);
        QCOMPARE(item.background().color(), QColor(Qt::white));
    }

    void titleReplacement()
    {
        // Every occurrence of the placeholder is replaced, not only the first. A title without the
        // placeholder is left as it is.
        receiptTitle = QStringLiteral("[收取方式]与[收取方式]");
        TableFrame a(nullptr);
        QCOMPARE(a.labHeader->text(), QStringLiteral("收费与收费"));
        receiptTitle = QStringLiteral("普通标题");
        TableFrame b(nullptr);
        QCOMPARE(b.labHeader->text(), QStringLiteral("普通标题"));
    }
};

} // namespace tst_receipt

VARNEK_TEST_MAIN(tst_receipt::TestReceipt)
#include "tst_receipt.moc"
