#pragma once
// 房产入住登记: registers a property with its customer, meters, opening readings and opening
// prepayments, and shows, corrects or deletes a registered property as long as nothing has been
// charged or read for it. The statements and checks are in realtyregistsave.h.
#include "foundation/myinputwgt.h"
#include "property/realtyregistsave.h"

class BoxlayoutRealtyCode;
class MyDateEdit;
class MyEditTableByFormView;
class MyItemDelegateComboBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class HeldRowsModel;
class QTableWidget;

class WgtRealtyRegist : public MyInputWgt
{
    Q_OBJECT
public:
    // parent: the main window (the MDI area reparents the screen).
    WgtRealtyRegist(QWidget *parent, bool buttonsBelow);

    // The screen's values as the save takes them (public for tests of the wiring).
    RealtyRegist::SaveInput saveInput() const;

protected:
    bool checkAdd() override;
    bool checkEdit() override;
    bool checkDele() override;
    bool saveData() override;

private slots:
    void lineRealCodeFinished();
    void cbxRealTypeIndexChanged(int index);
    void slotAddMeter();
    void tableWgtMeterChanged(int row, int column);

private:
    void buildRealtyForm();
    void buildCustomerForm();
    void buildCodeArea();
    void clearInput();
    void setFloorFromCode();
    void resetMeterTable();
    void fillMeterTable(const QList<RealtyRegist::MeterRow> &rows);
    void showStoredRealty(const QString &code);
    void showStoredMeters(const QString &code);
    QList<RealtyRegist::MeterRow> meterRows() const;
    QString typedCode() const;
    QString moduleTitle() const;
    bool warnIfBusiness();

    bool exists = false;
    bool hasBusiness = false;
    // The registered property's meters as last read from the server (what an edit may replace).
    QList<RealtyRegist::MeterRow> loadedMeters;
    QStringList loadedCustomer;   // the customer as the look-up read it, for an edit's check
    bool customerLoaded = false;
    ShownRows::Row loadedRealty;   // the property's row as the look-up read it
    QString currentRule;
    QFrame *codeFrame = nullptr;
    BoxlayoutRealtyCode *boxCode = nullptr;
    QComboBox *cbxRealType = nullptr;
    HeldRowsModel *realTypeModel = nullptr;
    QLineEdit *lineRealCode = nullptr;
    MyEditTableByFormView *realtyForm = nullptr;
    MyDateEdit *startDateEdit = nullptr;
    MyEditTableByFormView *customerForm = nullptr;
    QComboBox *cbxCertType = nullptr;
    QPushButton *pbAddMeter = nullptr;
    QTableWidget *tableWgtMeter = nullptr;
    MyItemDelegateComboBox *meterNameDelegate = nullptr;
};
