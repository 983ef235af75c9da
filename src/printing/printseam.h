#pragma once
// The printing code's contact with the outside: the system's printer list, the printer a print
// really goes to, and the modal dialogs it runs. By default these are the system's own; tests
// substitute a printer list, send every print to a PDF file and answer dialogs without exec().
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QPrinter;

namespace PrintSeam {

// Names of the system's printers (CUPS queues through Qt), in the order reported, and the
// system's default printer (empty when none is marked default).
QStringList printerNames();
QString defaultPrinterName();

// Replaces the system's printer list (tests); clearPrinterList() goes back to the system's.
void setPrinterList(const QStringList &names, const QString &defaultName = QString());
void clearPrinterList();

// A redirect gets the name of the printer a print was meant for and returns the PDF file that
// receives it instead. Returns the previous redirect; an empty function ends the redirection.
using Redirect = std::function<QString(const QString &printerName)>;
Redirect setRedirect(Redirect redirect);

// Called by the printers just before painting starts: with a redirect set, turns the printer
// into a PDF writer on the redirect's file, keeping its page layout and copies.
void applyRedirect(QPrinter *printer);

// Runs a modal dialog: QDialog::exec() by default; a runner set by a test gets the dialog
// instead and returns the dialog's result code. Returns the previous runner.
using DialogRunner = std::function<int(QDialog *dialog)>;
DialogRunner setDialogRunner(DialogRunner runner);
int execDialog(QDialog *dialog);

// The message for a printer on which painting could not start.
QString cannotStartText(const QPrinter *printer);

// The program's INI file: the application's name followed by ".ini", in the working directory.
QString iniFileName();

} // namespace PrintSeam
