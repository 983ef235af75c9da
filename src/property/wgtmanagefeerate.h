#pragma once
// The fee rates (feerate) of one property type at a time, in a table editor: one radio button
// per property type (in 序号 order) chooses the type shown; a new row takes the shown type
// (locked) and the rate 0.001; the fee name is chosen from the enabled fee types and the rates
// edit with three decimals, 0 included. Switching the type with unsaved edits asks first.
// Writes no log row.
#include "foundation/myeditdatatable.h"

#include <QPointer>

class MyItemDelegateComboBox;
class MyItemDelegateDoubleSpinBox;
class QFrame;
class QRadioButton;

class WgtManageFeeRate : public MyEditDataTable
{
    Q_OBJECT
public:
    WgtManageFeeRate(QWidget *parent, bool buttonsRight, bool stretch);
    ~WgtManageFeeRate() override;

    QFrame *typeFrame = nullptr;
    QList<QRadioButton *> typeRadios;           // top to bottom
    QPointer<QRadioButton> currentRadio;         // the type shown
    MyItemDelegateComboBox *feeNameDelegate = nullptr;
    MyItemDelegateDoubleSpinBox *rateDelegate = nullptr;

private slots:
    void rioButtonClicked();
    void mySlotlNewRow(int row);

private:
    void showType(QRadioButton *radio);
};
