#pragma once
// Reads the used range of one worksheet of a workbook (.xlsx or .xls) into a table widget,
// with a progress bar over the table while it works. Lives for one read, on the stack.
// The workbook is parsed by the platform's own reader; nothing in it is run.
#include <QPointer>
#include <QString>

class QProgressBar;
class QTableWidget;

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

    // Appends the used range's rows to the table, which gets the range's column count: the
    // range's first cell lands in row 0, column 0. A displayed text that begins with an
    // apostrophe loses that first character; centred and right-aligned cells keep their
    // alignment. On failure errorText says why and the table is left as it was.
    void readSheet(QTableWidget *table);
    // From the last column towards the first, removes each column whose first-row text is
    // empty once its blanks are removed; stops at the first column with a title.
    void dropEmptyTrailingColumns();
    // From the last row upwards, removes each row whose cells are all empty once blanks are
    // removed; stops at the first row with text.
    void dropEmptyTrailingRows();

private:
    QPointer<QTableWidget> table;
};
