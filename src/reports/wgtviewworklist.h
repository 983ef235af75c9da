#pragma once
// The business ledger: every line of every valid business of a date range, narrowed by cashier
// (the channel boxes decide which cashiers are offered), by item and by property-code pattern;
// and its summary per business type and item. The lines are gathered into this window's own
// work table, which the summary reads.
#include "foundation/frmview.h"

#include <QDate>
#include <QStringList>
#include <memory>

class FrmListCheck;
class MyGroupBoxDate;
class MySqlQueryModel;
class MyTableTools;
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
    MySqlQueryModel *queryModel = nullptr;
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

    std::unique_ptr<WindowWorkTable> ledgerTable;
    bool haveLedger = false;
    QDate ledgerFrom, ledgerTo;
};
