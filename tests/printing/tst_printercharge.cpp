// The receipt printer's page setup in the INI group and the default receipt printer screen.
#include "testenv.h"
#include "printing/printercharge.h"
#include "printing/printseam.h"
#include "printing/wgtsetdefaultprint.h"

#include <QComboBox>
#include <QPageSetupDialog>
#include <QPushButton>
#include <QSettings>

namespace {
QSettings *ini()
{
    auto *s = new QSettings(PrintSeam::iniFileName(), QSettings::IniFormat);
    s->setIniCodec("gb2312");
    return s;
}

void writeGroup(const QVariantMap &values)
{
    QScopedPointer<QSettings> s(ini());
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
    void cleanup()
    {
        PrintSeam::setDialogRunner({});
        PrintSeam::clearPrinterList();
    }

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
    void loadsStoredSetup()
    {
        QFETCH(QVariant, orientation);
        QFETCH(int, paper);
        QFETCH(QPageLayout::Orientation, expectedOrientation);
        QFETCH(QPageSize::PageSizeId, expectedPaper);
        TempWorkDir dir;
        QVariantMap values{{"Left", 12.5}, {"Top", 8}, {"Right", 10}, {"PaperSize", paper}};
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
        PrintSeam::setDialogRunner([&](QDialog *d) {
            ++shown;
            return qobject_cast<QPageSetupDialog *>(d) ? int(QDialog::Rejected) : -1;
        });
        QVERIFY(!p.pageSetup());
        QCOMPARE(shown, 1);
        QVERIFY(!QFile::exists(PrintSeam::iniFileName()));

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
            QScopedPointer<QSettings> s(ini());
            QCOMPARE(s->value("ChargeMoney/Left").toDouble(), 7.5);
            QCOMPARE(s->value("ChargeMoney/Orientation").toInt(), 1);
            QCOMPARE(s->value("ChargeMoney/PaperSize").toInt(), 9);
        }
        PrinterCharge again(QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName());
        QCOMPARE(again.pageLayout().pageSize().id(), QPageSize::A5);
        QCOMPARE(again.pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(again.pageLayout().margins(QPageLayout::Millimeter), QMarginsF(7.5, 6, 5, 4));
    }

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
        auto stored = []() {
            QScopedPointer<QSettings> s(ini());
            return s->value(QStringLiteral("/ChargeMoney/DefaultPrint"));
        };
        {
            WgtSetDefaultPrint w;
            QCOMPARE(w.cbxPrinter->count(), 3);
            QCOMPARE(w.cbxPrinter->itemText(0), QStringLiteral("不指定"));
            QCOMPARE(w.cbxPrinter->currentIndex(), 0);
            QVERIFY(w.pbSave->isEnabled());
            w.cbxPrinter->setCurrentIndex(2);
            w.pbSave->click();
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
            QVERIFY(!stored().isValid());   // removed, not left empty
            QVERIFY(!QSettings(PrintSeam::iniFileName(), QSettings::IniFormat).contains("ChargeMoney/DefaultPrint"));
        }
        {
            writeGroup({{"DefaultPrint", QStringLiteral("hp_laserjet")}});   // case differs: not listed
            WgtSetDefaultPrint w;
            QCOMPARE(w.cbxPrinter->currentIndex(), 0);
            QVERIFY(w.pbSave->isEnabled());
        }
    }
};

VARNEK_TEST_MAIN(TestPrinterCharge)
#include "tst_printercharge.moc"
