#pragma once
// Reads the used range of one worksheet of a workbook (.xlsx or .xls) into an import grid (a
// table view of an ImportGridModel), with a progress bar over the table while it works. Lives
// for one read, on the stack. The workbook is parsed in a bounded process of its own
// (Workbook::WorkbookProcess); nothing in it is run. A read that lasts shows a box that can
// cancel it.
#include <QPointer>
#include <QString>

class ImportGridModel;
class QProgressBar;
class QTableView;
class QWidget;
namespace Workbook {
struct Result;
struct Sheet;
} // namespace Workbook

class SpreadsheetReader
{
public:
    SpreadsheetReader(QString fileName, QString sheetName);
    // Schedules the progress bar's deletion.
    ~SpreadsheetReader();
    SpreadsheetReader(const SpreadsheetReader &) = delete;
    SpreadsheetReader &operator=(const SpreadsheetReader &) = delete;

    QString fileName;                     // the workbook's path as the file dialog returned it
    QString sheetName;                    // empty: the first worksheet
    QString errorText;                    // empty after a successful read, else the reason
    QPointer<QProgressBar> progressBar;   // shown over the table while reading
    bool cancelled = false;               // the user cancelled the last read (errorText empty)
    // How long a read runs before the box that can cancel it is shown.
    int cancelBoxDelayMs = 400;

    // Appends the used range's rows to the table, which gets the range's column count: the
    // range's first cell lands in row 0, column 0. A displayed text that begins with an
    // apostrophe loses that first character; centred and right-aligned cells keep their
    // alignment. On failure errorText says why and the table is left as it was.
    void readSheet(QTableView *table);
    // What an import screen shows of a sheet: the used range with its first row as the column
    // titles, the trailing columns without a title (blanks removed) left out, the rows under
    // the titles as the grid's rows. The grid's rows are the cells as read, not copies of them.
    // A sheet of one row keeps that row as the grid's only row, under numbered titles. Returns
    // true when the first row became the titles; on failure errorText says why and the table is
    // left as it was.
    bool readSheetUnderTitles(QTableView *table);

    // From the last column towards the first, removes each column whose first-row text is
    // empty once its blanks are removed; stops at the first column with a title.
    void dropEmptyTrailingColumns();
    // From the last row upwards, removes each row whose cells are all empty once blanks are
    // removed; stops at the first row with text.
    void dropEmptyTrailingRows();

private:
    // Reads the workbook's sheet for the table (progress bar shown); false with errorText, or
    // with `cancelled`.
    bool readInto(QTableView *table, Workbook::Sheet *sheet);
    Workbook::Result readInProcess();
    // Moves the box that can cancel the read beside the progress bar.
    void placeBox(QWidget *box) const;
    ImportGridModel *grid() const;
    QPointer<QTableView> table;
};
