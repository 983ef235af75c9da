#include "printing/printseam.h"

#include "foundation/inisettings.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

namespace PrintSeam {
namespace {
struct State {
    bool fakeList = false;
    QStringList names;
    QString defaultName;
    Redirect redirect;
    DialogRunner runner;
};
State &state()
{
    static State s;
    return s;
}
} // namespace

QStringList printerNames()
{
    if (state().fakeList)
        return state().names;
    QStringList names;
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo &info : printers)
        names << info.printerName();
    return names;
}

QString defaultPrinterName()
{
    if (state().fakeList)
        return state().defaultName;
    return QPrinterInfo::defaultPrinterName();
}

void setPrinterList(const QStringList &names, const QString &defaultName)
{
    state().fakeList = true;
    state().names = names;
    state().defaultName = defaultName;
}

void clearPrinterList()
{
    state().fakeList = false;
    state().names.clear();
    state().defaultName.clear();
}

Redirect setRedirect(Redirect redirect)
{
    Redirect previous = state().redirect;
    state().redirect = std::move(redirect);
    return previous;
}

void applyRedirect(QPrinter *printer)
{
    if (!printer || !state().redirect)
        return;
    const QString file = state().redirect(printer->printerName());
    const QPageLayout layout = printer->pageLayout();
    const int copies = printer->copyCount();
    const bool collate = printer->collateCopies();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    printer->setPageLayout(layout);
    printer->setCopyCount(copies);
    printer->setCollateCopies(collate);
}

DialogRunner setDialogRunner(DialogRunner runner)
{
    DialogRunner previous = state().runner;
    state().runner = std::move(runner);
    return previous;
}

int execDialog(QDialog *dialog)
{
    if (state().runner)
        return state().runner(dialog);
    return dialog->exec();
}

QString cannotStartText(const QPrinter *printer)
{
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
        return QStringLiteral("无法写入打印文件“%1”。").arg(printer->outputFileName());
    if (printer->printerName().isEmpty())
        return QStringLiteral("无法开始打印：系统中没有可用的打印机。");
    return QStringLiteral("无法在打印机“%1”上开始打印，请检查打印机。").arg(printer->printerName());
}

QString iniFileName() { return IniSettings::defaultFileName(); }

} // namespace PrintSeam
