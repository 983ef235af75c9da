#pragma once
// The frame of the business type 押收: a deposit taken for an item against a reference number
// (usually a property code, but any number will do), saved under a business number and printed
// as a deposit receipt that the customer brings back for the refund.
#include "charging/clsmoneyfrm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

class FrmDepositCharge : public ClsMoneyFrm
{
    Q_OBJECT

public:
    FrmDepositCharge(const QString &modeName, QPrinter *printer, QWidget *parent);

    void load(QString realtyCode, QString pauseStatus) override;
    bool save() override;
    void print(bool reprint) override;
    bool loadByBusinessNo(QString &number) override;

    QComboBox *cbxItemName = nullptr;
    QCheckBox *chkBox = nullptr;
    QSpinBox *sbxMoney = nullptr;
    QLineEdit *lineFCBH = nullptr;
    QLineEdit *lineCust = nullptr;
    QLineEdit *lineTel = nullptr;
    QLineEdit *lineBZ = nullptr;
    QLineEdit *lineSQR = nullptr;

private slots:
    void chkBoxChanged(int n);
    void lineFCBHEditFinished();
    void cbxItemNamecurrentIndexChanged(int index);
    void sbxMoneyChanged();

private:
    void setupUi();
};
