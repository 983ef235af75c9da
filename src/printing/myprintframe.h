#pragma once
// A table shown as a sheet of paper (title, three header labels, the table, three footer labels)
// with a printer chooser and the buttons for preview, print, page setup and leaving. Printing
// paints the sheet's on-screen geometry page by page at screen resolution, repeating the labels
// and the column header and filling in page numbers. The page setup lives in the INI group of
// the table's own MyTableTools and is edited with MyPrintSetupDialog.
#include "printing/printlayout.h"

#include <QFrame>
#include <QHash>
#include <QVector>

class MyTableTools;
class QBoxLayout;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QPaintDevice;
class QPainter;
class QPrinter;
class QPushButton;
class QTableView;
class QTableWidget;

class MyPrintFrame : public QFrame
{
    Q_OBJECT
public:
    MyPrintFrame(QWidget *parent, bool buttonsBelow, bool useTableWidget);
    ~MyPrintFrame() override;

    int alignHor = 1;                 // 0 natural, 1 centred, 2 fill; other values print natural
    int cellTextFlag = 4096;          // Qt text flags OR-ed into every printed cell text
    int labelSpace = 10;
    int cellLeftMargin = 2;
    int cellRightMargin = 2;
    bool labelsVisible = true;
    bool showPrinterCombo = true;
    bool autoSmallerFont = true;
    bool drawGrid = true;
    bool titleFirstPageOnly = false;
    bool headerLabelsFirstPageOnly = false;
    bool footerLabelsFirstPageOnly = false;
    bool closeHidesParent = false;
    QPrinter *printer = nullptr;      // owned; screen resolution, 20 mm margins
    QString pageNumberFormat = QStringLiteral("- %1/%2 -");

    QFrame *paperFrame = nullptr;
    QLabel *labTitle = nullptr;
    QLabel *labLeft = nullptr, *labCentre = nullptr, *labRight = nullptr;
    MyTableTools *tableTools = nullptr;
    QTableWidget *tableWidget = nullptr;
    QTableView *tableView = nullptr;
    QLabel *labLFoot = nullptr, *labCFoot = nullptr, *labRFoot = nullptr;
    QLabel *pageNumberLabel = nullptr;
    QBoxLayout *buttonLayout = nullptr;
    QComboBox *cbxPrinter = nullptr;   // the system's printers and "PDF 文件"
    QPushButton *pbSetupPage = nullptr, *pbPreview = nullptr, *pbPrint = nullptr, *pbExit = nullptr;
    QBoxLayout *mainLayout = nullptr;
    QHBoxLayout *hbTitle0 = nullptr, *hbTitle1 = nullptr, *hbFeet = nullptr;
    QTableView *table = nullptr;      // tableWidget or tableView, whichever is in use

    void readSetupFromIni();
    bool setPageNumberLabel(QLabel *label, const QString &format);
    bool setPageNumberLabel(const QString &objectName, const QString &format);
    bool setPageNumberLabel(QWidget *label);
    void clearPageNumberLabel();

    // Prints every page on the given printer (the frame's own, or the preview's). Returns false
    // when the painter could not start on it, a new page could not begin or the output did not
    // end, with the reason in printError(); the paper and column widths are given back either way.
    bool printTo(QPrinter *target);
    QString printError() const { return m_printError; }

    // Paints one page from startRow and returns the last row it handled (the row count when the
    // rows ran out). A null painter only works out the rows of the page.
    int renderPage(QPainter *painter, int startRow, int xOffset, int pageCount, int pageNo);
    void drawHeaderRow(QPainter *painter, int x, int y, const QFont *font);
    void drawLabelRow(QLayout *row, QPainter *painter, int x, int y, int pageCount, int pageNo);
    int footerHeight() const;
    // What the printed title needs beyond the height its row takes on screen (none when the
    // title is hidden or empty); the rows under it move down by that much.
    int titleShift(QPaintDevice *device) const;
    int printedTableWidth() const;

    void hideLayoutWidgets(QLayout *layout, bool visible);
    // Reads the printer list again (a printer added since the frame was made is offered),
    // keeping the chosen entry while it is still there.
    void refreshPrinterChoices();
    // Points the frame's printer at the chosen entry for one print; false with the reason.
    bool preparePrinter(QString *error);
    void setIniGroup(const QString &group);
    void setIniFile(const QString &file);
    QString iniGroup() const;
    QString iniFile() const;

    // The rows as the page painter places them (heights, span blocks, hidden rows, page marks).
    QVector<PrintLayout::RowBox> rowBoxes() const;

public slots:
    // Prints the whole table on the frame's printer; a printer that cannot start is reported.
    void pbPrintClicked();
    void pbExitClicked();

protected slots:
    void pbSetupPageClicked();
    void pbPreviewClicked();
    void cbxPrinterCurrentChanged(const QString &printerName);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    virtual void beforePrint() {}
    virtual void afterPrint() {}

private:
    int paintCells(QPainter *painter, int startRow, int lastRow, int x, int y, const QFont *printFont);
    int spanEndRow(int row, int column) const;
    int m_pageHeight = 0;
    int m_titleShift = 0;
    bool m_inPrint = false;
    QString m_printError;
    QVector<PrintLayout::RowBox> m_boxes;
    mutable QHash<quint64, int> m_spanEnds;   // last row of the span holding a cell
};
