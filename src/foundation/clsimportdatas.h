#pragma once
// Base of the screens that import records from a spreadsheet workbook: a grid, a hint label
// and five buttons. The base reads the first worksheet of a chosen workbook into the grid, its
// first row becoming the column titles. Checking and writing the rows (save) and laying out
// the empty template grid (template) are each import screen's own slots.
#include <QWidget>

class ImportGridModel;
class QLabel;
class QPushButton;
class QTableView;

class ClsImportDatas : public QWidget
{
    Q_OBJECT
public:
    explicit ClsImportDatas(QWidget *parent);

protected:
    QLabel *labHint = nullptr;            // the import screen's explanation of the columns
    QTableView *tableWgt = nullptr;       // the grid that receives the worksheet
    ImportGridModel *gridModel = nullptr; // its cells
    QPushButton *pbFile = nullptr;
    QPushButton *pbSave = nullptr;
    QPushButton *pbCancel = nullptr;
    QPushButton *pbModel = nullptr;
    QPushButton *pbExit = nullptr;
    // What the screen's workbooks hold, named in the status bar while reading and in a failed
    // read's warning.
    QString dataName = QStringLiteral("仪表信息");

    // Scrolls to a cell a message names, makes it current and gives the grid the focus. The
    // cell is not selected: the selection's colour would hide the red of a bad cell's mark.
    void showCell(int row, int column);

private slots:
    // Closes the parent widget (the sub-window); a form without a parent closes itself.
    void pbExitClicked();
    // Asks for a workbook and reads its first worksheet into the grid.
    void pbFileClicked();
    // Empties the grid's rows; columns and titles stay.
    void pbCancelClicked();
    // Lays out the template grid; the base does nothing.
    virtual void pbModelClicked();
    // Checks and saves the rows; the base does nothing.
    virtual void pbSaveClicked();
};
