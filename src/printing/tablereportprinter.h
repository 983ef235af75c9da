#pragma once
// Prints the visible contents of a table view, or a document the caller built (receipts,
// vouchers), page by page: title and three top texts above the body, three running foot texts
// below it on every page but the last, and a page number in one of four styles.
//
// Use: construct, set the public members, setPageNumberStyle(), printTable() once, delete.
// printTable() returns false when nothing could be printed; errorText() then says why.
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QPrinter;
class QTableView;
class QTextDocument;

class TableReportPrinter
{
public:
    TableReportPrinter(QTableView *view, bool withHeader);
    explicit TableReportPrinter(bool withHeader);
    ~TableReportPrinter();
    TableReportPrinter(const TableReportPrinter &) = delete;
    TableReportPrinter &operator=(const TableReportPrinter &) = delete;

    QTableView *view = nullptr;       // not owned
    bool withHeader = true;
    int headerRowCount = 1;           // leading rows repeated at the top of every page
    int cellPadding = 4;
    QString title;
    QString topLeftText, topCentreText, topRightText;
    QString footLeftText, footCentreText, footRightText;
    QString textAlignment;            // "Center..." centres, "Right..." aligns right, else left
    QFont textFont;
    QFont titleFont;
    bool topOnFirstPageOnly = false;
    bool noRunningFoot = false;
    int wrapMode = 1;                 // QTextOption::WrapMode
    QTextDocument *builtDocument = nullptr;   // made by buildDocument(), owned
    int pageNumberStyle = 1;          // 1 none, 2 "第N页", 3 "N/M", 4 "第N页[共M页]", other: empty

    void setPageNumberStyle(int style);

    // Prints the document, or when it is null the document built from the view. The caller keeps
    // both. Returns true when every page of the range went to the printer.
    bool printTable(QPrinter *printer, QTextDocument *document);
    QString errorText() const { return m_error; }

    void buildDocument();
    void paintPage(int page, QPainter *painter, QTextDocument *document, QRectF body,
                   QPointF pageNumberPos);

private:
    bool fail(const QString &text);
    int m_pageCount = 0;
    QString m_error;
};
