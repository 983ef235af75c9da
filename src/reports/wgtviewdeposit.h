#pragma once
// Deposits taken in a range of dates, narrowed by item, by refund state and by property-code
// pattern (查询), and the total of the listed amounts (统计).
#include "foundation/frmview.h"

class FrmListCheck;
class MainWindow;
class MyGroupBoxDate;
class MySqlQueryModel;
class MyTableTools;
class QCheckBox;

class WgtViewDeposit : public FrmView
{
    Q_OBJECT
public:
    explicit WgtViewDeposit(MainWindow *mainWindow);
    ~WgtViewDeposit() override;

    MySqlQueryModel *queryModel = nullptr;
    MyTableTools *tableTools = nullptr;
    MyGroupBoxDate *dateBox = nullptr;
    FrmListCheck *listItems = nullptr;
    QCheckBox *chbRefunded = nullptr;
    QCheckBox *chbHeld = nullptr;

protected slots:
    void pbViewClicked() override;
    void pbSumClicked() override;

private slots:
    void chbChanged();
};
