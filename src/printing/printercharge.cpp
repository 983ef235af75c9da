/*
 * Keeps a receipt printer's page setup in one INI group and points the printer at a device before
 * each print. The constructor can load the stored paper, orientation and margins. pageSetup lets
 * the user change them and writes all six keys back. prepare passes the INI key
 * "/ChargeMoney/DefaultPrint" to PrintSeam, which picks the output. Each method opens its own
 * IniSettings on iniFile, so no value is cached between calls.
 */
#include "printing/printercharge.h"

#include "foundation/inisettings.h"
#include "foundation/msgbox.h"
#include "printing/printseam.h"

#include <QPageSetupDialog>

PrinterCharge::PrinterCharge(const QString &iniGroup, bool load, const QString &iniFile)
    : QPrinter(QPrinter::ScreenResolution), iniGroup(iniGroup), iniFile(iniFile)
{
    // With load false, the printer keeps QPrinter's own page defaults until loadPageSetup is
    // called.
    if (load)
        loadPageSetup();
}

void PrinterCharge::loadPageSetup()
{
    IniSettings settings(iniFile);
    settings.beginGroup(iniGroup);
    const double left = settings.value(QStringLiteral("Left"), 15).toDouble();
    const double top = settings.value(QStringLiteral("Top"), 15).toDouble();
    const double right = settings.value(QStringLiteral("Right"), 15).toDouble();
    const double bottom = settings.value(QStringLiteral("Bottom"), 15).toDouble();
    // Orientation is written as int(QPageLayout::Orientation), so a stored 0 reads back as
    // portrait and a 1 as landscape.
    const bool landscape = settings.value(QStringLiteral("Orientation"), 0).toBool();
    const int paperSize = settings.value(QStringLiteral("PaperSize"), 0).toInt();
    settings.endGroup();

    // The stored number is cast straight to a QPageSize id. Margins are set last, after size and
    // orientation, and always in millimetres whatever the printer's resolution.
    setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(paperSize)));
    setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    setPageMargins(QMarginsF(left, top, right, bottom), QPageLayout::Millimeter);
}

bool PrinterCharge::pageSetup()
{
    // The dialog edits this printer's layout directly, so on acceptance the values are read back
    // from pageLayout(). PrintSeam::execDialog lets a set runner answer the dialog instead of a
    // modal loop.
    QPageSetupDialog dialog(this, nullptr);
    if (PrintSeam::execDialog(&dialog) != QDialog::Accepted)
        return false;
    const QMarginsF m = pageLayout().margins(QPageLayout::Millimeter);
    IniSettings settings(iniFile);
    settings.beginGroup(iniGroup);
    settings.setValue(QStringLiteral("Left"), m.left());
    settings.setValue(QStringLiteral("Top"), m.top());
    settings.setValue(QStringLiteral("Right"), m.right());
    settings.setValue(QStringLiteral("Bottom"), m.bottom());
    settings.setValue(QStringLiteral("Orientation"), int(pageLayout().orientation()));
    settings.setValue(QStringLiteral("PaperSize"), int(pageLayout().pageSize().id()));
    settings.endGroup();
    QString error;
    // A failed write still leaves the new layout on the printer while returning false, and a later
    // loadPageSetup brings back the values stored before.
    if (!IniSettings::writeOut(settings, &error)) {
        MsgBox::warning(nullptr, QStringLiteral("错误"), error);
        return false;
    }
    return true;
}

QString PrinterCharge::applyDefaultPrinter()
{
    IniSettings settings(iniFile);
    const QString name = settings.value(QStringLiteral("/ChargeMoney/DefaultPrint")).toString();
    if (!name.isEmpty())
        setPrinterName(name);
    return name;
}

bool PrinterCharge::prepare(const QString &documentName, QWidget *parent, QString *error)
{
    IniSettings settings(iniFile);
    // An empty choice lets PrintSeam fall back to the system's default printer.
    const QString choice = settings.value(QStringLiteral("/ChargeMoney/DefaultPrint")).toString();
    QString reason;
    if (PrintSeam::preparePrint(this, choice, documentName, parent, &reason))
        return true;
    if (error) {
        *error = reason;
        // PrintSeam's reason is replaced by a pointer to the setting only when a named, non-PDF
        // printer was configured. A failure with PDF or the default printer keeps PrintSeam's own
        // message.
        if (!choice.isEmpty() && !PrintSeam::isPdfChoice(choice))
            *error = QStringLiteral("指定的“%1”打印机无效，请通过“内部管理”/“设置缺省收费打印机”重新指定。").arg(choice);
    }
    return false;
}
