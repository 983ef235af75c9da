#pragma once
// The business ledger: every line of every valid business of a date range, narrowed by cashier
// (the channel boxes decide which cashiers are offered), by item and by property-code pattern;
// and its summary per business type and item. The lines are gathered into this window's own
// work table, which the summary reads, and the ledger's rows numbered into another, of which the
// table shows a window of a few pages at a time (ledgerRows, read into queryModel).
#include "foundation/frmview.h"

#include <QDate>
#include <QStringList>
#include <memory>

class FrmListCheck;
class MyGroupBoxDate;
class MySqlQueryModel;
class MyTableTools;
class PagedRowsModel;
class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;
class WindowWorkTable;

class WgtViewWorkList : public FrmView
{
    Q_OBJECT
public:
    WgtViewWorkList(bool useTableView, QWidget *parent);
    ~WgtViewWorkList() override;

    QString workTableName() const;

    bool allItemsChecked = true;
    QStringList itemFilter;
    MySqlQueryModel *queryModel = nullptr;     // the rows of the window read, formatted
    PagedRowsModel *ledgerRows = nullptr;      // every row of the ledger, as the table shows them
    MyTableTools *tableTools = nullptr;
    QTreeWidget *treeWidget = nullptr;
    QCheckBox *chkAgent = nullptr;
    QCheckBox *chkCash = nullptr;
    FrmListCheck *listWorker = nullptr;
    MyGroupBoxDate *dateBox = nullptr;

signals:
    void signalPopSubWindow(QWidget *);

public slots:
    void pbViewClicked() override;

private slots:
    void pbSumClicked() override;
    void dateChanged();
    void treeWidgetItemCheckChanged(QTreeWidgetItem *item, int column);
    void listWorkerChanged();

private:
    void clearResult();
    void fillTree();
    void spanBusinesses(int first, int count);

    std::unique_ptr<WindowWorkTable> ledgerTable;
    std::unique_ptr<WindowWorkTable> rowsTable;
    bool haveLedger = false;
    bool ledgerDropped = false;    // the last 查询's work table went with a replaced session
    QDate ledgerFrom, ledgerTo;
};
