#pragma once
// The charging centre, the cashier's desk: look a property up by its code, open a business of
// the chosen type in the hosted frame, take the received amount and show the change, save,
// print and delete the shown business, open the suspension form, set up the receipt page.
// The rules it applies live in moneycenterrules.h; the frames do the business.
#include <QString>
#include <QWidget>
#include <functional>

class ClsMoneyFrm;
class PrinterCharge;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

using MyStatus = int;   // 0 idle, 1 business open

class WgtMoneyCenter : public QWidget
{
    Q_OBJECT

public:
    WgtMoneyCenter(const QString &title, QWidget *parent);
    ~WgtMoneyCenter() override;

    QCheckBox *chbLock = nullptr;
    QLineEdit *lineSQJE = nullptr;     // received amount
    QLineEdit *lineYSXJ = nullptr;     // receivable subtotal
    QLineEdit *lineZLQ = nullptr;      // change
    MyStatus status = 0;
    PrinterCharge *printer = nullptr;
    bool codeValid = false;
    QLineEdit *lineRealCode = nullptr;
    QTreeWidget *treeWgt = nullptr;
    QTableWidget *twBaseInfo = nullptr;
    QLabel *labYSXJ = nullptr;
    QLabel *labSQJE = nullptr;
    QLabel *labZLQ = nullptr;
    QPushButton *pbAdd = nullptr, *pbPause = nullptr, *pbSave = nullptr, *pbCanc = nullptr,
                *pbDele = nullptr, *pbPrint = nullptr, *pbPageSetup = nullptr, *pbExit = nullptr;
    QHBoxLayout *hostLayout = nullptr;
    ClsMoneyFrm *currentFrame = nullptr;
    QRadioButton *radioFee = nullptr, *radioAgent = nullptr, *radioPrecharge = nullptr,
                 *radioDepositIn = nullptr, *radioDepositOut = nullptr;

    // The suspension form of a property: a widget with the signal signalPauseChange(), shown
    // by the centre in a modal dialog. The shell installs the suspension screen; without one
    // the button opens nothing.
    using PauseFormFactory = std::function<QWidget *(const QString &realtyCode, QWidget *parent)>;
    static PauseFormFactory &pauseFormFactory();
    // Creates the frame of a business type (createMoneyFrame() by default; tests put in
    // frames of their own).
    using FrameFactory = std::function<ClsMoneyFrm *(const QString &modeName, class QPrinter *printer, QWidget *parent)>;
    static FrameFactory &frameFactory();
    // Runs the suspension dialog (QDialog::exec() by default; tests answer it).
    using DialogRunner = std::function<int(class QDialog *)>;
    static DialogRunner &dialogRunner();

signals:
    // The received amount (cents) typed in the 预存 type, for FrmPreCharge.
    void sigChargeMoneyChanged(qint64 chargeMoneyCents);

protected:
    // The centre does not close while its frame prints.
    void closeEvent(class QCloseEvent *event) override;

private slots:
    void treeWgtCurItemChanged(QTreeWidgetItem *item);
    void lineRealCodeEditFinished();
    void slotReadPauseStatus();
    void pbAddClicked();
    void pbPauseClicked();
    void pbDeleClicked();
    void pbSaveClicked();
    void pbCancClicked();
    void pbExitClicked();
    void pbPrintClicked();
    void pbPageSetupClicked();
    void radioFeeToggled(bool checked);
    void radioAgentToggled(bool checked);
    void radioPrechargeToggled(bool checked);
    void radioDepositInToggled(bool checked);
    void radioDepositOutToggled(bool checked);
    void lineSQJEEditFinished();
    void slotWriteLineYSXJ(qint64 feeCents);
    void slotWriteLineSQJE(qint64 moneyCents);

private:
    void setupUi();
    void fillCodeTree();
    void setStatus(MyStatus s);
    void readDefaultPrinter();
    void switchFrame(const QString &modeName, const QString &objectName);
    QString pauseStatusCell() const;
    // The look-up of the code field's text (the property with its customer and status), an
    // operation of its own when the user asks for it; readCode() its statements once the
    // session was checked (sessionLost: it could not be opened again, nothing is read).
    void lookUpCode();
    void readCode(bool sessionLost = false);
    // 办理 that could not read what it needs: the frame goes back to an empty one and the box
    // says why.
    void addBroken();
    // The box of an unfinished 办理: the user stopped waiting, or the connection broke.
    void tellAddBroken(bool stopped);

    // Whether the frame shown read what it is built from (its settings, its choice lists): one
    // made while the session was lost, or while 办理 was stopped, is made again by the next 办理
    // before it loads.
    bool frameWhole = true;
    QString frameMode, frameName;

    // The shown look-up could not be made for a lost session (nothing found is then no answer):
    // the next 办理 looks the code up again, and an edit that finishes again without a change
    // (the focus leaving the field after Return) does not repeat the failure.
    bool lookupPending = false;
    QString pendingCode;
    bool lookingUp = false;      // a look-up is under way (a box it shows takes the focus away)
    bool codeReturned = false;   // Return was pressed in the code field: a look-up asked for
};
