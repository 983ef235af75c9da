#pragma once
// The cash journal: the businesses of a date range (or those deleted in it), its summary by
// business type, four checks between `money` and the detail tables, and the reprint and the
// deletion of a business from its row. The window keeps the sums by type of the journal it
// shows and writes them into its own work table at 统计, so the summary always reads this
// window's last query.
#include "foundation/frmview.h"
#include "connection/transactionrunner.h"
#include "reports/cashjournalsql.h"

#include <QDate>
#include <memory>

class MainWindow;
class MyGroupBoxDate;
class MySqlQueryModel;
class MyTableTools;
class QAction;
class QCheckBox;
class QPushButton;
class QRadioButton;
class WindowWorkTable;

class WgtViewCashList : public FrmView
{
    Q_OBJECT
public:
    explicit WgtViewCashList(MainWindow *mainWindow);
    ~WgtViewCashList() override;

    void markRowDeleted(int row);
    // The name of the work table that holds the last normal-mode journal.
    QString workTableName() const;

    QString baseTitle;
    MySqlQueryModel *queryModel = nullptr;
    MyTableTools *tableTools = nullptr;
    MyGroupBoxDate *dateBox = nullptr;
    QAction *actPrintLSH = nullptr;
    QAction *actDeleLSH = nullptr;
    QRadioButton *radioNorm = nullptr;
    QRadioButton *radioDele = nullptr;
    QCheckBox *chkAgent = nullptr;
    QCheckBox *chkCash = nullptr;
    QPushButton *pbCheckData = nullptr;
    QPushButton *pbViewMismatch = nullptr;
    QPushButton *pbCheckPreData = nullptr;
    QPushButton *pbViewNoMoneyItem = nullptr;
    QPushButton *pbPrintProof = nullptr;

signals:
    void signalPopSubWindow(QWidget *);

protected slots:
    void pbViewClicked() override;
    void pbSumClicked() override;

private slots:
    void actPrintLSHClicked();
    void actDeleLSHClicked();
    void pbPrintProofClicked();
    void pbCheckDataClicked();
    void pbViewMismatchClicked();
    void pbCheckPreDataClicked();
    void pbViewNoMoneyItemClicked();
    void radioClicked();

private:
    bool normalMode() const;
    void setActionsForRank(bool normal);
    void detachModel();
    void beginCheck(QPushButton *button);
    void showListing(const SqlStatement &statement, const QList<qint16> &amountColumns,
                     const QString &closing);
    void reprintRow(int row);

    std::unique_ptr<WindowWorkTable> journalTable;   // the summary's sums by type
    CashJournalSql::TypeTotals journalTotals;        // of the last normal-mode journal
    bool haveJournal = false;      // a normal-mode journal was queried
    QDate journalFrom, journalTo;  // its range
};
