#pragma once
// Imports the meters of many properties from a workbook: each with its opening reading and,
// optionally, an opening prepayment of the meter's fee. The rows and the save are in
// meterimport.h; this screen lays out the template, offers the meter kinds and shows each row's
// check text.
#include "foundation/clsimportdatas.h"

class MyItemDelegateComboBox;

class WgtMetersImport : public ClsImportDatas
{
    Q_OBJECT
public:
    explicit WgtMetersImport(QWidget *parent);

    void setMeterDelegate();

private slots:
    void pbSaveClicked() override;
    void pbModelClicked() override;

private:
    MyItemDelegateComboBox *meterDelegate = nullptr;
};
