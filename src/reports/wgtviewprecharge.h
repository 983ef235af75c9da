#pragma once
// Prepayments of one fee: every property's balance as of the to date (浏览预存余额) and the
// prepayment records of the date range with the sums received, refunded and deducted
// (浏览预存记录).
#include "foundation/frmview.h"
#include "connection/transactionrunner.h"

class MainWindow;
class MySqlQueryModel;
class MyGroupBoxDate;
class QComboBox;
class QLabel;

class WgtViewPrecharge : public FrmView
{
    Q_OBJECT
public:
    explicit WgtViewPrecharge(MainWindow *mainWindow);
    ~WgtViewPrecharge() override;

    QLabel *labResult = nullptr;
    MySqlQueryModel *queryModel = nullptr;
    MyGroupBoxDate *dateBox = nullptr;
    QComboBox *cbxType = nullptr;

protected slots:
    void pbViewClicked() override;
    void pbSumClicked() override;

private slots:
    void cbxTypeChanged();

private:
    bool runQuery(const SqlStatement &statement);
};
