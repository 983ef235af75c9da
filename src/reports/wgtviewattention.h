#pragma once
// Arrears reminders: for an end date, the properties that owe on the fees marked for reminders
// (meter fees against their prepayment, other fees by their next unpaid period), printable.
// The prepayment threshold is the site setting shared with the monthly meter-fee notice.
#include "foundation/frmview.h"

class FrmListCheck;
class MySqlQueryModel;
class MyTableTools;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QSpinBox;

class WgtViewAttention : public FrmView
{
    Q_OBJECT
public:
    WgtViewAttention(bool useTableView, QWidget *parent);
    ~WgtViewAttention() override;

    MySqlQueryModel *queryModel = nullptr;
    FrmListCheck *frmFeeName = nullptr;
    QGroupBox *gbx = nullptr;
    QSpinBox *sbx = nullptr;
    QPushButton *pbSaveSbx = nullptr;
    QDateEdit *dateEdit = nullptr;
    MyTableTools *tableTools = nullptr;

    // The end date the "AutoDay" rule gives for a working date ("Cur", "Begin" or "End").
    static QDate autoDay(const QString &rule, const QDate &workDate);

protected slots:
    void pbViewClicked() override;

private slots:
    void pbPrnClicked();
    void pbSaveSbxClicked();
    void slotFeesSelectedChanged();
    void slotRememberDay();
    void sbxChanged();
    void gbxCheckChanged(bool);

private:
    QStringList checkedFees() const;
};
