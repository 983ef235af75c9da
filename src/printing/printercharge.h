#pragma once
// The receipt printer: a screen-resolution printer whose page setup (paper size, orientation,
// four margins in millimetres) lives in one group of the INI file.
#include <QPrinter>
#include <QString>

class PrinterCharge : public QPrinter
{
public:
    PrinterCharge(const QString &iniGroup, bool load, const QString &iniFile);

    QString iniGroup;
    QString iniFile;

    // Reads Left/Top/Right/Bottom (mm, default 15), Orientation (default portrait) and
    // PaperSize (default 0 = A4) of the group and applies them.
    void loadPageSetup();
    // Runs the page-setup dialog; when it is accepted writes the six keys. Returns whether it
    // was accepted (a cancelled dialog writes nothing).
    bool pageSetup();

    // Names the printer after the INI key "/ChargeMoney/DefaultPrint" when that is not empty
    // (the default receipt printer chosen in WgtSetDefaultPrint); returns the name applied.
    QString applyDefaultPrinter();

    // Points the printer at the receipt printer as the INI file and the system stand now (the
    // chosen printer, "PDF 文件", or without a choice the system's default printer), for one
    // print of `documentName`. False with the user's message in *error when there is nothing
    // to print on.
    bool prepare(const QString &documentName, QWidget *parent, QString *error);
};
