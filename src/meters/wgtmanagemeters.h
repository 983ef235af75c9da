#pragma once
// Meter management of one property: add a meter with its opening reading, change its name,
// position or reading group, delete a meter that has only its opening reading, switch it off
// or on, and record or undo a meter change. The rules and statements are in metermanage.h.
#include <QWidget>

#include "meters/metermanage.h"

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class WgtManageMeters : public QWidget
{
    Q_OBJECT
public:
    explicit WgtManageMeters(QWidget *parent);
    ~WgtManageMeters() override;

    enum { ModeBrowse = 0, ModeAdd, ModeEdit, ModeDelete, ModeSwitch, ModeChange };

    int mode = ModeBrowse;
    QString realtyCode;
    QString meterName;
    QString meterPosition;
    QString meterGroup;
    bool meterEnabled = false;
    bool noRealty = true;
    bool noCurrentMeter = true;

    QFrame *frmReal = nullptr;
    QLineEdit *lineRealCode = nullptr;
    QGroupBox *gbxRealty = nullptr;
    QLineEdit *lineCust = nullptr;
    QLineEdit *lineRealType = nullptr;
    QLineEdit *lineFloor = nullptr;
    QGroupBox *gbxSelect = nullptr;
    QTableWidget *twMeters = nullptr;
    QGroupBox *gbxLatest = nullptr;
    QLineEdit *lineMeter = nullptr;
    QLineEdit *linePos = nullptr;
    QLineEdit *lineGroup = nullptr;
    QLineEdit *lineRunning = nullptr;
    QLineEdit *lineReadDate = nullptr;
    QDoubleSpinBox *dsbNum = nullptr;
    QLineEdit *lineChargeDate = nullptr;
    QLineEdit *lineUesd = nullptr;
    QLineEdit *lineMoney = nullptr;
    QLineEdit *lineWayCharge = nullptr;
    QGroupBox *gbxEdit = nullptr;
    QComboBox *cbxMeter = nullptr;
    QLineEdit *linePosNew = nullptr;
    QLineEdit *lineGroupNew = nullptr;
    QPushButton *pbGroupHelp = nullptr;
    QDoubleSpinBox *dsbNumNew = nullptr;
    QDateEdit *dateEdit = nullptr;
    QGroupBox *gbxChange = nullptr;
    QLineEdit *lineChangeMeter = nullptr;
    QDateEdit *dateChange = nullptr;
    QDoubleSpinBox *dsbOldNum = nullptr;
    QDoubleSpinBox *dsbNewNum = nullptr;
    QPushButton *pbAdd = nullptr;
    QPushButton *pbEdit = nullptr;
    QPushButton *pbDele = nullptr;
    QPushButton *pbStart = nullptr;
    QPushButton *pbChange = nullptr;
    QPushButton *pbSave = nullptr;
    QPushButton *pbCanc = nullptr;
    QPushButton *pbExit = nullptr;

private slots:
    void pbAddClicked();
    void pbEditClicked();
    void pbDeleClicked();
    void pbStartClicked();
    void pbChangeClicked();
    void pbSaveClicked();
    void pbCancClicked();
    void pbExitClicked();
    void pbGroupHelpClicked();
    void lineRealCodeReturn();
    void twMetersCurrentIndexChanged();

private:
    void setupUi();
    void applyMode();
    void clearLatest();
    bool askForMeter();
    MeterManage::MeterKey currentKey() const;
    void showStatus(const QString &text, int ms);

    MeterManage::Latest latest;       // the current meter's newest reading
    MeterManage::UndoInfo undo;       // the change an undo would delete
};
