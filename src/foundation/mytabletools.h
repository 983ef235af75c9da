#pragma once
// Attached by a screen to one of its table views: a context menu (select all, copy as
// tab-separated text, paste and remove row on table widgets, header and scroll-bar toggles,
// view font, uniform row height, print font) and the view's layout kept per table in the INI
// file under the group the screen names (column widths, row height, view and print font).
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

class QAction;
class QSettings;
class QTableView;
class QTableWidget;
class QInputDialog;

class MyTableTools : public QObject
{
    Q_OBJECT
public:
    MyTableTools(QTableView *view, QObject *parent, QString iniGroup);
    MyTableTools(QTableWidget *view, QObject *parent, QString iniGroup);

    QTableView *tableView;
    QString iniFileName;                 // application name + ".ini", in the working directory
    QString myIniGroup;                  // the table's group; set before initTools()
    QString printFont = QStringLiteral("宋体,10,-1,5,50,0,0,0,0,0");
    bool saveColumnWidths = true;
    bool saveRowHeights = false;
    bool buildMenu = true;
    bool allowRemoveRow = true;          // table widgets only
    bool allowPaste = true;              // table widgets only
    bool toggleHHeader = true;
    bool toggleVHeader = true;
    bool printFontAction = true;
    QList<int> columnWidths;             // by column index, last loaded or saved
    QList<int> rowHeights;               // by row index, last loaded or saved

    QAction *selectAllAct = nullptr;
    QAction *copyAct = nullptr;
    QAction *pasteAct = nullptr;
    QAction *removeRowAct = nullptr;
    QAction *showHHeaderAct = nullptr;
    QAction *showVHeaderAct = nullptr;
    QAction *showHScrollBarAct = nullptr;
    QAction *showVScrollBarAct = nullptr;
    QAction *viewFontAct = nullptr;
    QAction *rowHeightAct = nullptr;
    QAction *printFontAct = nullptr;

    QMap<int, QPair<QString, int>> spannedHeaders;
    bool isTableWidget = false;

    // Second construction step, called once after the flags are set: loads the group's
    // settings, starts tracking widths (and heights) and builds the context menu.
    void initTools();
    void loadSettings();
    void buildContextMenu();
    // Gives every visible row with an entry in rowHeights its height.
    void applyRowHeights();

    // The dialog of myResizeAllRowHeightActClicked(), ready to be shown.
    static void setUpRowHeightDialog(QInputDialog *dialog, int current);

signals:
    void myRowRemoved(int row);

public slots:
    bool myCopyDataToClipoard();
    void myRemoveCurrentRow();
    void myResizeAllRowHeightActClicked();
    void myPasteActClicked();
    void mySetColumnsWidth();

private slots:
    void myShowHorizontalHeader();
    void myShowVerticalHeader();
    void myShowHorizontalScrollBar();
    void myShowVerticalScrollBar();
    void mySetViewFontActClicked();
    void mySetPrintFontActClicked();
    void slotSaveColumnsWidth();
    void slotSaveRowsHeight();

private:
    void prepareView();
    QString copyText(bool *ok);
    bool m_columnHiding = false;
};

