#pragma once
// Switches, property by property, whether the bank collects a property's fees (realty.银行代收,
// '关' off, anything else on): the properties switched on, off or all, optionally those whose
// code starts with the typed text, in a table editor where only the non-key columns can be
// edited and nothing is added or removed. Changes are written on Save. Writes no log row.
#include "foundation/myeditdatatable.h"

#include <QPointer>

class QRadioButton;

class WgtTurnOneBankCharge : public MyEditDataTable
{
    Q_OBJECT
public:
    WgtTurnOneBankCharge(QWidget *parent, bool buttonsRight);
    ~WgtTurnOneBankCharge() override;

    QRadioButton *radBankOff = nullptr;
    QRadioButton *radBankOn = nullptr;
    QRadioButton *radBankAll = nullptr;

public slots:
    void slotFilterChanged() override;

private slots:
    void choiceClicked();
    void firstTyped();

private:
    QPointer<QRadioButton> shownChoice;   // the choice the rows were read with
};
