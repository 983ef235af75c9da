#pragma once
// 房产暂停与恢复: suspends a property, resumes it (with a new customer when one moves in), and
// undoes the latest suspension or resumption. The state, the checks and the statements are in
// pauserules.h. Opened by the menu hub and, as the content of a dialog, by the charging centre;
// both listen to signalPauseChange().
#include "foundation/myinputwgt.h"
#include "property/pauserules.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class HeldRowsModel;
class QTableView;

class WgtPause : public MyInputWgt
{
    Q_OBJECT

public:
    WgtPause(QString realtyCode, QWidget *parent, bool buttonsBelow);
    ~WgtPause() override;

    int pauseState = Pause::NoProperty;

    QLineEdit *lineCode = nullptr;
    QDateEdit *dateEdit = nullptr;
    QLineEdit *lineStatus = nullptr;
    QLineEdit *lineName = nullptr;
    QLineEdit *lineIdType = nullptr;
    QLineEdit *lineID = nullptr;
    QLineEdit *lineTel = nullptr;
    QTableView *tvList = nullptr;
    HeldRowsModel *recordModel = nullptr;
    QGroupBox *gbxNewCustomer = nullptr;
    QLineEdit *lineNameNew = nullptr;
    QComboBox *cbxIdType = nullptr;
    QLineEdit *lineIdNew = nullptr;
    QLineEdit *lineTelNew = nullptr;
    QPushButton *pbViewList = nullptr;

signals:
    // After every committed save, before the form shows the property again.
    void signalPauseChange();
    // 记录浏览 was clicked.
    void signalViewPauseList();

protected:
    bool checkAdd() override;
    bool checkDele() override;
    bool saveData() override;
    void updateButtons() override;

private slots:
    void lineCodeEditFinished();

private:
    void setupUi();
    Pause::Lookup shown;              // what the last look-up found
    QString lookupFailure;            // why the last look-up read nothing (empty: it read)
    int stateAtStart = Pause::NoProperty;
};
