#pragma once
// Receipts printed to PDF files of a temporary working directory, in order, through a receipt
// printer of their own (the test's cleanup removes the redirect: PrintSeam::setRedirect({})).
#include "testenv.h"

#include "printing/printercharge.h"
#include "printing/printseam.h"

#include <QStringList>

struct PdfReceipts
{
    TempWorkDir dir;
    QStringList pdfs;
    PrinterCharge printer{QStringLiteral("ChargeMoney"), true, PrintSeam::iniFileName()};

    PdfReceipts()
    {
        PrintSeam::setRedirect([this](const QString &) {
            pdfs << dir.filePath(QStringLiteral("receipt%1.pdf").arg(pdfs.size() + 1));
            return pdfs.last();
        });
        printer.setPrinterName(QStringLiteral("Receipt"));
    }
};
