#pragma once
// The printing code's contact with the outside: the system's printer list, the printer a print
// really goes to, and the modal dialogs it runs. By default these are the system's own; tests
// substitute a printer list, send every print to a PDF file and answer dialogs without exec().
//
// Beside the system's printers the program offers "PDF 文件": Qt's PDF output, one new file per
// print in a folder the user chooses. A desk without a printer still gets its receipts.
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QPrinter;
class QWidget;

namespace PrintSeam {

// Names of the system's printers (CUPS queues through Qt), in the order reported, and the
// system's default printer (empty when none is marked default). Asked afresh at every call, so
// a printer added while the program runs is there the next time.
QStringList printerNames();
QString defaultPrinterName();

// The choice "PDF 文件", and what a printer chooser lists: the system's printers, then it.
QString pdfChoice();
bool isPdfChoice(const QString &choice);
QStringList printerChoices();

// The folder that receives the "PDF 文件" prints (INI key "/Print/PdfFolder"); empty when none
// was chosen yet.
QString pdfFolder();
// Asks for the folder with a folder dialog (starting at the current one) and keeps it. Returns
// the folder, or an empty text when the user cancelled (the kept folder stays as it was).
QString choosePdfFolder(QWidget *parent);
// A file name in `folder` for one print of `documentName` at `stamp` ("yyyyMMdd-HHmmss"): the
// name with the characters a file name cannot hold replaced, the stamp and ".pdf"; "-2", "-3" …
// before ".pdf" while such a file exists.
QString pdfFileName(const QString &folder, const QString &documentName, const QString &stamp);

// Points the printer at `choice` for one print, as the system stands now:
//  - "PDF 文件": a new file in the PDF folder named after documentName (the folder is asked for
//    when none is kept or it is gone; cancelling ends the print);
//  - a printer's name: looked up again, so that a printer added while the program runs is found;
//  - an empty choice: the system's default printer.
// With a redirect set the print goes to the redirect's file instead, whatever the choice. The
// printer keeps its page layout and copies. False with the reason in *error when there is
// nothing to print on (no such printer, no printer at all, no folder chosen).
bool preparePrint(QPrinter *printer, const QString &choice, const QString &documentName, QWidget *parent,
                  QString *error);

// Replaces the system's printer list (tests); clearPrinterList() goes back to the system's.
void setPrinterList(const QStringList &names, const QString &defaultName = QString());
void clearPrinterList();

// A redirect gets the name of the printer a print was meant for and returns the PDF file that
// receives it instead. Returns the previous redirect; an empty function ends the redirection.
using Redirect = std::function<QString(const QString &printerName)>;
Redirect setRedirect(Redirect redirect);

// Keeps every print of this process away from the system's printers (tests): a print that no
// redirect catches goes to a new PDF file in `folder` ("PDF 文件" too when no folder is kept for
// it, instead of asking), and without a substituted list the printer list is empty (the system
// is not asked). An empty folder ends it.
void keepFromSystemPrinters(const QString &folder);
bool keptFromSystemPrinters();

// Called by the printers just before painting starts. A printer already bound to a PDF file
// (preparePrint did it) stays as it is; otherwise, with a redirect set, the printer becomes a
// PDF writer on the redirect's file, keeping its page layout and copies; and while prints are
// kept from the system's printers, a printer still pointing at a system printer goes to a file
// of its own.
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
