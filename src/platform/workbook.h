#pragma once
// Our own workbook reader for the spreadsheet imports. It reads the used range of one
// worksheet of an Office Open XML workbook (.xlsx) or an Excel 97-2003 workbook (.xls): every
// cell's displayed text and its horizontal alignment. It only parses; formulas are never
// evaluated (a formula cell shows the value the file has cached) and nothing in a workbook is
// run. The format is recognised by the file's content, not by its name.
#include <QByteArray>
#include <QString>
#include <QVector>

#include <functional>

class QIODevice;

namespace Workbook {

enum class HAlign { Unset, Left, Center, Right, Other };

struct Cell {
    QString text;                   // as a spreadsheet displays it
    HAlign align = HAlign::Unset;
    // A number (or date) cell: the number as it is shown, written plainly, for what reads the
    // value rather than the looks (CellFormat::Format::plain): "520" for "520.00", "100.5" for
    // "¥100.50", "2024-03-05" for "2024年3月5日". Empty for text and whatever its format does not
    // show as a plain number or date.
    QString plain;
    // A number cell whose stored number differs from the number it shows (1234.5 shown as
    // "1,235"): the stored number, written plainly (CellFormat::storedIfNotShown). Empty
    // otherwise: an amount or a reading is never taken from such a cell without a word.
    QString value;
};

enum class Error {
    None,
    CannotOpenFile,    // missing, unreadable, not a workbook, damaged, encrypted or beyond one of
                       // the reader's bounds other than the cells
    CannotOpenSheet,   // the workbook has no worksheet of that name (or none at all)
    ReaderFailed,      // the reading process crashed, went beyond its limits or took too long
    Cancelled,         // the read was cancelled
    TooManyCells,      // the worksheet's used range holds more than kMaxCells cells, or it
                       // names more cells than that
    ReaderMissing,     // the reading program is missing, cannot be run or ended before it was
                       // ready to read (cut short, say): the installation is incomplete (the
                       // detail names the file)
};

// The used range: from its first recorded cell to its last, at least one cell (A1 for an
// empty worksheet). Cells are stored row by row.
struct Sheet {
    int firstRow = 1;      // 1-based worksheet row of the range's first cell
    int firstColumn = 1;   // 1-based worksheet column of the range's first cell
    int rowCount = 1;
    int columnCount = 1;
    QVector<Cell> cells = QVector<Cell>(1);

    const Cell &at(int row, int column) const { return cells.at(row * columnCount + column); }
};

struct Result {
    Error error = Error::None;
    QString detail;        // why, in English, for the log; empty on success
    Sheet sheet;
};

// The largest used range read (rows x columns); a larger one is refused as TooManyCells.
constexpr qint64 kMaxCells = 1000000;
// The longest text of one cell (the spreadsheet programs' own limit) and the most text of the
// worksheet read, in characters; a worksheet beyond either is refused as CannotOpenFile (an
// .xls shared string is refused beyond 8192 characters, before FreeXL reads the file).
constexpr int kMaxCellText = 32767;
constexpr qint64 kMaxTotalText = 64 * 1024 * 1024;

// How far a read is, in thousandths: of an .xlsx worksheet's part as it is unpacked; of an .xls
// read, of its steps (and, read in the helper process, of FreeXL's parse as it goes, told from a
// thread of its own while the reading thread waits for FreeXL).
using Progress = std::function<void(int permille)>;
// Takes each cell of a worksheet as it is read, at its 1-based worksheet row and column, in the
// order of the file (a cell named again replaces the earlier one).
using CellSink = std::function<void(int row, int column, Cell &&cell)>;

// Reads the worksheet named `sheetName` (matched without regard to case), or the first
// worksheet when the name is empty, in this process. A workbook from outside is read through
// WorkbookProcess (workbookprocess.h) instead, in a bounded process of its own.
Result readSheet(const QString &fileName, const QString &sheetName = QString(), const Progress &progress = Progress());

// The same from a device open for reading (the helper process reads the file it was handed),
// handing each cell to `sink` as it is read instead of keeping the sheet: the result's sheet has
// the used range and no cells. A read that fails may have handed over cells first.
Result readSheetCells(QIODevice *device, const QString &sheetName, const Progress &progress, const CellSink &sink);

// The same for the two formats, from any seekable device.
Result readXlsx(QIODevice *device, const QString &sheetName = QString(), const Progress &progress = Progress());
Result readXlsxCells(QIODevice *device, const QString &sheetName, const Progress &progress, const CellSink &sink);
Result readXls(QIODevice *device, const QString &sheetName = QString(), const Progress &progress = Progress());
Result readXlsCells(QIODevice *device, const QString &sheetName, const Progress &progress, const CellSink &sink);

// Loads now what reading an .xls needs of the system's files: the character converter FreeXL
// turns texts with, which glibc loads from a file when it is first asked for; and makes the
// memory file that FreeXL's copy of the workbook is put in, at the largest that copy can be
// (it takes no memory until written, and is cut to the copy). For a process that confines itself
// before it reads (readersandbox.h): it opens no file after, and makes none grow.
void prepareXlsReading();

} // namespace Workbook
