#pragma once
// Reads the used range of one worksheet of a workbook (.xlsx or .xls) into a table widget,
// with a progress bar over the table while it works. Lives for one read, on the stack.
// The workbook is parsed in a bounded process of its own (Workbook::WorkbookProcess); nothing
// in it is run. A read that lasts shows a box that can cancel it.
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

#include <Qt>

class QProgressBar;
class QTableWidget;
class QTableWidgetItem;
class QWidget;
namespace Workbook {
struct Cell;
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
    void readSheet(QTableWidget *table);
    // What an import screen shows of a sheet: the used range with its first row as the column
    // titles, the trailing columns without a title (blanks removed) left out, the rows under
    // the titles as the grid's rows. The grid gets its final shape at once: a row or column
    // removed from a filled QTableWidget makes it search all its items whenever a cell of a
    // later row changes (a colour, a tool tip), which is quadratic over a large sheet. A sheet
    // of one row keeps that row as the grid's only row, under numbered titles. Returns true when
    // the first row became the titles; on failure errorText says why and the table is left as
    // it was.
    bool readSheetUnderTitles(QTableWidget *table);
    // The text an import reads as a number or date from a grid cell: for a number cell read
    // from a workbook and not edited since, the number as the workbook shows it, written plainly
    // ("520" for a reading shown as "520.00", "100.5" for "¥100.50", "2024-03-05" for
    // "2024年3月5日"); otherwise the cell's text.
    static QString valueText(const QTableWidgetItem *item);
    // For a number cell read from a workbook and not edited since whose stored number differs
    // from the number it shows (1234.5 in a "#,##0" cell shown "1,235"): the refusal of it as
    // an amount or a reading, naming the cell (place() gives it, asked only for a refusal), the
    // number stored and what it shows. Empty for every other cell.
    static QString notAsShown(const QTableWidgetItem *item, const std::function<QString()> &place);
    // Where a grid item read from a number cell keeps its shown and its plain text, and the
    // number stored where it differs from the number shown.
    static constexpr int PlainRole = Qt::UserRole + 0x504C;

    // From the last column towards the first, removes each column whose first-row text is
    // empty once its blanks are removed; stops at the first column with a title.
    void dropEmptyTrailingColumns();
    // From the last row upwards, removes each row whose cells are all empty once blanks are
    // removed; stops at the first row with text.
    void dropEmptyTrailingRows();

private:
    // Reads the workbook's sheet for the table (progress bar shown); false with errorText, or
    // with `cancelled`.
    bool readInto(QTableWidget *table, Workbook::Sheet *sheet);
    Workbook::Result readInProcess();
    // Moves the box that can cancel the read beside the progress bar.
    void placeBox(QWidget *box) const;
    // Puts the sheet's rows from firstSheetRow on, in their first `columns` columns, into the
    // table's rows from firstTableRow on (the table has them already).
    void fillRows(const Workbook::Sheet &sheet, int firstSheetRow, int columns, int firstTableRow);
    // The grid's item of a cell.
    static QTableWidgetItem *makeItem(const Workbook::Cell &cell);
    // Drops the items made while reading.
    void dropMade();
    QPointer<QTableWidget> table;
    // The items made of the cells as the helper handed them over, while it still read (at their
    // 1-based worksheet rows and columns): placed by fillRows() once the read holds.
    struct Made {
        int row, column;
        QTableWidgetItem *item;
    };
    std::vector<Made> made;
};
