#pragma once
// 客户信息变更: replaces the customer row of a registered property (also one with charges and
// readings). The look-up and the save are in customerchange.h.
#include "foundation/myinputwgt.h"

#include <QStringList>

class MyEditTableByFormView;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;

class WgtChangeCustomer : public MyInputWgt
{
    Q_OBJECT
public:
    WgtChangeCustomer(QWidget *parent, bool buttonsBelow);

protected:
    bool saveData() override;

private slots:
    void lineRealtyEditFinished();

private:
    QString moduleTitle() const;

    QString currentCode;      // the code of the shown property as stored
    QStringList loadedCustomer; // its customer row as read (CustomerChange::customerState())
    MyEditTableByFormView *customerForm = nullptr;
    QComboBox *cbxCertType = nullptr;
    QFrame *frameRealInfo = nullptr;
    QLineEdit *lineRealCode = nullptr;
    QLabel *labRealAddress = nullptr;
    QLabel *labRealType = nullptr;
    QLabel *labRealArea = nullptr;
};
