// The receipt printer's page setup in the INI group and the default receipt printer screen.
#include "pdftext.h"
#include "testenv.h"
#include "printing/printercharge.h"
#include "printing/printseam.h"
#include "printing/tablereportprinter.h"
#include "printing/wgtsetdefaultprint.h"

#include <QComboBox>
#include <QTextDocument>
#include <QPageSetupDialog>
#include <QPushButton>
#include <QSettings>

namespace {
QSettings *chargeIni()
{
    auto *s = new QSettings(PrintSeam::iniFileName(), QSettings::IniFormat);
    s->setIniCodec("gb2312");
    return s;
}

// Writes each key and value into the ChargeMoney group; the scoped pointer deletes the QSettings
// when the function returns, which flushes the values to disk before a PrinterCharge or the screen
// reads the file.
void writeGroup(const QVariantMap &values)
{
    QScopedPointer<QSettings> s(chargeIni());
    s->beginGroup(QStringLiteral("ChargeMoney"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s->setValue(it.key(), it.value());
    s->endGroup();
}
} // namespace

class TestPrinterCharge : public QObject
{
    Q_OBJECT
private slots:
    // Runs after every test function and resets the dialog runner, the redirect and the printer
    // list, so that seams set by one test do not carry over into the next.
    void cleanup()
    {
        PrintSeam::setDialogRunner({});
        PrintSeam::setRedirect({});
        PrintSeam::clearPrinterList();
    }

    // With no INI file, the printer falls back to screen resolution, A4 portrait and 15 mm on
    // every margin, and reading those defaults must not create the file.
    void defaultsWithoutIni()
    {
        TempWorkDir dir;
        PrinterCharge p(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        QCOMPARE(p.resolution(), QPrinter(QPrinter::ScreenResolution).resolution());
        QCOMPARE(p.pageLayout().pageSize().id(), QPageSize::A4);
        QCOMPARE(p.pageLayout().orientation(), QPageLayout::Portrait);
        QCOMPARE(p.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(15, 15, 15, 15));
        QVERIFY(!QFile::exists(PrintSeam::iniFileName()));
    }

    // Each row pairs a stored Orientation value ("1", "true", "0", or no key at all) with an
    // integer PaperSize code; the expected columns show the mapping, for example 9 gives A5, 1
    // gives B5, 19 gives B4 and 0 gives A4.
    void loadsStoredSetup_data()
    {
        QTest::addColumn<QVariant>("orientation");
        QTest::addColumn<int>("paper");
        QTest::addColumn<QPageLayout::Orientation>("expectedOrientation");
        QTest::addColumn<QPageSize::PageSizeId>("expectedPaper");
        QTest::newRow("1 landscape A5") << QVariant(QStringLiteral("1")) << 9 << QPageLayout::Landscape << QPageSize::A5;
        QTest::newRow("true landscape B5") << QVariant(QStringLiteral("true")) << 1 << QPageLayout::Landscape << QPageSize::B5;
        QTest::newRow("0 portrait B4") << QVariant(QStringLiteral("0")) << 19 << QPageLayout::Portrait << QPageSize::B4;
        QTest::newRow("absent portrait A4") << QVariant() << 0 << QPageLayout::Portrait << QPageSize::A4;
    }
    // Unlike the other tests, the printer is built with false, and the stored setup is read only
    // by the explicit loadPageSetup call.
    void loadsStoredSetup()
    {
        QFETCH(QVariant, orientation);
        QFETCH(int, paper);
        QFETCH(QPageLayout::Orientation, expectedOrientation);
        QFETCH(QPageSize::PageSizeId, expectedPaper);
        TempWorkDir dir;
        // Margins are stored as a mix of a double and integers, so both forms must be read as
        // millimetres; Bottom is left out on purpose.
        QVariantMap values{{"Left", 12.5}, {"Top", 8}, {"Right", 10}, {"PaperSize", paper}};
        // When the row has no orientation, the key is omitted rather than written empty, so the
        // default orientation is what gets tested.
        if (orientation.isValid())
            values.insert(QStringLiteral("Orientation"), orientation);
        writeGroup(values);
        PrinterCharge p(QStringLiteral("ChargeMoney"), false, PrintSeam::iniFileName());
        p.loadPageSetup();
        QCOMPARE(p.pageLayout().pageSize().id(), expectedPaper);
        QCOMPARE(p.pageLayout().orientation(), expectedOrientation);
        // Bottom is absent: its default 15 applies
        QCOMPARE(p.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(12.5, 8, 10, 15));
    }

    // An accepted page setup is written and read back by the next receipt printer; a cancelled
    // one writes nothing.
    void pageSetupRoundTrip()
    {
        TempWorkDir dir;
        PrinterCharge p(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        int shown = 0;
        // The runner replaces showing each dialog: it counts every call, answers the page setup
        // dialog with Rejected, and returns -1 for any other dialog.
        PrintSeam::setDialogRunner([&](QDialog *d) {
            ++shown;
            return qobject_cast<QPageSetupDialog *>(d) ? int(QDialog::Rejected) : -1;
        });
        // A rejected dialog makes pageSetup return false after exactly one dialog, and no INI file
        // is created.
        QVERIFY(!p.pageSetup());
        QCOMPARE(shown, 1);
        QVERIFY(!QFile::exists(PrintSeam::iniFileName()));

        // This runner edits the dialog's printer the way a user would and then accepts, so
        // pageSetup must copy those values from the printer into the ChargeMoney group.
        PrintSeam::setDialogRunner([](QDialog *d) {
            auto *setup = qobject_cast<QPageSetupDialog *>(d);
            if (!setup)
                return -1;
            // what the user picked in the dialog
            setup->printer()->setPageSize(QPageSize(QPageSize::A5));
            setup->printer()->setPageOrientation(QPageLayout::Landscape);
            setup->printer()->setPageMargins(QMarginsF(7.5, 6, 5, 4), QPageLayout::Millimeter);
            return int(QDialog::Accepted);
        });
        QVERIFY(p.pageSetup());
        {
            QScopedPointer<QSettings> s(chargeIni());
            // The stored form uses millimetres for Left, 1 for Landscape and 9 for A5, which are
            // the same codes that loadsStoredSetup reads back.
            QCOMPARE(s->value("ChargeMoney/Left").toDouble(), 7.5);
            QCOMPARE(s->value("ChargeMoney/Orientation").toInt(), 1);
            QCOMPARE(s->value("ChargeMoney/PaperSize").toInt(), 9);
        }
        // A new object built with true reads the stored setup at construction, without a
        // loadPageSetup call, and gets every margin back, including the 4 mm bottom.
        PrinterCharge again(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        QCOMPARE(again.pageLayout().pageSize().id(), QPageSize::A5);
        QCOMPARE(again.pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(again.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(7.5, 6, 5, 4));
    }

    // applyDefaultPrinter returns the DefaultPrint value, or an empty string when the key is
    // absent; the same object sees a key written after construction, so the value is read from the
    // file on each call.
    void defaultPrinterKey()
    {
        TempWorkDir dir;
        PrinterCharge p(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        QCOMPARE(p.applyDefaultPrinter(), QString());
        writeGroup({{"DefaultPrint", QStringLiteral("收据针式机")}});
        QCOMPARE(p.applyDefaultPrinter(), QStringLiteral("收据针式机"));
    }

    void defaultPrintScreen()
    {
        TempWorkDir dir;
        PrintSeam::setPrinterList({QStringLiteral("HP_LaserJet"), QStringLiteral("收据针式机")},
                                  QStringLiteral("HP_LaserJet"));
        // Uses a new QSettings for each read, so the check sees what the widget wrote to disk;
        // QSettings ignores the leading slash, so this is the same key as
        // "ChargeMoney/DefaultPrint".
        auto stored = []() {
            QScopedPointer<QSettings> s(chargeIni());
            return s->value(QStringLiteral("/ChargeMoney/DefaultPrint"));
        };
        {
            WgtSetDefaultPrint w;
            // The four entries are "不指定", the two listed printers in order, and "PDF 文件" last, so
            // index 2 is the second printer.
            QCOMPARE(w.cbxPrinter->count(), 4);
            QCOMPARE(w.cbxPrinter->itemText(0), QStringLiteral("不指定"));
            QCOMPARE(w.cbxPrinter->itemText(3), QStringLiteral("PDF 文件"));
            QCOMPARE(w.cbxPrinter->currentIndex(), 0);
            QVERIFY(w.pbSave->isEnabled());
            w.cbxPrinter->setCurrentIndex(2);
            w.pbSave->click();
            // After saving, the button stays disabled until the selection changes again.
            QVERIFY(!w.pbSave->isEnabled());
            QCOMPARE(stored().toString(), QStringLiteral("收据针式机"));
        }
        {
            WgtSetDefaultPrint w;   // the stored printer is shown, nothing to save yet
            QCOMPARE(w.cbxPrinter->currentText(), QStringLiteral("收据针式机"));
            QVERIFY(!w.pbSave->isEnabled());
            w.cbxPrinter->setCurrentIndex(0);
            QVERIFY(w.pbSave->isEnabled());
            w.pbSave->click();
            // Saving the first entry removes the key; an invalid QVariant tells absence apart from
            // a stored empty string.
            QVERIFY(!stored().isValid());   // removed, not left empty
            QVERIFY(!QSettings(PrintSeam::iniFileName(), QSettings::IniFormat).contains("ChargeMoney/DefaultPrint"));
        }
        {
            // A stored name that differs only in case does not match any entry, so the first entry
            // is selected and Save is enabled.
            writeGroup({{"DefaultPrint", QStringLiteral("hp_laserjet")}});   // case differs: not listed
            WgtSetDefaultPrint w;
            QCOMPARE(w.cbxPrinter->currentIndex(), 0);
            QVERIFY(w.pbSave->isEnabled());
        }
    }

    // "PDF 文件" stands beside the system's printers; saving it asks for its folder, and a
    // cancelled folder dialog saves nothing.
    void pdfChoiceOnTheDefaultPrintScreen()
    {
        TempWorkDir dir;
        PrintSeam::setPrinterList({QStringLiteral("HP_LaserJet")}, QStringLiteral("HP_LaserJet"));
        // One QSettings stays open for the whole test, and sync() is called before each check so
        // that it rereads what the widget wrote.
        QScopedPointer<QSettings> s(chargeIni());
        {
            WgtSetDefaultPrint w;
            w.cbxPrinter->setCurrentText(QStringLiteral("PDF 文件"));
            // While it exists, this FileAnswers cancels every file question, and its requests list
            // records each one; the folder flag shows that a folder was asked for.
            FileAnswers cancelled;
            w.pbSave->click();
            QCOMPARE(cancelled.requests.size(), 1);
            QVERIFY(cancelled.requests.first().folder);
            // A cancelled folder question leaves Save enabled and stores nothing.
            QVERIFY(w.pbSave->isEnabled());
            s->sync();
            QVERIFY(!s->contains(QStringLiteral("ChargeMoney/DefaultPrint")));
            FileAnswers chosen(dir.filePath(QString()));
            w.pbSave->click();
            QVERIFY(!w.pbSave->isEnabled());
        }
        // Checked after the widget is destroyed: the PDF choice and its folder are both kept, and
        // a new screen shows the PDF entry with nothing to save.
        s->sync();
        QCOMPARE(s->value(QStringLiteral("ChargeMoney/DefaultPrint")).toString(), QStringLiteral("PDF 文件"));
        QCOMPARE(PrintSeam::pdfFolder(), dir.filePath(QString()));
        WgtSetDefaultPrint again;
        QCOMPARE(again.cbxPrinter->currentText(), QStringLiteral("PDF 文件"));
        QVERIFY(!again.pbSave->isEnabled());
    }

    // The receipt printer is looked up at each print: a printer that is missing is refused with
    // the way to mend it, and the same printer object finds it once it has been added.
    void receiptPrinterIsLookedUpAtEachPrint()
    {
        TempWorkDir dir;
        QStringList meantFor;
        // Every print is sent to a PDF path in the temporary directory instead of a real printer,
        // and meantFor records the name of the printer each print was meant for.
        PrintSeam::setRedirect([&](const QString &name) {
            meantFor << name;
            return dir.filePath(QStringLiteral("r.pdf"));
        });
        // The object is built before any printer list exists, so the later results show that the
        // printer is looked up in prepare, not in the constructor.
        PrinterCharge p(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        PrintSeam::setPrinterList({QStringLiteral("Office")}, QStringLiteral("Office"));
        QString error;
        QVERIFY(p.prepare(QStringLiteral("收费-1"), nullptr, &error));
        QCOMPARE(meantFor, QStringList{QStringLiteral("Office")});   // no choice: the default printer
        writeGroup({{"DefaultPrint", QStringLiteral("收据针式机")}});
        // A stored name that is not in the list makes prepare fail, and the error names that
        // printer and the menu path for choosing it again.
        QVERIFY(!p.prepare(QStringLiteral("收费-1"), nullptr, &error));
        QCOMPARE(error, QStringLiteral("指定的“收据针式机”打印机无效，请通过“内部管理”/“设置缺省收费打印机”重新指定。"));
        PrintSeam::setPrinterList({QStringLiteral("Office"), QStringLiteral("收据针式机")}, QStringLiteral("Office"));
        QVERIFY2(p.prepare(QStringLiteral("收费-1"), nullptr, &error), qPrintable(error));
        // The same object, after the printer has been added, succeeds and sends the print to the
        // stored printer.
        QCOMPARE(meantFor.last(), QStringLiteral("收据针式机"));
    }

    // "PDF 文件" writes one file per print into the chosen folder, named after the document and
    // the time; without a usable folder it asks, and a cancelled question prints nothing.
    void receiptsIntoThePdfFolder()
    {
        TempWorkDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("收据")));
        const QString folder = dir.filePath(QStringLiteral("收据"));
        writeGroup({{"DefaultPrint", QStringLiteral("PDF 文件")}});
        {
            QScopedPointer<QSettings> s(chargeIni());
            // The PDF folder is stored under the Print group, outside ChargeMoney.
            s->setValue(QStringLiteral("Print/PdfFolder"), folder);
        }
        PrinterCharge p(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("收款合计 壹佰元整"));
        // Two prints in a row use the same document name, so each prepare has to pick a new file
        // in the folder.
        for (int i = 0; i < 2; ++i) {
            QString error;
            QVERIFY2(p.prepare(QStringLiteral("收费-2603150001"), nullptr, &error), qPrintable(error));
            QCOMPARE(QFileInfo(p.outputFileName()).absolutePath(), folder);
            TableReportPrinter out(true);
            out.setPageNumberStyle(0);
            // The document is printed through p; errorText explains any failure.
            QVERIFY2(out.printTable(&p, &doc), qPrintable(out.errorText()));
        }
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);   // the second print did not overwrite the first
        // Each file is named after the document followed by a dash, and its pages contain the
        // printed text.
        for (const QString &f : files) {
            QVERIFY2(f.startsWith(QStringLiteral("收费-2603150001-")), qPrintable(f));
            QVERIFY(pdfPages(QDir(folder).filePath(f)).join(QString()).contains(QStringLiteral("壹佰元整")));
        }
        // The PDF route keeps the default 15 mm margins, because the INI stores no page setup.
        QCOMPARE(p.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(15, 15, 15, 15));

        // The folder is gone: the question comes (the PDF file reaches no printer, so the test
        // may let the seam ask).
        QVERIFY(QDir(folder).removeRecursively());
        PrintSeam::keepFromSystemPrinters(QString());
        {
            FileAnswers cancelled;
            QString error;
            // With the folder gone, prepare asks once, and a cancelled answer fails with the
            // no-folder error.
            QVERIFY(!p.prepare(QStringLiteral("收费-2603150002"), nullptr, &error));
            QCOMPARE(error, QStringLiteral("没有选择存放PDF文件的文件夹。"));
            QCOMPARE(cancelled.requests.size(), 1);
            FileAnswers chosen(dir.path());
            // Answering with the temporary directory lets the same prepare succeed, and the output
            // goes into that directory.
            QVERIFY2(p.prepare(QStringLiteral("收费-2603150002"), nullptr, &error), qPrintable(error));
            QCOMPARE(QFileInfo(p.outputFileName()).absolutePath(), dir.path());
        }
        initTestEnvironment();
        // After initTestEnvironment runs again, pdfFolder still reports the answered folder, so
        // the choice was stored rather than kept only for one print.
        QCOMPARE(PrintSeam::pdfFolder(), dir.path());
    }

    // pdfFileName joins the folder, a cleaned name, a dash, the stamp and ".pdf". Surrounding
    // spaces are trimmed, and each of / : * ? " < > | and any inner space becomes an underscore.
    // "../x" keeps its dots but gains the 打印 prefix, and an empty name becomes 打印 alone.
    void pdfFileNames()
    {
        TempWorkDir dir;
        const QString stamp = QStringLiteral("20260315-093000");
        QCOMPARE(PrintSeam::pdfFileName(dir.path(), QStringLiteral("物业收费业务统计"), stamp),
                 dir.filePath(QStringLiteral("物业收费业务统计-20260315-093000.pdf")));
        QCOMPARE(PrintSeam::pdfFileName(dir.path(), QStringLiteral(" a/b:c*d?e\"f<g>h|i j "), stamp),
                 dir.filePath(QStringLiteral("a_b_c_d_e_f_g_h_i_j-20260315-093000.pdf")));
        QCOMPARE(PrintSeam::pdfFileName(dir.path(), QStringLiteral("../x"), stamp),
                 dir.filePath(QStringLiteral("打印.._x-20260315-093000.pdf")));
        QCOMPARE(PrintSeam::pdfFileName(dir.path(), QString(), stamp),
                 dir.filePath(QStringLiteral("打印-20260315-093000.pdf")));
        // The file only has to exist, so it is opened and left empty; because the plain name is
        // taken, -2 is inserted before the extension.
        QFile taken(dir.filePath(QStringLiteral("收据-20260315-093000.pdf")));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        QCOMPARE(PrintSeam::pdfFileName(dir.path(), QStringLiteral("收据"), stamp),
                 dir.filePath(QStringLiteral("收据-20260315-093000-2.pdf")));
    }
};

VARNEK_TEST_MAIN(TestPrinterCharge)
#include "tst_printercharge.moc"
