/*
 * Routes each print to a system printer or a PDF file through one process-wide State. preparePrint
 * chooses the output for a coming print and marks the printer as prepared. applyRedirect, called
 * when the print starts, leaves a prepared printer as it is and otherwise applies the redirect
 * function or the keep folder. setPrinterList, setRedirect, keepFromSystemPrinters and
 * setDialogRunner can replace the printer list, the output files, system printing and modal
 * dialogs, so prints run without devices or a user. A non-empty keep folder hides the system's
 * printers and sends their prints to numbered PDF files.
 */
#include "printing/printseam.h"

#include "foundation/filedialog.h"
#include "foundation/inisettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSet>

namespace PrintSeam {
namespace {
struct State {
    // When set, printerNames and defaultPrinterName answer from names and defaultName instead of
    // the system.
    bool fakeList = false;
    QStringList names;
    QString defaultName;
    // Maps the intended printer name to an output file; when set it takes precedence in both
    // preparePrint and applyRedirect.
    Redirect redirect;
    DialogRunner runner;
    QString keepFolder;             // prints kept from the system's printers go here
    int keptPrints = 0;
    QSet<const QPrinter *> prepared;   // bound to a file by preparePrint for the coming print
};
State &state()
{
    // Function-local static, built on first use and shared by every caller in the process.
    static State s;
    return s;
}

const char *const PdfFolderKey = "/Print/PdfFolder";

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// What a printer keeps when it is pointed elsewhere (a change of output format resets it): its
// page layout and copies.
struct Kept {
    explicit Kept(const QPrinter *printer)
        : layout(printer->pageLayout()), copies(printer->copyCount()), collate(printer->collateCopies())
    {
    }
    void restore(QPrinter *printer) const
    {
        printer->setPageLayout(layout);
        printer->setCopyCount(copies);
        printer->setCollateCopies(collate);
    }
    QPageLayout layout;
    int copies;
    bool collate;
};

// Makes the printer a PDF writer on `file`, keeping its page layout and copies.
void bindToFile(QPrinter *printer, const QString &file)
{
    const Kept kept(printer);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    kept.restore(printer);
}

QString keptFile()
{
    State &s = state();
    // Files are named print-<process id>-<counter>, so processes sharing a folder do not collide,
    // and the counter starts at 1 within each process.
    return QDir(s.keepFolder).filePath(QStringLiteral("print-%1-%2.pdf")
                                           .arg(QCoreApplication::applicationPid())
                                           .arg(++s.keptPrints));
}
} // namespace

QStringList printerNames()
{
    if (state().fakeList)
        return state().names;
    // A keep folder hides the system's printers, so the list is empty unless a fake list is set.
    if (!state().keepFolder.isEmpty())
        return QStringList();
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
    if (!state().keepFolder.isEmpty())
        return QString();
    return QPrinterInfo::defaultPrinterName();
}

QString pdfChoice() { return QStringLiteral("PDF 文件"); }

bool isPdfChoice(const QString &choice) { return choice == pdfChoice(); }

QStringList printerChoices() { return printerNames() << pdfChoice(); }

QString pdfFolder()
{
    IniSettings settings(iniFileName());
    return settings.value(QString::fromLatin1(PdfFolderKey)).toString();
}

QString choosePdfFolder(QWidget *parent)
{
    QString start = pdfFolder();
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QDir::homePath();
    const QString chosen = FileDialog::getExistingDirectory(parent, QStringLiteral("选择存放PDF文件的文件夹"), start);
    if (chosen.isEmpty())
        return QString();
    IniSettings settings(iniFileName());
    settings.setValue(QString::fromLatin1(PdfFolderKey), chosen);
    settings.sync();
    return chosen;
}

QString pdfFileName(const QString &folder, const QString &documentName, const QString &stamp)
{
    QString base = documentName.trimmed();
    for (QChar &c : base) {
        // Whitespace, path separators, characters reserved in Windows file names and control
        // characters all become '_', so the name stays a single file inside the folder.
        if (c.isSpace() || QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    // An empty name, or one starting with '.', gets 打印 in front, so the file is never nameless or
    // dot-prefixed.
    if (base.isEmpty() || base.startsWith(QLatin1Char('.')))
        base.prepend(QStringLiteral("打印"));
    base += QLatin1Char('-') + stamp;
    const QDir dir(folder);
    QString name = dir.filePath(base + QStringLiteral(".pdf"));
    // Existing files are never overwritten: when base.pdf exists, base-2.pdf is tried, then
    // base-3.pdf, and so on.
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = dir.filePath(base + QStringLiteral("-%1.pdf").arg(n));
    return name;
}

bool preparePrint(QPrinter *printer, const QString &choice, const QString &documentName, QWidget *parent,
                  QString *error)
{
    if (!printer)
        return fail(error, QStringLiteral("没有指定打印机。"));
    State &s = state();
    // The earlier mark is dropped first, so a failed call leaves the printer unmarked and
    // applyRedirect will route it again.
    s.prepared.remove(printer);
    const bool pdf = isPdfChoice(choice);
    // meant is the name the print is for: the PDF caption, the system default when the choice is
    // empty, or the choice itself.
    const QString meant = pdf ? pdfChoice() : choice.isEmpty() ? defaultPrinterName() : choice;
    // Under a keep folder without a fake list, printerNames is empty, so any named printer fails
    // here.
    if (!pdf && !choice.isEmpty() && !printerNames().contains(choice))
        return fail(error, QStringLiteral("打印机“%1”不存在，请重新选择打印机。").arg(choice));
    // A redirect takes every choice that got this far, PDF included, and is given the intended
    // name.
    if (s.redirect) {
        bindToFile(printer, s.redirect(meant));
        s.prepared.insert(printer);
        return true;
    }
    if (pdf) {
        QString folder = pdfFolder();
        // The keep folder is used only when the stored PDF folder is unusable. The user is asked
        // only when there is no keep folder, and a cancelled folder dialog fails just below.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = s.keepFolder.isEmpty() ? choosePdfFolder(parent) : s.keepFolder;
        if (folder.isEmpty())
            return fail(error, QStringLiteral("没有选择存放PDF文件的文件夹。"));
        bindToFile(printer, pdfFileName(folder, documentName,
                                        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
        s.prepared.insert(printer);
        return true;
    }
    // A system printer under a keep folder writes a numbered file instead.
    if (!s.keepFolder.isEmpty()) {
        bindToFile(printer, keptFile());
        s.prepared.insert(printer);
        return true;
    }
    // Empty only when there was no choice and the system has no default printer.
    if (meant.isEmpty())
        return fail(error, QStringLiteral("系统中没有可用的打印机。请安装打印机，或选择“%1”。").arg(pdfChoice()));

    // Back to the system's printers (a PDF file chosen before goes), then the printer by name,
    // looked up now.
    const Kept kept(printer);
    printer->setOutputFileName(QString());
    printer->setOutputFormat(QPrinter::NativeFormat);
    printer->setPrinterName(meant);
    // The printer is checked by reading back what it accepted: a format that did not stick, a
    // different name or an invalid printer counts as failure. The kept layout is restored only on
    // success.
    if (printer->outputFormat() != QPrinter::NativeFormat || printer->printerName() != meant || !printer->isValid())
        return fail(error, QStringLiteral("无法使用打印机“%1”，请检查打印机。").arg(meant));
    kept.restore(printer);
    return true;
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

void keepFromSystemPrinters(const QString &folder)
{
    state().keepFolder = folder;
}

bool keptFromSystemPrinters() { return !state().keepFolder.isEmpty(); }

void applyRedirect(QPrinter *printer)
{
    if (!printer)
        return;
    // The mark from preparePrint is removed here in every case, so it covers exactly one print.
    State &s = state();
    // preparePrint bound it for this print (a pointer left from a printer that never printed
    // belongs to no file-bound printer any more).
    if (s.prepared.remove(printer) && printer->outputFormat() == QPrinter::PdfFormat
        && !printer->outputFileName().isEmpty())
        return;
    // An unprepared printer is redirected under its own current printer name.
    if (s.redirect) {
        bindToFile(printer, s.redirect(printer->printerName()));
        return;
    }
    // Only printers aimed at the system go to kept files; a printer already writing PDF keeps its
    // own file.
    if (!s.keepFolder.isEmpty() && printer->outputFormat() == QPrinter::NativeFormat)
        bindToFile(printer, keptFile());
}

DialogRunner setDialogRunner(DialogRunner runner)
{
    DialogRunner previous = state().runner;
    state().runner = std::move(runner);
    return previous;
}

int execDialog(QDialog *dialog)
{
    // A set runner answers in place of exec(), and its return value reaches the caller as the
    // dialog's result.
    if (state().runner)
        return state().runner(dialog);
    return dialog->exec();
}

QString cannotStartText(const QPrinter *printer)
{
    // Messages follow what the printer was bound to: a PDF file first, then no printer at all,
    // then a named printer.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
        return QStringLiteral("无法写入打印文件“%1”。").arg(printer->outputFileName());
    if (printer->printerName().isEmpty())
        return QStringLiteral("无法开始打印：系统中没有可用的打印机。");
    return QStringLiteral("无法在打印机“%1”上开始打印，请检查打印机。").arg(printer->printerName());
}

QString iniFileName() { return IniSettings::defaultFileName(); }

} // namespace PrintSeam
