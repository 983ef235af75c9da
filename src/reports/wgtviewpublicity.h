#pragma once
// The monthly notice of meter fees: per property, what the chosen month adds to the uncharged
// meter amounts and the prepayment left after all of them; only properties whose remainder
// falls below the threshold for a checked fee. Printable.
#include "foundation/frmview.h"

class FrmListCheck;
class MySqlQueryModel;
class MyTableTools;
class QDateEdit;
class QGroupBox;
class QPushButton;
class QSpinBox;

class WgtViewPublicity : public FrmView
{
    Q_OBJECT
public:
    WgtViewPublicity(bool useTableView, QWidget *parent);
    ~WgtViewPublicity() override;

    MySqlQueryModel *queryModel = nullptr;
    FrmListCheck *frmFeeName = nullptr;
    QGroupBox *gbx = nullptr;
    QSpinBox *sbx = nullptr;
    QPushButton *pbSaveSbx = nullptr;
    QDateEdit *dateEdit = nullptr;
    MyTableTools *tableTools = nullptr;

protected slots:
    void pbViewClicked() override;
    void pbSumClicked() override;

private slots:
    void pbSaveSbxClicked();
    void sbxChanged();
    void gbxCheckChanged(bool);
};
